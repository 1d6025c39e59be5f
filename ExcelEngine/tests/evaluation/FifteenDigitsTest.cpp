/*
 * Checks where the engine works at 15 significant digits and where it keeps more. Every test opens
 * a session over the same small workbook and evaluates formulas on its only sheet with no current
 * cell, then compares the shown text exactly. Between them the tests cover numbers turned into
 * text, compared, truncated and passed through doubles, and the value a cell itself stores.
 */
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"

#include <gtest/gtest.h>

#include <string>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::Workbook;
using Session = FormulaEvaluator::Session;

// A1:A100 hold 1 to 100; B1 100, B2 200, B3 =100/3*3.
Workbook numbersWorkbook() {
    // CellSpec holds views: the texts live until the workbook is built.
    std::vector<std::string> numbers, places;
    for (int i = 1; i <= 100; ++i) {
        numbers.push_back(std::to_string(i));
        // Column A holds its own row number, so i = 7 puts "7" in A7 and later formulas can use A7
        // as the number 7.
        places.push_back("A" + numbers.back());
    }
    std::vector<CellSpec> cells;
    // The views are taken only once both vectors have stopped growing. Growth moves the strings,
    // and a short string may keep its characters inside itself, so a view taken in the first loop
    // could be left dangling.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        cells.push_back({places[i], numbers[i]});
    cells.push_back({"B1", "100"});
    cells.push_back({"B2", "200"});
    // The quotient 100/3 is cut to a finite number of decimals, so multiplying by 3 gives a value
    // just under 100. B3 thus differs from B1 in its full digits but equals it at 15.
    cells.push_back({"B3", "=100/3*3"});
    return workbookOf({{"Sheet1", cells}});
}

// Each expected value is what LibreOffice gives recalculating the same formula. Before numbers
// were taken at 15 digits the joins had 38 digits, the comparisons were FALSE and
// INT(100/3*3) was 99.
TEST(FifteenDigits, AgreeWithARecalculatingSpreadsheet) {
    Session session(numbersWorkbook());
    // Whole numbers of 16 digits are still joined in full, while 17 digits turn to an exponent.
    // The & operator writes E+019 where TEXT with General writes E+19. COUNTIF(B1:B3,100) is 2
    // because B3 counts as 100, and UNIQUE folds B1 and B3 into one row for the same reason.
    // MOD(-100/3*3,7) is 5, since -100 = -15*7 + 5.
    const FormulaCase cases[] = {
        // Written as text.
        {"\"x\"&100/3", "\"x33.3333333333333\""},
        {"\"x\"&1/3", "\"x0.333333333333333\""},
        {"\"x\"&2/3", "\"x0.666666666666667\""},
        {"\"x\"&1E20/3", "\"x3.33333333333333E+019\""},
        {"\"x\"&(0.1+0.2)", "\"x0.3\""},
        {"1234567890123456789&\"\"", "\"1.23456789012346E+018\""},
        {"12345678901234567&\"\"", "\"1.23456789012346E+016\""},
        {"1.2345678901234567&\"\"", "\"1.23456789012346\""},
        {"1234567890123456&\"\"", "\"1234567890123456\""},
        {"999999999999999.6&\"\"", "\"1000000000000000\""},
        {"\"x\"&1E16/3", "\"x3.33333333333333E+015\""},
        {"\"x\"&1/3000000", "\"x0.00000033333333333333\""},
        {"\"x\"&1E-20/3", "\"x3.33333333333333E-021\""},
        {"1.5E-14&\"\"", "\"0.000000000000015\""},
        {"1E-15&\"\"", "\"1E-015\""},
        {"1E100&\"\"", "\"1E+100\""},
        {"-1/7*1E-9&\"\"", "\"-0.00000000014285714286\""},
        {"LEN(100/3)", "16"},
        {"LEFT(2/3,20)", "\"0.666666666666667\""},
        {"MID(100/3,1,20)", "\"33.3333333333333\""},
        {"FIND(\"3\",1/7*7)", "#VALUE!"},
        {"SUBSTITUTE(1/3,\"3\",\"4\")", "\"0.444444444444444\""},
        {"CONCAT(1/3)", "\"0.333333333333333\""},
        {"TEXTJOIN(\",\",TRUE,1/3,2/3)", "\"0.333333333333333,0.666666666666667\""},
        {"EXACT(1/3,\"0.333333333333333\")", "TRUE"},
        {"TEXT(100/3,\"General\")", "\"33.3333333333333\""},
        {"TEXT(1E20/3,\"General\")", "\"3.33333333333333E+19\""},
        {"TEXT(1/3000000,\"General\")", "\"0.00000033333333333333\""},
        {"VALUE(100/3&\"\")", "33.3333333333333"},
        {"TEXT(Z99,\"0.0E+00\")", "\"0.0E+00\""},
        {"TEXT(Z99,\"0.00\")", "\"0.00\""},
        {"TEXT(Z99,\"General\")", "\"0\""},
        {"TEXT(Z99,\"@\")", "\"0\""},
        // Compared.
        {"100/3*3=100", "TRUE"},
        {"100/3*3<100", "FALSE"},
        {"100/3*3>=100", "TRUE"},
        {"2/3*3>2", "FALSE"},
        {"2/3*3<>2", "FALSE"},
        {"A7/7*7=A7", "TRUE"},
        {"A3*(1/A3)=1", "TRUE"},
        {"1/3=0.333333333333333", "TRUE"},
        {"1E20/3*3=1E20", "TRUE"},
        {"1234567890123456789=1234567890123456788", "TRUE"},
        {"IF(100/3*3=100,\"yes\",\"no\")", "\"yes\""},
        {"MATCH(100,B1:B3,0)", "1"},
        {"MATCH(100/3*3,B1:B2,0)", "1"},
        {"VLOOKUP(100/3*3,B1:B2,1,FALSE)", "100"},
        {"XMATCH(100/3*3,B1:B2)", "1"},
        {"COUNTIF(B1:B3,100)", "2"},
        {"COUNTIF(B1:B2,100/3*3)", "1"},
        {"COUNTIF(B1:B3,\">=100\")", "3"},
        {"COUNTIF(B1:B3,\"<100\")", "0"},
        {"SUMIF(B1:B3,100/3*3)", "200"},
        {"ROWS(UNIQUE(B1:B3))", "2"},
        // Truncated.
        {"INT(100/3*3)", "100"},
        {"INT(-100/3*3)", "-100"},
        {"INT(A7/49*49)", "7"},
        {"INT(3-1E-16)", "3"},
        {"TRUNC(100/3*3)", "100"},
        {"TRUNC(-2/3*3)", "-2"},
        {"TRUNC(2/3*3,14)", "2"},
        {"ROUNDDOWN(A7/3*3,0)", "7"},
        {"ROUNDDOWN(100/3*3,0)", "100"},
        {"ROUNDDOWN(1.0000000000000002,15)", "1"},
        {"ROUNDUP(2/3*3,0)", "2"},
        {"MOD(100/3*3,100)", "0"},
        {"MOD(2/3*3,2)", "0"},
        {"MOD(1+2E-16,1)", "0"},
        {"MOD(1,1/3)", "0"},
        {"MOD(-100/3*3,7)", "5"},
        {"MOD(5.1,1)", "0.09999999999999964"}, // LibreOffice shows 0.0999999999999996
        {"QUOTIENT(100/3*3,100)", "1"},
        {"QUOTIENT(2/3*3,2)", "1"},
        {"QUOTIENT(2,2/3)", "3"},
        {"QUOTIENT(3-1E-16,1)", "3"},
        {"CEILING.MATH(2/3*3)", "2"},
        {"FLOOR.MATH(100/3*3)", "100"},
    };
    expectEvaluated(session, cases);
}

// SQRT and "^" go through doubles; squaring a square root gives back the number at 15 digits.
TEST(FifteenDigits, SquaredSquareRootsEqualTheirNumbers) {
    Session session(numbersWorkbook());
    // Row 2 shows the need for 15 digits: in doubles the square of SQRT(2) is 2.0000000000000004,
    // which must still equal 2. The equals sign binds more loosely than ^, so the whole square is
    // compared with the cell.
    for (int row = 1; row <= 100; ++row) {
        const std::string a = "A" + std::to_string(row);
        SCOPED_TRACE(a);
        EXPECT_EQ(shown(session.evaluate(formula("SQRT(" + a + ")^2=" + a), 0)), "TRUE");
    }
    // These literals vary in size as well as in digits, so a tolerance of fixed decimal places
    // would not do for both 0.000123 and 1E300. The root of 1E300 is 1E150, whose square still
    // fits a double.
    for (const char *number : {"0.1", "12.25", "1234567.89", "0.000123", "98765.4321", "1E300"}) {
        SCOPED_TRACE(number);
        const std::string text = std::string("SQRT(") + number + ")^2=" + number;
        EXPECT_EQ(shown(session.evaluate(formula(text), 0)), "TRUE");
    }
}

// What a cell stores keeps all its digits: only where the number leaves arithmetic is it cut,
// and where it cancels a number equal to it in 15 digits.
TEST(FifteenDigits, StoredResultsKeepTheirDigits) {
    Session session(numbersWorkbook());
    // The arguments are row, column and sheet index, so this reads B3 itself, with no join or
    // comparison to shorten it.
    EXPECT_EQ(shown(session.value(3, 2, 0)), "99.999999999999999999999999999999999999");
    // B3 and 100 agree at 15 digits, so the difference is exactly 0 and not the tiny negative
    // remainder that the stored digits would leave.
    EXPECT_EQ(shown(session.evaluate(formula("B3-100"), 0)), "0");
    // B3 and 99 differ within 15 digits, so nothing cancels and the subtraction keeps the long
    // tail of nines.
    EXPECT_EQ(shown(session.evaluate(formula("B3-99"), 0)),
              "0.999999999999999999999999999999999999");
}

} // namespace
} // namespace excelengine
