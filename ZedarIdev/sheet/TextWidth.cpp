#include "ZedarIdev/sheet/TextWidth.h"

#include "ZedarIdev/support/Unicode.h"

#include <algorithm>

namespace zedaridev {

const std::array<std::uint8_t, 95> &TextWidth::asciiWidths() noexcept {
    // Code points 32 (space) to 126 (tilde), sixteen to a line.
    static constexpr std::array<std::uint8_t, 95> widths = {
        3,  5,  6, 7, 7, 11, 10, 3,  5, 5, 7, 7, 4, 5,  4,  6,  // space to /
        7,  7,  7, 7, 7, 7,  7,  7,  7, 7, 4, 4, 7, 7,  7,  7,  // 0 to ?
        13, 9,  8, 8, 9, 7,  7,  9,  9, 4, 5, 8, 6, 12, 10, 10, // @ to O
        8,  10, 8, 7, 7, 9,  9,  13, 8, 7, 7, 5, 6, 5,  7,  7,  // P to _
        4,  7,  8, 6, 8, 8,  5,  7,  8, 4, 4, 7, 4, 12, 8,  8,  // ` to o
        8,  8,  5, 6, 5, 8,  7,  11, 7, 7, 6, 5, 7, 5,  7,      // p to ~
    };
    return widths;
}

bool TextWidth::isWide(char32_t scalar) noexcept {
    struct Span {
        char32_t first;
        char32_t last;
    };
    static constexpr std::array<Span, 10> wide = {{
        {0x1100, 0x115F},
        {0x2E80, 0x303E},
        {0x3041, 0x4DBF},
        {0x4E00, 0xA4CF},
        {0xAC00, 0xD7A3},
        {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F},
        {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6},
        {0x20000, 0x3FFFD},
    }};
    return std::any_of(wide.begin(), wide.end(), [scalar](const Span &span) {
        return scalar >= span.first && scalar <= span.last;
    });
}

std::int64_t TextWidth::characterWidth(char32_t scalar) noexcept {
    if (scalar >= 32 && scalar <= 126)
        return asciiWidths()[scalar - 32];
    return isWide(scalar) ? 16 : 8;
}

std::int64_t TextWidth::lineWidth(std::string_view text) noexcept {
    std::int64_t width = 0;
    while (!text.empty()) {
        const DecodedScalar decoded = decodeUTF8Scalar(text);
        width += characterWidth(decoded.scalar);
        text.remove_prefix(decoded.length);
    }
    return width;
}

std::int64_t TextWidth::textWidth(std::string_view text) noexcept {
    // A carriage return and line feed together are one character that does not end the line;
    // only a line feed on its own does.
    std::int64_t widest = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool lineEnds =
            i == text.size() || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'));
        if (!lineEnds)
            continue;
        widest = std::max(widest, lineWidth(text.substr(lineStart, i - lineStart)));
        lineStart = i + 1;
    }
    return widest;
}

std::int64_t TextWidth::valueWidth(const CellValue &value) {
    const CellValue *measured = &value;
    if (value.kind() == CellValue::Kind::formula) {
        measured = value.cachedValue();
        // A cached result is never itself a formula; an unknown one has no width.
        if (!measured || measured->kind() == CellValue::Kind::formula)
            return 0;
    }
    switch (measured->kind()) {
    case CellValue::Kind::integer:
    case CellValue::Kind::number:
        // Number texts are ASCII, so their bytes are their characters.
        return 7 * static_cast<std::int64_t>(measured->displayText().size());
    case CellValue::Kind::boolean:
        return *measured->boolValue() ? 31 : 36;
    case CellValue::Kind::date:
    case CellValue::Kind::time:
    case CellValue::Kind::duration:
        return 68;
    case CellValue::Kind::text:
    case CellValue::Kind::error:
    case CellValue::Kind::richText:
    case CellValue::Kind::formula:
        break;
    }
    return textWidth(measured->displayText());
}

} // namespace zedaridev
