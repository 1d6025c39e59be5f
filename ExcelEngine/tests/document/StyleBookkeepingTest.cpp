#include "ExcelEngine/document/StyleBookkeeping.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using testsupport::excelErrorSentence;
using zedaridev::ByteBuffer;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::Sheet;

PreservingXML parsedPart(std::string_view xml) {
    return PreservingXML(ByteBuffer::copyOf(xml));
}

TEST(ValidateCellTarget, ChecksSheetThenKindThenLimits) {
    Sheet unread("Unread");
    unread.preserved.write().isUnread = true;
    const ExcelDocument document =
        ExcelDocument::initFromWorkbook(zedaridev::Workbook({Sheet("Grid"), unread}));
    struct Case {
        std::int64_t sheet;
        std::int64_t row;
        std::int64_t column;
        std::string sentence;
    };
    const std::string missing = "The selected sheet does not exist.";
    const std::string notGrid = "(other case) This sheet is not a grid worksheet and cannot be "
                                "edited.";
    const std::string outside = "The cell is outside Excel's row or column limits.";
    const Case cases[] = {
        {2, 0, 0, missing},         {-1, 1, 1, missing},
        {1, 0, 0, notGrid},         {0, 0, 1, outside},
        {0, 1'048'577, 1, outside}, {0, 1, 0, outside},
        {0, 1, 16'385, outside},    {0, 1'048'576, 16'384, "(no error)"},
        {0, 1, 1, "(no error)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sheet) + " " + CellRef(c.row, c.column).description());
        EXPECT_EQ(excelErrorSentence([&] { document.validateCellTarget(c.sheet, c.row, c.column); },
                                     ExcelError::Kind::invalidInput),
                  c.sentence);
    }
}

TEST(ValidateCellStyle, Bounds) {
    struct Case {
        std::string_view name;
        std::function<void(CellStyle &)> change;
        std::string sentence;
    };
    const auto size = [](std::optional<double> points) {
        return [points](CellStyle &style) { style.font.size = points; };
    };
    const auto rotation = [](std::int64_t degrees) {
        return [degrees](CellStyle &style) { style.alignment.textRotation = degrees; };
    };
    const auto format = [](std::string code) {
        return [code](CellStyle &style) { style.numberFormat = code; };
    };
    const std::string ok = "(no error)";
    const Case cases[] = {
        {"size 409", size(409.0), ok},
        {"size 409.5", size(409.5), testsupport::styleSentence},
        {"size 0", size(0.0), testsupport::styleSentence},
        {"size -1", size(-1.0), testsupport::styleSentence},
        {"infinite size", size(std::numeric_limits<double>::infinity()),
         testsupport::styleSentence},
        {"no size", size(std::nullopt), ok},
        {"rotation 0", rotation(0), ok},
        {"rotation 180", rotation(180), ok},
        {"rotation 255", rotation(255), ok},
        {"rotation 181", rotation(181), testsupport::rotationSentence},
        {"rotation 254", rotation(254), testsupport::rotationSentence},
        {"rotation -1", rotation(-1), testsupport::rotationSentence},
        {"255 units", format(std::string(254, '0') + "\xC3\xA9"), ok},
        {"256 units", format(std::string(255, '0') + "\xC3\xA9"), testsupport::styleSentence},
        {"line feed", format("0\n0"), ok},
        {"U+0001", format("0\x01"), testsupport::styleSentence},
        {"size checked before rotation",
         [](CellStyle &style) {
             style.font.size = 0;
             style.alignment.textRotation = 400;
         },
         testsupport::styleSentence},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CellStyle style;
        c.change(style);
        EXPECT_EQ(
            excelErrorSentence([&] { validateCellStyle(style); }, ExcelError::Kind::invalidInput),
            c.sentence);
    }
}

TEST(NormalStyle, FirstBuiltinZeroOrNamedNormalElseDefault) {
    zedaridev::Workbook workbook;
    CellStyle bold;
    bold.font.bold = true;
    CellStyle italic;
    italic.font.italic = true;
    workbook.namedStyles.write() = {{"Good", bold, 26, false},
                                    {"Body", italic, 0, false},
                                    {"Normal", bold, std::nullopt, false}};
    EXPECT_EQ(normalStyle(workbook), italic);
    workbook.namedStyles.write() = {{"Good", bold, 26, false}, {"Normal", bold, 3, false}};
    EXPECT_EQ(normalStyle(workbook), bold);
    workbook.namedStyles.write() = {{"normal", bold, std::nullopt, false}};
    EXPECT_EQ(normalStyle(workbook), CellStyle::defaultStyle());
}

TEST(CollectColumnStyles, SkipsUnusableColsAndLaterWins) {
    const PreservingXML tree = parsedPart(
        R"(<cols><col min="0" max="1" style="1"/><col min="5" max="4" style="1"/>)"
        R"(<col min="16384" max="16385" style="1"/><col min="6" max="6"/>)"
        R"(<col min="7" max="7" style="x"/><col min="2" max="4" style="7"/>)"
        R"(<x:col min="3" max="&#51;" style="+9"/><other min="8" max="8" style="1"/></cols>)");
    ColumnStyleMap styles;
    collectColumnStyles(tree.root.child(0).children(), styles);
    EXPECT_EQ(styles, (ColumnStyleMap{{2, 7}, {3, 9}, {4, 7}}));
}

TEST(StyleIndexes, ScanAndPrecedence) {
    const std::string xml =
        R"(<worksheet><cols><col min="3" max="4" style="5"/></cols><sheetData>)"
        R"(<row r="1" s="2"><c r="A1" s="1"/><c r="B1"/></row>)"
        R"(<row r="2"><c r="C2"/><c r="D2" s="8"/></row>)"
        R"(<row r="3" s="4"/><row r="3" s="6"><c r="A3"/></row><row r="3"/></sheetData></worksheet>)";
    const PreservingXML tree = parsedPart(xml);
    const StyleIndexScan whole = scanStyleIndexes(tree.root, std::nullopt);
    EXPECT_EQ(whole.rowStyles, (std::map<std::int64_t, std::int64_t>{{1, 2}, {3, 6}}));
    EXPECT_EQ(whole.cellStyles.size(), 2u);

    // The same part with an unnumbered row is walked child by child; both must agree.
    const std::string unnumbered =
        std::string(xml).insert(xml.find("</sheetData>"), R"(<row><c r="E9" s="3"/></row>)");
    for (const std::string &part : {xml, unnumbered}) {
        SCOPED_TRACE(part);
        const PreservingXML partTree = parsedPart(part);
        const StyleIndexScan scan =
            scanStyleIndexes(partTree.root, std::unordered_set<std::int64_t>{1, 2});
        EXPECT_EQ(scan.cellStyles.count(CellRef(1, 1)), 1u);
        EXPECT_EQ(scan.cellStyles.count(CellRef(3, 1)), 0u);
        EXPECT_EQ(scan.rowStyle(3), 6);
        EXPECT_EQ(scan.rowStyle(2), std::nullopt);
        EXPECT_EQ(scan.cellStyles.count(CellRef(9, 5)), part == xml ? 0u : 1u);
        EXPECT_EQ(baseStyleIndex(1, 1, scan), 1); // own s
        EXPECT_EQ(baseStyleIndex(1, 3, scan), 2); // row before column
        EXPECT_EQ(baseStyleIndex(2, 4, scan), 8); // own s before column
        EXPECT_EQ(baseStyleIndex(2, 3, scan), 5); // column
        EXPECT_EQ(baseStyleIndex(2, 1, scan), 0); // nothing
        EXPECT_EQ(baseStyleIndex(3, 9, scan), 6); // a row outside the set, read when asked
    }
}

TEST(StyleIndexes, RangeScanAgreesWithTheRowScanInsideTheRange) {
    // Rows in order (searched by key) and out of order (walked); cells with entity-written and
    // lower-case "r", an "s" past the range's columns, a cell whose "r" names another row.
    const std::string sorted =
        R"(<worksheet><cols><col min="3" max="4" style="5"/></cols><sheetData>)"
        R"(<row r="1" s="2"><c r="A1" s="1"/><c r="B1"/><c r="E1" s="9"/></row>)"
        R"(<row r="2"><c r="&#67;2" s="7"/><c r="d2" s="8"/><c r="B7" s="4"/></row>)"
        R"(<row r="3" s="4"/><row r="4" s="6"><c r="A4" s="3"/></row></sheetData></worksheet>)";
    std::string unsorted = sorted;
    const std::string lastRow = R"(<row r="4" s="6"><c r="A4" s="3"/></row>)";
    unsorted.erase(unsorted.find(lastRow), lastRow.size());
    unsorted.insert(unsorted.find("<row r=\"1\""), lastRow);
    const CellRange range(1, 2, 3, 4);
    for (const std::string &part : {sorted, unsorted}) {
        SCOPED_TRACE(part);
        const PreservingXML tree = parsedPart(part);
        const StyleIndexScan scan = scanStyleIndexesForRange(tree.root, range);
        EXPECT_EQ(scan.cellStyles, (std::unordered_map<CellRef, std::int64_t>{
                                       {CellRef(2, 3), 7}, {CellRef(2, 4), 8}, {CellRef(7, 2), 4}}));
        const StyleIndexScan rows =
            scanStyleIndexes(tree.root, std::unordered_set<std::int64_t>{1, 2, 3});
        for (std::int64_t row = 1; row <= 5; ++row) {
            EXPECT_EQ(scan.rowStyle(row), rows.rowStyle(row)) << row;
            for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column)
                EXPECT_EQ(baseStyleIndex(row, column, scan), baseStyleIndex(row, column, rows))
                    << row << "," << column;
        }
        EXPECT_EQ(scan.columnStyles, rows.columnStyles);
    }
}

TEST(StyleIndexes, CellTagReadInOnePassAgreesWithTheGeneralReadings) {
    struct Case {
        std::string_view opening;
        bool usual; // read in the one pass, rather than left to attributePlace
    };
    const Case cases[] = {
        {R"(<c r="A5" s="2">)", true},
        {R"(<c r="B7" t="s" s="12"/>)", true},
        {R"(<c r="AB70" ss="3" s="4">)", true},
        {R"(<c r="C3">)", true},
        {R"(<c r="C3"/>)", true},
        {R"(<c r="D4" t="s">)", true},
        {R"(<c r="E1" t=">" s="5">)", true},
        {R"(<c r="E1" s="5")", false},
        {R"(<c r="E2" s="5" t='s'>)", false},
        {R"(<c r="E1")", false},
        {R"(<c r="F1" t="s")", false},
        {R"(<c r="A1"  s="4">)", false},
        {R"(<c r="A1" s = "4">)", false},
        {R"(<c r="A1" s='4'>)", false},
        {R"(<c r="A1" t='s' s="4">)", false},
        {R"(<c r="a1" s="4">)", false},
        {R"(<c r="A01" s="4">)", false},
        {R"(<x:c r="A1" s="4">)", false},
        {R"(<c s="4" r="A1">)", false},
        {R"(<cell r="A1" s="4">)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opening);
        const detail::StyledCellOpening read = detail::styledCellOfOpening(c.opening);
        EXPECT_EQ(read.address, detail::cellOfCellOpening(c.opening));
        ASSERT_EQ(read.style.has_value(), c.usual);
        if (read.style) {
            const XMLPiece::AttributePlace general = XMLPiece::attributePlace(c.opening, "s");
            EXPECT_EQ(read.style->value, general.value);
            EXPECT_EQ(read.style->replaced, general.replaced);
            // Read at the start of a row's content, the tag ends where its markup does.
            const std::optional<detail::UsualCellTag> first =
                detail::usualCellTag(std::string(c.opening) + "<v>1</v></c><c r=\"Z9\"/>");
            ASSERT_TRUE(first.has_value());
            EXPECT_EQ(first->length, c.opening.size());
        }
    }
}

TEST(StyleIndexes, DenseRangeScanAgreesWithTheRowScan) {
    // Enough rows for the sheetData list to span several chunks, so that the walk over the
    // range's rows starts inside the list; every third row has an "s", every row one styled
    // cell, row 40 a second element and row 41 a cell naming row 45.
    std::string sheet = R"(<worksheet><cols><col min="2" max="2" style="5"/></cols><sheetData>)";
    for (int row = 1; row <= 300; ++row) {
        const std::string r = std::to_string(row);
        sheet += "<row r=\"" + r + "\"" + (row % 3 == 0 ? " s=\"2\"" : "") + "><c r=\"A" + r
                 + "\"/><c r=\"" + (row % 2 ? "C" : "D") + r + "\" s=\"" + std::to_string(row)
                 + "\"/>" + (row == 41 ? "<c r=\"D45\" s=\"7\"/>" : "") + "</row>";
        if (row == 40)
            sheet += R"(<row r="40" s="9"><c r="B40" s="8"/></row>)";
    }
    sheet += "</sheetData></worksheet>";
    const PreservingXML tree = parsedPart(sheet);
    for (const CellRange &range : {CellRange(1, 1, 300, 4), CellRange(38, 2, 170, 3),
                                   CellRange(299, 3, 300, 3), CellRange(301, 1, 302, 2)}) {
        SCOPED_TRACE(range.description());
        const RangeStyleIndexes dense = RangeStyleIndexes::scan(tree.root, range);
        std::unordered_set<std::int64_t> rowSet;
        for (std::int64_t row = range.minRow; row <= range.maxRow; ++row)
            rowSet.insert(row);
        const StyleIndexScan rows = scanStyleIndexes(tree.root, rowSet);
        for (std::int64_t row = range.minRow; row <= range.maxRow; ++row)
            for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column) {
                const auto own = rows.cellStyles.find(CellRef(row, column));
                EXPECT_EQ(dense.cellStyle(row, column),
                          own == rows.cellStyles.end() ? std::nullopt : std::optional(own->second))
                    << row << "," << column;
                EXPECT_EQ(dense.baseIndex(row, column), baseStyleIndex(row, column, rows))
                    << row << "," << column;
            }
    }
}

TEST(StyleIndexes, RangeScanStopsInARowOnlyWhereItsCellsComeInColumnOrder) {
    // Each row has a later cell that must win: a repeated address in order, and the same
    // address after a later column, written plainly, absolutely and with an entity. The "s"
    // of row 2's winner is written with an entity too, which the readers decode. Row 6 holds
    // a cell of row 5 after its own in the same column, which gives row 5 its index there.
    const std::string sheet =
        R"(<worksheet><sheetData>)"
        R"(<row r="1"><c r="A1" s="1"/><c r="A1" s="2"/><c r="B1" s="3"/><c r="C1" s="4"/></row>)"
        R"(<row r="2"><c r="A2" s="1"/><c r="B2" s="3"/><c r="A2" s="&#53;"/></row>)"
        R"(<row r="3"><c r="A3" s="1"/><c r="C3"/><c r="$A$3" s="6"/></row>)"
        R"(<row r="4"><c r="A4" s="1"/><c r="B4"/><c r="&#65;4" s="7"/></row>)"
        R"(<row r="5"><c r="B5" s="1"/><c r="b5" s="8"/><c r="C5" s="9"/></row>)"
        R"(<row r="6"><c r="A6" s="1"/><c r="A5" s="10"/><c r="B6"/></row>)"
        R"(</sheetData></worksheet>)";
    const PreservingXML tree = parsedPart(sheet);
    const StyleIndexScan rows =
        scanStyleIndexes(tree.root, std::unordered_set<std::int64_t>{1, 2, 3, 4, 5, 6});
    for (const CellRange &range : {CellRange(1, 1, 6, 1), CellRange(1, 1, 6, 2)})
        for (const bool placed : {false, true}) {
            SCOPED_TRACE(range.description() + (placed ? " with places" : ""));
            // Noting the places for the write reads the rows its own way.
            CellStylePlaces places(range);
            const RangeStyleIndexes scan =
                RangeStyleIndexes::scan(tree.root, range, placed ? &places : nullptr);
            for (std::int64_t row = 1; row <= 6; ++row)
                for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column) {
                    const auto own = rows.cellStyles.find(CellRef(row, column));
                    EXPECT_EQ(scan.cellStyle(row, column), own == rows.cellStyles.end()
                                                               ? std::nullopt
                                                               : std::optional(own->second))
                        << row << "," << column;
                }
            EXPECT_EQ(scan.cellStyle(1, 1), 2);
            EXPECT_EQ(scan.cellStyle(2, 1), 5);
            EXPECT_EQ(scan.cellStyle(3, 1), 6);
            EXPECT_EQ(scan.cellStyle(4, 1), 7);
            EXPECT_EQ(scan.cellStyle(5, 1), 10);
        }
    EXPECT_EQ(RangeStyleIndexes::scan(tree.root, CellRange(5, 2, 5, 2)).cellStyle(5, 2), 8);
}

TEST(StartingStyle, Precedence) {
    CellStyle own, rowStyle, columnStyle, normal;
    own.font.bold = true;
    rowStyle.font.italic = true;
    columnStyle.font.underline = zedaridev::Font::Underline::single;
    normal.font.size = 13;
    Sheet sheet("S");
    sheet.modifyPrimaryTable([&](zedaridev::Table &table) {
        table.setStyle(1, 1, [&](CellStyle &style) { style = own; });
        table.setStyle(5, 5, [&](CellStyle &style) { style = own; });
        zedaridev::RowDimension row;
        row.style = rowStyle;
        table.setRowDimensions({{1, row}, {2, row}});
        zedaridev::ColumnDimension column;
        column.style = columnStyle;
        table.setColumnDimensions({{1, column}, {3, column}, {5, column}});
    });
    const std::unordered_map<CellRef, std::int64_t> cellStyles = {{{1, 1}, 4}, {{9, 9}, 4}};
    EXPECT_EQ(startingStyle(1, 1, sheet, normal, cellStyles), own);         // cell has s
    EXPECT_EQ(startingStyle(9, 9, sheet, normal, cellStyles), CellStyle()); // s, no model style
    EXPECT_EQ(startingStyle(2, 1, sheet, normal, cellStyles), rowStyle);
    EXPECT_EQ(startingStyle(3, 3, sheet, normal, cellStyles), columnStyle);
    EXPECT_EQ(startingStyle(5, 5, sheet, normal, cellStyles), columnStyle); // column first
    EXPECT_EQ(startingStyle(5, 6, sheet, normal, cellStyles), normal);
    EXPECT_EQ(startingStyle(6, 6, sheet, normal, {}), normal);
    Sheet styledOnly("T");
    styledOnly.modifyPrimaryTable(
        [&](zedaridev::Table &table) { table.setStyle(2, 2, [&](CellStyle &s) { s = own; }); });
    EXPECT_EQ(startingStyle(2, 2, styledOnly, normal, {}), own);
}

TEST(StyleKey, EqualityAndHashCoverBothFields) {
    CellStyle bold;
    bold.font.bold = true;
    const ExcelDocument::StyleKey a{bold, 3};
    const std::hash<ExcelDocument::StyleKey> hash;
    EXPECT_EQ(a, (ExcelDocument::StyleKey{bold, 3}));
    EXPECT_EQ(hash(a), hash(ExcelDocument::StyleKey{bold, 3}));
    EXPECT_NE(a, (ExcelDocument::StyleKey{bold, 4}));
    EXPECT_NE(a, (ExcelDocument::StyleKey{CellStyle(), 3}));
    EXPECT_NE(hash(a), hash(ExcelDocument::StyleKey{bold, 4}));
}

TEST(GroupCellRefsByRow, GroupsEveryCellUnderItsRow) {
    EXPECT_TRUE(groupCellRefsByRow({}).empty());
    RowGrouping grouping = groupCellRefsByRow({{2, 1}, {2, 5}, {7, 3}});
    ASSERT_EQ(grouping.size(), 2u);
    std::sort(grouping[2].begin(), grouping[2].end());
    EXPECT_EQ(grouping[2], (std::vector<CellRef>{{2, 1}, {2, 5}}));
    EXPECT_EQ(grouping[7], (std::vector<CellRef>{{7, 3}}));
}

} // namespace
} // namespace excelengine
