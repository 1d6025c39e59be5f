#include "Tavelle/KeyTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using tavelle::GridCommand;
using tavelle::GridKey;
using tavelle::GridKeyPress;

constexpr std::uint8_t shift = tavelle::KeyModifier::shift;
constexpr std::uint8_t ctrl = tavelle::KeyModifier::ctrl;
constexpr std::uint8_t alt = tavelle::KeyModifier::alt;
constexpr std::uint8_t meta = tavelle::KeyModifier::meta;

TEST(GridKeyPress, ReadsQtKeysAsTheGridsKeys) {
    struct Case {
        std::string_view name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        GridKeyPress expected;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, qtShift = Qt::ShiftModifier,
                                qtCtrl = Qt::ControlModifier, qtAlt = Qt::AltModifier,
                                qtMeta = Qt::MetaModifier;
    const Case cases[] = {
        {"Backspace", Qt::Key_Backspace, qtCtrl, "\b", {GridKey::deleteKey, ctrl, "\b"}},
        {"forward Delete", Qt::Key_Delete, none, "\x7f", {GridKey::deleteKey, 0, "\x7f"}},
        // The keypad's flag is no modifier of the grid.
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", {GridKey::returnKey, 0, "\r"}},
        {"Shift+Tab", Qt::Key_Backtab, qtShift, "", {GridKey::tab, shift, ""}},
        {"Backtab without Shift", Qt::Key_Backtab, none, "", {GridKey::tab, shift, ""}},
        {"Ctrl+Alt+X", Qt::Key_X, qtCtrl | qtAlt, "\x18", {GridKey::x, ctrl | alt, "\x18"}},
        {"Shift+X", Qt::Key_X, qtShift, "X", {GridKey::x, shift, "X"}},
        {"Meta+Ctrl+Up", Qt::Key_Up, qtMeta | qtCtrl, "", {GridKey::up, meta | ctrl, ""}},
        {"Alt+Page Down", Qt::Key_PageDown, qtAlt, "", {GridKey::pageDown, alt, ""}},
        {"a letter", Qt::Key_A, none, "a", {GridKey::other, 0, "a"}},
        {"an accented letter",
         Qt::Key_Eacute,
         none,
         QStringLiteral("\u00e9"),
         {GridKey::other, 0, "\xc3\xa9"}},
        {"F3", Qt::Key_F3, none, "", {GridKey::other, 0, ""}},
        {"F2 with a group switch", Qt::Key_F2, Qt::GroupSwitchModifier, "", {GridKey::f2, 0, ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavelle::gridKeyPress(c.key, c.modifiers, c.text), c.expected);
    }
}

TEST(GridCommandTable, AnswersTheMenuKeysAndTheGridsOwn) {
    struct Case {
        std::string_view name;
        GridKey key;
        std::uint8_t modifiers;
        std::optional<GridCommand> expected;
        bool swapsCutAndMove = false;
    };
    const Case cases[] = {
        {"Ctrl+X cuts", GridKey::x, ctrl, GridCommand::cut},
        {"Ctrl+Alt+X moves", GridKey::x, ctrl | alt, GridCommand::moveCells},
        {"swapped, Ctrl+X moves", GridKey::x, ctrl, GridCommand::moveCells, true},
        {"swapped, Ctrl+Alt+X cuts", GridKey::x, ctrl | alt, GridCommand::cut, true},
        {"Ctrl+Shift+X", GridKey::x, ctrl | shift, std::nullopt},
        {"x alone types", GridKey::x, 0, std::nullopt},
        {"Meta+Ctrl+Left", GridKey::left, meta | ctrl, GridCommand::moveColumnLeft},
        {"Alt+Shift+Left", GridKey::left, alt | shift, GridCommand::moveColumnLeft},
        {"Alt+Shift+Right", GridKey::right, alt | shift, GridCommand::moveColumnRight},
        {"Alt+Shift+Up", GridKey::up, alt | shift, GridCommand::moveRowUp},
        {"Alt+Shift+Down", GridKey::down, alt | shift, GridCommand::moveRowDown},
        {"Meta+Ctrl+Page Up", GridKey::pageUp, meta | ctrl, std::nullopt},
        {"Alt+Shift+Page Up", GridKey::pageUp, alt | shift, std::nullopt},
        {"Alt+Shift+Home", GridKey::home, alt | shift, std::nullopt},
        {"Meta+Ctrl+Home", GridKey::home, meta | ctrl, std::nullopt},
        {"Alt+Up", GridKey::up, alt, GridCommand::insertRowsAbove},
        {"Alt+Down", GridKey::down, alt, GridCommand::insertRowsBelow},
        {"Alt+Left", GridKey::left, alt, GridCommand::insertColumnsBefore},
        {"Alt+Right", GridKey::right, alt, GridCommand::insertColumnsAfter},
        {"Alt+Home", GridKey::home, alt, std::nullopt},
        {"Alt+Delete", GridKey::deleteKey, alt, std::nullopt},
        {"Alt+Page Down", GridKey::pageDown, alt, GridCommand::switchSheet},
        {"Ctrl+Alt+Page Up", GridKey::pageUp, ctrl | alt, GridCommand::switchSheet},
        {"Ctrl+Delete", GridKey::deleteKey, ctrl, GridCommand::deleteRows},
        {"Ctrl+Alt+Delete", GridKey::deleteKey, ctrl | alt, GridCommand::deleteColumns},
        {"Ctrl+Shift+Delete", GridKey::deleteKey, ctrl | shift, GridCommand::deleteColumns},
        {"Delete clears elsewhere", GridKey::deleteKey, 0, std::nullopt},
        {"Shift+Space", GridKey::space, shift, GridCommand::selectRow},
        {"Ctrl+Space", GridKey::space, ctrl, GridCommand::selectColumn},
        {"Meta+Space is the desktop's", GridKey::space, meta, std::nullopt},
        {"Ctrl+Shift+Space", GridKey::space, ctrl | shift, std::nullopt},
        {"Home", GridKey::home, 0, GridCommand::homeEnd},
        {"Ctrl+Shift+End", GridKey::end, ctrl | shift, GridCommand::homeEnd},
        {"Page Down", GridKey::pageDown, 0, GridCommand::movePage},
        {"Shift+Page Up", GridKey::pageUp, shift, GridCommand::movePage},
        {"Up moves elsewhere", GridKey::up, 0, std::nullopt},
        {"Ctrl+Up jumps elsewhere", GridKey::up, ctrl, std::nullopt},
        {"Return", GridKey::returnKey, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavelle::gridCommand(c.key, c.modifiers, c.swapsCutAndMove), c.expected);
    }
}

} // namespace
