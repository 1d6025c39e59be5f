#include "Tavelle/KeyTable.h"

namespace tavelle {

std::string KeyShortcut::text() const {
    std::string text;
    const auto add = [&](std::uint8_t bit, std::string_view name) {
        if (modifiers & bit) {
            text += name;
            text += '+';
        }
    };
    add(KeyModifier::meta, "Meta");
    add(KeyModifier::ctrl, "Ctrl");
    add(KeyModifier::alt, "Alt");
    add(KeyModifier::shift, "Shift");
    text += key;
    return text;
}

// The command key becomes Ctrl, option Alt and control Meta. Where that lands on a combination a
// common Linux desktop keeps for itself, the command also answers the nearest free one, listed
// second so the menu shows the first:
// - the row and column moves, Meta+Ctrl+arrows, which window managers may take for tiling or
//   workspaces, also answer Alt+Shift+arrows;
// - Delete Columns, Ctrl+Alt+Backspace, which X servers may keep to end the session, also
//   answers Ctrl+Shift+Backspace.
std::vector<KeyShortcut> menuShortcuts(MenuCommand command, bool swapsCutAndMove) {
    constexpr std::uint8_t ctrl = KeyModifier::ctrl;
    constexpr std::uint8_t alt = KeyModifier::alt;
    constexpr std::uint8_t shift = KeyModifier::shift;
    constexpr std::uint8_t meta = KeyModifier::meta;
    // Cut keeps Ctrl+X and Move Cells Ctrl+Alt+X unless the preference exchanges them.
    const std::uint8_t cutModifiers = swapsCutAndMove ? ctrl | alt : ctrl;
    const std::uint8_t moveModifiers = swapsCutAndMove ? ctrl : ctrl | alt;
    switch (command) {
    case MenuCommand::newDocument:
        return {{ctrl, "N"}};
    case MenuCommand::openDocument:
        return {{ctrl, "O"}};
    case MenuCommand::save:
        return {{ctrl, "S"}};
    case MenuCommand::saveCopy:
        return {{ctrl | alt | shift, "S"}};
    case MenuCommand::close:
        return {{ctrl, "W"}};
    case MenuCommand::quit:
        return {{ctrl, "Q"}};
    case MenuCommand::undo:
        return {{ctrl, "Z"}};
    case MenuCommand::redo:
        return {{ctrl | shift, "Z"}};
    case MenuCommand::cut:
        return {{cutModifiers, "X"}};
    case MenuCommand::moveCells:
        return {{moveModifiers, "X"}};
    case MenuCommand::paste:
        return {{ctrl, "V"}};
    case MenuCommand::pasteValuesOnly:
        return {{ctrl | alt, "V"}};
    case MenuCommand::insertCopiedRowsOrColumns:
        return {{ctrl | shift, "V"}};
    case MenuCommand::insertCopiedValuesOnly:
        return {{ctrl | alt | shift, "V"}};
    case MenuCommand::copy:
        return {{ctrl, "C"}};
    case MenuCommand::selectAll:
        return {{ctrl, "A"}};
    case MenuCommand::find:
        return {{ctrl, "F"}};
    case MenuCommand::goToCell:
        return {{ctrl, "G"}};
    case MenuCommand::commandPalette:
        return {{ctrl | shift, "K"}};
    case MenuCommand::settings:
        return {{ctrl, ","}};
    case MenuCommand::insertRowsAbove:
        return {{alt, "Up"}};
    case MenuCommand::insertRowsBelow:
        return {{alt, "Down"}};
    case MenuCommand::insertColumnsBefore:
        return {{alt, "Left"}};
    case MenuCommand::insertColumnsAfter:
        return {{alt, "Right"}};
    case MenuCommand::moveRowUp:
        return {{meta | ctrl, "Up"}, {alt | shift, "Up"}};
    case MenuCommand::moveRowDown:
        return {{meta | ctrl, "Down"}, {alt | shift, "Down"}};
    case MenuCommand::moveColumnLeft:
        return {{meta | ctrl, "Left"}, {alt | shift, "Left"}};
    case MenuCommand::moveColumnRight:
        return {{meta | ctrl, "Right"}, {alt | shift, "Right"}};
    case MenuCommand::deleteRows:
        return {{ctrl, "Backspace"}};
    case MenuCommand::deleteColumns:
        return {{ctrl | alt, "Backspace"}, {ctrl | shift, "Backspace"}};
    case MenuCommand::insertCellsDown:
    case MenuCommand::insertCellsRight:
    case MenuCommand::insertShape:
    case MenuCommand::insertImage:
    case MenuCommand::allSheets:
    case MenuCommand::dataMap:
    case MenuCommand::functions:
    case MenuCommand::editRow:
    case MenuCommand::filter:
    case MenuCommand::details:
    case MenuCommand::formatInspector:
    case MenuCommand::keyboardShortcuts:
    case MenuCommand::about:
        break;
    }
    return {};
}

} // namespace tavelle
