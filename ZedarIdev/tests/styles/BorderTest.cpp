/*
 * Checks how a border value is built, merged, compared, hashed and how its line styles are read
 * from and written to text. A side holds an optional style and an optional colour, each absent or
 * present on its own, and the merge and equality tests rest on that. The tests share only two
 * constant colours and build everything else locally, so they do not depend on the order they run
 * in.
 */
#include "ZedarIdev/styles/Border.h"

#include <gtest/gtest.h>

using namespace zedaridev;

namespace {

const Color red = Color::rgb("FFFF0000");
const Color blue = Color::rgb("FF0000FF");

} // namespace

TEST(Border, DefaultAndAllSides) {
    EXPECT_EQ(Border{}, Border::defaultBorder());
    EXPECT_TRUE(Border::defaultBorder().outline);
    EXPECT_FALSE(Border::defaultBorder().diagonalUp || Border::defaultBorder().diagonalDown);
    EXPECT_EQ(Border::defaultBorder().left, Side{});

    const Border all = Border::allSides(Side::Style::thin, red);
    for (const Side *side : {&all.left, &all.right, &all.top, &all.bottom})
        EXPECT_EQ(*side, (Side{Side::Style::thin, red}));
    // The four outer edges get the line, but the diagonal stays an empty side and both diagonal
    // flags stay off.
    EXPECT_EQ(all.diagonal, Side{});
    EXPECT_TRUE(all.outline);
    EXPECT_FALSE(all.diagonalUp || all.diagonalDown);
}

TEST(Border, MergedOverCompletesEachSideSeparately) {
    Border own;
    own.left = {Side::Style::thin, std::nullopt}; // style kept, colour taken
    own.right = {std::nullopt, red};              // colour kept, style taken
    own.top = {};                                 // all taken
    own.bottom = {Side::Style::dashed, red};      // nothing taken
    own.diagonal = {std::nullopt, std::nullopt};  // other has nothing either
    // Flags are plain booleans with no unset state, so the merge joins them with OR. Here outline
    // is false in own and true in other and comes out true, which means a false flag cannot switch
    // off a true one beneath it.
    own.outline = false;
    own.diagonalUp = true;

    Border other;
    other.left = {Side::Style::thick, Color::black()};
    other.right = {Side::Style::doubleLine, blue};
    other.top = {Side::Style::hair, blue};
    other.bottom = {Side::Style::thick, blue};
    other.outline = true;
    other.diagonalDown = true;

    const Border merged = own.mergedOver(other);
    EXPECT_EQ(merged.left, (Side{Side::Style::thin, Color::black()}));
    EXPECT_EQ(merged.right, (Side{Side::Style::doubleLine, red}));
    EXPECT_EQ(merged.top, (Side{Side::Style::hair, blue}));
    EXPECT_EQ(merged.bottom, (Side{Side::Style::dashed, red}));
    EXPECT_EQ(merged.diagonal, Side{});
    EXPECT_TRUE(merged.outline);
    EXPECT_TRUE(merged.diagonalUp);
    EXPECT_TRUE(merged.diagonalDown);

    // A false flag in both stays false.
    Border plain;
    plain.outline = false;
    EXPECT_FALSE(plain.mergedOver(plain).outline);
}

TEST(Border, EqualityAndHashCoverEverySide) {
    const std::hash<Border> hash;
    Border a;
    Border b;
    b.diagonal.color = red;
    EXPECT_NE(a, b);
    b.diagonal.color.reset();
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));
    // Moving a line from one side to another must change the value and, in practice, the hash.
    a.left.style = Side::Style::thin;
    b.right.style = Side::Style::thin;
    // Both borders hold one thin line and differ only in where it sits, so a hash that mixed the
    // sides without regard to position would give the same result for both.
    EXPECT_NE(a, b);
    EXPECT_NE(hash(a), hash(b));
}

TEST(Side, RawTexts) {
    EXPECT_EQ(Side::styleFromString("thin"), Side::Style::thin);
    EXPECT_EQ(Side::styleFromString("double"), Side::Style::doubleLine);
    EXPECT_EQ(toString(Side::Style::doubleLine), "double");
    EXPECT_EQ(Side::styleFromString("slantDashDot"), Side::Style::slantDashDot);
    EXPECT_EQ(Side::styleFromString("Thin"), std::nullopt);
    // There is no enumerator for "none": a side without a line is expressed by an absent style.
    EXPECT_EQ(Side::styleFromString("none"), std::nullopt);
    EXPECT_EQ(Side::styleFromString("doubleLine"), std::nullopt);
    // The loop relies on the enumerators running from 0 without gaps and on slantDashDot being the
    // last one. A style added after it would go untested until this bound is moved.
    for (int i = 0; i <= static_cast<int>(Side::Style::slantDashDot); ++i) {
        const auto style = static_cast<Side::Style>(i);
        EXPECT_EQ(Side::styleFromString(toString(style)), style) << i;
    }
}
