/*
 * Checks styles that carry only the parts they mean to change, where each part or font field may
 * be absent. The main rule is that absent differs from present, even when the present part is
 * empty or holds default values. Emptiness, equality and hash are all tested against that rule,
 * along with the shortcut that builds a style from a fill colour and a font colour.
 */
#include "ZedarIdev/styles/DifferentialStyle.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zedaridev;

namespace {

const Color dxfRed = Color::rgb("FFFF0000");
const Color dxfBlue = Color::rgb("FF0000FF");

} // namespace

TEST(DifferentialStyle, PresentPartsCountEvenWhenEmpty) {
    EXPECT_TRUE(DifferentialStyle{}.isEmpty());
    EXPECT_TRUE(DifferentialFont{}.isEmpty());

    DifferentialStyle withEmptyFont;
    withEmptyFont.font = DifferentialFont{};
    EXPECT_FALSE(withEmptyFont.isEmpty());
    // The font itself is empty while the style holding it is not, because the style looks only at
    // whether the part is there and does not ask the part.
    EXPECT_TRUE(withEmptyFont.font->isEmpty());
    EXPECT_NE(withEmptyFont, DifferentialStyle{});
    EXPECT_NE(std::hash<DifferentialStyle>{}(withEmptyFont),
              std::hash<DifferentialStyle>{}(DifferentialStyle{}));

    // Protection has default values rather than absent ones, yet its presence alone makes the
    // style non-empty.
    DifferentialStyle withDefaultProtection;
    withDefaultProtection.protection = Protection{};
    EXPECT_FALSE(withDefaultProtection.isEmpty());
}

TEST(DifferentialStyle, FromColors) {
    const DifferentialStyle fillOnly = DifferentialStyle::fromColors(dxfRed, std::nullopt);
    ASSERT_TRUE(fillOnly.fill.has_value());
    // The fill colour, which is the first argument, goes into both the foreground and the
    // background of a solid pattern.
    EXPECT_EQ(*fillOnly.fill, Fill(PatternFill{PatternFill::PatternType::solid, dxfRed, dxfRed}));
    EXPECT_FALSE(fillOnly.font.has_value());

    const DifferentialStyle fontOnly = DifferentialStyle::fromColors(std::nullopt, dxfBlue);
    ASSERT_TRUE(fontOnly.font.has_value());
    DifferentialFont expectedFont;
    expectedFont.color = dxfBlue;
    EXPECT_EQ(*fontOnly.font, expectedFont);
    EXPECT_FALSE(fontOnly.fill.has_value());

    const DifferentialStyle both = DifferentialStyle::fromColors(dxfRed, dxfBlue);
    EXPECT_TRUE(both.fill && both.font);
    EXPECT_FALSE(both.border || both.numberFormat || both.alignment || both.protection);

    // With neither colour given, no empty font or fill is left behind, since either would make the
    // style non-empty.
    EXPECT_TRUE(DifferentialStyle::fromColors(std::nullopt, std::nullopt).isEmpty());
}

TEST(DifferentialFont, SwitchesHaveThreeStates) {
    const std::hash<DifferentialFont> hash;
    DifferentialFont unset;
    DifferentialFont off;
    // An explicit false is stored as a value apart from unset, so testing only whether bold is
    // true would merge two of the three states.
    off.bold = false;
    DifferentialFont on;
    on.bold = true;
    EXPECT_NE(unset, off);
    EXPECT_NE(off, on);
    EXPECT_NE(hash(unset), hash(off));
    EXPECT_NE(hash(off), hash(on));

    // The same switch set on another field is a different value.
    DifferentialFont italicOff;
    italicOff.italic = false;
    EXPECT_NE(off, italicOff);
    EXPECT_NE(hash(off), hash(italicOff));
}

TEST(DifferentialFont, SizeComparesByValue) {
    DifferentialFont a;
    DifferentialFont b;
    a.size = 11.0;
    b.size = 11.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DifferentialFont>{}(a), std::hash<DifferentialFont>{}(b));
    // The two zeros differ in their sign bit but are equal as numbers, so the hash has to treat
    // them as one value.
    a.size = 0.0;
    b.size = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DifferentialFont>{}(a), std::hash<DifferentialFont>{}(b));
    a.size = std::nan("");
    b.size = std::nan("");
    // NaN is unequal to itself, so two fonts with this size differ even though they were set in
    // the same way.
    EXPECT_NE(a, b);

    DifferentialFont underlined = b;
    underlined.underline = Font::Underline::doubleLine;
    DifferentialFont raised = b;
    raised.verticalAlignment = Font::VerticalAlignment::superscript;
    EXPECT_NE(underlined, raised);
}
