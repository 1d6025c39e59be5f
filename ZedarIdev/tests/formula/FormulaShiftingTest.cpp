/*
 * Checks what happens to the references in a formula when rows or columns are inserted or deleted,
 * and when a sheet is renamed. A text is parsed as XLSX, the resulting tree is shifted or renamed
 * into a new tree, and that tree is mostly compared as printed text. A positive count inserts
 * before the given position and a negative one deletes starting at it. One test leaves text aside
 * and compares single rows at the limits of 64-bit integers with a calculation in wider
 * arithmetic.
 */
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/formula/FormulaParser.h"

#include <gtest/gtest.h>

#include <string>

namespace zedaridev {
namespace {

using Axis = FormulaExpr::Axis;

// Throws SheetError for a text that does not parse, which ends the calling test.
FormulaExpr shiftParsed(std::string_view text) {
    return FormulaParser::parse(text, SheetFormat::xlsx);
}

// Both texts are in XLSX syntax; after is the canonical printed form, so it can differ from before
// in more than the moved reference.
struct ShiftCase {
    const char *before;
    const char *after;
};

// Each formula shifted on every sheet, printed back.
void expectShifts(Axis axis, std::int64_t at, std::int64_t count,
                  std::initializer_list<ShiftCase> cases) {
    // The message gives the formula, count and position, because many rows share this one
    // expectation.
    for (const ShiftCase &c : cases)
        EXPECT_EQ(
            shiftParsed(c.before).shiftingAllReferences(count, axis, at).text(SheetFormat::xlsx),
            c.after)
            << c.before << " shifted by " << count << " at " << at;
}

TEST(FormulaShifting, InsertedRowsMoveAndWidenReferences) {
    // Two rows go in before row 5, so row 5 and those below move by 2. A1:A10 grows to A1:A12
    // because only its lower end lies at or past the position, while A5:A10 moves as a whole. The
    // quoted "A5" is a string and stays.
    expectShifts(Axis::rows, 5, 2,
                 {{"A4", "A4"},
                  {"A5", "A7"},
                  {"$A$5", "$A$7"},
                  {"5:5", "7:7"},
                  {"A:A", "A:A"},
                  {"A1:A10", "A1:A12"},
                  {"A5:A10", "A7:A12"},
                  {"A1:A4", "A1:A4"},
                  {"SUM(B5,Total,\"A5\")", "SUM(B7,Total,\"A5\")"},
                  {"A5#", "_xlfn.ANCHORARRAY(A7)"}});
}

TEST(FormulaShifting, DeletedRowsBecomeRefErrorsOrClipRanges) {
    // Rows 3 to 5 disappear and row 6 becomes row 3. A single cell inside the gap is lost, but a
    // range is cut to what remains: A4:A10 starts at the first surviving row, now 3, and ends at
    // 10 - 3 = 7, and A1:A4 ends at row 2, just above the gap.
    expectShifts(Axis::rows, 3, -3,
                 {{"A2", "A2"},
                  {"A3", "#REF!"},
                  {"A4", "#REF!"},
                  {"A5", "#REF!"},
                  {"A6", "A3"},
                  {"A1:A10", "A1:A7"},
                  {"A4:A10", "A3:A7"},
                  {"A1:A4", "A1:A2"},
                  {"A3:A5", "#REF!"},
                  {"3:5", "#REF!"},
                  {"2:9", "2:6"},
                  {"A5+1", "#REF!+1"},
                  {"SUM(A5)", "SUM(#REF!)"},
                  {"A7:A1", "A1:A4"},    // reversed ends come out in order
                  {"B7:A1", "B1:A4"},    // each end keeps its column
                  {"Total:A5", "#REF!"}, // a name end: the ends are shifted one by one
                  {"Total:A9", "Total:A6"},
                  {"A:B", "A:B"}});
    // Rows 10 to 12 lie below the range, so no row number changes, but the reversed ends are still
    // put in order.
    expectShifts(Axis::rows, 10, -3, {{"A7:A1", "A1:A7"}});
}

TEST(FormulaShifting, DeletedColumnsFollowTheSameRules) {
    // Columns B and C disappear, so D becomes B and A:E shrinks to A:C. Row spans such as 1:3 have
    // no column to shift.
    expectShifts(Axis::columns, 2, -2,
                 {{"B1", "#REF!"},
                  {"C7", "#REF!"},
                  {"D1", "B1"},
                  {"$D$1", "$B$1"},
                  {"A1:D1", "A1:B1"},
                  {"B:C", "#REF!"},
                  {"A:E", "A:C"},
                  {"1:3", "1:3"}});
}

TEST(FormulaShifting, SheetPredicatesChooseTheReferences) {
    // Mixes references with no sheet, another sheet and the same sheet in three letter cases, so
    // each predicate below selects a different set.
    const FormulaExpr formula = shiftParsed("Data!A5+A5+Other!A5+DATA!B5+data!C5");
    const auto shift = [&formula](const FormulaExpr::SheetPredicate &accepts) {
        // The position comes before the count here, whereas shiftingAllReferences takes the count
        // first. Both are integers, so swapping them would compile.
        return formula.shiftingReferences(Axis::rows, 1, 1, accepts).text(SheetFormat::xlsx);
    };
    // Sheet names match without regard to letter case.
    EXPECT_EQ(shift(FormulaExpr::explicitlyNamedSheet("Data")),
              "Data!A6+A5+Other!A5+DATA!B6+data!C6");
    // Also accepts references without a sheet, as for a formula that itself stands on Data.
    EXPECT_EQ(shift(FormulaExpr::sameSheet("Data")), "Data!A6+A6+Other!A5+DATA!B6+data!C6");
    // With no sheet given, just the references without a prefix are moved.
    EXPECT_EQ(shift(FormulaExpr::sameSheet(std::nullopt)), "Data!A5+A6+Other!A5+DATA!B5+data!C5");
    // The clip goes by the left end's sheet.
    EXPECT_EQ(shiftParsed("Data!A1:A9")
                  .shiftingReferences(Axis::rows, 3, -2, FormulaExpr::explicitlyNamedSheet("Data"))
                  .text(SheetFormat::xlsx),
              "Data!A1:A7");
}

TEST(FormulaShifting, NothingIsClampedAndNothingChangesWithoutCause) {
    // Row 1048576 is the last one XLSX allows, and the result lies one past it. The shift reports
    // the plain sum and leaves limits to the caller.
    EXPECT_EQ(
        shiftParsed("A1048576").shiftingAllReferences(1, Axis::rows, 1).references().front().cell(),
        CellRef(1'048'577, 1));
    EXPECT_EQ(
        shiftParsed("XFD1").shiftingAllReferences(1, Axis::columns, 1).text(SheetFormat::xlsx),
        "XFE1");
    // A row number at the end of the integer range cannot move further: the reference is lost.
    const FormulaExpr far = FormulaExpr::ref(CellRef(INT64_MAX, 1));
    // Adding 1 would overflow, so the result is an error and not a wrapped negative row.
    EXPECT_EQ(far.shiftingAllReferences(1, Axis::rows, 1), FormulaExpr::error("#REF!"));

    const FormulaExpr formula = shiftParsed("SUM(A1:B9)*Sheet2!C3");
    // Identity is checked here, not just equality: a shift by zero, or one that touches nothing,
    // hands back the same node.
    EXPECT_TRUE(formula.shiftingAllReferences(0, Axis::rows, 1).isSameNode(formula));
    EXPECT_TRUE(formula.shiftingAllReferences(5, Axis::rows, 100).isSameNode(formula));
    const FormulaExpr kept = FormulaParser::parseOrKeep("[1]Sheet1!A5", SheetFormat::xlsx);
    // Unparsed text holds no references to move, even where it looks as if it did.
    EXPECT_TRUE(kept.shiftingAllReferences(-3, Axis::rows, 1).isSameNode(kept));
    EXPECT_TRUE(kept.renamingSheet("Sheet1", "X").isSameNode(kept));
}

// Positions, counts and coordinates at the ends of the 64-bit range: the shift of one row
// reference is checked against exact arithmetic, and ranges keep their ends in order.
TEST(FormulaShifting, ArithmeticHoldsAtTheEndsOfTheIntegerRange) {
    // Sums and differences of two 64-bit values fit in 128 bits, so the expected result cannot
    // overflow. The keyword keeps pedantic builds from warning about the type.
    __extension__ typedef __int128 Wide;
    const std::int64_t extremes[] = {INT64_MIN, INT64_MIN + 1, -1,       0, 1,
                                     2,         INT64_MAX - 1, INT64_MAX};
    for (const std::int64_t at : extremes) {
        for (const std::int64_t count : extremes) {
            // A zero count changes nothing and is covered by the identity check above.
            if (count == 0)
                continue;
            for (const std::int64_t row : extremes) {
                SCOPED_TRACE(std::to_string(at) + " " + std::to_string(count) + " "
                             + std::to_string(row));
                const FormulaExpr shifted =
                    FormulaExpr::row(row).shiftingAllReferences(count, Axis::rows, at);
                const Wide wide = row;
                // The deleted rows run from at up to but not including at - count. With at 0 and
                // count -1 just row 0 is deleted, and row 1 becomes row 0. Widening at first
                // matters, as subtracting INT64_MIN would overflow in 64 bits.
                const bool deleted = count < 0 && wide >= at && wide < Wide(at) - count;
                const Wide expected = wide < at ? wide : wide + count;
                // A row that was deleted and one pushed outside the 64-bit range end in the same
                // error.
                if (deleted || expected < INT64_MIN || expected > INT64_MAX) {
                    EXPECT_EQ(shifted, FormulaExpr::error("#REF!"));
                } else {
                    ASSERT_EQ(shifted.kind(), FormulaExpr::Kind::row);
                    EXPECT_EQ(shifted.index(), static_cast<std::int64_t>(expected));
                }
                // Pairs start in order, so any reversal afterwards would come from the shift
                // itself.
                for (const std::int64_t other : extremes) {
                    if (other < row)
                        continue;
                    const FormulaExpr span =
                        FormulaExpr::range(FormulaExpr::row(row), FormulaExpr::row(other))
                            .shiftingAllReferences(count, Axis::rows, at);
                    // A range may survive whole, clipped or not at all; its exact ends are not
                    // checked here, just their order.
                    if (span.kind() == FormulaExpr::Kind::range)
                        EXPECT_LE(span.left().index(), span.right().index());
                    else
                        EXPECT_EQ(span, FormulaExpr::error("#REF!"));
                }
            }
        }
    }
}

TEST(FormulaShifting, RenamingSheetRewritesExactMatches) {
    const FormulaExpr formula =
        shiftParsed("Data!A1+Data!Total+SUM(Data!A:A)+A1+'data'!A1+Data!A1:B2+Data!1:2+Data!#REF!");
    // Unlike the sheet predicates, renaming respects letter case, so 'data'!A1 keeps its sheet and
    // merely loses its needless quotes. The new name contains a space and is therefore quoted
    // wherever it appears, including before a lost reference.
    EXPECT_EQ(formula.renamingSheet("Data", "My Input").text(SheetFormat::xlsx),
              "'My Input'!A1+'My Input'!Total+SUM('My Input'!A:A)+A1+data!A1+'My Input'!A1:B2+"
              "'My Input'!1:2+'My Input'!#REF!");
}

} // namespace
} // namespace zedaridev
