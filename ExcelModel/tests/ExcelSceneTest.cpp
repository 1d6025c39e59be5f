/*
 * Pins the default values of the scene's cell styles and shapes, and the texts that stand for
 * alignments and chart kinds. The defaults matter because code that builds a scene may set just
 * the fields it needs and rely on the rest. The text tests convert each value to its string and
 * back, then check that near misses are refused. The move guarantees are checked at compile time,
 * so breaking one stops the build instead of failing a test.
 */
#include "ExcelModel/ExcelScene.h"

#include <gtest/gtest.h>

#include <string_view>
#include <type_traits>
#include <vector>

namespace {

using namespace excelmodel;

// A growing `std::vector` moves its elements only if the move cannot throw; otherwise it copies
// those that can be copied. A new member with a throwing move would trip these assertions.
static_assert(std::is_nothrow_move_constructible_v<ExcelScene>);
static_assert(std::is_nothrow_move_constructible_v<ExcelSceneCell>);

void expectDefaultSide(const ExcelBorderSide &side) {
    EXPECT_EQ(side.width, 0);
    EXPECT_EQ(side.color, ExcelColor::black());
    EXPECT_TRUE(side.dash.empty());
    EXPECT_FALSE(side.doubleLine);
}

TEST(ExcelCellStyleDefault, IsCalibriElevenBlackLeftAndBottom) {
    const ExcelCellStyle style;
    EXPECT_EQ(style.font.name, "Calibri");
    EXPECT_EQ(style.font.size, 11);
    EXPECT_FALSE(style.font.bold || style.font.italic || style.font.underline
                 || style.font.strikethrough);
    EXPECT_EQ(style.font.color, ExcelColor::black());
    EXPECT_EQ(style.font.baselineOffset, 0);
    EXPECT_TRUE(style.fill.isNone());
    // Pointers keep the list from copying the sides. The diagonal is held to the same defaults as
    // the four edges, and its two direction flags are checked separately below.
    for (const ExcelBorderSide *side :
         {&style.borders.left, &style.borders.right, &style.borders.top, &style.borders.bottom,
          &style.borders.diagonal})
        expectDefaultSide(*side);
    EXPECT_FALSE(style.borders.diagonalUp || style.borders.diagonalDown);
    EXPECT_EQ(style.horizontal, ExcelHorizontalAlignment::left);
    EXPECT_EQ(style.vertical, ExcelVerticalAlignment::bottom);
    EXPECT_FALSE(style.wrapsText || style.shrinksToFit);
    EXPECT_EQ(style.indent, 0);
    EXPECT_EQ(style.rotation, 0);
}

// Passes the constructor's six arguments and expects the remaining fields to keep their defaults.
// Text is centred both ways here, unlike a cell's left and bottom.
TEST(ExcelSceneShapeInit, SixFieldsAndDefaultsForTheRest) {
    ExcelBorderSide outline{1.5, ExcelColor::fromHex("336699"), {}, false};
    const ExcelSceneShape shape(Rect{10, 20, 30, 40}, "ellipse", "Note", ExcelFont(),
                                ExcelColor::white(), outline);
    EXPECT_EQ(shape.rect, (Rect{10, 20, 30, 40}));
    EXPECT_EQ(shape.geometry, "ellipse");
    EXPECT_EQ(shape.text, "Note");
    EXPECT_EQ(shape.fill, ExcelColor::white());
    EXPECT_EQ(shape.outline.width, 1.5);
    const ExcelTransform p = shape.placement;
    // The identity transform: (x, y) maps to (1·x + 0·y + 0, 0·x + 1·y + 0). Gathering the fields
    // into vectors compares all six at once and prints them together on a failure.
    EXPECT_EQ(std::vector<double>({p.a, p.b, p.c, p.d, p.tx, p.ty}),
              std::vector<double>({1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(shape.rotation, 0);
    EXPECT_FALSE(shape.flipH || shape.flipV);
    EXPECT_TRUE(shape.runs.empty());
    EXPECT_EQ(shape.horizontal, ExcelHorizontalAlignment::center);
    EXPECT_EQ(shape.vertical, ExcelVerticalAlignment::center);
    EXPECT_EQ(shape.insets, std::vector<double>({5, 3, 5, 3}));
    EXPECT_FALSE(shape.clipsTextVertically) << "text overflows a shape unless its body clips it";
    EXPECT_EQ(shape.head, "none");
    EXPECT_EQ(shape.tail, "none");
    EXPECT_TRUE(shape.gradient.isNone());
}

TEST(ExcelSceneRawText, RoundTripsAndIsCaseSensitive) {
    // These alignments are listed by hand, so a new one has to be added here to be covered; chart
    // kinds come from `allKinds`.
    for (const auto alignment :
         {ExcelHorizontalAlignment::left, ExcelHorizontalAlignment::center,
          ExcelHorizontalAlignment::right, ExcelHorizontalAlignment::justified,
          ExcelHorizontalAlignment::distributed, ExcelHorizontalAlignment::fill})
        EXPECT_EQ(horizontalAlignmentFromString(toString(alignment)), alignment);
    for (const auto alignment : {ExcelVerticalAlignment::top, ExcelVerticalAlignment::center,
                                 ExcelVerticalAlignment::bottom})
        EXPECT_EQ(verticalAlignmentFromString(toString(alignment)), alignment);
    for (const auto kind : ExcelSceneChart::allKinds)
        EXPECT_EQ(chartKindFromString(toString(kind)), kind);
    // A round trip alone would still pass if both directions agreed on a different spelling, so
    // two texts are fixed literally.
    EXPECT_EQ(toString(ExcelHorizontalAlignment::justified), "justified");
    EXPECT_EQ(toString(ExcelSceneChart::Kind::pie), "pie");

    // Parsing neither folds case nor trims spaces; a refused text gives an empty optional, not a
    // default alignment.
    for (const std::string_view text : {"Center", "CENTER", " center", "general", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(horizontalAlignmentFromString(text));
        EXPECT_FALSE(verticalAlignmentFromString(text));
    }
    EXPECT_FALSE(chartKindFromString("Pie"));
}

} // namespace
