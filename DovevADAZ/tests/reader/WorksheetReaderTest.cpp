/*
 * Builds small xlsx packages in memory, reads them with `readWorkbookPackage` and checks the
 * resulting workbook, warnings or error. `worksheet` and `relationshipsPart` produce the XML of
 * single parts, `worksheetPackage` zips the parts, and `twoSheetPackage` and `oneSheetPackage`
 * assemble packages from them. The tests thus exercise the path from archive bytes to sheets
 * rather than the worksheet parser alone.
 */
#include "DovevADAZ/reader/WorksheetReader.h"

#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/tests/reader/FrozenPaneCases.h"
#include "DovevADAZ/tests/reader/TestPackage.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::CellValue;
using zedaridev::ConversionWarning;

const std::string sheetMainNS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace bound to the `r` prefix, and as the base to which
// `relationshipsPart` appends a slash and a type name.
const std::string sheetRelNS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Each pair becomes one archive entry, in the given order and under the given name. Nothing is
// added, so the caller has to supply the relationship parts and make their targets agree with the
// entry names.
ByteBuffer worksheetPackage(const std::vector<std::pair<std::string, std::string>> &parts) {
    zedaridev::testsupport::TestArchive archive;
    for (const auto &[name, data] : parts) {
        zedaridev::testsupport::TestEntry entry;
        entry.name = name;
        entry.data = data;
        archive.entries.push_back(entry);
    }
    // Even a temporary returned by `build()` lives until the end of the full expression, so the
    // view stays valid throughout the `copyOf` call.
    return ByteBuffer::copyOf(std::string_view(archive.build()));
}

// Each item needs at least three strings, id, type suffix and target, since they are indexed
// without a check. They go into the XML unescaped. For example, `{"rId2", "table",
// "../tables/table1.xml"}` yields a `Type` that ends in `/table`.
std::string relationshipsPart(const std::vector<std::vector<std::string>> &items) {
    std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\">";
    for (const auto &item : items)
        xml += "<Relationship Id=\"" + item[0] + "\" Type=\"" + sheetRelNS + "/" + item[1]
               + "\" Target=\"" + item[2] + "\"/>";
    return xml + "</Relationships>";
}

// `rows` is inserted as raw XML and must be well formed. The `x14ac` declaration is used by no
// cell; it gives the end-to-end test an extra root attribute to find again.
std::string worksheet(const std::string &rows) {
    return "<worksheet xmlns=\"" + sheetMainNS + "\" xmlns:r=\"" + sheetRelNS
           + "\" xmlns:x14ac=\"urn:x14ac\"><sheetData>" + rows + "</sheetData></worksheet>";
}

/// Two worksheets: "First" (two cells, hidden, with a hyperlink, a table and a drawing among its
/// relationships) and "Second" (three cells, one a shared string).
ByteBuffer twoSheetPackage() {
    // The sheet ids 4 and 7 differ from the sheets' positions, so a mix-up of the two would show.
    // The table and drawing targets of the first sheet have no entry in the archive, and the
    // end-to-end test still expects no warning.
    return worksheetPackage({
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + sheetMainNS + "\" xmlns:r=\"" + sheetRelNS
             + "\"><sheets><sheet name=\"First\" sheetId=\"4\" state=\"hidden\" r:id=\"rId1\"/>"
               "<sheet name=\"Second\" sheetId=\"7\" r:id=\"rId2\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         relationshipsPart({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                            {"rId2", "worksheet", "worksheets/sheet2.xml"},
                            {"rId3", "sharedStrings", "sharedStrings.xml"}})},
        {"xl/sharedStrings.xml",
         "<sst xmlns=\"" + sheetMainNS + "\"><si><t>alpha</t></si><si><t>beta</t></si></sst>"},
        {"xl/worksheets/sheet1.xml",
         worksheet(R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f>A1*2</f><v>2</v></c></row>)")},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         relationshipsPart({{"rId1", "hyperlink", "http://example.invalid/"},
                            {"rId2", "table", "../tables/table1.xml"},
                            {"rId3", "drawing", "../drawings/drawing1.xml"}})},
        {"xl/worksheets/sheet2.xml",
         worksheet(R"(<row r="3"><c r="A3" t="s"><v>1</v></c><c r="B3"><v>4</v></c>)"
                   R"(<c r="C3"><v>5</v></c></row>)")},
    });
}

TEST(WorksheetReader, ReadsWorksheetsEndToEnd) {
    const WorkbookReadOutcome outcome = readWorkbookPackage(twoSheetPackage(), {});
    EXPECT_TRUE(outcome.warnings.empty());
    const auto &sheets = outcome.workbook.sheets;
    ASSERT_EQ(sheets.size(), 2u);

    const zedaridev::Sheet &first = sheets[0];
    EXPECT_EQ(first.state, zedaridev::SheetState::hidden);
    EXPECT_EQ(first.primaryTable().valueAtAddress("A1"), CellValue::integer(1));
    const std::optional<CellValue> formula = first.primaryTable().valueAtAddress("B1");
    // Guards the dereferences below: the cell must exist and its value must carry a formula, or
    // the test stops here.
    ASSERT_TRUE(formula && formula->formulaExpression());
    EXPECT_EQ(formula->formulaExpression()->text(zedaridev::SheetFormat::xlsx), "A1*2");
    // A formula cell carries both its expression and a result; the result expected here equals the
    // `<v>` stored beside the formula.
    EXPECT_EQ(formula->resultValue(), CellValue::integer(2));

    const zedaridev::SheetPreservation &preserved = first.preserved.read();
    EXPECT_EQ(preserved.partPath, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(preserved.relationshipId, "rId1");
    EXPECT_EQ(preserved.sheetId, 4);
    EXPECT_FALSE(preserved.isUnread);
    // Three relationships go in and only the drawing's is preserved, under its original id `rId3`,
    // not renumbered to fill the gap.
    ASSERT_EQ(preserved.relationships.size(), 1u) << "hyperlinks and tables are written anew";
    EXPECT_EQ(preserved.relationships[0].id, "rId3");
    EXPECT_EQ(preserved.rootAttributes.at("xmlns"), sheetMainNS);
    EXPECT_EQ(preserved.rootAttributes.at("xmlns:x14ac"), "urn:x14ac");

    // The cell stores `1` with `t="s"`, a zero-based index into the shared strings, hence `beta`
    // and not `alpha`.
    EXPECT_EQ(sheets[1].primaryTable().valueAtAddress("A3"), CellValue::text("beta"));
    EXPECT_EQ(sheets[1].primaryTable().storedCellCount(), 3u);
}

TEST(WorksheetReader, CellLimitTruncatesAndLaterSheetsShareTheBudget) {
    struct Case {
        std::int64_t limit;
        std::size_t firstCells;
        std::size_t secondCells;
        std::vector<std::string> truncated; // sheets with the truncation warning
    };
    // The first sheet has two cells and the second three. A limit of 5 is used up exactly and
    // gives no warning. With 3, the first sheet takes 2 and leaves 1 for the second. With 1, the
    // first sheet is cut after one cell, and the second gets none but is still reported.
    const Case cases[] = {
        {5, 2, 3, {}},
        {3, 2, 1, {"Second"}},
        {1, 1, 0, {"First", "Second"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        zedaridev::ReadOptions options;
        options.cellLimit = c.limit;
        const WorkbookReadOutcome outcome = readWorkbookPackage(twoSheetPackage(), options);
        const auto &sheets = outcome.workbook.sheets;
        ASSERT_EQ(sheets.size(), 2u);
        EXPECT_EQ(sheets[0].primaryTable().storedCellCount(), c.firstCells);
        EXPECT_EQ(sheets[1].primaryTable().storedCellCount(), c.secondCells);
        // Gathers the sheet names in the order of the warnings, so the final comparison checks
        // their number and order as well. A warning without a sheet becomes an empty name and
        // fails to match.
        std::vector<std::string> truncated;
        for (const ConversionWarning &warning : outcome.warnings) {
            EXPECT_EQ(warning.kind, ConversionWarning::Kind::truncated);
            // The number in the message is the limit for the whole workbook, not the share that
            // was left for the sheet named in the warning.
            EXPECT_EQ(warning.message,
                      "reading stopped at ReadOptions.cellLimit (" + std::to_string(c.limit)
                          + " cells in the workbook): the sheet holds the cells read before it, "
                            "and what follows them in its part was not read");
            truncated.push_back(warning.sheet.value_or(""));
        }
        EXPECT_EQ(truncated, c.truncated);
    }
}

/// One worksheet, "S", whose part is `sheetPart`.
ByteBuffer oneSheetPackage(const std::string &sheetPart) {
    // Unlike the `rows` given to `worksheet`, `sheetPart` is the complete part including its root
    // element. The package has no shared strings, so a cell with `t="s"` would have nothing to
    // refer to.
    return worksheetPackage(
        {{"xl/workbook.xml", "<workbook xmlns=\"" + sheetMainNS + "\" xmlns:r=\"" + sheetRelNS
                                 + "\"><sheets><sheet name=\"S\" sheetId=\"1\" "
                                   "r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          relationshipsPart({{"rId1", "worksheet", "worksheets/sheet1.xml"}})},
         {"xl/worksheets/sheet1.xml", sheetPart}});
}

TEST(WorksheetReader, MalformedWorksheetFailsTheRead) {
    // Row numbers start at 1, so `r="0"` is malformed. Unlike the cell limit, which truncates with
    // a warning, this makes the whole read throw. The call sits in a lambda so that the helper can
    // run it and turn the error into its sentence.
    const std::string sentence = zedaridev::testsupport::sheetErrorSentence(
        [] { (void)readWorkbookPackage(oneSheetPackage(worksheet(R"(<row r="0"/>)")), {}); });
    EXPECT_EQ(sentence,
              zedaridev::SheetError::malformedPart("worksheet", "invalid row number 0").what());
}

// The frozen rows and columns are the pane's splits, wherever the sheet was scrolled when it was
// saved. Before, the pane's top-left cell was taken for the first unfrozen cell, so a sheet saved
// scrolled to row 58 below one frozen row opened with 57 rows frozen.
TEST(WorksheetReader, FrozenPanesComeFromThePaneSplits) {
    for (const testsupport::FrozenPaneCase &c : testsupport::frozenPaneCases()) {
        SCOPED_TRACE(c.name);
        // The views go in front of an empty `sheetData`, so the frozen panes can come only from
        // the pane element of the case, not from cells.
        const WorkbookReadOutcome outcome =
            readWorkbookPackage(oneSheetPackage(testsupport::worksheetXML(
                                    testsupport::sheetViewsWithPane(c.pane) + "<sheetData/>")),
                                {});
        // Stops this case before `sheets[0]` is touched if the read yields no sheet.
        ASSERT_EQ(outcome.workbook.sheets.size(), 1u);
        EXPECT_EQ(outcome.workbook.sheets[0].freezePanes(), c.freezePanes);
    }
}

} // namespace
} // namespace dovevadaz
