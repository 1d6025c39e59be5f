/*
 * Checks the conversions between EMU, twips, pixels, points, centimetres, inches and degrees, and
 * the removal of two leading characters from a text. Conversions to integers return an optional,
 * and the tests split accordingly: one table for exact results with their rounding, one for inputs
 * that must give no value. Rounding is not uniform: the rows show truncation, rounding to even and
 * rounding up, depending on the function.
 */
#include "ZedarIdev/support/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

using namespace zedaridev;

// The expected numbers pin the rounding of each function. One centimetre is 0.3937 × 1440 =
// 566.928 twips, cut to 566, and half a pixel is 4762.5 EMU, cut to 4762. At 96 dpi 0.1 point is
// about 0.13 pixel and goes up to 1, while -0.1 point goes up to 0.
TEST(Units, IntegerConversionsRoundAsDocumented) {
    struct Case {
        std::string_view name;
        std::optional<std::int64_t> result;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"1 cm through 0.3937 inch", Units::twipsFromCentimetres(1), 566},
        {"emu of 1 pixel", Units::emuFromPixels(1), 9525},
        {"emu of half a pixel truncates", Units::emuFromPixels(0.5), 4762},
        {"negative truncates toward zero", Units::emuFromPixels(-0.5), -4762},
        {"pixels 1.5 rounds to even", Units::pixelsFromEMU(1.5 * 9525), 2},
        {"pixels 2.5 rounds to even", Units::pixelsFromEMU(2.5 * 9525), 2},
        {"pixels 3.5 rounds to even", Units::pixelsFromEMU(3.5 * 9525), 4},
        {"0.1 point rounds up", Units::pixelsFromPoints(0.1, 96), 1},
        {"negative rounds up toward zero", Units::pixelsFromPoints(-0.1, 96), 0},
        {"90 degrees", Units::angleFromDegrees(90), 5400000},
        {"twips of 7.9/1440 inch truncates", Units::twipsFromInches(7.9 / 1440), 7},
        {"emu of 1 cm", Units::emuFromCentimetres(1), 360000},
        {"emu of 1 inch", Units::emuFromInches(1), 914400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT leaves the test before the dereference below, which would be undefined on an
        // empty optional.
        ASSERT_TRUE(c.result.has_value());
        EXPECT_EQ(*c.result, c.expected);
    }
}

// Exact comparison of doubles works here because the results are rounded to a few decimals: one
// EMU is about 0.000001 inch and becomes 0, and 12345 / 60000 = 0.20575 becomes 0.21.
TEST(Units, RealConversionsRoundAsDocumented) {
    EXPECT_EQ(Units::inchesFromEMU(1), 0.0);
    EXPECT_EQ(Units::inchesFromEMU(360000), 0.3937);
    EXPECT_EQ(Units::centimetresFromEMU(914400), 2.54);
    EXPECT_EQ(Units::degreesFromAngle(90 * 60000), 90.0);
    EXPECT_EQ(Units::degreesFromAngle(12345), 0.21);
    EXPECT_EQ(Units::inchesFromTwips(1440), 1.0);
    EXPECT_EQ(Units::centimetresFromTwips(1440), 2.54);
    EXPECT_EQ(Units::pointsFromPixels(96, 96), 72.0);
}

TEST(Units, RefusesResultsOutsideTheIntegerRange) {
    // Finite but far beyond int64. Converting such a double, a NaN or an infinity to an integer is
    // undefined in C++, so the range has to be tested before the cast.
    const double huge = 1e300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string_view name;
        std::optional<std::int64_t> result;
    };
    const Case cases[] = {
        {"twips of huge", Units::twipsFromInches(huge)},
        {"twips of nan", Units::twipsFromInches(nan)},
        {"twips from cm of huge", Units::twipsFromCentimetres(huge)},
        {"emu of -inf", Units::emuFromPixels(-inf)},
        {"emu of 2^63 / 9525 pixels", Units::emuFromPixels(9223372036854775808.0 / 9525 * 1.0001)},
        {"pixels of huge emu", Units::pixelsFromEMU(huge)},
        {"pixels of inf points", Units::pixelsFromPoints(inf, 96)},
        {"angle of -huge", Units::angleFromDegrees(-huge)},
        {"emu of huge inches", Units::emuFromInches(huge)},
        {"emu of huge cm", Units::emuFromCentimetres(huge)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.result.has_value());
    }
    // The lowest int64 is exactly representable and accepted; 2^63 is one past the top.
    EXPECT_EQ(Units::emuFromPixels(-9223372036854775808.0 / 9525),
              std::numeric_limits<std::int64_t>::min());
    // This many degrees make an angle of 2^63. The largest int64, 2^63 - 1, has no exact double
    // and rounds up to 2^63, so a test for "greater than the maximum" made in doubles would let
    // this value through.
    EXPECT_FALSE(Units::angleFromDegrees(9223372036854775808.0 / 60000).has_value());
}

TEST(Units, StripLeadingPairCountsCharacters) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // The pair goes only from seven characters up: "abcdefg" keeps five, "abcdef" stays whole. The
    // accented row that is kept has 12 bytes and 9 code points but just 6 characters.
    const Case cases[] = {
        {"abcdef", "abcdef"},
        {"abcdefg", "cdefg"},
        {"abcdefgh", "cdefgh"},
        {"", ""},
        // Six characters but more than seven bytes and code points: kept whole.
        {"e\u0301e\u0301e\u0301xyz", "e\u0301e\u0301e\u0301xyz"},
        // Seven characters: the first two clusters go, combining marks with them.
        {"e\u0301\u00dfabcde", "abcde"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Units::stripLeadingPair(c.text), c.expected);
    }
}
