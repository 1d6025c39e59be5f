// Saving marks the formulas that spill as dynamic arrays and writes the values they cover.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Decimal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using namespace testsupport;
using dovevadaz::testsupport::mainNamespace;
using dovevadaz::testsupport::relationshipsXML;
using zedaridev::ByteBuffer;
using zedaridev::CellRef;
using zedaridev::CellValue;

// The text is parsed under xlsx rules with its leading equals sign and plain function names;
// prefixes such as _xlfn. appear only in the saved XML.
CellValue formulaCell(const std::string &text) {
    return CellValue::formula(text, zedaridev::SheetFormat::xlsx);
}

// Unzips the saved bytes anew on each call, so assertions see what was written and not what the
// document holds in memory. The text is copied into a string because the PreservingZIP is a
// temporary that is gone once the statement ends.
std::string partText(const ByteBuffer &package, const std::string &name) {
    return std::string(PreservingZIP(package).read(name).view());
}

// The written `c` element at `address` in the worksheet text, or "(none)".
std::string cellXML(const std::string &worksheet, const std::string &address) {
    // Comparing the written form means that attribute order, empty elements and escaping all count
    // in the expectations, not just the cell's value.
    const PreservingXML tree(ByteBuffer::copyOf(worksheet));
    std::vector<XMLPiece> cells;
    tree.root.collectElements("c", cells);
    for (const XMLPiece &cell : cells)
        if (cell.attribute("r") == address)
            return cell.written();
    return "(none)";
}

// A new workbook (no package yet) with the formulas on its sheets.
ExcelDocument newDocument(const std::vector<std::vector<std::pair<CellRef, CellValue>>> &sheets) {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    // The default workbook already has its first sheet, so only the second and later entries add
    // one: index 1 becomes "Sheet2". The next loop then fills every sheet by its index.
    for (std::size_t s = 1; s < sheets.size(); ++s)
        workbook.addSheet("Sheet" + std::to_string(s + 1));
    for (std::size_t s = 0; s < sheets.size(); ++s)
        workbook.modifySheet(s, [&](zedaridev::Sheet &sheet) {
            // Positions are one-based with the row first, so CellRef(4, 1) is A4 and CellRef(1, 4)
            // would be D1.
            for (const auto &[cell, value] : sheets[s])
                sheet.setValue(value, cell.row, cell.column);
        });
    return ExcelDocument::initFromWorkbook(workbook);
}

TEST(DynamicArraySave, NewWorkbookGetsMarkedAnchorAndSpilledValues) {
    // SEQUENCE(3) counts down one column, so the anchor B2 covers B2:B4 with 1, 2 and 3. The cm
    // attribute is a one-based index into the blocks of cellMetadata, hence cm="1" together with a
    // count of 1 in a package that had no metadata before.
    const ByteBuffer saved = newDocument({{{CellRef(2, 2), formulaCell("=SEQUENCE(3)")}}}).save();
    const std::string sheet = partText(saved, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(
        cellXML(sheet, "B2"),
        "<c r=\"B2\" cm=\"1\"><f t=\"array\" ref=\"B2:B4\">_xlfn.SEQUENCE(3)</f><v>1</v></c>");
    // Covered cells carry a bare value: the formula, its range and the mark belong to the anchor
    // alone.
    EXPECT_EQ(cellXML(sheet, "B3"), "<c r=\"B3\"><v>2</v></c>");
    EXPECT_EQ(cellXML(sheet, "B4"), "<c r=\"B4\"><v>3</v></c>");
    EXPECT_NE(partText(saved, "xl/metadata.xml").find("<cellMetadata count=\"1\">"),
              std::string::npos);

    // Reading the saved package back must find the same anchor through its mark, and only that
    // one; B3 and B4 must not count as anchors. Row 4, column 2 is B4, the last spilled value.
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    EXPECT_EQ(detail::DocumentInternals::dynamicArrayCells(reopened, 0),
              std::unordered_set<CellRef>{CellRef(2, 2)});
    EXPECT_EQ(reopened.workbook().sheets[0].value(4, 2)->integerValue(), 3);
}

TEST(DynamicArraySave, EachKindOfValueIsWrittenInItsForm) {
    const auto date = *zedaridev::CivilDate::fromParts(2024, 2, 29);
    // =A1:A6 in B1 spills row by row, so each source cell of column A tests the written form of
    // its neighbour in column B. The text in A1 lands on the anchor, while the text in A2 lands on
    // a covered cell, which is written differently.
    const ByteBuffer saved =
        newDocument({{{CellRef(1, 1), CellValue::text("a&b")},
                      {CellRef(2, 1), CellValue::text(" b ")},
                      {CellRef(3, 1), CellValue::boolean(true)},
                      {CellRef(4, 1), CellValue::error("#N/A")},
                      {CellRef(5, 1), CellValue::date(date)},
                      {CellRef(6, 1), CellValue::number(*zedaridev::Decimal::parse("-0.25"))},
                      {CellRef(1, 2), formulaCell("=A1:A6")}}})
            .save();
    const std::string sheet = partText(saved, "xl/worksheets/sheet1.xml");
    // The anchor holds a formula, so its text result uses t="str" with the string directly in the
    // value element, where the ampersand has to be escaped.
    EXPECT_EQ(cellXML(sheet, "B1"),
              "<c r=\"B1\" cm=\"1\" t=\"str\"><f t=\"array\" ref=\"B1:B6\">A1:A6</f>"
              "<v>a&amp;b</v></c>");
    // A covered cell has no formula, so its text is stored as an inline string, which needs no
    // entry in a shared string table. The xml:space attribute keeps the blanks at both ends from
    // being dropped by a reader.
    EXPECT_EQ(cellXML(sheet, "B2"),
              "<c r=\"B2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> b </t></is></c>");
    EXPECT_EQ(cellXML(sheet, "B3"), "<c r=\"B3\" t=\"b\"><v>1</v></c>");
    EXPECT_EQ(cellXML(sheet, "B4"), "<c r=\"B4\" t=\"e\"><v>#N/A</v></c>");
    // Dates are written as serial day numbers: 1 January 2024 is 45292, and 31 + 28 days later, 29
    // February, is 45351.
    EXPECT_EQ(cellXML(sheet, "B5"), "<c r=\"B5\"><v>45351</v></c>");
    EXPECT_EQ(cellXML(sheet, "B6"), "<c r=\"B6\"><v>-0.25</v></c>");
}

// A package whose worksheet holds an anchor B2 marked through block 2 with a result B2:B6 of
// =SEQUENCE(A1), A1 being 5; the part's dynamic-array record does not fit new anchors.
Parts markedPackage() {
    // The cells under the anchor differ on purpose: B3 has a number, B4 is empty, B5 points to
    // shared string 0 and B6 has an extra child besides its value. The tests use them to see what
    // a save keeps and what it clears in each form.
    Parts parts =
        workbookParts({"<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>"
                       "<row r=\"2\"><c r=\"B2\" cm=\"2\" s=\"0\"><f t=\"array\" ref=\"B2:B6\">"
                       "_xlfn.SEQUENCE(A1)</f><v>1</v></c></row>"
                       "<row r=\"3\"><c r=\"B3\"><v>2</v></c></row><row r=\"4\"><c r=\"B4\"/></row>"
                       "<row r=\"5\"><c r=\"B5\" t=\"s\"><v>0</v></c></row>"
                       "<row r=\"6\"><c r=\"B6\"><v>5</v><extLst/></c></row>"});
    // In an rc element, t is the one-based position in metadataTypes and v the zero-based record
    // of that type. Block 1 therefore points to XLRICHVALUE and block 2 to XLDAPR, which is why B2
    // needs cm="2" to count as a dynamic array.
    parts["xl/metadata.xml"] =
        "<metadata xmlns=\"" + mainNamespace
        + "\" xmlns:xda=\"urn:xda\"><metadataTypes count=\"2\"><metadataType name=\"XLRICHVALUE\"/>"
          "<metadataType name=\"XLDAPR\"/></metadataTypes><futureMetadata name=\"XLDAPR\" "
          "count=\"1\"><bk><extLst><ext uri=\"{x}\"><xda:dynamicArrayProperties fDynamic=\"true\"/>"
          "</ext></extLst></bk></futureMetadata><cellMetadata count=\"2\"><bk><rc t=\"1\" "
          "v=\"0\"/></bk><bk><rc t=\"2\" v=\"0\"/></bk></cellMetadata></metadata>";
    parts["xl/sharedStrings.xml"] = "<sst xmlns=\"" + mainNamespace + "\"><si><t>x</t></si></sst>";
    // This replaces the whole relationships part, so the worksheet and the styles have to be
    // listed again next to the shared strings and the metadata.
    parts["xl/_rels/workbook.xml.rels"] =
        relationshipsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                          {"rIdStyles", "styles", "styles.xml"},
                          {"rIdStrings", "sharedStrings", "sharedStrings.xml"},
                          {"rIdMeta", "sheetMetadata", "metadata.xml"}});
    return parts;
}

// Metadata that marks dynamic arrays and nothing else names no cell, so rows and columns may
// change around the one-cell anchors it marks (as an entered formula is marked until a save
// writes its result): they move with their mark. An anchor whose result covers more cells, or
// metadata that holds anything more, still refuses every row and column change.
TEST(DynamicArraySave, RowEditsMoveOneCellAnchorsMarkedOnlyAsDynamicArrays) {
    const std::string blocked =
        "Row and column changes are blocked because xl/metadata.xml may contain coordinate "
        "references that this editor cannot update safely. Value and formatting edits remain "
        "available.";
    // Builds on markedPackage but swaps in a sheet with one anchor and metadata with a single
    // block. That block refers to type 1, so it means whichever type comes first in the given
    // list.
    const auto package = [](const std::string &anchor, const std::string &types) {
        Parts parts = markedPackage();
        parts[sheetPath] = dovevadaz::testsupport::worksheetXML(
            "<sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row><row r=\"2\">" + anchor
            + "</row></sheetData>");
        parts["xl/metadata.xml"] =
            "<metadata xmlns=\"" + mainNamespace + "\" xmlns:xda=\"urn:xda\"><metadataTypes>"
            + types
            + "</metadataTypes><futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst><ext "
              "uri=\"{x}\"><xda:dynamicArrayProperties fDynamic=\"1\" fCollapsed=\"0\"/></ext>"
              "</extLst></bk></futureMetadata><cellMetadata count=\"1\"><bk><rc t=\"1\" "
              "v=\"0\"/></bk></cellMetadata></metadata>";
        return openedDocument(parts);
    };
    const std::string dynamicType = "<metadataType name=\"XLDAPR\"/>";
    const std::string oneCell =
        "<c r=\"B2\" cm=\"1\"><f t=\"array\" ref=\"B2\">SUM(A1:A2*2)</f></c>";

    ExcelDocument document = package(oneCell, dynamicType);
    // Two rows are inserted at row 1, so B2 becomes B4 and the references A1:A2 become A3:A4. The
    // cell address, the array range and the formula must all shift together, or the mark would sit
    // on a cell whose range lies elsewhere.
    document.insertRows(0, 1, 2);
    EXPECT_EQ(cellXML(partText(document, sheetPath), "B4"),
              "<c r=\"B4\" cm=\"1\"><f t=\"array\" ref=\"B4\">SUM(A3:A4*2)</f></c>");
    EXPECT_EQ(detail::DocumentInternals::dynamicArrayCells(document, 0),
              std::unordered_set<CellRef>{CellRef(4, 2)});
    // Removing column A moves the anchor from B4 to A4; this second change also shows that the
    // first one left the document open to further edits.
    document.deleteColumns(0, 1, 1);
    EXPECT_EQ(detail::DocumentInternals::dynamicArrayCells(document, 0),
              std::unordered_set<CellRef>{CellRef(4, 1)});

    ExcelDocument spilled = package(
        "<c r=\"B2\" cm=\"1\"><f t=\"array\" ref=\"B2:B3\">_xlfn.SEQUENCE(2)</f><v>1</v></c>",
        dynamicType);
    EXPECT_EQ(excelErrorSentence([&] { spilled.insertRows(0, 1, 2); }), blocked);
    // Here the cell is the harmless one-cell anchor again; the additional metadata type alone
    // brings the refusal.
    ExcelDocument rich = package(oneCell, "<metadataType name=\"XLRICHVALUE\"/>" + dynamicType);
    EXPECT_EQ(excelErrorSentence([&] { rich.insertRows(0, 1, 2); }), blocked);
}

TEST(DynamicArraySave, MarkedAnchorKeepsItsBlockAndShrinkingClearsTheRest) {
    ExcelDocument document = openedDocument(markedPackage());
    ASSERT_EQ(detail::DocumentInternals::dynamicArrayCells(document, 0),
              std::unordered_set<CellRef>{CellRef(2, 2)});
    // The edits: A1 becomes 2, and a new anchor appears in D2.
    testsupport::Fields::workbook(document).modifySheet(
        std::size_t(0), [](zedaridev::Sheet &sheet) {
            sheet.setValue(CellValue::integer(2), 1, 1);
            sheet.setValue(formulaCell("=SEQUENCE(1,2)"), 2, 4);
        });
    // The model was changed directly and not through editCells, so the test sets the changed flag
    // itself.
    testsupport::Fields::changed(document) = true;
    const ByteBuffer saved = document.save();
    const std::string sheet = partText(saved, "xl/worksheets/sheet1.xml");
    // With A1 at 2 the result has two values, so the range shrinks from B2:B6 to B2:B3. The anchor
    // keeps its existing block 2 and its style attribute.
    EXPECT_EQ(cellXML(sheet, "B2"),
              "<c r=\"B2\" cm=\"2\" s=\"0\"><f t=\"array\" ref=\"B2:B3\">_xlfn.SEQUENCE(A1)</f>"
              "<v>1</v></c>");
    EXPECT_EQ(cellXML(sheet, "B3"), "<c r=\"B3\"><v>2</v></c>");
    // B4 to B6 are no longer covered. Their elements stay, but value and type go: B5 loses t="s"
    // along with its string index, and B6 keeps the child that is not a value.
    EXPECT_EQ(cellXML(sheet, "B4"), "<c r=\"B4\"></c>");
    EXPECT_EQ(cellXML(sheet, "B5"), "<c r=\"B5\"></c>");
    EXPECT_EQ(cellXML(sheet, "B6"), "<c r=\"B6\"><extLst/></c>");
    // The new anchor gets the block added for it; the edit's own writing of D2 is not this
    // step's, so the cell is created with the mark and values only.
    EXPECT_EQ(cellXML(sheet, "D2"), "<c r=\"D2\" cm=\"3\"><v>1</v></c>");
    // SEQUENCE(1,2) gives one row of two columns, so this result spills to the right.
    EXPECT_EQ(cellXML(sheet, "E2"), "<c r=\"E2\"><v>2</v></c>");
    // The two blocks of the source stay in place and one is appended, so the existing cm="2"
    // remains valid and the new anchor gets 3.
    EXPECT_NE(partText(saved, "xl/metadata.xml").find("<cellMetadata count=\"3\">"),
              std::string::npos);
}

// Saves after an edit used to recompute every anchor of the workbook, so a cached result the
// evaluator gives otherwise (B2:B6 of the fixture caches 1, 2, blank, "x" and 5, where
// SEQUENCE(5) gives 1 to 5) was overwritten by an edit that never touched it.
TEST(DynamicArraySave, AnchorsAnEditLeavesAloneKeepTheirCachedCells) {
    const Parts parts = markedPackage();
    const std::string source = parts.at("xl/worksheets/sheet1.xml");
    // Every call opens the same parts afresh, so the two edits below do not build on each other.
    const auto savedSheet = [&](const std::vector<ExcelDocument::CellEntry> &batch) {
        ExcelDocument document = openedDocument(parts);
        document.editCells(0, batch);
        return partText(document.save(), "xl/worksheets/sheet1.xml");
    };

    // C9 lies outside B2:B6 and is not read by SEQUENCE(A1), so the anchor has no reason to be
    // computed again. The loop compares each cell with its source text, down to the empty form of
    // B4.
    const std::string unrelated = savedSheet({{CellRef(9, 3), "12"}});
    for (const std::string address : {"B2", "B3", "B4", "B5", "B6"})
        EXPECT_EQ(cellXML(unrelated, address), cellXML(source, address)) << address;
    EXPECT_EQ(cellXML(unrelated, "C9"), "<c r=\"C9\"><v>12</v></c>");

    // A1 feeds the anchor: its range shrinks and its values are written again.
    const std::string feeding = savedSheet({{CellRef(1, 1), "2"}});
    EXPECT_EQ(cellXML(feeding, "B2"),
              "<c r=\"B2\" cm=\"2\" s=\"0\"><f t=\"array\" ref=\"B2:B3\">_xlfn.SEQUENCE(A1)</f>"
              "<v>1</v></c>");
    EXPECT_EQ(cellXML(feeding, "B5"), "<c r=\"B5\"></c>");
}

// One block can mark any number of cells, so both anchors use cm="1" and the metadata count stays
// at 1 although two sheets are written.
TEST(DynamicArraySave, TwoSheetsShareOneNewBlock) {
    const ByteBuffer saved = newDocument({{{CellRef(1, 1), formulaCell("=SEQUENCE(2)")}},
                                          {{CellRef(3, 3), formulaCell("=SORT({3;1})")}}})
                                 .save();
    EXPECT_EQ(
        cellXML(partText(saved, "xl/worksheets/sheet1.xml"), "A1"),
        "<c r=\"A1\" cm=\"1\"><f t=\"array\" ref=\"A1:A2\">_xlfn.SEQUENCE(2)</f><v>1</v></c>");
    // SORT is written with the longer prefix _xlfn._xlws., and sorting 3 and 1 puts 1 into the
    // anchor.
    EXPECT_EQ(cellXML(partText(saved, "xl/worksheets/sheet2.xml"), "C3"),
              "<c r=\"C3\" cm=\"1\"><f t=\"array\" ref=\"C3:C4\">_xlfn._xlws.SORT({3;1})</f>"
              "<v>1</v></c>");
    const std::string metadata = partText(saved, "xl/metadata.xml");
    EXPECT_NE(metadata.find("<cellMetadata count=\"1\">"), std::string::npos);
    const std::string types = partText(saved, "[Content_Types].xml");
    // The first and last positions are equal when the word occurs no more than once, so a second
    // sheet with an anchor must not add a second content type entry.
    EXPECT_EQ(types.find("sheetMetadata"), types.rfind("sheetMetadata"));
}

TEST(DynamicArraySave, MissingSheetDataFailsOnlyWhereAnAnchorIs) {
    Parts parts = workbookParts({"", ""});
    parts["xl/worksheets/sheet2.xml"] = dovevadaz::testsupport::worksheetXML("");
    // The package is the same for both calls, and only the sheet that receives the anchor differs.
    // The save with the anchor on the first sheet succeeds although the second sheet lacks its
    // sheetData, because only sheets with an anchor need one to write into.
    const auto savedWithAnchorOn = [&](std::size_t sheetIndex) {
        ExcelDocument document = openedDocument(parts);
        testsupport::Fields::workbook(document).modifySheet(
            sheetIndex,
            [](zedaridev::Sheet &sheet) { sheet.setValue(formulaCell("=SEQUENCE(2)"), 1, 1); });
        testsupport::Fields::changed(document) = true;
        return excelErrorSentence([&] { (void)document.save(); }, ExcelError::Kind::invalidPackage);
    };
    EXPECT_EQ(savedWithAnchorOn(0), "(no error)");
    EXPECT_EQ(savedWithAnchorOn(1), "The worksheet has no sheetData element.");
}

// Without a formula that may give an array the step neither reads nor writes anything: a
// signed package, which the edit gate refuses, still saves then.
TEST(DynamicArraySave, WorkbookWithoutArrayFormulasIsLeftAlone) {
    Parts parts = workbookParts({"<row r=\"1\"><c r=\"A1\"><f>1+2</f><v>3</v></c></row>"});
    parts["_xmlsignatures/sig1.xml"] = "<a/>";
    // Returns the error sentence together with the bytes; the optional stays empty when save
    // throws, so the caller checks it before reading parts.
    const auto saved = [&](const std::string &text) {
        ExcelDocument document = openedDocument(parts);
        testsupport::Fields::workbook(document).modifySheet(
            std::size_t(0),
            [&](zedaridev::Sheet &sheet) { sheet.setValue(formulaCell(text), 2, 1); });
        testsupport::Fields::changed(document) = true;
        std::optional<ByteBuffer> bytes;
        const std::string error = excelErrorSentence([&] { bytes = document.save(); });
        return std::make_pair(error, bytes);
    };
    const auto [plainError, plain] = saved("=SUM(1,2)");
    EXPECT_EQ(plainError, "(no error)");
    ASSERT_TRUE(plain);
    // The new formula exists only in the model, since setValue does not touch the XML. The
    // worksheet part must therefore come out exactly as it went in, and no metadata part may
    // appear.
    EXPECT_EQ(partText(*plain, "xl/worksheets/sheet1.xml"), parts["xl/worksheets/sheet1.xml"]);
    EXPECT_FALSE(PreservingZIP(*plain).entryNamed("xl/metadata.xml"));

    // A range such as A1:A3 may give an array, so this save has to edit the package, and the
    // signature now stops it.
    EXPECT_EQ(saved("=A1:A3").first, signedSentence);
}

} // namespace
} // namespace excelengine
