#pragma once

#include "ZedarIdev/cells/CellValue.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace zedaridev {

/// Estimated drawn widths of texts and cell values, in width units of the default font, by
/// table look-up per Unicode scalar; no text is laid out. Printable ASCII has its own widths,
/// East Asian wide ranges count 16, everything else 8.
class TextWidth {
public:
    TextWidth() = delete;

    /// Widths of code points 32 to 126.
    static const std::array<std::uint8_t, 95> &asciiWidths() noexcept;
    static std::int64_t characterWidth(char32_t scalar) noexcept;
    /// True for Hangul Jamo initials, CJK, Hangul syllables, fullwidth forms and the
    /// supplementary ideographic planes.
    static bool isWide(char32_t scalar) noexcept;
    /// The sum over the text's scalars (a letter and its combining mark count both).
    static std::int64_t lineWidth(std::string_view text) noexcept;
    /// The widest line; lines end at a line feed that does not follow a carriage return.
    static std::int64_t textWidth(std::string_view text) noexcept;
    /// Numbers count 7 per character of their display text, Booleans 31 or 36, dates, times
    /// and durations 68, texts and errors their text width, a formula its cached value (0
    /// without one).
    static std::int64_t valueWidth(const CellValue &value);
};

} // namespace zedaridev
