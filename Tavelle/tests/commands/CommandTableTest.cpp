/*
 * Checks that the command table, the grid's key lookup and the lists that offer commands give the
 * same titles, keys and availability. The key cases call the lookup directly. The walking tests
 * build a window, put it into one named state, flatten its lists into `Shown` records and compare
 * those with the table or with rules written out by hand. `ChoosingWindow` goes further and runs
 * what a list offers, then reads the cells and the error back. State names and list labels are
 * plain strings that tie the tables of cases to the walked results, so both sides have to be
 * spelled alike.
 */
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
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorNavigation.h"
#include "Tavelle/tests/ViewStateWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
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

// These have to stay constant expressions. `ctrl | alt` is promoted to `int`, and putting an `int`
// into a `std::uint8_t` field inside braces compiles only because the value is known to fit.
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
        // Left out in most rows, which then ask with the keys unswapped. The swap exchanges the
        // two commands on Ctrl+X and Ctrl+Alt+X, while Ctrl+B stays bold either way.
        bool swapsCutAndMove = false;
    };
    // `std::nullopt` means that the lookup names no command for the key. Those rows matter as much
    // as the others: they pin combinations close to a bound one, such as Ctrl+Shift+X beside
    // Ctrl+X, that must stay unanswered.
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
        {"Ctrl+Page Down", GridKey::pageDown, ctrl, CommandId::previousNextSheet},
        {"Ctrl+Page Up", GridKey::pageUp, ctrl, CommandId::previousNextSheet},
        {"Ctrl+Shift+Page Down", GridKey::pageDown, ctrl | shift, CommandId::pageUpDown},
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
    // Holds the names that the table uses for keys of commands placed in `gridKeys`; "Backspace"
    // there is the grid's `deleteKey`. A name missing here gives `std::nullopt`, which stops the
    // key test at its assertion, so a grid command on a new key needs an entry.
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
    // The order of these members matters. They are initialised from top to bottom, and `commands`,
    // `host` and `headers` each take the view or a member declared above them; destruction runs
    // the other way, so the window goes last.
    tavelle::testing::ViewStateWindow window;
    tavelle::WindowCommands commands{*window.view, {}};
    tavelle::CommandHost host{*window.view, commands};
    tavelle::HeaderCommands headers{*window.view, commands, {&host, {}}};

    // The sheet's name is repeated as a literal in the header menu calls and in the pending move,
    // so a change here has to be made there too.
    explicit WalkedWindow(bool editing)
        : window(zedaridev::Workbook({zedaridev::Sheet("Sheet1")}), "Book", editing) {}
    tavelle::EditorState &state() { return window.state(); }
};

/// What one list shows of a command: its title, keys (menus that show keys), whether it is
/// there and whether it can be chosen.
struct Shown {
    // The label that the rules and the final comparison of places look for, such as "grid menu".
    std::string list;
    /// The list's bit of `CommandPlace`.
    std::uint16_t place;
    CommandId id;
    std::string title;
    // Without a value the list makes no claim about keys and the comparison is skipped. An empty
    // string is a claim: the command must then have no key text in the table.
    std::optional<std::string> keys;
    bool shown = true;
    bool enabled = true;
};

// Goes down through submenus and appends to `found`, so nesting is lost and only commands remain.
// An item without a command, such as a submenu's heading, adds no record itself, but its submenu
// is still walked.
void gridItems(const std::vector<tavelle::GridMenuItem> &items, const std::string &list,
               std::uint16_t place, std::vector<Shown> &found) {
    for (const tavelle::GridMenuItem &item : items) {
        if (item.command)
            found.push_back(
                {list, place, *item.command, item.title, std::nullopt, item.shown, item.enabled});
        gridItems(item.submenu, list, place, found);
    }
}

// Joins several keys with " / ", so keys reading A and B give "A / B", and no keys give an empty
// string. The result is compared with `commandKeyText`, so the separator must match the one used
// there.
std::string keyText(const std::vector<tavelle::KeyShortcut> &keys) {
    std::string text;
    for (const tavelle::KeyShortcut &key : keys)
        text += (text.empty() ? "" : " / ") + key.text();
    return text;
}

/// Every command each list shows in the window's state now.
std::vector<Shown> walk(WalkedWindow &w, bool swaps) {
    std::vector<Shown> found;
    // Taken once, after the caller has changed the state. The menu bar, the palette and the help
    // are read from this snapshot, while the grid, More and header menus read the window itself,
    // so the state must not change during the walk.
    const tavelle::CommandSnapshot snapshot = tavelle::CommandSnapshot::of(w.state());
    for (const tavelle::WorkbookMenu &menu : tavelle::WorkbookCommands{swaps, snapshot}.menus())
        for (const tavelle::WorkbookMenuItem &item : menu.items)
            if (item.command) {
                // The ellipsis is removed only from commands that ask for more, because the
                // table's title is compared without it. On any other command it stays and makes
                // the title comparison fail. The mark takes several bytes in UTF-8, hence the size
                // of the literal and not 1.
                std::string title = item.title;
                // The menu bar's mark of a command that asks for more.
                if (tavelle::command(*item.command).asksForMore && title.ends_with("…"))
                    title.resize(title.size() - std::string_view("…").size());
                found.push_back({"menu bar", CommandPlace::menuBar, *item.command, title,
                                 keyText(item.shortcuts), item.visible, item.enabled});
            }
    const auto grid = tavelle::gridActionsMenu(tavelle::GridMenuState::of(*w.window.view), w.host);
    gridItems(grid, "grid menu", CommandPlace::gridMenu, found);
    // The More menu's Edit Rows and Columns is the grid menu, walked above.
    gridItems(tavelle::moreMenu(*w.window.view, w.host, {}), "More menu", CommandPlace::moreMenu,
              found);
    // Asks for the menu of a row header and then of a column header, both at index 3. A command
    // found in both is recorded twice, and both records are checked.
    for (const bool columns : {false, true})
        for (const tavelle::HeaderMenuItem &item : w.headers.headerMenu(3, columns, "Sheet1"))
            if (item.command)
                found.push_back({"header menu", CommandPlace::headerMenu, *item.command, item.title,
                                 std::nullopt, true, item.enabled});
    // The palette lists what can be chosen there and nothing else.
    for (const tavelle::PaletteCommand &entry : tavelle::paletteCommands(snapshot, w.host))
        found.push_back({"palette", CommandPlace::palette, *entry.command, entry.title,
                         std::nullopt, true, true});
    // A help row stands for one command or for several together. A row without commands would take
    // the second branch and fail there unless both its texts were empty.
    for (const tavelle::ShortcutSection &section : tavelle::shortcutHelpSections(swaps))
        for (const tavelle::ShortcutRow &row : section.rows)
            if (row.commands.size() == 1) {
                // The help lists a command under each of its titles, whatever the state.
                const CommandId id = row.commands[0];
                const tavelle::Command &listed = tavelle::command(id);
                // The help prints fixed titles, while the table's title can depend on the state. A
                // row that uses either of the command's own titles is therefore recorded under the
                // title for the current state; other wording is kept as it is and has to match by
                // itself.
                const bool ownTitle =
                    row.action == listed.title || row.action == listed.pendingMoveTitle;
                // The flags come from the table and not from the row. `shown` then decides whether
                // the command counts as listed in the help.
                const tavelle::CommandAvailability availability =
                    tavelle::commandAvailability(id, snapshot, CommandPlace::shortcutHelp);
                found.push_back(
                    {"help", CommandPlace::shortcutHelp, id,
                     ownTitle ? std::string(tavelle::commandTitle(id, snapshot)) : row.action,
                     row.keys, availability.shown, availability.enabled});
            } else {
                // Rebuilds the texts of a shared row from its commands, in the row's order. Two
                // commands titled A and B must be shown as "A / B", with their keys joined in the
                // same way.
                std::string keys;
                std::string titles;
                for (const CommandId id : row.commands) {
                    keys += (keys.empty() ? "" : " / ") + tavelle::commandKeyText(id, swaps);
                    titles += (titles.empty() ? "" : " / ")
                              + std::string(tavelle::commandTitle(id, snapshot));
                    const tavelle::CommandAvailability availability =
                        tavelle::commandAvailability(id, snapshot, CommandPlace::shortcutHelp);
                    // Each command of the shared row gets its own record, so that it counts as
                    // listed. It carries no keys, because the row's key text belongs to all of
                    // them and is compared as a whole below.
                    found.push_back({"help", CommandPlace::shortcutHelp, id,
                                     std::string(tavelle::commandTitle(id, snapshot)), std::nullopt,
                                     availability.shown, availability.enabled});
                }
                // These expectations sit in the helper, so they run on every walk, in both tests
                // that call it.
                EXPECT_EQ(row.keys, keys) << row.action;
                EXPECT_EQ(row.action, titles);
            }
    return found;
}

/// A state of the window that the lists walked answer differently.
struct WalkedState {
    // Also the key under which the rules look up the walked lists. A rule naming a state that is
    // not here makes `walked.at` throw.
    std::string_view name;
    bool editing;
    // Applied to a newly built window before anything is read from it. The first two states differ
    // only in `editing`, so theirs does nothing.
    std::function<void(WalkedWindow &)> change;
};

const std::vector<WalkedState> &walkedStates() {
    static const std::vector<WalkedState> states = {
        {"viewing", false, [](WalkedWindow &) {}},
        {"editing", true, [](WalkedWindow &) {}},
        {"flag focus", true, [](WalkedWindow &w) { w.state().display().setFocusFlags(true); }},
        {"a pending move of rows", true,
         [](WalkedWindow &w) {
             // Rows 2 to 3 across all columns are waiting to be moved, which is the state in which
             // a command may go by its `pendingMoveTitle`.
             w.state().sheetSelection().setPendingMove(tavelle::PendingMove{
                 "Sheet1", zedaridev::CellRange(2, 1, 3, zedaridev::CellRef::columnLimit),
                 tavelle::GridTransfer::Axis::rows, 7});
         }},
        {"a cell being edited", true,
         [](WalkedWindow &w) { beginEditing(w.state(), w.window.file.document.workbook(), "x"); }},
        {"an edit undone", true,
         [](WalkedWindow &w) {
             // Typing "1" into A1 and undoing it leaves a step on the redo stack without any cell
             // being edited. That separates this state from the one with a draft, where the More
             // menu's Redo is off.
             const tavelle::WorkbookBinding &file = w.window.view->file();
             performSetCellInputs(w.state(), file, 0, {{zedaridev::CellRef(1, 1), "1"}});
             undo(w.state(), file);
         }},
    };
    return states;
}

TEST(CommandTableWalk, EveryListShowsACommandAsTheTableSays) {
    // Gathers what each list showed over all states and both key settings. A command may be shown
    // in some states only, so the comparison with the table's places has to wait until the loops
    // are done.
    std::map<std::string, std::set<CommandId>> listed;
    for (const bool swaps : {false, true}) {
        for (const WalkedState &s : walkedStates()) {
            SCOPED_TRACE(std::string(s.name) + (swaps ? ", swapped" : ""));
            // A new window for every state keeps an edit, a selection or an undo step of one state
            // out of the next.
            WalkedWindow w(s.editing);
            s.change(w);
            const tavelle::CommandSnapshot snapshot = tavelle::CommandSnapshot::of(w.state());
            for (const Shown &shown : walk(w, swaps)) {
                SCOPED_TRACE(shown.list + ": " + shown.title);
                // Asked for the place of this very list, since the same command in the same state
                // can be enabled in one list and off in another.
                const tavelle::CommandAvailability availability =
                    tavelle::commandAvailability(shown.id, snapshot, shown.place);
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
        // The sets must be equal, so a command missing from a list fails just like one the table
        // does not place there. Indexing gives an empty set for a list that showed nothing, which
        // is then compared like the others.
        EXPECT_EQ(listed[list], std::set<CommandId>(placed.begin(), placed.end()));
    }
}

TEST(CommandTableWalk, ListsKeepTheirOwnRulesWhereTheyDiffer) {
    using C = CommandId;
    // Whether a list offers the command enabled (the palette: lists it) in a state where the
    // lists differ.
    struct Rule {
        std::string_view state;
        std::string_view list;
        CommandId id;
        bool enabled;
    };
    // The same command can differ between lists in one state: while a cell is being edited,
    // `insertRowsAbove` is enabled in the palette, the grid menu and the header menu but off in
    // the menu bar.
    const Rule rules[] = {
        // The palette keeps all twelve: the structure commands commit the draft first or
        // refuse under flag focus by themselves.
        {"a cell being edited", "palette", C::insertRowsAbove, true},
        {"a cell being edited", "palette", C::insertColumnsBefore, true},
        {"a cell being edited", "palette", C::deleteRows, true},
        {"a cell being edited", "palette", C::deleteColumns, true},
        {"flag focus", "palette", C::insertRowsAbove, true},
        {"flag focus", "palette", C::deleteColumns, true},
        // The grid's structure submenus commit the draft first; flag focus turns them off, but
        // not Move Cells, which refuses by itself.
        {"a cell being edited", "grid menu", C::insertRowsAbove, true},
        {"a cell being edited", "grid menu", C::moveRowDown, true},
        {"a cell being edited", "grid menu", C::deleteColumns, true},
        {"a cell being edited", "grid menu", C::insertCellsRight, true},
        {"a cell being edited", "grid menu", C::insertImage, true},
        {"a cell being edited", "grid menu", C::moveCells, true},
        {"flag focus", "grid menu", C::moveCells, true},
        {"flag focus", "grid menu", C::insertRowsBelow, false},
        {"flag focus", "grid menu", C::ungroupColumns, false},
        {"flag focus", "grid menu", C::fillRight, true},
        // A header's menu turns its items off under flag focus only.
        {"a cell being edited", "header menu", C::moveCells, true},
        {"a cell being edited", "header menu", C::insertRowsAbove, true},
        {"a cell being edited", "header menu", C::insertColumnsBefore, true},
        {"a cell being edited", "header menu", C::deleteRows, true},
        {"a cell being edited", "header menu", C::deleteColumns, true},
        {"flag focus", "header menu", C::moveCells, false},
        {"flag focus", "header menu", C::deleteRows, false},
        {"flag focus", "header menu", C::paste, true},
        // The More menu's Redo follows the redo stack; the menu bar's also redoes a cell's
        // typing, and greys the structure commands while a cell is being edited.
        {"a cell being edited", "More menu", C::redo, false},
        {"an edit undone", "More menu", C::redo, true},
        {"a cell being edited", "menu bar", C::redo, true},
        {"editing", "menu bar", C::redo, false},
        {"a cell being edited", "menu bar", C::insertRowsAbove, false},
        {"a cell being edited", "menu bar", C::moveCells, false},
        {"flag focus", "menu bar", C::moveCells, false},
    };
    std::map<std::string_view, std::vector<Shown>> walked;
    for (const WalkedState &s : walkedStates()) {
        WalkedWindow w(s.editing);
        s.change(w);
        walked[s.name] = walk(w, /*swaps=*/false);
        // The grid's submenus open while one of their items can be chosen.
        const auto grid =
            tavelle::gridActionsMenu(tavelle::GridMenuState::of(*w.window.view), w.host);
        for (const tavelle::GridMenuItem &item : grid)
            if (item.isSubmenu() && s.name != "viewing") {
                // These four submenus hold the structure commands. "Rows" must be closed under
                // flag focus and open while a cell is being edited; a submenu with another title
                // must be open in every state but viewing, which is skipped.
                const bool structure = item.title == "Rows" || item.title == "Columns"
                                       || item.title == "Insert" || item.title == "Grouping";
                EXPECT_EQ(item.enabled, !(structure && s.name == "flag focus"))
                    << s.name << ": " << item.title;
            }
        if (s.editing) {
            const auto palette =
                std::count_if(walked[s.name].begin(), walked[s.name].end(),
                              [](const Shown &shown) { return shown.list == "palette"; });
            // The number of palette entries is fixed for every editing state, so adding a command
            // to the palette or removing one means changing it here.
            EXPECT_EQ(palette, 12) << s.name;
        }
    }
    for (const Rule &rule : rules) {
        SCOPED_TRACE(std::string(rule.state) + ", " + std::string(rule.list) + ": "
                     + std::string(tavelle::command(rule.id).title));
        // May hold more than one answer, since a list can show a command twice, as the row and
        // column header menus do. All of them have to follow the rule.
        std::vector<bool> offered;
        for (const Shown &shown : walked.at(rule.state))
            if (shown.list == rule.list && shown.id == rule.id && shown.shown)
                offered.push_back(shown.enabled);
        // The walk records each palette entry as enabled, so here the rule is about the entry
        // being present at all.
        if (rule.list == "palette") {
            EXPECT_EQ(!offered.empty(), rule.enabled);
            continue;
        }
        // Without this, a command the list does not show would pass, because the loop below would
        // have nothing to compare. A failure ends the whole test, and later rules are not tried.
        ASSERT_FALSE(offered.empty());
        for (const bool enabled : offered)
            EXPECT_EQ(enabled, rule.enabled);
    }
}

/// A window whose A1 is being edited with "x" over "below" in A2, or under flag focus.
struct ChoosingWindow : WalkedWindow {
    explicit ChoosingWindow(bool flagFocus)
        : WalkedWindow(/*editing=*/true) {
        // The order counts: A2 is filled first, then A1 is selected, and only then does editing
        // begin, so that the draft "x" belongs to A1. Under flag focus no draft is begun and A1
        // stays empty.
        const tavelle::WorkbookBinding &file = window.view->file();
        performSetCellInputs(state(), file, 0, {{zedaridev::CellRef(2, 1), "below"}});
        select(state(), zedaridev::CellRef(1, 1), /*extend=*/false);
        if (flagFocus)
            state().display().setFocusFlags(true);
        else
            beginEditing(state(), window.file.document.workbook(), "x");
    }
    // Reads column A of the first sheet. A cell without a value reads as an empty string, which is
    // how the expected cells write it.
    std::string text(std::int64_t row) const {
        const auto value = window.file.document.workbook().sheets[0].value(row, 1);
        return value ? value->displayText() : std::string();
    }
    /// What choosing the command in `list` runs.
    std::function<void()> action(std::string_view list, CommandId id) {
        // The list is built anew from the state at the time of the call. The action is returned by
        // value, because the list it came from is gone once this returns.
        if (list == "palette") {
            for (const tavelle::PaletteCommand &entry :
                 tavelle::paletteCommands(tavelle::CommandSnapshot::of(state()), host))
                if (entry.command == id)
                    return entry.action;
        } else if (list == "header menu") {
            for (const tavelle::HeaderMenuItem &item : headers.headerMenu(1, false, "Sheet1"))
                if (item.command == id)
                    return item.action;
        } else {
            // Any label other than the two above ends up here, so a case for another list would
            // need a branch of its own.
            std::vector<tavelle::GridMenuItem> items =
                tavelle::gridActionsMenu(tavelle::GridMenuState::of(*window.view), host);
            while (!items.empty()) {
                // The item is moved out before it is popped, as popping destroys the element. Its
                // submenu then goes onto the same stack, which searches every level without
                // recursion.
                tavelle::GridMenuItem item = std::move(items.back());
                items.pop_back();
                if (item.command == id)
                    return item.action;
                std::move(item.submenu.begin(), item.submenu.end(), std::back_inserter(items));
            }
        }
        // An empty function tells the caller that the list does not offer the command.
        return {};
    }
};

TEST(CommandTableWalk, ChosenWhileACellIsEditedCommitsFirstAndUnderFlagFocusRefuses) {
    struct Case {
        std::string_view list;
        CommandId id;
        bool flagFocus;
        /// A1 to A3 afterwards, or the refusal.
        std::vector<std::string> cells;
        std::string error;
    };
    // With `deleteRows` the draft is committed to A1 first, then row 1 goes and "below" moves up
    // to A1. With `insertRowsAbove` the committed "x" is pushed to A2 and "below" to A3. In the
    // refused cases "below" must still be in A2; inserting a column before A would have moved it
    // out of the column read here.
    const Case cases[] = {
        {"palette", CommandId::insertRowsAbove, false, {"", "x", "below"}, ""},
        {"palette", CommandId::deleteRows, false, {"below", "", ""}, ""},
        {"grid menu", CommandId::insertRowsBelow, false, {"x", "", "below"}, ""},
        {"grid menu", CommandId::insertCellsDown, false, {"", "x", "below"}, ""},
        {"header menu", CommandId::insertRowsAbove, false, {"", "x", "below"}, ""},
        {"palette",
         CommandId::insertColumnsBefore,
         true,
         {"", "below", ""},
         "Leave focus before inserting or deleting rows and columns."},
        {"grid menu",
         CommandId::moveCells,
         true,
         {"", "below", ""},
         "Leave flag focus before moving cells."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + ": " + std::string(tavelle::command(c.id).title));
        ChoosingWindow w(c.flagFocus);
        const std::function<void()> action = w.action(c.list, c.id);
        // Calling an empty `std::function` would throw, so the failure is recorded and the
        // remaining cases still run.
        if (!action) {
            ADD_FAILURE() << "the list does not offer the command";
            continue;
        }
        action();
        EXPECT_FALSE(w.state().cellDraft().editing().peek());
        // The extra parentheses keep the commas inside the braces from being read as separators
        // between the macro's arguments.
        EXPECT_EQ((std::vector<std::string>{w.text(1), w.text(2), w.text(3)}), c.cells);
        EXPECT_EQ(w.state().history().error().peek().value_or(""), c.error);
    }
}

TEST(CommandTableWalk, KeysAreUniqueAndTheGridAnswersItsOwn) {
    for (const bool swaps : {false, true}) {
        SCOPED_TRACE(swaps ? "swapped" : "not swapped");
        // Maps a key's text to the first command found with it. It starts empty for each setting,
        // since the swap gives the same key to another command.
        std::map<std::string, CommandId> owner;
        for (const tavelle::Command &row : tavelle::commandTable()) {
            SCOPED_TRACE(row.title);
            // Every command a list offers runs something.
            if (row.places & ~(CommandPlace::shortcutHelp | CommandPlace::gridKeys)) {
                // Commands placed only in the help or among the grid's keys may have no `run`; one
                // with any other place must have it.
                EXPECT_NE(row.run, nullptr);
            }
            for (const tavelle::KeyShortcut &key : tavelle::commandKeys(row.id, swaps)) {
                // `emplace` leaves an existing entry alone, so on a clash `at` points to the
                // earlier owner and the message can name it. A command that lists the same key
                // twice fails here too.
                const auto [at, added] = owner.emplace(key.text(), row.id);
                EXPECT_TRUE(added)
                    << key.text() << " is also " << tavelle::command(at->second).title;
                if (row.places & CommandPlace::gridKeys) {
                    const std::optional<GridKey> gridKey = gridKeyNamed(key.key);
                    ASSERT_TRUE(gridKey) << key.text();
                    // Closes the circle: a key that the table gives to a command has to lead the
                    // grid back to that same command, under the same swap setting.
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
