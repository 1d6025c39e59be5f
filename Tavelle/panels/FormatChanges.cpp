/*
 * Builds small closures that each edit one aspect of a cell style, and converts between stored
 * style values and what format controls show. Calling a builder changes nothing yet: it captures
 * its arguments, and the edit happens when the caller runs the result on a style. The remaining
 * functions only read: they turn a stored or shown value into a number, a text or no value.
 * Rotation exists both as degrees and in a stored form, and the two must not be mixed.
 */
#include "Tavelle/panels/FormatChanges.h"

#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/Fill.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/styles/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavelle::FormatChanges {

using zedaridev::CellStyle;
using zedaridev::Color;

StyleChange textColor(std::optional<Color> color) {
    // The captured colour is const inside the lambda, so each run copies it and the same change
    // can serve many styles.
    return [color = std::move(color)](CellStyle &style) { style.font.color = color; };
}

StyleChange fillColor(std::optional<Color> color) {
    return [color = std::move(color)](CellStyle &style) {
        style.fill = color ? zedaridev::Fill::solid(*color) : zedaridev::Fill::none();
    };
}

StyleChange clearFill() {
    return [](CellStyle &style) { style.fill = zedaridev::Fill::none(); };
}

StyleChange allBorders(std::optional<Color> color) {
    return [color = std::move(color)](CellStyle &style) {
        style.border = zedaridev::Border::allSides(zedaridev::Side::Style::thin, color);
    };
}

StyleChange bottomBorder(std::optional<Color> color) {
    return [color = std::move(color)](CellStyle &style) {
        // The whole side is replaced, so an earlier line style such as a thick one is lost too.
        style.border.bottom = zedaridev::Side{zedaridev::Side::Style::thin, color};
    };
}

StyleChange noBorders() {
    return [](CellStyle &style) { style.border = zedaridev::Border::defaultBorder(); };
}

StyleChange borderColor(std::optional<Color> color) {
    return [color = std::move(color)](CellStyle &style) {
        zedaridev::Border &border = style.border;
        // Pointers let the assignment reach the style's own sides; a list of side values would
        // colour only copies.
        for (zedaridev::Side *side :
             {&border.left, &border.right, &border.top, &border.bottom, &border.diagonal})
            side->color = color;
    };
}

StyleChange fontName(std::string name) {
    return [name = std::move(name)](CellStyle &style) {
        style.font.name = name.empty() ? std::nullopt : std::optional<std::string>(name);
        style.font.scheme.reset();
    };
}

StyleChange fontSize(double size) {
    return [size](CellStyle &style) { style.font.size = size; };
}

StyleChange toggleBold() {
    return [](CellStyle &style) { style.font.bold = !style.font.bold; };
}

StyleChange toggleItalic() {
    return [](CellStyle &style) { style.font.italic = !style.font.italic; };
}

StyleChange toggleUnderline() {
    return [](CellStyle &style) {
        if (style.font.underline)
            style.font.underline.reset();
        else
            style.font.underline = zedaridev::Font::Underline::single;
    };
}

StyleChange horizontalAlignment(zedaridev::Alignment::Horizontal horizontal) {
    return [horizontal](CellStyle &style) { style.alignment.horizontal = horizontal; };
}

StyleChange verticalAlignment(zedaridev::Alignment::Vertical vertical) {
    return [vertical](CellStyle &style) { style.alignment.vertical = vertical; };
}

StyleChange wrapsText(bool on) {
    return [on](CellStyle &style) { style.alignment.wrapsText = on; };
}

StyleChange shrinksToFit(bool on) {
    return [on](CellStyle &style) { style.alignment.shrinksToFit = on; };
}

StyleChange rotation(std::int64_t degrees) {
    // Converted once, when the change is built: -45 degrees is captured as 135.
    return [stored = storedRotation(degrees)](CellStyle &style) {
        style.alignment.textRotation = stored;
    };
}

StyleChange numberFormat(std::string code) {
    if (code.empty())
        code = std::string(zedaridev::NumberFormat::general);
    return [code = std::move(code)](CellStyle &style) { style.numberFormat = code; };
}

const std::array<NumberFormatPreset, 6> &numberFormatPresets() noexcept {
    // Static storage keeps the returned reference valid after the call.
    static constexpr std::array<NumberFormatPreset, 6> presets = {{
        {"General", "General"},
        {"Number", "#,##0.00"},
        {"Currency", "$#,##0.00"},
        {"Percent", "0.00%"},
        {"Date", "yyyy-mm-dd"},
        {"Text", "@"},
    }};
    return presets;
}

double shownFontSize(const CellStyle &style) {
    return style.font.size.value_or(11.0);
}

std::int64_t shownFontSizeText(double size) {
    // Beyond ±2^62 the whole part no longer fits; such a size shows 0.
    if (!std::isfinite(size) || std::fabs(size) >= 4.6e18)
        return 0;
    return static_cast<std::int64_t>(std::trunc(size));
}

std::optional<double> steppedFontSize(double size, int steps) {
    // NaN would pass through the clamp and, being unequal to itself, come back as a new size.
    if (!std::isfinite(size))
        return std::nullopt;
    // A size outside the range is pulled to its nearest end whatever the step's direction: 4 with
    // one step down gives 6.
    const double stepped = std::clamp(size + steps, smallestFontSize, largestFontSize);
    if (stepped == size)
        return std::nullopt;
    return stepped;
}

std::int64_t rotationDegrees(std::int64_t stored) {
    // Tested first, since the formula below would turn 255 into -165 and show -90.
    if (stored == 255)
        return 0;
    // A stored 135 gives 90 - 135 = -45.
    const std::int64_t degrees = stored > 90 ? 90 - stored : stored;
    return std::clamp<std::int64_t>(degrees, -90, 90);
}

std::int64_t storedRotation(std::int64_t degrees) {
    // Clamping first bounds the subtraction: -120 becomes -90 and is stored as 180.
    const std::int64_t clamped = std::clamp<std::int64_t>(degrees, -90, 90);
    return degrees < 0 ? 90 - clamped : clamped;
}

std::string rotationText(std::int64_t stored) {
    if (stored == 255)
        return "Stacked Text";
    return std::to_string(rotationDegrees(stored)) + "°";
}

std::optional<std::int64_t> steppedRotation(std::int64_t stored, int steps) {
    const std::int64_t degrees = rotationDegrees(stored);
    // Stacked text counts as 0, so one step up gives 15. The result is in degrees and needs
    // `storedRotation` before it goes into a style.
    const std::int64_t stepped = std::clamp<std::int64_t>(degrees + 15 * steps, -90, 90);
    if (stepped == degrees)
        return std::nullopt;
    return stepped;
}

std::optional<Color> initialBorderColor(const CellStyle &style) {
    // Only the colour is tested, so a bottom side with a colour but no line still wins over the
    // left side.
    if (style.border.bottom.color)
        return style.border.bottom.color;
    return style.border.left.color;
}

} // namespace tavelle::FormatChanges
