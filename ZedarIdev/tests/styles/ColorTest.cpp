/*
 * Checks how colours are normalised from text, built in their different kinds, compared and
 * hashed, and looked up in the default indexed palette. Text goes through normalizeHexColor when
 * it enters by fromHex, while rgb stores it as given, so the two routes can give unequal colours
 * for the same input. The palette entries are held to the same normal form.
 */
#include "ZedarIdev/styles/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

using namespace zedaridev;

TEST(NormalizeHexColor, TrimsUpperCasesAndAddsAlpha) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::string_view normal;
    };
    const Case cases[] = {
        {"six digits get opaque alpha", "#00ff00", "FF00FF00"},
        {"runs of # trimmed on both ends", "##abcdef#", "FFABCDEF"},
        {"five characters kept as they are", "12345", "12345"},
        {"inner # stays, seven characters", "#a#bcdef", "A#BCDEF"},
        {"empty stays empty", "", ""},
        {"only # gives empty", "###", ""},
        {"three digits not expanded", "fff", "FFF"},
        {"eight digits keep their alpha", "80ff0000", "80FF0000"},
        {"not checked for hex digits", "xyzxyz", "FFXYZXYZ"},
        // Non-ASCII text counts grapheme clusters, not bytes.
        {"accented letter is one character", "abcde\u00e9", "FFABCDE\u00c9"},
        {"combining mark joins its letter", "#e\u0301abcde#", "FFE\u0301ABCDE"},
        {"full upper case may lengthen", "abcd\u00df", "FFABCDSS"},
        {"CR LF is one character", "abcde\r\n", "FFABCDE\r\n"},
        {"lone CR counts", "abcd\r", "ABCD\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizeHexColor(c.text), c.normal);
        EXPECT_EQ(Color::fromHex(c.text), Color::rgb(std::string(c.normal)));
    }
}

TEST(Color, RgbBuiltDirectlyIsNotNormalised) {
    // fromHex turns ff0000 into FFFF0000, while rgb keeps the six lower-case digits. Comparison is
    // on the stored text, so case matters too.
    EXPECT_NE(Color::rgb("ff0000"), Color::fromHex("ff0000"));
    EXPECT_NE(Color::rgb("ff000000"), Color::rgb("FF000000"));
    EXPECT_EQ(Color::black(), Color::rgb("FF000000"));
    EXPECT_EQ(Color::white(), Color::rgb("FFFFFFFF"));
    // The assertion ends the test on a null pointer before the next line dereferences it.
    ASSERT_NE(Color::rgb("ff0000").asRgb(), nullptr);
    EXPECT_EQ(Color::rgb("ff0000").asRgb()->text, "ff0000");
}

TEST(Color, EqualityAndHashComparePayloadByValue) {
    const std::hash<Color> hash;
    const Color zero = Color::theme(1, 0.0);
    const Color negativeZero = Color::theme(1, -0.0);
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(hash(zero), hash(negativeZero));

    EXPECT_NE(zero, Color::theme(1, 0.1));
    EXPECT_NE(zero, Color::theme(2, 0.0));
    EXPECT_NE(zero, Color::indexed(1));
    EXPECT_NE(Color::indexed(1), Color::indexed(2));
    EXPECT_EQ(Color::automatic(), Color::automatic());
    // The automatic colour is a kind of its own and not another spelling of index 0.
    EXPECT_NE(Color::automatic(), Color::indexed(0));

    // A tint that is not a number equals nothing, itself included.
    const Color notANumber = Color::theme(1, std::nan(""));
    // As a result, a colour with such a tint cannot be found again in a hash set or map that holds
    // it.
    EXPECT_NE(notANumber, notANumber);
}

TEST(Color, KindsAndAccessorsMatchTheCase) {
    const Color theme = Color::theme(4, -0.25);
    EXPECT_EQ(theme.kind(), Color::Kind::theme);
    ASSERT_NE(theme.asTheme(), nullptr);
    EXPECT_EQ(theme.asTheme()->index, 4);
    EXPECT_EQ(theme.asTheme()->tint, -0.25);
    // An accessor for a kind the colour does not hold returns null, so callers can test the
    // pointer instead of checking kind first.
    EXPECT_EQ(theme.asRgb(), nullptr);
    EXPECT_EQ(theme.asIndexed(), nullptr);
    EXPECT_EQ(Color::indexed(64).asIndexed()->index, 64);
    EXPECT_TRUE(Color::automatic().isAutomatic());
    EXPECT_EQ(Color::rgb("x").kind(), Color::Kind::rgb);
}

TEST(Color, DefaultIndexedPalette) {
    const auto &palette = Color::defaultIndexedColors();
    struct Case {
        std::size_t index;
        std::string_view argb;
    };
    // Index 65 is read without a bounds check, so the palette must have at least 66 entries.
    // Different indexes may share a colour, as 0, 8 and 64 do with black.
    const Case cases[] = {{0, "FF000000"},  {1, "FFFFFFFF"},  {2, "FFFF0000"},  {8, "FF000000"},
                          {16, "FF800000"}, {22, "FFC0C0C0"}, {24, "FF9999FF"}, {39, "FF0000FF"},
                          {40, "FF00CCFF"}, {55, "FF969696"}, {63, "FF333333"}, {64, "FF000000"},
                          {65, "FFFFFFFF"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(palette[c.index], c.argb);
    }
    // An entry passes only if normalising leaves it unchanged, so lower case, a leading # or six
    // digits without alpha would fail here.
    for (const auto &entry : palette)
        EXPECT_EQ(normalizeHexColor(entry), entry) << entry;
}
