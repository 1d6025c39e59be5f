#pragma once

#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelle {

/// The modifier keys of a shortcut, as bits of `KeyShortcut::modifiers`. Meta is the key Linux
/// desktops call Super.
struct KeyModifier {
    static constexpr std::uint8_t meta = 1;
    static constexpr std::uint8_t ctrl = 2;
    static constexpr std::uint8_t alt = 4;
    static constexpr std::uint8_t shift = 8;
};

/// One key combination, kept apart from any toolkit so the menus and their rules are plain
/// values. `key` is the key's Linux name as Qt spells it ("X", "Up", "Backspace", ",").
struct KeyShortcut {
    std::uint8_t modifiers = 0;
    std::string_view key;

    /// The combination as users read it and Qt parses it: "Ctrl+X", "Meta+Ctrl+Up",
    /// "Ctrl+Alt+Shift+S" (modifiers in Qt's order).
    std::string text() const;

    friend bool operator==(const KeyShortcut &, const KeyShortcut &) = default;
};

/// Every command of the menu bar, one per item.
enum class MenuCommand : std::uint8_t {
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
    insertCopiedRowsOrColumns,
    insertCopiedValuesOnly,
    copy,
    selectAll,
    find,
    goToCell,
    commandPalette,
    settings,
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
    dataMap,
    functions,
    editRow,
    filter,
    details,
    formatInspector,
    keyboardShortcuts,
    about,
};

/// The keys of a menu command, the one shown in the menu first; empty for a command without
/// keys. `swapsCutAndMove` (the preference "swap-cut-and-move") exchanges the keys of Cut and
/// Move Cells and of nothing else.
std::vector<KeyShortcut> menuShortcuts(MenuCommand command, bool swapsCutAndMove);

/// The keys the grid tells apart. The first eleven are those of the grid's command table, the
/// next four the grid's own; any other key is `other`, and may type a character.
enum class GridKey : std::uint8_t {
    x,
    up,
    down,
    left,
    right,
    /// Backspace and the forward delete key alike.
    deleteKey,
    space,
    home,
    end,
    pageUp,
    pageDown,
    /// Return and the keypad's Enter alike.
    returnKey,
    f2,
    /// Tab, and Shift+Tab with Shift among the modifiers.
    tab,
    escape,
    other,
};

/// One key press at the grid as plain values: the key, its modifier set (bits of `KeyModifier`;
/// Caps Lock, the keypad and other flags never count) and the characters it types with its
/// modifiers applied, in UTF-8.
struct GridKeyPress {
    GridKey key = GridKey::other;
    std::uint8_t modifiers = 0;
    std::string text;

    friend bool operator==(const GridKeyPress &, const GridKeyPress &) = default;
};

/// A Qt key press (`key` a `Qt::Key`, its modifiers and text) as the grid reads it. Shift+Tab,
/// which Qt reports as Backtab, is Tab with Shift.
GridKeyPress gridKeyPress(int key, Qt::KeyboardModifiers modifiers, const QString &text);

/// What a key asks of the grid's command table.
enum class GridCommand : std::uint8_t {
    cut,
    moveCells,
    moveRowUp,
    moveRowDown,
    moveColumnLeft,
    moveColumnRight,
    insertRowsAbove,
    insertRowsBelow,
    insertColumnsBefore,
    insertColumnsAfter,
    deleteRows,
    deleteColumns,
    /// The focus cell's whole row, or column.
    selectRow,
    selectColumn,
    /// Home or End, with Ctrl for the whole sheet and Shift extending.
    homeEnd,
    /// Page Up or Page Down by the rows the window shows, Shift extending.
    movePage,
    /// Page Up or Page Down with Alt: the previous or next sheet tab.
    switchSheet,
};

/// The grid's command table: the command `key` with exactly `modifiers` runs, or none when the
/// table declines it (the grid's own keys and typing then apply). The menu commands answer
/// their menu keys (`menuShortcuts`, so `swapsCutAndMove` exchanges Cut and Move Cells); any
/// other key with the modifiers of the row and column moves or insertions is declined, except
/// that Alt+Page Up and Alt+Page Down switch sheets. Shift+Space selects the row and
/// Ctrl+Space the column; Home and End take any modifiers; Page Up and Page Down switch sheets
/// with Alt held and move a page without.
std::optional<GridCommand> gridCommand(GridKey key, std::uint8_t modifiers, bool swapsCutAndMove);

} // namespace tavelle
