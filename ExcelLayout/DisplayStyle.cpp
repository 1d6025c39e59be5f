/*
 * Resolves a cell's stored formatting into the concrete colours, fonts, borders, fills and
 * alignments that get drawn. `displayStyle` gathers the parts, while `font`, `borderSide` and
 * `fill` send their colours through `color`, so theme and palette lookups happen in one place. The
 * value matters only for alignment: its kind, as `valueKind` works it out, is consulted when the
 * horizontal alignment is general or absent. Missing colours, sizes and alignments end in a
 * default instead of an error. The theme and palette are only read, through pointers the resolver
 * does not own.
 */
#include "ExcelLayout/DisplayStyle.h"

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/Theme.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace excellayout {

using excelmodel::ExcelBorderSide;
using excelmodel::ExcelColor;
using excelmodel::ExcelFill;
using excelmodel::ExcelHorizontalAlignment;
using excelmodel::ExcelVerticalAlignment;

namespace {

// The last six characters of colour text (all of a shorter text): an ARGB text loses its
// alpha pair.
std::string_view lastSixCharacters(std::string_view text) {
    constexpr std::size_t six = 6;
    // In ASCII text one byte is one character, so the cut can be made by byte: "FF336699" gives
    // "336699". The cast matters because plain char may be signed, and bytes from 0x80 up would
    // then be negative and pass the test.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return text.size() <= six ? text : text.substr(text.size() - six);
    // Other text is cut at grapheme boundaries, so that no multi-byte character is split.
    const std::vector<std::string_view> characters = zedaridev::graphemes(text);
    if (characters.size() <= six)
        return text;
    const std::string_view first = characters[characters.size() - six];
    // The pointer difference is the byte offset of the sixth character from the end. It is valid
    // only while the views from `graphemes` point into `text`'s own buffer.
    return text.substr(static_cast<std::size_t>(first.data() - text.data()));
}

// Text from a direct colour, the theme or a palette all passes through here, so alpha is dropped
// alike: "80FF0000" and "FFFF0000" give the same colour.
ExcelColor opaqueColorOf(std::string_view text) {
    return ExcelColor::fromHex(lastSixCharacters(text));
}

// An empty `dash` is a continuous line; otherwise lengths alternate between drawn and gap, so {4,
// 2, 1, 2} is a dash of 4, a gap of 2, a dot of 1 and a gap of 2.
struct LineStyle {
    double width;
    std::vector<double> dash;
    bool doubleLine;
};

// By `Side::Style`, in case order.
const LineStyle &lineStyle(zedaridev::Side::Style style) {
    // The enumerator's value is the row index, so rows must stay in the order of `Side::Style`.
    // The table is static, which keeps the returned reference valid after the call.
    static const LineStyle styles[] = {
        {0.75, {}, false},                 // thin
        {1.5, {}, false},                  // medium
        {2.25, {}, false},                 // thick
        {0.75, {}, true},                  // double
        {0.25, {}, false},                 // hair
        {0.75, {1, 2}, false},             // dotted
        {0.75, {4, 3}, false},             // dashed
        {0.75, {4, 2, 1, 2}, false},       // dashDot
        {0.75, {4, 2, 1, 2, 1, 2}, false}, // dashDotDot
        {1.5, {4, 3}, false},              // mediumDashed
        {1.5, {4, 2, 1, 2}, false},        // mediumDashDot
        {1.5, {4, 2, 1, 2, 1, 2}, false},  // mediumDashDotDot
        {0.75, {4, 2, 1, 2}, false},       // slantDashDot
    };
    // Checks the number of rows, with `slantDashDot` taken as the last enumerator. It cannot see
    // order: two swapped rows would still compile.
    static_assert(std::size(styles)
                  == static_cast<std::size_t>(zedaridev::Side::Style::slantDashDot) + 1);
    return styles[static_cast<std::size_t>(style)];
}

// An explicit alignment wins whatever the value is. Absent counts as general, and general leaves
// the first switch to be decided by `kind`.
ExcelHorizontalAlignment
horizontalFor(const std::optional<zedaridev::Alignment::Horizontal> &stored, ValueKind kind) {
    using Horizontal = zedaridev::Alignment::Horizontal;
    switch (stored.value_or(Horizontal::general)) {
    case Horizontal::left:
        return ExcelHorizontalAlignment::left;
    case Horizontal::center:
    case Horizontal::centerContinuous:
        return ExcelHorizontalAlignment::center;
    case Horizontal::right:
        return ExcelHorizontalAlignment::right;
    case Horizontal::fill:
        return ExcelHorizontalAlignment::fill;
    case Horizontal::justify:
        return ExcelHorizontalAlignment::justified;
    case Horizontal::distributed:
        return ExcelHorizontalAlignment::distributed;
    case Horizontal::general:
        break;
    }
    switch (kind) {
    case ValueKind::boolean:
        return ExcelHorizontalAlignment::center;
    case ValueKind::number:
        return ExcelHorizontalAlignment::right;
    case ValueKind::other:
        break;
    }
    return ExcelHorizontalAlignment::left;
}

// Justify and distributed are folded into centre; an absent alignment gives the same result as an
// explicit bottom.
ExcelVerticalAlignment verticalFor(const std::optional<zedaridev::Alignment::Vertical> &stored) {
    using Vertical = zedaridev::Alignment::Vertical;
    if (!stored)
        return ExcelVerticalAlignment::bottom;
    switch (*stored) {
    case Vertical::top:
        return ExcelVerticalAlignment::top;
    case Vertical::center:
    case Vertical::justify:
    case Vertical::distributed:
        return ExcelVerticalAlignment::center;
    case Vertical::bottom:
        break;
    }
    return ExcelVerticalAlignment::bottom;
}

} // namespace

ValueKind valueKind(const zedaridev::CellValue *value) noexcept {
    using Kind = zedaridev::CellValue::Kind;
    if (!value)
        return ValueKind::other;
    switch (value->kind()) {
    case Kind::boolean:
        return ValueKind::boolean;
    case Kind::integer:
    case Kind::number:
    case Kind::date:
    case Kind::time:
    case Kind::duration:
        return ValueKind::number;
    case Kind::formula:
        // A formula is judged by its cached result, of which only a Boolean or a date counts. Any
        // other result, or none, gives `other`.
        if (const zedaridev::CellValue *cached = value->cachedValue()) {
            if (cached->kind() == Kind::boolean)
                return ValueKind::boolean;
            if (cached->kind() == Kind::date)
                return ValueKind::number;
        }
        return ValueKind::other;
    default:
        return ValueKind::other;
    }
}

ExcelColor DisplayStyleResolver::color(const zedaridev::Color &color) const {
    if (const auto *rgb = color.asRgb())
        return opaqueColorOf(rgb->text);
    if (const auto *theme = color.asTheme()) {
        // `tinted` must be a named local: the view made from it on the next line points into its
        // string. An empty result, as for an index outside the theme, becomes black.
        const std::optional<std::string> tinted = m_theme->tintedColor(theme->index, theme->tint);
        return opaqueColorOf(tinted ? std::string_view(*tinted) : "000000");
    }
    if (const auto *indexed = color.asIndexed()) {
        const std::int64_t i = indexed->index;
        // The workbook's palette covers the low indexes and the built-in one takes over at the
        // same index, not one counted from its start: with 10 own entries, index 12 reads built-in
        // entry 12. Negative indexes fail both tests and end as black.
        const std::vector<std::string> &own = *m_indexedColors;
        const auto &builtIn = zedaridev::Color::defaultIndexedColors();
        if (i >= 0 && static_cast<std::uint64_t>(i) < own.size())
            return opaqueColorOf(own[static_cast<std::size_t>(i)]);
        if (i >= 0 && static_cast<std::uint64_t>(i) < builtIn.size())
            return opaqueColorOf(builtIn[static_cast<std::size_t>(i)]);
        return opaqueColorOf("000000");
    }
    return ExcelColor::black();
}

excelmodel::ExcelFont DisplayStyleResolver::font(const zedaridev::Font &font) const {
    using Scheme = zedaridev::Font::Scheme;
    using Vertical = zedaridev::Font::VerticalAlignment;
    excelmodel::ExcelFont result;
    // A scheme font needs a name from the theme; when the theme has none, the font's own name is
    // used, as for a font without a scheme.
    if (font.scheme == Scheme::major && m_theme->majorFont())
        result.name = *m_theme->majorFont();
    else if (font.scheme == Scheme::minor && m_theme->minorFont())
        result.name = *m_theme->minorFont();
    else
        result.name = font.name.value_or("Calibri");

    // Finiteness is tested first because a NaN would pass through `clamp` unchanged. Finite sizes
    // are limited, so 0.5 becomes 1 and 500 becomes 409.
    const double size =
        font.size && std::isfinite(*font.size) ? std::clamp(*font.size, 1.0, 409.0) : 11.0;
    result.size = size;
    // Offset and reduced size are both taken from the full size: at 20, superscript is drawn at 15
    // and raised by 6, subscript at 15 and lowered by 4.
    if (font.verticalAlignment == Vertical::superscript) {
        result.baselineOffset = 0.3 * size;
        result.size = 0.75 * size;
    } else if (font.verticalAlignment == Vertical::subscript) {
        result.baselineOffset = -0.2 * size;
        result.size = 0.75 * size;
    }
    result.bold = font.bold;
    result.italic = font.italic;
    result.underline = font.underline.has_value();
    result.strikethrough = font.strikethrough;
    result.color = font.color ? color(*font.color) : color(zedaridev::Color::black());
    return result;
}

ExcelBorderSide DisplayStyleResolver::borderSide(const zedaridev::Side &side) const {
    // Without a style the side's colour is never looked at; the default-constructed side stands
    // for no line.
    if (!side.style)
        return {};
    const LineStyle &line = lineStyle(*side.style);
    return {line.width, side.color ? color(*side.color) : color(zedaridev::Color::black()),
            line.dash, line.doubleLine};
}

ExcelFill DisplayStyleResolver::fill(const zedaridev::Fill &fill) const {
    using PatternType = zedaridev::PatternFill::PatternType;
    if (const zedaridev::GradientFill *gradient = fill.gradientFill()) {
        std::vector<excelmodel::ExcelGradientStop> stops;
        stops.reserve(gradient->stops.size());
        for (const zedaridev::GradientFill::Stop &stop : gradient->stops)
            stops.push_back({stop.position, color(stop.color)});
        return ExcelFill::gradient(std::move(stops), gradient->degree,
                                   gradient->kind == zedaridev::GradientFill::Kind::path);
    }
    // The dereference relies on a fill without a gradient holding a pattern.
    const zedaridev::PatternFill &pattern = *fill.patternFill();
    const auto colorOr = [&](const std::optional<zedaridev::Color> &given,
                             const zedaridev::Color &fallback) {
        return color(given ? *given : fallback);
    };
    switch (pattern.patternType) {
    case PatternType::none:
        return ExcelFill::none();
    // A solid fill is painted in the pattern's foreground colour; its background colour is
    // ignored.
    case PatternType::solid:
        return ExcelFill::solid(colorOr(pattern.foregroundColor, zedaridev::Color::white()));
    default:
        return ExcelFill::pattern(std::string(toString(pattern.patternType)),
                                  colorOr(pattern.foregroundColor, zedaridev::Color::black()),
                                  colorOr(pattern.backgroundColor, zedaridev::Color::white()));
    }
}

excelmodel::ExcelCellStyle DisplayStyleResolver::displayStyle(const zedaridev::CellStyle &style,
                                                              ValueKind kind) const {
    excelmodel::ExcelCellStyle result;
    result.font = font(style.font);
    result.fill = fill(style.fill);
    const zedaridev::Border &border = style.border;
    result.borders.left = borderSide(border.left);
    result.borders.right = borderSide(border.right);
    result.borders.top = borderSide(border.top);
    result.borders.bottom = borderSide(border.bottom);
    result.borders.diagonal = borderSide(border.diagonal);
    result.borders.diagonalUp = border.diagonalUp;
    result.borders.diagonalDown = border.diagonalDown;
    const zedaridev::Alignment &alignment = style.alignment;
    result.horizontal = horizontalFor(alignment.horizontal, kind);
    result.vertical = verticalFor(alignment.vertical);
    result.wrapsText = alignment.wrapsText;
    result.shrinksToFit = alignment.shrinksToFit;
    // A negative indent is raised to 0, while the rotation below is passed on as stored.
    result.indent = std::max<std::int64_t>(alignment.indent, 0);
    result.rotation = alignment.textRotation;
    return result;
}

} // namespace excellayout
