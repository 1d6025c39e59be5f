#pragma once

#include <cstdint>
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

} // namespace tavelle
