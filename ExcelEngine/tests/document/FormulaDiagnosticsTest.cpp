/*
 * Checks the diagnostics note that counts formula cells the evaluator cannot calculate. Each test
 * builds a workbook in memory from a list of formulas, wraps it in a document, runs the refresh
 * with a fixed clock and compares the whole diagnostics list, so a stray or misplaced entry fails
 * too. One test covers which cells count, the other where the note sits and when it is replaced or
 * dropped.
 */
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/DocumentFields.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::CellValue;
using zedaridev::SheetFormat;
using zedaridev::Workbook;

// 2023-11-14 22:13:20 UTC.
zedaridev::AbsoluteTime fixedClock() {
    // Seconds since the Unix epoch.
    return {1.7e9};
}

// A workbook whose first sheet holds the formulas in column A, one per row, and numbers
// beside them in column B.
Workbook workbookWithFormulas(const std::vector<std::string> &formulas) {
    // The defined names used below point at Sheet1, so the default workbook's first sheet has to
    // carry that name.
    Workbook workbook = Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [&](zedaridev::Sheet &sheet) {
        for (std::size_t i = 0; i < formulas.size(); ++i) {
            // Rows count from 1, so formulas[0] lands in A1 and has 1 beside it in B1.
            const auto row = static_cast<std::int64_t>(i) + 1;
            sheet.setValue(CellValue::formula(formulas[i], SheetFormat::xlsx), row, 1);
            sheet.setValue(CellValue::integer(row), row, 2);
        }
    });
    return workbook;
}

TEST(FormulaDiagnostics, CountsFormulaCellsTheEvaluatorCannotCalculate) {
    struct Case {
        std::string_view name;
        std::vector<std::string> formulas;
        // Counts cells, not calls: one formula with two unknown functions adds 1.
        std::int64_t count;
    };
    // In "names and criteria" the three are Loop+1, COUNTIF over an array constant instead of a
    // range, and the SUM that holds NOSUCH.
    const Case cases[] = {
        {"no formulas", {}, 0},
        {"supported only", {"1+2", "SUM(B1:B3)"}, 0},
        {"three unknown calls", {"NOSUCH(1)", "NOSUCH(2)", "SUM(1)", "NOSUCH(3)"}, 3},
        {"two unknown calls in one cell", {"NOSUCH(1)+OTHERNOSUCH(2)"}, 1},
        {"unknown defined name", {"NOSUCHNAME+1"}, 1},
        // Names and criteria are resolved against the workbook, the rest judged by syntax.
        {"names and criteria",
         {"Rate*2", "Loop+1", "COUNTIF(B1:B3,1)", "COUNTIF({1,2},1)", "SUM(Rate,NOSUCH(1))"},
         3},
        // A save leaves the readers of a formula it cannot calculate without a result too:
        // A2 reads A1, A3 reads A2, A4 reads A1 through a range and A5 through a name; A6
        // reads only numbers.
        {"readers of an unknown call",
         {"NOSUCH(1)", "A1+1", "A2*2", "SUM(A1:A2)", "First*3", "B1*2"},
         5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook workbook = workbookWithFormulas(c.formulas);
        workbook.definedNames.write()["Rate"] = "Sheet1!$B$1";
        // Refers to itself, so it never resolves to a value.
        workbook.definedNames.write()["Loop"] = "Loop+1";
        // Makes First*3 in A5 a reader of A1.
        workbook.definedNames.write()["First"] = "Sheet1!$A$1";
        ExcelDocument document = ExcelDocument::initFromWorkbook(std::move(workbook));
        detail::DocumentInternals::refreshFormulaDiagnostics(document, &fixedClock);
        // A count of zero expects no note at all, not one that says 0.
        const std::vector<std::string> expected =
            c.count == 0 ? std::vector<std::string>{}
                         : std::vector<std::string>{ExcelDocument::formulaNote(c.count)};
        EXPECT_EQ(document.diagnostics(), expected);
    }
    // Pins the wording; the comparisons above build their expectation with formulaNote itself and
    // would accept any text.
    EXPECT_EQ(ExcelDocument::formulaNote(3),
              "Formula evaluation: 3 formula(s) use unsupported functions or references, or "
              "read the result of one that does. Each shows the value stored in the file until "
              "an edit affects it, then an error; a save then stores no value for it, and Excel "
              "calculates it on opening.");
}

TEST(FormulaDiagnostics, NoteIsLastAndGoesWhenFixed) {
    ExcelDocument document =
        ExcelDocument::initFromWorkbook(workbookWithFormulas({"NOSUCH(1)", "NOSUCH(2)"}));
    testsupport::Fields::diagnostics(document).insert(
        testsupport::Fields::diagnostics(document).begin(), {"First.", "Second."});
    // Shares only its opening words with the current note, so removing it takes more than a
    // comparison with the new text.
    testsupport::Fields::diagnostics(document).push_back("Formula evaluation: an older note");
    detail::DocumentInternals::refreshFormulaDiagnostics(document, &fixedClock);
    EXPECT_EQ(document.diagnostics(),
              (std::vector<std::string>{"First.", "Second.", ExcelDocument::formulaNote(2)}));

    // Swaps the workbook underneath the document, leaving the note for 2 in the list until the
    // next refresh.
    testsupport::Fields::workbook(document) = workbookWithFormulas({"1+1"});
    detail::DocumentInternals::refreshFormulaDiagnostics(document, &fixedClock);
    EXPECT_EQ(document.diagnostics(), (std::vector<std::string>{"First.", "Second."}));

    testsupport::Fields::workbook(document) = Workbook();
    // The previous refresh removed the note, so one is planted again; otherwise the last check
    // would have nothing to clear.
    testsupport::Fields::diagnostics(document).push_back(ExcelDocument::formulaNote(1));
    detail::DocumentInternals::refreshFormulaDiagnostics(document, &fixedClock);
    EXPECT_EQ(document.diagnostics(), (std::vector<std::string>{"First.", "Second."}));
}

} // namespace
} // namespace excelengine
