/*
 * Tests the colour palette offered for text, fills and borders: which swatches it lists, their
 * titles, which one is marked as current, and how a stored colour is shown or made from chosen
 * components. A theme colour is an index with a tint, so its appearance and the tints offered for
 * it depend on the theme passed in. Most checks are tables of cases run against the default theme;
 * a shortened theme shows what happens when an index has no colour.
 */
#include "Tavelle/panels/ExcelColorPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace colorPalette = tavelle::ExcelColorPalette;
using colorPalette::Kind;
using colorPalette::Rgba;
using zedaridev::Color;
using zedaridev::Theme;

/// A theme that lists only its first four colours, so the accents fall back.
Theme fourColourTheme() {
    // Indices 0 to 3 exist and 4 to 9 do not. The first two digits of each text are alpha, the
    // other six the colour.
    return Theme({"FFFFFFFF", "FF000000", "FFE7E6E6", "FF44546A"}, std::nullopt, std::nullopt);
}

/// The titles of the swatches marked as current; at most one is expected.
std::vector<std::string> currentTitles(const std::optional<Color> &current) {
    std::vector<std::string> titles;
    // Collects every match instead of stopping at the first, so two swatches marked for one colour
    // would show up as a second title.
    for (const Color &swatch : colorPalette::paletteSwatches(Theme::defaultTheme()))
        if (colorPalette::isCurrent(swatch, current))
            titles.push_back(colorPalette::swatchTitle(swatch));
    return titles;
}

TEST(ExcelColorPalette, MarksAtMostTheOneSwatchOfTheCurrentColour) {
    struct Case {
        const char *name;
        std::optional<Color> current;
        std::vector<std::string> marked;
    };
    // Tints match within a tolerance: -0.255 is 0.005 from -0.25 and is marked, -0.27 is 0.02 away
    // and is not. RGB texts match whatever their case, but C00000 lacks the alpha digits of
    // FFC00000 and marks nothing.
    const Case cases[] = {
        {"accent darker 25", Color::theme(4, -0.25), {"Accent 1, Darker 25%"}},
        {"tint within 0.01", Color::theme(4, -0.255), {"Accent 1, Darker 25%"}},
        {"tint 0.02 away", Color::theme(4, -0.27), {}},
        {"top row", Color::theme(0, 0.0), {"Background 1"}},
        {"rgb with lower-case alpha", Color::rgb("ffc00000"), {"Dark Red"}},
        {"six digits only", Color::rgb("C00000"), {}},
        {"absent", std::nullopt, {}},
        {"automatic", Color::automatic(), {}},
        {"indexed red", Color::indexed(2), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(currentTitles(c.current), c.marked);
    }
}

TEST(ExcelColorPalette, DisplayColourFallsBackByKind) {
    const Rgba black{0, 0, 0, 255};
    // The two fallbacks: text and borders without a usable colour show black, while a fill shows
    // nothing. Absent, automatic, unreadable and out-of-range colours all end here.
    const Rgba transparent{0, 0, 0, 0};
    struct Case {
        const char *name;
        Kind kind;
        std::optional<Color> color;
        Theme theme;
        Rgba shown;
    };
    const Case cases[] = {
        {"absent text", Kind::text, std::nullopt, Theme::defaultTheme(), black},
        {"absent fill", Kind::fill, std::nullopt, Theme::defaultTheme(), transparent},
        {"automatic fill", Kind::fill, Color::automatic(), Theme::defaultTheme(), transparent},
        {"automatic border", Kind::border, Color::automatic(), Theme::defaultTheme(), black},
        {"indexed in range", Kind::text, Color::indexed(2), Theme::defaultTheme(), {255, 0, 0}},
        {"indexed past the palette", Kind::fill, Color::indexed(66), Theme::defaultTheme(),
         transparent},
        {"hash and lower case",
         Kind::text,
         Color::rgb("#1f4e79"),
         Theme::defaultTheme(),
         {0x1F, 0x4E, 0x79}},
        {"alpha digits ignored",
         Kind::fill,
         Color::rgb("00C00000"),
         Theme::defaultTheme(),
         {0xC0, 0, 0}},
        {"not hex", Kind::text, Color::rgb("xyz"), Theme::defaultTheme(), black},
        {"empty text", Kind::fill, Color::rgb(""), Theme::defaultTheme(), transparent},
        {"theme accent", Kind::text, Color::theme(4), Theme::defaultTheme(), {0x44, 0x72, 0xC4}},
        {"accent missing from theme", Kind::fill, Color::theme(4), fourColourTheme(), transparent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colorPalette::displayColor(c.kind, c.color, c.theme), c.shown);
    }
}

TEST(ExcelColorPalette, EachThemeColumnTakesTheBandOfItsOwnLightness) {
    // Default theme: white darkens, black lightens, E7E6E6 darkens further, the rest middle.
    const std::array<double, 10> defaultFirst = {-0.05, 0.5, -0.1, 0.8, 0.8,
                                                 0.8,   0.8, 0.8,  0.8, 0.8};
    // The tints of the fifth and last row, one for each of the ten theme columns. Black is still
    // lightened here, by 0.05, while the middle colours have passed from lighter to darker.
    const std::array<double, 10> defaultLast = {-0.5, 0.05, -0.9, -0.5, -0.5,
                                                -0.5, -0.5, -0.5, -0.5, -0.5};
    EXPECT_EQ(colorPalette::tintRow(Theme::defaultTheme(), 1), defaultFirst);
    EXPECT_EQ(colorPalette::tintRow(Theme::defaultTheme(), 5), defaultLast);
    // Missing accents count as black, so they lighten.
    const std::array<double, 10> fourFirst = {-0.05, 0.5, -0.1, 0.8, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    // Column 3 has its own colour, 44546A, and keeps the middle band's 0.8; columns 4 to 9 are
    // missing and take black's 0.5.
    EXPECT_EQ(colorPalette::tintRow(fourColourTheme(), 1), fourFirst);
    // A very dark but not black base (1A1A1A, L ≈ 0.1) uses the 0.01 … 0.2 band.
    const Theme dark({"FF1A1A1A"}, std::nullopt, std::nullopt);
    // 1A is 26, and 26 / 255 is about 0.1, inside that band. Only column 0 is looked at, since
    // this theme lists no other colour.
    EXPECT_EQ(colorPalette::tintRow(dark, 2)[0], 0.75);

    const std::vector<Color> swatches = colorPalette::paletteSwatches(Theme::defaultTheme());
    // Ten untinted theme colours, five rows of ten tints and ten standard colours make 70.
    ASSERT_EQ(swatches.size(), 70u);
    EXPECT_EQ(swatches[4], Color::theme(4, 0.0));
    // Skips the untinted row and three tint rows, then takes column 4: index 44, in the fourth
    // tint row.
    EXPECT_EQ(swatches[10 + 3 * 10 + 4], Color::theme(4, -0.25));
    EXPECT_EQ(swatches[60], Color::rgb("FFC00000"));
    EXPECT_EQ(swatches[69], Color::rgb("FF7030A0"));
}

TEST(ExcelColorPalette, SwatchTitles) {
    struct Case {
        Color color;
        std::string title;
    };
    // A tint is shown as a whole percentage, so 0.125 becomes 13%. Theme index 10 is past the ten
    // columns and has no title. An RGB colour that is no standard one is titled with its own text,
    // and so is 00B050, which without alpha digits is not taken for Green.
    const Case cases[] = {
        {Color::theme(4, 0.8), "Accent 1, Lighter 80%"},
        {Color::theme(0, -0.05), "Background 1, Darker 5%"},
        {Color::theme(5, 0.0), "Accent 2"},
        {Color::theme(1, 0.125), "Text 1, Lighter 13%"},
        {Color::theme(10, 0.0), ""},
        {Color::rgb("ff00b050"), "Green"},
        {Color::rgb("FF123456"), "FF123456"},
        {Color::rgb("00B050"), "00B050"},
        {Color::automatic(), ""},
        {Color::indexed(3), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(colorPalette::swatchTitle(c.color), c.title);
    }
}

TEST(ExcelColorPalette, ChosenComponentsBecomeOpaqueUpperCaseRgb) {
    // Comparisons with NaN are false, so limiting a value to the range 0 to 1 by comparing does
    // not catch it; the last case expects it to count as 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double red, green, blue;
        const char *text;
    };
    // Each component is limited to 0 to 1, multiplied by 255 and rounded: 0.5 gives 127.5 and so
    // 80, 0.25 gives 63.75 and so 40, and 0.999 gives 254.7 and so FF. Cutting off the fraction
    // would give 7F, 3F and FE instead.
    const Case cases[] = {
        {0.5, 0.25, 1.0, "FF8040FF"},
        {0.0, 0.0, 0.0, "FF000000"},
        {0.999, 0.2, 0.0, "FFFF3300"},
        {1.5, -0.2, nan, "FFFF0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(colorPalette::hexColor(c.red, c.green, c.blue), Color::rgb(c.text));
    }
}

} // namespace
