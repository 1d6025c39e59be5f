/*
 * Checks fills, which hold either a pattern or a gradient, and the common questions a fill answers
 * for both kinds: its two colours, its pattern type and whether it is empty. Gradient stops are
 * sorted when the gradient is built, and the colour answers depend on that order because they come
 * from the first and last stop. Other tests pin equality, hashing and the text form of the types.
 */
#include "ZedarIdev/styles/Fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

using namespace zedaridev;

namespace {

const Color fillRed = Color::rgb("FFFF0000");
const Color green = Color::rgb("FF00FF00");
const Color fillBlue = Color::rgb("FF0000FF");

// Builds a linear gradient at 90 degrees with its four edge values at zero, so that tests using it
// vary only the stops. The list is taken by value and moved on into the constructor, which sorts
// it.
GradientFill gradientWith(std::vector<GradientFill::Stop> stops) {
    return GradientFill(GradientFill::Kind::linear, std::move(stops), 90.0, 0.0, 0.0, 0.0, 0.0);
}

} // namespace

TEST(GradientFill, ConstructionSortsStopsStably) {
    // Red at 1.0 moves from the front to the back, while blue and green share position 0.0 and
    // must keep the order they were given in. An unstable sort could swap them and so change which
    // colour comes first.
    const GradientFill fill = gradientWith({{1.0, fillRed}, {0.0, fillBlue}, {0.0, green}});
    ASSERT_EQ(fill.stops.size(), 3u);
    EXPECT_EQ(fill.stops[0].color, fillBlue);
    EXPECT_EQ(fill.stops[1].color, green);
    EXPECT_EQ(fill.stops[2].color, fillRed);
    EXPECT_EQ(fill.degree, 90.0);

    // A position that is not a number sorts after every number instead of breaking the sort.
    const GradientFill withNaN = gradientWith(
        {{std::nan(""), fillRed}, {0.5, green}, {std::nan(""), fillBlue}, {0.0, green}});
    // The input positions NaN, 0.5, NaN, 0.0 become 0.0, 0.5, NaN, NaN. The last two are checked
    // by colour, since NaN never equals itself, and red before blue shows that they keep their
    // given order.
    ASSERT_EQ(withNaN.stops.size(), 4u);
    EXPECT_EQ(withNaN.stops[0].position, 0.0);
    EXPECT_EQ(withNaN.stops[1].position, 0.5);
    EXPECT_EQ(withNaN.stops[2].color, fillRed);
    EXPECT_EQ(withNaN.stops[3].color, fillBlue);
}

TEST(GradientFill, StopsOrderByPositionButCompareColourToo) {
    const GradientFill::Stop a{0.5, fillRed};
    const GradientFill::Stop b{0.5, fillBlue};
    // Ordering looks at the position alone, so neither stop comes before the other, yet they are
    // not equal because their colours differ. Code that needs to know whether two stops are the
    // same must use equality and not infer it from the ordering.
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a <= b && a >= b);
    EXPECT_NE(a, b);
    EXPECT_TRUE((GradientFill::Stop{0.25, fillRed} < b));
    EXPECT_TRUE((b > GradientFill::Stop{0.25, fillRed}));
}

TEST(GradientFill, LinearAndPathConstructors) {
    const GradientFill linear = GradientFill::linear(fillRed, fillBlue, 45.0);
    EXPECT_EQ(linear.kind, GradientFill::Kind::linear);
    EXPECT_EQ(linear.degree, 45.0);
    EXPECT_EQ(linear.stops, (std::vector<GradientFill::Stop>{{0.0, fillRed}, {1.0, fillBlue}}));

    const GradientFill path = GradientFill::path(fillRed, fillBlue, 0.2);
    // One inset is copied to all four edges, and the angle stays at 0.0.
    EXPECT_EQ(path.kind, GradientFill::Kind::path);
    EXPECT_EQ(path.degree, 0.0);
    EXPECT_EQ(path.left, 0.2);
    EXPECT_EQ(path.right, 0.2);
    EXPECT_EQ(path.top, 0.2);
    EXPECT_EQ(path.bottom, 0.2);
    EXPECT_EQ(path.stops.back().color, fillBlue);
}

TEST(Fill, ColoursTypeAndEmptiness) {
    struct Case {
        std::string_view name;
        Fill fill;
        std::optional<Color> primary;
        std::optional<Color> secondary;
        PatternFill::PatternType type;
        bool empty;
    };
    // Only a pattern of type none without colours is empty; a gradient is not, even with no stops.
    // A gradient also reports pattern type none, so that answer alone does not mean there is no
    // fill. Its primary colour is the first stop and its secondary the last, so the single stop at
    // 0.3 gives green for both, and no stops give no colour.
    const Case cases[] = {
        {"none", Fill::none(), std::nullopt, std::nullopt, PatternFill::PatternType::none, true},
        {"default", Fill(), std::nullopt, std::nullopt, PatternFill::PatternType::none, true},
        {"pattern none with colour",
         Fill(PatternFill{PatternFill::PatternType::none, fillRed, std::nullopt}), fillRed,
         std::nullopt, PatternFill::PatternType::none, false},
        {"solid", Fill::solid(green), green, green, PatternFill::PatternType::solid, false},
        {"pattern colours",
         Fill(PatternFill{PatternFill::PatternType::darkGrid, fillRed, fillBlue}), fillRed,
         fillBlue, PatternFill::PatternType::darkGrid, false},
        {"gradient", Fill(gradientWith({{0.0, fillRed}, {0.5, green}, {1.0, fillBlue}})), fillRed,
         fillBlue, PatternFill::PatternType::none, false},
        {"gradient one stop", Fill(gradientWith({{0.3, green}})), green, green,
         PatternFill::PatternType::none, false},
        {"gradient no stops", Fill(gradientWith({})), std::nullopt, std::nullopt,
         PatternFill::PatternType::none, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fill.primaryColor(), c.primary);
        EXPECT_EQ(c.fill.secondaryColor(), c.secondary);
        EXPECT_EQ(c.fill.patternType(), c.type);
        EXPECT_EQ(c.fill.isEmpty(), c.empty);
    }
}

TEST(Fill, PatternAndGradientNeverMatch) {
    const std::hash<Fill> hash;
    EXPECT_EQ(Fill(PatternFill{}), Fill::none());
    EXPECT_EQ(hash(Fill(PatternFill{})), hash(Fill::none()));
    EXPECT_NE(Fill::solid(fillRed), Fill::none());
    // The two report the same missing colours and the same pattern type, so equality has to look
    // at the kind of fill.
    EXPECT_NE(Fill(gradientWith({})), Fill::none());
    // Both sides hold nothing but red, and still the kind keeps them apart.
    EXPECT_NE(Fill::solid(fillRed), Fill(GradientFill::linear(fillRed, fillRed, 0.0)));
    EXPECT_EQ(Fill::solid(fillRed), Fill(PatternFill::solid(fillRed)));
    // patternFill gives a pointer that is set for a pattern, while gradientFill on the same fill
    // is null, so check the pointer when the kind is not known.
    EXPECT_EQ(Fill::solid(fillRed).patternFill()->foregroundColor, fillRed);
    EXPECT_EQ(Fill::solid(fillRed).gradientFill(), nullptr);

    // Positions compare by value: a stop at -0.0 equals one at 0.0 and hashes alike.
    const Fill zero(gradientWith({{0.0, fillRed}}));
    const Fill negativeZero(gradientWith({{-0.0, fillRed}}));
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(hash(zero), hash(negativeZero));
}

TEST(PatternFill, RawTexts) {
    EXPECT_EQ(PatternFill::patternTypeFromString("none"), PatternFill::PatternType::none);
    EXPECT_EQ(PatternFill::patternTypeFromString("gray0625"), PatternFill::PatternType::gray0625);
    EXPECT_EQ(PatternFill::patternTypeFromString("lightTrellis"),
              PatternFill::PatternType::lightTrellis);
    // Matching is case sensitive, and unknown text gives an absent value instead of falling back
    // to none, which is a pattern type in its own right.
    EXPECT_EQ(PatternFill::patternTypeFromString("Solid"), std::nullopt);
    // Casting from int needs enumerators numbered from 0 without gaps, with lightTrellis last. The
    // value printed on failure is the number of the type that did not survive the round trip.
    for (int i = 0; i <= static_cast<int>(PatternFill::PatternType::lightTrellis); ++i) {
        const auto type = static_cast<PatternFill::PatternType>(i);
        EXPECT_EQ(PatternFill::patternTypeFromString(toString(type)), type) << i;
    }
    EXPECT_EQ(toString(GradientFill::Kind::path), "path");
    EXPECT_EQ(GradientFill::kindFromString("linear"), GradientFill::Kind::linear);
    EXPECT_EQ(GradientFill::kindFromString("radial"), std::nullopt);
}
