/*
 * Pins how colours are read from hex text, mixed, picked for a light or dark canvas and hashed,
 * and how fonts hash. The hex and mixing tests each walk a table of named cases through one
 * assertion, and `SCOPED_TRACE` adds the case's name to a failure. Many expected components are
 * written as fractions of 255, the scale of one pair of hex digits. The tests share no variables,
 * so their order does not matter.
 */
#include "ExcelModel/ExcelColor.h"

#include "ExcelModel/ExcelAppearance.h"
#include "ExcelModel/ExcelFont.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string_view>

namespace excelmodel {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the colour's own
// namespace rather than the unnamed one below.
void PrintTo(const ExcelColor &color, std::ostream *out) {
    *out << "(" << color.red << ", " << color.green << ", " << color.blue << ", " << color.alpha
         << ")";
}

} // namespace excelmodel

namespace {

using excelmodel::ExcelColor;

struct HexCase {
    std::string_view name;
    std::string_view text;
    ExcelColor expected;
};

// Eight characters carry alpha in their first pair, so eight unreadable ones give alpha 0, while
// unreadable text of other lengths falls back to opaque black. The last case is eight two-byte
// characters: counted as 16 bytes it would come out opaque. "FFF" is the number 0x000FFF, not a
// doubled-digit shorthand, hence red 0x00, green 0x0F and blue 0xFF.
TEST(ExcelColorFromHex, ReadsTheUsualFormsAndFallsBackToZero) {
    const ExcelColor red{1, 0, 0, 1};
    const ExcelColor opaqueBlack{0, 0, 0, 1};
    const HexCase cases[] = {
        {"six digits", "FF0000", red},
        {"lower case", "ff0000", red},
        {"one leading #", "#FF0000", red},
        {"two leading #", "##FF0000", red},
        {"one trailing #", "FF0000#", red},
        {"two at both ends", "##FF0000##", red},
        {"alpha pair first", "80FF0000", {1, 0, 0, 128.0 / 255.0}},
        {"leading space is not stripped", " FF0000", opaqueBlack},
        {"empty", "", opaqueBlack},
        {"hash alone", "#", opaqueBlack},
        {"hash inside stays", "FF#0000", opaqueBlack},
        {"six non-hex characters", "GGGGGG", opaqueBlack},
        {"eight non-hex characters are transparent", "GGGGGGGG", {0, 0, 0, 0}},
        {"plus sign", "+FF0000", red},
        {"minus sign", "-FF0000", opaqueBlack},
        {"plus alone", "+", opaqueBlack},
        {"three digits are a number", "FFF", {0, 15.0 / 255.0, 1, 1}},
        {"bits above 23 ignored without alpha", "1FF0000", red},
        {"sixteen digits fit", "0000000000FF00FF", {1, 0, 1, 1}},
        {"seventeen digits overflow", "1000000000FF0000F", opaqueBlack},
        {"eight characters outside ASCII",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
         "\xA9\xC3\xA9",
         {0, 0, 0, 0}},
    };
    for (const HexCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExcelColor::fromHex(c.text), c.expected);
    }
}

TEST(ExcelColorNamed, AreMadeFromTheirText) {
    EXPECT_EQ(ExcelColor::black(), (ExcelColor{0, 0, 0, 1}));
    EXPECT_EQ(ExcelColor::white(), (ExcelColor{1, 1, 1, 1}));
    EXPECT_EQ(ExcelColor::chartGridLine(), ExcelColor::fromHex("D9DDE2"));
    // Checked against plain arithmetic, 217 / 255, because the line above compares two results
    // that both depend on `fromHex`.
    EXPECT_DOUBLE_EQ(ExcelColor::chartGridLine().red, 0xD9 / 255.0);
}

// NaN needs its own case: it compares false with both bounds, so an ordinary clamp would let it
// through into every component. It has to act as fraction 0.
TEST(ExcelColorMixed, ClampsTheFraction) {
    struct Case {
        std::string_view name;
        double fraction;
        ExcelColor expected;
    };
    const Case cases[] = {
        {"below zero", -1, {0, 0, 0, 1}},
        {"zero", 0, {0, 0, 0, 1}},
        {"half", 0.5, {0.5, 0.5, 0.5, 1}},
        {"above one", 2, {1, 1, 1, 1}},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExcelColor::black().mixed(ExcelColor::white(), c.fraction), c.expected);
    }
    // Alpha is mixed like the other components.
    EXPECT_EQ((ExcelColor{1, 0, 0, 0}).mixed({1, 0, 0, 1}, 0.25), (ExcelColor{1, 0, 0, 0.25}));
}

// Grid lines are translucent, black at 0.07 or white at 0.1, so they tint whatever lies beneath
// them.
TEST(ExcelAppearanceColors, LightAndDarkCanvas) {
    using excelmodel::ExcelAppearance;
    EXPECT_EQ(background(ExcelAppearance::light), ExcelColor::white());
    EXPECT_EQ(background(ExcelAppearance::dark), ExcelColor::fromHex("171D24"));
    EXPECT_EQ(foreground(ExcelAppearance::light), ExcelColor::black());
    EXPECT_EQ(foreground(ExcelAppearance::dark), ExcelColor::fromHex("E4EAF1"));
    EXPECT_EQ(gridLine(ExcelAppearance::light), (ExcelColor{0, 0, 0, 0.07}));
    EXPECT_EQ(gridLine(ExcelAppearance::dark), (ExcelColor{1, 1, 1, 0.1}));
}

TEST(ExcelColorHash, EqualValuesHashEquallyAndFieldsCount) {
    const std::hash<ExcelColor> hashColor;
    // 0.0 and -0.0 compare equal but differ in their sign bit, so a hash of the raw bits would
    // break the rule that equal keys hash equally.
    EXPECT_EQ(hashColor({0.0, 0, 0, 1}), hashColor({-0.0, 0, 0, 1}));
    // The same numbers in swapped fields: a combination that ignores order, such as a plain xor,
    // would fail here.
    EXPECT_NE(hashColor({1, 0, 0, 1}), hashColor({0, 1, 0, 1}));

    const std::hash<excelmodel::ExcelFont> hashFont;
    excelmodel::ExcelFont raised;
    raised.baselineOffset = 3.6;
    EXPECT_NE(raised, excelmodel::ExcelFont());
    EXPECT_NE(hashFont(raised), hashFont(excelmodel::ExcelFont()));
    excelmodel::ExcelFont copy = raised;
    EXPECT_EQ(hashFont(copy), hashFont(raised));
}

} // namespace
