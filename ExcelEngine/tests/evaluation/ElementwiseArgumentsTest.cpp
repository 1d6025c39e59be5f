// Where arrays are evaluated (SUMPRODUCT's arguments, array formulas, formulas typed here), a
// function given an array or a range at an argument that takes one value gives one value per
// element; its arguments that take ranges or arrays stay whole.
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"

#include <gtest/gtest.h>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::Workbook;

// A1:A10 1 to 10, B1:B10 10 to 100, G1:G5 apple, pear, banana, kiwi, grape, H1:H4 the serials
// of 2024-01-05, 2023-06-01, 2024-12-31 and 2022-02-02, I1:I4 the texts "12", " 3", "4.5" and
// "x".
Workbook elementWorkbook() {
    using zedaridev::CellValue;
    Workbook workbook = workbookOf({{"Sheet1", {}}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        for (std::int64_t row = 1; row <= 10; ++row) {
            sheet.setValue(CellValue::integer(row), row, 1);
            sheet.setValue(CellValue::integer(row * 10), row, 2);
        }
        const std::string_view fruit[] = {"apple", "pear", "banana", "kiwi", "grape"};
        const std::int64_t serials[] = {45296, 45078, 45657, 44594};
        const std::string_view texts[] = {"12", " 3", "4.5", "x"};
        for (std::int64_t i = 0; i < 5; ++i)
            sheet.setValue(CellValue::text(std::string(fruit[i])), i + 1, 7);
        for (std::int64_t i = 0; i < 4; ++i) {
            sheet.setValue(CellValue::integer(serials[i]), i + 1, 8);
            sheet.setValue(CellValue::text(std::string(texts[i])), i + 1, 9);
        }
    });
    return workbook;
}

// Each expected value is what LibreOffice gives recalculating the same formula, stored plainly
// (SUMPRODUCT evaluates arrays there) or, where marked, as an array formula. Before the fix
// the functions of the first groups read one value of an array or range where they take one
// value: the counts were 1, YEAR saw only H1, MATCH and COUNTIF one lookup value or criterion.
TEST(ElementwiseArguments, AgreeWithARecalculatingSpreadsheet) {
    const Workbook workbook = elementWorkbook();
    const FormulaCase cases[] = {
        // Text functions.
        {"SUMPRODUCT(--ISNUMBER(SEARCH(\"a\",G1:G5)))", "4"},
        {"SUMPRODUCT(--ISNUMBER(FIND(\"a\",G1:G5)))", "4"},
        {"SUMPRODUCT(--NOT(ISNUMBER(SEARCH(\"a\",G1:G5))))", "1"},
        {"SUMPRODUCT(ISNUMBER(SEARCH(\"a\",G1:G5))*B1:B5)", "110"},
        {"SUMPRODUCT(LEN(SUBSTITUTE(G1:G5,\"a\",\"\")))", "18"},
        {"SUMPRODUCT(LEN(REPT(G1:G5,2)))", "48"},
        {"SUMPRODUCT(LEN(REPLACE(G1:G5,1,1,\"\")))", "19"},
        {"SUMPRODUCT(LEN(PROPER(G1:G5))*(PROPER(G1:G5)=\"Kiwi\"))", "4"},
        {"SUMPRODUCT(LEN(CLEAN(G1:G5)))", "24"},
        {"SUMPRODUCT(LEN(CONCATENATE(G1:G5,\"x\")))", "29"},
        {"SUMPRODUCT(VALUE(I1:I3))", "19.5"},
        {"SUM(--ISNUMBER(SEARCH(\"a\",G1:G5)))", "4"},   // array formula
        {"MIN(LEN(SUBSTITUTE(G1:G5,\"a\",\"\")))", "3"}, // array formula
        // Dates.
        {"SUMPRODUCT(--(YEAR(H1:H4)=2024))", "2"},
        {"SUMPRODUCT(MONTH(H1:H4))", "21"},
        {"SUMPRODUCT(DAY(H1:H4))", "39"},
        {"SUMPRODUCT(WEEKDAY(H1:H4))", "18"},
        {"SUMPRODUCT(WEEKNUM(H1:H2))", "23"},
        {"SUMPRODUCT(DATE(2024,{1,2,3},1))", "135967"},
        {"SUMPRODUCT(HOUR({0.5,0.25}))", "18"},
        {"SUMPRODUCT(DATEVALUE({\"2024-01-01\",\"2024-01-02\"}))", "90585"},
        {"SUMPRODUCT(DAYS(H1:H2,H3:H4))", "123"},
        {"SUMPRODUCT(EDATE(H1:H2,1))", "90435"}, // array formula
        {"SUMPRODUCT(NETWORKDAYS(H1:H2,H3:H4))", "-89"},
        // Criteria and lookup values, with the ranges searched kept whole.
        {"SUMPRODUCT(COUNTIF(G1:G5,G1:G5))", "5"},
        {"SUM(1/COUNTIF(G1:G5,G1:G5))", "5"}, // array formula
        {"SUMPRODUCT(SUMIF(A1:A10,{\">5\",\"<3\"},B1:B10))", "430"},
        {"SUMPRODUCT(COUNTIFS(A1:A10,{\">5\",\"<3\"}))", "7"},
        {"SUMPRODUCT(--ISNUMBER(MATCH(G1:G5,{\"pear\",\"kiwi\"},0)))", "2"},
        {"SUMPRODUCT(MATCH(B1:B3,B1:B10,0))", "6"},
        {"SUMPRODUCT(VLOOKUP({2,3},A1:B10,2,0))", "50"},
        {"SUMPRODUCT(LARGE(B1:B10,{1,2,3}))", "270"},
        {"SUMPRODUCT(RANK(A1:A3,A1:A10))", "27"},
        {"SUMPRODUCT(SUBTOTAL({9,1},A1:A10))", "60.5"},
        // Money, math and information.
        {"SUMPRODUCT(ROUND(PMT({0.1,0.2},10,1000),2))", "-401.27"},
        {"ROUND(SUMPRODUCT(NPV({0.1,0.2},A1:A3)),6)", "8.774261"},
        {"SUMPRODUCT(LOG10({10,100,1000}))", "6"},
        {"SUMPRODUCT(CEILING.MATH(A1:A3/2))", "4"},
        {"SUMPRODUCT(SIN(A1:A3)^2+COS(A1:A3)^2)", "3"},
        {"SUMPRODUCT(N(B1:B3))", "60"},
        {"SUMPRODUCT(--ISERR(1/(A1:A3-2)))", "1"},
        // IFS and SWITCH choose element by element; what they choose, TEXTJOIN's delimiter
        // and XOR's arguments are taken as they are.
        {"SUMPRODUCT(IFS(A1:A3>1,1,TRUE,0))", "2"},
        {"SUMPRODUCT(SWITCH(A1:A3,1,10,2,20,0))", "30"},
        {"SUMPRODUCT(LEN(TEXTJOIN({\"-\",\"+\"},TRUE,G1:G3)))", "17"},
        {"SUMPRODUCT(--XOR(A1:A3>1,TRUE))", "1"},
        // An error in SWITCH's expression is its result, one among its cases is not; XOR takes
        // text as AND and OR do. Before the fix these were "b", "b", TRUE and TRUE.
        {"SWITCH(NA(),1,\"a\",\"b\")", "#N/A"},
        {"SWITCH(1,NA(),\"a\",\"b\")", "\"b\""},
        {"XOR(1,\"a\")", "#VALUE!"},
        {"XOR(1,\"\")", "#VALUE!"},
        {"XOR(TRUE,G1:G2)", "TRUE"},
    };
    expectResults(workbook, "K20", cases);
}

// Element by element, a function keeps its own rules at each element: an error or an empty
// cell stays in its place, and arrays that do not broadcast give "#VALUE!".
TEST(ElementwiseArguments, GiveOneResultPerElement) {
    Workbook workbook = elementWorkbook();
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        putCell(sheet, {"G6", "=1/0"});
    });
    FormulaEvaluator::Session session(workbook);
    const FormulaCase cases[] = {
        {"SEARCH(\"a\",G1:G3)", "1;3;2"},
        {"FIND(\"a\",G4:G7)", "#VALUE!;3;#DIV/0!;#VALUE!"},
        {"YEAR(H1:H2)+{0,1}", "2024,2025;2023,2024"},
        {"COUNTIF(A1:A10,{\">8\";\"<2\"})", "2;1"},
        {"MATCH({\"kiwi\",\"plum\"},G1:G5,0)", "4,#N/A"},
        {"SUMIF(A1:A10,\">\"&{8,9},B1:B10)", "190,100"},
        {"REPT(\"ab\",{1,2;0,3})", "\"ab\",\"abab\";\"\",\"ababab\""},
        {"SEARCH({\"a\",\"p\"},G1:G3)", "1,2;3,1;2,#VALUE!"},
        {"SEARCH({\"a\",\"p\",\"e\"},{\"ape\",\"pea\"})", "#VALUE!"},
        // One value at every argument that takes one: no array.
        {"SEARCH(\"n\",G3)", "3"},
    };
    expectArrays(session, cases);
}

// B1:B3000 hold 3000 down to 1 and C1:C3000 ten times as much. Each lookup value gives one
// element, and every element reads the same table: it is calculated once per call, 18,000
// evaluation steps for the products of its cells. Before, every element calculated and sorted
// it again, and 50 of them ran past the step limit of a query, which then gave nothing.
TEST(ElementwiseArguments, EvaluateAnArgumentTakenWholeOncePerCall) {
    Workbook workbook = elementWorkbook();
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        for (std::int64_t row = 1; row <= 3000; ++row) {
            sheet.setValue(zedaridev::CellValue::integer(3001 - row), row, 2);
            sheet.setValue(zedaridev::CellValue::integer((3001 - row) * 10), row, 3);
        }
        for (std::int64_t row = 1; row <= 50; ++row)
            sheet.setValue(zedaridev::CellValue::integer(row), row, 1);
    });
    FormulaEvaluator::Session session(workbook);
    std::string expected;
    for (int row = 1; row <= 50; ++row)
        expected += (row == 1 ? "" : ";") + std::to_string(row * 10);
    EXPECT_EQ(arrayShown(session, "VLOOKUP(A1:A50,SORT(B1:C3000*1),2,FALSE)"), expected);
    EXPECT_EQ(arrayShown(session, "MATCH(A1:A50*10,INDEX(SORT(B1:C3000*1),0,2),0)"),
              arrayShown(session, "A1:A50"));
}

} // namespace
} // namespace excelengine
