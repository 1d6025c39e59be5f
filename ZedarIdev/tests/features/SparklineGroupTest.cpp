/*
 * Pins the value behaviour of a sparkline group: what its constructors fill in, how its open kind
 * type treats texts it has no constant for, and which fields count towards equality and hash. The
 * tests build groups in memory and compare them, with no workbook involved. The last test starts
 * from one populated group and passes it, with a table of single edits, to a shared helper that
 * checks equality and hash together.
 */
#include "ZedarIdev/features/SparklineGroup.h"

#include "ZedarIdev/tests/support/ValueChanges.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

using namespace zedaridev;

namespace {
using Group = SparklineGroup;
using Sparkline = SparklineGroup::Sparkline;
} // namespace

TEST(SparklineGroup, InitialisersGiveTheDefaults) {
    // The short form takes one data range and one location and must equal the list form holding a
    // single sparkline. The checks below therefore describe the defaults of both.
    const Group one(Group::Kind::column(), "Sheet1!A1:D1", CellRef(1, 5));
    const Group same(Group::Kind::column(), {Sparkline{"Sheet1!A1:D1", CellRef(1, 5)}});
    EXPECT_EQ(one, same);
    EXPECT_EQ(one.kind.description(), "column");
    EXPECT_EQ(one.emptyCells, Group::EmptyCells::zero);
    EXPECT_FALSE(one.color || one.negativeColor || one.axisColor || one.highColor || one.lowColor
                 || one.firstColor || one.lastColor || one.markersColor);
    EXPECT_FALSE(one.showsHighPoint || one.showsLowPoint || one.showsFirstPoint
                 || one.showsLastPoint || one.showsNegativePoints || one.showsMarkers
                 || one.showsAxis);
    EXPECT_FALSE(one.lineWidth.has_value());
}

TEST(SparklineGroup, OpenKindKeepsUnknownTexts) {
    // A kind is its raw text, so a text without a constant survives unchanged and compares by
    // case: "winLoss" differs from "WinLoss".
    const Group::Kind winLoss("winLoss");
    EXPECT_EQ(winLoss.rawValue, "winLoss");
    EXPECT_EQ(winLoss, Group::Kind("winLoss"));
    EXPECT_NE(winLoss, Group::Kind("WinLoss"));
    EXPECT_NE(winLoss, Group::Kind::stacked());
    // Texts compare as Unicode text, and hash alike when they do.
    const Group::Kind composed("caf\u00e9"), decomposed("cafe\u0301");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<Group::Kind>{}(composed), std::hash<Group::Kind>{}(decomposed));
    EXPECT_EQ(Group::Kind::line().rawValue, "line");
    EXPECT_EQ(Group::Kind::stacked().rawValue, "stacked");
}

TEST(SparklineGroup, EqualityAndHashCoverEveryField) {
    // Two different sparklines are needed here, because swapping equal ones would leave the group
    // unchanged.
    Group base(Group::Kind::line(),
               {Sparkline{"Data!A1:A9", CellRef(1, 2)}, Sparkline{"Data!B1:B9", CellRef(2, 2)}});
    // The series colour is set so that resetting it is a real change. The other colours stay
    // absent and the flags stay false, so setting one of them differs from the base.
    base.color = Color::theme(4);
    // Zero is chosen for the negative zero case: 0.0 == -0.0 holds although their bits differ, so
    // a hash taken from the raw bits would tell equal groups apart. It also lets the last width
    // case separate a width of zero from no width.
    base.lineWidth = 0.0;
    // The flag that ends an entry says whether the edited group must still equal the base. A new
    // field that takes part in equality needs an entry here.
    const testsupport::ValueChange<Group> changes[] = {
        {"line width negative zero", [](Group &g) { g.lineWidth = -0.0; }, true},
        {"kind", [](Group &g) { g.kind = Group::Kind::column(); }, false},
        {"sparkline order", [](Group &g) { std::swap(g.sparklines[0], g.sparklines[1]); }, false},
        {"data range", [](Group &g) { g.sparklines[0].dataRange = "Data!A1:A8"; }, false},
        {"location", [](Group &g) { g.sparklines[1].location = CellRef(2, 3); }, false},
        {"series colour", [](Group &g) { g.color.reset(); }, false},
        {"negative colour", [](Group &g) { g.negativeColor = Color::rgb("FF00B050"); }, false},
        {"axis colour", [](Group &g) { g.axisColor = Color::rgb("FF00B050"); }, false},
        {"high colour", [](Group &g) { g.highColor = Color::rgb("FF00B050"); }, false},
        {"low colour", [](Group &g) { g.lowColor = Color::rgb("FF00B050"); }, false},
        {"first colour", [](Group &g) { g.firstColor = Color::rgb("FF00B050"); }, false},
        {"last colour", [](Group &g) { g.lastColor = Color::rgb("FF00B050"); }, false},
        {"markers colour", [](Group &g) { g.markersColor = Color::rgb("FF00B050"); }, false},
        {"high point", [](Group &g) { g.showsHighPoint = true; }, false},
        {"low point", [](Group &g) { g.showsLowPoint = true; }, false},
        {"first point", [](Group &g) { g.showsFirstPoint = true; }, false},
        {"last point", [](Group &g) { g.showsLastPoint = true; }, false},
        {"negative points", [](Group &g) { g.showsNegativePoints = true; }, false},
        {"markers", [](Group &g) { g.showsMarkers = true; }, false},
        {"axis", [](Group &g) { g.showsAxis = true; }, false},
        {"line width", [](Group &g) { g.lineWidth = 0.75; }, false},
        {"line width absent", [](Group &g) { g.lineWidth.reset(); }, false},
        {"empty cells", [](Group &g) { g.emptyCells = Group::EmptyCells::gap; }, false},
    };
    testsupport::expectChangesCompareAndHash<Group>(base, changes);
}
