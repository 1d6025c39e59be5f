/*
 * Checks how a find query is matched against a cell and how the search moves through a sheet.
 * cellMatchesFind is tried on lone cells with a calculation callback that returns 6, returns
 * nothing, or fails the test when asked, so both the answer and the need for a calculation are
 * pinned. findNextMatch then runs over small sheets from different focus cells, and at last with a
 * callback backed by an evaluation session, which joins the two halves.
 */
#include "Tavelle/document/WorkbookFind.h"

#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::CalculatedValue;
using tavelle::FindQuery;
using zedaridev::Cell;
using zedaridev::CellRef;
using zedaridev::CellValue;

// Given nullopt, the cell ends up without a value, which is how the style only cases get a cell
// that has nothing of its own to match.
Cell storing(std::optional<CellValue> value) {
    Cell cell;
    cell.setValue(std::move(value));
    return cell;
}

TEST(WorkbookFind, MatchesTheStoredEditTextThenTheCalculatedOne) {
    const CalculatedValue six = [](CellRef) { return CellValue::integer(6); };
    const CalculatedValue none = [](CellRef) { return std::optional<CellValue>(); };
    // Calling this fails the running case, so the cases that use it also prove that a match on a
    // plain value is settled without asking for a calculation.
    const CalculatedValue unexpected = [](CellRef) -> std::optional<CellValue> {
        ADD_FAILURE() << "a cell that is not a formula calculates to its stored value";
        return std::nullopt;
    };
    struct Case {
        std::string_view name;
        std::string query;
        std::optional<CellValue> stored;
        CalculatedValue calculated;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"text ignoring case", "TOT", CellValue::text("Grand total"), unexpected, true},
        {"text not held", "sum", CellValue::text("Grand total"), unexpected, false},
        {"formula text", "sum", CellValue::fromInputText("=SUM(A1:A3)"), none, true},
        {"formula result", "6", CellValue::fromInputText("=SUM(A1:A3)"), six, true},
        {"formula without result", "6", CellValue::fromInputText("=SUM(A1:A3)"), none, false},
        {"number as written", "0.5", CellValue::fromDouble(0.5), unexpected, true},
        {"never the number format's text", "50%", CellValue::fromDouble(0.5), unexpected, false},
        {"whole number", "12", CellValue::integer(-12), unexpected, true},
        {"Boolean", "true", CellValue::boolean(true), unexpected, true},
        {"date", "2024-03", CellValue::date(zedaridev::CivilDate::fromFields(2024, 3, 5)),
         unexpected, true},
        {"folded beyond ASCII", "STRASSE", CellValue::text("Hauptstraße 1"), unexpected, true},
        {"style only, calculated", "6", std::nullopt, six, true},
        {"style only, nothing calculated", "6", std::nullopt, none, false},
        {"empty query", "", CellValue::text("anything"), six, false},
        {"query longer than the text", "totals", CellValue::text("total"), unexpected, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavelle::cellMatchesFind(FindQuery(c.query), CellRef(4, 1), storing(c.stored),
                                           c.calculated),
                  c.matches);
    }
}

TEST(WorkbookFind, NextMatchFollowsRowsThenColumnsAndWraps) {
    zedaridev::Sheet sheet("Sheet1");
    sheet.setValue(CellValue::text("apple"), 2, 2);
    sheet.setValue(CellValue::text("pear"), 3, 1);
    sheet.setValue(CellValue::text("Apple pie"), 5, 4);
    // A cell holding only a style is visited and finds nothing.
    sheet.setStyle(4, 4, [](zedaridev::CellStyle &style) { style.font.bold = true; });
    const CalculatedValue none = [](CellRef) { return std::optional<CellValue>(); };
    const FindQuery apple("apple");
    struct Case {
        CellRef focus;
        std::optional<CellRef> next;
    };
    // The matches lie at (2, 2) and (5, 4). From (2, 2) the answer is (5, 4), so the focused cell
    // does not find itself while another match follows; from (5, 4) or (9, 9) nothing follows and
    // the search goes on from the top to (2, 2).
    for (const Case &c : std::vector<Case>{{CellRef(5, 4), CellRef(2, 2)},
                                           {CellRef(2, 3), CellRef(5, 4)},
                                           {CellRef(2, 2), CellRef(5, 4)},
                                           {CellRef(1, 1), CellRef(2, 2)},
                                           {CellRef(9, 9), CellRef(2, 2)}}) {
        SCOPED_TRACE(c.focus.description());
        EXPECT_EQ(tavelle::findNextMatch(sheet, c.focus, apple, none), c.next);
    }
    // The search has to end when nothing matches, and an empty query counts as matching nothing
    // rather than the first cell.
    EXPECT_EQ(tavelle::findNextMatch(sheet, CellRef(1, 1), FindQuery("plum"), none), std::nullopt);
    EXPECT_EQ(tavelle::findNextMatch(sheet, CellRef(1, 1), FindQuery(""), none), std::nullopt);
}

TEST(WorkbookFind, AsksTheCalculationOfTheSheetForFormulaResults) {
    zedaridev::Sheet sheet("Sheet1");
    for (int row = 1; row <= 3; ++row)
        sheet.setValue(CellValue::integer(row), row, 1);
    // A4 comes to 1 + 2 + 3 = 6, and no cell stores a 6, so the first search below succeeds only
    // through the session; the second finds sum in the formula text. The formula must be in place
    // before the workbook takes its copy of the sheet.
    sheet.setValue(CellValue::fromInputText("=SUM(A1:A3)"), 4, 1);
    const zedaridev::Workbook book({sheet});
    excelengine::FormulaEvaluator::Session session(book);
    const CalculatedValue calculated = [&session](CellRef cell) {
        return session.value(cell.row, cell.column, 0);
    };
    EXPECT_EQ(tavelle::findNextMatch(sheet, CellRef(1, 1), FindQuery("6"), calculated),
              CellRef(4, 1));
    EXPECT_EQ(tavelle::findNextMatch(sheet, CellRef(1, 1), FindQuery("sum"), calculated),
              CellRef(4, 1));
}

} // namespace
