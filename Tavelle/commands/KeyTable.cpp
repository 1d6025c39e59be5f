/*
 * Turns key combinations into text, and Qt key presses into plain values the grid can compare. One
 * function builds a readable string from modifier bits and a key name; the other tests Qt's
 * modifier flags one by one to set the same bits and maps the key code to the small set of keys
 * the grid tells apart. Both work from their inputs alone and keep nothing between calls.
 */
#include "Tavelle/commands/KeyTable.h"

#include <utility>

namespace tavelle {

std::string KeyShortcut::text() const {
    std::string text;
    // Each name brings its own plus sign, so a shortcut without modifiers is just its key.
    // Modifiers 10 (ctrl 2 and shift 8) with the key "X" give "Ctrl+Shift+X".
    const auto add = [&](std::uint8_t bit, std::string_view name) {
        if (modifiers & bit) {
            text += name;
            text += '+';
        }
    };
    // The order of these four calls is the order of the names in the text.
    add(KeyModifier::meta, "Meta");
    add(KeyModifier::ctrl, "Ctrl");
    add(KeyModifier::alt, "Alt");
    add(KeyModifier::shift, "Shift");
    text += key;
    return text;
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
    case Qt::Key_B:
        press.key = GridKey::b;
        break;
    case Qt::Key_D:
        press.key = GridKey::d;
        break;
    case Qt::Key_I:
        press.key = GridKey::i;
        break;
    case Qt::Key_U:
        press.key = GridKey::u;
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
    // Shift may already be set from the flags above; the OR gives the same result either way.
    case Qt::Key_Backtab:
        press.key = GridKey::tab;
        press.modifiers |= KeyModifier::shift;
        break;
    case Qt::Key_Escape:
        press.key = GridKey::escape;
        break;
    // The text was copied before the switch, so a key without a case of its own still carries the
    // characters it types.
    default:
        press.key = GridKey::other;
        break;
    }
    return press;
}

} // namespace tavelle
