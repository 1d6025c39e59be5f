#include "Tavelle/commands/CommandTable.h"

#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/GridActionsMenu.h"
#include "Tavelle/commands/MoreMenu.h"
#include "Tavelle/commands/ShortcutHelpRows.h"
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/commands/WorkbookCommands.h"
#include "Tavelle/grid/HeaderCommands.h"
#include "Tavelle/panels/WindowPanels.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/tests/ViewStateWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace commandTableTest {
namespace {

using tavelle::CommandId;
using tavelle::CommandPlace;
using tavelle::GridKey;

constexpr std::uint8_t shift = tavelle::KeyModifier::shift;
constexpr std::uint8_t ctrl = tavelle::KeyModifier::ctrl;
constexpr std::uint8_t alt = tavelle::KeyModifier::alt;
constexpr std::uint8_t meta = tavelle::KeyModifier::meta;

TEST(CommandTableGridKeys, AnswersTheMenuKeysAndTheGridsOwn) {
    struct Case {
        std::string_view name;
        GridKey key;
        std::uint8_t modifiers;
        std::optional<CommandId> expected;
        bool swapsCutAndMove = false;
    };
    const Case cases[] = {
        {"Ctrl+X cuts", GridKey::x, ctrl, CommandId::cut},
        {"Ctrl+Alt+X moves", GridKey::x, ctrl | alt, CommandId::moveCells},
        {"swapped, Ctrl+X moves", GridKey::x, ctrl, CommandId::moveCells, true},
        {"swapped, Ctrl+Alt+X cuts", GridKey::x, ctrl | alt, CommandId::cut, true},
        {"Ctrl+Shift+X", GridKey::x, ctrl | shift, std::nullopt},
        {"x alone types", GridKey::x, 0, std::nullopt},
        {"Meta+Ctrl+Left", GridKey::left, meta | ctrl, CommandId::moveColumnLeft},
        {"Alt+Shift+Left", GridKey::left, alt | shift, CommandId::moveColumnLeft},
        {"Alt+Shift+Right", GridKey::right, alt | shift, CommandId::moveColumnRight},
        {"Alt+Shift+Up", GridKey::up, alt | shift, CommandId::moveRowUp},
        {"Alt+Shift+Down", GridKey::down, alt | shift, CommandId::moveRowDown},
        {"Meta+Ctrl+Page Up", GridKey::pageUp, meta | ctrl, std::nullopt},
        {"Alt+Shift+Page Up", GridKey::pageUp, alt | shift, std::nullopt},
        {"Alt+Shift+Home", GridKey::home, alt | shift, std::nullopt},
        {"Meta+Ctrl+Home", GridKey::home, meta | ctrl, std::nullopt},
        {"Alt+Up", GridKey::up, alt, CommandId::insertRowsAbove},
        {"Alt+Down", GridKey::down, alt, CommandId::insertRowsBelow},
        {"Alt+Left", GridKey::left, alt, CommandId::insertColumnsBefore},
        {"Alt+Right", GridKey::right, alt, CommandId::insertColumnsAfter},
        {"Alt+Home", GridKey::home, alt, std::nullopt},
        {"Alt+Delete", GridKey::deleteKey, alt, std::nullopt},
        {"Alt+Page Down", GridKey::pageDown, alt, CommandId::previousNextSheet},
        {"Ctrl+Alt+Page Up", GridKey::pageUp, ctrl | alt, CommandId::previousNextSheet},
        {"Ctrl+Delete", GridKey::deleteKey, ctrl, CommandId::deleteRows},
        {"Ctrl+Alt+Delete", GridKey::deleteKey, ctrl | alt, CommandId::deleteColumns},
        {"Ctrl+Shift+Delete", GridKey::deleteKey, ctrl | shift, CommandId::deleteColumns},
        {"Delete clears elsewhere", GridKey::deleteKey, 0, std::nullopt},
        {"Shift+Space", GridKey::space, shift, CommandId::selectRow},
        {"Ctrl+Space", GridKey::space, ctrl, CommandId::selectColumn},
        {"Meta+Space is the desktop's", GridKey::space, meta, std::nullopt},
        {"Ctrl+Shift+Space", GridKey::space, ctrl | shift, std::nullopt},
        {"Home", GridKey::home, 0, CommandId::rowStartEnd},
        {"Ctrl+Shift+End", GridKey::end, ctrl | shift, CommandId::sheetStartEnd},
        {"Page Down", GridKey::pageDown, 0, CommandId::pageUpDown},
        {"Shift+Page Up", GridKey::pageUp, shift, CommandId::pageUpDown},
        {"Up moves elsewhere", GridKey::up, 0, std::nullopt},
        {"Ctrl+Up jumps elsewhere", GridKey::up, ctrl, std::nullopt},
        {"Return", GridKey::returnKey, 0, std::nullopt},
        {"Ctrl+D fills down", GridKey::d, ctrl, CommandId::fillDown},
        {"Ctrl+B", GridKey::b, ctrl, CommandId::bold},
        {"Ctrl+I", GridKey::i, ctrl, CommandId::italic},
        {"Ctrl+U", GridKey::u, ctrl, CommandId::underline},
        {"swapped, Ctrl+B", GridKey::b, ctrl, CommandId::bold, true},
        {"b alone types", GridKey::b, 0, std::nullopt},
        {"Shift+D types", GridKey::d, shift, std::nullopt},
        {"Ctrl+Shift+U", GridKey::u, ctrl | shift, std::nullopt},
        {"Meta+I", GridKey::i, meta, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavelle::gridKeyCommand(c.key, c.modifiers, c.swapsCutAndMove), c.expected);
    }
}

/// The grid's key of a key name of the table.
std::optional<GridKey> gridKeyNamed(std::string_view name) {
    const std::map<std::string_view, GridKey> keys = {
        {"X", GridKey::x},
        {"B", GridKey::b},
        {"D", GridKey::d},
        {"I", GridKey::i},
        {"U", GridKey::u},
        {"Up", GridKey::up},
        {"Down", GridKey::down},
        {"Left", GridKey::left},
        {"Right", GridKey::right},
        {"Backspace", GridKey::deleteKey},
        {"Space", GridKey::space},
        {"PgUp", GridKey::pageUp},
        {"PgDown", GridKey::pageDown},
    };
    const auto found = keys.find(name);
    return found == keys.end() ? std::nullopt : std::optional(found->second);
}

/// A window over one sheet whose lists are walked in one state.
struct WalkedWindow {
    tavelle::testing::ViewStateWindow window;
    tavelle::WindowCommands commands{*window.view, {}};
    tavelle::CommandHost host{*window.view, commands};
    tavelle::HeaderCommands headers{*window.view, commands, {&host, {}}};

    explicit WalkedWindow(bool editing)
        : window(zedaridev::Workbook({zedaridev::Sheet("Sheet1")}), "Book", editing) {}
    tavelle::EditorState &state() { return window.state(); }
};

/// What one list shows of a command: its title, keys (menus that show keys), whether it is
/// there and whether it can be chosen.
struct Shown {
    std::string list;
    CommandId id;
    std::string title;
    std::optional<std::string> keys;
    bool shown = true;
    bool enabled = true;
};

void gridItems(const std::vector<tavelle::GridMenuItem> &items, const std::string &list,
               std::vector<Shown> &found) {
    for (const tavelle::GridMenuItem &item : items) {
        if (item.command)
            found.push_back(
                {list, *item.command, item.title, std::nullopt, item.shown, item.enabled});
        gridItems(item.submenu, list, found);
    }
}

std::string keyText(const std::vector<tavelle::KeyShortcut> &keys) {
    std::string text;
    for (const tavelle::KeyShortcut &key : keys)
        text += (text.empty() ? "" : " / ") + key.text();
    return text;
}

/// Every command each list shows in the window's state now.
std::vector<Shown> walk(WalkedWindow &w, bool swaps) {
    std::vector<Shown> found;
    const tavelle::CommandSnapshot snapshot = tavelle::CommandSnapshot::of(w.state());
    for (const tavelle::WorkbookMenu &menu : tavelle::WorkbookCommands{swaps, snapshot}.menus())
        for (const tavelle::WorkbookMenuItem &item : menu.items)
            if (item.command) {
                std::string title = item.title;
                // The menu bar's mark of a command that asks for more.
                if (tavelle::command(*item.command).asksForMore && title.ends_with("…"))
                    title.resize(title.size() - std::string_view("…").size());
                found.push_back({"menu bar", *item.command, title, keyText(item.shortcuts),
                                 item.visible, item.enabled});
            }
    const auto grid = tavelle::gridActionsMenu(tavelle::GridMenuState::of(*w.window.view), w.host);
    gridItems(grid, "grid menu", found);
    // The More menu's Edit Rows and Columns is the grid menu, walked above.
    gridItems(tavelle::moreMenu(*w.window.view, w.host, {}), "More menu", found);
    for (const bool columns : {false, true})
        for (const tavelle::HeaderMenuItem &item : w.headers.headerMenu(3, columns, "Sheet1"))
            if (item.command) {
                // A header's menu turns some commands off under flag focus besides.
                const bool headerOff =
                    tavelle::command(*item.command).offInHeaderFlagFocus && snapshot.focusFlags;
                if (headerOff) {
                    EXPECT_FALSE(item.enabled) << item.title;
                    found.push_back(
                        {"header menu", *item.command, item.title, std::nullopt, true,
                         tavelle::commandAvailability(*item.command, snapshot).enabled});
                } else {
                    found.push_back({"header menu", *item.command, item.title, std::nullopt, true,
                                     item.enabled});
                }
            }
    for (const tavelle::PaletteCommand &entry : tavelle::paletteCommands(snapshot, w.host))
        found.push_back({"palette", *entry.command, entry.title, std::nullopt, true, true});
    for (const tavelle::ShortcutSection &section : tavelle::shortcutHelpSections(swaps))
        for (const tavelle::ShortcutRow &row : section.rows)
            if (row.commands.size() == 1) {
                // The help lists a command under each of its titles, whatever the state.
                const CommandId id = row.commands[0];
                const tavelle::Command &listed = tavelle::command(id);
                const bool ownTitle =
                    row.action == listed.title || row.action == listed.pendingMoveTitle;
                const tavelle::CommandAvailability availability =
                    tavelle::commandAvailability(id, snapshot);
                found.push_back(
                    {"help", id,
                     ownTitle ? std::string(tavelle::commandTitle(id, snapshot)) : row.action,
                     row.keys, availability.shown, availability.enabled});
            } else {
                std::string keys;
                std::string titles;
                for (const CommandId id : row.commands) {
                    keys += (keys.empty() ? "" : " / ") + tavelle::commandKeyText(id, swaps);
                    titles += (titles.empty() ? "" : " / ")
                              + std::string(tavelle::commandTitle(id, snapshot));
                    const tavelle::CommandAvailability availability =
                        tavelle::commandAvailability(id, snapshot);
                    found.push_back({"help", id, std::string(tavelle::commandTitle(id, snapshot)),
                                     std::nullopt, availability.shown, availability.enabled});
                }
                EXPECT_EQ(row.keys, keys) << row.action;
                EXPECT_EQ(row.action, titles);
            }
    return found;
}

TEST(CommandTableWalk, EveryListShowsACommandAsTheTableSays) {
    struct State {
        std::string_view name;
        bool editing;
        std::function<void(WalkedWindow &)> change;
    };
    const State states[] = {
        {"viewing", false, [](WalkedWindow &) {}},
        {"editing", true, [](WalkedWindow &) {}},
        {"flag focus", true, [](WalkedWindow &w) { w.state().display().setFocusFlags(true); }},
        {"a pending move of rows", true,
         [](WalkedWindow &w) {
             w.state().sheetSelection().setPendingMove(tavelle::PendingMove{
                 "Sheet1", zedaridev::CellRange(2, 1, 3, zedaridev::CellRef::columnLimit),
                 tavelle::GridTransfer::Axis::rows, 7});
         }},
        {"a cell being edited", true,
         [](WalkedWindow &w) { beginEditing(w.state(), w.window.file.document.workbook(), "x"); }},
    };
    std::map<std::string, std::set<CommandId>> listed;
    for (const bool swaps : {false, true}) {
        for (const State &s : states) {
            SCOPED_TRACE(std::string(s.name) + (swaps ? ", swapped" : ""));
            WalkedWindow w(s.editing);
            s.change(w);
            const tavelle::CommandSnapshot snapshot = tavelle::CommandSnapshot::of(w.state());
            for (const Shown &shown : walk(w, swaps)) {
                SCOPED_TRACE(shown.list + ": " + shown.title);
                const tavelle::CommandAvailability availability =
                    tavelle::commandAvailability(shown.id, snapshot);
                EXPECT_EQ(shown.title, tavelle::commandTitle(shown.id, snapshot));
                if (shown.keys) {
                    EXPECT_EQ(*shown.keys, tavelle::commandKeyText(shown.id, swaps));
                }
                EXPECT_EQ(shown.shown, availability.shown);
                EXPECT_EQ(shown.enabled, availability.enabled);
                if (shown.shown)
                    listed[shown.list].insert(shown.id);
            }
        }
    }
    // Each list shows, in some state, exactly the commands the table places in it.
    const std::pair<std::string, std::uint16_t> places[] = {
        {"menu bar", CommandPlace::menuBar},   {"grid menu", CommandPlace::gridMenu},
        {"More menu", CommandPlace::moreMenu}, {"header menu", CommandPlace::headerMenu},
        {"palette", CommandPlace::palette},    {"help", CommandPlace::shortcutHelp},
    };
    for (const auto &[list, place] : places) {
        SCOPED_TRACE(list);
        const std::vector<CommandId> placed = tavelle::commandsIn(place);
        EXPECT_EQ(listed[list], std::set<CommandId>(placed.begin(), placed.end()));
    }
}

TEST(CommandTableWalk, KeysAreUniqueAndTheGridAnswersItsOwn) {
    for (const bool swaps : {false, true}) {
        SCOPED_TRACE(swaps ? "swapped" : "not swapped");
        std::map<std::string, CommandId> owner;
        for (const tavelle::Command &row : tavelle::commandTable()) {
            SCOPED_TRACE(row.title);
            // Every command a list offers runs something.
            if (row.places & ~(CommandPlace::shortcutHelp | CommandPlace::gridKeys)) {
                EXPECT_NE(row.run, nullptr);
            }
            for (const tavelle::KeyShortcut &key : tavelle::commandKeys(row.id, swaps)) {
                const auto [at, added] = owner.emplace(key.text(), row.id);
                EXPECT_TRUE(added)
                    << key.text() << " is also " << tavelle::command(at->second).title;
                if (row.places & CommandPlace::gridKeys) {
                    const std::optional<GridKey> gridKey = gridKeyNamed(key.key);
                    ASSERT_TRUE(gridKey) << key.text();
                    EXPECT_EQ(tavelle::gridKeyCommand(*gridKey, key.modifiers, swaps), row.id)
                        << key.text();
                }
            }
        }
        // Save Copy keeps its own keys: Ctrl+Shift+S would read as a Save As.
        EXPECT_FALSE(owner.contains("Ctrl+Shift+S"));
        EXPECT_EQ(owner.at("Ctrl+Alt+Shift+S"), CommandId::saveCopy);
    }
}

} // namespace
} // namespace commandTableTest
