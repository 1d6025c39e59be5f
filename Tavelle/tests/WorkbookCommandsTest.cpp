/*
 * Checks the menu bar and the commands behind it through two calls: `menus()`, which turns an
 * optional window snapshot into titled lists of items, and `choose()`, which runs one command
 * against a host. The menu tests flatten the lists into text with `describe`, so a changed title,
 * key, order or enabled flag shows as a differing line. The choose tests replace the platform with
 * callbacks that append names to `calls` and compare what was collected. That list accumulates, so
 * it is cleared before each command whose calls are compared.
 */
#include "Tavelle/commands/WorkbookCommands.h"

#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/panels/WindowPanels.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/tests/ViewStateWindow.h"
#include "ZedarIdev/cells/CellValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace workbookCommandsTest {
namespace {

using tavelle::CommandHost;
using tavelle::CommandId;
using tavelle::CommandSnapshot;
using tavelle::StandardActions;
using tavelle::WorkbookCommands;
using tavelle::WorkbookMenu;
using tavelle::WorkbookMenuItem;

/// A window whose platform steps and application entries write their names to `calls`; the
/// commands of its `WindowCommands` act on its state.
struct MenuBarWindow {
    // Members are initialized in declaration order, and both `commands` and `host` are built from
    // `window.view`, so `window` has to stay first and `host` last.
    tavelle::testing::ViewStateWindow window{zedaridev::Workbook({zedaridev::Sheet("Sheet1")})};
    tavelle::WindowCommands commands{*window.view, {}};

    struct Host : CommandHost {
        std::vector<std::string> calls;
        // The answer `prepareSave` gives. Setting it to false plays a draft that the window
        // refuses to commit.
        bool prepareSaveSucceeds = true;

        Host(tavelle::WorkbookViewState &view, tavelle::WindowCommands &commands)
            : CommandHost(view, commands) {
            // The returned callback captures `name` by value because the parameter is gone once
            // `record` returns. It reaches `calls` through `this`, so the callbacks are valid for
            // as long as this host exists.
            const auto record = [this](std::string name) {
                return [this, name] { calls.push_back(name); };
            };
            // The callbacks are matched by position, not by name. Two swapped entries would still
            // compile and would record the wrong name for a command.
            setStandard({record("newDocument"), record("openDocument"), record("saveDocument"),
                         record("saveDocumentTo"), record("performClose"), record("quit"),
                         record("showSettings"), record("showAbout")});
        }
        // The overrides record the call and do nothing else, so undo and redo leave the window's
        // state as it was and one window can serve a whole table of commands.
        void undo() override { calls.emplace_back("undo"); }
        void redo() override { calls.emplace_back("redo"); }
        void copy() override { calls.emplace_back("copy"); }
        void beginEditing() override { calls.emplace_back("beginEditing"); }
        // The call is recorded before the answer is returned, so a refused save still leaves
        // "prepareSave" in the list and a test can see that nothing came after it.
        bool prepareSave() override {
            calls.emplace_back("prepareSave");
            return prepareSaveSucceeds;
        }
        // The sheet is written as its enum number, for example "openPanel 3" for the value 3.
        // Expected strings have to be built the same way.
        void openPanel(tavelle::ModalSheet sheet) override {
            calls.push_back("openPanel " + std::to_string(static_cast<int>(sheet)));
        }
        // Takes no argument, so a shape and an image leave the same entry. The choose test can't
        // tell the two apart from `calls`.
        void presentInsertion() override { calls.emplace_back("presentInsertion"); }
    } host{*window.view, commands};
};

// Members that are not named keep their default initializers. The three snapshots build on each
// other: a window, then edit mode, then something to undo and redo.
constexpr CommandSnapshot viewing{.window = true};
constexpr CommandSnapshot editingEmptyStack{.window = true, .editMode = true};
constexpr CommandSnapshot editingWithHistory{
    .window = true, .editMode = true, .undoStack = true, .redoStack = true};
/// Flag focus blocks every structure change.
constexpr CommandSnapshot blocked{
    .window = true, .editMode = true, .focusFlags = true, .undoStack = true, .redoStack = true};

// Gives the title, then the keys in brackets, then "(off)" for a disabled item: a disabled Redo
// with two keys becomes "Redo [Ctrl+Shift+Z, Ctrl+Y] (off)". Visibility is not part of the text,
// so callers that care have to check it themselves.
std::string describe(const WorkbookMenuItem &item) {
    if (item.isSeparator())
        return "-";
    std::string text = item.title;
    // The first shortcut opens the bracket and later ones follow a comma. An item without
    // shortcuts skips the loop and must skip the closing bracket too.
    for (std::size_t index = 0; index < item.shortcuts.size(); ++index)
        text += (index == 0 ? " [" : ", ") + item.shortcuts[index].text();
    if (!item.shortcuts.empty())
        text += "]";
    if (!item.enabled)
        text += " (off)";
    return text;
}

/// One line per menu with its visible entries: "Help: Keyboard Shortcuts | - | About Ombrel".
std::vector<std::string> describe(const std::vector<WorkbookMenu> &menus) {
    std::vector<std::string> lines;
    for (const WorkbookMenu &menu : menus) {
        std::string line = menu.title + ":";
        // Starts as a single space and becomes a bar after the first visible item. Hidden items
        // therefore leave no doubled bars, and a menu with nothing to show ends at its colon, as
        // in "Insert:".
        std::string_view between = " ";
        for (const WorkbookMenuItem &item : menu.items) {
            if (!item.visible)
                continue;
            line += between;
            line += describe(item);
            between = " | ";
        }
        lines.push_back(line);
    }
    return lines;
}

// Returns a reference into `menus`, so the list has to outlive its use. Passing a temporary list
// works only while the result is consumed within the same full expression. A missing command
// throws, which fails the test instead of comparing some other item.
const WorkbookMenuItem &itemOf(const std::vector<WorkbookMenu> &menus, CommandId command) {
    for (const WorkbookMenu &menu : menus)
        for (const WorkbookMenuItem &item : menu.items)
            if (item.command == command)
                return item;
    throw std::logic_error("no item for the command");
}

TEST(WorkbookCommandsMenus, FollowTheWindowInFront) {
    // These pieces are shared by the two cases with a window. The case without one spells out its
    // File and Edit lines, because there the "(off)" marks fall between the pieces.
    const std::string file = "File: New [Ctrl+N] | Open… [Ctrl+O] | - | Save [Ctrl+S]";
    const std::string fileEnd = " | Save Copy [Ctrl+Alt+Shift+S]";
    // Begins with " | " so that it can follow the editing entries directly. The viewing case,
    // where nothing precedes it, drops those three characters with `substr(3)`.
    const std::string edit =
        " | Copy [Ctrl+C] | Select All [Ctrl+A] | - | Find [Ctrl+F] | Go to Cell [Ctrl+G] | "
        "Command Palette [Ctrl+Shift+K] | - | Settings… [Ctrl+,]";
    const std::string help = "Help: Keyboard Shortcuts | - | About Ombrel";
    // Format, like Edit This Row, is an editing-mode command in every list.
    const std::string tools = "Tools: All Sheets | Filter | Data Map | Functions | - | Details";
    // An empty `snapshot` means that no window is open, which differs from a window in viewing
    // mode: Save is listed as off in the first and as enabled in the second.
    struct Case {
        std::string_view name;
        std::optional<CommandSnapshot> snapshot;
        std::vector<std::string> expected;
    };
    // Without a window, Find, Go to Cell and Command Palette are still listed as enabled, although
    // choosing them is expected to do nothing. While viewing, Insert and Cells keep their titles
    // but show no entries.
    const std::vector<Case> cases = {
        {"no window",
         std::nullopt,
         {"File: New [Ctrl+N] | Open… [Ctrl+O] | - | Save [Ctrl+S] (off) | Save Copy "
          "[Ctrl+Alt+Shift+S] (off) | Close [Ctrl+W] (off) | - | Quit [Ctrl+Q]",
          "Edit: Copy [Ctrl+C] (off) | Select All [Ctrl+A] (off) | - | Find [Ctrl+F] | Go to Cell "
          "[Ctrl+G] | Command Palette [Ctrl+Shift+K] | - | Settings… [Ctrl+,]",
          "Insert:", "Cells:",
          "Tools: All Sheets (off) | Filter (off) | Data Map (off) | Functions (off) | - | "
          "Details (off)",
          help}},
        {"viewing",
         viewing,
         {file + fileEnd + " | Close [Ctrl+W] | - | Quit [Ctrl+Q]", "Edit: " + edit.substr(3),
          "Insert:", "Cells:", tools, help}},
        {"editing with an empty stack",
         editingEmptyStack,
         {file + fileEnd + " | Close [Ctrl+W] | - | Quit [Ctrl+Q]",
          "Edit: Undo [Ctrl+Z] (off) | Redo [Ctrl+Shift+Z, Ctrl+Y] (off) | - | Cut [Ctrl+X] | Move "
          "Cells [Ctrl+Alt+X] | Paste [Ctrl+V] | Paste Values Only [Ctrl+Alt+V] | Insert Copied "
          "Rows or "
          "Columns [Ctrl+Shift+V] | Insert Copied Values Only [Ctrl+Alt+Shift+V]"
              + edit,
          "Insert: Insert Rows Above [Alt+Up] | Insert Rows Below [Alt+Down] | Insert Columns "
          "Before [Alt+Left] | Insert Columns After [Alt+Right] | - | Insert Cells Down | Insert "
          "Cells Right | - | Insert Shape | Insert Image",
          "Cells: Move Row Up [Meta+Ctrl+Up, Alt+Shift+Up] | Move Row Down [Meta+Ctrl+Down, "
          "Alt+Shift+Down] | Move Column Left [Meta+Ctrl+Left, Alt+Shift+Left] | Move Column "
          "Right [Meta+Ctrl+Right, Alt+Shift+Right] | - | Delete Rows [Ctrl+Backspace] | Delete "
          "Columns [Ctrl+Alt+Backspace, Ctrl+Shift+Backspace]",
          "Tools: All Sheets | Filter | Data Map | Functions | Edit This Row | Format | - | "
          "Details",
          help}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole vector also fixes the order and number of menus. The first argument
        // is the setting that swaps the keys of Cut and Move Cells, left off here.
        EXPECT_EQ(describe(WorkbookCommands{false, c.snapshot}.menus()), c.expected);
    }
}

TEST(WorkbookCommandsMenus, VariantsChangeOnlyTheirItems) {
    const auto menusOf = [&](CommandSnapshot snapshot, bool swapsCutAndMove) {
        return WorkbookCommands{swapsCutAndMove, snapshot}.menus();
    };

    // The baseline for the rest of the test: later lists differ from it in one snapshot field or
    // in the preference.
    const auto history = menusOf(editingWithHistory, false);
    EXPECT_TRUE(itemOf(history, CommandId::undo).enabled);
    EXPECT_TRUE(itemOf(history, CommandId::redo).enabled);
    EXPECT_EQ(describe(itemOf(history, CommandId::insertCopiedRowsOrColumns)),
              "Insert Copied Rows or Columns [Ctrl+Shift+V]");

    // Only this flag differs from the baseline, so the changed title, "Moved" in place of
    // "Copied", comes from the pending move. The command and its key stay the same.
    CommandSnapshot pending = editingWithHistory;
    pending.pendingAxisMove = true;
    EXPECT_EQ(describe(itemOf(menusOf(pending, false), CommandId::insertCopiedRowsOrColumns)),
              "Insert Moved Rows or Columns [Ctrl+Shift+V]");

    const auto swapped = menusOf(editingWithHistory, true);
    EXPECT_EQ(describe(itemOf(swapped, CommandId::cut)), "Cut [Ctrl+Alt+X]");
    EXPECT_EQ(describe(itemOf(swapped, CommandId::moveCells)), "Move Cells [Ctrl+X]");
    // The preference exchanges those two keys and nothing else.
    for (std::size_t menu = 0; menu < history.size(); ++menu) {
        // Items are paired by position, so this relies on both lists having the same menus with
        // the same number of items. Hidden entries are compared as well.
        for (std::size_t index = 0; index < history[menu].items.size(); ++index) {
            const WorkbookMenuItem &item = history[menu].items[index];
            if (item.command == CommandId::cut || item.command == CommandId::moveCells)
                continue;
            EXPECT_EQ(describe(item), describe(swapped[menu].items[index]));
        }
    }

    // Flag focus (as a cell being edited) blocks every structure change, and only those.
    const auto blockedMenus = menusOf(blocked, false);
    for (const WorkbookMenu &menu : blockedMenus) {
        for (const WorkbookMenuItem &item : menu.items) {
            if (item.isSeparator())
                continue;
            SCOPED_TRACE(item.title);
            // Move Cells is named on its own because it sits in the Edit menu among entries that
            // stay enabled: with flag focus, Cut is expected on and Move Cells off.
            const bool changesStructure = menu.title == "Insert" || menu.title == "Cells"
                                          || item.command == CommandId::moveCells;
            // A blocked item is switched off but not hidden, so the menu keeps its layout while
            // focus moves in and out of the flags.
            EXPECT_TRUE(item.visible);
            EXPECT_EQ(item.enabled, !changesStructure);
        }
    }
}

TEST(WorkbookCommandsMenus, NoTwoVisibleItemsShareAKey) {
    // Two key settings and three snapshots give six menu bars, including both states of the Cut
    // and Move Cells swap.
    for (const bool swapsCutAndMove : {false, true}) {
        for (const std::optional<CommandSnapshot> snapshot :
             {std::optional<CommandSnapshot>(), std::optional(viewing),
              std::optional(editingWithHistory)}) {
            const WorkbookCommands commands{swapsCutAndMove, snapshot};
            // Starts empty for each menu bar, since the same key rightly appears in all of them. A
            // clash counts only within one bar.
            std::set<std::string> keys;
            for (const WorkbookMenu &menu : commands.menus()) {
                for (const WorkbookMenuItem &item : menu.items) {
                    // A hidden item may hold a key that a visible one uses, so it is left out of
                    // the count.
                    if (!item.visible)
                        continue;
                    for (const auto &shortcut : item.shortcuts) {
                        // `insert` reports false when the key is already in the set, and the
                        // streamed text then names the key that clashed.
                        EXPECT_TRUE(keys.insert(shortcut.text()).second) << shortcut.text();
                    }
                }
            }
        }
    }
}

TEST(WorkbookCommandsChoose, RunsTheCommandOnTheWindowOrTheApplication) {
    struct Case {
        CommandId command;
        std::vector<std::string> calls;
    };
    // Builds the same text as `Host::openPanel`. The two have to change together.
    const auto panel = [](tavelle::ModalSheet sheet) {
        return "openPanel " + std::to_string(static_cast<int>(sheet));
    };
    using tavelle::ModalSheet;
    // The window's clipboard and structure commands change its state; the items that reach the
    // platform or the application are these.
    const std::vector<Case> cases = {
        {CommandId::newDocument, {"newDocument"}},
        {CommandId::openDocument, {"openDocument"}},
        {CommandId::save, {"prepareSave", "saveDocument"}},
        {CommandId::saveCopy, {"prepareSave", "saveDocumentTo"}},
        {CommandId::close, {"prepareSave", "performClose"}},
        {CommandId::quit, {"quit"}},
        {CommandId::undo, {"undo"}},
        {CommandId::redo, {"redo"}},
        {CommandId::copy, {"copy"}},
        {CommandId::find, {panel(ModalSheet::find)}},
        {CommandId::goToCell, {panel(ModalSheet::goTo)}},
        {CommandId::commandPalette, {panel(ModalSheet::palette)}},
        {CommandId::settings, {"showSettings"}},
        {CommandId::insertShape, {"presentInsertion"}},
        {CommandId::insertImage, {"presentInsertion"}},
        {CommandId::allSheets, {panel(ModalSheet::sheets)}},
        {CommandId::filter, {panel(ModalSheet::filter)}},
        {CommandId::dataMap, {panel(ModalSheet::dataMap)}},
        {CommandId::functions, {panel(ModalSheet::functions)}},
        {CommandId::editRow, {panel(ModalSheet::rowEditor)}},
        {CommandId::details, {panel(ModalSheet::details)}},
        {CommandId::keyboardShortcuts, {panel(ModalSheet::help)}},
        {CommandId::about, {"showAbout"}},
    };
    MenuBarWindow window;
    // Whether a command may run is decided by this snapshot, not by the window's own state: undo
    // and redo are expected to reach the host although no edit has been made in the window yet.
    const WorkbookCommands commands{false, editingWithHistory};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        window.host.calls.clear();
        commands.choose(c.command, window.host);
        EXPECT_EQ(window.host.calls, c.calls);
    }
    // A structure command acts on the window's sheet.
    select(window.window.state(), zedaridev::CellRef(2, 1), false);
    performSetCellInputs(window.window.state(), window.window.view->file(), 0,
                         {{zedaridev::CellRef(2, 1), "a"}});
    // The selection is on row 2, so the new row takes that place and the "a" typed in A2 moves
    // down to A3, which the next line reads as row 3, column 1.
    commands.choose(CommandId::insertRowsAbove, window.host);
    EXPECT_EQ(window.window.file.document.workbook().sheets[0].value(3, 1)->editText(), "a");
}

TEST(WorkbookCommandsChoose, RefusedDraftStopsSaveAndClose) {
    MenuBarWindow window;
    window.host.prepareSaveSucceeds = false;
    const WorkbookCommands commands{false, editingEmptyStack};
    // These commands ask `prepareSave` first. Quit is absent because it is expected to go to the
    // application without that step.
    for (const CommandId command : {CommandId::save, CommandId::saveCopy, CommandId::close}) {
        window.host.calls.clear();
        commands.choose(command, window.host);
        // The list must end at "prepareSave". A second entry would mean that the document was
        // saved or closed despite the refused draft.
        EXPECT_EQ(window.host.calls, std::vector<std::string>{"prepareSave"});
    }
}

TEST(WorkbookCommandsChoose, HiddenDisabledOrWindowlessItemsDoNothing) {
    struct Case {
        std::string_view name;
        CommandSnapshot snapshot;
        CommandId command;
    };
    // The first two items are visible but disabled, the last two are hidden in viewing mode.
    // `choose` has to refuse both kinds itself, because a command can be passed to it without
    // going through a menu.
    const std::vector<Case> cases = {
        {"undo with an empty stack", editingEmptyStack, CommandId::undo},
        {"insert shape while blocked", blocked, CommandId::insertShape},
        {"redo while viewing", viewing, CommandId::redo},
        {"edit row while viewing", viewing, CommandId::editRow},
    };
    MenuBarWindow window;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.host.calls.clear();
        WorkbookCommands{false, c.snapshot}.choose(c.command, window.host);
        EXPECT_TRUE(window.host.calls.empty());
    }

    // Without a window every item but the application's own is inert, the enabled ones too.
    std::vector<std::string> calls;
    // Here the callbacks write to a local list by reference, so `calls` must be declared before
    // the host and outlive it.
    const auto record = [&calls](std::string name) {
        return [&calls, name] { calls.push_back(name); };
    };
    CommandHost windowless(StandardActions{record("newDocument"), record("openDocument"),
                                           record("saveDocument"), record("saveDocumentTo"),
                                           record("performClose"), record("quit"),
                                           record("showSettings"), record("showAbout")});
    // Built without a snapshot, this is the state with no window open, matching a host that has
    // neither view nor window commands.
    const WorkbookCommands commands;
    for (const WorkbookMenu &menu : commands.menus()) {
        for (const WorkbookMenuItem &item : menu.items) {
            if (item.isSeparator())
                continue;
            SCOPED_TRACE(item.title);
            calls.clear();
            // `command` may be dereferenced here because separators were skipped above.
            commands.choose(*item.command, windowless);
            const bool application = item.title == "New" || item.title == "Open…"
                                     || item.title == "Quit" || item.title == "Settings…"
                                     || item.title == "About Ombrel";
            // Find is enabled in this list and still must give 0 calls, while New must give
            // exactly 1. Checking the count also catches an item that runs two actions.
            EXPECT_EQ(calls.size(), application ? 1U : 0U);
        }
    }
}

} // namespace
} // namespace workbookCommandsTest
