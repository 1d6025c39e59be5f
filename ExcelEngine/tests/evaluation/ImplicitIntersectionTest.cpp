// Formulas a file stores without the array mark are calculated one value per cell: a range
// where one value is read stands for its cell in the formula's row or column. Formulas entered
// here, and array formulas, evaluate arrays. Expected values are LibreOffice's, recalculating
// the same formulas written plainly and as single-cell array formulas.
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"

#include <gtest/gtest.h>

#include <string_view>

namespace excelengine {
namespace {

using namespace testing;
using zedaridev::CellValue;
using Session = FormulaEvaluator::Session;

struct IntersectionCase {
    std::string_view at;
    std::string_view formula;
    std::string_view plain; // stored without the array mark, as another program wrote it
    std::string_view array; // entered here or stored as an array formula; empty: not compared
    bool needsArrays;       // FormulaEvaluator::needsArrayEvaluation
};

// A1:A5 = 1, 2, 30, 4, 5 and G1:K1 = 10 ... 14.
constexpr IntersectionCase intersectionCases[] = {
    {"C3", "=SUM(A1:A5*2)", "60", "84", true},
    {"D3", "=A1:A5*10", "300", "10", true},
    {"D7", "=A1:A5*10", "#VALUE!", "10", true},
    {"E2", "=A1:A5", "2", "1", true},
    {"E7", "=A1:A5", "#VALUE!", "1", true},
    {"I9", "=G1:K1+0", "12", "10", true},
    {"L9", "=G1:K1+0", "#VALUE!", "10", true},
    {"C4", "=A1:B5", "#VALUE!", "1", true},
    {"G3", "=LEN(A1:A5)", "2", "1", true},
    {"G4", "=INDEX(A1:A5,0,1)", "4", "1", true},
    {"H2", "=SUM(A1:A5)*A1:A5", "84", "42", true},
    {"H3", "=CONCATENATE(A1:A5,\"x\")", "\"30x\"", "", true},
    {"H5", "=IF(A1:A5>3,1,0)", "1", "0", true},
    {"J4", "=VLOOKUP(A1:A5,A1:A5,1,0)", "4", "1", true},
    {"E2", "=REPT(\"x\",A1:A5)", "\"xx\"", "\"x\"", true},
    {"E3", "=FIND(\"0\",A1:A5)", "2", "#VALUE!", true},
    {"E4", "=COUNTIF(A1:A5,\">\"&A1:A5)", "2", "4", true},
    // Arguments that take ranges or arrays keep them whole in both kinds.
    {"B9", "=SUM(A1:A5)", "42", "42", false},
    {"C8", "=COUNTIF(A1:A5,\">3\")", "3", "3", false},
    {"F2", "=SUM(OFFSET(A1,0,0,5,1))", "42", "42", false},
    {"F3", "=SUMPRODUCT(A1:A5*2)", "84", "84", false},
    {"F5", "=MATCH(30,A1:A5*1,0)", "3", "3", false},
    {"H4", "=A3*2", "60", "60", false},
};

zedaridev::Workbook intersectionWorkbook(const IntersectionCase &c,
                                         std::optional<CellValue> cached) {
    return workbookOf({{"Sheet1",
                        {{"A1", "1"},
                         {"A2", "2"},
                         {"A3", "30"},
                         {"A4", "4"},
                         {"A5", "5"},
                         {"G1", "10"},
                         {"H1", "11"},
                         {"I1", "12"},
                         {"J1", "13"},
                         {"K1", "14"},
                         {c.at, c.formula, std::move(cached)}}}});
}

TEST(ImplicitIntersection, PlainFormulasIntersectAndArrayFormulasDoNot) {
    for (const IntersectionCase &c : intersectionCases) {
        SCOPED_TRACE(std::string(c.at) + " " + std::string(c.formula));
        EXPECT_EQ(FormulaEvaluator::needsArrayEvaluation(formula(c.formula)), c.needsArrays);

        // A cached value is what marks a formula read from a file.
        Session plain(intersectionWorkbook(c, CellValue::integer(0)));
        EXPECT_EQ(shown(plain.value(at(c.at).row, at(c.at).column, 0)), c.plain);
        EXPECT_EQ(shown(plain.evaluateArray(at(c.at).row, at(c.at).column, 0)), c.plain);

        // Read from a file that stores no result, as openpyxl writes formulas.
        zedaridev::Workbook unresolved = intersectionWorkbook(c, std::nullopt);
        unresolved.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
            sheet.setValue(CellValue::formula(formula(c.formula), std::nullopt,
                                              CellValue::FormulaOrigin::file),
                           at(c.at).row, at(c.at).column);
        });
        Session read(std::move(unresolved));
        EXPECT_EQ(shown(read.value(at(c.at).row, at(c.at).column, 0)), c.plain);

        // Entered here: no cached value.
        Session entered(intersectionWorkbook(c, std::nullopt));
        const std::string array = shown(entered.value(at(c.at).row, at(c.at).column, 0));
        if (!c.array.empty()) {
            EXPECT_EQ(array, c.array);
        }
        // Where the walk finds nothing read as one value, both kinds agree.
        if (!c.needsArrays) {
            EXPECT_EQ(array, c.plain);
        }

        // An array formula of the file, one cell wide.
        zedaridev::Workbook recorded = intersectionWorkbook(c, CellValue::integer(0));
        recorded.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
            sheet.primaryTableForWriting().setArrayFormulas(
                {{at(c.at), zedaridev::CellRange(at(c.at))}});
        });
        Session arrayFormula(std::move(recorded));
        if (!c.array.empty()) {
            EXPECT_EQ(shown(arrayFormula.value(at(c.at).row, at(c.at).column, 0)), c.array);
        }
    }
}

// A formula typed here is stored as an array formula where it reads an array that a program
// calculating one value per cell may intersect: inside INDEX, OFFSET and CHOOSE where those give
// a reference that is read whole, and at the arrays of INDEX, LARGE and ROWS, which LibreOffice
// reads as references. Before the fix the walk stopped at any reference read whole, and
// SUM(INDEX(B1:B10*10,0,1)) was stored plainly, which LibreOffice calculates as an error.
TEST(ImplicitIntersection, ArraysInsideReferencesNeedTheArrayForm) {
    struct Case {
        std::string_view formula;
        bool needsArrays;
    };
    constexpr Case cases[] = {
        {"=SUM(INDEX(B1:B10*10,0,1))", true},
        {"=SUM(INDEX(CHOOSE({1,2},A1:A10,B1:B10*10),0,2))", true},
        {"=SUM(INDEX(A1:B10,{1,2},1))", true},
        {"=SUM(OFFSET(A1,0,0,B1:B2))", true},
        {"=COUNTIF(INDEX(A1:B10,0,1),A1:A3)", true},
        {"=LARGE(A1:A10*2,1)", true},
        {"=ROWS(INDEX(A1:A10*2,0,1))", true},
        {"=SUM(IF(A1>0,B1:B10*2,A1:A10))", true},
        // References, read whole by every program.
        {"=SUM(INDEX(A1:B10,0,2))", false},
        {"=SUM(INDEX(CHOOSE(2,A1:A10,B1:B10),0,1))", false},
        {"=COUNTIF(INDEX(A1:B10,0,1),\">5\")", false},
        {"=SUM(OFFSET(INDEX(A1:A10,2),0,0,3))", false},
        {"=LARGE(A1:A10,1)", false},
        // Arrays every program evaluates whole.
        {"=SUMPRODUCT(INDEX(B1:B10*10,0))", false},
        {"=MATCH(1,INDEX((A1:A10>5)*1,0),0)", false},
        {"=VLOOKUP(5,A1:B10*1,2,0)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(FormulaEvaluator::needsArrayEvaluation(formula(c.formula)), c.needsArrays);
    }
}

TEST(ImplicitIntersection, ReachesDefinedNamesOtherSheetsAndWholeColumns) {
    // A name that stands for a range is intersected as the range is; a whole column meets every
    // row, a blank cell there giving 0; a range on another sheet meets the formula's own row.
    zedaridev::Workbook workbook =
        workbookOf({{"Sheet1",
                     {{"A1", "1"},
                      {"A2", "2"},
                      {"A3", "30"},
                      {"C2", "=Values*2", CellValue::integer(0)},
                      {"C3", "=A:A+1", CellValue::integer(0)},
                      {"C9", "=A:A+1", CellValue::integer(0)},
                      {"C10", "=SUM(Values)", CellValue::integer(0)}}},
                    {"Sheet2", {{"B3", "=Sheet1!A1:A3", CellValue::integer(0)}}}},
                   {{"Values", "Sheet1!$A$1:$A$3"}});
    Session session(std::move(workbook));
    EXPECT_EQ(shown(session.value(2, 3, 0)), "4");
    EXPECT_EQ(shown(session.value(3, 3, 0)), "31");
    EXPECT_EQ(shown(session.value(9, 3, 0)), "1");
    EXPECT_EQ(shown(session.value(10, 3, 0)), "33");
    EXPECT_EQ(shown(session.value(3, 2, 1)), "30");
    // A free-standing expression (a conditional-format rule) has no row: the top-left cell.
    EXPECT_EQ(shown(session.evaluate(formula("=A1:A3*2"), 0)), "2");
}

} // namespace
} // namespace excelengine
