#pragma once

#include "Tavelle/commands/KeyTable.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavelle {

class EditorState;

/// Every command a user reaches from a menu, a context menu, the command palette, the shortcut
/// help or a key of the grid, one per row of `commandTable()`.
enum class CommandId : std::uint8_t {
    newDocument,
    openDocument,
    save,
    saveCopy,
    close,
    quit,
    undo,
    redo,
    cut,
    moveCells,
    paste,
    pasteValuesOnly,
    /// Inserts the copied whole rows or columns, or completes a pending move of them.
    insertCopiedRowsOrColumns,
    insertCopiedValuesOnly,
    copy,
    selectAll,
    find,
    goToCell,
    commandPalette,
    /// The application's settings window.
    settings,
    /// The window's own settings sheet.
    windowSettings,
    insertRowsAbove,
    insertRowsBelow,
    insertColumnsBefore,
    insertColumnsAfter,
    insertCellsDown,
    insertCellsRight,
    insertShape,
    insertImage,
    moveRowUp,
    moveRowDown,
    moveColumnLeft,
    moveColumnRight,
    deleteRows,
    deleteColumns,
    allSheets,
    filter,
    dataMap,
    functions,
    editRow,
    formatInspector,
    details,
    keyboardShortcuts,
    about,
    editCell,
    clearValues,
    fillDown,
    fillRight,
    /// The selection's bold, italic and underline, each inverted cell by cell.
    bold,
    italic,
    underline,
    autofitColumnWidth,
    autofitRowHeight,
    groupRows,
    groupColumns,
    ungroupRows,
    ungroupColumns,
    selectDataRegion,
    extendSelection,
    freezeThroughHere,
    // The grid's own keys, which no menu offers.
    moveFocus,
    jumpToDataEdge,
    rowStartEnd,
    sheetStartEnd,
    pageUpDown,
    previousNextSheet,
    selectRow,
    selectColumn,
    nextCell,
    newLineInCell,
    cancelEdit,
};

/// The lists a command appears in, as bits of `Command::places`.
struct CommandPlace {
    static constexpr std::uint16_t menuBar = 1 << 0;
    /// The grid's context menu, which is also the More menu's "Edit Rows and Columns".
    static constexpr std::uint16_t gridMenu = 1 << 1;
    /// The context menu of a row or column header.
    static constexpr std::uint16_t headerMenu = 1 << 2;
    static constexpr std::uint16_t moreMenu = 1 << 3;
    static constexpr std::uint16_t palette = 1 << 4;
    static constexpr std::uint16_t shortcutHelp = 1 << 5;
    /// The grid's key table: the grid answers the command's keys itself, before the menus.
    static constexpr std::uint16_t gridKeys = 1 << 6;
};

/// When a command is there at all: in both modes, or only while a window in front is in
/// editing mode (its items are hidden, and the palette drops it, in viewing mode).
enum class CommandMode : std::uint8_t { anyMode, editMode };

/// When a shown command can be chosen.
enum class CommandRule : std::uint8_t {
    /// Always, with or without a window.
    always,
    /// While a workbook window is in front.
    window,
    /// While a cell is being edited (its own undo), or in editing mode with an edit to undo.
    undo,
    /// While a cell is being edited (its own redo), or in editing mode with an edit to redo.
    redo,
    /// While the document has an edit to redo, whether or not a cell is being edited.
    redoStack,
    /// Editing mode, no cell being edited and flag focus off.
    structure,
    /// While flag focus is off, whether or not a cell is being edited.
    outsideFlagFocus,
};

/// The state a command's availability is decided on, taken once (when a menu opens, a key
/// arrives or a record is published) and never changed after.
struct CommandSnapshot {
    /// A workbook window is in front; without one only the `always` commands can be chosen.
    bool window = false;
    bool editMode = false;
    /// A cell is being edited.
    bool editing = false;
    bool focusFlags = false;
    bool undoStack = false;
    bool redoStack = false;
    /// Whole rows or columns wait to be moved by "Insert Moved Rows or Columns".
    bool pendingAxisMove = false;

    /// The snapshot of a window's state now.
    static CommandSnapshot of(const EditorState &state);

    friend bool operator==(const CommandSnapshot &, const CommandSnapshot &) = default;
};

/// Whether a command is shown in a list and whether it can be chosen there.
struct CommandAvailability {
    bool shown = true;
    bool enabled = true;
    friend bool operator==(const CommandAvailability &, const CommandAvailability &) = default;
};

class CommandHost;

/// The header a command of a header's menu was chosen on; the other lists name none.
struct HeaderTarget {
    std::int64_t index = 1;
    bool columns = false;
};

/// What a command runs on beyond the window's state: the header of a header's menu.
struct CommandTarget {
    std::optional<HeaderTarget> header;
};

/// One row of the command table.
struct Command {
    CommandId id{};
    /// The English title, translated where it is shown.
    std::string_view title{};
    /// The title while whole rows or columns wait to be moved; empty when it never changes.
    std::string_view pendingMoveTitle{};
    /// The symbol image shown beside the title in the window's menus; empty for none.
    std::string_view image{};
    /// The keys that choose the command, the one a menu shows first; the others are aliases.
    std::vector<KeyShortcut> keys{};
    /// Bits of `CommandPlace`.
    std::uint16_t places = 0;
    CommandMode mode = CommandMode::anyMode;
    /// When it can be chosen in the menu bar, the shortcut help and every list that has no
    /// rule of its own for it below.
    CommandRule rule = CommandRule::window;
    /// The rules of the lists that differ from `rule`; none where the list follows `rule`.
    /// The palette lists a command only while it can be chosen there.
    std::optional<CommandRule> gridMenuRule{};
    std::optional<CommandRule> headerMenuRule{};
    std::optional<CommandRule> moreMenuRule{};
    std::optional<CommandRule> paletteRule{};
    /// The accessibility identifier of its item in the More menu; empty for none.
    std::string_view identifier{};
    /// Deletes what is selected; its items are drawn as destructive.
    bool destructive = false;
    /// Opens a window or panel that asks for more; the menu bar writes "…" after its title.
    bool asksForMore = false;
    /// What choosing it runs; none for the grid's own keys, which the grid runs itself from
    /// the key pressed.
    void (*run)(CommandHost &host, const CommandTarget &target) = nullptr;
};

/// Every command, in the order the shortcut help and the palette list them where no layout
/// says otherwise.
std::span<const Command> commandTable();

/// The row of `id`.
const Command &command(CommandId id);

/// The command's title for the state: the pending-move title while one is waiting.
std::string_view commandTitle(CommandId id, const CommandSnapshot &snapshot = {});

/// The command's keys, the menu's first. `swapsCutAndMove` (the preference
/// "swap-cut-and-move") exchanges the keys of Cut and Move Cells and of nothing else.
std::vector<KeyShortcut> commandKeys(CommandId id, bool swapsCutAndMove);

/// The keys as the shortcut help and the menus write them: Qt's text of each ("Ctrl+Alt+X"),
/// joined with " / ".
std::string commandKeyText(CommandId id, bool swapsCutAndMove);

/// Whether the command is shown and can be chosen in this state in the list `place` (one bit
/// of `CommandPlace`), by the list's own rule for it or else its `rule`.
CommandAvailability commandAvailability(CommandId id, const CommandSnapshot &snapshot,
                                        std::uint16_t place);

/// Runs the command on the window of `host` (the application's entries without one). The
/// command decides by itself whether the state lets it act; a refusal goes to the editor
/// state's `error`.
void runCommand(CommandId id, CommandHost &host, const CommandTarget &target = {});

/// The commands of `place`, in table order.
std::vector<CommandId> commandsIn(std::uint16_t place);

/// The grid's key table: the command whose key is `key` with exactly `modifiers`, or none when
/// the grid leaves the key to its own handling and the menus. The commands of `gridKeys`
/// answer their keys; any other key with the modifiers of the row and column moves or
/// insertions is declined, except that Alt+Page Up and Alt+Page Down switch sheets. Home and
/// End take any modifiers (`rowStartEnd` or, with Ctrl, `sheetStartEnd`); Page Up and Page Down
/// switch sheets with Alt held (`previousNextSheet`) and move a page without (`pageUpDown`).
std::optional<CommandId> gridKeyCommand(GridKey key, std::uint8_t modifiers, bool swapsCutAndMove);

} // namespace tavelle
