// Edits of valid packages whose rows, cells or sheets are not where a search by number finds
// them: rows and cells placed by position, several cells at one address, two sheets showing one
// worksheet part, and a relationship id under a prefix other than "r". Each edit either lands on
// what the model shows, as openpyxl reads it back, or is refused with a sentence. Last, what
// openpyxl reads of an entered formula.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/SheetEdit.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/Decimal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "DocumentFixture.h"
#include <unistd.h>

namespace excelengine {
namespace {

using namespace testsupport;
using zedaridev::CellRef;

namespace fs = std::filesystem;

// The cells openpyxl reads from the document's saved bytes, "sheet TAB cell" -> value; none
// when openpyxl is not installed.
std::optional<std::map<std::string, std::string>> openpyxlCells(const ExcelDocument &document) {
    const fs::path file =
        fs::temp_directory_path() / ("edit-targets-" + std::to_string(::getpid()) + ".xlsx");
    {
        const zedaridev::ByteBuffer bytes = document.save();
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    }
    const PeerOutput read = runPeerScript("interop-read-back.py openpyxl", file);
    fs::remove(file);
    if (read.status == 77)
        return std::nullopt;
    EXPECT_EQ(read.status, 0) << read.output;
    std::map<std::string, std::string> cells;
    for (const auto &[key, cell] : parsedLines(read.output))
        cells[key] = cell.value;
    return cells;
}

std::string shownText(const ExcelDocument &document, std::size_t sheet, std::int64_t row,
                      std::int64_t column) {
    const std::optional<zedaridev::CellValue> value =
        document.workbook().sheets[sheet].value(row, column);
    if (!value)
        return "(empty)";
    switch (value->kind()) {
    case zedaridev::CellValue::Kind::integer:
        return std::to_string(*value->integerValue());
    case zedaridev::CellValue::Kind::number:
        return value->decimalValue()->text();
    default:
        return std::string(value->textView());
    }
}

// One run of text without a font.
std::vector<zedaridev::TextRun> plainRuns(std::string text) {
    zedaridev::TextRun run;
    run.text = std::move(text);
    return {run};
}

const std::string unnumberedSentence(unnumberedRowsSentence);
const std::string repeatedRowSentence = "The sheet stores row 1 more than once, so an edit cannot "
                                        "find it safely. Open and save the workbook in Excel "
                                        "before editing it.";

// Before these checks the edit of a positional cell appended a second B2 after the positional
// one (openpyxl then lost C2:E2), a positional row gained a second row element of its number,
// and the edit of a repeated row wrote into an element the reader overrode.
TEST(EditTargets, RefusesCellsAndRowsPlacedByPosition) {
    struct Case {
        std::string name;
        std::string sheetData;
        std::function<void(ExcelDocument &)> edit;
        std::string expected;
    };
    const std::string positionalCells = "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c><v>2</v></c>"
                                        "<c><v>3</v></c><c><v>4</v></c><c><v>5</v></c></row>";
    const std::string positionalRow =
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row><c r=\"A2\"><v>2</v></c></row>";
    const std::string repeatedRow =
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1\"><c r=\"B1\"><v>2</v></c></row>";
    const auto bold = [](zedaridev::CellStyle &style) { style.font.bold = true; };
    const std::vector<Case> cases = {
        {"value of a positional cell", positionalCells,
         [](ExcelDocument &d) { d.editCell(0, CellRef(2, 2), "9"); }, unnumberedSentence},
        {"style of a positional cell", positionalCells,
         [&](ExcelDocument &d) { d.updateCellStyles(0, zedaridev::CellRange(2, 2, 2, 3), bold); },
         unnumberedSentence},
        {"rich text of a positional cell", positionalCells,
         [](ExcelDocument &d) { d.editRichTextCell(0, 2, 3, plainRuns("x")); }, unnumberedSentence},
        {"cell below a positional row", positionalRow,
         [](ExcelDocument &d) { d.editCell(0, CellRef(2, 1), "9"); }, unnumberedSentence},
        {"height of a positional row", positionalRow,
         [](ExcelDocument &d) { d.setRowHeight(0, 2, 30); }, unnumberedSentence},
        {"cell of a repeated row", repeatedRow,
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 2), "9"); }, repeatedRowSentence},
        {"a row away from positional cells", positionalCells + "<row r=\"5\"/>",
         [](ExcelDocument &d) { d.editCell(0, CellRef(5, 1), "9"); }, "(no error)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = openedDocument(workbookParts({c.sheetData}));
        const ExcelDocument before = document;
        EXPECT_EQ(excelErrorSentence([&] { c.edit(document); }), c.expected);
        if (c.expected != "(no error)") {
            EXPECT_EQ(testsupport::partText(document, sheetPath),
                      testsupport::partText(before, sheetPath));
        }
    }
}

// Before the fix the edit wrote the first of the cells at A1 and the reader kept the last, so
// the edit was lost on reopening.
TEST(EditTargets, EditOfARepeatedAddressLandsOnTheCellShown) {
    struct Case {
        std::string name;
        std::string row;
    };
    const std::vector<Case> cases = {
        {"same text", "<c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>5</v></c><c r=\"A1\"><v>2</v></c>"},
        {"lower case", "<c r=\"A1\"><v>1</v></c><c r=\"a1\"><v>2</v></c><c r=\"B1\"><v>5</v></c>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sheetData = "<row r=\"1\">" + c.row + "</row>";
        for (const bool richText : {false, true}) {
            ExcelDocument document = openedDocument(workbookParts({sheetData}));
            ASSERT_EQ(shownText(document, 0, 1, 1), "2");
            if (richText)
                document.editRichTextCell(0, 1, 1, plainRuns("9"));
            else
                document.editCell(0, CellRef(1, 1), "9");
            const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
            EXPECT_EQ(shownText(reopened, 0, 1, 1), "9");
            EXPECT_EQ(shownText(reopened, 0, 1, 2), "5");
            if (const auto cells = openpyxlCells(document)) {
                EXPECT_EQ(cells->at("Sheet1\tA1"), "9");
                EXPECT_EQ(cells->at("Sheet1\tB1"), "5");
            }
        }
        // A style edit of A1:B1 lands on the shown A1 too.
        ExcelDocument styled = openedDocument(workbookParts({sheetData}));
        styled.updateCellStyles(0, zedaridev::CellRange(1, 1, 1, 2),
                                [](zedaridev::CellStyle &style) { style.font.bold = true; });
        const ExcelDocument reopened = ExcelDocument::initFromPackage(styled.save());
        EXPECT_EQ(shownText(reopened, 0, 1, 1), "2");
        EXPECT_TRUE(reopened.workbook().sheets[0].cell(1, 1).style().font.bold);
    }
}

// An edit of many rows finds its rows and cells in one walk, a few rows one by one: both must
// refuse the same sheets and keep the cell the reader shows.
TEST(EditTargets, EditsOfManyOrFewRowsFindTheSameTargets) {
    // Rows 1 to 100 with A and B, row 80 changed by `row80`.
    const auto sheetData = [](const std::string &row80) {
        std::string text;
        for (int row = 1; row <= 100; ++row) {
            const std::string r = std::to_string(row);
            text += row == 80 ? row80
                              : "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>1</v></c><c r=\"B" + r
                                    + "\"><v>5</v></c></row>";
        }
        return text;
    };
    const std::string repeated80 = "The sheet stores row 80 more than once, so an edit cannot "
                                   "find it safely. Open and save the workbook in Excel before "
                                   "editing it.";
    struct Case {
        std::string name;
        std::string row80;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"repeated row", "<row r=\"80\"><c r=\"A80\"><v>1</v></c></row><row r=\"80\"/>",
         repeated80},
        {"positional cell", "<row r=\"80\"><c r=\"A80\"><v>1</v></c><c><v>5</v></c></row>",
         unnumberedSentence},
        {"repeated address",
         "<row r=\"80\"><c r=\"A80\"><v>1</v></c><c r=\"B80\"><v>5</v></c>"
         "<c r=\"A80\"><v>2</v></c></row>",
         "(no error)"},
    };
    const auto bold = [](zedaridev::CellStyle &style) { style.font.bold = true; };
    for (const Case &c : cases) {
        for (const std::int64_t first : {1, 75}) {
            SCOPED_TRACE(c.name + (first == 1 ? ", 100 rows" : ", 26 rows"));
            const ExcelDocument opened = openedDocument(workbookParts({sheetData(c.row80)}));
            ExcelDocument styled = opened;
            EXPECT_EQ(excelErrorSentence([&] {
                          styled.updateCellStyles(0, zedaridev::CellRange(first, 1, 100, 2), bold);
                      }),
                      c.expected);
            ExcelDocument entered = opened;
            std::vector<ExcelDocument::CellEntry> entries;
            for (std::int64_t row = first; row <= 100; ++row)
                entries.emplace_back(CellRef(row, 1), "9");
            EXPECT_EQ(excelErrorSentence([&] { entered.editCells(0, entries); }), c.expected);
            if (c.expected != "(no error)")
                continue;
            const ExcelDocument reopenedStyled = ExcelDocument::initFromPackage(styled.save());
            EXPECT_EQ(shownText(reopenedStyled, 0, 80, 1), "2");
            EXPECT_TRUE(reopenedStyled.workbook().sheets[0].cell(80, 1).style().font.bold);
            EXPECT_EQ(testsupport::partText(styled, sheetPath).find("<c r=\"A80\"><v>1</v>"),
                      std::string::npos);
            const ExcelDocument reopenedEntered = ExcelDocument::initFromPackage(entered.save());
            EXPECT_EQ(shownText(reopenedEntered, 0, 80, 1), "9");
            EXPECT_EQ(shownText(reopenedEntered, 0, 80, 2), "5");
        }
    }
}

// Two sheets whose relationships name one part, and a relationship id under the prefix "ns".
Parts sharedPartWorkbook(bool sameID) {
    Parts parts = workbookParts({"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", ""});
    parts.erase("xl/worksheets/sheet2.xml");
    if (sameID) {
        parts["xl/workbook.xml"] = dovevadaz::testsupport::workbookXML(
            "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
            "<sheet name=\"Sheet2\" sheetId=\"2\" r:id=\"rId1\"/>");
    } else {
        std::string &relationships = parts["xl/_rels/workbook.xml.rels"];
        const std::string second = "worksheets/sheet2.xml";
        relationships.replace(relationships.find(second), second.size(), "worksheets/sheet1.xml");
    }
    std::string &types = parts["[Content_Types].xml"];
    const std::string override = "<Override PartName=\"/xl/worksheets/sheet2.xml\"";
    types.erase(types.find(override),
                types.find("/>", types.find(override)) + 2 - types.find(override));
    return parts;
}

// Before the fix entering A1 on one sheet changed it on both, and deleting one sheet removed
// the part the other still showed.
TEST(EditTargets, SheetsSharingAPartRefuseEditsAndSurviveDeletes) {
    for (const bool sameID : {false, true}) {
        SCOPED_TRACE(sameID ? "one relationship" : "two relationships");
        ExcelDocument document = openedDocument(sharedPartWorkbook(sameID));
        ASSERT_EQ(shownText(document, 1, 1, 1), "1");
        EXPECT_EQ(excelErrorSentence([&] { document.editCell(1, CellRef(1, 1), "9"); }),
                  sharedSheetPartSentence);
        EXPECT_EQ(excelErrorSentence([&] { document.setRowHeight(0, 1, 30); }),
                  sharedSheetPartSentence);

        ExcelDocument deleted = document;
        deleted.applySheetEdit(SheetEdit::remove({1}));
        const ExcelDocument reopened = ExcelDocument::initFromPackage(deleted.save());
        ASSERT_EQ(reopened.workbook().sheets.size(), 1u);
        EXPECT_EQ(shownText(reopened, 0, 1, 1), "1");
        // The sheet left owns its part alone and takes edits again.
        ExcelDocument edited = reopened;
        edited.editCell(0, CellRef(1, 1), "9");
        if (const auto cells = openpyxlCells(edited)) {
            EXPECT_EQ(cells->at("Sheet1\tA1"), "9");
        }
    }
}

// Before the fix every edit of such a workbook was refused with "The sheet relationship is
// missing.", and a new or duplicated sheet got an "r:id" whose prefix nothing declared.
TEST(EditTargets, RelationshipIDUnderAnotherPrefix) {
    Parts parts = workbookParts({"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"});
    parts["xl/workbook.xml"] =
        "<workbook xmlns=\"" + dovevadaz::testsupport::mainNamespace + "\" xmlns:ns=\""
        + dovevadaz::testsupport::relationshipNamespace
        + "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" ns:id=\"rId1\"/></sheets></workbook>";
    ExcelDocument document = openedDocument(parts);
    document.editCell(0, CellRef(1, 2), "7");
    document.applySheetEdit(SheetEdit::duplicate(0, "Copy"));
    document.applySheetEdit(SheetEdit::add("Added", 2));
    document.editCell(2, CellRef(1, 1), "8");
    const std::string workbook = testsupport::partText(document, "xl/workbook.xml");
    EXPECT_EQ(workbook.find("r:id"), std::string::npos) << workbook;
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    ASSERT_EQ(reopened.workbook().sheets.size(), 3u);
    EXPECT_EQ(shownText(reopened, 0, 1, 2), "7");
    EXPECT_EQ(shownText(reopened, 1, 1, 2), "7");
    EXPECT_EQ(shownText(reopened, 2, 1, 1), "8");
    if (const auto cells = openpyxlCells(document)) {
        EXPECT_EQ(cells->at("Sheet1\tB1"), "7");
        EXPECT_EQ(cells->at("Copy\tA1"), "1");
        EXPECT_EQ(cells->at("Added\tA1"), "8");
    }
}

// Before the fix an entered formula had no cached value, so openpyxl's values showed it empty.
TEST(EditTargets, EnteredFormulaReadsBackWithItsValue) {
    ExcelDocument document =
        openedDocument(workbookParts({"<row r=\"1\"><c r=\"A1\"><v>4</v></c></row>"}));
    document.editCells(0, {{CellRef(1, 2), "=A1*2"}, {CellRef(1, 3), "=\"n=\"&B1"}});
    const auto cells = openpyxlCells(document);
    if (!cells)
        GTEST_SKIP() << "openpyxl is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(cells->at("Sheet1\tB1"), "8");
    EXPECT_EQ(cells->at("Sheet1\tC1"), "n=8");
}

} // namespace
} // namespace excelengine
