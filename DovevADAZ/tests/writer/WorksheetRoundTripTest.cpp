// Worksheets written by the worksheet writer and read back through the package readers' sheet
// and shared-strings parsers.
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/reader/SharedStringsParser.h"
#include "DovevADAZ/reader/SheetParser.h"
#include "DovevADAZ/writer/SharedStringTable.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "DovevADAZ/writer/WriterOrder.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/codec/Codec.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace dovevadaz {
namespace {

using zedaridev::Cell;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;
using zedaridev::Hyperlink;
using zedaridev::Relationship;
using zedaridev::SAXDriver;
using zedaridev::Sheet;

/// An attribute value with the entities the writer uses turned back into characters.
std::string unescaped(std::string text) {
    // The ampersand has to come last. With it first, "&amp;lt;" would become "&lt;" and then "<",
    // although the text meant was "&lt;".
    const std::pair<std::string_view, std::string_view> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto &[entity, character] : entities)
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + character.size()))
            text.replace(at, entity.size(), character);
    return text;
}

/// The relationships of a written relationships part.
std::vector<Relationship> parseRelationships(const std::optional<std::string> &rels) {
    std::vector<Relationship> out;
    // A sheet without relationships has no such part, which gives an empty list.
    if (!rels)
        return out;
    // Matches up to the end of Target; later attributes are not looked at, and the fourth field of
    // the result stays empty. Id, Type and Target have to be written in this order.
    const std::regex element(R"re(<Relationship Id="([^"]*)" Type="([^"]*)" Target="([^"]*)")re");
    for (auto it = std::sregex_iterator(rels->begin(), rels->end(), element);
         it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[1], (*it)[2], unescaped((*it)[3]), std::nullopt});
    return out;
}

/// Writes the sheet, its rows and its shared strings, then reads the worksheet back. `xmlOut`
/// and `relsOut` receive the written texts.
Sheet roundTrip(const Sheet &sheet, WarningSink &warnings,
                const WorkbookWriter::WorksheetInputs &inputs = {}, std::string *xmlOut = nullptr,
                std::optional<std::string> *relsOut = nullptr) {
    // The registry and the string table are new for each call, so string indexes start afresh and
    // one sheet cannot affect the next.
    StyleRegistry registry;
    SharedStringTable strings;
    const WorkbookWriter::SheetPart part =
        WorkbookWriter::writeWorksheet(sheet, inputs, registry, strings, warnings);
    // The worksheet text is put together from three pieces in order: the head, the rows streamed
    // through the buffer, and the tail.
    std::string xml = part.head;
    PieceBuffer buffer([&](std::span<const std::uint8_t> piece) {
        xml.append(reinterpret_cast<const char *>(piece.data()), piece.size());
    });
    part.rows(buffer);
    // The buffer may still hold the last rows. They have to reach the text before the tail is
    // appended, or they would be missing from the sheet.
    buffer.flush();
    xml += part.tail;

    SharedStringsParser stringsParser;
    // The string part is made only after the head and the rows, so it includes what either step
    // added to the table.
    SAXDriver::parseData(strings.partXML(registry), "xl/sharedStrings.xml", stringsParser);
    // String cells in the worksheet refer to this list by index, which is why it is parsed ahead
    // of the sheet.
    const std::vector<CellValue> table = stringsParser.takeStrings();
    // The parser is told to use the 1900 date system whatever workbook the sheet came from, and it
    // gets the relationships just written, so that links resolve against this part and not against
    // the source.
    SheetParser parser(sheet.name, table, {}, nullptr, zedaridev::DateEpoch::system1900(), false,
                       parseRelationships(part.rels));
    SAXDriver::parseData(xml, "xl/worksheets/sheet1.xml", parser);
    parser.finish();
    // Both outputs may be null, for callers that need nothing but the sheet.
    if (xmlOut)
        *xmlOut = xml;
    if (relsOut)
        *relsOut = part.rels;
    return parser.takeSheet();
}

/// The local names of the root's children, in order.
std::vector<std::string> childNames(const std::string &xml) {
    // Scans from one "<" to the next and keeps the depth, without a parser. For
    // <a><b/><x:c>t</x:c></a> the result is b and c: the root raises the depth to 1, and names met
    // at depth 1 are recorded without their prefix. It counts on ">" being escaped inside
    // attribute values.
    std::vector<std::string> names;
    int depth = 0;
    for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const std::size_t end = xml.find('>', at);
        // Declarations and comments open no element, so they must not change the depth.
        if (xml[at + 1] == '?' || xml[at + 1] == '!')
            continue;
        if (xml[at + 1] == '/') {
            --depth;
            continue;
        }
        const std::size_t nameEnd = xml.find_first_of(" />", at + 1);
        std::string name = xml.substr(at + 1, nameEnd - at - 1);
        // Without a colon, rfind returns npos and adding 1 wraps it to 0, so the whole name is
        // kept.
        if (depth == 1)
            names.push_back(name.substr(name.rfind(':') + 1));
        // A self-closing tag has no end tag to lower the depth again, so it must not raise it.
        if (xml[end - 1] != '/')
            ++depth;
    }
    return names;
}

// Goes through a decimal rather than a double, so the value is exactly the digits given. Meant for
// literals known to parse, as the result is dereferenced directly.
CellValue roundTripNumber(std::string_view text) {
    return CellValue::number(*zedaridev::Decimal::parse(text));
}

TEST(WorksheetRoundTrip, CellValuesThroughSharedStrings) {
    const zedaridev::Font bold = [] {
        zedaridev::Font font;
        font.bold = true;
        return font;
    }();
    // The expected value is separate from the written one because a control character comes back
    // in another form than it went in.
    struct Case {
        std::string name;
        CellValue written;
        CellValue expected;
    };
    // The texts cover what an XML round trip easily changes: spaces at the edges, tabs, line feeds
    // and above all carriage returns, which an XML parser turns into line feeds unless they are
    // escaped.
    const std::vector<Case> cases = {
        {"number", roundTripNumber("2.5"), roundTripNumber("2.5")},
        {"integer", CellValue::integer(42), CellValue::integer(42)},
        {"true", CellValue::boolean(true), CellValue::boolean(true)},
        {"false", CellValue::boolean(false), CellValue::boolean(false)},
        {"error", CellValue::error("#DIV/0!"), CellValue::error("#DIV/0!")},
        {"edge spaces", CellValue::text("  padded  "), CellValue::text("  padded  ")},
        {"line feed", CellValue::text("a\nb"), CellValue::text("a\nb")},
        {"tab", CellValue::text("a\tb"), CellValue::text("a\tb")},
        {"carriage return", CellValue::text("a\rb"), CellValue::text("a\rb")},
        {"ideographic space", CellValue::text("\u3000x\u3000"), CellValue::text("\u3000x\u3000")},
        {"non-BMP", CellValue::text("\U0001F600 \U00020000"),
         CellValue::text("\U0001F600 \U00020000")},
        // The writer keeps U+0001 as its escape; the shared strings reader keeps escapes as
        // written, so the text comes back as the escape.
        {"U+0001", CellValue::text("a\x01z"), CellValue::text("a_x0001_z")},
        {"rich text",
         CellValue::richText(
             {{"bold", bold, std::nullopt}, {" plain", std::nullopt, std::nullopt}}),
         CellValue::richText(
             {{"bold", bold, std::nullopt}, {" plain", std::nullopt, std::nullopt}})},
    };
    Sheet sheet("Values");
    for (std::size_t index = 0; index < cases.size(); ++index)
        sheet.setValue(cases[index].written, static_cast<std::int64_t>(index) + 1, 1);
    WarningSink warnings;
    const Sheet read = roundTrip(sheet, warnings);
    // Even the control character is written without a warning, since it is kept as an escape and
    // not lost.
    EXPECT_TRUE(warnings.warnings.empty());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto value = read.value(static_cast<std::int64_t>(index) + 1, 1);
        ASSERT_TRUE(value) << cases[index].name;
        EXPECT_EQ(*value, cases[index].expected) << cases[index].name;
    }
}

TEST(WorksheetRoundTrip, RowSettingsAndCellMetadata) {
    Sheet sheet("Rows");
    sheet.setValue(CellValue::integer(7), 2, 2);
    // Row 5 has a height but no cell, so the writer has to put out a row for the setting alone.
    zedaridev::RowDimension tall;
    tall.height = 30.5;
    sheet.setRowDimensions({{5, tall}});
    WorkbookWriter::WorksheetInputs inputs;
    // One entry has just the first index, the other just the second, so a missing index must stay
    // missing and not turn into a default. D7 has no cell in the sheet; it exists only through its
    // metadata.
    inputs.cellMetadata = {{CellRef(2, 2), {std::string("1"), std::nullopt}},
                           {CellRef(7, 4), {std::nullopt, std::string("2")}}};
    WarningSink warnings;
    const Sheet read = roundTrip(sheet, warnings, inputs);
    EXPECT_EQ(read.rowDimensions(), sheet.rowDimensions());
    EXPECT_EQ(read.primaryTable().xlsxCellMetadata(), inputs.cellMetadata);
    EXPECT_EQ(read.value(2, 2), CellValue::integer(7));
    // The metadata-only cell is written as an empty cell and widens the dimension.
    EXPECT_TRUE(read.primaryTable().storedCell(7, 4) != nullptr);
    // B2 is the one cell with a value, and D7 stretches the range to B2:D7.
    EXPECT_EQ(read.declaredDimension, CellRange(2, 2, 7, 4));
}

// Before, the dataValidations element's own attributes were not read, so a sheet rewritten
// from the model lost them.
TEST(WorksheetRoundTrip, ValidationSettingsAreKept) {
    using zedaridev::DataValidation;
    using zedaridev::DataValidationSettings;
    // The first case shows that default settings add nothing besides the count. In the last,
    // xWindow is 0 but set, so it has to be written as "0" and not be taken for absent.
    const struct {
        DataValidationSettings settings;
        std::string attributes;
    } cases[] = {
        {{}, R"( count="1")"},
        {{true, std::nullopt, std::nullopt}, R"( disablePrompts="1" count="1")"},
        {{false, 120, 45}, R"( xWindow="120" yWindow="45" count="1")"},
        {{true, 0, 300}, R"( disablePrompts="1" xWindow="0" yWindow="300" count="1")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attributes);
        Sheet sheet("Checked");
        // The settings are attributes of the element that holds the validations, so the sheet
        // needs one rule for that element to be checked; it also explains the count of 1.
        sheet.dataValidations.write().push_back(DataValidation(
            DataValidation::Kind::whole, zedaridev::MultiCellRange({*CellRange::parse("A1")}),
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false, false, false,
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
        sheet.validationSettings = c.settings;
        WarningSink warnings;
        std::string xml;
        const Sheet read = roundTrip(sheet, warnings, {}, &xml);
        // The search text runs from the element name to the closing bracket, so the order of the
        // attributes and the absence of others are checked as well.
        EXPECT_NE(xml.find("<dataValidations" + c.attributes + ">"), std::string::npos) << xml;
        EXPECT_EQ(read.validationSettings, c.settings);
        EXPECT_EQ(read.dataValidations->size(), 1u);
    }
}

// Before, a split that was not frozen was neither read nor written, so a sheet rewritten from
// the model lost it without a warning.
TEST(WorksheetRoundTrip, SplitPanesAreKept) {
    using Split = zedaridev::SheetView::Split;
    // A split of 0 in one direction is left out of the element, as are a missing top left cell and
    // the active pane topLeft, which is the default of the format. The value 1800.5 shows that
    // fractions are kept.
    const struct {
        Split split;
        std::string pane;
    } cases[] = {
        {{2400, 0, CellRef::parse("D1"), "topRight"},
         R"(<pane xSplit="2400" topLeftCell="D1" activePane="topRight"/>)"},
        {{0, 1800.5, CellRef::parse("A9"), "bottomLeft"},
         R"(<pane ySplit="1800.5" topLeftCell="A9" activePane="bottomLeft"/>)"},
        {{1200, 900, CellRef::parse("C5"), "bottomRight"},
         R"(<pane xSplit="1200" ySplit="900" topLeftCell="C5" activePane="bottomRight"/>)"},
        {{1200, 900, std::nullopt, "topLeft"}, R"(<pane xSplit="1200" ySplit="900"/>)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pane);
        Sheet sheet("Split");
        sheet.setValue(CellValue::integer(1), 1, 1);
        sheet.view.split = c.split;
        WarningSink warnings;
        std::string xml;
        const Sheet read = roundTrip(sheet, warnings, {}, &xml);
        EXPECT_NE(xml.find(c.pane), std::string::npos) << xml;
        EXPECT_EQ(read.view.split, c.split);
        // Splits and frozen panes share the same element, so a plain split must not come back as a
        // freeze.
        EXPECT_FALSE(read.freezePanes());
    }
    // A frozen pane wins over a split.
    Sheet frozen("Frozen");
    // The sheet is given both settings at once: a freeze at A2, which holds row 1, and the split
    // of the first case. There is room for one pane element, so only the freeze comes back.
    frozen.setFreezePanes(CellRef(2, 1));
    frozen.view.split = cases[0].split;
    WarningSink warnings;
    const Sheet read = roundTrip(frozen, warnings);
    EXPECT_EQ(read.freezePanes(), CellRef(2, 1));
    EXPECT_FALSE(read.view.split);
}

TEST(WorksheetRoundTrip, SamplerSheetSettingsReadBackEqual) {
    Sheet sheet("Sampler");
    sheet.setValue(CellValue::integer(1), 2, 2);
    // The address contains an ampersand, so it is escaped in the relationships part and has to be
    // turned back before the links are compared.
    sheet.setCell(Cell(CellValue::text("link"), CellStyle(),
                       Hyperlink{"https://example.com/a?b=1&c=2", std::string("tip"),
                                 std::string("shown"), false}),
                  3, 2);
    // The flag at the end marks a target inside the workbook, in contrast to the web address
    // above.
    sheet.setCell(Cell(CellValue::text("inside"), CellStyle(),
                       Hyperlink{"'Other'!A1", std::nullopt, std::nullopt, true}),
                  4, 3);
    sheet.merge(CellRange(6, 1, 7, 3));
    sheet.properties.codeName = "Blatt";
    sheet.properties.summaryBelow = false;
    sheet.properties.fitsToPage = true;
    sheet.properties.tabColor = zedaridev::Color::rgb("FF00FF00");
    sheet.view.zoomScale = 85;
    sheet.view.showsGridLines = false;
    sheet.view.activeCell = "C4";
    // The selection has two areas, a single cell and a range, and the active cell C4 is one of
    // them. With the freeze at B3 it lies in the bottom right pane.
    sheet.view.selectedRanges = "C4 D6:E7";
    sheet.setFreezePanes(CellRef(3, 2));
    sheet.sheetFormat.defaultColumnWidth = 9.5;
    sheet.sheetFormat.defaultRowHeight = 18;
    zedaridev::ColumnDimension wide;
    wide.width = 20.25;
    wide.hidden = true;
    // Columns 2 and 4 have equal settings but column 3 has none, so the writer must not join them
    // into one span from 2 to 4.
    sheet.setColumnDimensions({{2, wide}, {4, wide}});
    sheet.protection.enabled = true;
    sheet.protection.allowsSorting = true;
    sheet.protection.passwordHash = "CC3D";
    sheet.protectedRanges.write() = {
        zedaridev::ProtectedRange("Edit", zedaridev::MultiCellRange{CellRange(1, 1, 2, 2)})};
    sheet.printOptions.gridLines = true;
    sheet.pageMargins.left = 0.25;
    sheet.pageSetup.orientation = zedaridev::PageSetup::Orientation::landscape;
    sheet.pageSetup.scale = 90;
    // The header has an ampersand as a layout code, another as plain text, and angle brackets; all
    // of them need escaping and must come back unchanged.
    sheet.headerFooter.oddHeader = "&CTitle & <more>";
    sheet.headerFooter.differentFirst = true;
    sheet.headerFooter.firstFooter = "first";
    sheet.rowBreaks.write() = {2, 5};
    sheet.columnBreaks.write() = {3};

    WarningSink warnings;
    const Sheet read = roundTrip(sheet, warnings);
    EXPECT_TRUE(warnings.warnings.empty());
    const auto readCells = read.cells();
    const auto writtenCells = sheet.cells();
    // Equal sizes together with a successful look-up of each written cell mean that both sheets
    // hold the same cells, with none added.
    ASSERT_EQ(readCells.size(), writtenCells.size());
    for (const auto &[ref, cell] : writtenCells) {
        const auto found = readCells.find(ref);
        ASSERT_NE(found, readCells.end()) << ref.description();
        // value() gives a pointer, so the values are copied into optionals. Comparing the pointers
        // would compare addresses, and this way two cells without a value count as equal.
        EXPECT_EQ(found->second.value() ? std::optional<CellValue>(*found->second.value())
                                        : std::nullopt,
                  cell.value() ? std::optional<CellValue>(*cell.value()) : std::nullopt)
            << ref.description();
        // The link is checked ahead of the whole cell, so that a failure says more than that the
        // cells differ.
        EXPECT_EQ(found->second.hyperlink(), cell.hyperlink()) << ref.description();
        EXPECT_EQ(found->second, cell) << ref.description();
    }
    EXPECT_EQ(read.merges(), sheet.merges());
    EXPECT_EQ(read.columnDimensions(), sheet.columnDimensions());
    EXPECT_EQ(read.properties, sheet.properties);
    EXPECT_EQ(read.view, sheet.view);
    EXPECT_EQ(read.freezePanes(), sheet.freezePanes());
    EXPECT_EQ(read.sheetFormat, sheet.sheetFormat);
    EXPECT_EQ(read.protection, sheet.protection);
    EXPECT_EQ(*read.protectedRanges, *sheet.protectedRanges);
    EXPECT_EQ(read.printOptions, sheet.printOptions);
    EXPECT_EQ(read.pageMargins, sheet.pageMargins);
    EXPECT_EQ(read.pageSetup, sheet.pageSetup);
    EXPECT_EQ(read.headerFooter, sheet.headerFooter);
    EXPECT_EQ(*read.rowBreaks, *sheet.rowBreaks);
    EXPECT_EQ(*read.columnBreaks, *sheet.columnBreaks);
}

// Every worksheet of the corpus that the package reader reads, written again: its children keep
// the schema order with no singleton repeated, every r:id resolves in its relationships part,
// and the sheet reads back with equal settings, merges and plain values.
TEST(WorksheetRoundTrip, CorpusWorksheetsReadBackEqual) {
    namespace ts = zedaridev::testsupport;
    // The manifest stands for the whole corpus: without it the test is skipped and does not fail.
    if (!std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    const std::vector<std::string> &order = worksheetChildOrder();
    // Elements that may occur more than once in a worksheet; a second occurrence of any other name
    // is an error.
    const std::set<std::string> repeatable = {"conditionalFormatting", "extLst",
                                              "AlternateContent"};
    std::size_t sheetsChecked = 0;
    // Every written part also goes to a folder that xmllint checks at the end, where it exists.
    const std::filesystem::path written = std::filesystem::temp_directory_path()
                                          / ("worksheet-roundtrip-" + std::to_string(::getpid()));
    // The process id in the folder name keeps test runs at the same time from writing over each
    // other's files.
    std::filesystem::create_directories(written);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(ts::corpusPath())) {
        const auto extension = entry.path().extension();
        if (extension != ".xlsx" && extension != ".xlsm")
            continue;
        std::optional<zedaridev::ReadResult> result;
        try {
            result = XLSXCodec::read(zedaridev::loadFileBytes(entry.path()), {});
        } catch (const std::exception &) {
            continue; // packages the reader refuses are the reader's tests' concern
        }
        const std::string file = entry.path().filename().string();
        for (const Sheet &sheet : result->workbook.sheets) {
            // A sheet kept as raw bytes or never read has no worksheet content in the model that
            // could be compared.
            if (sheet.preserved->foreignSheet || sheet.preserved->isUnread)
                continue;
            WorkbookWriter::WorksheetInputs inputs;
            inputs.sourceIsPackage = true;
            WarningSink warnings;
            std::string xml;
            std::optional<std::string> rels;
            const Sheet read = roundTrip(sheet, warnings, inputs, &xml, &rels);
            const std::string where = file + " / " + sheet.name;
            ++sheetsChecked;
            // The stream is a temporary and closes at the end of the statement, so the file is
            // complete before xmllint opens it. The running number keeps names unique across
            // packages.
            std::ofstream(written / ("sheet" + std::to_string(sheetsChecked) + ".xml"))
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                << xml;

            // Children in schema order; names outside it rank last.
            std::vector<std::string> names = childNames(xml);
            // A name that is not in the list gets the rank of the last listed one, so it passes
            // only where nothing with a lower rank follows.
            auto rank = [&](const std::string &name) {
                const auto found = std::find(order.begin(), order.end(), name);
                return found == order.end() ? order.size() - 1
                                            : static_cast<std::size_t>(found - order.begin());
            };
            std::set<std::string> seen;
            std::size_t last = 0;
            for (const std::string &name : names) {
                // This wrapper may stand at different places depending on what it wraps, so it
                // takes no part in the order check. Equal ranks are allowed, which lets repeated
                // conditional formats through.
                if (name != "AlternateContent") {
                    EXPECT_GE(rank(name), last) << where << ": " << name;
                    // Keeps the highest rank so far, so that one misplaced element does not lower
                    // the bar for those after it.
                    last = std::max(last, rank(name));
                }
                EXPECT_TRUE(seen.insert(name).second || repeatable.contains(name))
                    << where << ": " << name << " repeats";
            }

            // Every r:id names a relationship of the part.
            std::set<std::string> ids;
            // If no relationships part was written, the set is empty and any r:id in the sheet
            // fails the check.
            for (const Relationship &relationship : parseRelationships(rels))
                ids.insert(relationship.id);
            const std::regex reference(R"re(r:id="([^"]*)")re");
            for (auto it = std::sregex_iterator(xml.begin(), xml.end(), reference);
                 it != std::sregex_iterator(); ++it)
                EXPECT_TRUE(ids.contains((*it)[1])) << where << ": " << (*it)[1];

            EXPECT_EQ(read.merges(), sheet.merges()) << where;
            EXPECT_EQ(read.properties, sheet.properties) << where;
            EXPECT_EQ(read.view, sheet.view) << where;
            EXPECT_EQ(read.freezePanes(), sheet.freezePanes()) << where;
            EXPECT_EQ(read.sheetFormat, sheet.sheetFormat) << where;
            EXPECT_EQ(read.protection, sheet.protection) << where;
            EXPECT_EQ(*read.protectedRanges, *sheet.protectedRanges) << where;
            EXPECT_EQ(read.printOptions, sheet.printOptions) << where;
            EXPECT_EQ(read.pageMargins, sheet.pageMargins) << where;
            EXPECT_EQ(read.pageSetup, sheet.pageSetup) << where;
            EXPECT_EQ(read.headerFooter, sheet.headerFooter) << where;
            EXPECT_EQ(*read.rowBreaks, *sheet.rowBreaks) << where;
            EXPECT_EQ(*read.columnBreaks, *sheet.columnBreaks) << where;
            // Values whose reading does not depend on the cell formats (the read-back has no
            // styles part).
            sheet.primaryTable().forEachStoredCell(
                [&](std::int64_t row, std::int64_t column, const Cell &cell) {
                    // Null for a stored cell without a value, for example one that has just a
                    // style; there is nothing to compare then.
                    const CellValue *value = cell.value();
                    if (!value)
                        return;
                    using Kind = CellValue::Kind;
                    const Kind kind = value->kind();
                    if (kind != Kind::text && kind != Kind::boolean && kind != Kind::error)
                        return;
                    // An empty result counts as a failure too, so a cell lost on the way is
                    // reported and not passed over.
                    const auto back = read.value(row, column);
                    EXPECT_TRUE(back && *back == *value)
                        << where << " " << CellRef(row, column).description();
                });
        }
    }
    // Puts the number of sheets into the test report, which shows how much of the corpus was
    // really covered.
    RecordProperty("sheetsChecked", static_cast<int>(sheetsChecked));
    // The shell returns 0 only if it finds xmllint; on a machine without it, this last check is
    // left out.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        // The shell expands the pattern, so one call checks all the written files. It returns a
        // non-zero status if one is not well-formed, and the messages go to errors.txt beside
        // them.
        const std::string command = "xmllint --noout " + (written / "*.xml").string() + " 2>"
                                    + (written / "errors.txt").string();
        EXPECT_EQ(std::system(command.c_str()), 0) << "see " << (written / "errors.txt");
    }
    // After a failure the folder stays, so that the written sheets and the messages can be looked
    // at.
    if (!HasFailure())
        std::filesystem::remove_all(written);
    // If each package were refused or each sheet skipped, the loops would have checked nothing and
    // the test would pass for no reason.
    EXPECT_GT(sheetsChecked, 0U);
}

} // namespace
} // namespace dovevadaz
