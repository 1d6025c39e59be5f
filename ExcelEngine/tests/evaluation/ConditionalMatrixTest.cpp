/*
 * Checks how IF, IFERROR and IFNA choose between their arguments, for single conditions and
 * element by element over arrays and ranges. Each test opens its own session on the same small
 * workbook and compares results as text, where a comma separates columns and a semicolon separates
 * rows. Formulas are evaluated to a single value, to a whole matrix, or both. The session's count
 * of evaluated cells shows whether a rejected branch was touched, and the size test queries the
 * matrix directly to read its dimensions.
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

// B1:C2 1 2 / 3 4; K1:K5 TRUE, 2020-01-01, "x", 0, blank; L1 =1/0, L2 blank; M1 and M2 refer to
// each other.
Workbook matrixWorkbook() {
    // The cycle between M1 and M2 serves as a probe: a formula that reads either cell raises the
    // evaluated cell count and yields "#CIRC!".
    Workbook workbook = workbookOf({{"Sheet1",
                                     {{"B1", "1"},
                                      {"C1", "2"},
                                      {"B2", "3"},
                                      {"C2", "4"},
                                      {"K1", "TRUE"},
                                      {"K3", "x"},
                                      {"K4", "0"},
                                      {"L1", "=1/0"},
                                      {"M1", "=M2+1"},
                                      {"M2", "=M1+1"}}}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        // Row comes before column here, so 2, 11 is K2.
        sheet.setValue(CellValue::date(zedaridev::CivilDate::fromFields(2020, 1, 1)), 2, 11);
    });
    return workbook;
}

TEST(ConditionalMatrix, SingleConditionsChooseOneBranch) {
    Session session(matrixWorkbook());
    struct Case {
        std::string_view formula;
        std::string_view scalar;
        std::string_view array;
    };
    // The two expectations differ only for IF(TRUE,B1:C2), where the single value is the top-left
    // cell, 1, and the array is the full block. IFNA replaces "#N/A" alone, so the "#VALUE!" from
    // VALUE("x") passes through.
    const Case cases[] = {
        {"IF(TRUE,1)", "1", "1"},
        {"IF(FALSE,1)", "FALSE", "FALSE"},
        {"IF(0,1,2)", "2", "2"},
        {"IF(\"true\",1,2)", "1", "1"},
        {"IF(\"x\",1,2)", "#VALUE!", "#VALUE!"},
        {"IF(1/0,1,2)", "#DIV/0!", "#DIV/0!"},
        {"IF(TRUE,1,1/0)", "1", "1"},
        {"IF(K2,\"date\",\"no\")", "\"date\"", "\"date\""}, // a date is TRUE by its serial
        {"IF(K5,1,2)", "2", "2"},
        // Operators in the arguments work as over arrays: a date is its serial.
        {"IF(K2&\"\"=\"43831\",\"serial\",\"text\")", "\"serial\"", "\"serial\""},
        {"IF(TRUE,K2&\"-\"&K2)", "\"43831-43831\"", "\"43831-43831\""},
        {"IF(TRUE,+K2)", "43831", "43831"},
        {"IF(TRUE,B1:C2)", "1", "1,2;3,4"},
        {"IF(TRUE)", "#VALUE!", "#VALUE!"},
        {"IF(TRUE,1,2,3)", "#VALUE!", "#VALUE!"},
        {"IFERROR(1/0,5)", "5", "5"},
        {"IFERROR(1,2,3)", "#VALUE!", "#VALUE!"},
        {"IFERROR(K5,5)", "(blank)", "(blank)"},
        {"IFNA(NA(),1)", "1", "1"},
        {"IFNA(VALUE(\"x\"),1)", "#VALUE!", "#VALUE!"},
        {"IFNA(7,1)", "7", "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(shown(session.evaluate(formula(c.formula), 0)), c.scalar);
        EXPECT_EQ(arrayShown(session, c.formula), c.array);
    }
}

TEST(ConditionalMatrix, TheBranchNotChosenIsNeverEvaluated) {
    Session session(matrixWorkbook());
    // The baseline must be taken before any formula reaches M1 or M2. The four formulas below
    // otherwise use only constants, so a single extra evaluated cell would come from a rejected
    // branch.
    const std::int64_t before = session.evaluatedCells();
    EXPECT_EQ(shown(session.evaluate(formula("IF(TRUE,1,M1)"), 0)), "1");
    EXPECT_EQ(shown(session.evaluate(formula("IF(FALSE,M1:M2,2)"), 0)), "2");
    EXPECT_EQ(shown(session.evaluate(formula("IFERROR(5,M1)"), 0)), "5");
    EXPECT_EQ(shown(session.evaluate(formula("IFNA(1/0,M1)"), 0)), "#DIV/0!");
    EXPECT_EQ(session.evaluatedCells(), before);
    // Taking the branch does reach the cycle.
    EXPECT_EQ(shown(session.evaluate(formula("IF(FALSE,1,M1)"), 0)), "#CIRC!");
    // Confirms that the counter does move when M1 is read, without which the equality above would
    // prove little.
    EXPECT_GT(session.evaluatedCells(), before);
}

TEST(ConditionalMatrix, ArrayConditionsBroadcast) {
    Session session(matrixWorkbook());
    struct Case {
        std::string_view formula;
        std::string_view expected;
    };
    // Dimensions of size 1 stretch: a 1x2 condition with the 2x1 values {1;2} gives 2x2, so the
    // TRUE column holds 1 and 2 and the FALSE column 0. Two rows against three cannot stretch, and
    // the whole result is "#VALUE!".
    const Case cases[] = {
        {"IF({TRUE;FALSE;TRUE},1,-1)", "1;-1;1"},
        {"IF({TRUE,FALSE},{1;2},0)", "1,0;2,0"},
        {"IF({TRUE,FALSE})", "#VALUE!"},
        {"IF({TRUE,FALSE},1)", "1,FALSE"},
        {"IF({TRUE,FALSE;TRUE,FALSE},{1;2;3})", "#VALUE!"},
        {"IF({TRUE,\"x\",FALSE},1,2)", "1,#VALUE!,2"}, // only that element fails
        {"IF({1,0},B1:C1,\"n\")", "1,\"n\""},
        {"IF({\"FALSE\",1},B1:C1,\"n\")", "\"n\",2"},
        {"IF(K1:K5,\"y\",\"n\")", "\"y\";\"y\";#VALUE!;\"n\";\"n\""},
        {"IF({TRUE,TRUE},{1,#DIV/0!},2)", "1,#DIV/0!"},
        {"IF({1,0},L1:L2,9)", "#DIV/0!,9;(blank),9"}, // a row against a column
        {"IF({1;0},L1:L2,9)", "#DIV/0!;9"},
        {"IFERROR(L1:L2,5)", "5;(blank)"},
        {"IFERROR({1,\"a\"},5)", "1,\"a\""},
        {"IFNA({1,#N/A,#VALUE!},0)", "1,0,#VALUE!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(arrayShown(session, c.formula), c.expected);
    }
}

TEST(ConditionalMatrix, ResultsAreBoundedBeforeAnyElementIsComputed) {
    Session session(matrixWorkbook());
    // A1:A400 are blank (FALSE) conditions; a row of 250 or 300 values broadcasts against them.
    const FormulaArray allowed = session.context().queryMatrix(formula("IF(A1:A400,1,D1:IS1)"), 0,
                                                               std::nullopt, std::nullopt);
    // 400 rows by 250 columns is exactly 100,000 elements and is accepted; D1:KQ1 has 300 columns,
    // and the resulting 120,000 are refused.
    EXPECT_EQ(allowed.rows, 400);
    EXPECT_EQ(allowed.columns, 250);
    EXPECT_EQ(allowed.count(), 100'000u);
    EXPECT_EQ(arrayShown(session, "IF(A1:A400,1,D1:KQ1)"), "#VALUE!");
    // All conditions are FALSE, so D1:KQ1 would never be chosen here, yet its width still counts
    // towards the size.
    EXPECT_EQ(arrayShown(session, "IF(A1:A400,D1:KQ1)"), "#VALUE!");
}

} // namespace
} // namespace excelengine
