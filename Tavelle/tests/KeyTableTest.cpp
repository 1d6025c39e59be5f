/*
 * Checks the translation of a Qt key event into the grid's own key press: a key, a set of modifier
 * bits and the event's text in UTF-8. One table covers keys that share a grid key, modifiers that
 * are dropped or added, and keys that come out as other with their text kept.
 */
#include "Tavelle/commands/KeyTable.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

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
        {"Ctrl+B", Qt::Key_B, qtCtrl, "\x02", {GridKey::b, ctrl, "\x02"}},
        {"Ctrl+D", Qt::Key_D, qtCtrl, "\x04", {GridKey::d, ctrl, "\x04"}},
        {"Ctrl+I", Qt::Key_I, qtCtrl, "\t", {GridKey::i, ctrl, "\t"}},
        {"u", Qt::Key_U, none, "u", {GridKey::u, 0, "u"}},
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

} // namespace
