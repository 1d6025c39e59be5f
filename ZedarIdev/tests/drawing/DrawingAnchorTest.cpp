/*
 * Checks the values that place a drawing on a sheet: markers, the three kinds of anchor and the
 * transform. Markers count columns and rows from 0 and cells count from 1, so the conversion is
 * tested at both ends of the sheet and at the integer limits. Anchors are then sorted into those
 * that need simplification and those that do not. The last two tests tie equality and hashing
 * together, with attention to values that are absent as opposed to zero.
 */
#include "ZedarIdev/drawing/DrawingAnchor.h"

#include "ZedarIdev/drawing/DrawingTransform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

using namespace zedaridev;

using Marker = DrawingAnchor::Marker;

TEST(DrawingAnchorMarker, ConvertsToAndFromCells) {
    const Marker a1(CellRef(1, 1), 0, 0);
    EXPECT_EQ(a1, Marker(0, 0, 0, 0));
    EXPECT_EQ(a1.cell(), CellRef(1, 1));
    // The argument order differs between the types: `CellRef` takes the row first, `Marker` the
    // column first. Row 12, column 2 therefore becomes column 1, row 11, and the offsets 7 and 9
    // pass through unchanged.
    EXPECT_EQ(Marker(CellRef(12, 2), 7, 9), Marker(1, 11, 7, 9));
    // An absurd address never wraps when made 0-based.
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // Both coordinates end up outside the sheet, so asking for the cell gives nothing. A plain
    // subtraction of 1 from the lowest value would overflow a signed integer, which is undefined
    // behaviour in C++.
    EXPECT_EQ(Marker(CellRef(lowest, lowest), 0, 0).cell(), std::nullopt);

    struct Case {
        std::string_view name;
        std::int64_t column;
        std::int64_t row;
        std::optional<CellRef> cell;
    };
    // Valid columns are 0 to 16,383 and valid rows 0 to 1,048,575, so one step past either end
    // gives no cell. The largest values show that the range has to be checked before 1 is added,
    // as the addition would overflow.
    const Case cases[] = {
        {"last cell of the sheet", 16'383, 1'048'575, CellRef(1'048'576, 16'384)},
        {"column past XFD", 16'384, 0, std::nullopt},
        {"row past the last", 0, 1'048'576, std::nullopt},
        {"negative column", -1, 0, std::nullopt},
        {"negative row", 0, -1, std::nullopt},
        {"largest values", std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::max(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Offsets play no part.
        EXPECT_EQ(Marker(c.column, c.row, -5, 1'000'000).cell(), c.cell);
    }
}

TEST(DrawingAnchor, NeedsSimplificationWhenEditablePlacementsCannotReproduceIt) {
    // 914,400 EMU make an inch, so 9,525 EMU are one pixel at 96 pixels per inch.
    constexpr std::int64_t pixel = 9'525;
    const Marker origin(0, 0, 0, 0);
    const Marker corner(3, 4, 0, 0);
    struct Case {
        std::string_view name;
        DrawingAnchor anchor;
        bool needsSimplification;
        bool plainTwoCell;
    };
    // A one-cell anchor passes only with zero offsets and a size in whole pixels: 952,500 is 100
    // pixels, while 952,501 leaves a remainder of 1. Negative multiples count as whole, since
    // -9,525 divides evenly. A two-cell anchor needs zero offsets at both ends and an `editAs`
    // that is absent or exactly "twoCell". An absolute anchor passes even with values that are not
    // whole pixels.
    const Case cases[] = {
        {"one cell, whole pixels", DrawingAnchor::oneCell(origin, 100 * pixel, 20 * pixel), false,
         false},
        {"one cell, one EMU wider", DrawingAnchor::oneCell(origin, 100 * pixel + 1, 20 * pixel),
         true, false},
        {"one cell, height not whole pixels",
         DrawingAnchor::oneCell(origin, 100 * pixel, 20 * pixel - 1), true, false},
        {"one cell, row offset 1", DrawingAnchor::oneCell(Marker(0, 0, 0, 1), pixel, pixel), true,
         false},
        {"one cell, column offset", DrawingAnchor::oneCell(Marker(0, 0, 5, 0), pixel, pixel), true,
         false},
        {"one cell, negative whole pixels", DrawingAnchor::oneCell(origin, -pixel, 0), false,
         false},
        {"two cell, no editAs", DrawingAnchor::twoCell(origin, corner), false, true},
        {"two cell, editAs twoCell", DrawingAnchor::twoCell(origin, corner, "twoCell"), false,
         true},
        {"two cell, editAs oneCell", DrawingAnchor::twoCell(origin, corner, "oneCell"), true,
         false},
        {"two cell, editAs absolute", DrawingAnchor::twoCell(origin, corner, "absolute"), true,
         false},
        {"two cell, editAs in other case", DrawingAnchor::twoCell(origin, corner, "TwoCell"), true,
         false},
        {"two cell, from offset", DrawingAnchor::twoCell(Marker(0, 0, 1, 0), corner), true, false},
        {"two cell, to offset", DrawingAnchor::twoCell(origin, Marker(3, 4, 0, 1)), true, false},
        {"absolute, odd values", DrawingAnchor::absolute(1, -3, 7, 11), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.anchor.needsSimplification(), c.needsSimplification);
        // In these cases a two-cell anchor is plain exactly when it needs no simplification, while
        // the other kinds are not plain either way.
        EXPECT_EQ(c.anchor.isPlainTwoCell(), c.plainTwoCell);
    }
}

TEST(DrawingAnchor, EqualityAndHashFollowCaseAndValues) {
    const std::hash<DrawingAnchor> hash;
    const Marker from(1, 2, 3, 4);
    const Marker to(5, 6, 7, 8);
    const DrawingAnchor twoCell = DrawingAnchor::twoCell(from, to);
    EXPECT_EQ(twoCell, DrawingAnchor::twoCell(from, to));
    EXPECT_EQ(hash(twoCell), hash(DrawingAnchor::twoCell(from, to)));
    // An absent `editAs` and an explicit "twoCell" are different values, although the test above
    // treats both as plain. Merging them in the comparison would lose what was given.
    EXPECT_NE(twoCell, DrawingAnchor::twoCell(from, to, "twoCell"));
    EXPECT_NE(hash(twoCell), hash(DrawingAnchor::twoCell(from, to, "twoCell")));
    // Swapping the two markers gives another anchor, so the comparison must respect which end each
    // one belongs to.
    EXPECT_NE(twoCell, DrawingAnchor::twoCell(to, from));
    // Same numbers, different case.
    const DrawingAnchor absolute = DrawingAnchor::absolute(1, 2, 3, 4);
    EXPECT_NE(absolute, DrawingAnchor::oneCell(Marker(1, 2, 0, 0), 3, 4));
    EXPECT_EQ(absolute.kind(), DrawingAnchor::Kind::absolute);
    EXPECT_NE(hash(absolute), hash(DrawingAnchor::oneCell(Marker(1, 2, 0, 0), 3, 4)));
}

TEST(DrawingTransform, AbsentRotationDiffersFromZero) {
    const std::hash<DrawingTransform> hash;
    EXPECT_EQ(DrawingTransform(), DrawingTransform());
    DrawingTransform rotated;
    // The rotation is optional, and a rotation of zero must stay distinct from none in both
    // equality and hash.
    rotated.rotation = 0.0;
    EXPECT_NE(rotated, DrawingTransform());
    EXPECT_NE(hash(rotated), hash(DrawingTransform()));

    DrawingTransform negativeZero;
    // Negative zero equals positive zero in floating point although its sign bit differs. Equal
    // objects must have equal hashes, so a hash taken from the raw bits would break this pair.
    negativeZero.rotation = -0.0;
    EXPECT_EQ(negativeZero, rotated);
    EXPECT_EQ(hash(negativeZero), hash(rotated));

    DrawingTransform offset;
    // The same point is put into two different fields. The hash must therefore depend on which
    // field is filled, not only on the numbers found.
    offset.offset = DrawingTransform::Point{0, 0};
    DrawingTransform childOffset;
    childOffset.childOffset = DrawingTransform::Point{0, 0};
    EXPECT_NE(offset, childOffset);
    EXPECT_NE(hash(offset), hash(childOffset));

    DrawingTransform flipped;
    flipped.isVerticallyFlipped = true;
    EXPECT_NE(flipped, DrawingTransform());
}
