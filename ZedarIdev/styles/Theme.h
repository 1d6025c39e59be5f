#pragma once

#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// `color` (any colour text, normalised first) with `tint` applied to its lightness: a tint below
/// 0 darkens by that fraction, above 0 lightens towards white by that fraction, 0 leaves the
/// colour as it is. Alpha is kept. Text that is not eight hex digits once normalised, and a tint
/// that is not a finite number, give the normalised text untinted. Never fails.
std::string colorApplyingTint(std::string_view color, double tint);

/// A workbook theme: the palette that theme colours index from 0, and the typefaces of headings
/// (major) and body text (minor).
///
/// Every palette entry is kept in the normal form of `normalizeHexColor`: the constructor,
/// `setColors` and `modifyColors` all normalise, so `colors()` never shows other text.
class Theme {
public:
    /// An empty palette and no fonts.
    Theme() = default;
    Theme(std::vector<std::string> colors, std::optional<std::string> majorFont,
          std::optional<std::string> minorFont);

    /// The default theme: twelve colours (index 0 light 1 FFFFFFFF, index 1 dark 1
    /// FF000000, then E7E6E6, 44546A, 4472C4, ED7D31, A5A5A5, FFC000, 5B9BD5, 70AD47, 0563C1,
    /// 954F72), headings in "Calibri Light", body text in "Calibri". Built once.
    static const Theme &defaultTheme();

    const std::vector<std::string> &colors() const noexcept { return m_colors; }
    void setColors(std::vector<std::string> colors);
    /// Changes the palette in place; the entries are normalised again afterwards.
    template <typename F>
    void modifyColors(F &&change) {
        change(m_colors);
        normalizeColors();
    }

    const std::optional<std::string> &majorFont() const noexcept { return m_majorFont; }
    void setMajorFont(std::optional<std::string> font) { m_majorFont = std::move(font); }
    const std::optional<std::string> &minorFont() const noexcept { return m_minorFont; }
    void setMinorFont(std::optional<std::string> font) { m_minorFont = std::move(font); }

    /// Palette entry `index` with `tint` applied; none when the index is outside the palette.
    [[nodiscard]] std::optional<std::string> tintedColor(std::int64_t index, double tint) const;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const Theme &, const Theme &) = default;

private:
    void normalizeColors();

    std::vector<std::string> m_colors;
    std::optional<std::string> m_majorFont;
    std::optional<std::string> m_minorFont;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Theme> {
    std::size_t operator()(const zedaridev::Theme &theme) const noexcept {
        zedaridev::Hasher hasher;
        theme.hashInto(hasher);
        return hasher.value();
    }
};
