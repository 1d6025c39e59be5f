/*
 * Applies each kind of edit to a fresh copy of each listed workbook, saves it, opens the saved
 * bytes again and compares the two models. The table from editKinds supplies named lambdas, the
 * test runs them, and modelDifferences turns any mismatch into short lines that are expected to be
 * an empty list. Copies keep the edits independent, so a difference points to one kind on one
 * file. A tally by kind name, shared across the files, catches a kind that was refused everywhere
 * and would otherwise pass without being compared.
 */
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/tests/document/PictureFixture.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;
using zedaridev::Cell;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::Sheet;
using zedaridev::Workbook;

// A cell value for a difference report; a formula with its cached value, since two formulas
// that read alike may differ only there.
std::string valueText(const zedaridev::CellValue *value) {
    if (value == nullptr)
        return "(none)";
    std::string text = value->displayText();
    if (value->kind() == zedaridev::CellValue::Kind::formula) {
        const zedaridev::CellValue *cached = value->cachedValue();
        text += cached ? " cached " + cached->displayText() : " not cached";
    }
    return text;
}

// Where the model an edit left differs from the model read from the saved package, sheet by
// sheet and then cell by cell (value, style and the rest of the cell), with row and column
// sizes, merges, panes and pictures; at most a few differences, the first ones found.
std::vector<std::string> modelDifferences(const Workbook &model, const Workbook &readBack) {
    std::vector<std::string> found;
    const auto note = [&](std::string text) {
        // Once eight lines are held, later ones are dropped, though the comparison still runs to
        // its end.
        if (found.size() < 8)
            found.push_back(std::move(text));
    };
    // Sheets are paired by index below, so unequal counts end the comparison here, before an index
    // could run past the shorter list.
    if (model.sheets.size() != readBack.sheets.size()) {
        note("sheet count " + std::to_string(model.sheets.size()) + " against "
             + std::to_string(readBack.sheets.size()));
        return found;
    }
    for (std::size_t s = 0; s < model.sheets.size(); ++s) {
        const Sheet &edited = model.sheets[s];
        const Sheet &read = readBack.sheets[s];
        const std::string where = "sheet " + std::to_string(s) + " ";
        // The line prints only the names, so two equal names in a report mean that the visibility
        // differs.
        if (edited.name != read.name || edited.state != read.state)
            note(where + "name or visibility: " + edited.name + " against " + read.name);
        // A sheet whose content is not a grid is compared by name and visibility alone.
        if (edited.contentState() != zedaridev::SheetContentState::grid)
            continue;
        const std::map<CellRef, Cell> editedCells = edited.cells();
        const std::map<CellRef, Cell> readCells = read.cells();
        // The union of both address sets, so a cell held by only one side is still compared; going
        // through one map would miss cells found only in the other.
        std::set<CellRef> addresses;
        for (const auto &[cell, _] : editedCells)
            addresses.insert(cell);
        for (const auto &[cell, _] : readCells)
            addresses.insert(cell);
        for (const CellRef &cell : addresses) {
            const auto a = editedCells.find(cell);
            const auto b = readCells.find(cell);
            // A side without the cell counts as a default cell. A stored cell equal to the default
            // therefore matches an absent one, and only a cell that carries something is reported.
            const Cell empty;
            const Cell &left = a == editedCells.end() ? empty : a->second;
            const Cell &right = b == readCells.end() ? empty : b->second;
            if (left == right)
                continue;
            const std::string address = where + cell.description();
            const zedaridev::CellValue *leftValue = left.value();
            const zedaridev::CellValue *rightValue = right.value();
            // Each differing cell gets one line, for the first cause that applies: value, then
            // style, then anything else. A cell whose value and style both differ is reported as a
            // value difference only. The null checks come first because a cell may have no value
            // to dereference.
            if ((leftValue == nullptr) != (rightValue == nullptr)
                || (leftValue != nullptr && !(*leftValue == *rightValue)))
                note(address + " value: " + valueText(leftValue) + " against "
                     + valueText(rightValue));
            else if (edited.style(cell.row, cell.column) != read.style(cell.row, cell.column))
                note(address + " style");
            else
                note(address + " another cell field");
        }
        if (edited.rowDimensions() != read.rowDimensions())
            note(where + "row dimensions");
        if (edited.columnDimensions() != read.columnDimensions())
            note(where + "column dimensions");
        if (edited.merges() != read.merges())
            note(where + "merges");
        if (edited.freezePanes() != read.freezePanes())
            note(where + "frozen panes");
        // Pictures are compared by number only; a change in their position, size or bytes does not
        // show here.
        if (edited.images->size() != read.images->size())
            note(where + "picture count");
    }
    return found;
}

// The name serves both as the trace label and as the key of the tally, so two kinds sharing a name
// would hide one that was refused everywhere.
struct EditKind {
    std::string name;
    std::function<void(ExcelDocument &)> edit;
};

std::vector<EditKind> editKinds() {
    const auto italic = [](CellStyle &style) { style.font.italic = true; };
    return {
        {"cell contents",
         [](ExcelDocument &d) {
             // The formula in B4 reads B2, which the same call fills: 12.5 entered there makes it
             // 25.
             d.editCells(0, {{CellRef(2, 2), "12.5"},
                             {CellRef(3, 2), "a text"},
                             {CellRef(4, 2), "=B2*2"},
                             {CellRef(5, 2), "2024-01-15"},
                             {CellRef(6, 2), "TRUE"},
                             {CellRef(1, 1), ""}});
         }},
        {"rich text",
         [](ExcelDocument &d) {
             zedaridev::Font font;
             font.bold = true;
             // One run with its own font and one without, so both forms of a run go through the
             // save.
             d.editRichTextCell(0, 7, 2,
                                {zedaridev::TextRun{"bold ", font, std::nullopt},
                                 zedaridev::TextRun{"plain", std::nullopt, std::nullopt}});
         }},
        {"cell formats",
         [&](ExcelDocument &d) {
             CellStyle style;
             style.font.bold = true;
             style.numberFormat = "0.00%";
             // This range is A1:C4 and the next is B2:B6. They overlap in B2:B4, while B5 and B6
             // take only the second change.
             d.setCellStyle(0, CellRange(1, 1, 4, 3), style);
             d.updateCellStyles(0, CellRange(2, 2, 6, 2), italic);
         }},
        {"axis formats",
         [&](ExcelDocument &d) {
             // Rows 1 to 3 across all 16,384 columns, then column D down all 1,048,576 rows: the
             // full extent of an Excel sheet, with D1:D3 in both.
             d.updateAxisStyles(0, CellRange(1, 1, 3, 16'384), ExcelDocument::FormatScope::rows,
                                italic);
             d.updateAxisStyles(0, CellRange(1, 4, 1'048'576, 4),
                                ExcelDocument::FormatScope::columns, italic);
         }},
        {"default font",
         [](ExcelDocument &d) {
             zedaridev::Font font;
             font.name = "Cambria";
             font.size = 12;
             d.setDefaultFont(font);
         }},
        {"sizes",
         [](ExcelDocument &d) {
             d.setColumnWidth(0, 2, 21.5);
             d.setColumnWidth(0, 5, 0);
             d.setRowHeight(0, 3, 30);
         }},
        {"views and outlines",
         [](ExcelDocument &d) {
             d.setFrozenPanes(0, CellRef(2, 2));
             d.setPageOrientation(0, true);
             d.outlineAxes(0, 2, 4, false, ExcelDocument::OutlineAction::group);
         }},
        {"sheet list",
         [](ExcelDocument &d) {
             // The new sheet goes in at index 0, which pushes the former first sheet to index 1,
             // where the rename finds it. The reorder lists two indexes, as many as a one-sheet
             // workbook has after the add.
             d.applySheetEdit(SheetEdit::add("Added", 0));
             d.applySheetEdit(SheetEdit::rename(1, "Renamed"));
             d.applySheetEdit(SheetEdit::reorder({1, 0}));
         }},
        {"rows and columns",
         [](ExcelDocument &d) {
             d.insertRows(0, 2, 2);
             d.deleteColumns(0, 1, 1);
         }},
        {"moves",
         [](ExcelDocument &d) {
             d.moveCells(0, CellRange(1, 1, 2, 2), 0, 20, 20);
             d.moveAxis(0, 2, false, 1);
         }},
        {"cell insertion", [](ExcelDocument &d) { d.insertCells(0, CellRange(1, 1, 1, 1), true); }},
        {"blocks of rows and columns moved",
         [](ExcelDocument &d) {
             d.moveRowsOrColumns(0, 2, 3, false, 7);
             d.moveRowsOrColumns(0, 3, 3, true, 1);
         }},
        {"pictures",
         [](ExcelDocument &d) {
             d.insertPicture(0, ByteBuffer::copyOf(testsupport::pictures::svgBytes),
                             ByteBuffer::copyOf(testsupport::pictures::pngBytes), CellRef(3, 3), 20,
                             15);
         }},
    };
}

// After every kind of edit the model the document holds is the model read back from its saved
// package: an edit that patches the model in step with the parts it writes patches it as the
// reader would read those parts. Files and edits that are refused are skipped; every kind must
// have been applied somewhere.
TEST(EditReadBackCorpus, EditedModelEqualsTheModelOfTheSavedPackage) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    // Drawings and names, tables and frozen panes, hidden sheets, a calculation chain, a
    // Normal style unlike the first cell format, and workbooks written by other programs.
    const std::vector<std::string> files{
        "ClosedXML/bug-fixes.xlsx",
        "ClosedXML/database.xlsx",
        "ClosedXML/InvalidFirstPageNumber.xlsx",
        "ClosedXML/hidden_sheets.xlsx",
        "ClosedXML/multi-table.xlsx",
        "ExcelDataReader/Test_git_Issue_649_Date1904_Parsings.xlsx",
    };
    std::map<std::string, int> applied;
    for (const std::string &relative : files) {
        SCOPED_TRACE(relative);
        const fs::path path = corpus / relative;
        // With the corpus present, a listed file that is absent fails and ends the test instead of
        // being passed over.
        ASSERT_TRUE(fs::is_regular_file(path));
        const ExcelDocument opened = ExcelDocument::initFromPackage(
            ByteBuffer::copyOf(std::string_view(zedaridev::testsupport::readFileBytes(path))));
        for (const EditKind &kind : editKinds()) {
            SCOPED_TRACE(kind.name);
            // Each kind starts from the workbook as opened, so the package is parsed once per file
            // and no edit sees the result of another.
            ExcelDocument document = opened;
            try {
                kind.edit(document);
            } catch (const ExcelError &) {
                continue; // a refusal, tested with the edit
            }
            const ExcelDocument readBack = ExcelDocument::initFromPackage(document.save());
            EXPECT_EQ(modelDifferences(document.workbook(), readBack.workbook()),
                      std::vector<std::string>{});
            // Counted once the comparison has run, even if it found differences, since EXPECT_EQ
            // does not stop the test.
            ++applied[kind.name];
        }
    }
    for (const EditKind &kind : editKinds())
        EXPECT_GT(applied[kind.name], 0) << kind.name << " was refused on every file";
}

} // namespace
} // namespace excelengine
