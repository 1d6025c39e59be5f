#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::CellValue;
using zedaridev::Workbook;
using Session = FormulaEvaluator::Session;

// A1 2020-01-01, A2 blank, A3 the empty text, A4 a text with control characters, A5 =1/0;
// H1 "a", H2 blank, H3 "b"; J1 "ab" and J2:J40 each J(n-1)&J(n-1).
Workbook textWorkbook() {
    std::vector<CellSpec> cells = {{"H1", "a"}, {"H3", "b"}, {"J1", "ab"}, {"A5", "=1/0"}};
    static std::vector<std::string> doubling;
    doubling.clear();
    for (int row = 2; row <= 40; ++row)
        doubling.push_back("=J" + std::to_string(row - 1) + "&J" + std::to_string(row - 1));
    static std::vector<std::string> addresses;
    addresses.clear();
    for (int row = 2; row <= 40; ++row)
        addresses.push_back("J" + std::to_string(row));
    for (std::size_t i = 0; i < doubling.size(); ++i)
        cells.push_back({addresses[i], doubling[i]});
    Workbook workbook = workbookOf({{"Sheet1", cells}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        sheet.setValue(CellValue::date(zedaridev::CivilDate::fromFields(2020, 1, 1)), 1, 1);
        sheet.setValue(CellValue::text(""), 3, 1);
        sheet.setValue(CellValue::text("a\x01"
                                       "b\tc\x1f"),
                       4, 1);
    });
    return workbook;
}

TEST(MathFunctions, RoundingOnTheDecimal) {
    Session session(textWorkbook());
    const FormulaCase cases[] = {
        {"ROUND(2.5,0)", "3"},
        {"ROUND(-2.5,0)", "-3"},
        {"ROUND(1234.5,-2)", "1200"},
        {"ROUND(1.005,2)", "1.01"},
        {"ROUND(1,400)", "#VALUE!"},
        {"ROUND(7,50)", "7"},
        {"ROUND(7,-50)", "0"},
        {"ROUND(7,2.9)", "7"},
        {"ROUND(7)", "#VALUE!"},
        {"ROUND(\"x\",1)", "#VALUE!"},
        {"ROUND(A5,1)", "#DIV/0!"},
        {"ABS(-2.5)", "2.5"},
        {"ABS(\"x\")", "#VALUE!"},
        {"ABS(1,2)", "#VALUE!"},
        {"ROUNDUP(-2.1,0)", "-3"},
        {"ROUNDDOWN(-2.9,0)", "-2"},
        {"TRUNC(8.9)", "8"},
        {"TRUNC(-8.9,)", "-8"},
        {"ROUNDUP(1,309)", "#VALUE!"},
        {"ROUNDUP(1)", "#VALUE!"},
        {"ROUNDUP(,1)", "#VALUE!"},
        // Exact on the decimal, where binary steps would give 0.28, 0.08, 4.34, 0.2 and 4.05.
        {"ROUNDDOWN(0.29,2)", "0.29"},
        {"ROUNDUP(0.07,2)", "0.07"},
        {"TRUNC(4.35,2)", "4.35"},
        {"FLOOR.MATH(0.3,0.1)", "0.3"},
        {"FLOOR.MATH(4.1,0.05)", "4.1"},
        {"ROUNDUP(1234.1,-2)", "1300"},
        {"CEILING.MATH(-2.5)", "-2"},
        {"CEILING.MATH(-2.5,1,1)", "-3"},
        {"FLOOR.MATH(-2.5)", "-3"},
        {"FLOOR.MATH(-2.5,1,1)", "-2"},
        {"CEILING.MATH(7,-2)", "8"},
        {"CEILING.MATH(5,0)", "0"},
        {"CEILING.MATH(\"x\")", "#VALUE!"},
        {"INT(-2.5)", "-3"},
        {"INT(2.5)", "2"},
    };
    expectEvaluated(session, cases);
}

TEST(MathFunctions, DecimalRoundingAgreesWithPythonsDecimalModule) {
    // decimal-rounding.tsv: scripts/make-rounding-table.py, random numbers rounded once by
    // Python's decimal module.
    const auto rows = zedaridev::testsupport::readTable(
        zedaridev::testsupport::testdataPath("evaluation/decimal-rounding.tsv"));
    ASSERT_GE(rows.size(), 900u);
    Session session(textWorkbook());
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 5u);
        std::string text = row[0] + "(" + row[1] + "," + row[2];
        if (!row[3].empty())
            text += "," + row[3];
        text += ")";
        SCOPED_TRACE(text);
        EXPECT_EQ(shown(session.evaluate(formula(text), 0)), row[4]);
    }
}

TEST(MathFunctions, ArithmeticInBinaryFloatingPoint) {
    Session session(textWorkbook());
    const FormulaCase cases[] = {
        {"MOD(-3,2)", "1"},
        {"MOD(3,-2)", "-1"},
        {"MOD(-6,3)", "0"},
        // A dividend of 2^53 or more is taken at 15 digits, 12345678901234600; a smaller one
        // keeps its double's digits (Gnumeric gives 0.5600004 for the first).
        {"MOD(12345678901234567,10)", "0"},
        {"MOD(12345678901234.56,1)", "0.560546875"},
        {"MOD(100000000000000.5,1)", "0.5"},
        {"QUOTIENT(100000000000000.5,1)", "100000000000000"},
        {"QUOTIENT(-7,2)", "-3"},
        {"MOD(1,0)", "#DIV/0!"},
        {"MOD(1,)", "#VALUE!"},
        // 0.3 / 0.1 is just under 3 in doubles, but 3 at 15 digits.
        {"MOD(0.3,0.1)", "0"},
        {"MOD(7,\"2\")", "1"}, // a text divisor is read as its number
        {"SQRT(-1)", "#NUM!"},
        {"SQRT(1/0)", "#DIV/0!"},
        {"LN(0)", "#NUM!"},
        {"EXP(0)", "1"},
        {"SIGN(-0.5)", "-1"},
        {"SIGN(0)", "0"},
        {"LOG(100)", "2"},
        {"LOG(8,2)", "3"},
        {"LOG(1000)", "2.9999999999999996"},
        {"LOG10(1000)", "3"},
        {"POWER(2,)", "1"}, // an omitted exponent counts as 0
        {"POWER(2,10)", "1024"},
        {"POWER(2)", "#VALUE!"},
        {"POWER(-1,0.5)", "#NUM!"},
        {"VALUE(TRUE)", "1"},
        {"VALUE(A2)", "0"},
        {"VALUE(\" 12.5 \")", "12.5"},
        {"VALUE(\"x\")", "#VALUE!"},
        {"VALUE(A1)", "43831"},
    };
    expectEvaluated(session, cases);
}

// Texts that stand for numbers without being plain decimals, wherever a number is wanted.
TEST(MathFunctions, FormattedTextsReadAsNumbers) {
    Session session(textWorkbook());
    const FormulaCase cases[] = {
        {"VALUE(\"50%\")", "0.5"},
        {"VALUE(\"-12.5%\")", "-0.125"},
        {"VALUE(\"50 %\")", "0.5"},
        {"VALUE(\"%\")", "#VALUE!"},
        {"VALUE(\"50%%\")", "#VALUE!"},
        {"VALUE(\"1,234\")", "1234"},
        {"VALUE(\"1,234.5\")", "1234.5"},
        {"VALUE(\"-1,234,567.25\")", "-1234567.25"},
        {"VALUE(\"+1,000\")", "1000"},
        {"VALUE(\"1,250%\")", "12.5"},
        {"VALUE(\"1,23\")", "#VALUE!"},
        {"VALUE(\"1234,567\")", "1234567"},
        {"VALUE(\"1,234,5\")", "#VALUE!"},
        {"VALUE(\",123\")", "#VALUE!"},
        {"VALUE(\"1,234x\")", "#VALUE!"},
        {"VALUE(\"1.234,5\")", "#VALUE!"}, // a locale's groups stay text
        {"VALUE(\"12:00\")", "0.5"},
        {"VALUE(\"12:00:30\")", "0.5003472222222223"},
        {"VALUE(\"6:30 PM\")", "0.7708333333333334"},
        {"VALUE(\"12:15 AM\")", "0.010416666666666666"},
        {"VALUE(\"12:75\")", "#VALUE!"},
        {"VALUE(\"24:00\")", "#VALUE!"},
        {"VALUE(\"13:00 PM\")", "#VALUE!"},
        {"VALUE(\"2024-03-05\")", "45356"},
        {"VALUE(\"2024-03-05 10:30\")", "45356.4375"},
        {"VALUE(\"2024-03-05T10:30:00\")", "45356.4375"},
        {"VALUE(\"2024-02-30\")", "#VALUE!"},
        {"VALUE(\"2024-03-05 25:00\")", "#VALUE!"},
        {"VALUE(\"2024-03-05  10:30\")", "45356.4375"},
        {"VALUE(\"1899-12-01\")", "#VALUE!"},
        // Dates with slashes are month/day/year, read as DATEVALUE reads them.
        {"VALUE(\"3/5/2024\")", "45356"},
        {"\"1/1/2024\"+1", "45293"},
        {"VALUE(\"1/1/2024 10:00 PM\")", "45292.916666666664"},
        {"VALUE(\"12:5\")", "0.5034722222222222"},
        {"VALUE(\"1/0\")", "#VALUE!"},
        {"VALUE(\"1/1/2024T10:00\")", "#VALUE!"},
        {"VALUE(\"Dec 31 10:00\")", "#VALUE!"},
        // A whole number and a fraction; a minus after the amount.
        {"VALUE(\"1 1/2\")", "1.5"},
        {"VALUE(\"-2 3/4\")", "-2.75"},
        {"VALUE(\"+1  1/2\")", "1.5"},
        {"VALUE(\"1 3/2\")", "2.5"},
        {"VALUE(\"0 3/4\")", "0.75"},
        {"\"1 1/2\"+0", "1.5"},
        {"VALUE(\"1 1/0\")", "#VALUE!"},
        {"VALUE(\"1 1/2%\")", "#VALUE!"},
        {"VALUE(\"1 1/2/3\")", "#VALUE!"},
        {"VALUE(\"5-\")", "-5"},
        {"VALUE(\"5 -\")", "-5"},
        {"\"$5-\"+0", "-5"},
        {"VALUE(\"$ 5-\")", "-5"},
        {"VALUE(\"1,000.50-\")", "-1000.5"},
        {"VALUE(\"-5-\")", "#VALUE!"},
        {"VALUE(\"-\")", "#VALUE!"},
        {"VALUE(\"$-\")", "#VALUE!"},
        // A short month name before the day, and a month of a year.
        {"VALUE(\"Jan 5, 2024\")", "45296"},
        {"DATEVALUE(\"Jan 5, 2024\")", "45296"},
        {"DATEVALUE(\"Jan 2024\")", "45292"},
        {"\"50%\"*2", "1"},
        {"-\"1,000\"", "-1000"},
        {"\" 25% \"+0", "0.25"},
        {"\"6:00\"*24", "6"},
        {"SUM(\"50%\",1)", "1.5"},
    };
    expectEvaluated(session, cases);
}

TEST(TextFunctions, CharactersAreGraphemeClusters) {
    Session session(textWorkbook());
    const FormulaCase cases[] = {
        // One emoji of two UTF-16 units: LEN counts units, LEFT keeps the emoji whole.
        {"LEN(\"\U0001F600\")", "2"},
        {"LEFT(\"\U0001F600x\",1)", "\"\U0001F600\""},
        // A family joined by zero-width joiners, and two flags.
        {"LEN(\"\U0001F468\u200D\U0001F469\u200D\U0001F467x\")", "9"},
        {"LEFT(\"\U0001F468\u200D\U0001F469\u200D\U0001F467x\",1)",
         "\"\U0001F468\u200D\U0001F469\u200D\U0001F467\""},
        {"RIGHT(\"x\U0001F468\u200D\U0001F469\u200D\U0001F467\",1)",
         "\"\U0001F468\u200D\U0001F469\u200D\U0001F467\""},
        {"MID(\"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\",2,1)", "\"\U0001F1E9\U0001F1EA\""},
        {"LEN(\"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\")", "8"},
        {"FIND(\"\U0001F1E9\U0001F1EA\",\"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\")", "2"},
        // A combining accent stays with its letter.
        {"LEFT(\"e\u0301a\",1)", "\"e\u0301\""},
        {"LEFT(\"abc\u0301d\",3)", "\"abc\u0301\""},
        {"LEFT(\"abcdefghijklmnop\u0301\",16)", "\"abcdefghijklmnop\u0301\""},
        {"LEN(\"abcdefghijklmn\u00e9\")", "15"},  // 16 bytes
        {"LEN(\"abcdefghijklmno\u00e9\")", "16"}, // 17 bytes
        {"RIGHT(\"e\u0301a\",1)", "\"a\""},
        {"MID(\"e\u0301ab\",2,1)", "\"a\""},
        {"FIND(\"a\",\"e\u0301a\")", "2"},
        {"FIND(\"e\",\"e\u0301a\")", "#VALUE!"}, // only part of a character
        {"SEARCH(\"A\",\"e\u0301a\")", "2"},
        {"REPLACE(\"e\u0301ab\",2,1,\"X\")", "\"e\u0301Xb\""},
        {"LEFT(1234.5,3)", "\"123\""},
        {"LEFT(TRUE,1)", "\"T\""},
        {"RIGHT(123,5)", "\"123\""}, // all of a number's digits still make a text
        {"LEFT(\"abc\")", "\"a\""},
        {"RIGHT(\"abc\",5)", "\"abc\""},
        {"LEFT(\"abc\",-1)", "#VALUE!"},
        {"LEFT(\"abc\",\"x\")", "#VALUE!"},
        {"LEFT(\"abc\",1E+20)", "\"abc\""},
        {"LEFT(\"abc\",2.7)", "\"ab\""},
        {"LEFT(\"a\r\nb\",2)", "\"a\r\n\""},
        // Case mapping of an inner result works on that result's own text.
        {"UPPER(LEFT(\"abc\",2))", "\"AB\""},
        {"UPPER(LEFT(\"stra\u00dfe\",6))", "\"STRASSE\""},
        {"LOWER(LEFT(\"AB\u00c0\",3))", "\"ab\u00e0\""},
        {"LEFT()", "#VALUE!"},
        {"MID(\"abc\",0,1)", "#VALUE!"},
        {"MID(\"abc\",5,1)", "\"\""},
        {"MID(\"abc\",2,-1)", "#VALUE!"},
        {"MID(\"abc\",1,-0.5)", "#VALUE!"}, // refused before it is cut to 0
        {"MID(\"abc\",2,)", "\"\""},        // an omitted length is 0
        {"REPLACE(\"abc\",2,,\"x\")", "\"axbc\""},
        {"REPLACE(\"abc\",2,0,\"X\")", "\"aXbc\""},
        {"REPLACE(\"abc\",2,5,\"X\")", "\"aX\""},
        {"UPPER(\"stra\u00dfe\")", "\"STRASSE\""},
        {"LOWER(\"\u00c0B\")", "\"\u00e0b\""},
        {"PROPER(\"o'neil\")", "\"O'Neil\""},
        {"PROPER(\"2nd PLACE\")", "\"2Nd Place\""},
        {"TRIM(\"  a   b  \")", "\"a b\""},
        {"CLEAN(A4)", "\"abc\""},
        {"EXACT(\"\u00e9\",\"e\u0301\")", "TRUE"},
        {"EXACT(\"a\",\"A\")", "FALSE"},
        {"EXACT(\"a\")", "#VALUE!"},
    };
    expectEvaluated(session, cases);
}

// A text function whose result is its argument's text unchanged gives that text itself,
// sharing it rather than copying it.
TEST(TextFunctions, UnchangedTextIsShared) {
    Session session(workbookOf({{"Sheet1", {{"A1", "ABC"}, {"A2", "abc"}}}}));
    const auto stored = session.value(1, 1, 0);
    ASSERT_TRUE(stored && stored->sharedIdentity());
    const struct {
        std::string_view formula;
        bool shared;
    } cases[] = {
        {"LEFT(A1,5)", true},          {"RIGHT(A1,3)", true},       {"UPPER(A1)", true},
        {"TRIM(A1)", true},            {"CONCATENATE(\"\",A1,\"\")", true},
        {"CONCAT(A1)", true},          {"LEFT(A1,2)", false},       {"LOWER(A1)", false},
        {"CONCATENATE(A1,A1)", false}, {"UPPER(A2)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.formula);
        const auto result = session.evaluate(formula(c.formula), 0);
        ASSERT_TRUE(result && result->kind() == CellValue::Kind::text);
        EXPECT_EQ(result->sharedIdentity() == stored->sharedIdentity(), c.shared);
    }
}

// An inner function's text result is reworked in place by the function around it; a text that
// a cell, the workbook or another argument also holds must never be.
TEST(TextFunctions, NestedResultsLeaveSharedTextsAlone) {
    Session session(workbookOf({{"Sheet1", {{"A1", "abcdef"}, {"B1", "=LEFT(A1,4)"}}}}));
    ASSERT_EQ(shown(session.value(1, 2, 0)), "\"abcd\"");
    const FormulaCase cases[] = {
        {"CONCATENATE(UPPER(LEFT(A1,3)),\"-\",LEN(A1))", "\"ABC-6\""},
        {"UPPER(B1)", "\"ABCD\""},
        {"CONCATENATE(B1,\"x\",B1)", "\"abcdxabcd\""},
        {"CONCATENATE(LEFT(A1,2),B1,LEFT(A1,2))", "\"ababcdab\""},
        {"RIGHT(LOWER(UPPER(A1)),2)", "\"ef\""},
        {"LEFT(RIGHT(B1,3),1)", "\"b\""},
        {"CONCATENATE(LEFT(A1,0),\"x\")", "\"x\""},
        {"LEFT(UPPER(A1),0)", "\"\""},
        {"TRIM(CONCATENATE(\" a \",B1,\" \"))", "\"a abcd\""},
        {"CONCATENATE(LEN(B1),UPPER(B1))", "\"4ABCD\""},
        {"UPPER(LEFT(\"stra\u00dfe\",6))", "\"STRASSE\""},
        {"RIGHT(CONCATENATE(\"x\",\"e\u0301\"),1)", "\"e\u0301\""},
        {"LEN(CONCATENATE(LEFT(REPT(\"a\",20000),20000),REPT(\"b\",12767)))", "32767"},
        {"CONCATENATE(LEFT(REPT(\"a\",20000),20000),REPT(\"b\",12768))", "#VALUE!"},
    };
    expectEvaluated(session, cases);
    EXPECT_EQ(shown(session.value(1, 1, 0)), "\"abcdef\"");
    EXPECT_EQ(shown(session.value(1, 2, 0)), "\"abcd\"");
}

// Whole numbers join as their plain digits, at both ends of the 64-bit range and with trailing
// zeros, whether they come from a cell or a function.
// Whole numbers join with all their digits as far as a double holds them exactly, beyond in
// exponent form at 15 digits.
TEST(TextFunctions, IntegersJoinAsDigitsBelowTwoToThe53) {
    Workbook workbook = workbookOf({{"Sheet1", {}}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        const std::int64_t values[] = {0,
                                       -1,
                                       1000,
                                       std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max(),
                                       (std::int64_t{1} << 53) - 1};
        for (std::size_t i = 0; i < std::size(values); ++i)
            sheet.setValue(CellValue::integer(values[i]), static_cast<std::int64_t>(i) + 1, 1);
    });
    Session session(std::move(workbook));
    const FormulaCase cases[] = {
        {"CONCATENATE(\"<\",A1,\">\")", "\"<0>\""},
        {"\"<\"&A2&\">\"", "\"<-1>\""},
        {"CONCATENATE(A3,\"\")", "\"1000\""},
        {"A4&\"\"", "\"-9.22337203685478E+018\""},
        {"CONCATENATE(A4,A2)", "\"-9.22337203685478E+018-1\""},
        {"CONCATENATE(A5,LEN(A5))", "\"9.22337203685478E+01821\""},
        {"CONCATENATE(A6,\"\")", "\"9007199254740991\""},
        {"CONCATENATE(A6+1,\"\")", "\"9.00719925474099E+015\""},
        {"UPPER(ROWS(B1:B100000))", "\"100000\""},
        // A number's digits count towards the length limit, one unit each.
        {"LEN(CONCATENATE(REPT(\"a\",32763),A3))", "32767"},
        {"CONCATENATE(REPT(\"a\",32764),A3)", "#VALUE!"},
    };
    expectEvaluated(session, cases);
}

TEST(TextFunctions, SubstituteFindAndSearch) {
    Session session(textWorkbook());
    const FormulaCase cases[] = {
        {"SUBSTITUTE(\"a-b-c\",\"-\",\"+\")", "\"a+b+c\""},
        {"SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)", "\"a-b+c\""},
        {"SUBSTITUTE(\"a-b-c\",\"-\",\"+\",3)", "\"a-b-c\""},
        {"SUBSTITUTE(\"a-b-c\",\"-\",\"+\",0)", "#VALUE!"},
        {"SUBSTITUTE(\"abc\",\"\",\"x\")", "\"abc\""},
        {"SUBSTITUTE(\"aaa\",\"aa\",\"b\")", "\"ba\""},
        {"SUBSTITUTE(\"Aa\",\"a\",\"b\")", "\"Ab\""},
        // Growth past a cell's length is refused before the text is built.
        {"SUBSTITUTE(REPT(\"a\",20000),\"a\",\"aa\")", "#VALUE!"},
        {"LEN(SUBSTITUTE(REPT(\"a\",16000),\"a\",\"aa\"))", "32000"},
        {"SEARCH(\"a*c\",\"xAbbC\")", "2"},
        {"SEARCH(\"~*\",\"a*b\")", "2"},
        {"SEARCH(\"?c\",\"abc\")", "2"},
        {"SEARCH(\"b\",\"abcb\",3)", "4"},
        {"SEARCH(\"a*\",\"xyz\")", "#VALUE!"},
        {"SEARCH(\"*\",\"abc\")", "1"},
        {"SEARCH(\"b*d*f\",\"abcdbf\")", "2"},
        {"SEARCH(\"b*d*f\",\"abcfd\")", "#VALUE!"},
        {"SEARCH(\"a~\",\"xa~\")", "2"},
        {"SEARCH(\"a\",\"b\nA\")", "3"},
        {"SEARCH(\"\u00c9\",\"caf\u00e9\")", "4"},
        {"FIND(\"a*c\",\"xabc\")", "#VALUE!"},
        {"FIND(\"a*c\",\"xa*c\")", "2"},
        {"FIND(\"B\",\"abc\")", "#VALUE!"},
        {"FIND(\"c\",\"abc\",4)", "#VALUE!"},
        {"FIND(\"c\",\"abc\",5)", "#VALUE!"},
        {"FIND(\"c\",\"abc\",0)", "#VALUE!"},
        {"FIND(\"\",\"abc\")", "1"},
        {"FIND(\"\",\"abc\",3)", "3"},
        // Past the last character an empty text is not found (it was 4 before).
        {"FIND(\"\",\"abc\",4)", "#VALUE!"},
        {"FIND(\"\",\"\")", "#VALUE!"},
        {"SEARCH(\"\",\"abc\",2)", "2"},
        {"FIND(\"a\")", "#VALUE!"},
    };
    expectEvaluated(session, cases);
}

TEST(TextFunctions, JoinedTextsStopAtTheCellLimit) {
    Session session(textWorkbook());
    const FormulaCase cases[] = {
        {"LEN(REPT(\"\U0001F600\",16383))", "32766"},
        {"REPT(\"\U0001F600\",16384)", "#VALUE!"},
        {"REPT(\"ab\",0)", "\"\""},
        {"REPT(\"x\",-1)", "#VALUE!"},
        {"LEN(REPT(\"\",40000))", "#VALUE!"}, // an empty text counts as one unit
        {"TEXTJOIN(\"-\",TRUE,H1:H3)", "\"a-b\""},
        {"TEXTJOIN(\"-\",FALSE,H1:H3)", "\"a--b\""},
        {"TEXTJOIN(\"-\",\"x\",H1:H3)", "#VALUE!"},
        {"TEXTJOIN(\"-\",TRUE)", "#VALUE!"},
        {"TEXTJOIN(\", \",TRUE,1,\"x\",TRUE)", "\"1, x, TRUE\""},
        {"LEN(TEXTJOIN(\"\",TRUE,REPT(\"a\",32767)))", "32767"},
        {"TEXTJOIN(\"\",TRUE,REPT(\"a\",32767),\"b\")", "#VALUE!"},
        {"LEN(TEXTJOIN(\"-\",TRUE,REPT(\"a\",32765),\"b\"))", "32767"},
        {"TEXTJOIN(\"-\",TRUE,REPT(\"a\",32766),\"b\")", "#VALUE!"},
        {"CONCATENATE(\"a\",1.5,TRUE)", "\"a1.5TRUE\""},
        {"CONCAT()", "\"\""},
        {"CONCAT(H1:H3,\"c\")", "\"abc\""},
        // J1:J40 double the text each row; "&" stops at "#VALUE!" at J15 (32,768 units).
        {"LEN(J14)", "16384"},
        {"J15", "#VALUE!"},
        {"J40", "#VALUE!"},
        {"LEN(CONCAT(J1:J14))", "32766"},
        {"CONCAT(J1:J14,\"ab\")", "#VALUE!"},
        {"CONCAT(J1:J40)", "#VALUE!"},
        {"LEN(CONCATENATE(J13,J13,J13))", "24576"},
        {"CONCATENATE(J14,J14)", "#VALUE!"},
    };
    expectEvaluated(session, cases);
}

TEST(InformationFunctions, InspectValuesAndErrors) {
    Session session(textWorkbook());
    const FormulaCase cases[] = {
        {"TEXT(1234.5,\"#,##0.00\")", "\"1,234.50\""},
        {"TEXT(A1,\"yyyy-mm-dd\")", "\"2020-01-01\""},
        {"TEXT(2.25,\"# ?/4\")", "\"2 1/4\""},
        {"TEXT(0.5,\"0.0E+0\")", "\"5.0E-1\""},
        {"TEXT(12345,\"##0.0E+0\")", "\"12.3E+3\""},
        {"TEXT(0.00001,\"h:mm:ss.000\")", "\"0:00:00.864\""},
        {"TEXT(2,\"ddd\")", "\"Mon\""},
        {"TEXT(0,\"#\")", "\"\""},
        // A text that reads as a number is formatted as that number; other texts as they are.
        {"TEXT(\"1000\",\"#,##0.00\")", "\"1,000.00\""},
        {"TEXT(\"12.5\",\"$0.00\")", "\"$12.50\""},
        {"TEXT(\"1 1/2\",\"0.00\")", "\"1.50\""},
        {"TEXT(\"5-\",\"0.00\")", "\"-5.00\""},
        {"TEXT(\"abc\",\"0.00\")", "\"abc\""},
        // Sections, elapsed units and text sections as the code writes them.
        {"TEXT(1234,\"[<1]0.00;#,##0\")", "\"1,234\""},
        {"TEXT(-3,\"[>=100]0;[<0]0;0.00\")", "\"3\""},
        {"TEXT(61,\"[h] \"\"h\"\"\")", "\"1464 h\""},
        {"TEXT(\"xyz\",\"\"\"<\"\"@\"\">\"\"\")", "\"<xyz>\""},
        {"TEXT(12.5,\"[Red]@\")", "\"12.5\""},
        {"TEXT(1E15,\"h:mm\")", "#VALUE!"},
        // Elapsed time counts up to 2^63 seconds; past that TEXT gives an error, not its name.
        {"TEXT(1E10,\"[h]:mm\")", "\"240000000000:00\""},
        {"TEXT(1E15,\"[h]:mm\")", "#VALUE!"},
        {"ISTEXT(TEXT(-1E15,\"[mm]\"))", "FALSE"},
        // The calendar ends on 9999-12-31, as the date functions count it.
        {"TEXT(2958465,\"yyyy-mm-dd\")", "\"9999-12-31\""},
        {"TEXT(2958466,\"m/d/yyyy\")", "#VALUE!"},
        {"TEXT(DATE(9999,12,31)+1,\"yyyy\")", "#VALUE!"},
        {"TEXT(1)", "#VALUE!"},
        {"N(TRUE)", "1"},
        {"N(\"x\")", "0"},
        {"N(1/0)", "#DIV/0!"},
        {"N(A1)", "43831"},
        {"ISNUMBER(TRUE)", "FALSE"},
        {"ISNUMBER(A1)", "TRUE"},
        {"ISNUMBER(\"1\")", "FALSE"},
        {"ISBLANK(A3)", "FALSE"},
        {"ISBLANK(A2)", "TRUE"},
        {"ISERR(NA())", "FALSE"},
        {"ISERR(A5)", "TRUE"},
        {"ISNA(NA())", "TRUE"},
        {"ISERROR(1/0)", "TRUE"},
        {"ISTEXT(1,2)", "#VALUE!"},
        {"ISTEXT(A3)", "TRUE"},
        {"ISLOGICAL(TRUE)", "TRUE"},
        {"ISLOGICAL(\"TRUE\")", "FALSE"},
    };
    expectEvaluated(session, cases);
}

} // namespace
} // namespace excelengine
