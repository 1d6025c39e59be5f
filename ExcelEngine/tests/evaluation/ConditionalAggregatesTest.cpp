#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"
#include "ZedarIdev/cells/CivilDate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::CellValue;
using zedaridev::Decimal;
using zedaridev::Workbook;
using Session = FormulaEvaluator::Session;

// A1:A8 1, 2, 1, "x", TRUE, the text "1", blank, 3; B1:B9 10 to 90. D1:D3 "k", "k", "j" beside
// E1:E3 -5, blank, -1. F1:F3 =1/0, 5, =NA() beside G1:G3 "a", "b", "a". H1:H3 =1/0, 1, 1.
// J1 spills {1;2;3} into J1:J3. K1 2020-01-01 (serial 43831). L1:L2 5E+400, M1:M2 1E+308.
Workbook conditionalWorkbook() {
    Workbook workbook =
        workbookOf({{"Sheet1",
                     {
                         {"A1", "1"},      {"A2", "2"},        {"A3", "1"},      {"A4", "x"},
                         {"A5", "TRUE"},   {"A8", "3"},        {"B1", "10"},     {"B2", "20"},
                         {"B3", "30"},     {"B4", "40"},       {"B5", "50"},     {"B6", "60"},
                         {"B7", "70"},     {"B8", "80"},       {"B9", "90"},     {"D1", "k"},
                         {"D2", "k"},      {"D3", "j"},        {"E1", "-5"},     {"E3", "-1"},
                         {"F1", "=1/0"},   {"F2", "5"},        {"F3", "=NA()"},  {"G1", "a"},
                         {"G2", "b"},      {"G3", "a"},        {"H1", "=1/0"},   {"H2", "1"},
                         {"H3", "1"},      {"J1", "={1;2;3}"}, {"L1", "5E+400"}, {"L2", "5E+400"},
                         {"M1", "1E+308"}, {"M2", "1E+308"},
                     }}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        sheet.setValue(CellValue::text("1"), 6, 1);
        sheet.setValue(CellValue::date(zedaridev::CivilDate::fromFields(2020, 1, 1)), 1, 11);
    });
    return workbook;
}

TEST(ConditionalAggregates, RangesShapesAndArgumentErrors) {
    Session session(conditionalWorkbook());
    const FormulaCase cases[] = {
        // SUMIF's and AVERAGEIF's sum range is re-cut from its top-left cell.
        {"SUMIF(A1:A3,1)", "2"},
        {"SUMIF(A1:A3,1,B1)", "40"},
        {"SUMIF(A1:A3,1,B5:B9)", "120"},
        {"SUMIF(A1:A3,1,B1048576)", "#VALUE!"}, // the re-cut range leaves the sheet
        {"SUMIF(A1:A3,1,XFD1)", "0"},           // one column wide: still inside
        {"SUMIF(A1:B3,1,XFD1)", "#VALUE!"},
        {"AVERAGEIF(A1:A8,1,B1:B8)", "20"},
        // The IFS forms take their ranges as they are.
        {"SUMIFS(B1:B3,A1:A4,1)", "#VALUE!"},
        {"SUMIFS(B1:B2,A1:A3,1)", "#VALUE!"},
        {"SUMIFS(B1:B3,A1:A3)", "#VALUE!"},
        {"MINIFS(B1:B3,A1:A3,1,A1:A4,1)", "#VALUE!"},
        {"COUNTIF(A1:A3)", "#VALUE!"},
        {"COUNTIF(A1:A3,1,1)", "#VALUE!"},
        {"COUNTIFS(A1:A8,1,B1:B8)", "#VALUE!"},
        {"SUMIF(A1:A3,1,B1,B2)", "#VALUE!"},
        // Ranges must be references; a criterion that is an error is the result.
        {"SUMIF(5,1)", "#NAME?"},
        {"SUMIF(A1:A3,1,5)", "#NAME?"},
        {"SUMIFS(B1:B3,A1:A3,1,{1;2;3},1)", "#NAME?"},
        {"COUNTIF(A1:A3,NA())", "#N/A"},
        {"COUNTIFS(A1:A3,1,A1:A3,1/0)", "#DIV/0!"},
    };
    expectEvaluated(session, cases);
}

TEST(ConditionalAggregates, MatchingAndAggregating) {
    Session session(conditionalWorkbook());
    const std::string e308 = "1" + std::string(308, '0'); // 1E+308 in plain digits
    const FormulaCase cases[] = {
        // A number criterion equals numbers; "1" also the text "1", which is never summed.
        {"COUNTIF(A1:A8,1)", "2"},
        {"COUNTIF(A1:A8,\"1\")", "3"},
        {"COUNTIF(A1:A8,\"=1\")", "3"},
        {"SUMIF(A1:A8,\"1\")", "2"},
        {"SUMIF(A1:A8,TRUE)", "0"},
        {"COUNTIF(A1:A8,TRUE)", "1"},
        {"COUNTIF(A1:A8,\"X\")", "1"},
        {"COUNTIF(A1:A8,\"?\")", "2"},
        {"COUNTIF(A1:A8,A7)", "1"}, // a blank criterion: the blank cell
        {"COUNTIFS(A1:A8,\">0\",B1:B8,\">15\")", "3"},
        {"AVERAGEIFS(B1:B8,A1:A8,\">=1\",A1:A8,\"<3\")", "20"},
        // Nothing numeric to average.
        {"AVERAGEIF(A1:A8,\"zzz\")", "#DIV/0!"},
        {"AVERAGEIF(A1:A8,\"x\")", "#DIV/0!"},
        // MINIFS and MAXIFS pass over a matching blank; no number to compare gives 0.
        {"MINIFS(E1:E3,D1:D3,\"k\")", "-5"},
        {"MAXIFS(E1:E3,D1:D3,\"k\")", "-5"},
        {"MINIFS(E1:E3,D1:D3,\"j\")", "-1"},
        {"MINIFS(E2:E3,D2:D3,\"k\")", "0"},
        {"MAXIFS(E1:E3,D1:D3,\"zz\")", "0"},
        // Errors: a matching aggregated error is the result, the first in row order; errors
        // elsewhere only fail to match.
        {"SUMIFS(F1:F3,G1:G3,\"b\")", "5"},
        {"SUMIFS(F1:F3,G1:G3,\"a\")", "#DIV/0!"},
        {"SUMIFS(B1:B3,H1:H3,1)", "50"},
        {"COUNTIF(H1:H3,1)", "2"},
        // Spilled cells are tested and aggregated with their values.
        {"SUMIF(J1:J3,\">1\",B1:B3)", "50"},
        {"MAXIFS(B1:B3,J1:J3,\"<3\")", "20"},
        {"SUMIFS(J1:J3,J1:J3,\"<>2\")", "4"},
        // Dates by their serials; a result past the largest double is "#NUM!".
        {"SUMIFS(K1,K1,\">40000\")", "43831"},
        {"SUMIF(L1:L2,\">0\")", "#NUM!"},
        {"AVERAGEIF(L1:L2,\">0\")", "#NUM!"},
        {"MAXIFS(L1:L2,L1:L2,\">0\")", "#NUM!"},
        {"SUMIF(M1:M2,\">0\")", "#NUM!"},
        {"AVERAGEIF(M1:M2,\">0\")", e308},
    };
    expectEvaluated(session, cases);
}

TEST(ConditionalAggregates, WholeColumnsSettleBlankPositionsByArithmetic) {
    Session session(conditionalWorkbook());
    const FormulaCase cases[] = {
        {"COUNTIF(A:A,\"<5\")", "4"}, // no blank position is below 5
        {"COUNTIF(A:A,\"\")", "1048569"},
        {"COUNTIF(A:A,\"<>1\")", "1048573"},
        {"COUNTBLANK(A1:A8)", "1"},
        {"COUNTBLANK(A:A)", "1048569"},
        {"COUNTIF(J:J,\">1\")", "2"},
        {"COUNTIFS(A:A,\"\",B:B,\"\")", "1048567"},
        {"SUMIFS(B:B,A:A,\"\")", "160"}, // B7 and B9
        {"MAXIFS(B:B,A:A,\"\")", "90"},
        {"MINIFS(A:A,B:B,\"\")", "0"}, // no number where B is blank
    };
    expectEvaluated(session, cases);

    // Three stored values far apart and a spill: each call evaluates a handful of cells.
    Workbook sparse = workbookOf(
        {{"Sheet1",
          {{"A1", "3"}, {"A500", "7"}, {"A1000000", "9"}, {"F1", "={6;7}"}, {"G2", "=F2*2"}}}});
    Session column(sparse);
    column.prepareSheet(0);
    const struct {
        std::string_view formula;
        std::string_view expected;
    } calls[] = {
        {"COUNTIF(A:A,\">5\")", "2"},
        {"COUNTIF(F:F,\">6\")", "1"},
        {"SUMIFS(A:A,A:A,\">5\")", "16"},
        {"SUMIFS(G:G,F:F,\">6\")", "14"},
        {"COUNTIFS(A:A,\"<>3\",F:F,\"\")", "1048574"},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.formula);
        const std::int64_t before = column.evaluatedCells();
        EXPECT_EQ(shown(column.evaluate(formula(call.formula), 0)), call.expected);
        EXPECT_LE(column.evaluatedCells() - before, 8);
    }
}

// The criterion cells' values, row by row, and a column of values of every kind drawn from a
// small pool so that equal values (in all their spellings) meet often.
// Dates typed in criteria as people type them, and truth values typed as words. G1:G4 hold the
// dates 5 December 2023, 1 January, 9 March and 4 July 2024, G5 "x", H1:H5 10 to 50; B2:B6
// TRUE, FALSE, TRUE, blank, 1; C2:C4 the texts "TRUE", "1/1/2024" and "false". Each formula
// runs once with count tables and once testing every cell. Before criteria read dates as
// DATEVALUE does, "1/1/2024" was a text and every date row here counted 0 or all (a date
// with its time until arithmetic, DATEVALUE and criteria read dates alike); before they
// read truth values, "TRUE" and "FALSE" were texts (counting 0) and FALSE counted the blank.
TEST(ConditionalAggregates, CriteriaReadTypedDatesAndTruthValues) {
    Workbook workbook = workbookOf({{"Sheet1",
                                     {{"G5", "x"},
                                      {"H1", "10"},
                                      {"H2", "20"},
                                      {"H3", "30"},
                                      {"H4", "40"},
                                      {"H5", "50"},
                                      {"B2", "TRUE"},
                                      {"B3", "FALSE"},
                                      {"B4", "TRUE"},
                                      {"B6", "1"}}}});
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        const int dates[][3] = {{2023, 12, 5}, {2024, 1, 1}, {2024, 3, 9}, {2024, 7, 4}};
        for (std::int64_t row = 1; row <= 4; ++row) {
            const int *d = dates[row - 1];
            sheet.setValue(CellValue::date(zedaridev::CivilDate::fromFields(d[0], d[1], d[2])), row,
                           7);
        }
        sheet.setValue(CellValue::text("TRUE"), 2, 3);
        sheet.setValue(CellValue::text("1/1/2024"), 3, 3);
        sheet.setValue(CellValue::text("false"), 4, 3);
    });
    const FormulaCase cases[] = {
        {"COUNTIF(G1:G5,\">=1/1/2024\")", "3"},
        {"SUMIFS(H1:H5,G1:G5,\"<1/1/2024\")", "10"},
        {"AVERAGEIFS(H1:H5,G1:G5,\">=1/1/2024\")", "30"},
        {"COUNTIF(G1:G5,\"1/1/2024\")", "1"},
        {"SUMIF(G1:G5,\">12/31/2023\",H1:H5)", "90"},
        {"COUNTIF(G1:G5,\"<>1/1/2024\")", "4"},
        {"COUNTIF(G1:G5,\">=1/1/24\")", "3"},
        {"COUNTIF(G1:G5,\"=1/1/24\")", "1"},
        {"COUNTIF(G1:G5,\">=2024/1/1\")", "3"},
        {"MINIFS(H1:H5,G1:G5,\">3/1/2024\")", "30"},
        {"COUNTIFS(G1:G5,\">=1/1/2024\",G1:G5,\"<7/1/2024\")", "2"},
        {"COUNTIF(G1:G5,\"13/1/2024\")", "0"},
        // A date and time, read as arithmetic reads it.
        {"COUNTIF(G1:G5,\"1/1/2024 0:00\")", "1"},
        {"COUNTIF(G1:G5,\"<1/1/2024 10:00\")", "2"},
        {"SUMIF(G1:G5,\">=1/1/2024 10:00 PM\",H1:H5)", "70"},
        // The forms read before still are.
        {"COUNTIF(G1:G5,\">=2024-01-01\")", "3"},
        {"COUNTIF(G1:G5,\">=\"&DATE(2024,1,1))", "3"},
        {"COUNTIF(G1:G5,\">=Jan 1, 2024\")", "3"},
        // A date criterion also equals the text it is written as.
        {"COUNTIF(C2:C4,\"1/1/2024\")", "1"},
        // Truth values equal and order against truth values only: not the number 1, not a
        // blank, not the texts "TRUE" and "false".
        {"COUNTIF(B2:B6,\"TRUE\")", "2"},
        {"COUNTIF(B2:B6,\"true\")", "2"},
        {"COUNTIF(B2:B6,\"=TRUE\")", "2"},
        {"COUNTIFS(B2:B6,\"FALSE\")", "1"},
        {"COUNTIF(B2:B6,\"<>FALSE\")", "4"},
        {"COUNTIF(B2:B6,\"<>TRUE\")", "3"},
        {"COUNTIF(B2:B6,\"<TRUE\")", "1"},
        {"COUNTIF(B2:B6,\">FALSE\")", "2"},
        {"COUNTIF(B2:B6,FALSE)", "1"},
        {"COUNTIF(B2:B6,TRUE)", "2"},
        {"SUMIF(B2:B6,FALSE,H2:H6)", "30"},
        {"SUMIF(B2:B6,\"<>TRUE\",H2:H6)", "80"},
        {"COUNTIF(C2:C4,\"TRUE\")", "0"},
        {"COUNTIF(C2:C4,\"FALSE\")", "0"},
        {"COUNTIF(B1:B7,FALSE)", "1"},
    };
    Session indexed(workbook), scanned(workbook);
    scanned.context().setCountIndexBudget(0);
    for (Session *session : {&indexed, &scanned}) {
        SCOPED_TRACE(session == &indexed ? "count tables" : "every cell");
        expectEvaluated(*session, cases);
    }
}

Workbook mixedWorkbook(std::mt19937 &random, std::int64_t rows) {
    static const char *const pool[] = {
        "1",       "1.0", "2",   "0",   "-0",   " 1 ",   "1",    "x",    "X",     "straße",
        "STRASSE", "",    "abc", "ABC", "TRUE", "FALSE", "=1=1", "=1/0", "=NA()", "#N/A",
        "=\"\"",   "=0",  "1E0", "0.5", "=B1",  "43831", "a*",   "~",    "10%",   "1/1/2020",
    };
    zedaridev::Sheet sheet("Sheet1");
    for (std::int64_t r = 1; r <= rows; ++r) {
        const std::size_t pick = random() % (std::size(pool) + 6);
        if (pick >= std::size(pool))
            continue; // blank
        const std::string_view content = pool[pick];
        // "1", " 1 " and "10%" as text in some rows, numbers in others.
        if ((content == "1" || content == " 1 " || content == "#N/A" || content == "10%")
            && random() % 2 == 0)
            sheet.setValue(CellValue::text(std::string(content)), r, 1);
        else
            sheet.setValue(cellContent(content, std::nullopt), r, 1);
    }
    sheet.setValue(CellValue::date(zedaridev::CivilDate::fromFields(2020, 1, 1)), rows + 1, 1);
    return Workbook({std::move(sheet)});
}

TEST(ConditionalAggregates, CountTablesAgreeWithTestingEveryCell) {
    // Criteria of every kind, as cell values (column C) so blanks, dates and Booleans can be
    // criteria too.
    const std::vector<std::optional<CellValue>> criteria = {
        CellValue::integer(1),
        CellValue::number(*Decimal::parse("0.5")),
        CellValue::integer(0),
        CellValue::text("1"),
        CellValue::text("=1"),
        CellValue::text(" 1"),
        CellValue::text("x"),
        CellValue::text("=X"),
        CellValue::text("STRASSE"),
        CellValue::text(""),
        CellValue::text("="),
        CellValue::text("abc"),
        CellValue::boolean(true),
        CellValue::boolean(false),
        CellValue::date(zedaridev::CivilDate::fromFields(2020, 1, 1)),
        CellValue::text("43831"),
        CellValue::text("10%"),
        CellValue::text("a*"),
        CellValue::text("<>1"),
        CellValue::text("TRUE"),
        CellValue::text("=false"),
        CellValue::text("<>FALSE"),
        CellValue::text("1/1/2020"),
        CellValue::text("12/31/19"),
        std::nullopt,
    };
    std::mt19937 random(56);
    for (const std::int64_t rows : {40, 400}) {
        Workbook workbook = mixedWorkbook(random, rows);
        workbook.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
            for (std::size_t k = 0; k < criteria.size(); ++k)
                if (criteria[k])
                    sheet.setValue(*criteria[k], static_cast<std::int64_t>(k) + 1, 3);
        });
        const std::string area = "$A$1:$A$" + std::to_string(rows + 1);
        // One session builds tables, one has no room for them and scans; a third tests every
        // cell.
        Session indexed(workbook), scanned(workbook), reference(workbook);
        scanned.context().setCountIndexBudget(0);
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < criteria.size(); ++k) {
                const std::string cell = "C" + std::to_string(k + 1);
                SCOPED_TRACE(rows);
                SCOPED_TRACE(cell + " " + shown(criteria[k]));
                std::int64_t expected = 0;
                FormulaEvaluator::Context &context = reference.context();
                for (std::int64_t r = 1; r <= rows + 1; ++r)
                    expected += context.matchesCriterion(reference.value(r, 1, 0), criteria[k]);
                for (Session *session : {&indexed, &scanned}) {
                    EXPECT_EQ(
                        shown(session->evaluate(formula("COUNTIF(" + area + "," + cell + ")"), 0)),
                        std::to_string(expected));
                    // The whole column adds the blank rows below when a blank matches.
                    const std::int64_t below = context.matchesCriterion(std::nullopt, criteria[k])
                                                   ? 1'048'576 - rows - 1
                                                   : 0;
                    EXPECT_EQ(shown(session->evaluate(formula("COUNTIF(A:A," + cell + ")"), 0)),
                              std::to_string(expected + below));
                }
            }
        }
        // Both evaluated the same cells: only the count tables differ.
        EXPECT_GT(indexed.memoryBytes(), scanned.memoryBytes());
    }
}

TEST(ConditionalAggregates, NoCountTableIsMadeInsideACycleThroughTheArea) {
    // A5 counts the area it stands in: inside its own evaluation it reads as "#CIRC!" and only
    // the four 4s above it match. B1, asked afterwards, sees A5's value 4 as well.
    const Workbook workbook = workbookOf({{"Sheet1",
                                           {{"A1", "4"},
                                            {"A2", "4"},
                                            {"A3", "4"},
                                            {"A4", "4"},
                                            {"A5", "=COUNTIF(A1:A5,4)"},
                                            {"B1", "=COUNTIF(A1:A5,4)"}}}});
    Session session(workbook);
    EXPECT_EQ(shown(session.value(5, 1, 0)), "4");
    EXPECT_EQ(shown(session.value(1, 2, 0)), "5");
}

TEST(ConditionalAggregates, AreasOnOtherSheets) {
    // The areas' own sheets give the candidate cells, the spills and the values, whatever
    // sheet the formula stands on.
    const Workbook workbook = workbookOf({{"Sheet1", {{"A1", "9"}, {"B1", "9"}}},
                                          {"Data",
                                           {{"A1", "1"},
                                            {"A2", "2"},
                                            {"A3", "1"},
                                            {"B1", "10"},
                                            {"B2", "20"},
                                            {"B3", "30"},
                                            {"C1", "={5;6}"}}}});
    Session session(workbook);
    const FormulaCase cases[] = {
        {"SUMIFS(Data!B1:B3,Data!A1:A3,1)", "40"},
        {"SUMIF(Data!A:A,1,Data!B1)", "40"},
        {"COUNTIF(Data!A:A,1)", "2"},
        {"COUNTIF(Data!A:A,9)", "0"},
        {"COUNTIF(Data!C:C,\">5\")", "1"},
        {"MAXIFS(Data!B:B,Data!C:C,5)", "10"},
        {"COUNTIFS(Data!A1:A3,1,A1:A3,9)", "1"},
    };
    expectEvaluated(session, cases);
}

TEST(ConditionalAggregates, DecimalMinimumAndMaximum) {
    const std::vector<Decimal> values = {Decimal(3), *Decimal::parse("-0.5"), Decimal(2)};
    EXPECT_EQ(FormulaEvaluator::decimalMinimum(values), *Decimal::parse("-0.5"));
    EXPECT_EQ(FormulaEvaluator::decimalMaximum(values), Decimal(3));
    EXPECT_EQ(FormulaEvaluator::decimalMinimum({}), std::nullopt);
    EXPECT_EQ(FormulaEvaluator::decimalMaximum({}), std::nullopt);
}

} // namespace
} // namespace excelengine
