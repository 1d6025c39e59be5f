/*
 * Checks the writing of a sheet's rows from a single value up to the whole sheetData element.
 * Stored cells, row settings and cell metadata are merged in row and column order, texts and
 * styles turn into indexes through the SharedStringTable and StyleRegistry passed in, and formulas
 * that cannot be kept leave a warning in the WarningSink. The XML goes out through a PieceBuffer,
 * which hands pieces to a sink and needs a final flush for the rest. Since indexes depend on what
 * was registered earlier, the tests start from fresh tables.
 */
#include "DovevADAZ/writer/SharedStringTable.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Cell;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;
using zedaridev::CivilDate;
using zedaridev::CivilDateTime;
using zedaridev::ConversionWarning;
using zedaridev::Duration;
using zedaridev::FormulaExpr;
using zedaridev::PhoneticText;
using zedaridev::RowDimension;
using zedaridev::SheetFormat;
using zedaridev::Table;
using zedaridev::TimeOfDay;
using zedaridev::XLSXCellMetadata;

// Day zero of the two date systems. Starting on 30 December 1899 makes plain day counts agree with
// Excel from March 1900 on, because Excel counts a 29 February 1900 that never existed. The two
// systems lie 1,462 days apart.
constexpr CivilDate epoch1900 = CivilDate::fromFields(1899, 12, 30);
constexpr CivilDate epoch1904 = CivilDate::fromFields(1904, 1, 1);

// The output joined together, along with the size of each piece in the order the sink received it.
struct Written {
    std::string xml;
    std::vector<std::size_t> pieceSizes;
};

/// Writes the rows through a buffer whose sink keeps every piece.
Written writeRows(const WorkbookWriter::SheetRows &rows, StyleRegistry &registry,
                  SharedStringTable &strings, WarningSink &warnings) {
    Written written;
    // A piece is only a view of bytes, so its contents are appended at once and not kept by
    // reference. The lambda writes into `written`, which therefore has to be declared before the
    // buffer.
    PieceBuffer buffer([&](std::span<const std::uint8_t> piece) {
        written.pieceSizes.push_back(piece.size());
        written.xml.append(reinterpret_cast<const char *>(piece.data()), piece.size());
    });
    WorkbookWriter::writeSheetData(rows, registry, strings, warnings, buffer);
    // Whatever is left below the threshold reaches the sink only here; without this call a small
    // sheet would give no output.
    buffer.flush();
    return written;
}

// For tests that look at the XML alone: every call starts with a fresh registry and string table,
// so indexes do not carry over between calls.
std::string writeRows(const WorkbookWriter::SheetRows &rows) {
    StyleRegistry registry;
    SharedStringTable strings;
    WarningSink warnings;
    return writeRows(rows, registry, strings, warnings).xml;
}

// Metadata is left empty for the test to fill in. The sheet name matters only where a warning has
// to repeat it.
WorkbookWriter::SheetRows rowsOf(Table table) {
    WorkbookWriter::SheetRows rows;
    rows.table = std::move(table);
    rows.sheetName = "Data";
    return rows;
}

RowDimension withHeight(double height) {
    RowDimension dimension;
    dimension.height = height;
    return dimension;
}

// Sets the value without touching the style, so these cells are written without an s attribute.
Cell valueCell(CellValue value) {
    Cell cell;
    cell.setValueUnformatted(std::move(value));
    return cell;
}

// The result has two parts: the type attribute, with its leading space so that it can be appended
// inside the c tag, and the v element. `cached` marks a formula's stored result, whose text is
// written in place as t="str" instead of going to the shared strings.
TEST(CellValueElementXML, WritesEachValueForm) {
    struct Case {
        const char *label;
        CellValue value;
        bool cached;
        CivilDate epoch;
        std::string type;
        std::string element;
    };
    // Serial 45352 counted from the 1900 epoch and 43890 from the 1904 one, 1,462 days less.
    const CivilDate day = CivilDate::fromFields(2024, 3, 1);
    // Times and durations are fractions of a day: 36 hours give 1.5 and one second gives 1/86400.
    // 1 January 1900 lies two days after the epoch but is written as 1, since serials before March
    // 1900 are one lower to match Excel's extra leap day. A formula returns two empty strings
    // here, as it is not written as a plain value.
    const std::vector<Case> cases = {
        {"integer", CellValue::integer(-42), false, epoch1900, "", "<v>-42</v>"},
        {"decimal", CellValue::number(*zedaridev::Decimal::parse("1234.5")), false, epoch1900, "",
         "<v>1234.5</v>"},
        {"tiny decimal", CellValue::number(*zedaridev::Decimal::parse("1e-7")), false, epoch1900,
         "", "<v>0.0000001</v>"},
        {"true", CellValue::boolean(true), false, epoch1900, " t=\"b\"", "<v>1</v>"},
        {"false", CellValue::boolean(false), true, epoch1900, " t=\"b\"", "<v>0</v>"},
        {"date at midnight", CellValue::date(day), false, epoch1900, "", "<v>45352</v>"},
        {"date at noon", CellValue::date(CivilDateTime{day, TimeOfDay{12, 0, 0, 0}}), false,
         epoch1900, "", "<v>45352.5</v>"},
        {"date in 1904", CellValue::date(day), false, epoch1904, "", "<v>43890</v>"},
        {"early 1900 date", CellValue::date(CivilDate::fromFields(1900, 1, 1)), false, epoch1900,
         "", "<v>1</v>"},
        {"midnight", CellValue::time(TimeOfDay{0, 0, 0, 0}), false, epoch1900, "", "<v>0.0</v>"},
        {"noon", CellValue::time(TimeOfDay{12, 0, 0, 0}), false, epoch1900, "", "<v>0.5</v>"},
        {"one second", CellValue::time(TimeOfDay{0, 0, 1, 0}), false, epoch1900, "",
         "<v>1.1574074074074073e-05</v>"},
        {"duration", CellValue::duration(Duration::fromMilliseconds(36 * 3'600'000)), false,
         epoch1900, "", "<v>1.5</v>"},
        {"whole duration", CellValue::duration(Duration::fromMilliseconds(2 * 86'400'000)), false,
         epoch1900, "", "<v>2</v>"},
        {"error", CellValue::error("#N/A"), false, epoch1900, " t=\"e\"", "<v>#N/A</v>"},
        {"empty error", CellValue::error(""), false, epoch1900, " t=\"e\"", "<v></v>"},
        {"text", CellValue::text("a<b"), false, epoch1900, " t=\"s\"", "<v>0</v>"},
        {"cached text", CellValue::text("a<b\x01"), true, epoch1900, " t=\"str\"",
         "<v>a&lt;b_x0001_</v>"},
        {"rich text", CellValue::richText({{"a", std::nullopt, std::nullopt}}), false, epoch1900,
         " t=\"s\"", "<v>0</v>"},
        {"cached rich text",
         CellValue::richText(
             {{"a&", std::nullopt, std::nullopt}, {"b", std::nullopt, std::nullopt}}),
         true, epoch1900, " t=\"str\"", "<v>a&amp;b</v>"},
        {"formula", CellValue::formula("1+2", SheetFormat::xlsx, CellValue::integer(3)), false,
         epoch1900, "", ""},
    };
    for (const Case &c : cases) {
        SharedStringTable strings;
        const CellValueXML xml =
            cellValueElementXML(c.value, c.epoch, strings, c.cached, std::nullopt);
        EXPECT_EQ(xml, (CellValueXML{c.type, c.element})) << c.label;
        // Only the t="s" form may add to the table. The size check catches a cached text that is
        // interned as well as written in place, which would leave an unused item.
        const bool interned = c.type == " t=\"s\"";
        EXPECT_EQ(strings.size(), interned ? 1u : 0u) << c.label;
    }
}

TEST(CellValueElementXML, SharedStringIndexesFollowFirstUse) {
    SharedStringTable strings;
    const std::optional<PhoneticText> noGuide;
    const auto guide = PhoneticText::fromText("a", "x", PhoneticText::Kind::hiragana,
                                              PhoneticText::Alignment::left, std::nullopt);
    // All calls go through one table, so each result shows what the earlier ones left there: "x"
    // gives 0 both times, but with a guide it becomes item 2, and as a run item 3.
    const auto index = [&](const CellValue &value, const std::optional<PhoneticText> &phonetic) {
        return cellValueElementXML(value, epoch1900, strings, false, phonetic).valueElement;
    };
    EXPECT_EQ(index(CellValue::text("x"), noGuide), "<v>0</v>");
    EXPECT_EQ(index(CellValue::text("y"), noGuide), "<v>1</v>");
    EXPECT_EQ(index(CellValue::text("x"), noGuide), "<v>0</v>");
    EXPECT_EQ(index(CellValue::text("x"), guide), "<v>2</v>");
    EXPECT_EQ(index(CellValue::richText({{"x", std::nullopt, std::nullopt}}), noGuide), "<v>3</v>");
}

TEST(RowStartTag, WritesStoredSettingsInOrder) {
    struct Case {
        const char *label;
        RowDimension dimension;
        std::string tag;
    };
    CellStyle bold;
    bold.font.bold = true;
    // A height that is not a number has no valid written form, so both ht and customHeight are
    // left out and the row tag stays plain.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // No height is set here, so the expected tag has no ht. The bold style is new to the registry
    // and gets index 1, after the default at 0; customFormat goes with it so that the row's style
    // takes effect.
    RowDimension everyFlag;
    everyFlag.hidden = true;
    everyFlag.outlineLevel = 2;
    everyFlag.collapsed = true;
    everyFlag.thickTop = true;
    everyFlag.thickBottom = true;
    everyFlag.style = bold;
    const std::vector<Case> cases = {
        {"height 15", withHeight(15.0), "<row r=\"7\" ht=\"15\" customHeight=\"1\">"},
        {"fractional height", withHeight(12.75), "<row r=\"7\" ht=\"12.75\" customHeight=\"1\">"},
        {"height that is not a number", withHeight(nan), "<row r=\"7\">"},
        {"every flag", everyFlag,
         "<row r=\"7\" hidden=\"1\" outlineLevel=\"2\" collapsed=\"1\" s=\"1\" "
         "customFormat=\"1\" thickTop=\"1\" thickBot=\"1\">"},
    };
    for (const Case &c : cases) {
        Table table;
        table.setRowDimensions({{7, c.dimension}});
        StyleRegistry registry;
        // Starts with a character already in place to show that the tag is appended and the
        // existing text kept.
        std::string out = "x";
        WorkbookWriter::rowStartTag(7, out, table, registry);
        EXPECT_EQ(out, "x" + c.tag) << c.label;
    }
    // A row without stored settings gets its number and nothing else.
    Table plain;
    StyleRegistry registry;
    std::string out;
    WorkbookWriter::rowStartTag(3, out, plain, registry);
    EXPECT_EQ(out, "<row r=\"3\">");
}

// The worksheet schema requires sheetData, so it is written even without rows.
TEST(WriteSheetData, EmptySheetKeepsBothTags) {
    EXPECT_EQ(writeRows(rowsOf(Table())), "<sheetData></sheetData>");
}

// A row is written when any of three sources mentions it: stored cells (2 and 5), settings (1, 3,
// 5 and 9) or metadata (2 and 4). Rows 6 to 8 appear in none and are skipped.
TEST(WriteSheetData, MergesCellRowsSettingRowsAndMetadataOnlyCells) {
    Table table;
    table.insertCell(valueCell(CellValue::integer(1)), 2, 2);
    table.insertCell(Cell(), 2, 4); // stored without value or style
    table.insertCell(valueCell(CellValue::integer(5)), 5, 1);
    RowDimension hidden;
    hidden.hidden = true;
    table.setRowDimensions(
        {{1, withHeight(20.0)}, {3, withHeight(15.0)}, {5, hidden}, {9, withHeight(8.5)}});

    WorkbookWriter::SheetRows rows = rowsOf(table);
    // Each entry holds the cm value and then the vm value, either of which may be absent. The one
    // at B5 has neither, so it must not create a cell.
    rows.cellMetadata = {{CellRef(2, 3), {"1", std::nullopt}},
                         {CellRef(2, 4), {std::nullopt, "2"}},
                         {CellRef(4, 2), {"3", "4"}},
                         {CellRef(5, 2), {std::nullopt, std::nullopt}}};
    // Picks the positions that have metadata but no stored cell. D2 is left out because the table
    // already holds a cell there, even an empty one; listing it would write it twice. The writer
    // takes this list ready-made from the rows.
    rows.metadataOnlyCells = WorkbookWriter::metadataOnlyCells(rows.table, rows.cellMetadata);
    EXPECT_EQ(rows.metadataOnlyCells, (std::vector<CellRef>{{2, 3}, {4, 2}}));

    EXPECT_EQ(writeRows(rows), "<sheetData>"
                               "<row r=\"1\" ht=\"20\" customHeight=\"1\"></row>"
                               "<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"C2\" cm=\"1\"/>"
                               "<c r=\"D2\" vm=\"2\"/></row>"
                               "<row r=\"3\" ht=\"15\" customHeight=\"1\"></row>"
                               "<row r=\"4\"><c r=\"B4\" cm=\"3\" vm=\"4\"/></row>"
                               "<row r=\"5\" hidden=\"1\"><c r=\"A5\"><v>5</v></c></row>"
                               "<row r=\"9\" ht=\"8.5\" customHeight=\"1\"></row>"
                               "</sheetData>");
}

// An absent s attribute means index 0 in the file format, so what may be left out depends on which
// style holds index 0, not on which style is the default.
TEST(WriteSheetData, StylesUseTheRegistryAndDefaultIndex) {
    CellStyle bold;
    bold.font.bold = true;
    Table table;
    table.setValue(CellValue::integer(1), 1, 1);
    table.setValue(CellValue::integer(2), 1, 2);
    table.setStyle(1, 2, [&](CellStyle &style) { style = bold; });
    // C1 has a style but no value and is still written, as an empty c element with its index.
    table.setStyle(1, 3, [&](CellStyle &style) { style = bold; });

    // The default style at index 0 is not written.
    EXPECT_EQ(writeRows(rowsOf(table)), "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
                                        "<c r=\"B1\" s=\"1\"><v>2</v></c><c r=\"C1\" s=\"1\"/>"
                                        "</row></sheetData>");

    // Source formats that put the default elsewhere make every unstyled cell, metadata-only
    // ones included, carry its index.
    zedaridev::StyleTables source;
    source.fills = {zedaridev::Fill::none(),
                    zedaridev::Fill(zedaridev::PatternFill{
                        zedaridev::PatternFill::PatternType::gray125, {}, {}})};
    // Bold takes index 0 and the default index 1, so the output is the reverse of the one above:
    // bold cells lose the attribute and unstyled cells gain s="1".
    source.cellXfs = {bold, CellStyle()};
    // Keeping the source's formats holds them at their own indexes, which is what puts the default
    // at 1.
    StyleRegistry registry(&source, /*keepSourceXfs=*/true);
    SharedStringTable strings;
    WarningSink warnings;
    WorkbookWriter::SheetRows rows = rowsOf(table);
    rows.cellMetadata = {{CellRef(1, 4), {"1", std::nullopt}}};
    // Filled in by hand, since D1 has metadata and no stored cell. It has no style of its own
    // either, so it has to name the default's index.
    rows.metadataOnlyCells = {CellRef(1, 4)};
    EXPECT_EQ(writeRows(rows, registry, strings, warnings).xml,
              "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\"><v>2</v></c>"
              "<c r=\"C1\"/><c r=\"D1\" s=\"1\" cm=\"1\"/></row></sheetData>");
}

// Covers both outcomes: a formula that is written with its cached value after it, and one that is
// dropped in favour of that value with a warning.
TEST(WriteSheetData, WritesFormulaCells) {
    struct Case {
        const char *label;
        CellValue value;
        std::string cell;
        std::string warning;
    };
    // When the formula is dropped, the cached value is written like any ordinary one, so "kept"
    // goes to the shared strings as t="s", while a cached text beside a formula is t="str".
    // Without a cached value only an empty cell remains, and the warning is still given. Formula
    // text in the xlsx dialect is written as it stands even when it could not be parsed.
    const std::vector<Case> cases = {
        {"cached text", CellValue::formula("A1&\"<\"", SheetFormat::xlsx, CellValue::text("x<")),
         "<c r=\"C3\" t=\"str\"><f>A1&amp;&quot;&lt;&quot;</f><v>x&lt;</v></c>", ""},
        {"cached number",
         CellValue::formula("SUM(A1:A2)", SheetFormat::xlsx, CellValue::integer(4)),
         "<c r=\"C3\"><f>SUM(A1:A2)</f><v>4</v></c>", ""},
        {"no cached value", CellValue::formula("1/0", SheetFormat::xlsx),
         "<c r=\"C3\"><f>1/0</f></c>", ""},
        {"cached error", CellValue::formula("1/0", SheetFormat::xlsx, CellValue::error("#DIV/0!")),
         "<c r=\"C3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>", ""},
        {"other dialect",
         CellValue::formula(FormulaExpr::unparsed("of:=[.A1]", SheetFormat::ods),
                            CellValue::text("kept")),
         "<c r=\"C3\" t=\"s\"><v>0</v></c>",
         "formula in ods dialect could not be translated; cached value written"},
        {"other dialect without cache",
         CellValue::formula(FormulaExpr::unparsed("of:=[.A1]", SheetFormat::ods)), "<c r=\"C3\"/>",
         "formula in ods dialect could not be translated; cached value written"},
        {"unparsed in the xlsx dialect",
         CellValue::formula(FormulaExpr::unparsed("A1+", SheetFormat::xlsx)),
         "<c r=\"C3\"><f>A1+</f></c>", ""},
        {"live data",
         CellValue::formula("stock(\"X\",\"price\")", SheetFormat::xlsx, CellValue::integer(12)),
         "<c r=\"C3\"><v>12</v></c>",
         "STOCK fetches live data and Excel has no such function; the cached value is written, "
         "the way Numbers itself exports it"},
    };
    for (const Case &c : cases) {
        Table table;
        table.insertCell(valueCell(c.value), 3, 3);
        StyleRegistry registry;
        SharedStringTable strings;
        WarningSink warnings;
        EXPECT_EQ(writeRows(rowsOf(table), registry, strings, warnings).xml,
                  "<sheetData><row r=\"3\">" + c.cell + "</row></sheetData>")
            << c.label;
        // A case without an expected warning must produce none at all; the checks below need
        // exactly one, so they are skipped.
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.warnings.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(warnings.warnings.size(), 1u) << c.label;
        const ConversionWarning &warning = warnings.warnings.front();
        EXPECT_EQ(warning.message, c.warning);
        EXPECT_EQ(warning.kind, ConversionWarning::Kind::degraded);
        EXPECT_EQ(warning.subject, ConversionWarning::Subject::formulas);
        // The sheet and cell let a reader of the warning find the formula that was replaced.
        EXPECT_EQ(warning.sheet, "Data");
        EXPECT_EQ(warning.location, CellRef(3, 3));
    }
}

// Only the cell at the start of a range carries the formula and its ref. C4 lies inside C3:C4 but
// is written as a plain value.
TEST(WriteSheetData, ArrayFormulasCarryTheirRange) {
    Table table;
    table.insertCell(valueCell(CellValue::formula("A1:A2*2", SheetFormat::xlsx, 2)), 3, 3);
    table.insertCell(valueCell(CellValue::formula("A1*2", SheetFormat::xlsx, 2)), 3, 5);
    table.insertCell(valueCell(CellValue::integer(4)), 4, 3);
    // Each entry maps the formula's cell to the range it fills. A range of one cell is written as
    // "E3", not "E3:E3".
    table.setArrayFormulas(
        {{CellRef(3, 3), CellRange(3, 3, 4, 3)}, {CellRef(3, 5), CellRange(3, 5, 3, 5)}});
    EXPECT_EQ(writeRows(rowsOf(table)),
              "<sheetData><row r=\"3\"><c r=\"C3\"><f t=\"array\" ref=\"C3:C4\">A1:A2*2</f>"
              "<v>2</v></c><c r=\"E3\"><f t=\"array\" ref=\"E3\">A1*2</f><v>2</v></c></row>"
              "<row r=\"4\"><c r=\"C4\"><v>4</v></c></row></sheetData>");
}

// The cells go in out of order, B1 before A1, yet "a" gets index 0: indexes follow the order of
// writing, not of insertion. A2 reuses index 1 from B1.
TEST(WriteSheetData, InternsTextsInRowThenColumnOrder) {
    Table table;
    table.insertCell(valueCell(CellValue::text("b")), 1, 2);
    table.insertCell(valueCell(CellValue::text("a")), 1, 1);
    table.insertCell(valueCell(CellValue::text("b")), 2, 1);
    // The same text as A1 but with a guide, so B2 gets an item of its own, index 2.
    Cell withGuide = valueCell(CellValue::text("a"));
    withGuide.setPhonetic(PhoneticText::fromText("x", "a", PhoneticText::Kind::hiragana,
                                                 PhoneticText::Alignment::left, std::nullopt));
    table.insertCell(withGuide, 2, 2);
    StyleRegistry registry;
    SharedStringTable strings;
    WarningSink warnings;
    EXPECT_EQ(writeRows(rowsOf(table), registry, strings, warnings).xml,
              "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
              "<c r=\"B1\" t=\"s\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c>"
              "<c r=\"B2\" t=\"s\"><v>2</v></c></row></sheetData>");
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings.value(0), CellValue::text("a"));
    EXPECT_NE(strings.phonetic(2), nullptr);
}

// The output is many times the threshold, so it has to leave in several pieces, and the checks at
// the start, middle and end show that none was lost or reordered.
TEST(WriteSheetData, HandsRowsOnInPiecesOfAtLeast64KiB) {
    Table table;
    for (std::int64_t row = 1; row <= 20'000; ++row)
        for (std::int64_t column = 1; column <= 4; ++column)
            table.insertCell(valueCell(CellValue::integer(row * column)), row, column);
    // Column 16,384 is XFD, the last one Excel has, so this also checks three-letter column names.
    table.insertCell(valueCell(CellValue::integer(1)), 20'001, 16'384);
    StyleRegistry registry;
    SharedStringTable strings;
    WarningSink warnings;
    const Written written = writeRows(rowsOf(table), registry, strings, warnings);
    ASSERT_GT(written.pieceSizes.size(), 2u);
    // The last piece is left out, because flush hands on whatever remains, however little. The
    // assertion above makes sure there are pieces to compare.
    for (std::size_t i = 0; i + 1 < written.pieceSizes.size(); ++i)
        EXPECT_GE(written.pieceSizes[i], PieceBuffer::threshold) << i;
    EXPECT_TRUE(written.xml.starts_with("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"));
    EXPECT_TRUE(
        written.xml.ends_with("<row r=\"20001\"><c r=\"XFD20001\"><v>1</v></c></row></sheetData>"));
    // Looks at a row deep inside the output, where pieces are joined: row 12345 has 12345 × 2 =
    // 24690 in column B.
    EXPECT_NE(written.xml.find("<row r=\"12345\"><c r=\"A12345\"><v>12345</v></c><c r=\"B12345\">"
                               "<v>24690</v></c>"),
              std::string::npos);
}

TEST(WriteSheetData, SinkFailurePassesThrough) {
    Table table;
    // Enough rows to pass the threshold, so the sink is called while writeSheetData is still
    // running. With a small table the bytes would stay in the buffer and nothing would be thrown,
    // as this test never flushes.
    for (std::int64_t row = 1; row <= 20'000; ++row)
        table.insertCell(valueCell(CellValue::integer(row)), row, 1);
    StyleRegistry registry;
    SharedStringTable strings;
    WarningSink warnings;
    // The sink throws on its first piece, and the exception must reach the caller with its type
    // intact, so that a failed write is not taken for a finished one.
    PieceBuffer buffer([](std::span<const std::uint8_t>) { throw std::runtime_error("full"); });
    EXPECT_THROW(WorkbookWriter::writeSheetData(rowsOf(table), registry, strings, warnings, buffer),
                 std::runtime_error);
}

} // namespace
} // namespace dovevadaz
