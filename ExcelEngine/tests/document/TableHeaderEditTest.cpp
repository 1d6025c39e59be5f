// Edits of a table's cells: formulas typed in the short forms of structured references are saved
// in the form files hold, and a header cell typed over renames its column everywhere.
#include "ExcelEngine/document/TableHeaderEdit.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/evaluation/TableReferenceText.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::CellRef;
using zedaridev::CellValue;

ExcelDocument salesTable() {
    return testsupport::openedDocument(testsupport::salesTableParts());
}

// The calculated values of Sheet1's cells (of Sheet2's for "Sheet2!A1"), as the grid shows them.
std::map<std::string, std::string> calculated(const ExcelDocument &document,
                                              const std::vector<std::string> &cells) {
    FormulaEvaluator::Session session = document.calculation();
    std::map<std::string, std::string> shown;
    for (const std::string &address : cells) {
        const bool second = address.starts_with("Sheet2!");
        const CellRef cell = *CellRef::parse(second ? address.substr(7) : address);
        const FormulaEvaluator::Value value = session.value(cell.row, cell.column, second ? 1 : 0);
        shown[address] = value ? value->editText() : "";
    }
    return shown;
}

// The formula text the package stores for a cell of a sheet, read back from the saved file.
std::string storedFormula(const ExcelDocument &document, std::size_t sheet,
                          const std::string &address) {
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    const CellRef cell = *CellRef::parse(address);
    const std::optional<CellValue> value =
        reopened.workbook().sheets[sheet].value(cell.row, cell.column);
    return value && value->formulaExpression()
               ? value->formulaExpression()->text(zedaridev::SheetFormat::xlsx)
               : "(no formula)";
}

// What LibreOffice, calculating every formula on load, shows in the saved document's cells;
// none when it is not installed.
std::optional<std::map<std::string, testsupport::ReadCell>>
libreOfficeCells(const ExcelDocument &document) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        return std::nullopt;
    const fs::path path =
        fs::temp_directory_path() / ("table-edit-" + std::to_string(::getpid()) + ".xlsx");
    const zedaridev::ByteBuffer bytes = document.save();
    std::ofstream(path, std::ios::binary)
        .write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    const testsupport::PeerOutput read =
        testsupport::runPeerScript("interop-read-back.py soffice", path);
    fs::remove(path);
    EXPECT_EQ(read.status, 0) << read.output;
    return testsupport::parsedLines(read.output);
}

std::string peerValue(const std::map<std::string, testsupport::ReadCell> &cells,
                      const std::string &address) {
    const bool second = address.starts_with("Sheet2!");
    const auto found = cells.find(second ? "Sheet2\t" + address.substr(7) : "Sheet1\t" + address);
    return found == cells.end() ? "(empty)" : found->second.value;
}

// Before the fix the short forms went into the file as typed, which LibreOffice reads as
// Err:507 or #NAME?.
TEST(TableFormulaEntry, ShortFormsAreSavedInTheFileForm) {
    struct Case {
        std::string cell;
        std::string typed;
        std::string stored;
        std::string value;
        // What the formula bar shows, when it differs from what was typed: inside its own
        // table a reference goes without the table's name.
        std::string shown = {};
    };
    const std::vector<Case> cases = {
        {"D2", "=[@Qty]*[@Price]", "Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]", "20"},
        {"D3", "=Sales[@Qty]+1", "Sales[[#This Row],[Qty]]+1", "4", "=[@Qty]+1"},
        {"D4", "=SUM(Sales[@[Qty]:[Price]])", "SUM(Sales[[#This Row],[Qty]:[Price]])", "16",
         "=SUM([@[Qty]:[Price]])"},
        {"B5", "=SUBTOTAL(109,[Qty])", "SUBTOTAL(109,Sales[Qty])", "11"},
    };
    ExcelDocument document = salesTable();
    std::vector<ExcelDocument::CellEntry> entries;
    for (const Case &c : cases)
        entries.push_back({*CellRef::parse(c.cell), c.typed});
    document.editCells(0, entries);
    std::vector<std::string> cells;
    for (const Case &c : cases)
        cells.push_back(c.cell);
    const auto values = calculated(document, cells);
    const auto peer = libreOfficeCells(document);
    // An unrelated edit reads the model back from the package, as the editor does after most
    // structural edits; the formulas still show as typed.
    ExcelDocument reloaded = document;
    reloaded.insertRows(0, 10, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell + " " + c.typed);
        const CellRef cell = *CellRef::parse(c.cell);
        EXPECT_EQ(storedFormula(document, 0, c.cell), c.stored);
        EXPECT_EQ(values.at(c.cell), c.value);
        for (const ExcelDocument *shown : {&document, &reloaded})
            EXPECT_EQ(typedEditText(*shown->workbook().sheets[0].value(cell.row, cell.column),
                                    shown->workbook().sheets[0], cell),
                      c.shown.empty() ? c.typed : c.shown);
        if (peer && !c.value.starts_with("#")) {
            EXPECT_EQ(peerValue(*peer, c.cell), c.value);
        }
    }
}

// A reference to the cell's own table has no table outside every table: before the fix such a
// formula went into the file as typed, which LibreOffice reads as Err:507 for a row and as
// #NAME? for a column ([Qty]). Naming the table is accepted.
TEST(TableFormulaEntry, OwnTableReferencesOutsideTablesAreRefused) {
    struct Case {
        std::string cell;
        std::string typed;
        // The reference the refusal names; empty for a formula that is accepted.
        std::string reference;
    };
    const std::vector<Case> cases = {
        {"F2", "=[@Qty]*2", "[@Qty]"},
        {"F3", "=SUM([@])", "[@]"},
        {"H9", "=1+SUM([@[Qty]:[Price]])", "[@[Qty]:[Price]]"},
        {"F4", "=Sales[Qty]+[[#This Row],[Qty]]", "[[#This Row],[Qty]]"},
        {"F2", "=SUM([Qty])*2", "[Qty]"},
        {"F3", "=Sales[@Qty]*2", ""},
        {"C4", "=MAX([Qty])", ""}, // inside the table
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell + " " + c.typed);
        ExcelDocument document = salesTable();
        const CellRef cell = *CellRef::parse(c.cell);
        // The pair before it in the same batch is not written either.
        const std::vector<ExcelDocument::CellEntry> batch = {{CellRef(9, 9), "1"}, {cell, c.typed}};
        if (c.reference.empty()) {
            document.editCells(0, batch);
            EXPECT_EQ(calculated(document, {c.cell}).at(c.cell), "6");
            continue;
        }
        try {
            document.editCells(0, batch);
            ADD_FAILURE() << "accepted";
        } catch (const ExcelError &error) {
            EXPECT_EQ(error.kind(), ExcelError::Kind::invalidInput);
            EXPECT_EQ(error.description(),
                      c.cell + " is outside every table, so the reference " + c.reference
                          + " has no table row to read; put the table's name before it or "
                            "enter the formula inside the table.");
        }
        EXPECT_FALSE(document.isChanged());
        EXPECT_FALSE(document.workbook().sheets[0].value(9, 9).has_value());
        EXPECT_FALSE(document.workbook().sheets[0].value(cell.row, cell.column).has_value());
    }
}

// Before the fix the table kept the column's old name: its part and every formula disagreed with
// the header cell, and a formula naming the new name gave #REF!.
TEST(TableHeaderEdit, RenamesTheColumnEverywhere) {
    ExcelDocument document = salesTable();
    const ExcelDocument before = document;
    document.editCell(0, CellRef(1, 2), "Units");
    const std::string table = testsupport::partText(document, testsupport::salesTablePath);
    EXPECT_NE(table.find(R"(<tableColumn id="2" name="Units" totalsRowFunction="sum"/>)"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("<calculatedColumnFormula>Sales[[#This Row],[Units]]*Sales[[#This "
                         "Row],[Price]]</calculatedColumnFormula>"),
              std::string::npos)
        << table;
    EXPECT_NE(testsupport::partText(document, "xl/workbook.xml")
                  .find("<definedName name=\"Quantities\">Sales[Units]</definedName>"),
              std::string::npos);
    const std::vector<std::pair<std::string, std::string>> formulas = {
        {"F1", "SUM(Sales[Units])"},
        {"D3", "Sales[[#This Row],[Units]]*Sales[[#This Row],[Price]]"},
        {"B5", "SUBTOTAL(109,Sales[Units])"},
        {"Sheet2!A1", "SUM(Sales[Units])*2"}};
    for (const auto &[cell, text] : formulas) {
        const bool second = cell.starts_with("Sheet2!");
        EXPECT_EQ(storedFormula(document, second ? 1 : 0, second ? cell.substr(7) : cell), text)
            << cell;
    }
    const zedaridev::StructuredTable &model = document.workbook().sheets[0].structuredTables->at(0);
    EXPECT_EQ(model.columns[1].name, "Units");
    EXPECT_EQ(model.columns[3].calculatedColumnFormula,
              "Sales[[#This Row],[Units]]*Sales[[#This Row],[Price]]");

    document.editCells(
        0, {{CellRef(2, 6), "=SUM(Sales[Units])*2"}, {CellRef(3, 6), "=SUM(Quantities)"}});
    const std::vector<std::string> cells = {"F1", "F2", "F3", "D3", "B5", "Sheet2!A1"};
    const std::map<std::string, std::string> expected = {
        {"F1", "11"}, {"F2", "22"}, {"F3", "11"}, {"D3", "120"}, {"B5", "11"}, {"Sheet2!A1", "22"}};
    EXPECT_EQ(calculated(document, cells), expected);
    if (const auto peer = libreOfficeCells(document)) {
        for (const auto &[cell, value] : expected)
            EXPECT_EQ(peerValue(*peer, cell), value) << cell << " by LibreOffice";
    }

    // The document before the edit, which undo goes back to, still has the old name throughout.
    EXPECT_EQ(before.workbook().sheets[0].structuredTables->at(0).columns[1].name, "Qty");
    EXPECT_EQ(storedFormula(before, 1, "A1"), "SUM(Sales[Qty])*2");
}

// A column whose name needs escapes in a reference (a leading "#", brackets, an apostrophe) is
// calculated and its results saved, as LibreOffice calculates them. Before the fix a name
// starting with "#" read as an unknown "#" word: every formula naming the column showed #NAME?
// and the save stored no result for it.
TEST(TableHeaderEdit, EscapedColumnNamesCalculate) {
    struct Case {
        std::string name;
        std::string total;
    };
    const std::vector<Case> cases = {
        {"#Qty", "Sales[[#This Row],['#Qty]]*Sales[[#This Row],[Price]]"},
        {"[Qty]", "Sales[[#This Row],['[Qty']]]*Sales[[#This Row],[Price]]"},
        {"Qty's", "Sales[[#This Row],[Qty''s]]*Sales[[#This Row],[Price]]"},
    };
    const std::map<std::string, std::string> expected = {
        {"F1", "11"}, {"D3", "120"}, {"B5", "11"}, {"Sheet2!A1", "22"}};
    std::vector<std::string> cells;
    for (const auto &entry : expected)
        cells.push_back(entry.first);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = salesTable();
        document.editCell(0, CellRef(1, 2), c.name);
        EXPECT_EQ(storedFormula(document, 0, "D3"), c.total);
        EXPECT_EQ(calculated(document, cells), expected);
        const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
        const std::optional<CellValue> total = reopened.workbook().sheets[0].value(3, 4);
        ASSERT_TRUE(total && total->cachedValue());
        EXPECT_EQ(total->cachedValue()->editText(), "120");
        if (c.name != "#Qty")
            continue;
        if (const auto peer = libreOfficeCells(document)) {
            for (const auto &[cell, value] : expected)
                EXPECT_EQ(peerValue(*peer, cell), value) << cell << " by LibreOffice";
        }
    }
}

// A header takes the text typed over it; one left empty or equal to another column's name is
// made unique as a new table names its columns.
TEST(TableHeaderEdit, HeaderNamesAreUnique) {
    struct Case {
        std::string name;
        std::vector<ExcelDocument::CellEntry> typed;
        std::vector<std::string> columns;
    };
    const std::vector<Case> cases = {
        {"a new name", {{CellRef(1, 2), "Units"}}, {"Item", "Units", "Price", "Total"}},
        {"letter case only", {{CellRef(1, 2), "qty"}}, {"Item", "qty", "Price", "Total"}},
        {"emptied", {{CellRef(1, 2), ""}}, {"Item", "Column2", "Price", "Total"}},
        {"another column's name", {{CellRef(1, 2), "price"}}, {"Item", "price2", "Price", "Total"}},
        {"a number", {{CellRef(1, 2), "2024"}}, {"Item", "2024", "Price", "Total"}},
        {"two headers alike",
         {{CellRef(1, 2), "Units"}, {CellRef(1, 3), "Units"}},
         {"Item", "Units", "Units2", "Total"}},
        {"the same name", {{CellRef(1, 2), "Qty"}}, {"Item", "Qty", "Price", "Total"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = salesTable();
        document.editCells(0, c.typed);
        const zedaridev::Sheet &sheet = document.workbook().sheets[0];
        const auto &columns = sheet.structuredTables->at(0).columns;
        ASSERT_EQ(columns.size(), c.columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i].name, c.columns[i]);
            // The header cell holds the column's name as text.
            EXPECT_EQ(sheet.value(1, static_cast<std::int64_t>(i) + 1),
                      CellValue::text(c.columns[i]));
        }
    }
}

// A document made from a model knows its tables by name only: the rename finds the table's part
// in the package written for it.
TEST(TableHeaderEdit, RenamesATableOfADocumentMadeFromAModel) {
    zedaridev::Sheet sheet("Data");
    sheet.setValue(CellValue::text("Qty"), 1, 1);
    sheet.setValue(CellValue::integer(4), 2, 1);
    sheet.setValue(CellValue::formula("SUM(T[Qty])", zedaridev::SheetFormat::xlsx), 1, 3);
    sheet.structuredTables.write().push_back(zedaridev::StructuredTable::initFromRange(
        "T", zedaridev::CellRange(1, 1, 2, 1), {CellValue::text("Qty")}, std::nullopt, 0,
        std::nullopt));
    ExcelDocument document = ExcelDocument::initFromWorkbook(zedaridev::Workbook({sheet}));
    document.editCell(0, CellRef(1, 1), "Units");
    EXPECT_EQ(document.workbook().sheets[0].structuredTables->at(0).columns[0].name, "Units");
    EXPECT_EQ(storedFormula(document, 0, "C1"), "SUM(T[Units])");
}

} // namespace
} // namespace excelengine
