#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"

#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/support/OperationCancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <type_traits>

#include <pthread.h>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::CellValue;
using zedaridev::Workbook;
using Session = FormulaEvaluator::Session;

static_assert(noexcept(std::declval<Session &>().value(1, 1, 0)));
static_assert(noexcept(std::declval<Session &>().evaluateArray(1, 1, 0)));
static_assert(noexcept(std::declval<Session &>().spillRanges(0)));
static_assert(noexcept(std::declval<Session &>().spillOwner(1, 1, 0)));
static_assert(noexcept(
    std::declval<Session &>().evaluate(std::declval<const zedaridev::FormulaExpr &>(), 0)));
static_assert(noexcept(std::declval<Session &>().prepareSheet(0)));

std::string valueAt(Session &session, std::string_view a1, std::int64_t sheet = 0) {
    const auto cell = at(a1);
    return shown(session.value(cell.row, cell.column, sheet));
}

std::string arrayAt(Session &session, std::string_view a1, std::int64_t sheet = 0) {
    const auto cell = at(a1);
    return shown(session.evaluateArray(cell.row, cell.column, sheet));
}

TEST(FormulaEvaluatorExpressions, OperatorsConvertAndOrderValues) {
    // A1 blank, A2 the text "x", A3 a date (serial 2 in the 1900 system), A4 a time of day.
    Workbook workbook = workbookOf({{"Sheet1", {{"A2", "x"}}}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        sheet.setValue(CellValue::date(zedaridev::CivilDate::fromFields(1900, 1, 2)), 3, 1);
        sheet.setValue(CellValue::time(*zedaridev::TimeOfDay::fromDayFraction(0.5)), 4, 1);
    });
    Session session(workbook);
    struct Case {
        std::string_view formula;
        std::string_view expected;
    };
    const Case cases[] = {
        {"\"abc\"+1", "#VALUE!"},
        {"\"2\"+1", "3"},
        {"\" 2.5 \"*2", "5"}, // text is trimmed before it is read as a number
        {"TRUE+1", "2"},
        {"A1+1", "1"},
        {"1/0", "#DIV/0!"},
        {"#N/A+1/0", "#N/A"},
        {"1/0+#N/A", "#DIV/0!"},
        {"0.1+0.2", "0.3"}, // decimal arithmetic, no binary rounding
        // Whole numbers whose result leaves 64 bits go on in decimals.
        {"9223372036854775807+1", "9223372036854775808"},
        {"-9223372036854775807-2", "-9223372036854775809"},
        {"4294967296*4294967296", "18446744073709551616"},
        {"1/3", "0.33333333333333333333333333333333333333"},
        // Past the largest double a result cannot be shown or stored.
        {"1E300*1E10", "#NUM!"},
        {"1E308+1E308", "#NUM!"},
        {"-1E308-1E308", "#NUM!"},
        {"1E308/1E-10", "#NUM!"},
        {"1E308*1.79>1E308", "TRUE"}, // just below the limit
        {"1E308*1.8", "#NUM!"},
        {"\"a\"=\"A\"", "TRUE"},
        {"\"Stra\u00dfe\"=\"STRASSE\"", "TRUE"},
        {"1<\"1\"", "TRUE"},
        {"FALSE>99", "TRUE"},
        {"\"zz\"<TRUE", "TRUE"},
        {"A1=\"\"", "TRUE"},
        {"A1=0", "TRUE"},
        {"A1=FALSE", "TRUE"},
        {"A1<A2", "TRUE"},
        {"50%", "0.5"},
        {"-\"3\"", "-3"},
        {"+A2", "\"x\""}, // the plus sign leaves text, Booleans and errors as they are
        {"+\"\"", "\"\""},
        {"+TRUE", "TRUE"},
        {"+\"3\"+1", "4"},
        {"+A1", "0"},
        {"2^10", "1024"},
        {"(-1)^0.5", "#NUM!"},
        {"\"a\"&1.5&TRUE", "\"a1.5TRUE\""},
        {"A3+1", "3"},
        {"A3=2", "TRUE"},
        {"A4*2", "1"},
        {"A2&A1", "\"x\""},
        {"(1,2)", "#NAME?"},
        {"{3,4;5,6}", "3"},
        {"A1:A3", "(blank)"}, // a range where one value is needed gives its top-left cell
        {"A2:A3&\"!\"", "\"x!\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(shown(session.evaluate(formula(c.formula), 0)), c.expected);
    }
}

TEST(FormulaEvaluatorExpressions, ConcatenationStopsAtTheTextLimit) {
    const std::string limit(FormulaEvaluator::maxTextLength - 1, 'x');
    Workbook workbook = workbookOf({{"Sheet1",
                                     {{"A1", limit},
                                      {"A2", "=A1&\"y\""},
                                      {"A3", "=A1&\"yz\""},
                                      {"A4", "=A1&\"\u00e9\""},
                                      {"A5", "=A1&\"\U0001F600\""}}}});
    Session session(workbook);
    EXPECT_EQ(session.value(2, 1, 0)->textView().size(), FormulaEvaluator::maxTextLength);
    EXPECT_EQ(valueAt(session, "A3"), "#VALUE!");
    // Two UTF-8 bytes but one UTF-16 unit still fits; a character outside the BMP needs two.
    EXPECT_NE(valueAt(session, "A4"), "#VALUE!");
    EXPECT_EQ(valueAt(session, "A5"), "#VALUE!");
}

TEST(FormulaEvaluatorCells, CyclesBlanksAndCachedValues) {
    Workbook workbook = workbookOf({{"Sheet1",
                                     {
                                         {"A1", "=A1"},
                                         {"B1", "=C1"},
                                         {"C1", "=B1"},
                                         {"D1", "=E1"}, // E1 is empty
                                         {"A2", "=GETPIVOTDATA(1)", CellValue::integer(7)},
                                         {"B2", "=GETPIVOTDATA(1)"},
                                         {"C2", "=Missing+1", CellValue::integer(8)},
                                         {"D2", "=Missing+1"},
                                         {"A3", "=A1:B1 A1:B2", CellValue::integer(9)},
                                         {"B3", "=Jan:Mar!A1", CellValue::integer(10)},
                                         {"C3", "=Jan:Mar!A1"},
                                         {"D3", "=Table1[Amount]", CellValue::integer(11)},
                                     }}});
    Session session(workbook);
    struct Case {
        std::string_view cell;
        std::string_view expected;
    };
    const Case cases[] = {
        {"A1", "#CIRC!"}, {"B1", "#CIRC!"}, {"C1", "#CIRC!"}, {"D1", "0"},       {"E1", "(blank)"},
        {"A2", "7"},      {"B2", "#NAME?"}, {"C2", "8"},      {"D2", "#NAME?"},  {"A3", "9"},
        {"B3", "10"},     {"C3", "#NAME?"}, {"D3", "11"},     {"XFE1", "#REF!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        if (c.cell == "XFE1")
            EXPECT_EQ(shown(session.value(1, 16'385, 0)), c.expected);
        else
            EXPECT_EQ(valueAt(session, c.cell), c.expected);
    }
    EXPECT_EQ(shown(session.value(1, 1, 5)), "#REF!");
    // A second query of the same cell is answered from memory.
    const auto evaluated = session.evaluatedCells();
    EXPECT_EQ(valueAt(session, "D1"), "0");
    EXPECT_EQ(session.evaluatedCells(), evaluated);
}

// The memo keeps a stored value read by formulas without a count of its own, so sessions
// must neither rework it as a text of their own nor give its box back when they end.
TEST(FormulaEvaluatorCells, StoredTextsOutliveTheSessionsThatReadThem) {
    const Workbook workbook = workbookOf({{"Sheet1",
                                           {
                                               {"A1", "abcdef"},
                                               {"B1", "=UPPER(A1)"},
                                               {"C1", "=LEFT(A1,2)&A1"},
                                               {"D1", "=CONCATENATE(A1,\"-\",LEN(A1))"},
                                               {"E1", "=A1"},
                                           }}});
    const CellValue &stored = *workbook.sheets[0].primaryTable().storedCell(1, 1)->value();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Session session(workbook);
        EXPECT_EQ(valueAt(session, "B1"), "\"ABCDEF\"");
        EXPECT_EQ(valueAt(session, "C1"), "\"ababcdef\"");
        EXPECT_EQ(valueAt(session, "D1"), "\"abcdef-6\"");
        const auto shared = session.value(1, 5, 0);
        ASSERT_TRUE(shared);
        EXPECT_EQ(shared->sharedIdentity(), stored.sharedIdentity());
        EXPECT_EQ(valueAt(session, "A1"), "\"abcdef\"");
    }
    EXPECT_EQ(stored.textView(), "abcdef");
}

// A sheet whose stored cells fill their rectangle keeps what it knows of them in an array laid
// out like the sheet; cells outside that rectangle (past the last stored row, spilled below it)
// and sheets with scattered cells use a hash. A sheet whose full columns lie apart keeps only
// those columns in the array, and the cells of the columns between (blank, or reached by a
// spill) go to the hash. All must answer the same way, cycles included, and a sheet with two
// far corners must not get an array the size of the whole sheet.
TEST(FormulaEvaluatorCells, FilledAndScatteredSheetsAnswerAlike) {
    const Workbook workbook = workbookOf({
        {"Filled",
         {{"A1", "1"},
          {"B1", "=A1+A2"},
          {"C1", "=B3+C9"}, // C9 lies outside the stored rectangle A1:C2 and is blank
          {"A2", "2"},
          {"B2", "=A1:A2*10"}, // spills to B3, one row past the stored cells
          {"C2", "=C3"}}},
        {"Scattered",
         {{"A1", "=XFD1048576+Filled!B1"},
          {"XFD1048576", "5"},
          {"B7", "=XFD1000"},
          {"XFD1000", "=B7"}}},
        {"Columns",
         {{"A1", "1"},
          {"A2", "2"},
          {"A3", "3"},
          {"A4", "4"},
          {"A5", "5"},
          {"A6", "6"},
          {"B1", "=A1+H1"},
          {"B2", "=SUM(A1:A6)+C2"},
          {"B3", "=B1*2"},
          {"B4", "=C6+D6"}, // spilled from B6 into columns that hold no stored cell
          {"B5", "=H2"},
          {"B6", "=_xlfn.SEQUENCE(1,3,A6)"},
          {"H1", "10"},
          {"H2", "=B5"}}},
    });
    Session session(workbook);
    struct Case {
        std::string_view cell;
        std::int64_t sheet;
        std::string_view expected;
    };
    const Case cases[] = {
        {"B1", 0, "3"},  {"B2", 0, "10"},          {"B3", 0, "20"},
        {"C1", 0, "20"}, {"C2", 0, "0"},           {"C3", 0, "(blank)"},
        {"A1", 1, "8"},  {"XFD1048576", 1, "5"},   {"B7", 1, "#CIRC!"},
        {"XFD1000", 1, "#CIRC!"}, {"C9", 1, "(blank)"},
        {"B1", 2, "11"},  {"B2", 2, "21"},         {"B3", 2, "22"},
        {"B4", 2, "15"},  {"B6", 2, "6"},          {"C6", 2, "7"},
        {"D6", 2, "8"},   {"B5", 2, "#CIRC!"},     {"H2", 2, "#CIRC!"},
        {"C3", 2, "(blank)"}, {"H6", 2, "(blank)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(valueAt(session, c.cell, c.sheet), c.expected);
    }
    EXPECT_LT(session.memoryBytes(), std::size_t{1} << 20);
}

// A cell of a scattered sheet whose formula reads a hundred cells grows the memo's hash table
// while it is being evaluated; its result must still reach its own slot, so that asking again
// gives the value and not a cycle.
TEST(FormulaEvaluatorCells, ScatteredFormulaKeepsItsResultAcrossMemoGrowth) {
    std::string sum = "=X1000";
    for (int i = 2; i <= 100; ++i)
        sum += "+X" + std::to_string(i * 1000);
    Workbook workbook = workbookOf({{"Sparse", {{"A1", sum}}}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        for (std::int64_t i = 1; i <= 100; ++i)
            sheet.setValue(CellValue::integer(i), i * 1000, 24);
    });
    Session session(workbook);
    EXPECT_EQ(valueAt(session, "A1"), "5050");
    EXPECT_EQ(valueAt(session, "X50000"), "50");
    EXPECT_EQ(valueAt(session, "A1"), "5050");
}

// Whether a tree is supported depends on the workbook it is asked against (its defined names),
// though what the evaluator learns about the tree itself is kept on the shared nodes.
TEST(FormulaEvaluatorCells, OneTreeFollowsEachWorkbooksNames) {
    const zedaridev::FormulaExpr tree = formula("Rate*2");
    const auto bookWith = [&](bool withRate) {
        zedaridev::Sheet sheet("Sheet1");
        sheet.setValue(CellValue::formula(tree), 1, 1);
        Workbook workbook({std::move(sheet)});
        if (withRate)
            workbook.definedNames.write()["Rate"] = "0.5";
        return workbook;
    };
    const Workbook with = bookWith(true);
    const Workbook without = bookWith(false);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(FormulaEvaluator::isSupportedFormula(tree, 0, with));
        EXPECT_FALSE(FormulaEvaluator::isSupportedFormula(tree, 0, without));
        Session withSession(with);
        Session withoutSession(without);
        EXPECT_EQ(valueAt(withoutSession, "A1"), "#NAME?");
        EXPECT_EQ(valueAt(withSession, "A1"), "1");
    }
}

// A range read twice is answered from memory, but never with a read made while one of its own
// cells was being evaluated (that read saw a cycle, not the cell's value). H2 reads H1:H3 twice
// from inside itself and recovers with IFERROR; later readers must see its 5, not the cycle.
// 45292 is Monday 2024-01-01; 45292...45300 holds 7 weekdays.
TEST(FormulaEvaluatorCells, RangesReadAgainSeeSettledValues) {
    const std::string count = "NETWORKDAYS(45292,45300,H1:H3)";
    const Workbook workbook = workbookOf({{"Sheet1",
                                           {{"H1", "45292"},
                                            {"H2", "=IFERROR(" + count + "+" + count + ",5)"},
                                            {"B1", "=" + count},
                                            {"C1", "=" + count},
                                            {"D1", "=" + count + "+H3"},
                                            {"H3", "=45293"}}}});
    for (const bool settleFirst : {true, false}) {
        SCOPED_TRACE(settleFirst);
        Session session(workbook);
        if (settleFirst) {
            EXPECT_EQ(valueAt(session, "H2"), "5");
        }
        EXPECT_EQ(valueAt(session, "B1"), "5");
        EXPECT_EQ(valueAt(session, "C1"), "5");
        EXPECT_EQ(valueAt(session, "D1"), "45298");
        EXPECT_EQ(valueAt(session, "H2"), "5");
    }
}

TEST(FormulaEvaluatorNames, ScopeCaseDepthAndCycles) {
    std::vector<std::pair<std::string, std::string>> names = {
        {"Rate", "0.5"},
        {"Shared", "Sheet1!$A$1*2"},
        {"Self", "Self+1"},
        {"Broken", "1+"},
    };
    // Chain0 is 1, Chain(k) is Chain(k-1)+1: 128 names deep at Chain127, 129 at Chain128.
    names.emplace_back("Chain0", "1");
    for (int k = 1; k <= 128; ++k)
        names.emplace_back("Chain" + std::to_string(k), "Chain" + std::to_string(k - 1) + "+1");
    Workbook workbook = workbookOf({{"Sheet1",
                                     {
                                         {"A1", "4"},
                                         {"B1", "=rate*2"},
                                         {"C1", "=Shared"},
                                         {"D1", "=Self", CellValue::integer(3)},
                                         {"E1", "=Broken"},
                                         {"F1", "=Chain127"},
                                         {"G1", "=Chain128", CellValue::integer(5)},
                                         {"H1", "=Sheet2!Rate"},
                                         {"I1", "=Rate"},
                                     }},
                                    {"Sheet2", {{"A1", "=Rate"}}, {{"RATE", "10"}}}},
                                   names);
    Session session(workbook);
    EXPECT_EQ(valueAt(session, "B1"), "1");
    EXPECT_EQ(valueAt(session, "C1"), "8");
    EXPECT_EQ(valueAt(session, "D1"), "3");      // a self-referring name is unsupported
    EXPECT_EQ(valueAt(session, "E1"), "#NAME?"); // text that does not parse is unknown
    EXPECT_EQ(valueAt(session, "F1"), "128");
    EXPECT_EQ(valueAt(session, "G1"), "5");     // one name too deep: the cached value
    EXPECT_EQ(valueAt(session, "I1"), "0.5");
    EXPECT_EQ(valueAt(session, "A1", 1), "10"); // the sheet's own name hides the workbook's,
                                                // right after the same text on another sheet
    EXPECT_EQ(valueAt(session, "H1"), "10");
}

TEST(FormulaEvaluatorMayReturnArray, DecidesByNodeAndFunction) {
    struct Case {
        std::string_view formula;
        bool array;
    };
    const Case cases[] = {
        {"IF(A1>0,B1:B3,0)", true},
        {"-B1:B3", true},
        {"B1:B3*2", true},
        {"_xlfn._xlws.FILTER(A1:A9,B1:B9)", true},
        {"_xlfn.SEQUENCE(3)", true},
        {"SUM(B1:B3)", false},
        {"ROW(B1:B3)", true},
        {"COLUMN(B1)", false},
        {"A1", false},
        {"A:A", true},
        {"Rate", true},
        {"{1,2}", true},
        {"ABS(B1:B3)", true},
        {"ABS(B1)", false},
        {"CHOOSE(1,A1,A2)", false},
        {"1+2*3", false},
        {"IF(A1>0,1,B1:B3)", true},
        {"_xlfn.IFS(A1>1,_xlfn.SEQUENCE(2))", true},
        {"CONCATENATE(UPPER(LEFT(C1,3)),\"-\",LEN(C1))", false},
        {"SUM(B1:B3)+INDEX({1,2},1)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(FormulaEvaluator::mayReturnArray(formula(c.formula)), c.array);
    }
}

// The parser marks calls of functions it knows to give one value as such, and the test skips
// them: no function the evaluator lets build an array of its own may be among those.
TEST(FormulaEvaluatorMayReturnArray, NoArrayBuildingFunctionIsTakenForASingleValue) {
    for (const FunctionEntry &entry : functionEntries()) {
        const auto id = functionNamed(entry.name);
        ASSERT_TRUE(id.has_value()) << entry.name;
        if (!hasFunctionFlag(*id, FunctionFlag::arrayResult))
            continue;
        // These give an array only when an argument is one.
        const bool passesShape = *id == FunctionId::if_ || *id == FunctionId::iferror
                                 || *id == FunctionId::ifna || *id == FunctionId::choose;
        const zedaridev::FormulaExpr call = zedaridev::FormulaExpr::call(
            std::string(entry.name), {zedaridev::FormulaExpr::number(zedaridev::Decimal(1))});
        EXPECT_EQ(FormulaEvaluator::mayReturnArray(call), !passesShape) << entry.name;
    }
}

// The parser takes a range at an argument a function reads whole for one value; the evaluator
// must then give that function one value for it too, so it may lift over no such argument.
TEST(FormulaEvaluatorMayReturnArray, ArgumentsReadWholeAreNeverLiftedOver) {
    for (const FunctionEntry &entry : functionEntries()) {
        const auto id = functionNamed(entry.name);
        ASSERT_TRUE(id.has_value()) << entry.name;
        const bool liftsEvery = hasFunctionFlag(*id, FunctionFlag::arrayResult)
                                || *id == FunctionId::if_ || *id == FunctionId::iferror
                                || *id == FunctionId::ifna || *id == FunctionId::choose
                                || *id == FunctionId::ifs || *id == FunctionId::switch_
                                || *id == FunctionId::row || *id == FunctionId::column;
        for (std::size_t at = 0; at < 4; ++at) {
            std::vector<zedaridev::FormulaExpr> arguments(
                4, zedaridev::FormulaExpr::number(zedaridev::Decimal(1)));
            arguments[at] = formula("A1:A2");
            const auto call = zedaridev::FormulaExpr::call(std::string(entry.name), arguments);
            if (!call.mayStandForSeveralValues()) {
                EXPECT_FALSE(liftsEvery || appliesElementwise(*id, at, arguments.size()))
                    << entry.name << " argument " << at;
            }
        }
    }
}

TEST(FormulaEvaluatorArrays, BroadcastShapesAndLimits) {
    Workbook workbook = workbookOf({{"Sheet1",
                                     {
                                         {"A1", "={1,2;3,4}*10"},
                                         {"A4", "={1,2}+{1;2;3}"},
                                         {"A8", "={1,2,3}+{1,2}"},
                                         {"A9", "=Z1:AA50001"},
                                         {"A10", "={1,2;3}"},
                                         {"A11", "=1+2"},
                                         {"C1", "=-{1,\"a\"}"},
                                     }}});
    Session session(workbook);
    EXPECT_EQ(arrayAt(session, "A1"), "10,20;30,40");
    EXPECT_EQ(arrayAt(session, "A4"), "2,3;3,4;4,5");
    EXPECT_EQ(arrayAt(session, "A8"), "#VALUE!");
    EXPECT_EQ(arrayAt(session, "A9"), "#NUM!");
    EXPECT_EQ(arrayAt(session, "A10"), "#VALUE!");
    EXPECT_EQ(arrayAt(session, "A11"), "3");
    EXPECT_EQ(arrayAt(session, "C1"), "-1,#VALUE!");
    EXPECT_EQ(arrayAt(session, "Z9"), "(blank)");
    EXPECT_EQ(shown(session.evaluateArray(1, 1, 3)), "#REF!");
}

TEST(FormulaEvaluatorSpills, PlacesRectanglesAndAnswersCoveredCells) {
    Workbook workbook = workbookOf({{"Sheet1",
                                     {
                                         {"A1", "1"},
                                         {"A3", "3"}, // A2 blank: spills as 0
                                         {"C1", "=A1:A3"},
                                         {"E1", "=A1:A3*2"},
                                         {"E2", "keep"}, // blocks E1's spill
                                         {"G1", "=A1:A3"},
                                         {"H1", "=G1:G3"}, // reads G's spill
                                         {"J1", "=A1:A1"}, // a single value never spills
                                         {"K2", "=A1:B2"},
                                         {"L1", "=K2:K3"}, // its result overlaps K2's at L2
                                         {"M1", "=A1:A2*{5}"},
                                     }}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        sheet.primaryTableForWriting().setMerges({zedaridev::CellRange(2, 13, 2, 14)});
    });
    Session session(workbook);
    EXPECT_EQ(valueAt(session, "C1"), "1");
    EXPECT_EQ(valueAt(session, "C2"), "0");
    EXPECT_EQ(valueAt(session, "C3"), "3");
    EXPECT_EQ(valueAt(session, "E1"), "#SPILL!");
    EXPECT_EQ(valueAt(session, "E2"), "\"keep\"");
    EXPECT_EQ(valueAt(session, "H2"), "0");
    EXPECT_EQ(valueAt(session, "H3"), "3");
    // L1 comes first in row order, but its evaluation places K2, whose rectangle then holds
    // L2: the first placement to claim a cell keeps it.
    EXPECT_EQ(valueAt(session, "L1"), "#SPILL!");
    EXPECT_EQ(valueAt(session, "L3"), "0");
    EXPECT_EQ(valueAt(session, "M1"), "#SPILL!"); // its second row is merged
    EXPECT_EQ(valueAt(session, "M2"), "(blank)");

    const auto &ranges = session.spillRanges(0);
    EXPECT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges.at(at("C1")).description(), "C1:C3");
    EXPECT_EQ(ranges.at(at("K2")).description(), "K2:L3");
    EXPECT_FALSE(ranges.contains(at("L1")));
    EXPECT_FALSE(ranges.contains(at("J1")));
    EXPECT_EQ(session.spillOwner(3, 3, 0), at("C1"));
    EXPECT_EQ(session.spillOwner(1, 10, 0), at("J1")); // a one-value anchor owns itself
    EXPECT_EQ(session.spillOwner(1, 5, 0), at("E1"));  // so does a refused one
    EXPECT_EQ(session.spillOwner(3, 5, 0), std::nullopt);
    EXPECT_EQ(arrayAt(session, "C1"), "1;(blank);3");
    EXPECT_TRUE(session.spillRanges(7).empty());
}

TEST(FormulaEvaluatorSpills, RecordedArrayRangesAndStoredValues) {
    // A file's own spill stores its values in the covered cells; the recorded range admits
    // them, and a cell outside it blocks the spill.
    Workbook workbook = workbookOf({{"Sheet1",
                                     {{"A1", "1"},
                                      {"A2", "2"},
                                      {"A3", "3"},
                                      {"C1", "=A1:A2", CellValue::integer(1)},
                                      {"C2", "2"},
                                      {"D1", "=A1:A3", CellValue::integer(1)},
                                      {"D2", "2"},
                                      {"D3", "3"}}}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        auto &table = sheet.primaryTableForWriting();
        table.setArrayFormulas({{at("C1"), zedaridev::CellRange(1, 3, 2, 3)},
                                {at("D1"), zedaridev::CellRange(1, 4, 2, 4)}});
        table.setDynamicArrayOrigins({at("C1"), at("D1")});
    });
    Session session(workbook);
    EXPECT_EQ(session.spillRanges(0).size(), 1u);
    EXPECT_EQ(valueAt(session, "C2"), "2");
    EXPECT_EQ(valueAt(session, "D1"), "#SPILL!"); // D3 lies outside D1's recorded range
    EXPECT_EQ(valueAt(session, "D3"), "3");
}

TEST(FormulaEvaluatorSpills, LegacyFormulasNeverSpill) {
    // =$A$1:$A$3*2 with a cached value is a legacy formula unless the file marks it dynamic
    // or array: in C1 it reads A1, the range's cell in its row. Without a cached value it
    // follows the dynamic rules.
    struct Case {
        std::string_view name;
        std::optional<CellValue> cached;
        bool dynamic;
        bool recorded;
        std::string_view value, below, array;
    };
    const Case cases[] = {
        {"legacy", CellValue::integer(5), false, false, "2", "(blank)", "2"},
        {"dynamic", CellValue::integer(5), true, false, "2", "4", "2;4;6"},
        {"array", CellValue::integer(5), false, true, "2", "4", "2;4;6"},
        {"no cache", std::nullopt, false, false, "2", "4", "2;4;6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook workbook = workbookOf(
            {{"Sheet1",
              {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"C1", "=$A$1:$A$3*2", c.cached}}}});
        workbook.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
            auto &table = sheet.primaryTableForWriting();
            if (c.dynamic)
                table.setDynamicArrayOrigins({at("C1")});
            if (c.recorded)
                table.setArrayFormulas({{at("C1"), zedaridev::CellRange(1, 3, 3, 3)}});
        });
        Session session(workbook);
        EXPECT_EQ(valueAt(session, "C1"), c.value);
        EXPECT_EQ(valueAt(session, "C2"), c.below);
        EXPECT_EQ(arrayAt(session, "C1"), c.array);
    }
    // A legacy formula whose result is one value is calculated as usual.
    Workbook single =
        workbookOf({{"Sheet1", {{"A1", "4"}, {"C1", "=$A$1:$A$1*2", CellValue::integer(5)}}}});
    Session session(single);
    EXPECT_EQ(valueAt(session, "C1"), "8");
}

// A workbook of random acyclic content: column A numbers, then formulas that refer only to
// rows above, including ranges, names and dynamic arrays.
Workbook randomWorkbook(std::mt19937 &random, int rows) {
    std::vector<CellSpec> cells;
    std::deque<std::string> texts; // keeps the contents alive
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int r = 1; r <= rows; ++r) {
        const std::string row = std::to_string(r);
        texts.push_back(std::to_string(pick(100) - 50));
        cells.push_back({"", texts.back()});
        texts.push_back("A" + row);
        cells.back().at = texts.back();
        if (r == 1)
            continue;
        const std::string up = std::to_string(1 + pick(r - 1));
        const std::string up2 = std::to_string(1 + pick(r - 1));
        std::string text;
        switch (pick(6)) {
        case 0:
            text = "=B" + up + "+A" + row;
            break;
        case 1:
            text = "=C" + up + "&\"-\"&(A" + up2 + ">0)";
            break;
        case 2:
            text = "=A" + up + "*Factor";
            break;
        case 3:
            text = "=D" + up + "/4";
            break;
        case 4:
            text = "=E" + up;
            break;
        default:
            text = "=B" + up + "-C" + up2;
            break;
        }
        texts.push_back(text);
        const char column = "BCDE"[pick(4)];
        texts.push_back(std::string(1, column) + row);
        cells.push_back({texts.back(), texts[texts.size() - 2]});
        if (pick(8) == 0 && r > 3) {
            // A dynamic array two rows tall in column G, reading rows above it.
            texts.push_back("=A" + std::to_string(r - 2) + ":A" + std::to_string(r - 1) + "*2");
            texts.push_back("G" + row);
            cells.push_back({texts.back(), texts[texts.size() - 2]});
        }
        if (pick(6) == 0) {
            texts.push_back("=G" + up + "+F" + up2);
            texts.push_back("F" + row);
            cells.push_back({texts.back(), texts[texts.size() - 2]});
        }
    }
    return workbookOf({{"Sheet1", cells}}, {{"Factor", "Sheet1!$A$1/2"}});
}

TEST(FormulaEvaluatorSessionOrder, RandomQueryOrdersAgree) {
    std::mt19937 random(20261212);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const Workbook workbook = randomWorkbook(random, 120);
        std::vector<zedaridev::CellRef> cells;
        for (std::int64_t r = 1; r <= 121; ++r)
            for (std::int64_t c = 1; c <= 8; ++c)
                cells.push_back(zedaridev::CellRef(r, c));
        Session reference(workbook);
        std::vector<std::string> expected;
        for (const auto &cell : cells)
            expected.push_back(shown(reference.value(cell.row, cell.column, 0)));
        for (int order = 0; order < 3; ++order) {
            std::vector<std::size_t> indexes(cells.size());
            for (std::size_t i = 0; i < indexes.size(); ++i)
                indexes[i] = i;
            std::shuffle(indexes.begin(), indexes.end(), random);
            Session session(workbook);
            for (const std::size_t i : indexes)
                ASSERT_EQ(shown(session.value(cells[i].row, cells[i].column, 0)), expected[i])
                    << cells[i].description();
        }
    }
}

TEST(FormulaEvaluatorSessionOrder, LongChainsAndRings) {
    // A 10,000-row running total asked at its bottom, with nothing computed yet.
    std::vector<std::string> texts;
    std::vector<CellSpec> cells;
    constexpr int rows = 10'000;
    texts.reserve(rows * 4);
    for (int r = 1; r <= rows; ++r) {
        texts.push_back("A" + std::to_string(r));
        texts.push_back("1");
        cells.push_back({texts[texts.size() - 2], texts.back()});
        texts.push_back("B" + std::to_string(r));
        texts.push_back(r == 1 ? "=A1" : "=B" + std::to_string(r - 1) + "+A" + std::to_string(r));
        cells.push_back({texts[texts.size() - 2], texts.back()});
    }
    {
        Session session(workbookOf({{"Sheet1", cells}}));
        EXPECT_EQ(shown(session.value(rows, 2, 0)), std::to_string(rows));
        EXPECT_EQ(shown(session.value(rows / 2, 2, 0)), std::to_string(rows / 2));
    }
    // Rings of 2 and of 1,000 cells: every cell is "#CIRC!", whichever is asked first.
    for (const int size : {2, 1'000}) {
        SCOPED_TRACE(size);
        texts.clear();
        cells.clear();
        texts.reserve(static_cast<std::size_t>(size) * 2);
        for (int r = 1; r <= size; ++r) {
            texts.push_back("A" + std::to_string(r));
            texts.push_back("=A" + std::to_string(r % size + 1) + "+1");
            cells.push_back({texts[texts.size() - 2], texts.back()});
        }
        const Workbook ring = workbookOf({{"Sheet1", cells}});
        for (const int first : {1, size / 2 + 1}) {
            Session session(ring);
            EXPECT_EQ(shown(session.value(first, 1, 0)), "#CIRC!");
            for (int r = 1; r <= size; ++r)
                ASSERT_EQ(shown(session.value(r, 1, 0)), "#CIRC!") << r;
        }
    }
}

// Before, a query spent the whole step budget of one query on any chain longer than it: asked
// at its bottom, a 120,000-row running total showed "#NUM!", and asking every cell from the
// bottom up cost a budget per cell (a million rows took hours).
TEST(FormulaEvaluatorSessionOrder, ChainsPastTheStepBudgetAreEvaluatedOnce) {
    // A1 is 1 and each cell below is the one above plus 1; the bottom cell's cached value is -1.
    constexpr std::int64_t rows = 120'000;
    const auto formula = [](const std::string &text, std::optional<CellValue> cached = {}) {
        return CellValue::formula(text, zedaridev::SheetFormat::xlsx, std::move(cached));
    };
    zedaridev::Sheet sheet("Sheet1");
    sheet.setValue(CellValue::integer(1), 1, 1);
    for (std::int64_t r = 2; r < rows; ++r)
        sheet.setValue(formula("A" + std::to_string(r - 1) + "+1"), r, 1);
    sheet.setValue(formula("A" + std::to_string(rows - 1) + "+1", CellValue::integer(-1)), rows, 1);
    Workbook chain({std::move(sheet)});
    // Heavy is 2,000 steps; a formula that takes it 60 times is past one query's budget.
    std::string heavy = "Sheet1!A1";
    for (int i = 2; i <= 1'000; ++i)
        heavy += "+Sheet1!A1";
    chain.definedNames.write()["Heavy"] = heavy;
    std::string many = "Heavy";
    for (int i = 1; i < 60; ++i)
        many += "+Heavy";

    struct Case {
        const char *name;
        std::int64_t changedRow; // 0 for none
        std::string changedFormula;
        // What the bottom cell, the middle one and row 1,000 show, asked in that order.
        std::string bottom, middle, row1000;
    };
    const std::vector<Case> cases = {
        {"running total", 0, "", std::to_string(rows), std::to_string(rows / 2), "1000"},
        // A ring through the whole column: every cell is a cycle, however long.
        {"ring", 2, "A" + std::to_string(rows) + "+1", "#CIRC!", "#CIRC!", "#CIRC!"},
        // One runaway formula in the chain still trips the budget: the cells that need it
        // show their cached value, the cells above it are right.
        {"runaway formula at row 100,000", 100'000, many, "-1", "60000", "1000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook workbook = chain;
        if (c.changedRow)
            workbook.sheets.modify(0, [&](zedaridev::Sheet &changed) {
                changed.setValue(formula(c.changedFormula), c.changedRow, 1);
            });
        Session session(std::move(workbook));
        ASSERT_EQ(shown(session.value(rows, 1, 0)), c.bottom);
        EXPECT_EQ(shown(session.value(rows / 2, 1, 0)), c.middle);
        EXPECT_EQ(shown(session.value(1'000, 1, 0)), c.row1000);
    }
    // Every cell asked from the bottom up: each is computed once.
    Session session(chain);
    for (std::int64_t r = rows; r >= 1; --r)
        ASSERT_EQ(shown(session.value(r, 1, 0)), std::to_string(r));
    EXPECT_LE(session.evaluatedCells(), 2 * rows);
}

// Runs `body` on a thread with a stack of `bytes`.
void onSmallStack(std::size_t bytes, const std::function<void()> &body) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto *task = new std::function<void()>(body);
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void *argument) -> void * {
                      auto *work = static_cast<std::function<void()> *>(argument);
                      (*work)();
                      delete work;
                      return nullptr;
                  },
                  task),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t smallStack = 4u << 20;
#else
constexpr std::size_t smallStack = 1u << 20;
#endif

TEST(FormulaEvaluatorDepth, TallestTreesAndDeepNamesOnASmallStack) {
    // The parser's tallest tree: 4,096 terms in one operator chain.
    std::string chain = "=A1";
    for (int i = 1; i < 4'096; ++i)
        chain += i % 2 ? "+A1" : "-A1";
    std::vector<std::pair<std::string, std::string>> names = {{"Deep0", "A1"}};
    for (int k = 1; k < 128; ++k)
        names.emplace_back("Deep" + std::to_string(k), "Deep" + std::to_string(k - 1) + "+1");
    const Workbook workbook = workbookOf(
        {{"Sheet1", {{"A1", "2"}, {"B1", chain}, {"C1", "=Deep127"}, {"D1", "=B1&C1"}}}}, names);
    ASSERT_EQ(workbook.sheets[0].value(1, 2)->formulaExpression()->height(), 4'096u);
    std::string b1, c1, d1;
    onSmallStack(smallStack, [&] {
        Session session(workbook);
        d1 = shown(session.value(1, 4, 0));
        b1 = shown(session.value(1, 2, 0));
        c1 = shown(session.value(1, 3, 0));
    });
    EXPECT_EQ(b1, "4");
    EXPECT_EQ(c1, "129");
    EXPECT_EQ(d1, "\"4129\"");
}

TEST(FormulaEvaluatorLimits, StepLimitShowsTheCachedValueAndKeepsNoTrace) {
    // Heavy is 2,000 steps; B1 takes it 60 times, past the 100,000 steps of one query.
    std::string heavy = "Sheet1!A1";
    for (int i = 2; i <= 1'000; ++i)
        heavy += "+Sheet1!A1";
    std::string many = "=Heavy";
    for (int i = 1; i < 60; ++i)
        many += "+Heavy";
    const Workbook workbook = workbookOf({{"Sheet1",
                                           {{"A1", "1"},
                                            {"B1", many, CellValue::integer(42)},
                                            {"B2", many},
                                            {"B3", "=B1+1"},
                                            {"B4", "=Heavy"}}}},
                                         {{"Heavy", heavy}});
    Session session(workbook);
    EXPECT_EQ(valueAt(session, "B1"), "42");
    EXPECT_FALSE(session.context().positions().size());
    EXPECT_EQ(valueAt(session, "B2"), "#NUM!");
    EXPECT_EQ(valueAt(session, "B4"), "1000");
    // Nothing of the tripped query was remembered: B3's own query trips the same way and
    // shows its (absent) cached value, never a remembered "#NUM!" of B1.
    EXPECT_EQ(valueAt(session, "B3"), "#NUM!");
    EXPECT_EQ(valueAt(session, "B1"), "42");
}

TEST(FormulaEvaluatorThreadStop, StopBeforeOrDuringAQueryLeavesNoTrace) {
    std::vector<std::string> texts;
    std::vector<CellSpec> cells;
    constexpr int rows = 20'000;
    texts.reserve(rows * 2);
    for (int r = 1; r <= rows; ++r) {
        texts.push_back("A" + std::to_string(r));
        texts.push_back(r == 1 ? "1" : "=A" + std::to_string(r - 1) + "+1");
        cells.push_back({texts[texts.size() - 2], texts.back()});
    }
    cells.back().cached = CellValue::integer(-1);
    const Workbook workbook = workbookOf({{"Sheet1", cells}});

    // Stopped before: the cached value, and a later query without a stop is right.
    {
        Session session(workbook);
        std::stop_source stop;
        stop.request_stop();
        const zedaridev::OperationCancellation::Binding binding(stop.get_token());
        EXPECT_EQ(shown(session.value(rows, 1, 0)), "-1");
        EXPECT_EQ(session.evaluatedCells(), 0);
    }
    // Stopped from another thread while it runs: either it finished first, or it shows the
    // cached value; in both cases a query without a stop then gives the right value.
    bool sawStop = false;
    for (int attempt = 0; attempt < 50 && !sawStop; ++attempt) {
        Session session(workbook);
        std::stop_source stop;
        std::atomic<bool> started = false;
        std::string first;
        std::thread worker([&] {
            const zedaridev::OperationCancellation::Binding binding(stop.get_token());
            started = true;
            first = shown(session.value(rows, 1, 0));
        });
        while (!started)
            std::this_thread::yield();
        stop.request_stop();
        worker.join();
        ASSERT_TRUE(first == "-1" || first == std::to_string(rows)) << first;
        sawStop = first == "-1";
        EXPECT_EQ(shown(session.value(rows, 1, 0)), std::to_string(rows));
        EXPECT_EQ(shown(session.value(rows / 2, 1, 0)), std::to_string(rows / 2));
    }
    EXPECT_TRUE(sawStop);
}

// Sessions on several threads over copies of one workbook share its formula trees, on which
// the evaluator keeps what it learns about them; every thread must still see the same values.
TEST(FormulaEvaluatorConcurrentSessions, ThreadsOverOneWorkbookAgree) {
    std::mt19937 random(20261213);
    const Workbook workbook = randomWorkbook(random, 200);
    const auto allValues = [&workbook] {
        Session session(workbook);
        std::vector<std::string> values;
        for (std::int64_t r = 1; r <= 201; ++r)
            for (std::int64_t c = 1; c <= 8; ++c)
                values.push_back(shown(session.value(r, c, 0)));
        return values;
    };
    std::vector<std::vector<std::string>> results(4);
    {
        std::vector<std::jthread> threads;
        for (auto &result : results)
            threads.emplace_back([&result, &allValues] { result = allValues(); });
    }
    const std::vector<std::string> expected = allValues();
    for (const auto &result : results)
        EXPECT_EQ(result, expected);
}

TEST(FormulaEvaluatorOneShot, EvaluatesWithoutASession) {
    const Workbook workbook = workbookOf({{"Sheet1", {{"A1", "2"}, {"A2", "=A1*3"}}}});
    EXPECT_EQ(shown(FormulaEvaluator::evaluateCell(2, 1, 0, workbook)), "6");
    EXPECT_EQ(shown(FormulaEvaluator::evaluate(formula("A2+1"), 0, workbook)), "7");
    EXPECT_EQ(shown(FormulaEvaluator::evaluate(formula("A2+1"), 3, workbook)), "#REF!");
}

} // namespace
} // namespace excelengine
