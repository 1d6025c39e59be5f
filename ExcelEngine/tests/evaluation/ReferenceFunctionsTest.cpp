/*
 * Checks which cells SUBTOTAL, INDIRECT, OFFSET and ranges ended by a call resolve to, and which
 * error comes back when they resolve to none. The table-driven tests share one small workbook and
 * pass expectResults the address to evaluate at, which relative R1C1 text is counted from. The
 * filter test builds its own workbook for each case, because there the result depends on the state
 * of the sheet and not on the formula. The remaining checks use a Session directly, to evaluate
 * without a cell, to see a whole array, or to look at name resolution and parsed text. A value
 * changed in the shared workbook shifts expected results in several tests at once.
 */
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"
#include "ZedarIdev/features/StructuredTable.h"

#include <gtest/gtest.h>

#include <string>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::CellValue;
using zedaridev::FormulaExpr;
using zedaridev::Workbook;

using Case = FormulaCase;

// A1:A5 1, 2, 3 (row hidden by hand), "x", TRUE; B1:B4 formulas with and without nested
// subtotals; C1:C3 1, #DIV/0!, 3; D blank; E1 the text "A1"; F4 44; H1:I2 10, 20; 30, 40.
Workbook referenceWorkbook() {
    // B1 to B4 come to 3, 4, -3 and 3, so SUBTOTAL(9,B1:B4) tells what was skipped: counting them
    // all gives 7, and -3 is left only when B1, B2 and B4 drop out. Area belongs to Sheet1, while
    // Self and the two Loop names belong to the workbook and never reach a cell.
    Workbook workbook = workbookOf({{"Sheet1",
                                     {{"A1", "1"},
                                      {"A2", "2"},
                                      {"A3", "3"},
                                      {"A4", "x"},
                                      {"A5", "TRUE"},
                                      {"B1", "=SUBTOTAL(9,A1:A2)"},
                                      {"B2", "=1+SUBTOTAL(9,A1:A2)"},
                                      {"B3", "=-SUBTOTAL(9,A1:A2)"},
                                      {"B4", "=IF(TRUE,SUBTOTAL(9,A1:A2))", CellValue::integer(3)},
                                      {"C1", "1"},
                                      {"C2", "=1/0"},
                                      {"C3", "3"},
                                      {"E1", "A1"},
                                      {"F4", "44"},
                                      {"H1", "10"},
                                      {"I1", "20"},
                                      {"H2", "30"},
                                      {"I2", "40"}},
                                     {{"Area", "Sheet1!$A$1:$A$2"}}},
                                    {"Sheet2", {{"A1", "second"}, {"B1", "7"}}}},
                                   {{"Self", "Self"}, {"Loop1", "Loop2"}, {"Loop2", "Loop1"}});
    // Hiding row 3 is what separates the two SUBTOTAL families over A1:A5: form 9 gives 1+2+3 = 6
    // and form 109 gives 3, form 3 counts 5 cells and form 103 counts 4.
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        sheet.primaryTableForWriting().updateRowDimension(
            3, [](zedaridev::RowDimension &d) { d.hidden = true; });
        // Texts no reference reads: 32,767 letters, and parentheses nested far too deep.
        sheet.setValue(CellValue::text(std::string(32'767, 'A')), 1, 7);
        // Row 2, column 7 is G2. The text has 32,002 characters and its parentheses balance, so it
        // is shorter than the one in G1 and only its depth stands in the way. INDIRECT must answer
        // #REF! for it and not run out of stack.
        sheet.setValue(CellValue::text(std::string(16'000, '(') + "A1" + std::string(16'000, ')')),
                       2, 7);
    });
    return workbook;
}

TEST(ReferenceFunctions, Subtotal) {
    const Workbook workbook = referenceWorkbook();
    // The form number is cut to a whole number, so 9.9 is 9, and the text "9" is read as a number,
    // while an empty one is #VALUE!. Over blank cells the average and the deviations have nothing
    // to divide by and give #DIV/0!, but the maximum and the product give 0. Over 10 and 20, form
    // 8 divides by 2 and gives 5, where form 7 would divide by 1.
    const Case cases[] = {
        {"SUBTOTAL(9,A1:A5)", "6"}, // a hidden row counts, text and TRUE do not
        {"SUBTOTAL(109,A1:A5)", "3"},
        {"SUBTOTAL(3,A1:A5)", "5"},
        {"SUBTOTAL(103,A1:A5)", "4"},
        {"SUBTOTAL(9,B1:B4)", "-3"}, // nested subtotals skipped, the negated one counted
        {"SUBTOTAL(2,C1:C3)", "2"},
        {"SUBTOTAL(3,C1:C3)", "3"},
        {"SUBTOTAL(9,C1:C3)", "#DIV/0!"},
        {"SUBTOTAL(1,D1:D3)", "#DIV/0!"},
        {"SUBTOTAL(4,D1:D3)", "0"},
        {"SUBTOTAL(6,D1:D3)", "0"},
        {"SUBTOTAL(7,D1)", "#DIV/0!"},
        {"SUBTOTAL(11,D1)", "#DIV/0!"},
        {"SUBTOTAL(1,A1:A3)", "2"},
        {"SUBTOTAL(4,A1:A3)", "3"},
        {"SUBTOTAL(5,A1:A3)", "1"},
        {"SUBTOTAL(6,A1:A3)", "6"},
        {"SUBTOTAL(7,A1:A3)", "1"},
        {"SUBTOTAL(8,H1:I1)", "5"},
        {"SUBTOTAL(10,A1:A3)", "1"},
        {"SUBTOTAL(11,H1:I1)", "25"},
        {"SUBTOTAL(12,A1)", "#VALUE!"},
        {"SUBTOTAL(0,A1)", "#VALUE!"},
        {"SUBTOTAL(99,A1)", "#VALUE!"},
        {"SUBTOTAL(9.9,A1:A2)", "3"},
        {"SUBTOTAL(9,5)", "#VALUE!"},
        {"SUBTOTAL(9)", "#VALUE!"},
        {"SUBTOTAL(,A1)", "#VALUE!"},
        {"SUBTOTAL(1/0,A1)", "#DIV/0!"},
        {"SUBTOTAL(\"9\",A1:A2)", "3"},
        {"SUBTOTAL(9,A:A)", "6"},
        {"SUBTOTAL(9,Area)", "3"},
        {"SUBTOTAL(9,A1:A2,Sheet2!B1)", "10"},
        {"SUBTOTAL(9,A1:A2,Sheet3!B1)", "#VALUE!"},
    };
    // Z1000 lies outside every range in the table, A:A included, so no formula takes in its own
    // cell.
    expectResults(workbook, "Z1000", cases);
}

// A2:A7 1, 2, 4, 8, blank, 16 under an auto filter over A1:A5; rows 3 (inside the filter)
// and 7 (outside) are hidden.
Workbook filteredWorkbook() {
    // The values are powers of two, so a sum shows exactly which rows went into it: 31 is all
    // five, 29 lacks only the 2 of row 3, and 13 is 1+4+8, without rows 3 and 7. A6 is left blank
    // and adds to neither sum nor count.
    Workbook workbook = workbookOf(
        {{"Sheet1",
          {{"A1", "h"}, {"A2", "1"}, {"A3", "2"}, {"A4", "4"}, {"A5", "8"}, {"A7", "16"}}}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        // Both rows get the same plain hidden flag. Nothing on the row says what hid it, so that
        // has to be worked out from the filter's range and state.
        for (const std::int64_t row : {3, 7})
            sheet.primaryTableForWriting().updateRowDimension(
                row, [](zedaridev::RowDimension &d) { d.hidden = true; });
    });
    return workbook;
}

// Form 9 drops a hidden row only when a filter in force covers it. Row 3 therefore goes in the
// last three cases, and row 7 stays in all five because it is below the filter's range.
TEST(ReferenceFunctions, SubtotalSkipsRowsAFilterHid) {
    zedaridev::FilterColumn criteria;
    // The list leaves out 2, the value in row 3, so the criteria agree with the row that
    // filteredWorkbook has already hidden.
    criteria.values = {"1", "4", "8"};
    // The first two states must leave hidden rows counted: a filter range with no criteria has
    // hidden nothing. Each of the other three is enough by itself to make row 3 a filtered row.
    enum class Filter {
        none,
        autoFilterWithoutCriteria,
        autoFilterWithCriteria,
        filterMode,
        table
    };
    struct FilterCase {
        std::string_view name;
        Filter filter;
        std::string_view sum;   // SUBTOTAL(9, ...)
        std::string_view count; // SUBTOTAL(2, ...)
    };
    const FilterCase cases[] = {
        {"no filter", Filter::none, "31", "5"},
        {"auto filter without criteria", Filter::autoFilterWithoutCriteria, "31", "5"},
        {"auto filter with criteria", Filter::autoFilterWithCriteria, "29", "4"},
        {"sheet marked filtered", Filter::filterMode, "29", "4"},
        {"table filter with criteria", Filter::table, "29", "4"},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new workbook for each case keeps one case's filter settings out of the next.
        Workbook workbook = filteredWorkbook();
        workbook.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
            // The arguments run first row, first column, last row, last column, so this is A1:A5:
            // the header and four values.
            const zedaridev::CellRange range(1, 1, 5, 1);
            // The table case leaves the sheet's own filter unset, so its result can come only from
            // the filter stored in the table.
            if (c.filter != Filter::none && c.filter != Filter::table)
                sheet.autoFilter = range;
            if (c.filter == Filter::autoFilterWithCriteria)
                sheet.filterColumns.write().push_back(criteria);
            // This case has a filter range but no criteria, so the flag alone separates it from
            // the case that expects 31.
            if (c.filter == Filter::filterMode)
                sheet.properties.filterMode = true;
            if (c.filter == Filter::table) {
                auto table = zedaridev::StructuredTable::initFromRange(
                    "Table1", range, {CellValue::text("h")}, std::nullopt, 0, std::nullopt);
                table.filterColumns = {criteria};
                sheet.structuredTables.write().push_back(std::move(table));
            }
        });
        EXPECT_EQ(resultAt(workbook, "C1", "SUBTOTAL(9,A2:A7)"), c.sum);
        EXPECT_EQ(resultAt(workbook, "C1", "SUBTOTAL(2,A2:A7)"), c.count);
        // The 100 forms skip every hidden row, however it was hidden.
        EXPECT_EQ(resultAt(workbook, "C1", "SUBTOTAL(109,A2:A7)"), "13");
    }
}

TEST(ReferenceFunctions, Indirect) {
    const Workbook workbook = referenceWorkbook();
    // One hundred levels are far fewer than in G2, yet still too many for a reference text. The
    // parentheses sit inside a string literal, so the outer formula itself is not nested.
    const std::string deep =
        "INDIRECT(\"" + std::string(100, '(') + "A1" + std::string(100, ')') + "\")";
    // Relative parts count from F5: R[-1]C is F4, and R[-5]C would be row 0, so it is #REF!. The
    // two long offsets test overflow: the first does not fit in 64 bits, and the second is the
    // largest signed 64-bit value, which fits but overflows once row 5 is added. R1C1 text names a
    // single cell here, so a range in that form is #REF!.
    const Case cases[] = {
        {"INDIRECT(\"R[-1]C\",FALSE)", "44"}, // evaluated in F5
        {"INDIRECT(\"r3c1\",FALSE)", "3"},
        {"INDIRECT(\"rc[2]\",FALSE)", "0"}, // H5 is blank
        {"INDIRECT(\"R4C[0]\",FALSE)", "44"},
        {"INDIRECT(\"Sheet2!R1C1\",FALSE)", "\"second\""},
        {"INDIRECT(\"R0C1\",FALSE)", "#REF!"},
        {"INDIRECT(\"R1C16385\",FALSE)", "#REF!"},
        {"INDIRECT(\"R[-5]C\",FALSE)", "#REF!"},
        {"INDIRECT(\"R1C1:R2C2\",FALSE)", "#REF!"},
        {"INDIRECT(\"R[+1]C\",FALSE)", "#REF!"},
        {"INDIRECT(\"R[]C\",FALSE)", "#REF!"},
        {"INDIRECT(\"A1\",FALSE)", "#REF!"},
        {"INDIRECT(\"R[99999999999999999999]C\",FALSE)", "#REF!"},
        {"INDIRECT(\"R[9223372036854775807]C\",FALSE)", "#REF!"},
        {"INDIRECT(\"R1C1\")", "#REF!"}, // an A1 text that names no cell
        {"INDIRECT(\"A1+1\")", "#REF!"},
        {"INDIRECT(\"Nowhere!A1\")", "#REF!"},
        {"INDIRECT(\"Sheet1:Sheet2!A1\")", "#REF!"},
        {"INDIRECT(\"Sheet2!B1\")", "7"},
        {"INDIRECT(\"a3\")", "3"},
        {"INDIRECT(E1,)", "#REF!"}, // an empty second argument is FALSE: R1C1
        {"INDIRECT(E1,TRUE)", "1"},
        {"INDIRECT(E1,\"abc\")", "1"},
        {"INDIRECT(E1,1/0)", "#DIV/0!"},
        {"INDIRECT()", "#VALUE!"},
        {"INDIRECT(\"A1\",TRUE,1)", "#VALUE!"},
        {"INDIRECT(\"Self\")", "#REF!"},
        {"INDIRECT(\"Loop1\")", "#REF!"},
        {"INDIRECT(\"Area\")", "1"},
        {"INDIRECT(G1)", "#REF!"},
        {"INDIRECT(G2)", "#REF!"},
        {deep, "#REF!"},
    };
    expectResults(workbook, "F5", cases);
    // Outside a cell there is no current cell, so no R1C1 text is read, even an absolute one.
    FormulaEvaluator::Session session(workbook);
    EXPECT_EQ(shown(session.evaluate(formula("INDIRECT(\"RC\",FALSE)"), 0)), "#REF!");
    EXPECT_EQ(shown(session.evaluate(formula("INDIRECT(\"R1C1\",FALSE)"), 0)), "#REF!");
    // A1 text needs no current cell, so it still resolves here.
    EXPECT_EQ(shown(session.evaluate(formula("INDIRECT(\"A1\")"), 0)), "1");
}

TEST(ReferenceFunctions, NamesInACycleAreNoArea) {
    // A formula naming them directly is not calculated at all; as areas they resolve to none.
    FormulaEvaluator::Session session(referenceWorkbook());
    // Self comes back to itself in one step and Loop1 in two, by way of Loop2, so both a direct
    // and an indirect cycle are covered.
    for (const std::string_view name : {"Self", "Loop1"}) {
        std::vector<std::string> visited;
        EXPECT_FALSE(session.context().resolveReferenceArea(formula(name), 0, visited)) << name;
        // The list must be empty again after a failed walk, or names left in it would look like a
        // cycle to a later call that reuses it.
        EXPECT_TRUE(visited.empty());
    }
}

TEST(ReferenceFunctions, IndirectAndOffsetGiveWholeAreas) {
    Workbook workbook = referenceWorkbook();
    struct ArrayCase {
        std::string_view formula;
        std::string_view expected;
    };
    // Sizes are cut to whole numbers: a width of 2.9 is 2, and 0.5 becomes 0, which is no area. A
    // size left out is taken from the reference, so OFFSET(H1,0,0,2) is one column wide.
    // OFFSET(H1,0,1):H2 joins I1 and H2, the top-right and bottom-left corners, into H1:I2.
    const ArrayCase cases[] = {
        {"=INDIRECT(\"H1:I2\")", "10,20;30,40"},
        {"=INDIRECT(\"R1C8:R2C9\",FALSE)", "#REF!"},
        {"=OFFSET(H1:I2,0,0)", "10,20;30,40"},
        {"=OFFSET(I2,-1,-1,2,2)", "10,20;30,40"},
        {"=OFFSET(H1,0,0,1,2.9)", "10,20"},
        {"=OFFSET(H1,0,0,2)", "10;30"},
        {"=H1:INDEX(H1:I2,2,2)", "10,20;30,40"},
        {"=OFFSET(H1,0,1):H2", "10,20;30,40"},
        // Before the mend a height below one reached a second row: H1:H2.
        {"=OFFSET(H2,0,0,0.5)", "#REF!"},
        {"=OFFSET(H1,0,0,1,0.5)", "#REF!"},
    };
    for (const ArrayCase &c : cases) {
        SCOPED_TRACE(c.formula);
        // The formula goes into A100 of a copy, clear of the cells it reads, and is in place
        // before the session is made from that copy.
        Workbook copy = workbook;
        copy.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
            sheet.setValue(cellContent(c.formula, std::nullopt), 100, 1);
        });
        FormulaEvaluator::Session session(copy);
        EXPECT_EQ(shown(session.evaluateArray(100, 1, 0)), c.expected);
    }
}

TEST(ReferenceFunctions, Offset) {
    const Workbook workbook = referenceWorkbook();
    // An empty offset is 0 and an empty size is the reference's own, so OFFSET(H1:H2,0,1,,1) is
    // I1:I2 and sums to 60, whereas a size written as 0 is #REF!. The limits are 1,048,576 rows
    // and 16,384 columns: A1048576 is still a cell, and one step beyond either edge is #REF!. A
    // wrong number of arguments is #REF! here, but #VALUE! for INDIRECT.
    const Case cases[] = {
        {"OFFSET(H1,1,1)", "40"},
        {"OFFSET(H1,0,1,1,1)", "20"},
        {"OFFSET(Sheet2!A1,0,1)", "7"},
        {"OFFSET(Area,1,0,1)", "2"},
        {"OFFSET(A1,-1,0)", "#REF!"},
        {"OFFSET(A1,0,-1)", "#REF!"},
        {"OFFSET(A1,0,0,0)", "#REF!"},
        {"OFFSET(A1,0,0,1,-1)", "#REF!"},
        {"OFFSET(H1,,1)", "20"},
        {"OFFSET(H1,1,)", "30"},
        {"OFFSET(H1,,)", "10"},
        {"OFFSET(,1,1)", "#VALUE!"},
        {"SUM(OFFSET(H1:H2,0,1,,1))", "60"},
        {"SUM(OFFSET(H1:I1,1,0,1,))", "70"},
        {"SUM(OFFSET(H1:I2,,,,))", "100"},
        {"OFFSET(A1,\"x\",0)", "#REF!"},
        {"OFFSET(A1,\"1\",0)", "2"},
        {"OFFSET(A1,1/0,0)", "#DIV/0!"},
        {"OFFSET(A1,0,0,1048577)", "#REF!"},
        {"OFFSET(A1,1048576,0)", "#REF!"},
        {"OFFSET(A1048576,0,0)", "0"},
        {"OFFSET(A1,0,16384)", "#REF!"},
        {"OFFSET(H1)", "#REF!"},
        {"OFFSET(H1,0,0,1,1,1)", "#REF!"},
        {"OFFSET(5,0,0)", "#REF!"},
    };
    expectResults(workbook, "Z1000", cases);
}

// INDEX, OFFSET and INDIRECT give references, so each may end a range, wherever a range goes.
TEST(ReferenceFunctions, CallsThatGiveReferencesEndRanges) {
    const Workbook workbook = referenceWorkbook();
    // The two ends are opposite corners in either order, and the range is the smallest block
    // holding both. An error raised by the call's arguments passes through, as 0/0 does with
    // #DIV/0!, while a call that yields a value and not a reference makes the range #REF!.
    const Case cases[] = {
        {"SUM(A1:INDEX(A1:A3,2))", "3"},
        {"SUM(A3:INDEX(A1:A3,1))", "6"}, // reversed: A1:A3
        {"SUM(INDEX(A1:A3,2):INDEX(A1:A3,3))", "5"},
        {"SUM(H1:INDEX(H1:I2,2,2))", "100"},
        {"SUM(INDEX(H1:I2,0,2):H1)", "100"}, // a column I1:I2 and H1 span H1:I2
        {"SUM(A1:OFFSET(A1,2,0))", "6"},
        {"SUM(OFFSET(A1,1,0):A1)", "3"},
        {"SUM(A1:INDIRECT(\"A2\"))", "3"},
        {"SUM(Area:INDEX(A1:A5,3))", "6"},
        {"SUM(Sheet2!A1:INDEX(Sheet2!A1:B1,2))", "7"},
        {"SUM(A1:INDEX(Sheet2!A1:B1,2))", "#REF!"}, // ends on two sheets
        {"SUM(A1:INDEX(A1:A3,4))", "#REF!"},
        {"SUM(A1:INDEX(A1:A3,0/0))", "#DIV/0!"}, // the call's own error
        {"SUM(A1:OFFSET(A1,NA(),0))", "#N/A"},
        {"SUM(A1:INDEX({1,2},1))", "#REF!"}, // an array gives no reference
        {"SUM(A1:SUM(A2))", "#REF!"},
        {"COUNT(A1:INDEX(A1:A5,5))", "3"},
        {"COUNTIF(A1:INDEX(A1:A5,3),\">1\")", "2"},
        {"SUMIF(H1:INDEX(H1:H2,2),\">10\",I1:I2)", "40"},
        {"MATCH(3,A1:INDEX(A1:A5,4),0)", "3"},
        {"VLOOKUP(30,H1:INDEX(H1:I2,2,2),2,FALSE)", "40"},
        {"ROWS(A1:INDEX(A1:A9,4))", "4"},
        {"SUBTOTAL(9,A1:INDEX(A1:A3,2))", "3"},
        {"A1:INDEX(A1:A3,2)+1", "2"}, // one value: the top-left cell
        {"INDEX(A1:INDEX(A1:A5,3),2)", "2"},
    };
    expectResults(workbook, "Z1000", cases);
}

TEST(ReferenceFunctions, IndirectParsesEachTextOncePerSession) {
    // A column of INDIRECTs over two texts: every cell gets the value its text names.
    std::vector<CellSpec> cells = {{"A1", "5"}, {"A2", "6"}, {"B1", "A1"}, {"B2", "A2"}};
    // The addresses are all built before the next loop uses them, so the vector no longer grows
    // and references to its strings stay valid while the workbook is made.
    std::vector<std::string> addresses;
    for (int row = 1; row <= 200; ++row)
        addresses.push_back("C" + std::to_string(row));
    // Odd rows go through B1 to A1 and even rows through B2 to A2, so neighbouring cells alternate
    // between the texts and a result kept for the wrong one would show at once.
    for (int row = 1; row <= 200; ++row)
        cells.push_back({addresses[static_cast<std::size_t>(row - 1)],
                         row % 2 ? "=INDIRECT(B1)" : "=INDIRECT(B2)"});
    FormulaEvaluator::Session session(workbookOf({{"Sheet1", cells}}));
    for (int row = 1; row <= 200; ++row)
        ASSERT_EQ(shown(session.value(row, 3, 0)), row % 2 ? "5" : "6") << row;
    const FormulaExpr first = session.context().parsedReferenceText("A1");
    // Two separate parses of "A1" would be equal but distinct nodes, so comparing identity proves
    // the session handed back the one it had kept.
    EXPECT_TRUE(first.isSameNode(session.context().parsedReferenceText("A1")));
}

} // namespace
} // namespace excelengine
