#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ZedarIdev/cells/TimeZone.h"
#include "ZedarIdev/support/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::CellValue;
using zedaridev::Workbook;

// A1:A3 =100/3 and A4 -100, a ledger whose parts add up; C1:C10 10 to 100; D1 0.1, D2 0,
// D3:D5 and D9:D10 empty, D6:D8 apple, banana, kiwi, D11 x; E1 45, E2 60 and E3 45000 shown
// as dates, E4 12:00; F1 #DIV/0!, F2 #VALUE!; G1:G3 5, #DIV/0!, 7; H1:H2 1, #VALUE!; I1:I2 1,
// 1E+15; J1:J3 1, -1, 1E-12; K1:K3 0.1, 0.2, -0.3, which leave 5.55E-17 added in doubles.
Workbook recalculationWorkbook() {
    Workbook workbook = workbookOf({{"Sheet1",
                                     {{"A1", "=100/3"},
                                      {"A2", "=100/3"},
                                      {"A3", "=100/3"},
                                      {"A4", "-100"},
                                      {"C1", "10"},
                                      {"C2", "20"},
                                      {"C3", "30"},
                                      {"C4", "40"},
                                      {"C5", "50"},
                                      {"C6", "60"},
                                      {"C7", "70"},
                                      {"C8", "80"},
                                      {"C9", "90"},
                                      {"C10", "100"},
                                      {"D1", "0.1"},
                                      {"D2", "0"},
                                      {"D6", "apple"},
                                      {"D7", "banana"},
                                      {"D8", "kiwi"},
                                      {"D11", "x"},
                                      {"F1", "=1/0"},
                                      {"F2", "=VALUE(\"x\")"},
                                      {"G1", "5"},
                                      {"G2", "=1/0"},
                                      {"G3", "7"},
                                      {"H1", "1"},
                                      {"H2", "=VALUE(\"x\")"},
                                      {"I1", "1"},
                                      {"I2", "1E+15"},
                                      {"J1", "1"},
                                      {"J2", "-1"},
                                      {"J3", "1E-12"},
                                      {"K1", "0.1"},
                                      {"K2", "0.2"},
                                      {"K3", "-0.3"}}}});
    // A number shown as a date is read as the date of its serial, as a file's cell is.
    workbook.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
        const double serials[] = {45, 60, 45000, 0.5};
        for (std::int64_t row = 1; row <= 4; ++row)
            sheet.setValue(*CellValue::fromSerialNumber(serials[row - 1], workbook.epoch), row, 5);
    });
    return workbook;
}

struct RecalculationCase {
    std::string_view formula;
    // What LibreOffice 7.4 gives recalculating an .xlsx of the same cells and formulas, as its
    // CSV export writes it (15 significant digits, texts unquoted).
    std::string_view libreOffice;
    // Our value where it differs on purpose (the reason beside it); empty where they agree.
    std::string_view ours = {};
};

// LibreOffice's codes for the faults we give as "#VALUE!" and "#NUM!".
std::string_view ourCodeOf(std::string_view code) {
    if (code == "Err:504")
        return "#VALUE!";
    if (code == "Err:502")
        return "#NUM!";
    return code;
}

// Holds a value (as `shown` writes it) against an expected one in LibreOffice's form: numbers
// within its 15 digits, texts and the rest exactly.
void expectAgreesWithPeer(const std::string &actual, std::string_view expected) {
    const auto number = zedaridev::parseDouble(expected);
    const auto mine = zedaridev::parseDouble(actual);
    if (number && mine) {
        EXPECT_LE(std::fabs(*mine - *number), 1e-14 * std::fabs(*number)) << actual;
        return;
    }
    const bool word = expected == "TRUE" || expected == "FALSE" || expected.starts_with('#')
                      || expected.starts_with("Err:");
    EXPECT_EQ(actual,
              word ? std::string(ourCodeOf(expected)) : "\"" + std::string(expected) + "\"");
}

// Before: the sums kept -1E-36 and the ledger read "off"; dates joined as
// "1900-02-14 00:00:00", so the criterion counted 0 and TEXT gave "0"; the date cell holding 60
// read as 59 (a Tuesday); typed text in SUM was passed over; an error looked up was searched
// for; "10%" was a text criterion and 0 counted the empty cells; YEAR("apple") was "#NUM!";
// rates at or below -1 were refused; "<>*a*" left the empty cells out; VALUE("$12") was
// "#VALUE!"; and PV(0.1,45000,7,0,1) overflowed to "#NUM!".
TEST(RecalculationAgreement, FormulasGiveWhatLibreOfficeGives) {
    FormulaEvaluator::Session session(recalculationWorkbook(), zedaridev::AbsoluteTime{1.7e9},
                                      zedaridev::TimeZone::utc());
    const RecalculationCase cases[] = {
        // Sums whose terms cancel at 15 digits are 0, once, on the total.
        {"SUM(A1:A4)", "0"},
        {"IF(SUM(A1:A4)=0,\"balanced\",\"off\")", "balanced"},
        {"SUM(A1:A4)=0", "TRUE"},
        {"SUM(10/3*3,-10)", "0"},
        {"AVERAGE(10/3*3,-10)", "0"},
        {"SUMIF(A1:A4,\"<>x\")", "0"},
        {"SUMIFS(A1:A4,A1:A4,\"<>x\")", "0"},
        {"AVERAGEIF(A1:A4,\"<>x\")", "0"},
        {"AVERAGEIFS(A1:A4,A1:A4,\"<>x\")", "0"},
        // Those that add in doubles, over K1:K3: the thirds happen to cancel there exactly.
        {"SUBTOTAL(9,K1:K3)", "0"},
        {"SUBTOTAL(109,K1:K3)", "0"},
        {"SUBTOTAL(1,K1:K3)", "0"},
        {"SUMPRODUCT(K1:K3,{1;1;1})", "0"},
        {"SUMPRODUCT({0.1,0.2,-0.3})", "0"},
        {"NPV(0,K1:K3)", "0"},
        // Small real totals keep their values.
        {"SUM(1E-20,-2E-20)", "-1E-020"},
        {"SUM(1E-20,1E-20)", "2E-020"},
        {"AVERAGE(1E-20,-2E-20)", "-5E-021"},
        {"SUM(1,-1,1E-12)", "0.000000000001"},
        {"SUM(J1:J3)", "0.000000000001"},
        {"SUMIF(J1:J3,\"<>x\")", "0.000000000001"},
        {"SUMPRODUCT(J1:J3)", "0.000000000001"},
        {"SUBTOTAL(9,J1:J3)", "0.000000000001"},
        // A date is its serial wherever a formula reads it.
        {"COUNTIF(C1:C10,\">\"&E1)", "6"},
        {"LEN(\">\"&E1)", "3"},
        {"TEXT(E1,\"0\")", "45"},
        {"TEXT(E3,\"#,##0.00\")", "45,000.00"},
        {"CONCAT(E3)", "45000"},
        {"TEXTJOIN(\",\",TRUE,E1,E3)", "45,45000"},
        {"E3&\"\"", "45000"},
        {"E4&\"\"", "0.5"},
        {"VALUE(E3)", "45000"},
        {"COUNTIF(E1:E3,\">=\"&E2)", "2"},
        {"SUMIF(E1:E3,\"<\"&E3)", "105"},
        {"WEEKNUM(E3)", "11"},
        // Serial 60 is the file format's 29 February 1900, a Wednesday; serials before it fall
        // one weekday before the calendar's dates. LibreOffice counts its serials from
        // 30 December 1899 without that day: its 60 is 28 February, of the same weekday.
        {"TEXT(E2+0,\"0\")", "60"},
        {"E2=60", "TRUE"},
        {"WEEKDAY(E2)", "4"},
        {"COUNTIF(E1:E3,60)", "1"},
        {"MATCH(60,E1:E3,0)", "2"},
        {"YEAR(E2)", "1900"},
        {"MONTH(E2)", "2"},
        {"DAY(E2)", "28", "29"},
        {"TEXT(E2,\"yyyy-mm-dd\")", "1900-02-28", "\"1900-02-29\""},
        {"WEEKDAY(1)", "1"},
        {"WEEKDAY(61)", "5"},
        {"NETWORKDAYS(1,2)", "1"},
        {"NETWORKDAYS(55,62)", "6"},
        {"NETWORKDAYS(1,100001)", "71430"},
        // Text typed as an argument is "#VALUE!" unless it reads as a number; texts of cells
        // and arrays are passed over. LibreOffice does not read "3" there; the file format
        // does.
        {"ISERROR(SUM(\"a\",1))", "TRUE"},
        {"SUM(\"a\",1)", "#VALUE!"},
        {"AVERAGE(\"a\",1)", "#VALUE!"},
        {"MIN(\"a\",1)", "Err:504"},
        {"MEDIAN(\"a\",1)", "Err:504"},
        {"PRODUCT(\"a\",2)", "#VALUE!"},
        {"VAR.S(1,2,\"a\")", "Err:504"},
        {"STDEV.S(1,\"a\",3)", "Err:504"},
        {"SUM(\"3\",1)", "#VALUE!", "4"},
        {"SUM(D6,1)", "1"},
        {"SUM({\"a\",1})", "1"},
        {"COUNT(\"a\",1)", "1"},
        // An error looked up is the result. LibreOffice 7.4 has no XLOOKUP or XMATCH.
        {"MATCH(F1,G1:G3,0)", "#DIV/0!"},
        {"VLOOKUP(F1,G1:G3,1,FALSE)", "#DIV/0!"},
        {"HLOOKUP(F1,G1:G3,1,FALSE)", "#DIV/0!"},
        {"XLOOKUP(F2,H1:H3,I1:I3)", "#NAME?", "#VALUE!"},
        {"XMATCH(F1,G1:G3)", "#NAME?", "#DIV/0!"},
        // Criteria read percentages; 0 counts no empty cell, "<>0" and "<>" with a pattern
        // count them.
        {"COUNTIF(D1:D5,\"10%\")", "1"},
        {"COUNTIF(D1:D5,\">=10%\")", "1"},
        {"SUMIF(D1:D5,\"10%\")", "0.1"},
        {"COUNTIF(D1:D5,0)", "1"},
        {"COUNTIF(D1:D5,\"0\")", "1"},
        {"COUNTIF(D1:D5,\"=0\")", "1"},
        {"COUNTIF(D1:D5,\"<>0\")", "4"},
        {"COUNTIF(D6:D10,\"<>*a*\")", "3"},
        {"COUNTIF(D6:D10,\"<>a*\")", "4"},
        {"COUNTIF(D6:D11,\"<>?\")", "5"},
        {"SUMIF(D6:D10,\"<>*a*\",C1:C5)", "120"},
        {"COUNTIFS(D6:D10,\"<>*n*\",D6:D10,\"<>k*\")", "3"},
        // Text that is no date is "#VALUE!" in the date functions.
        {"YEAR(\"apple\")", "#VALUE!"},
        {"DAY(\"x\")", "#VALUE!"},
        {"MONTH(\"x\")", "#VALUE!"},
        {"EDATE(\"x\",1)", "#VALUE!"},
        {"EOMONTH(\"x\",0)", "#VALUE!"},
        {"WEEKDAY(\"x\")", "#VALUE!"},
        {"HOUR(\"x\")", "#VALUE!"},
        {"WEEKNUM(\"x\")", "#VALUE!"},
        {"NETWORKDAYS(\"x\",1)", "#VALUE!"},
        {"YEAR(\"2024-03-05\")", "2024"},
        // Text read as the format reads it: currency, brackets, month names.
        {"VALUE(\"$12\")", "12"},
        {"VALUE(\"(5)\")", "-5"},
        {"\"(5)\"+0", "-5"},
        {"\"$12\"*2", "24"},
        {"VALUE(\"$1,234.50\")", "1234.5"},
        {"VALUE(\"-$5\")", "-5"},
        {"VALUE(\"$-5\")", "-5"},
        {"VALUE(\"($5)\")", "-5"},
        {"VALUE(\"(1,234)\")", "-1234"},
        {"VALUE(\"Dec 31, 2024\")", "45657"},
        {"VALUE(\"December 31, 2024\")", "45657"},
        {"VALUE(\"31-Dec-2024\")", "45657"},
        {"VALUE(\"Dec 2024\")", "45627"},
        {"MONTH(VALUE(\"Dec 31\"))*100+DAY(VALUE(\"Dec 31\"))", "1231"},
        {"YEAR(VALUE(\"Dec 31\"))=YEAR(TODAY())", "TRUE"},
        // Every rate the financial formulas define, and no overflow where the value is finite.
        // LibreOffice takes PMT's power through a logarithm of 1 + rate, which a rate below -1
        // does not have.
        {"NPV(-7,1)", "-0.166666666666667"},
        {"NPV(-1.5,1)", "-2"},
        {"FV(-2.5,10,0,2)", "-115.330078125"},
        {"PV(-7,1,-2.5,0)", "-0.416666666666667"},
        {"PV(-2,3,100)", "100"},
        {"FV(-1,10,-100)", "100"},
        {"PMT(-1,10,100)", "0"},
        {"PMT(-2,3,100)", "#NUM!", "100"},
        {"PV(0.1,45000,7,0,1)", "-77"},
        {"PV(0.1,45000,7)", "-70"},
    };
    for (const RecalculationCase &c : cases) {
        SCOPED_TRACE(c.formula);
        const std::string actual = shown(session.evaluate(formula(c.formula), 0));
        if (!c.ours.empty())
            EXPECT_EQ(actual, c.ours);
        else
            expectAgreesWithPeer(actual, c.libreOffice);
    }
}

// E1 1000000000000003 and E2 1E+15, whole numbers a double holds exactly; F1:F3 1E+15, 1 and
// -1E+15; G1:G3 5E-16, 1 and -1; K1:K3 0.1, 0.2 and -0.3.
Workbook cancellingTermsWorkbook() {
    return workbookOf({{"Sheet1",
                        {{"E1", "1000000000000003"},
                         {"E2", "1E+15"},
                         {"F1", "1E+15"},
                         {"F2", "1"},
                         {"F3", "-1E+15"},
                         {"G1", "5E-16"},
                         {"G2", "1"},
                         {"G3", "-1"},
                         {"K1", "0.1"},
                         {"K2", "0.2"},
                         {"K3", "-0.3"}}}});
}

// Gnumeric (ssconvert --recalc) gives every value below as LibreOffice does, except where a
// comment says otherwise. Before whole numbers were exact, E1-E2, SUM(E2,1,-E2) and the sums
// and averages over F1:F3 were 0, the MODs 0, INT and TRUNC 200000000000002 and QUOTIENT
// 200000000000002; before a small term survived cancelling ones, SUM(5E-16,1,-1) was 0; before
// operators cancelled as sums do, 1E10+-9999999999.99999 was 1E-05.
TEST(RecalculationAgreement, WholeNumbersStayExactAndResiduesCancel) {
    FormulaEvaluator::Session session(cancellingTermsWorkbook(), zedaridev::AbsoluteTime{1.7e9},
                                      zedaridev::TimeZone::utc());
    const RecalculationCase cases[] = {
        // Whole numbers below 2^53 add, subtract and divide exactly.
        {"E1-E2", "3"},
        {"(E1-E2)*1", "3"},
        {"SUM(E1,-E2)", "3"},
        {"SUM(E2,1,-E2)", "1"},
        {"SUM(1E15,1,-1E15)", "1"},
        {"AVERAGE(E2,1,-E2)", "0.333333333333333"},
        {"AVERAGE(E1,-E2)", "1.5"},
        {"PRODUCT(E1-E2,2)", "6"},
        {"SUMPRODUCT(E1:E2,{1;-1})", "3"},
        {"SUMPRODUCT(F1:F3)", "1"},
        {"NPV(0,E1,-E2)", "3"},
        {"NPV(0,F1:F3)", "1"},
        {"SUMIF(F1:F3,\"<>x\")", "1"},
        {"SUMIFS(F1:F3,F1:F3,\"<>x\")", "1"},
        {"AVERAGEIF(F1:F3,\"<>x\")", "0.333333333333333"},
        {"SUBTOTAL(9,F1:F3)", "1"},
        {"SUBTOTAL(1,F1:F3)", "0.333333333333333"},
        {"MOD(1000000000000009,5)", "4"},
        {"MOD(-1000000000000009,5)", "1"},
        {"MOD(2^50+1,3)", "2"},
        {"MOD(E1,5)", "3"},
        {"QUOTIENT(1000000000000009,5)", "200000000000001"},
        // From 1E14 up a fraction is real; below, what decimals leave past 15 digits is not.
        {"INT(1000000000000009/5)", "200000000000001"},
        {"INT(-1000000000000009/5)", "-200000000000002"},
        {"TRUNC(1000000000000009/5)", "200000000000001"},
        {"INT(100/3*3)", "100"},
        {"MOD(100/3*3,100)", "0"},
        {"INT(2^50/3*3)", "1125899906842624"},
        // A small term is no residue of larger ones that cancel. LibreOffice 7.4 drops it where
        // the terms come from cells; Gnumeric keeps it, as we do.
        {"SUM(5E-16,1,-1)", "5E-016"},
        {"SUM(G1:G3)", "0", "0.0000000000000005"},
        {"SUMIF(G1:G3,\"<>x\")", "0", "0.0000000000000005"},
        {"SUBTOTAL(9,G1:G3)", "0", "0.0000000000000005"},
        {"SUMPRODUCT(G1:G3)", "0", "0.0000000000000005"},
        // Residues cancel, in operators as in sums. Gnumeric, adding in binary, leaves
        // 9.9996E-06 of 1E10 less 9999999999.99999 and -6.8E-21 of the tenths.
        {"1E10+-9999999999.99999", "0"},
        {"1E10-9999999999.99999", "0"},
        {"SUM(1E10,-9999999999.99999)", "0"},
        {"SUM(0.1,0.2,-0.3)", "0"},
        {"SUBTOTAL(9,K1:K3)", "0"},
        {"SUMPRODUCT(K1:K3)", "0"},
        {"10/3*3-10", "0"},
        {"SUM(10/3*3,-10)", "0"},
        {"SUM(1E-20,-2E-20)", "-1E-020"},
        {"SUM(1,-1,1E-12)", "0.000000000001"},
    };
    for (const RecalculationCase &c : cases) {
        SCOPED_TRACE(c.formula);
        const std::string actual = shown(session.evaluate(formula(c.formula), 0));
        // A whole number is held exactly: 15 digits of 200000000000001 do not tell it from
        // 200000000000002.
        const auto whole = zedaridev::parseDouble(c.libreOffice);
        if (!c.ours.empty())
            EXPECT_EQ(actual, c.ours);
        else if (whole && *whole == std::trunc(*whole))
            EXPECT_EQ(zedaridev::parseDouble(actual), whole) << actual;
        else
            expectAgreesWithPeer(actual, c.libreOffice);
    }
}

// Gnumeric gives every value below as LibreOffice does, except where a comment says otherwise.
// Before whole numbers compared exactly, 1000000000000003 and 1E15 were equal at 15 digits:
// E1=E2 was TRUE and E1>E2 FALSE, the criteria counted both cells or neither, and MATCH found
// 1000000000000002 in E1.
TEST(RecalculationAgreement, WholeNumbersCompareExactly) {
    FormulaEvaluator::Session session(cancellingTermsWorkbook(), zedaridev::AbsoluteTime{1.7e9},
                                      zedaridev::TimeZone::utc());
    const RecalculationCase cases[] = {
        {"E1=E2", "FALSE"},
        {"E1<>E2", "TRUE"},
        {"E1>E2", "TRUE"},
        {"E1<=E2", "FALSE"},
        {"1000000000000003=1E15", "FALSE"},
        {"1000000000000003>1E15", "TRUE"},
        // Fractions and whole numbers from 2^53 up still compare at 15 digits. Gnumeric, which
        // compares doubles as they are, has 2^53+2=2^53 FALSE.
        {"0.1+0.2=0.3", "TRUE"},
        {"1/3*3=1", "TRUE"},
        {"100/3*3=100", "TRUE"},
        {"2^53+2=2^53", "TRUE"},
        // Criteria compare as the operators do.
        {"COUNTIF(E1:E2,\">1000000000000002\")", "1"},
        {"COUNTIF(E1:E2,\"<1000000000000003\")", "1"},
        {"COUNTIF(E1:E2,1000000000000003)", "1"},
        {"COUNTIF(E1:E2,\"1000000000000003\")", "1"},
        {"COUNTIF(E1:E2,\"<>1E15\")", "1"},
        {"COUNTIFS(E1:E2,\">=1E15\",E1:E2,\"<1000000000000001\")", "1"},
        {"MATCH(1000000000000002,E1:E2,0)", "#N/A"},
        {"MATCH(1E15,E1:E2,0)", "2"},
        // UNIQUE keeps apart what = tells apart (LibreOffice 7.4 has no UNIQUE).
        {"ROWS(UNIQUE(E1:E2))", "2"},
    };
    for (const RecalculationCase &c : cases) {
        SCOPED_TRACE(c.formula);
        expectAgreesWithPeer(shown(session.evaluate(formula(c.formula), 0)), c.libreOffice);
    }
}

} // namespace
} // namespace excelengine
