#pragma once

#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zedaridev {

/// The font of a cell format or a rich-text run.
///
/// A font built from its seven main fields leaves `family`, `scheme`, `verticalAlignment` and
/// `charset` absent; it is therefore not `defaultFont()`, which also names a colour, family and
/// scheme. No field is range-checked.
struct Font {
    /// Underline kinds; raw texts "single", "double", "singleAccounting", "doubleAccounting".
    /// `doubleLine` stands for "double", which is a reserved word in C++.
    enum class Underline { single, doubleLine, singleAccounting, doubleAccounting };
    /// The theme font a font stands for; raw texts "major" and "minor".
    enum class Scheme { major, minor };
    /// Raw texts "baseline", "superscript" and "subscript".
    enum class VerticalAlignment { baseline, superscript, subscript };

    static constexpr std::array<Scheme, 2> allSchemes = {Scheme::major, Scheme::minor};
    static constexpr std::array<VerticalAlignment, 3> allVerticalAlignments = {
        VerticalAlignment::baseline, VerticalAlignment::superscript, VerticalAlignment::subscript};

    std::optional<std::string> name;
    /// Size in points.
    std::optional<double> size;
    bool bold = false;
    bool italic = false;
    /// Absent means not underlined.
    std::optional<Underline> underline;
    bool strikethrough = false;
    /// Absent means no colour is given.
    std::optional<Color> color;
    /// OOXML font family number.
    std::optional<std::int64_t> family;
    std::optional<Scheme> scheme;
    std::optional<VerticalAlignment> verticalAlignment;
    /// OOXML character set number.
    std::optional<std::int64_t> charset;

    /// A font with no name, size, colour or flags.
    Font() = default;
    /// The seven main fields; `family`, `scheme`, `verticalAlignment` and `charset` stay absent.
    Font(std::optional<std::string> name, std::optional<double> size, bool bold, bool italic,
         std::optional<Underline> underline, bool strikethrough, std::optional<Color> color)
        : name(std::move(name))
        , size(size)
        , bold(bold)
        , italic(italic)
        , underline(underline)
        , strikethrough(strikethrough)
        , color(std::move(color)) {}

    /// Calibri 11 in theme colour 1 (tint 0), family 2, minor scheme, no flags. Built once.
    static const Font &defaultFont();

    [[nodiscard]] static std::optional<Underline>
    underlineFromString(std::string_view text) noexcept;
    [[nodiscard]] static std::optional<Scheme> schemeFromString(std::string_view text) noexcept;
    [[nodiscard]] static std::optional<VerticalAlignment>
    verticalAlignmentFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const Font &, const Font &) = default;
};

std::string_view toString(Font::Underline underline) noexcept;
std::string_view toString(Font::Scheme scheme) noexcept;
std::string_view toString(Font::VerticalAlignment alignment) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Font> {
    std::size_t operator()(const zedaridev::Font &font) const noexcept {
        zedaridev::Hasher hasher;
        font.hashInto(hasher);
        return hasher.value();
    }
};
