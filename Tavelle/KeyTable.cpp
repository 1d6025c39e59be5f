#include "Tavelle/KeyTable.h"

#include <utility>

namespace tavelle {

namespace {

/// The menu commands whose keys the grid answers too, and what each is to the grid.
constexpr std::pair<MenuCommand, GridCommand> gridMenuCommands[] = {
    {MenuCommand::cut, GridCommand::cut},
    {MenuCommand::moveCells, GridCommand::moveCells},
    {MenuCommand::moveRowUp, GridCommand::moveRowUp},
    {MenuCommand::moveRowDown, GridCommand::moveRowDown},
    {MenuCommand::moveColumnLeft, GridCommand::moveColumnLeft},
    {MenuCommand::moveColumnRight, GridCommand::moveColumnRight},
    {MenuCommand::insertRowsAbove, GridCommand::insertRowsAbove},
    {MenuCommand::insertRowsBelow, GridCommand::insertRowsBelow},
    {MenuCommand::insertColumnsBefore, GridCommand::insertColumnsBefore},
    {MenuCommand::insertColumnsAfter, GridCommand::insertColumnsAfter},
    {MenuCommand::deleteRows, GridCommand::deleteRows},
    {MenuCommand::deleteColumns, GridCommand::deleteColumns},
};

/// The grid key a key of those menu commands names; none for another key.
std::optional<GridKey> gridKeyNamed(std::string_view name) {
    constexpr std::pair<std::string_view, GridKey> names[] = {
        {"X", GridKey::x},       {"Up", GridKey::up},       {"Down", GridKey::down},
        {"Left", GridKey::left}, {"Right", GridKey::right}, {"Backspace", GridKey::deleteKey},
    };
    for (const auto &[text, key] : names)
        if (text == name)
            return key;
    return std::nullopt;
}

} // namespace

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

GridKeyPress gridKeyPress(int key, Qt::KeyboardModifiers modifiers, const QString &text) {
    GridKeyPress press;
    press.text = text.toStdString();
    if (modifiers & Qt::ShiftModifier)
        press.modifiers |= KeyModifier::shift;
    if (modifiers & Qt::ControlModifier)
        press.modifiers |= KeyModifier::ctrl;
    if (modifiers & Qt::AltModifier)
        press.modifiers |= KeyModifier::alt;
    if (modifiers & Qt::MetaModifier)
        press.modifiers |= KeyModifier::meta;
    switch (key) {
    case Qt::Key_X:
        press.key = GridKey::x;
        break;
    case Qt::Key_Up:
        press.key = GridKey::up;
        break;
    case Qt::Key_Down:
        press.key = GridKey::down;
        break;
    case Qt::Key_Left:
        press.key = GridKey::left;
        break;
    case Qt::Key_Right:
        press.key = GridKey::right;
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        press.key = GridKey::deleteKey;
        break;
    case Qt::Key_Space:
        press.key = GridKey::space;
        break;
    case Qt::Key_Home:
        press.key = GridKey::home;
        break;
    case Qt::Key_End:
        press.key = GridKey::end;
        break;
    case Qt::Key_PageUp:
        press.key = GridKey::pageUp;
        break;
    case Qt::Key_PageDown:
        press.key = GridKey::pageDown;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press.key = GridKey::returnKey;
        break;
    case Qt::Key_F2:
        press.key = GridKey::f2;
        break;
    case Qt::Key_Tab:
        press.key = GridKey::tab;
        break;
    case Qt::Key_Backtab:
        press.key = GridKey::tab;
        press.modifiers |= KeyModifier::shift;
        break;
    case Qt::Key_Escape:
        press.key = GridKey::escape;
        break;
    default:
        press.key = GridKey::other;
        break;
    }
    return press;
}

std::optional<GridCommand> gridCommand(GridKey key, std::uint8_t modifiers, bool swapsCutAndMove) {
    for (const auto &[menu, command] : gridMenuCommands)
        for (const KeyShortcut &shortcut : menuShortcuts(menu, swapsCutAndMove))
            if (shortcut.modifiers == modifiers && gridKeyNamed(shortcut.key) == key)
                return command;
    const bool page = key == GridKey::pageUp || key == GridKey::pageDown;
    // The modifiers of the row and column moves and of the insertions take no other key: Alt+Home
    // or Alt+Shift+Page Up are declined rather than read as Home or a page. Alt still steps
    // through the sheets with the page keys.
    for (const MenuCommand reserved : {MenuCommand::moveRowUp, MenuCommand::insertRowsAbove})
        for (const KeyShortcut &shortcut : menuShortcuts(reserved, swapsCutAndMove))
            if (shortcut.modifiers == modifiers && !(page && modifiers == KeyModifier::alt))
                return std::nullopt;
    if (key == GridKey::space && modifiers == KeyModifier::shift)
        return GridCommand::selectRow;
    // Ctrl, not the Meta the key map would give: Meta+Space switches input sources on common
    // desktops.
    if (key == GridKey::space && modifiers == KeyModifier::ctrl)
        return GridCommand::selectColumn;
    if (key == GridKey::home || key == GridKey::end)
        return GridCommand::homeEnd;
    if (page)
        return modifiers & KeyModifier::alt ? GridCommand::switchSheet : GridCommand::movePage;
    return std::nullopt;
}

} // namespace tavelle
