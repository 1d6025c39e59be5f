/*
 * Checks how a colour is lightened or darkened by a tint and how a theme stores and looks up its
 * palette. Colours enter as text in several spellings and leave as eight uppercase hex digits,
 * alpha first, when they can be read as a colour. Theme lookups take an index and a tint and give
 * the tinted colour, or nothing when the index is outside the palette.
 */
#include "ZedarIdev/styles/Theme.h"

#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>

using namespace zedaridev;

TEST(ColorApplyingTint, KnownColours) {
    struct Case {
        std::string_view name;
        std::string_view color;
        double tint;
        std::string_view tinted;
    };
    // The expected values fit a change of lightness alone: pure red has lightness 0.5, a tint of
    // 0.5 moves it halfway to white, 0.75, and the channels become FF8080. A negative tint scales
    // lightness down, so grey 128 at -0.5 gives 64, hex 40.
    const Case cases[] = {
        {"zero tint", "FF4472C4", 0.0, "FF4472C4"},
        {"zero tint still normalises", "4472c4", 0.0, "FF4472C4"},
        {"negative zero tint", "4472c4", -0.0, "FF4472C4"},
        {"short text untinted", "FFF", 0.5, "FFF"},
        {"not hex untinted", "FFGG0000", 0.5, "FFGG0000"},
        {"black lightened half, 127.5 rounds up", "FF000000", 0.5, "FF808080"},
        {"white darkened half", "FFFFFFFF", -0.5, "FF808080"},
        {"alpha kept", "80FF0000", 0.5, "80FF8080"},
        {"accent 1 lighter 40%", "FF4472C4", 0.3999, "FF8FAADC"},
        {"accent 1 darker 25%", "FF4472C4", -0.249977111117893, "FF2F5597"},
        {"accent 2 lighter 80%", "FFED7D31", 0.799981688894314, "FFFBE5D6"},
        {"full darkening", "FF4472C4", -1.0, "FF000000"},
        {"full lightening", "FF4472C4", 1.0, "FFFFFFFF"},
        {"grey has no hue", "FF808080", -0.5, "FF404040"},
        {"green hue branch", "FF00FF00", -0.5, "FF008000"},
        {"blue hue branch", "#0000ff", 0.5, "FF8080FF"},
        // Tints beyond -1 and 1 are not clamped by callers; the channels still stay in range.
        {"tint far above one", "FF4472C4", 5.0, "FFFFFFFF"},
        {"tint far below minus one", "FF4472C4", -5.0, "FF000000"},
        {"huge tint", "FF4472C4", 1e308, "FFFFFFFF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colorApplyingTint(c.color, c.tint), c.tinted);
    }
}

TEST(ColorApplyingTint, NonFiniteTintLeavesColourUntinted) {
    const double tints[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (double tint : tints) {
        SCOPED_TRACE(tint);
        // The colour is still normalised, so skipping the tint must not mean returning the input
        // text.
        EXPECT_EQ(colorApplyingTint("4472c4", tint), "FF4472C4");
    }
}

TEST(Theme, DefaultPaletteAndFonts) {
    const Theme &theme = Theme::defaultTheme();
    // The order matters, since colours are referred to by their index in this list.
    const std::vector<std::string> expected = {"FFFFFFFF", "FF000000", "FFE7E6E6", "FF44546A",
                                               "FF4472C4", "FFED7D31", "FFA5A5A5", "FFFFC000",
                                               "FF5B9BD5", "FF70AD47", "FF0563C1", "FF954F72"};
    EXPECT_EQ(theme.colors(), expected);
    EXPECT_EQ(theme.majorFont(), "Calibri Light");
    EXPECT_EQ(theme.minorFont(), "Calibri");

    // The default font's colour is theme 1, dark 1.
    const auto &fontColor = Font::defaultFont().color->asTheme();
    // Stops the test here if the colour is no theme reference, because the next line reads through
    // the pointer.
    ASSERT_NE(fontColor, nullptr);
    EXPECT_EQ(theme.tintedColor(fontColor->index, fontColor->tint), "FF000000");
}

TEST(Theme, TintedColorLooksUpInRange) {
    const Theme &theme = Theme::defaultTheme();
    EXPECT_EQ(theme.tintedColor(4, 0.3999), "FF8FAADC");
    EXPECT_EQ(theme.tintedColor(11, 0.0), "FF954F72");
    // The palette has twelve colours, so 11 is the last index.
    EXPECT_EQ(theme.tintedColor(12, 0.0), std::nullopt);
    EXPECT_EQ(theme.tintedColor(-1, 0.0), std::nullopt);
    // Cut to 32 bits this value would be 0, a valid index, so the range check must come before any
    // narrowing.
    EXPECT_EQ(theme.tintedColor(std::numeric_limits<std::int64_t>::min(), 0.0), std::nullopt);
    EXPECT_EQ(Theme().tintedColor(0, 0.0), std::nullopt);
}

TEST(Theme, ColoursAreAlwaysNormalised) {
    Theme theme({"ffffff", "#000000"}, std::nullopt, std::nullopt);
    EXPECT_EQ(theme.colors(), (std::vector<std::string>{"FFFFFFFF", "FF000000"}));

    theme.setColors({"#abcdef", "80ff0000", "fff"});
    EXPECT_EQ(theme.colors(), (std::vector<std::string>{"FFABCDEF", "80FF0000", "FFF"}));

    // The callback edits the list in place, and normalising has to follow it; both leading marks
    // are dropped.
    theme.modifyColors([](std::vector<std::string> &colors) { colors.push_back("##123456"); });
    EXPECT_EQ(theme.colors().back(), "FF123456");

    // Assigned in any spelling, equal palettes make equal themes with equal hashes.
    Theme other({"#ABCDEF", "80FF0000", "FFF", "123456"}, std::nullopt, std::nullopt);
    EXPECT_EQ(theme, other);
    EXPECT_EQ(std::hash<Theme>{}(theme), std::hash<Theme>{}(other));
    // A missing font name is not the same as the default name spelled out.
    other.setMinorFont("Calibri");
    EXPECT_NE(theme, other);
}
