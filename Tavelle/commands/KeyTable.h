#pragma once

#include <QString>
#include <Qt>

#include <cstdint>
#include <string>
#include <string_view>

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
/// values. `key` is the key's Linux name as Qt spells it ("X", "Up", "Backspace", ","); the
/// grid's own rows of the command table also write "Arrow" for any of the four arrow keys.
struct KeyShortcut {
    std::uint8_t modifiers = 0;
    std::string_view key;

    /// The combination as users read it and Qt parses it: "Ctrl+X", "Meta+Ctrl+Up",
    /// "Ctrl+Alt+Shift+S" (modifiers in Qt's order).
    std::string text() const;

    friend bool operator==(const KeyShortcut &, const KeyShortcut &) = default;
};

/// The keys the grid tells apart. The first fifteen are those of the grid's command table, the
/// next four the grid's own; any other key is `other`, and may type a character.
enum class GridKey : std::uint8_t {
    x,
    b,
    d,
    i,
    u,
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

} // namespace tavelle
