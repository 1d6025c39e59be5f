/*
 * Checks the summary that inspection gives of an xlsx package without a full read: its sheets,
 * declared ranges, cell and row counts, part sizes and producer. The tests build small packages in
 * memory, inspect them through the codec and compare each field, including the cases where a part
 * is missing or cannot be read. Cell counting is an option, and the fields it fills stay empty
 * when it is off. The last test compares the counts with a stored table for the shared corpus, and
 * is skipped when the corpus is not there.
 */
#include "DovevADAZ/reader/XLSXSummaryReader.h"

#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/reader/TestPackage.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace dovevadaz {
namespace {

using namespace dovevadaz::testsupport;
using zedaridev::ByteBuffer;
using zedaridev::CellRange;
using zedaridev::InspectOptions;
using zedaridev::SheetFormat;
using zedaridev::WorkbookSummary;

// Goes through the codec's public entry, which takes the package bytes; the corpus test below
// calls the reader directly on an opened archive instead.
WorkbookSummary inspected(const ByteBuffer &bytes, bool countsCells) {
    InspectOptions options;
    options.countsCells = countsCells;
    return XLSXCodec::inspect(bytes, options);
}

/// Sheets: a worksheet A1:C3 with cells, one with a one-cell dimension, one without dimension
/// or cells, a chart sheet, a sheet whose id names no relationship and a worksheet whose part
/// is missing; an extra entry no relationship names.
ByteBuffer mixedPackage() {
    // The workbook part is named xl/book.xml, so it is found only by following the package
    // relationship and not by the usual name. Sheet a.xml has a c element inside ignoredCells,
    // outside sheetData, which must not be counted. In c.xml the dimension comes after sheetData,
    // where it is not taken.
    return storedPackage({
        {"_rels/.rels", relationshipsXML({{"r1", "officeDocument", "xl/book.xml"},
                                          {"r2", "extended-properties", "docProps/app.xml"}})},
        {"docProps/app.xml", "<Properties><Application> Tool </Application>"
                             "<AppVersion>2.5</AppVersion></Properties>"},
        {"xl/book.xml",
         testsupport::workbookXML("<sheet name=\"Grid\" sheetId=\"1\" r:id=\"s1\"/>"
                                  "<sheet name=\"One\" sheetId=\"2\" r:id=\"s2\"/>"
                                  "<sheet name=\"Empty\" sheetId=\"3\" r:id=\"s3\"/>"
                                  "<sheet name=\"Chart\" sheetId=\"4\" r:id=\"s4\"/>"
                                  "<sheet name=\"Orphan\" sheetId=\"5\" r:id=\"nothing\"/>"
                                  "<sheet name=\"Missing\" sheetId=\"6\" r:id=\"s6\"/>")},
        {"xl/_rels/book.xml.rels", relationshipsXML({{"s1", "worksheet", "sheets/a.xml"},
                                                     {"s2", "worksheet", "sheets/b.xml"},
                                                     {"s3", "worksheet", "sheets/c.xml"},
                                                     {"s4", "chartsheet", "charts/d.xml"},
                                                     {"s6", "worksheet", "sheets/gone.xml"}})},
        {"xl/sheets/a.xml",
         testsupport::worksheetXML(
             "<dimension ref=\"A1:C3\"/><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
             "<c r=\"B1\"/></row><row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>x</t>"
             "</is></c></row></sheetData><ignoredCells><c/></ignoredCells>")},
        {"xl/sheets/b.xml", testsupport::worksheetXML("<dimension ref=\"B2\"/><sheetData/>")},
        {"xl/sheets/c.xml", testsupport::worksheetXML("<sheetData/><dimension ref=\"A1:B2\"/>")},
        {"xl/charts/d.xml", "<chartsheet/>"},
        {"xl/unreferenced.bin", "12345"},
    });
}

// Expected values are listed by sheet in workbook order, since the summary must keep that order
// and give an entry even to a sheet without a part.
TEST(XLSXSummaryReader, SummarisesEverySheetKind) {
    const ByteBuffer bytes = mixedPackage();
    const WorkbookSummary counted = inspected(bytes, true);
    EXPECT_EQ(counted.format, SheetFormat::xlsx);
    ASSERT_EQ(counted.sheets.size(), 6u);

    struct Row {
        std::string name;
        bool isGrid;
        std::optional<CellRange> range;
        std::optional<std::int64_t> declared, cells, rows;
        bool hasBytes;
    };
    // For Grid, A1:C3 declares 3 x 3 = 9 cells, while sheetData holds three c elements (A1, the
    // empty B1 and C3) in two rows. Zero and no value differ: One and Empty were scanned and hold
    // no cells, whereas Chart, Orphan and Missing were not counted. Orphan, whose id resolves to
    // nothing, is still reported as a grid; Missing, whose relationship names an absent part, is
    // not.
    const std::vector<Row> expected = {
        {"Grid", true, CellRange(1, 1, 3, 3), 9, 3, 2, true},
        {"One", true, CellRange(2, 2, 2, 2), 1, 0, 0, true},
        {"Empty", true, std::nullopt, std::nullopt, 0, 0, true},
        {"Chart", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"Orphan", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {"Missing", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
    };
    // The archive is opened separately so that the sizes compared below come from the zip entries
    // and not from the summary itself.
    const zedaridev::ZipArchive archive(bytes);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const zedaridev::SheetSummary &sheet = counted.sheets[i];
        const Row &row = expected[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sheet.name, row.name);
        EXPECT_EQ(sheet.isGrid, row.isGrid);
        EXPECT_EQ(sheet.declaredRange, row.range);
        EXPECT_EQ(sheet.declaredCellCount, row.declared);
        EXPECT_EQ(sheet.countedCellCount, row.cells);
        EXPECT_EQ(sheet.rowCount, row.rows);
        // The table count is 1 for each of the six, the chart sheet and the two sheets without a
        // part included.
        EXPECT_EQ(sheet.tableCount, 1);
        EXPECT_EQ(sheet.partBytes.has_value(), row.hasBytes);
    }
    EXPECT_EQ(counted.sheets[0].partBytes, archive.find("xl/sheets/a.xml")->uncompressedSize);
    // The application name is stored as " Tool " in the package, so this also shows that
    // surrounding spaces are trimmed.
    EXPECT_EQ(counted.producer,
              (zedaridev::SourceInfo{SheetFormat::xlsx, "Tool", "2.5", std::nullopt}));
    // The sum runs over each entry in the archive, so relationship parts and the entry that no
    // relationship names belong to the expanded size as well.
    std::int64_t total = 0;
    for (const std::string &name : archive.names())
        total += archive.find(name)->uncompressedSize;
    EXPECT_EQ(counted.expandedBytes, total);
    // Two relationship parts, app.xml, the workbook, three worksheets, the chart sheet and the
    // unreferenced entry make nine; gone.xml is named by a relationship but is not an entry.
    EXPECT_EQ(counted.partCount, 9);

    // Without counting, the counted fields stay empty and nothing else changes.
    const WorkbookSummary plain = inspected(bytes, false);
    // The declared range comes from the dimension tag and not from counting, so it must be the
    // same in both modes.
    for (std::size_t i = 0; i < plain.sheets.size(); ++i) {
        EXPECT_EQ(plain.sheets[i].countedCellCount, std::nullopt);
        EXPECT_EQ(plain.sheets[i].rowCount, std::nullopt);
        EXPECT_EQ(plain.sheets[i].declaredRange, counted.sheets[i].declaredRange);
    }
    // The bytes are the same as before, so the format in the producer follows the codec that was
    // called and not the package content.
    EXPECT_EQ(XLSMCodec::inspect(bytes, {}).producer->format, SheetFormat::xlsm);
}

// Covers the fallback name, a package with no workbook part and a workbook whose XML breaks off.
// The last two must end in a SheetError and not in an empty summary.
TEST(XLSXSummaryReader, WorkbookPartIsFoundOrTheInspectionFails) {
    // Without package relationships the workbook part is xl/workbook.xml.
    const WorkbookSummary summary =
        inspected(storedPackage({{"xl/workbook.xml",
                                  testsupport::workbookXML("<sheet name=\"S\" r:id=\"r\"/>")}}),
                  true);
    // The sheet's id "r" has no relationships part to resolve it, yet the sheet is still listed.
    ASSERT_EQ(summary.sheets.size(), 1u);
    // Without an application properties part the producer is still present, with the format as its
    // one filled field.
    EXPECT_EQ(summary.producer,
              (zedaridev::SourceInfo{SheetFormat::xlsx, std::nullopt, std::nullopt, std::nullopt}));

    try {
        (void)inspected(storedPackage({{"xl/other.xml", "<x/>"}}), false);
        // FAIL records the failure and returns from the test, so the catch below handles just what
        // inspection throws.
        FAIL() << "inspection of a package without a workbook part succeeded";
    } catch (const zedaridev::SheetError &error) {
        EXPECT_EQ(error.kind(), zedaridev::SheetError::Kind::malformedPart);
        // The message must name both the expected part and the reason, so that a user can tell
        // what the package lacks.
        EXPECT_NE(std::string(error.what()).find("xl/workbook.xml"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("workbook part missing"), std::string::npos);
    }
    EXPECT_THROW((void)inspected(storedPackage({{"xl/workbook.xml", "<workbook><sheets>"}}), false),
                 zedaridev::SheetError);
}

// Inspection reads the workbook, its relationships and the worksheets' tags, nothing else: a
// package whose shared strings and styles cannot be read (stored with a compression method no
// reader knows), and whose cells point at strings and styles that are not there, inspects as
// if they were fine.
TEST(XLSXSummaryReader, NeitherSharedStringsNorStylesAreRead) {
    zedaridev::testsupport::TestArchive archive;
    // Method 0 is the zip format's plain storage, so entries added without a method are readable.
    const auto add = [&](const std::string &name, const std::string &data,
                         std::uint16_t method = 0) {
        zedaridev::testsupport::TestEntry entry;
        entry.name = name;
        entry.data = data;
        entry.method = method;
        archive.entries.push_back(entry);
    };
    add("xl/workbook.xml",
        testsupport::workbookXML("<sheet name=\"S\" sheetId=\"1\" r:id=\"s1\"/>"));
    add("xl/_rels/workbook.xml.rels",
        relationshipsXML({{"s1", "worksheet", "worksheets/sheet1.xml"},
                          {"s2", "sharedStrings", "sharedStrings.xml"},
                          {"s3", "styles", "styles.xml"}}));
    add("xl/worksheets/sheet1.xml",
        testsupport::worksheetXML(
            "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\" s=\"7\"><v>40</v></c>"
            "<c r=\"B1\" t=\"s\"><v>41</v></c></row></sheetData>"));
    // Any attempt to open a part with this method fails, which turns an unwanted read during
    // inspection into a visible error.
    constexpr std::uint16_t unknownMethod = 99;
    add("xl/sharedStrings.xml", "<sst xmlns=\"" + mainNamespace + "\"/>", unknownMethod);
    add("xl/styles.xml", "<styleSheet xmlns=\"" + mainNamespace + "\"/>", unknownMethod);
    const ByteBuffer bytes = ByteBuffer::copyOf(std::string_view(archive.build()));

    // The cells refer to strings 40 and 41 and style 7 in tables that have no entries. The counts
    // still come to two cells and one row, because they depend on the tags and not on what the
    // cells point to.
    const WorkbookSummary summary = inspected(bytes, true);
    ASSERT_EQ(summary.sheets.size(), 1u);
    EXPECT_EQ(summary.sheets[0].countedCellCount, 2);
    EXPECT_EQ(summary.sheets[0].rowCount, 1);
    // A full read needs the shared strings and fails on them.
    try {
        (void)XLSXCodec::read(bytes, {});
        // This half is the control: it shows that the shared strings really are unreadable,
        // without which the successful inspection above would prove nothing.
        FAIL() << "the full read took the unreadable shared strings";
    } catch (const std::exception &error) {
        EXPECT_NE(std::string(error.what()).find("xl/sharedStrings.xml"), std::string::npos)
            << error.what();
    }
}

// Each table row holds a package path, a sheet position, a cell count and a row count. The table
// is read before the check for the corpus, so it is needed even where the test is then skipped.
TEST(XLSXSummaryReaderCorpus, CountsEqualAPlainXMLParser) {
    namespace ts = zedaridev::testsupport;
    const auto rows = ts::readTable(ts::testdataPath("reader/corpus-cell-counts.tsv"));
    if (!std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    ASSERT_FALSE(rows.empty());
    // Rows are grouped by path so that each package is opened and inspected once, however many of
    // its sheets are listed.
    std::map<std::string, std::vector<std::tuple<std::size_t, std::int64_t, std::int64_t>>>
        byPackage;
    for (const auto &row : rows)
        byPackage[row[0]].emplace_back(std::stoul(row[1]), std::stoll(row[2]), std::stoll(row[3]));
    InspectOptions options;
    options.countsCells = true;
    std::size_t compared = 0;
    for (const auto &[path, sheets] : byPackage) {
        SCOPED_TRACE(path);
        const ByteBuffer bytes =
            ByteBuffer::copyOf(std::string_view(ts::readFileBytes(ts::corpusPath() / path)));
        const zedaridev::ZipArchive archive(bytes);
        const WorkbookSummary summary =
            XLSXSummaryReader::inspect(archive, SheetFormat::xlsx, options);
        for (const auto &[position, cells, rowCount] : sheets) {
            // The position is a zero-based index into the summary's sheets, so it is checked
            // before use; a failure here ends the whole test and not just this package.
            ASSERT_LT(position, summary.sheets.size());
            EXPECT_EQ(summary.sheets[position].countedCellCount, cells) << position;
            EXPECT_EQ(summary.sheets[position].rowCount, rowCount) << position;
            ++compared;
        }
    }
    // Confirms that each table row was compared, so that a row lost in the grouping cannot pass
    // unnoticed.
    EXPECT_EQ(compared, rows.size());
}

} // namespace
} // namespace dovevadaz
