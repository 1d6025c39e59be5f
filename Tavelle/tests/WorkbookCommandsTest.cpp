#include "Tavelle/WorkbookCommands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavelle::EditorActions;
using tavelle::GridStructureCommand;
using tavelle::MenuCommand;
using tavelle::StandardActions;
using tavelle::WorkbookCommands;
using tavelle::WorkbookMenu;
using tavelle::WorkbookMenuItem;

/// The flags a window publishes; the commands are the recorder's.
struct MenuFlags {
    bool isEditMode = false;
    bool canUndo = false;
    bool canRedo = false;
    bool canChangeStructure = false;
    bool hasPendingAxisMove = false;
};

/// A window and an application whose every entry writes its name and arguments to `calls`.
class CommandRecorder {
public:
    std::vector<std::string> calls;
    bool prepareSaveSucceeds = true;

    EditorActions actions(MenuFlags flags) {
        EditorActions actions;
        actions.isEditMode = flags.isEditMode;
        actions.canUndo = flags.canUndo;
        actions.canRedo = flags.canRedo;
        actions.canChangeStructure = flags.canChangeStructure;
        actions.hasPendingAxisMove = flags.hasPendingAxisMove;
        actions.undo = record("undo");
        actions.redo = record("redo");
        actions.copy = record("copy");
        actions.cut = record("cut");
        actions.move = record("move");
        actions.paste = record("paste");
        actions.pasteSpecial = [this](bool valuesOnly, bool insert) {
            calls.push_back("pasteSpecial(" + flag(valuesOnly) + "," + flag(insert) + ")");
        };
        actions.selectAll = record("selectAll");
        actions.find = record("find");
        actions.goTo = record("goTo");
        actions.palette = record("palette");
        actions.help = record("help");
        actions.prepareSave = [this] {
            calls.emplace_back("prepareSave");
            return prepareSaveSucceeds;
        };
        actions.moveAxis = [this](bool column, std::int64_t delta) {
            calls.push_back("moveAxis(" + flag(column) + "," + std::to_string(delta) + ")");
        };
        actions.structure = [this](GridStructureCommand command) {
            calls.push_back("structure(" + std::string(tavelle::menuTitle(command)) + ")");
        };
        actions.insertCells = [this](bool down) {
            calls.push_back("insertCells(" + flag(down) + ")");
        };
        actions.insertImage = record("insertImage");
        actions.insertShape = record("insertShape");
        actions.allSheets = record("allSheets");
        actions.dataMap = record("dataMap");
        actions.functions = record("functions");
        actions.editRow = record("editRow");
        actions.filter = record("filter");
        actions.details = record("details");
        actions.showFormatInspector = record("showFormatInspector");
        return actions;
    }

    StandardActions standard() {
        return {record("newDocument"),    record("openDocument"), record("saveDocument"),
                record("saveDocumentTo"), record("performClose"), record("quit"),
                record("showSettings"),   record("showAbout")};
    }

private:
    std::function<void()> record(std::string name) {
        return [this, name] { calls.push_back(name); };
    }
    static std::string flag(bool value) { return value ? "true" : "false"; }
};

/// "Undo [Ctrl+Z] (off)": the title, every key, and whether the item is disabled.
std::string describe(const WorkbookMenuItem &item) {
    if (item.isSeparator())
        return "-";
    std::string text = item.title;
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

const WorkbookMenuItem &itemOf(const std::vector<WorkbookMenu> &menus, MenuCommand command) {
    for (const WorkbookMenu &menu : menus)
        for (const WorkbookMenuItem &item : menu.items)
            if (item.command == command)
                return item;
    throw std::logic_error("no item for the command");
}

constexpr MenuFlags viewing{};
constexpr MenuFlags editingEmptyStack{.isEditMode = true, .canChangeStructure = true};
constexpr MenuFlags editingWithHistory{
    .isEditMode = true, .canUndo = true, .canRedo = true, .canChangeStructure = true};

TEST(WorkbookCommandsMenus, FollowTheWindowInFront) {
    const std::string file = "File: New [Ctrl+N] | Open… [Ctrl+O] | - | Save [Ctrl+S]";
    const std::string fileEnd = " | Save Copy [Ctrl+Alt+Shift+S]";
    const std::string edit =
        " | Copy [Ctrl+C] | Select All [Ctrl+A] | - | Find [Ctrl+F] | Go to Cell [Ctrl+G] | "
        "Command Palette [Ctrl+Shift+K] | - | Settings… [Ctrl+,]";
    const std::string help = "Help: Keyboard Shortcuts | - | About Ombrel";
    const std::string tools =
        "Tools: All Sheets | Filter | Data Map | Functions | Format Inspector | - | Details";
    struct Case {
        std::string_view name;
        std::optional<MenuFlags> flags;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no window",
         std::nullopt,
         {"File: New [Ctrl+N] | Open… [Ctrl+O] | - | Save [Ctrl+S] (off) | Save Copy "
          "[Ctrl+Alt+Shift+S] (off) | Close [Ctrl+W] (off) | - | Quit [Ctrl+Q]",
          "Edit: Copy [Ctrl+C] (off) | Select All [Ctrl+A] (off) | - | Find [Ctrl+F] | Go to Cell "
          "[Ctrl+G] | Command Palette [Ctrl+Shift+K] | - | Settings… [Ctrl+,]",
          "Insert:", "Cells:",
          "Tools: All Sheets (off) | Filter (off) | Data Map (off) | Functions (off) | Format "
          "Inspector (off) | - | Details (off)",
          help}},
        {"viewing",
         viewing,
         {file + fileEnd + " | Close [Ctrl+W] | - | Quit [Ctrl+Q]", "Edit: " + edit.substr(3),
          "Insert:", "Cells:", tools, help}},
        {"editing with an empty stack",
         editingEmptyStack,
         {file + fileEnd + " | Close [Ctrl+W] | - | Quit [Ctrl+Q]",
          "Edit: Undo [Ctrl+Z] (off) | Redo [Ctrl+Shift+Z] (off) | - | Cut [Ctrl+X] | Move Cells "
          "[Ctrl+Alt+X] | Paste [Ctrl+V] | Paste Values Only [Ctrl+Alt+V] | Insert Copied Rows or "
          "Columns [Ctrl+Shift+V] | Insert Copied Values Only [Ctrl+Alt+Shift+V]"
              + edit,
          "Insert: Insert Rows Above [Alt+Up] | Insert Rows Below [Alt+Down] | Insert Columns "
          "Before [Alt+Left] | Insert Columns After [Alt+Right] | - | Insert Cells Down | Insert "
          "Cells Right | - | Insert Shape | Insert Image",
          "Cells: Move Row Up [Meta+Ctrl+Up, Alt+Shift+Up] | Move Row Down [Meta+Ctrl+Down, "
          "Alt+Shift+Down] | Move Column Left [Meta+Ctrl+Left, Alt+Shift+Left] | Move Column "
          "Right [Meta+Ctrl+Right, Alt+Shift+Right] | - | Delete Rows [Ctrl+Backspace] | Delete "
          "Columns [Ctrl+Alt+Backspace, Ctrl+Shift+Backspace]",
          "Tools: All Sheets | Filter | Data Map | Functions | Edit This Row | Format Inspector | "
          "- | Details",
          help}},
    };
    CommandRecorder recorder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkbookCommands commands;
        if (c.flags)
            commands.actions = recorder.actions(*c.flags);
        EXPECT_EQ(describe(commands.menus(recorder.standard())), c.expected);
    }
}

TEST(WorkbookCommandsMenus, VariantsChangeOnlyTheirItems) {
    CommandRecorder recorder;
    const StandardActions standard = recorder.standard();
    const auto menusOf = [&](MenuFlags flags, bool swapsCutAndMove) {
        return WorkbookCommands{swapsCutAndMove, recorder.actions(flags)}.menus(standard);
    };

    const auto history = menusOf(editingWithHistory, false);
    EXPECT_TRUE(itemOf(history, MenuCommand::undo).enabled);
    EXPECT_TRUE(itemOf(history, MenuCommand::redo).enabled);
    EXPECT_EQ(describe(itemOf(history, MenuCommand::insertCopiedRowsOrColumns)),
              "Insert Copied Rows or Columns [Ctrl+Shift+V]");

    MenuFlags pending = editingWithHistory;
    pending.hasPendingAxisMove = true;
    EXPECT_EQ(describe(itemOf(menusOf(pending, false), MenuCommand::insertCopiedRowsOrColumns)),
              "Insert Moved Rows or Columns [Ctrl+Shift+V]");

    const auto swapped = menusOf(editingWithHistory, true);
    EXPECT_EQ(describe(itemOf(swapped, MenuCommand::cut)), "Cut [Ctrl+Alt+X]");
    EXPECT_EQ(describe(itemOf(swapped, MenuCommand::moveCells)), "Move Cells [Ctrl+X]");
    // The preference exchanges those two keys and nothing else.
    for (std::size_t menu = 0; menu < history.size(); ++menu) {
        for (std::size_t index = 0; index < history[menu].items.size(); ++index) {
            const WorkbookMenuItem &item = history[menu].items[index];
            if (item.command == MenuCommand::cut || item.command == MenuCommand::moveCells)
                continue;
            EXPECT_EQ(describe(item), describe(swapped[menu].items[index]));
        }
    }

    // A cell being edited, or flag focus, blocks every structure change, and only those.
    MenuFlags blocked = editingWithHistory;
    blocked.canChangeStructure = false;
    const auto blockedMenus = menusOf(blocked, false);
    for (const WorkbookMenu &menu : blockedMenus) {
        for (const WorkbookMenuItem &item : menu.items) {
            if (item.isSeparator())
                continue;
            SCOPED_TRACE(item.title);
            const bool changesStructure = menu.title == "Insert" || menu.title == "Cells"
                                          || item.command == MenuCommand::moveCells;
            EXPECT_TRUE(item.visible);
            EXPECT_EQ(item.enabled, !changesStructure);
        }
    }
}

TEST(WorkbookCommandsMenus, NoTwoVisibleItemsShareAKey) {
    CommandRecorder recorder;
    for (const bool swapsCutAndMove : {false, true}) {
        for (const std::optional<MenuFlags> flags :
             {std::optional<MenuFlags>(), std::optional(viewing),
              std::optional(editingWithHistory)}) {
            WorkbookCommands commands{swapsCutAndMove, std::nullopt};
            if (flags)
                commands.actions = recorder.actions(*flags);
            std::set<std::string> keys;
            for (const WorkbookMenu &menu : commands.menus(recorder.standard())) {
                for (const WorkbookMenuItem &item : menu.items) {
                    if (!item.visible)
                        continue;
                    for (const auto &shortcut : item.shortcuts) {
                        EXPECT_TRUE(keys.insert(shortcut.text()).second) << shortcut.text();
                    }
                }
            }
        }
    }
}

TEST(WorkbookCommandsChoose, CallsTheEntryWithTheTableArguments) {
    struct Case {
        MenuCommand command;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {MenuCommand::newDocument, {"newDocument"}},
        {MenuCommand::openDocument, {"openDocument"}},
        {MenuCommand::save, {"prepareSave", "saveDocument"}},
        {MenuCommand::saveCopy, {"prepareSave", "saveDocumentTo"}},
        {MenuCommand::close, {"prepareSave", "performClose"}},
        {MenuCommand::quit, {"quit"}},
        {MenuCommand::undo, {"undo"}},
        {MenuCommand::redo, {"redo"}},
        {MenuCommand::cut, {"cut"}},
        {MenuCommand::moveCells, {"move"}},
        {MenuCommand::paste, {"paste"}},
        {MenuCommand::pasteValuesOnly, {"pasteSpecial(true,false)"}},
        {MenuCommand::insertCopiedRowsOrColumns, {"pasteSpecial(false,true)"}},
        {MenuCommand::insertCopiedValuesOnly, {"pasteSpecial(true,true)"}},
        {MenuCommand::copy, {"copy"}},
        {MenuCommand::selectAll, {"selectAll"}},
        {MenuCommand::find, {"find"}},
        {MenuCommand::goToCell, {"goTo"}},
        {MenuCommand::commandPalette, {"palette"}},
        {MenuCommand::settings, {"showSettings"}},
        {MenuCommand::insertRowsAbove, {"structure(Insert Rows Above)"}},
        {MenuCommand::insertRowsBelow, {"structure(Insert Rows Below)"}},
        {MenuCommand::insertColumnsBefore, {"structure(Insert Columns Before)"}},
        {MenuCommand::insertColumnsAfter, {"structure(Insert Columns After)"}},
        {MenuCommand::insertCellsDown, {"insertCells(true)"}},
        {MenuCommand::insertCellsRight, {"insertCells(false)"}},
        {MenuCommand::insertShape, {"insertShape"}},
        {MenuCommand::insertImage, {"insertImage"}},
        {MenuCommand::moveRowUp, {"moveAxis(false,-1)"}},
        {MenuCommand::moveRowDown, {"moveAxis(false,1)"}},
        {MenuCommand::moveColumnLeft, {"moveAxis(true,-1)"}},
        {MenuCommand::moveColumnRight, {"moveAxis(true,1)"}},
        {MenuCommand::deleteRows, {"structure(Delete Rows)"}},
        {MenuCommand::deleteColumns, {"structure(Delete Columns)"}},
        {MenuCommand::allSheets, {"allSheets"}},
        {MenuCommand::filter, {"filter"}},
        {MenuCommand::dataMap, {"dataMap"}},
        {MenuCommand::functions, {"functions"}},
        {MenuCommand::editRow, {"editRow"}},
        {MenuCommand::details, {"details"}},
        {MenuCommand::formatInspector, {"showFormatInspector"}},
        {MenuCommand::keyboardShortcuts, {"help"}},
        {MenuCommand::about, {"showAbout"}},
    };
    CommandRecorder recorder;
    const WorkbookCommands commands{false, recorder.actions(editingWithHistory)};
    const StandardActions standard = recorder.standard();
    std::size_t items = 0;
    for (const WorkbookMenu &menu : commands.menus(standard))
        for (const WorkbookMenuItem &item : menu.items)
            items += item.isSeparator() ? 0 : 1;
    EXPECT_EQ(items, cases.size());
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        recorder.calls.clear();
        commands.choose(c.command, standard);
        EXPECT_EQ(recorder.calls, c.calls);
    }
}

TEST(WorkbookCommandsChoose, RefusedDraftStopsSaveAndClose) {
    CommandRecorder recorder;
    recorder.prepareSaveSucceeds = false;
    const WorkbookCommands commands{false, recorder.actions(editingEmptyStack)};
    for (const MenuCommand command :
         {MenuCommand::save, MenuCommand::saveCopy, MenuCommand::close}) {
        recorder.calls.clear();
        commands.choose(command, recorder.standard());
        EXPECT_EQ(recorder.calls, std::vector<std::string>{"prepareSave"});
    }
}

TEST(WorkbookCommandsChoose, HiddenDisabledOrWindowlessItemsDoNothing) {
    CommandRecorder recorder;
    const StandardActions standard = recorder.standard();
    struct Case {
        std::string_view name;
        std::optional<MenuFlags> flags;
        MenuCommand command;
    };
    MenuFlags blocked = editingWithHistory;
    blocked.canChangeStructure = false;
    const std::vector<Case> cases = {
        {"undo with an empty stack", editingEmptyStack, MenuCommand::undo},
        {"move while blocked", blocked, MenuCommand::moveCells},
        {"delete rows while blocked", blocked, MenuCommand::deleteRows},
        {"cut while viewing", viewing, MenuCommand::cut},
        {"move row while viewing", viewing, MenuCommand::moveRowUp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        WorkbookCommands{false, recorder.actions(*c.flags)}.choose(c.command, standard);
        EXPECT_TRUE(recorder.calls.empty());
    }

    // Without a window every item but the application's own is inert, the enabled ones too.
    const WorkbookCommands windowless;
    for (const WorkbookMenu &menu : windowless.menus(standard)) {
        for (const WorkbookMenuItem &item : menu.items) {
            if (item.isSeparator())
                continue;
            SCOPED_TRACE(item.title);
            recorder.calls.clear();
            windowless.choose(*item.command, standard);
            const bool application = item.title == "New" || item.title == "Open…"
                                     || item.title == "Quit" || item.title == "Settings…"
                                     || item.title == "About Ombrel";
            EXPECT_EQ(recorder.calls.size(), application ? 1U : 0U);
        }
    }
}

} // namespace
