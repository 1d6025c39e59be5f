/*
 * Evaluates array-valued formulas against one small workbook and compares the results as text,
 * where a comma parts columns, a semicolon parts rows, texts are quoted and a blank reads (blank).
 * Most tests hand a table of cases to the local expectArrays, which builds a new session for each
 * table. Results at the 100,000-element bound are checked by their count, uniqueness keys by
 * calling the context directly, and spilling by reading single cells of a workbook of its own.
 */
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"
#include "ZedarIdev/cells/CivilDate.h"

#include <gtest/gtest.h>

#include <string>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::CellValue;
using zedaridev::Workbook;
using Session = FormulaEvaluator::Session;

using Case = FormulaCase;

// A1:C3 1..9 row by row; D1:D2 blank; E1:E6 "a", "A", 1, 1.0, blank, 0; F1:F5 2, blank, -1,
// "x", TRUE; G1 =1/0, G2 the text "b", G3 a cycle of its own; H1 2024-01-01.
Workbook arrayWorkbook() {
    Workbook workbook = workbookOf({{"Sheet1",
                                     {{"A1", "1"},
                                      {"B1", "2"},
                                      {"C1", "3"},
                                      {"A2", "4"},
                                      {"B2", "5"},
                                      {"C2", "6"},
                                      {"A3", "7"},
                                      {"B3", "8"},
                                      {"C3", "9"},
                                      {"E1", "a"},
                                      {"E2", "A"},
                                      {"E3", "1"},
                                      {"E4", "1.0"},
                                      {"E6", "0"},
                                      {"F1", "2"},
                                      {"F3", "-1"},
                                      {"F4", "x"},
                                      {"F5", "TRUE"},
                                      {"G1", "=1/0"},
                                      {"G2", "b"},
                                      {"G3", "=G3+1"}}}});
    // The date goes in as a typed value instead of cell text. Row comes before column here, so 1,
    // 8 is H1; the Unique test relies on its serial being 45292.
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        sheet.setValue(CellValue::date(zedaridev::CivilDate::fromFields(2024, 1, 1)), 1, 8);
    });
    return workbook;
}

// Taking the table by reference to its own type keeps the array's length, which differs from test
// to test. The qualified call below picks the shared helper, which also takes the session.
template <typename Cases>
void expectArrays(const Cases &cases) {
    Session session(arrayWorkbook());
    testing::expectArrays(session, cases);
}

TEST(ArrayFunctions, IndexOfAReference) {
    // With a row number alone, a block gives its first column, so INDEX(A1:C3,2) is A2, but a
    // single row is counted along its columns. Fractions are cut off and numeric text is read: 2.9
    // and "3" give C2, which is 6. A position outside the range is #REF!, an unreadable one
    // #VALUE!.
    const Case cases[] = {
        {"INDEX(A1:C3,0,2)", "2;5;8"},
        {"INDEX(A1:C3,2,0)", "4,5,6"},
        {"INDEX(A1:C3,,2)", "2;5;8"}, // an empty row number reads as 0
        {"INDEX(A1:C3,2,3)", "6"},
        {"INDEX(A1:C3,2)", "4"},
        {"INDEX(A1:C1,2)", "2"}, // along a single row
        {"INDEX(A1:C3,4,1)", "#REF!"},
        {"INDEX(A1:C3,1,4)", "#REF!"},
        {"INDEX(A1:C3,-1,1)", "#REF!"},
        {"INDEX(A1:C3,2.9,\"3\")", "6"},
        {"INDEX(A1:C3,1/0,1)", "#DIV/0!"},
        {"INDEX(A1:C3,2,NA())", "#N/A"},
        {"INDEX(A1:C3,\"x\",1)", "#VALUE!"},
        {"INDEX(D1:D2,1)", "0"}, // a blank cell gives 0
        {"INDEX(A:A,3)", "7"},
        {"INDEX(A:C,0,1)", "#NUM!"}, // a whole column is more than an array holds
        {"INDEX(G1:G3,2)", "\"b\""}, // only the chosen cell is evaluated: G3 is a cycle
        {"INDEX(G1:G3,3)", "#CIRC!"},
    };
    expectArrays(cases);
}

TEST(ArrayFunctions, IndexOfAnArray) {
    // An array follows the reference rules: a lone index runs along a single row, and in a block
    // it picks the row, so {1,2;3,4} at 2 gives 3. A zero position takes the whole row or column.
    // A wrong number of arguments is #VALUE!, not #REF!.
    const Case cases[] = {
        {"INDEX({1,2,3},2)", "2"},
        {"INDEX({1,2,3},0)", "1,2,3"},
        {"INDEX({1,2,3},4)", "#REF!"},
        {"INDEX({1,2;3,4},2)", "3"},
        {"INDEX({1,2;3,4},2,1)", "3"},
        {"INDEX({1,2;3,4},0,2)", "2;4"},
        {"INDEX({1,2;3,4},,2)", "2;4"}, // as in the reference form
        {"INDEX({1,2;3,4},3,1)", "#REF!"},
        {"INDEX({1,2;3,4},1,-1)", "#REF!"},
        {"INDEX(A1:C3*10,2,2)", "50"},
        {"INDEX(IF(TRUE,D1:D2),2)", "0"},
        {"INDEX({1,2},\"x\")", "#VALUE!"},
        {"INDEX({1,2})", "#VALUE!"},
        {"INDEX({1,2},1,1,1)", "#VALUE!"},
    };
    expectArrays(cases);
}

TEST(ArrayFunctions, Choose) {
    // {1,2} is one row by two columns and A1:A3 is three rows by one, so together they give three
    // rows by two, the first column from A and the second from C. Heights of 3 and 2 cannot be
    // matched, hence #VALUE! for the whole result, but an argument no index names takes no part in
    // the shape. An index out of range spoils its own elements alone.
    const Case cases[] = {
        {"CHOOSE(2,\"x\",\"y\")", "\"y\""},
        {"CHOOSE(3,\"x\",\"y\")", "#VALUE!"},
        {"CHOOSE(0,\"x\",\"y\")", "#VALUE!"},
        {"CHOOSE(1.9,\"x\",\"y\")", "\"x\""},
        {"CHOOSE(\"2\",\"x\",\"y\")", "\"y\""},
        {"CHOOSE(2,\"x\",A1:B2)", "1,2;4,5"}, // the whole chosen array
        {"CHOOSE(2,1/0,\"y\")", "\"y\""},
        {"CHOOSE(1)", "#VALUE!"},
        {"CHOOSE(,1)", "#VALUE!"},
        {"CHOOSE(\"x\",1)", "#VALUE!"},
        // An array of indexes chooses element by element, the indexes and the arguments they
        // name broadcast together.
        {"CHOOSE({1,2},A1:A3,C1:C3)", "1,3;4,6;7,9"},
        {"CHOOSE({1;2},A1:C1,A3:C3)", "1,2,3;7,8,9"},
        {"CHOOSE({2,1},10,A1:A2)", "1,10;4,10"},
        {"CHOOSE({1,2},D1:D2,A1:A2)", "(blank),1;(blank),4"},
        {"CHOOSE({1,3},A1:A2,B1:B2)", "1,#VALUE!;4,#VALUE!"},
        {"CHOOSE({1,#N/A},A1:A2,B1:B2)", "1,#N/A;4,#N/A"},
        {"CHOOSE({1,2},A1:A3,B1:B2)", "#VALUE!"},
        {"CHOOSE({1,1},A1:A3,B1:B2)", "1,1;4,4;7,7"}, // B1:B2 is never chosen
        {"CHOOSE({2},\"x\",A1:B2)", "1,2;4,5"},     // one index: the whole chosen array
    };
    expectArrays(cases);
}

TEST(ArrayFunctions, Sequence) {
    // The arguments are rows, columns, start and step, and numbers run along each row before going
    // down. The kind of error depends on the argument: text as a row count is #NUM!, text as the
    // start is #VALUE!. 1000 by 101 is 101,000 elements, past the bound.
    const Case cases[] = {
        {"SEQUENCE(3)", "1;2;3"},
        {"SEQUENCE(2,3,10,-1)", "10,9,8;7,6,5"},
        {"SEQUENCE(2,,5)", "5;6"},
        {"SEQUENCE(1,3,0.1,0.2)", "0.1,0.3,0.5"}, // decimal steps do not drift
        {"SEQUENCE(1.9)", "1"},
        {"SEQUENCE(0)", "#NUM!"},
        {"SEQUENCE(2,0)", "#NUM!"},
        {"SEQUENCE(1000,101)", "#NUM!"},
        {"SEQUENCE(\"x\")", "#NUM!"},
        {"SEQUENCE(2,1,\"x\")", "#VALUE!"},
        {"SEQUENCE(1,2,\"3\",TRUE)", "3,4"},
        {"SEQUENCE(1,2,3,4,5)", "#NUM!"},
    };
    expectArrays(cases);
    Session session(arrayWorkbook());
    // The bound is inclusive: 1000 by 100 is exactly 100,000 elements and must still be returned.
    // Only the count is compared, since an error result would hold far fewer.
    EXPECT_EQ(session.context()
                  .queryMatrix(formula("SEQUENCE(1000,100)"), 0, std::nullopt, std::nullopt)
                  .count(),
              100'000u);
}

TEST(ArrayFunctions, Transpose) {
    // A blank must come through as a blank and not turn into 0, as the D1:E1 case checks.
    const Case cases[] = {
        {"TRANSPOSE(A1:C2)", "1,4;2,5;3,6"},
        {"TRANSPOSE({1,2,3})", "1;2;3"},
        {"TRANSPOSE(D1:E1)", "(blank);\"a\""},
        {"TRANSPOSE(G1:G2)", "#DIV/0!,\"b\""}, // errors are data
        {"TRANSPOSE(1,2)", "#VALUE!"},
    };
    expectArrays(cases);
}

TEST(ArrayFunctions, Filter) {
    // The shape of the condition decides the direction: three rows by one column keeps rows of
    // A1:B3, and one row by three columns keeps columns of A1:C3. A single TRUE therefore fits
    // data of one row or one column, but not A1:B2. An error in the condition is the result, while
    // errors in the data pass through. The fallback may be an array of another size than the data.
    const Case cases[] = {
        {"FILTER(A1:B3,{TRUE;FALSE;TRUE})", "1,2;7,8"},
        {"FILTER(A1:B3,{FALSE;FALSE;FALSE})", "#CALC!"},
        {"FILTER(A1:B3,{FALSE;FALSE;FALSE},\"none\")", "\"none\""},
        {"FILTER(A1:B3,{0;0;0},D1:E2)", "(blank),\"a\";(blank),\"A\""},
        {"FILTER(A1:B3,{\"yes\";TRUE;TRUE})", "#VALUE!"},
        {"FILTER(A1:A3,A1:A3>3)", "4;7"},
        {"FILTER(A1:C3,{TRUE,FALSE,TRUE})", "1,3;4,6;7,9"},
        {"FILTER(A1:C1,TRUE)", "1,2,3"},
        {"FILTER(A1:A3,TRUE)", "1;4;7"},
        {"FILTER(A1:B2,TRUE)", "#VALUE!"},
        {"FILTER(A1:A3,{TRUE;FALSE})", "#VALUE!"},
        {"FILTER(A1:A3,{TRUE,FALSE,TRUE})", "#VALUE!"},
        {"FILTER(A1:A2,D1:D2)", "#CALC!"}, // blanks are FALSE
        {"FILTER(A1:A3,G1:G3)", "#DIV/0!"},
        {"FILTER(G1:G2,{TRUE;TRUE})", "#DIV/0!;\"b\""},
        {"FILTER(A1:A3)", "#VALUE!"},
    };
    expectArrays(cases);
}

TEST(ArrayFunctions, Unique) {
    // The first of several equal entries is kept, in its own spelling. E1:E6 forms three pairs of
    // equals, so asking for entries that occur exactly once leaves nothing and gives #CALC!. In
    // the pair of joined keys, t:at:b with t:c and t:a with t:bt:c both read t:at:bt:c when simply
    // run together, so rows need more than that to be told apart.
    const Case cases[] = {
        // "A" equals "a", 1.0 equals 1, 0 equals the blank.
        {"UNIQUE(E1:E6)", "\"a\";1;(blank)"},
        {"UNIQUE(E1:E6,,TRUE)", "#CALC!"},
        {"UNIQUE({1,1;2,2;1,1})", "1,1;2,2"},
        {"UNIQUE({1,1;2,2;1,1},FALSE,TRUE)", "2,2"},
        {"UNIQUE({1,2,1},TRUE)", "1,2"},
        // Rows whose joined keys would read alike stay apart.
        {"UNIQUE({\"at:b\",\"c\";\"a\",\"bt:c\"})", "\"at:b\",\"c\";\"a\",\"bt:c\""},
        {"UNIQUE({1;\"1\";TRUE;\"TRUE\"})", "1;\"1\";TRUE;\"TRUE\""},
        {"ROWS(UNIQUE(IF({1;0},H1,45292)))", "1"}, // a date is its serial
        {"UNIQUE(IF({1;1},G1))", "#DIV/0!"},
        {"UNIQUE({1;2},\"x\")", "#VALUE!"},
        {"UNIQUE({1;2},FALSE,FALSE,1)", "#VALUE!"},
    };
    expectArrays(cases);
}

TEST(ArrayFunctions, UniquenessKeys) {
    const Workbook workbook = arrayWorkbook();
    FormulaEvaluator::Context context(workbook, zedaridev::AbsoluteTime{1.7e9},
                                      zedaridev::TimeZone::utc());
    struct KeyCase {
        FormulaEvaluator::Value value;
        std::string_view key;
    };
    // The prefix keeps kinds apart: the text "1" is t:1 and can never meet the number 1. A blank
    // shares n:0 with zero, a date takes the key of its serial, and 1.50 loses its trailing zero
    // so that equal numbers give equal keys. Text is case-folded, which turns the sharp s into ss.
    const KeyCase cases[] = {
        {std::nullopt, "n:0"},
        {CellValue::integer(0), "n:0"},
        {CellValue::number(*zedaridev::Decimal::parse("1.50")), "n:1.5"},
        {CellValue::date(zedaridev::CivilDate::fromFields(2024, 1, 1)), "n:45292"},
        {CellValue::boolean(true), "b:true"},
        {CellValue::error("#N/A"), "e:#N/A"},
        {CellValue::text("Stra\u00dfe"), "t:strasse"},
        {CellValue::text("1"), "t:1"},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(context.uniquenessKey(c.value), c.key);
    }
}

TEST(ArrayFunctions, Sort) {
    // Ascending order puts numbers before texts and texts before TRUE, ignoring case. Descending
    // cannot be had by reversing the ascending result, since ties would then swap: x must stay
    // before y both ways. Sorting by column makes the key index count rows: {3,1;2,4} by row 2 has
    // keys 2 and 4 and stays as it is, whereas row 1 would swap the columns.
    const Case cases[] = {
        {"SORT({3;\"b\";TRUE;1;\"A\"})", "1;3;\"A\";\"b\";TRUE"},
        {"SORT({3;\"b\";TRUE;1;\"A\"},1,-1)", "TRUE;\"b\";\"A\";3;1"},
        // Equal keys keep their order in both directions.
        {"SORT({1,\"x\";1,\"y\";0,\"z\"})", "0,\"z\";1,\"x\";1,\"y\""},
        {"SORT({1,\"x\";1,\"y\";0,\"z\"},1,-1)", "1,\"x\";1,\"y\";0,\"z\""},
        {"SORT({\"b\";\"B\";\"a\"})", "\"a\";\"b\";\"B\""},
        // Blank keys compare as 0, "" or FALSE against the other side; they do not go last.
        {"SORT(F1:F5)", "-1;(blank);2;\"x\";TRUE"},
        {"SORT(A1:C3,2,-1)", "7,8,9;4,5,6;1,2,3"},
        {"SORT({3,1,2},,,TRUE)", "1,2,3"},
        {"SORT({3,1;2,4},2,1,TRUE)", "3,1;2,4"},
        {"SORT(A1:C3,0)", "#VALUE!"},
        {"SORT(A1:C3,4)", "#VALUE!"},
        {"SORT(A1:C3,1,2)", "#VALUE!"},
        {"SORT(A1:C3,1,1,\"x\")", "#VALUE!"},
        {"SORT(A1:C3,1,1,FALSE,1)", "#VALUE!"},
    };
    expectArrays(cases);
}

TEST(ArrayFunctions, SortBy) {
    // Later keys decide only ties. With {1;2;1} then {3;2;1}, a and c tie on 1, and their second
    // keys 3 and 1 put c first; a second order of -1 puts a first again. A key must match the data
    // in length and direction, so {2,1} cannot sort two rows.
    const Case cases[] = {
        {"SORTBY({\"a\";\"b\";\"c\"},{3;1;2})", "\"b\";\"c\";\"a\""},
        {"SORTBY({\"a\";\"b\";\"c\"},{3;1;2},-1)", "\"a\";\"c\";\"b\""},
        {"SORTBY({\"a\";\"b\";\"c\"},{1;2;1},1,{3;2;1})", "\"c\";\"a\";\"b\""},
        {"SORTBY({\"a\";\"b\";\"c\"},{1;2;1},1,{3;2;1},-1)", "\"a\";\"c\";\"b\""},
        {"SORTBY({\"a\";\"b\";\"c\"},{1;1;1})", "\"a\";\"b\";\"c\""},
        {"SORTBY({\"a\",\"b\",\"c\"},{3,1,2})", "\"b\",\"c\",\"a\""},
        {"SORTBY(A1:C3,{2;3;1})", "7,8,9;1,2,3;4,5,6"},
        {"SORTBY({\"a\";\"b\"},{1;2;3})", "#VALUE!"},
        {"SORTBY({\"a\";\"b\"},{2,1})", "#VALUE!"},
        {"SORTBY({\"a\";\"b\"},{2;1},0)", "#VALUE!"},
        {"SORTBY({\"a\";\"b\"},{2;1},1,{1,2})", "#VALUE!"},
        {"SORTBY({\"a\";\"b\"})", "#VALUE!"},
    };
    expectArrays(cases);
}

TEST(ArrayFunctions, TakeAndDrop) {
    // Negative counts work from the end, and counts larger than the array are cut to its size.
    // Zero means opposite things: TAKE with 0 leaves nothing and gives #CALC!, DROP with 0 removes
    // nothing. An empty row count is refused, though an empty column count is not.
    const Case cases[] = {
        {"TAKE({1;2;3;4;5},-2)", "4;5"},
        {"TAKE({1;2;3;4;5},2)", "1;2"},
        {"TAKE({1;2;3;4;5},9)", "1;2;3;4;5"},
        {"TAKE({1;2;3;4;5},0)", "#CALC!"},
        {"DROP({1;2;3;4;5},5)", "#CALC!"},
        {"DROP({1;2;3;4;5},-9)", "#CALC!"},
        {"DROP({1;2;3;4;5},2)", "3;4;5"},
        {"DROP({1;2;3;4;5},-2)", "1;2;3"},
        {"TAKE(A1:C3,2,-1)", "3;6"},
        {"TAKE(A1:C3,1,)", "1,2,3"}, // an empty column count keeps every column
        {"DROP(A1:C3,1,1)", "5,6;8,9"},
        {"DROP(A1:C3,0,-2)", "1;4;7"},
        {"TAKE(D1:E2,1)", "(blank),\"a\""},
        {"TAKE(A1:C3,,2)", "#VALUE!"},
        {"TAKE(A1:C3,\"x\")", "#VALUE!"},
        {"TAKE(A1:C3,1,\"x\")", "#VALUE!"},
        {"DROP(A1:C3)", "#VALUE!"},
    };
    expectArrays(cases);
}

TEST(ArrayFunctions, Stacks) {
    // Shorter pieces are filled up with #N/A, while blanks that come from cells stay blank, so the
    // two can be told apart. 60,000 + 40,001 rows is one element past the bound.
    const Case cases[] = {
        {"VSTACK({1,2,3},{4,5;6,7})", "1,2,3;4,5,#N/A;6,7,#N/A"},
        {"HSTACK({1;2},3)", "1,3;2,#N/A"},
        {"HSTACK(A1:A2,D1:D2)", "1,(blank);4,(blank)"},
        {"VSTACK(G1,\"x\")", "#DIV/0!;\"x\""},
        {"HSTACK(5)", "5"},
        {"VSTACK(SEQUENCE(60000),SEQUENCE(40001))", "#NUM!"},
    };
    expectArrays(cases);
    Session session(arrayWorkbook());
    EXPECT_EQ(session.context()
                  .queryMatrix(formula("VSTACK(SEQUENCE(60000),SEQUENCE(40000))"), 0, std::nullopt,
                               std::nullopt)
                  .count(),
              100'000u);
}

// A count, index, order or flag that is an error gives that error, so that IFNA and IFERROR
// see the failure that caused it.
TEST(ArrayFunctions, ErrorArgumentsAreTheResult) {
    // Where two arguments are errors the earlier one wins, as in SORT with 1/0 before NA(). These
    // cases differ from unreadable text in the same places, which gives the function's own #VALUE!
    // or #NUM!.
    const Case cases[] = {
        {"CHOOSE(NA(),1,2)", "#N/A"},
        {"INDEX({1,2},NA())", "#N/A"},
        {"INDEX({1,2;3,4},1,1/0)", "#DIV/0!"},
        {"SEQUENCE(2,NA())", "#N/A"},
        {"SEQUENCE(2,1,1,1/0)", "#DIV/0!"},
        {"UNIQUE({1;2},NA())", "#N/A"},
        {"SORT({1;2},1/0,NA())", "#DIV/0!"},
        {"SORTBY({1;2},{2;1},NA())", "#N/A"},
        {"TAKE({1;2},NA())", "#N/A"},
        {"DROP({1;2},1,1/0)", "#DIV/0!"},
        {"IFNA(INDEX({1,2},NA()),\"none\")", "\"none\""},
    };
    expectArrays(cases);
}

TEST(ArrayFunctions, ResultsSpillFromTheirCell) {
    // SORT in C1 fills C1:C3, and D1 can reach 6 only if it reads the spilled cells. SEQUENCE in
    // E1 needs E2, which holds x, so E1 shows #SPILL! and E2 keeps its text. TRANSPOSE turns the
    // column 3, 1, 2 into F1:H1, hence 1 in G1 and 2 in H1.
    Workbook workbook = workbookOf({{"Sheet1",
                                     {{"A1", "3"},
                                      {"A2", "1"},
                                      {"A3", "2"},
                                      {"C1", "=SORT(A1:A3)"},
                                      {"D1", "=SUM(C1:C3)"},
                                      {"E1", "=SEQUENCE(3)"},
                                      {"E2", "x"},
                                      {"F1", "=TRANSPOSE(A1:A3)"}}}});
    Session session(workbook);
    struct CellCase {
        std::string_view cell;
        std::string_view expected;
    };
    const CellCase cells[] = {
        {"C1", "1"},      {"C2", "2"},      {"C3", "3"},   {"D1", "6"},
        {"E1", "#SPILL!"}, {"E2", "\"x\""}, {"G1", "1"},   {"H1", "2"},
    };
    for (const CellCase &c : cells) {
        SCOPED_TRACE(c.cell);
        const auto cell = at(c.cell);
        EXPECT_EQ(shown(session.value(cell.row, cell.column, 0)), c.expected);
    }
    // C3 has no formula of its own, so its owner is the cell whose result spilled over it.
    EXPECT_EQ(session.spillOwner(3, 3, 0), at("C1"));
}

} // namespace
} // namespace excelengine
