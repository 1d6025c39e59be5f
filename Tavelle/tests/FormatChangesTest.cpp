/*
 * Checks the style changes behind formatting controls and the helpers that turn stored style
 * values into what is shown. The factories in FormatChanges return a StyleChange, a callable that
 * edits a CellStyle in place; the tests apply it to sample styles and compare the result, mostly
 * as a whole style. The remaining tests call the helpers for rotation, font size and initial
 * border colour with plain values, including limits and values out of range.
 */
#include "Tavelle/panels/FormatChanges.h"

#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/Fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace {

namespace formatChanges = tavelle::FormatChanges;
using zedaridev::Border;
using zedaridev::CellStyle;
using zedaridev::Color;
using zedaridev::Fill;
using zedaridev::Font;
using zedaridev::Side;

// Eight hex digits with alpha first, so both are opaque. Two different colours let a test tell
// which field a colour came from.
const Color changeRed = Color::rgb("FFFF0000");
const Color changeBlue = Color::rgb("FF0000FF");

/// A style with something in every field a change may touch, so a change that overreaches shows.
CellStyle busyStyle() {
    CellStyle style;
    style.font.name = "Cambria";
    style.font.scheme = Font::Scheme::major;
    style.font.size = 14;
    style.font.underline = Font::Underline::doubleLine;
    style.font.color = changeBlue;
    style.fill = Fill(zedaridev::GradientFill::linear(changeRed, changeBlue, 90));
    style.border.bottom = Side{Side::Style::thick, changeRed};
    // Left has a colour but no line, and the diagonal a line but no colour, so the border cases
    // can show that line and colour change independently.
    style.border.left = Side{std::nullopt, changeBlue};
    style.border.diagonal = Side{Side::Style::dashed, std::nullopt};
    style.border.diagonalUp = true;
    style.border.outline = false;
    style.alignment.textRotation = 30;
    style.numberFormat = "0.0";
    return style;
}

// Whole styles are compared, so a change that touches an extra field fails even though its case
// never mentions that field. When adding a field that a change may reach, give it a value other
// than the default in busyStyle, or overreach there goes unnoticed.
TEST(FormatChanges, EachChangeSetsOnlyItsFields) {
    struct Case {
        const char *name;
        tavelle::StyleChange change;
        std::function<void(CellStyle &)> expected;
    };
    const Case cases[] = {
        {"automatic text colour", formatChanges::textColor(std::nullopt),
         [](CellStyle &s) { s.font.color.reset(); }},
        {"fill colour", formatChanges::fillColor(changeRed),
         [](CellStyle &s) {
             // The gradient gives way to a solid pattern with the chosen colour as both of its
             // colours.
             s.fill = Fill(zedaridev::PatternFill{zedaridev::PatternFill::PatternType::solid,
                                                  changeRed, changeRed});
         }},
        {"no fill", formatChanges::fillColor(std::nullopt), [](CellStyle &s) { s.fill = Fill(); }},
        {"clear fill", formatChanges::clearFill(), [](CellStyle &s) { s.fill = Fill(); }},
        {"all borders black", formatChanges::allBorders(Color::black()),
         [](CellStyle &s) {
             // The whole border is replaced: the dashed diagonal goes and the outline flag turns
             // back to true, along with four thin sides.
             const Side thin{Side::Style::thin, Color::rgb("FF000000")};
             s.border = Border{thin, thin, thin, thin, Side{}, false, false, true};
         }},
        {"bottom border without colour", formatChanges::bottomBorder(std::nullopt),
         [](CellStyle &s) {
             // The thick red line becomes thin and loses its colour, while the other sides stay as
             // they were.
             s.border.bottom = Side{Side::Style::thin, std::nullopt};
         }},
        {"no borders", formatChanges::noBorders(), [](CellStyle &s) { s.border = Border(); }},
        {"automatic border colour keeps the lines", formatChanges::borderColor(std::nullopt),
         [](CellStyle &s) {
             // Only these two sides of the busy style carry a colour, so clearing them is the full
             // effect; the thick bottom line remains.
             s.border.bottom.color.reset();
             s.border.left.color.reset();
         }},
        {"border colour reaches sides without a line", formatChanges::borderColor(changeRed),
         [](CellStyle &s) {
             // Right and top have no line in the busy style, yet they take the colour as well.
             for (Side *side : {&s.border.left, &s.border.right, &s.border.top, &s.border.bottom,
                                &s.border.diagonal})
                 side->color = changeRed;
         }},
        {"empty font name", formatChanges::fontName(""),
         [](CellStyle &s) {
             // Name and scheme are cleared together, here and when a name is typed, so no scheme
             // from the former font remains.
             s.font.name.reset();
             s.font.scheme.reset();
         }},
        {"font name as typed", formatChanges::fontName(" Arial "),
         [](CellStyle &s) {
             // The surrounding spaces are kept.
             s.font.name = " Arial ";
             s.font.scheme.reset();
         }},
        {"double underline off", formatChanges::toggleUnderline(),
         [](CellStyle &s) { s.font.underline.reset(); }},
        {"rotation clockwise", formatChanges::rotation(-15),
         [](CellStyle &s) { s.alignment.textRotation = 105; }},
        {"empty format code", formatChanges::numberFormat(""),
         [](CellStyle &s) { s.numberFormat = "General"; }},
        {"unreadable format code kept", formatChanges::numberFormat("[[x"),
         [](CellStyle &s) { s.numberFormat = "[[x"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Change and expectation start from separate copies of the same style, so neither sees the
        // other's edits.
        CellStyle changed = busyStyle();
        c.change(changed);
        CellStyle expected = busyStyle();
        c.expected(expected);
        EXPECT_EQ(changed, expected);
    }
}

TEST(FormatChanges, TogglesInvertEachTargetsOwnValue) {
    CellStyle plain;
    CellStyle bold;
    bold.font.bold = true;
    // One change object serves both styles: each result depends on the style it is given, not on
    // an earlier call.
    const tavelle::StyleChange change = formatChanges::toggleBold();
    change(plain);
    change(bold);
    EXPECT_TRUE(plain.font.bold);
    EXPECT_FALSE(bold.font.bold);

    // No underline becomes single; the table above covers the other direction, where a double
    // underline is removed.
    CellStyle noUnderline;
    formatChanges::toggleUnderline()(noUnderline);
    EXPECT_EQ(noUnderline.font.underline, Font::Underline::single);
}

TEST(FormatChanges, RotationBetweenStoredValueAndDegrees) {
    struct Case {
        std::int64_t stored;
        std::int64_t degrees;
        const char *text;
        // Both are degrees, not stored values, and nullopt means the limit is already reached.
        // From stored 135, which is -45 degrees, a step gives -30 or -60.
        std::optional<std::int64_t> up, down;
    };
    // Stored values up to 90 are the degrees themselves; above that the angle is 90 minus the
    // value, so 135 gives -45. Stored 200 would give -110 and is held at -90. Stacked text, 255,
    // counts as 0 degrees when stepping.
    const Case cases[] = {
        {0, 0, "0°", 15, -15},
        {45, 45, "45°", 60, 30},
        {90, 90, "90°", std::nullopt, 75},
        {91, -1, "-1°", 14, -16},
        {135, -45, "-45°", -30, -60},
        {180, -90, "-90°", -75, std::nullopt},
        {255, 0, "Stacked Text", 15, -15},
        {200, -90, "-90°", -75, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(formatChanges::rotationDegrees(c.stored), c.degrees);
        EXPECT_EQ(formatChanges::rotationText(c.stored), c.text);
        EXPECT_EQ(formatChanges::steppedRotation(c.stored, 1), c.up);
        EXPECT_EQ(formatChanges::steppedRotation(c.stored, -1), c.down);
    }
    // Stored values for new degrees: negative ones count clockwise from 90.
    const std::pair<std::int64_t, std::int64_t> stores[] = {{45, 45},    {-15, 105}, {-90, 180},
                                                            {-120, 180}, {120, 90},  {0, 0}};
    // Degrees are first held within -90 to 90: -120 becomes -90 and is stored as 180.
    for (const auto &[degrees, stored] : stores)
        EXPECT_EQ(formatChanges::storedRotation(degrees), stored) << degrees;
}

// A step adds or removes one point and keeps the fraction, so 10.5 goes to 11.5. A step past the
// limit stops there, as 95.5 to 96 shows, while a size already at the limit gives nullopt.
TEST(FormatChanges, FontSizeStepsWithinSixToNinetySix) {
    CellStyle unsized;
    unsized.font.size.reset();
    EXPECT_EQ(formatChanges::shownFontSize(unsized), 11);
    EXPECT_EQ(formatChanges::steppedFontSize(11, 1), 12);
    EXPECT_EQ(formatChanges::steppedFontSize(10.5, 1), 11.5);
    EXPECT_EQ(formatChanges::steppedFontSize(10.5, -1), 9.5);
    EXPECT_EQ(formatChanges::steppedFontSize(96, 1), std::nullopt);
    EXPECT_EQ(formatChanges::steppedFontSize(6, -1), std::nullopt);
    EXPECT_EQ(formatChanges::steppedFontSize(95.5, 1), 96);
    // The fraction is dropped, not rounded. Infinity and 1e300 give 0, since converting a double
    // too large for the integer type is undefined in C++.
    EXPECT_EQ(formatChanges::shownFontSizeText(10.5), 10);
    EXPECT_EQ(formatChanges::shownFontSizeText(-0.5), 0);
    EXPECT_EQ(formatChanges::shownFontSizeText(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(formatChanges::shownFontSizeText(1e300), 0);
}

// The top colours are decoys: each differs from the expected answer, so a lookup that tried top
// first would fail. With no colours set the result is nullopt.
TEST(FormatChanges, BorderColourStartsFromBottomThenLeft) {
    CellStyle both;
    both.border.bottom.color = changeRed;
    both.border.left.color = changeBlue;
    both.border.top.color = Color::black();
    CellStyle leftOnly;
    leftOnly.border.left.color = changeBlue;
    leftOnly.border.top.color = changeRed;
    EXPECT_EQ(formatChanges::initialBorderColor(both), changeRed);
    EXPECT_EQ(formatChanges::initialBorderColor(leftOnly), changeBlue);
    EXPECT_EQ(formatChanges::initialBorderColor(CellStyle()), std::nullopt);
}

} // namespace
