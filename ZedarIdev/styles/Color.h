#pragma once

#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace zedaridev {

/// The normal form of colour text: upper case, every "#" at the start and at the end removed (a
/// "#" between other characters stays), and "FF" (opaque alpha) put in front when exactly six
/// characters remain. The digits are not checked: "fff" gives "FFF", "#ff0000" gives "FFFF0000",
/// "80ff0000" gives "80FF0000" and empty text stays empty. Characters are counted as the user
/// sees them, so text outside ASCII is upper-cased and counted by grapheme cluster.
std::string normalizeHexColor(std::string_view text);

/// A colour as a cell format names it: explicit ARGB text, an entry of the theme palette with a
/// tint, an entry of the indexed palette, or the automatic colour.
///
/// No case checks its payload: a theme index or tint out of range, or ARGB text that is not
/// hexadecimal, is stored as given and only matters when the colour is resolved against a
/// theme and palette. Equality compares the case and its payload: ARGB texts byte for byte (so
/// "ff000000" and "FF000000" differ), tints by numeric value (0.0 equals -0.0, NaN equals
/// nothing).
class Color {
public:
    /// Explicit colour; the normal form is eight upper-case hex digits, alpha first.
    struct Rgb {
        std::string text;
        friend bool operator==(const Rgb &, const Rgb &) = default;
    };
    /// Entry `index` of the theme palette; `tint` darkens it (below 0) or lightens it (above 0).
    struct Theme {
        std::int64_t index = 0;
        double tint = 0.0;
        friend bool operator==(const Theme &, const Theme &) = default;
    };
    /// Entry `index` of the indexed palette.
    struct Indexed {
        std::int64_t index = 0;
        friend bool operator==(const Indexed &, const Indexed &) = default;
    };
    /// The automatic colour ("auto" in files; the word is reserved in C++).
    struct Automatic {
        friend bool operator==(const Automatic &, const Automatic &) = default;
    };

    /// The cases, in the order that also decides hashing.
    enum class Kind { rgb, theme, indexed, automatic };
    using Payload = std::variant<Rgb, Theme, Indexed, Automatic>;

    /// ARGB text stored exactly as given; `fromHex` is the normalising factory.
    static Color rgb(std::string text) { return Color(Rgb{std::move(text)}); }
    static Color theme(std::int64_t index, double tint = 0.0) { return Color(Theme{index, tint}); }
    static Color indexed(std::int64_t index) { return Color(Indexed{index}); }
    static Color automatic() { return Color(Automatic{}); }

    /// `rgb` of the normal form of `text` (see normalizeHexColor).
    static Color fromHex(std::string_view text) { return rgb(normalizeHexColor(text)); }

    /// Opaque black, rgb "FF000000".
    static const Color &black();
    /// Opaque white, rgb "FFFFFFFF".
    static const Color &white();

    /// The default indexed palette: 66 ARGB texts, entries 0 to 63 the legacy palette, 64 black
    /// and 65 white (the system foreground and background).
    static const std::array<std::string, 66> &defaultIndexedColors();

    explicit Color(Payload payload)
        : m_payload(std::move(payload)) {}

    Kind kind() const noexcept { return static_cast<Kind>(m_payload.index()); }
    const Payload &payload() const noexcept { return m_payload; }

    /// The case's payload, or null when the colour is of another case.
    const Rgb *asRgb() const noexcept { return std::get_if<Rgb>(&m_payload); }
    const Theme *asTheme() const noexcept { return std::get_if<Theme>(&m_payload); }
    const Indexed *asIndexed() const noexcept { return std::get_if<Indexed>(&m_payload); }
    bool isAutomatic() const noexcept { return kind() == Kind::automatic; }

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const Color &, const Color &) = default;

private:
    Payload m_payload;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Color> {
    std::size_t operator()(const zedaridev::Color &color) const noexcept {
        zedaridev::Hasher hasher;
        color.hashInto(hasher);
        return hasher.value();
    }
};
