#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/TimeOfDay.h"

#include <gtest/gtest.h>

#include <string>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::CellValue;
using zedaridev::Workbook;
using Session = FormulaEvaluator::Session;

// A1 1, A2 the text "2", A3 TRUE, A4 2020-01-01 (serial 43831), A5 12:00, A6 "x", A7 blank,
// A8 the empty text; B1 =1/0, B2 5; C1:C10 1 to 10; F1 spills {1;2;3} into F1:F3; G1 =1+1,
// G2 =G1*2; Z1 refers to itself. Names: Cells is A1:A8, Five is 5.
Workbook aggregateWorkbook() {
    std::vector<CellSpec> cells = {
        {"A1", "1"},     {"A3", "TRUE"},     {"A6", "x"},         {"B1", "=1/0"},
        {"B2", "5"},     {"F1", "={1;2;3}"}, {"G1", "=1+1"},      {"G2", "=G1*2"},
        {"Z1", "=Z1+1"}, {"E7", "=ROW()"},   {"E8", "=COLUMN()"},
    };
    static const std::string numbers[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    static const std::string addresses[] = {"C1", "C2", "C3", "C4", "C5",
                                            "C6", "C7", "C8", "C9", "C10"};
    for (int i = 0; i < 10; ++i)
        cells.push_back({addresses[i], numbers[i]});
    Workbook workbook =
        workbookOf({{"Sheet1", cells}}, {{"Cells", "Sheet1!$A$1:$A$8"}, {"Five", "5"}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        sheet.setValue(CellValue::text("2"), 2, 1);
        sheet.setValue(CellValue::date(zedaridev::CivilDate::fromFields(2020, 1, 1)), 4, 1);
        sheet.setValue(CellValue::time(*zedaridev::TimeOfDay::fromDayFraction(0.5)), 5, 1);
        sheet.setValue(CellValue::text(""), 8, 1);
    });
    return workbook;
}

TEST(AggregateFunctions, SumAverageMinMaxCount) {
    Session session(aggregateWorkbook());
    const std::string e308 = "1" + std::string(308, '0'); // 1E+308 in plain digits
    const FormulaCase cases[] = {
        // Cells give only their numbers; literal arguments are read as numbers.
        {"SUM(A1:A3)", "1"},
        {"SUM(1,TRUE)", "2"},
        {"SUM(1,\"2\")", "3"},
        {"SUM(1,\"x\")", "#VALUE!"}, // a typed text that is no number
        {"SUM({1,\"x\"})", "1"},     // texts of an array are passed over
        {"SUM(A1:A6)", "43832.5"},   // a date by its serial, 12:00 as 0.5
        {"SUM(A5)", "0.5"},
        {"SUM(Cells)", "43832.5"}, // a name of cells is a reference: "2" and TRUE are skipped
        {"SUM(Five,1)", "6"},      // a name of a value is not
        {"SUM(0.1,0.2)", "0.3"},   // decimal arithmetic
        {"SUM(9E+400,9E+400)", "#NUM!"},
        // A result past the largest double is "#NUM!", as the operators give; the sum on the
        // way there is not.
        {"SUM(1E+308,1E+308)", "#NUM!"},
        {"SUM(1E+308,1E+308,-1E+308)", e308},
        {"AVERAGE(1E+308,1E+308)", e308},
        {"MAX(1E+309,1)", "#NUM!"},
        {"PRODUCT(1E+200,1E+200)", "#NUM!"},
        {"SUM(A1:B2)", "#DIV/0!"},
        {"SUM()", "0"},
        {"SUM(F1:F5)", "6"}, // spilled values count
        {"SUM(F:F,G:G)", "12"},
        {"MIN(A1:A5)", "0.5"},
        {"MAX(A1:A5)", "43831"},
        {"MAX(A4,50000)", "50000"},
        {"AVERAGE(A6)", "#DIV/0!"},
        {"MIN(A6)", "0"},
        {"MAX(A6)", "0"},
        {"AVERAGE(C1:C10)", "5.5"},
        {"AVERAGE(1,2,2)", "1.6666666666666666666666666666666666667"},
        // An omitted argument or another blank that is not a cell counts as 0.
        {"SUM(,)", "0"},
        {"COUNT(1,)", "2"},
        {"AVERAGE(2,)", "1"},
        {"MIN(5,)", "0"},
        {"COUNTA(1,)", "1"},
        // COUNT and COUNTA answer before errors are looked at.
        {"COUNT(A1:A8)", "3"},
        {"COUNT(TRUE)", "1"},
        {"COUNT(A1:B2)", "2"},
        {"COUNTA(A1:A8)", "7"}, // the empty text counts, the blank does not
        {"COUNTA(A1:B2)", "4"},
        {"COUNT(F2:F3)", "2"},
        {"COUNT(A:Z)", "21"}, // the cycle in Z1 is an error value, not a number
    };
    expectEvaluated(session, cases);
}

// An element-wise function over a range gives an aggregate one value per cell.
TEST(AggregateFunctions, ElementwiseCallsOverRangesGiveArrays) {
    Session session(aggregateWorkbook());
    const FormulaCase cases[] = {
        {"SUM(LEN(C1:C10))", "11"},
        {"MAX(LEN(C8:C10))", "2"},
        {"AVERAGE(ABS(C1:C3))", "2"},
        {"COUNT(ABS(A5:A7))", "2"}, // 0.5, #VALUE! and 0
        {"COUNTA(LEN(A6:A8))", "3"},
        {"SUM(ROUND(C1:C2/3,1))", "1"},
        {"SUM(LEN(F1:F3))", "3"},
        {"MIN(ABS(B1:B2))", "#DIV/0!"},
        {"SUM(LEN(A6:A8))", "1"},
        {"SUM(LEN(C1))", "1"},
        {"SUM(LEN(\"abc\"))", "3"},
        // Errors among the values: the first is the result.
        {"SUM(LEN(B1:B2))", "#DIV/0!"},
        {"SUM(1/(C1:C3-C1:C3))", "#DIV/0!"},
    };
    expectEvaluated(session, cases);
}

// Sums are exact whatever order the scales of the numbers come in: a whole number after a
// fraction, after a number of coarser scale, and a sum that outgrows the exact scaled form
// and goes on in decimals.
TEST(AggregateFunctions, SumsExactlyAcrossScales) {
    std::vector<CellSpec> cells = {
        {"A1", "0.25"}, {"A2", "3"}, {"A3", "-40"}, {"A4", "1E+20"}, {"A5", "7"}};
    static const std::string column[] = {"B1",  "B2",  "B3",  "B4",  "B5",  "B6",
                                         "B7",  "B8",  "B9",  "B10", "B11", "B12",
                                         "B13", "B14", "B15", "B16", "B17", "B18"};
    for (const std::string &address : column)
        cells.push_back({address, "1E+37"});
    Session session(workbookOf({{"Sheet1", cells}}));
    const FormulaCase cases[] = {
        {"SUM(A1:A2)", "3.25"},
        {"SUM(A1:A3)", "-36.75"},
        {"SUM(A4:A5)", "100000000000000000007"},
        {"SUM(A1:A5)", "99999999999999999970.25"},
        {"SUM(B1:B17)", "170000000000000000000000000000000000000"},
        {"SUM(B1:B18)", "180000000000000000000000000000000000000"},
        {"AVERAGE(B1:B18)", "10000000000000000000000000000000000000"},
    };
    expectEvaluated(session, cases);
}

TEST(AggregateFunctions, WholeColumnsAreNotCutAtTheArrayBound) {
    // 60,000 rows of two columns: 120,000 cells, past the 100,000-element array bound. Before
    // the change SUM(A:B) gave "#NUM!".
    zedaridev::Sheet sheet("Sheet1");
    for (std::int64_t row = 1; row <= 60'000; ++row) {
        sheet.setValue(CellValue::integer(1), row, 1);
        sheet.setValue(CellValue::number(*zedaridev::Decimal::parse("0.25")), row, 2);
    }
    sheet.setValue(CellValue::formula("=SUM(A:B)", zedaridev::SheetFormat::xlsx), 1, 3);
    std::vector<zedaridev::Sheet> sheets;
    sheets.push_back(std::move(sheet));
    Session session{Workbook(std::move(sheets))};
    const FormulaCase cases[] = {
        {"SUM(A:B)", "75000"},    {"COUNT(A:B)", "120000"}, {"COUNTA(A:C)", "120001"},
        {"AVERAGE(B:B)", "0.25"}, {"MAX(A:B)", "1"},        {"MIN(A1:B60000)", "0.25"},
    };
    expectEvaluated(session, cases);
    EXPECT_EQ(shown(session.value(1, 3, 0)), "75000");
}

TEST(AggregateFunctions, StatisticsOfArgumentNumbers) {
    Session session(aggregateWorkbook());
    const FormulaCase cases[] = {
        {"STDEV.S(1)", "#DIV/0!"},
        {"STDEV.P(1)", "0"},
        {"VAR(2,4)", "2"},
        {"VAR.P(2,4)", "1"},
        {"STDEV.P(2,4)", "1"},
        {"STDEVP(2,4)", "1"},
        {"VARP(C1:C10)", "8.25"},
        {"VAR.S()", "#DIV/0!"},
        {"STDEV(A1:A3,3)", "1.4142135623730951"}, // the cells give 1 only
        {"MEDIAN(1,2,3,4)", "2.5"},
        {"MEDIAN(3,1,2)", "2"},
        {"MEDIAN(A6)", "#NUM!"},
        {"MEDIAN(Cells)", "1"}, // 1, the date and the time of a named range
        {"PRODUCT(A6)", "0"},
        {"PRODUCT(2,TRUE,\"3\",)", "0"},
        {"PRODUCT(C1:C5)", "120"},
        {"PRODUCT(1E+300,1E+300)", "#NUM!"},
        {"PRODUCT(C1:C3,B1)", "#DIV/0!"},
        {"LARGE(C1:C10,0)", "#NUM!"},
        {"SMALL(C1:C10,11)", "#NUM!"},
        {"LARGE(C1:C10,1,2)", "#NUM!"},
        {"LARGE(C1:C10,2)", "9"},
        {"SMALL(C1:C10,3)", "3"},
        // A rank between whole ones is rounded up; below 1 there is none.
        {"LARGE(C1:C10,1.5)", "9"},
        {"SMALL(C1:C10,2.5)", "3"},
        {"LARGE(C1:C10,0.5)", "#NUM!"},
        {"SMALL(C1:C10,10.5)", "#NUM!"},
        {"LARGE(A1:A6,1)", "43831"}, // dates and times by their serials
        {"SMALL(A1:A6,1)", "0.5"},
        {"RANK(5,C1:C10)", "6"},
        {"RANK(5,C1:C10,1)", "5"},
        {"RANK(5,C1:C10,\"x\")", "5"},
        {"RANK(11,C1:C10)", "#N/A"},
        {"RANK.EQ(2,{1,2,2,3})", "2"},
        {"RANK.EQ(2,{1,2,2,3},1)", "2"},
        {"RANK(43831,A1:A6)", "1"},
        {"RANK(,C1:C10)", "#VALUE!"},
        {"RANK(1)", "#VALUE!"},
        {"SUMPRODUCT({1;2},{3,4})", "#VALUE!"},
        {"SUMPRODUCT({1,\"a\"},{2,3})", "2"},
        {"SUMPRODUCT(C1:C3,C1:C3)", "14"},
        {"SUMPRODUCT(A4:A5,{1;2})", "43832"},
        {"SUMPRODUCT()", "#VALUE!"},
    };
    expectEvaluated(session, cases);
}

// The cells a function hands back, like those of a reference, and the elements of an array give
// their numbers only; one value typed or computed in the formula is read as a number. Before,
// both were read as typed values: the FALSE of the rows IF leaves out counted as 0, "2" and TRUE
// as numbers and blanks as zeros, and a range a call gave was no reference where one is taken.
TEST(AggregateFunctions, CellsHandedBackAndArrayElementsGiveTheirNumbers) {
    Session session(aggregateWorkbook());
    const FormulaCase cases[] = {
        {"SUM(OFFSET(A1,0,0,3,1))", "1"},
        {"SUM(INDIRECT(\"A1:A3\"))", "1"},
        {"SUM(INDEX(A1:A3,0,1))", "1"},
        {"SUM(CHOOSE(2,C1,A1:A3))", "1"},
        {"SUM(IF(TRUE,A1:A3))", "1"},
        {"SUM(IF(FALSE,1,A2))", "0"},
        {"SUM(IF(TRUE,\"2\"),TRUE)", "3"}, // values IF hands on are typed ones
        {"SUM(IFS(FALSE,C1,TRUE,A1:A3))", "1"},
        {"SUM(SWITCH(2,1,C1:C10,2,A1:A3))", "1"},
        {"SUM(IFERROR(A1:A3,0))", "1"},
        {"SUM(IFERROR(B1,A2:A3))", "0"},
        {"SUM(IFERROR(B1:B2,7))", "12"}, // with an error among them, element by element
        {"SUM(XLOOKUP(2,C1:C10,A1:A10))", "0"},
        {"SUM(XLOOKUP(3,C1:C10,C1:C10):C10)", "52"},
        {"SUM(TRANSPOSE(A1:A3))", "1"},
        {"SUM({1,\"2\",TRUE})", "1"},
        {"SUM(OFFSET(A2,0,0),1)", "1"},
        {"AVERAGE(OFFSET(A5,0,0,3,1))", "0.5"},
        {"COUNT(OFFSET(A5,0,0,3,1))", "1"},
        {"COUNTA(OFFSET(A5,0,0,3,1))", "2"},
        {"AVERAGE(IF(C1:C5>2,C1:C5))", "4"},
        {"COUNT(IF(C1:C5>2,C1:C5))", "3"},
        {"COUNTA(IF(C1:C5>2,C1:C5))", "5"}, // the FALSE of each row left out is a value
        {"MIN(IF(C1:C5>2,C1:C5))", "3"},
        {"PRODUCT(IF(C1:C5>2,C1:C5))", "60"},
        {"MEDIAN(IF(C1:C5>2,C1:C5))", "4"},
        {"STDEV(IF(C1:C5>2,C1:C5))", "1"},
        {"MEDIAN(OFFSET(A1,0,0,3,1),3)", "2"},
        {"VAR.P({1,\"2\",TRUE,3})", "1"},
        {"PRODUCT(TRANSPOSE(A1:A3),4)", "4"},
        {"STDEV.P(IF(TRUE,A1:A3),3)", "1"},
        {"PRODUCT(IF(TRUE,\"3\"),2)", "6"},
        // Where a function takes cells, a call that gives them.
        {"ROWS(OFFSET(OFFSET(C1,1,0,3,1),0,1))", "3"},
        {"ROWS(IF(TRUE,C1:C5))", "5"},
        {"COLUMNS(CHOOSE(1,A1:C1))", "3"},
        {"SUMIF(IF(TRUE,C1:C10),\">5\")", "40"},
        {"COUNTIFS(OFFSET(C1,0,0,10,1),\">5\",INDIRECT(\"C1:C10\"),\"<9\")", "3"},
        {"SUBTOTAL(9,INDIRECT(\"C1:C3\"))", "6"},
        {"COUNTBLANK(OFFSET(A6,0,0,3,1))", "2"},
        {"INDEX(OFFSET(C1,2,0,5,1),2)", "4"},
    };
    expectEvaluated(session, cases);
}

// Names built on one another through OFFSET resolve to their cells; one that meets itself is an
// error, not a hang.
TEST(AggregateFunctions, NamesBuiltOnCallsThatGiveCells) {
    Session session(workbookOf({{"Sheet1", {{"A2", "10"}, {"A3", "20"}, {"B2", "N"}, {"B3", "S"}}}},
                               {{"Amts", "OFFSET(Sheet1!$A$2,0,0,2,1)"},
                                {"Regs", "OFFSET(Amts,0,1)"},
                                {"Loop", "OFFSET(Loop,0,1)"}}));
    const FormulaCase cases[] = {
        {"ROWS(Regs)", "2"},
        {"SUMPRODUCT((Regs=\"N\")*Amts)", "10"},
        {"COUNTIF(Regs,\"S\")", "1"},
        {"SUM(Loop)", "#REF!"},
    };
    expectEvaluated(session, cases);
}

TEST(AggregateFunctions, RowsColumnsAndCountBlank) {
    Session session(aggregateWorkbook());
    const FormulaCase cases[] = {
        {"ROW(B3)", "3"},
        {"COLUMN(B3)", "2"},
        {"ROW(Z1)", "1"}, // the cycle in Z1 is never read
        {"ROW(B3:C4)", "3"},
        {"COLUMN(B3:C4)", "2"},
        {"ROW(Cells)", "1"},
        {"ROW(1+1)", "#VALUE!"},
        {"ROW(B3,B4)", "#VALUE!"},
        {"ROW()", "#VALUE!"}, // no current cell
        {"ROWS(B3:C7)", "5"},
        {"COLUMNS(B3:C7)", "2"},
        {"ROWS(A:A)", "1048576"},
        {"ROWS({1,2;3,4})", "2"},
        {"COLUMNS({1,2,3})", "3"},
        {"ROWS(1,2)", "#VALUE!"},
        {"COUNTBLANK({1,\"\",2})", "1"},
        {"COUNTBLANK(1,2)", "#VALUE!"},
    };
    expectEvaluated(session, cases);
    EXPECT_EQ(shown(session.value(7, 5, 0)), "7");
    EXPECT_EQ(shown(session.value(8, 5, 0)), "5");
    FormulaEvaluator::Context &context = session.context();
    EXPECT_EQ(shown(context.queryMatrix(formula("ROW(B3:C4)"), 0, std::nullopt, std::nullopt)),
              "3;4");
    EXPECT_EQ(shown(context.queryMatrix(formula("COLUMN(B3:D4)"), 0, std::nullopt, std::nullopt)),
              "2,3,4");
    EXPECT_EQ(shown(context.queryMatrix(formula("ROW(A:A)"), 0, std::nullopt, std::nullopt)),
              "#NUM!");
}

} // namespace
} // namespace excelengine
