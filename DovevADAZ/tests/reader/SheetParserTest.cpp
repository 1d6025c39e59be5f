/*
 * Feeds short worksheet XML snippets to SheetParser and checks the cells, formulas, row settings
 * and kept fragments that come out. Most tests hand a body to readCells or parseSheetPart, which
 * wrap it in a worksheet root, run the parser and return a ParsedSheet snapshot to compare
 * against. A read that fails partway still yields a snapshot, with the error as a sentence and the
 * cells stored up to that point. The style table and shared strings are built once and shared by
 * those reads, so the indexes used in the snippets refer to the fixtures defined first.
 */
#include "DovevADAZ/reader/SheetParser.h"

#include "DovevADAZ/tests/reader/PieceSource.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/codec/CellBudget.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::Decimal;
using zedaridev::SAXDriver;
using zedaridev::SheetFormat;

// The root tag is left open, so whoever uses it must append the body and the closing tag. Prefix r
// is declared here because bodies such as the drawing and tablePart ones carry r:id, which would
// otherwise be an undeclared prefix.
constexpr std::string_view worksheetStart =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";

/// Cell formats: 0 default, 1 a date format, 2 a duration format, 3 bold, 4 the default again.
std::shared_ptr<StylesParser> parserStyles() {
    // Number formats 14 and 46 are built into the file format, so the part needs no numFmts
    // element. Format 3 is bold because its fontId points at the second font, and format 4 repeats
    // format 0 to show that an equal format counts as no style.
    auto styles = std::make_shared<StylesParser>();
    const std::string part =
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<fonts count="2"><font><sz val="11"/><color theme="1"/><name val="Calibri"/>)"
        R"(<family val="2"/><scheme val="minor"/></font>)"
        R"(<font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
        R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
        R"(<borders count="1"><border/></borders>)"
        R"(<cellXfs count="5"><xf numFmtId="0" fontId="0"/><xf numFmtId="14" fontId="0"/>)"
        R"(<xf numFmtId="46" fontId="0"/><xf numFmtId="0" fontId="1"/>)"
        R"(<xf numFmtId="0" fontId="0"/></cellXfs></styleSheet>)";
    SAXDriver::parseData(part, "xl/styles.xml", *styles);
    // Runs after the whole part is parsed and before a SheetParser gets the styles, since the
    // lookups are built from the finished tables.
    styles->prepareLookups();
    return styles;
}

// Four entries, so the valid shared string indexes are 0 to 3 and index 4 is the first one past
// the end.
std::vector<CellValue> fixtureStrings() {
    return {CellValue::text("zero"), CellValue::text("one"), CellValue::text("two"),
            CellValue::text("three")};
}

// What is left of a read once the parser is gone. It owns the sheet, so tests can look at it after
// the helper has returned.
struct ParsedSheet {
    zedaridev::Sheet sheet{"Sheet1"};
    std::string error = "(no error)";
    bool stoppedAtCellLimit = false;
    // Counts c elements dropped because their column lies beyond XFD.
    std::int64_t cellsPastSheetEnd = 0;

    const zedaridev::Table &table() const { return sheet.primaryTable(); }
    // Null when nothing is stored at the address. Use this rather than value() to tell a stored
    // blank cell from a missing one, because value() is empty for both.
    const zedaridev::Cell *cell(std::string_view a1) const {
        return table().storedCellAtAddress(a1);
    }
    std::optional<CellValue> value(std::string_view a1) const { return table().valueAtAddress(a1); }
    /// The formula text of the cell, or "(none)".
    std::string formula(std::string_view a1) const {
        const std::optional<CellValue> v = value(a1);
        if (!v || v->kind() != CellValue::Kind::formula)
            return "(none)";
        // The expression is written back to text, so a shared formula shows up as moved to this
        // cell, not as its master wrote it.
        return v->formulaExpression()->text(SheetFormat::xlsx);
    }
};

struct ParseOptions {
    // When set, formulas are dropped and cells keep the cached results from their v elements.
    bool dataOnly = false;
    // Null means the read runs without a cell limit. The test keeps its own reference so that it
    // can check the remaining allowance afterwards.
    std::shared_ptr<zedaridev::CellBudget> budget;
};

/// Reads a worksheet whose root holds `body`, fed in pieces of 7 bytes so that every construct
/// also meets a piece boundary.
ParsedSheet parseSheetPart(const std::string &body, const ParseOptions &options = {}) {
    // Static so that the raw styles pointer handed to the parser stays valid, and so that the
    // style part is parsed once rather than for every case.
    static const std::shared_ptr<StylesParser> styles = parserStyles();
    static const std::vector<CellValue> strings = fixtureStrings();
    SheetParser parser("Sheet1", strings, {}, styles.get(), zedaridev::DateEpoch::system1900(),
                       options.dataOnly, {});
    parser.setBudget(options.budget.get());
    ParsedSheet read;
    // Parsing runs inside this wrapper so that a thrown error becomes a sentence in the result.
    // Without it, the tests that expect a stopped read could not go on to check the cells read
    // before the stop.
    read.error = zedaridev::testsupport::sheetErrorSentence([&] {
        SAXDriver::parseStream(
            testsupport::piecesOf(std::string(worksheetStart) + body + "</worksheet>", 7),
            "xl/worksheets/sheet1.xml", parser);
    });
    // Called after failed reads too, so a partial sheet is completed the same way as a full one.
    // The flag and the count are then copied before the sheet is taken out of the parser.
    parser.finish();
    read.stoppedAtCellLimit = parser.stoppedAtCellLimit();
    read.cellsPastSheetEnd = parser.cellsPastSheetEnd();
    read.sheet = parser.takeSheet();
    return read;
}

// Puts the text straight inside sheetData. It does not add row elements, which lets a test place a
// c element outside any row.
ParsedSheet readCells(const std::string &rows, const ParseOptions &options = {}) {
    return parseSheetPart("<sheetData>" + rows + "</sheetData>", options);
}

// The text must be a readable decimal, since the parse result is dereferenced without a check.
CellValue decimalNumber(std::string_view text) {
    return CellValue::number(*Decimal::parse(text));
}

TEST(SheetParserValues, TypedValuesByCellType) {
    struct Case {
        std::string_view name;
        std::string cell; // one `c` element at A1
        // Empty means the cell is stored but has no value, which is how unreadable content is
        // expected to end up.
        std::optional<CellValue> expected;
    };
    // Whitespace rules differ by type: a shared string index may have spaces around it but not a
    // line break, while numbers accept line breaks and a boolean accepts a leading tab. For
    // booleans, the text true gives false and 1 gives true. Too large and too small also differ:
    // 1e400 leaves no value, but 1e-500 becomes 0. Under the date format, serial 45000 is 15 March
    // 2023 in the 1900 system; under the duration format, 1.5 days is 36 hours, or 129,600,000
    // milliseconds.
    const std::vector<Case> cases = {
        {"shared string between spaces", R"(<c r="A1" t="s"><v> 3 </v></c>)",
         CellValue::text("three")},
        {"shared string -1", R"(<c r="A1" t="s"><v>-1</v></c>)", std::nullopt},
        {"shared string 3.0", R"(<c r="A1" t="s"><v>3.0</v></c>)", std::nullopt},
        {"shared string past the table", R"(<c r="A1" t="s"><v>4</v></c>)", std::nullopt},
        {"shared string before a line break", "<c r=\"A1\" t=\"s\"><v>3\n</v></c>", std::nullopt},
        {"shared string empty", R"(<c r="A1" t="s"><v></v></c>)", std::nullopt},
        {"boolean true text", R"(<c r="A1" t="b"><v>true</v></c>)", CellValue::boolean(false)},
        {"boolean 1", R"(<c r="A1" t="b"><v>1</v></c>)", CellValue::boolean(true)},
        {"boolean 1 with a tab", "<c r=\"A1\" t=\"b\"><v>\t1</v></c>", CellValue::boolean(true)},
        {"boolean empty", R"(<c r="A1" t="b"/>)", CellValue::boolean(false)},
        {"str without v", R"(<c r="A1" t="str"/>)", CellValue::text("")},
        {"str kept as written", R"(<c r="A1" t="str"><v> a_x000D_ </v></c>)",
         CellValue::text(" a_x000D_ ")},
        {"error", R"(<c r="A1" t="e"><v>#N/A</v></c>)", CellValue::error("#N/A")},
        {"ISO date", R"(<c r="A1" t="d"><v>2024-02-29</v></c>)",
         CellValue::date(zedaridev::CivilDate::fromFields(2024, 2, 29))},
        {"ISO date unreadable", R"(<c r="A1" t="d"><v>yesterday</v></c>)", std::nullopt},
        {"integer", R"(<c r="A1"><v>12</v></c>)", CellValue::integer(12)},
        {"negative integer", R"(<c r="A1"><v>-7</v></c>)", CellValue::integer(-7)},
        {"integer with plus and zeros", R"(<c r="A1"><v>+007</v></c>)", CellValue::integer(7)},
        {"integer past 64 bits", R"(<c r="A1"><v>99999999999999999999</v></c>)",
         decimalNumber("99999999999999999999")},
        {"exponent", R"(<c r="A1"><v>1e3</v></c>)", decimalNumber("1000")},
        {"one tenth exactly", R"(<c r="A1"><v>0.1</v></c>)", decimalNumber("0.1")},
        {"number between line breaks", "<c r=\"A1\"><v>\n2.5\n</v></c>", decimalNumber("2.5")},
        {"past the double range", R"(<c r="A1"><v>1e400</v></c>)", std::nullopt},
        {"below the decimal range", R"(<c r="A1"><v>1e-500</v></c>)", decimalNumber("0")},
        {"not a number", R"(<c r="A1"><v>abc</v></c>)", std::nullopt},
        {"unknown type reads as a number", R"(<c r="A1" t="x"><v>4</v></c>)",
         CellValue::integer(4)},
        {"serial under a date format", R"(<c r="A1" s="1"><v>45000</v></c>)",
         CellValue::date(zedaridev::CivilDate::fromFields(2023, 3, 15))},
        {"serial under a duration format", R"(<c r="A1" s="2"><v>1.5</v></c>)",
         CellValue::duration(zedaridev::Duration::fromMilliseconds(36 * 3'600'000))},
        {"no number under a date format", R"(<c r="A1" s="1"><v>x</v></c>)", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedSheet read = readCells("<row r=\"1\">" + c.cell + "</row>");
        // Bad content in a single cell must not stop the read, so even the unreadable cases expect
        // no error.
        EXPECT_EQ(read.error, "(no error)");
        ASSERT_NE(read.cell("A1"), nullptr) << "a c element always gives a stored cell";
        EXPECT_EQ(read.value("A1"), c.expected);
    }
}

TEST(SheetParserCells, AddressesRowsAndStyles) {
    // The snippets mix explicit, missing and unreadable addresses to pin down how the current
    // position moves. The empty row 7 still advances it, so the next row without a number is 8.
    // Lower case and dollar signs are accepted, as in a8 and $B$12.
    const ParsedSheet read = readCells(
        R"(<row r="2"><c r="B2"/><c r="C2" s="3"/><c r="D2" s="4"/><c r="E2" s="99"/></row>)"
        R"(<row r="5"><c r="C5"><v>1</v></c><c><v>2</v></c><c r="A0"><v>3</v></c></row>)"
        R"(<row r="7"/><row><c r="a8"><v>4</v></c></row><row r="9.0"><c><v>5</v></c></row>)"
        R"(<row r="11"><c r="$B$12"><v>6</v></c><c><v>7</v></c></row>)");
    EXPECT_EQ(read.error, "(no error)");
    const zedaridev::Table &table = read.table();

    ASSERT_NE(read.cell("B2"), nullptr);
    EXPECT_EQ(read.value("B2"), std::nullopt);
    // A null style reference stands for the default format. B2 has no s attribute, D2 names a
    // format equal to the default and E2 names an index past the five formats, and all three end
    // up the same.
    EXPECT_EQ(read.cell("B2")->styleRef(), nullptr);
    ASSERT_NE(read.cell("C2"), nullptr);
    EXPECT_TRUE(read.cell("C2")->style().font.bold);
    EXPECT_EQ(read.cell("D2")->styleRef(), nullptr) << "a format equal to the default";
    EXPECT_EQ(read.cell("E2")->styleRef(), nullptr) << "an unknown format index";

    EXPECT_EQ(read.value("C5"), CellValue::integer(1));
    EXPECT_EQ(read.value("D5"), CellValue::integer(2)) << "no r: the next column";
    EXPECT_EQ(read.value("E5"), CellValue::integer(3)) << "unreadable r: the next column";
    EXPECT_EQ(read.value("A8"), CellValue::integer(4)) << "a row without r follows row 7";
    EXPECT_EQ(read.value("A9"), CellValue::integer(5)) << "row 9.0 is row 9";
    // The cell sits in a row numbered 11 but names row 12. The cell after it has no address and
    // continues from there, landing in C12 rather than C11.
    EXPECT_EQ(read.value("B12"), CellValue::integer(6)) << "the cell's own row wins";
    EXPECT_EQ(read.value("C12"), CellValue::integer(7));
    // Four cells in row 2, three in row 5, one each in rows 8 and 9, and two in row 12 make 11.
    // The blank cells of row 2 are included.
    EXPECT_EQ(table.storedCellCount(), 11u);
    EXPECT_EQ(table.nextAppendRow(), 13) << "after sheetData: below the last used row";
}

TEST(SheetParserCells, RowSettingsAndMetadata) {
    const ParsedSheet read =
        readCells(R"(<row r="1" spans="1:2" customHeight="1" ht="30"><c r="A1" cm="1"/></row>)"
                  R"(<row r="2" hidden="1" outlineLevel="2" collapsed="true" thickBot="1"/>)"
                  R"(<row r="3" ht="x" s="0" customFormat="1"/><row r="4" s="3"/>)"
                  R"(<row r="5" spans="1:1"><c r="B5" vm="7"/></row>)");
    const auto &rows = read.table().rowDimensions();
    // Rows 1, 2 and 4 are stored. Row 3 has an unreadable height and the default style, and row 5
    // has nothing but spans, so neither holds a setting worth an entry.
    ASSERT_EQ(rows.size(), 3u) << "default rows are not stored";
    EXPECT_EQ(rows.at(1).height, 30.0);
    EXPECT_TRUE(rows.at(2).hidden);
    EXPECT_EQ(rows.at(2).outlineLevel, 2);
    EXPECT_TRUE(rows.at(2).collapsed);
    EXPECT_TRUE(rows.at(2).thickBottom);
    EXPECT_FALSE(rows.at(2).thickTop);
    // Row 4 has s="3" without customFormat, so the style index alone is enough to give the row a
    // style.
    ASSERT_TRUE(rows.at(4).style.has_value());
    EXPECT_TRUE(rows.at(4).style->font.bold);

    const auto &metadata = read.table().xlsxCellMetadata();
    // The keys are row then column, so CellRef(5, 2) is B5. Attribute cm lands in the cell field
    // and vm in the value field, both kept as text. B5 lies outside the spans of its row, which
    // does not stop it from being read.
    ASSERT_EQ(metadata.size(), 2u);
    EXPECT_EQ(metadata.at(CellRef(1, 1)).cell, std::optional<std::string>("1"));
    EXPECT_EQ(metadata.at(CellRef(1, 1)).value, std::nullopt);
    EXPECT_EQ(metadata.at(CellRef(5, 2)).value, std::optional<std::string>("7"));
}

TEST(SheetParserCells, RowNumberOutsideTheSheetStopsTheRead) {
    // The sheet ends at row 1048576, so 1048577 is the first number too high. A fraction such as
    // 2.5 is refused, although 9.0 is accepted elsewhere because it is whole.
    for (const std::string_view bad : {"0", "abc", "1048577", "2.5"}) {
        SCOPED_TRACE(bad);
        const ParsedSheet read = readCells(R"(<row r="1"><c r="A1"><v>1</v></c></row><row r=")"
                                           + std::string(bad) + R"("><c><v>2</v></c></row>)");
        EXPECT_EQ(read.error, zedaridev::SheetError::malformedPart(
                                  "worksheet", "invalid row number " + std::string(bad))
                                  .what());
        // The row before the bad one survives, and the cell inside the bad row is not stored.
        EXPECT_EQ(read.value("A1"), CellValue::integer(1));
        EXPECT_EQ(read.table().storedCellCount(), 1u);
    }
}

TEST(SheetParserCells, CellWithoutPlaceIsDropped) {
    // Before any row there is no row to put an address-less cell in; past XFD no column. The
    // grid once reached to ZZZ here, so XFE1 was kept and written back into an invalid sheet.
    const ParsedSheet read =
        readCells(R"(<c><v>1</v></c><row r="1"><c r="XFD1"><v>2</v></c><c><v>3</v></c>)"
                  R"(<c r="ZZZ1"><v>4</v></c><c r="XFE1"/></row>)");
    EXPECT_EQ(read.error, "(no error)");
    // Five c elements go in and one is stored, at XFD1, the last column.
    EXPECT_EQ(read.table().storedCellCount(), 1u);
    EXPECT_EQ(read.table().value(1, CellRef::columnLimit), CellValue::integer(2));
    // The three are the address-less cell after XFD1, ZZZ1 and XFE1. The cell before any row is
    // dropped too but is not counted, since it has no position past the end.
    EXPECT_EQ(read.cellsPastSheetEnd, 3);
}

TEST(SheetParserStrings, InlineStrings) {
    zedaridev::Font boldRun;
    boldRun.bold = true;
    struct Case {
        std::string_view name;
        std::string content;
        CellValue expected;
    };
    // The result is plain text until some run has an rPr, even an empty one; then the whole string
    // becomes rich text. A run with an empty rPr gets a default Font, whereas a run without rPr,
    // or a t directly under is, gets no font at all. Text inside rPh is left out of the value in
    // either form.
    const std::vector<Case> cases = {
        {"plain t", "<is><t>hello</t></is>", CellValue::text("hello")},
        {"empty", "<is/>", CellValue::text("")},
        {"runs without properties", "<is><r><t>a</t></r><r><t>b</t></r></is>",
         CellValue::text("ab")},
        {"an empty rPr makes rich text", "<is><r><rPr/><t>a</t></r><r><t>b</t></r></is>",
         CellValue::richText(
             {{"a", zedaridev::Font{}, std::nullopt}, {"b", std::nullopt, std::nullopt}})},
        {"phonetic reading is not text",
         R"(<is><t>base</t><rPh sb="0" eb="1"><t>yomi</t></rPh></is>)", CellValue::text("base")},
        {"a direct t beside runs keeps its place",
         "<is><t>kept </t><r><rPr><b/></rPr><t>x</t></r><t> too</t></is>",
         CellValue::richText({{"kept ", std::nullopt, std::nullopt},
                              {"x", boldRun, std::nullopt},
                              {" too", std::nullopt, std::nullopt}})},
        {"a direct t beside plain runs joins them", "<is><t>a</t><r><t>b</t></r><t>c</t></is>",
         CellValue::text("abc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedSheet read =
            readCells(R"(<row r="1"><c r="A1" t="inlineStr">)" + c.content + "</c></row>");
        EXPECT_EQ(read.value("A1"), c.expected);
    }
    // Goes through the run list itself to check that font properties are read from rPr, including
    // a size.
    const ParsedSheet bold = readCells(R"(<row r="1"><c r="A1" t="inlineStr"><is><r><rPr><b/>)"
                                       R"(<sz val="9"/></rPr><t>x</t></r></is></c></row>)");
    const std::optional<CellValue> value = bold.value("A1");
    ASSERT_TRUE(value);
    ASSERT_EQ(value->runs().size(), 1u);
    ASSERT_TRUE(value->runs()[0].font);
    EXPECT_TRUE(value->runs()[0].font->bold);
    EXPECT_EQ(value->runs()[0].font->size, 9.0);

    // The reading left out of the text is not lost: it is kept on the cell, apart from its value.
    const ParsedSheet phonetic =
        readCells(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>base</t>)"
                  R"(<rPh sb="0" eb="2"><t>yomi</t></rPh></is></c></row>)");
    ASSERT_NE(phonetic.cell("A1"), nullptr);
    ASSERT_TRUE(phonetic.cell("A1")->phonetic());
    ASSERT_EQ(phonetic.cell("A1")->phonetic()->runs.size(), 1u);
    EXPECT_EQ(phonetic.cell("A1")->phonetic()->runs[0].text, "yomi");
}

// Before, an inline-string cell without an `is` took the runs and phonetic guide of the inline
// string before it.
TEST(SheetParserStrings, InlineStringCellWithoutStringTakesNothingFromTheCellBefore) {
    const ParsedSheet read = readCells(
        R"(<row r="1"><c r="A1" t="inlineStr"><is><r><rPr><b/></rPr><t>x</t></r>)"
        R"(<rPh sb="0" eb="1"><t>yomi</t></rPh></is></c><c r="B1" t="inlineStr"/></row>)");
    ASSERT_NE(read.cell("A1"), nullptr);
    EXPECT_TRUE(read.cell("A1")->phonetic());
    ASSERT_NE(read.cell("B1"), nullptr);
    // Without an is element the cell still has type inlineStr, so its value is an empty string
    // rather than no value.
    EXPECT_EQ(read.value("B1"), CellValue::text(""));
    EXPECT_FALSE(read.cell("B1")->phonetic());
}

TEST(SheetParserFormulas, SharedAndArrayFormulas) {
    struct Case {
        std::string_view name;
        std::string rows;
        std::string_view address;
        std::string expectedFormula; // "(none)" when the cell holds no formula
        std::optional<CellValue> expectedResult;
    };
    // A dependant's formula is the master's, moved by the distance between the two cells. From B2
    // to D5 that is two columns and three rows, so A$1 becomes C$1 and $A1 becomes $A4, while $A$1
    // stays. From B2 to B1 it is one row up, which takes A1 off the sheet and gives #REF!; one
    // lost end turns a whole range into #REF!. Masters are looked up in reading order, so a
    // dependant met before its master finds none, and a later master with the same si replaces the
    // earlier one.
    const std::vector<Case> cases = {
        {"dependant below its master",
         R"(<row r="2"><c r="B2"><f t="shared" ref="B2:B3" si="0">A1+1</f><v>2</v></c></row>)"
         R"(<row r="3"><c r="B3"><f t="shared" si="0"/><v>3</v></c></row>)",
         "B3", "A2+1", CellValue::integer(3)},
        {"dependant above its master gets #REF!",
         R"(<row r="1"><c r="C1"><v>0</v></c></row>)"
         R"(<row r="2"><c r="B2"><f t="shared" si="0">A1+1</f></c></row>)"
         R"(<row r="3"><c r="B1"><f t="shared" si="0"/></c></row>)",
         "B1", "#REF!+1", std::nullopt},
        {"absolute references never move",
         R"(<row r="2"><c r="B2"><f t="shared" si="4">$A$1*A$1+$A1</f></c>)"
         R"(<c r="D5"><f t="shared" si="4"/></c></row>)",
         "D5", "$A$1*C$1+$A4", std::nullopt},
        {"a range with an end off the sheet",
         R"(<row r="2"><c r="B2"><f t="shared" si="1">SUM(A1:A2)</f></c>)"
         R"(<c r="B1"><f t="shared" si="1"/></c></row>)",
         "B1", "SUM(#REF!)", std::nullopt},
        {"whole rows and columns move",
         R"(<row r="1"><c r="A1"><f t="shared" si="2">SUM(B:B,2:2)</f></c>)"
         R"(<c r="B3"><f t="shared" si="2"/></c></row>)",
         "B3", "SUM(C:C,4:4)", std::nullopt},
        {"other sheets move too",
         R"(<row r="1"><c r="A1"><f t="shared" si="0">Data!A1</f></c>)"
         R"(<c r="A2"><f t="shared" si="0"/></c></row>)",
         "A2", "Data!A2", std::nullopt},
        {"dependant before its master keeps its cached value",
         R"(<row r="1"><c r="A1"><f t="shared" si="0"/><v>5</v></c>)"
         R"(<c r="A2"><f t="shared" si="0">B1</f></c></row>)",
         "A1", "(none)", CellValue::integer(5)},
        {"unknown si keeps its cached value",
         R"(<row r="1"><c r="A1"><f t="shared" si="0">B1</f></c>)"
         R"(<c r="A2"><f t="shared" si="9"/><v>6</v></c></row>)",
         "A2", "(none)", CellValue::integer(6)},
        {"a second master with the same si wins",
         R"(<row r="1"><c r="A1"><f t="shared" si="0">B1</f></c>)"
         R"(<c r="A2"><f t="shared" si="0">C2*2</f></c><c r="A3"><f t="shared" si="0"/></c></row>)",
         "A3", "C3*2", std::nullopt},
        {"unreadable formula kept as text",
         R"(<row r="1"><c r="A1"><f>SUM(((</f><v>1</v></c></row>)", "A1", "SUM(((",
         CellValue::integer(1)},
        {"data table formula reads as a normal formula",
         R"(<row r="1"><c r="A1"><f t="dataTable" ref="A1:A2">B1</f></c></row>)", "A1", "B1",
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedSheet read = readCells(c.rows);
        EXPECT_EQ(read.formula(c.address), c.expectedFormula);
        const std::optional<CellValue> value = read.value(c.address);
        // A missing value is acceptable just where no result is expected; otherwise the test stops
        // here.
        ASSERT_TRUE(value || !c.expectedResult);
        if (value) {
            // For a formula this compares the cached result. For a cell that lost its formula it
            // compares the plain value, so both kinds of case share one check.
            EXPECT_EQ(value->resultValue(), c.expectedResult);
        }
    }

    const ParsedSheet array =
        readCells(R"(<row r="1"><c r="A1"><f t="array" ref="A1:A3">B1:B3*2</f><v>2</v></c>)"
                  R"(<c r="C1"><f t="array" ref="bad">1</f></c></row>)");
    // The map goes from the cell holding the formula to the area it fills, given as first row,
    // first column, last row, last column: A1:A3 is 1, 1, 3, 1. C1 has an unreadable ref and gets
    // no entry.
    const std::map<CellRef, zedaridev::CellRange> expected = {
        {CellRef(1, 1), zedaridev::CellRange(1, 1, 3, 1)}};
    EXPECT_EQ(array.table().arrayFormulas(), expected);
    EXPECT_EQ(array.formula("A1"), "B1:B3*2");
}

TEST(SheetParserFormulas, DataOnlyKeepsCachedValues) {
    const ParsedSheet read =
        readCells(R"(<row r="1"><c r="A1"><f t="array" ref="A1:A3">B1:B3*2</f><v>2</v></c>)"
                  R"(<c r="B1"><f t="shared" si="0">C1</f><v>x</v></c>)"
                  R"(<c r="C1" t="str"><f t="shared" si="0"/><v>x</v></c></row>)",
                  ParseOptions{.dataOnly = true, .budget = nullptr});
    EXPECT_EQ(read.value("A1"), CellValue::integer(2));
    // The cached x is not a number and the cell has no t attribute, so no value remains. C1 holds
    // the same x but is typed str, which keeps it as text.
    EXPECT_EQ(read.value("B1"), std::nullopt);
    EXPECT_EQ(read.value("C1"), CellValue::text("x"));
    // The area is not recorded either, since there is no formula left for it to belong to.
    EXPECT_TRUE(read.table().arrayFormulas().empty());
}

TEST(SheetParserBudget, StopsAtTheCellLimit) {
    // Twelve rows with one cell each, two more than the first budget allows. Each value equals its
    // row number, so A10 holding 10 shows that the last allowed cell was stored whole.
    std::string rows;
    for (int r = 1; r <= 12; ++r)
        rows +=
            "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
    auto budget = zedaridev::CellBudget::create(10);
    const ParsedSheet read =
        parseSheetPart("<sheetData>" + rows + "</sheetData><drawing r:id=\"rId1\"/>",
                       ParseOptions{.dataOnly = false, .budget = budget});
    // The stop is reported both as an error and through this flag, so a caller can tell reaching
    // the limit from a malformed part.
    EXPECT_TRUE(read.stoppedAtCellLimit);
    EXPECT_EQ(read.error,
              zedaridev::SheetError::invalidWorkbook("the cell limit was reached").what());
    EXPECT_EQ(read.table().storedCellCount(), 10u);
    EXPECT_EQ(read.value("A10"), CellValue::integer(10));
    EXPECT_TRUE(read.sheet.preserved.read().fragments.empty()) << "nothing after the stop is read";
    EXPECT_EQ(budget->remaining(), 0);

    // A budget that is not exhausted leaves the unused allowance with the parser.
    auto roomy = zedaridev::CellBudget::create(100);
    // The parser is built here by hand because the check below needs it alive; parseSheetPart
    // returns no more than the sheet and a few results.
    const std::shared_ptr<StylesParser> styles = parserStyles();
    SheetParser parser("S", {}, {}, styles.get(), zedaridev::DateEpoch::system1900(), false, {});
    parser.setBudget(roomy.get());
    SAXDriver::parseData(std::string(worksheetStart) + "<sheetData>" + rows
                             + "</sheetData></worksheet>",
                         "sheet.xml", parser);
    EXPECT_FALSE(parser.stoppedAtCellLimit());
    // Allowance still held by the parser, the 12 cells stored and what is left in the budget must
    // add up to the 100 granted. The sum holds whatever the size of the share the parser draws at
    // a time, so the test does not depend on it.
    EXPECT_EQ(parser.allowance() + 12 + roomy->remaining(), 100);
}

TEST(SheetParserFragments, KeepsUndeliveredRootChildrenInOrder) {
    const std::string calc = R"(<sheetCalcPr fullCalcOnLoad="1"/>)";
    const std::string ignored =
        R"(<ignoredErrors><ignoredError sqref="A1" numberStoredAsText="1"/></ignoredErrors>)";
    const std::string ext =
        R"(<extLst><ext uri="{X}"><x14:any xmlns:x14="urn:x"><c r="Z9"><v>1</v></c></x14:any>)"
        R"(</ext></extLst>)";
    const ParsedSheet read = parseSheetPart(
        R"(<sheetPr><tabColor rgb="FF0000FF"/></sheetPr>)" + calc
        + R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"
          R"(</sheetData>)"
        + ignored + R"(<tableParts count="1"><tablePart r:id="rId2"/>)" + R"(</tableParts>)" + ext);
    EXPECT_EQ(read.error, "(no error)");
    // Each fragment pairs the element name with its source text, which must match exactly even
    // though the input arrives in 7-byte pieces. The sheetPr, sheetData and tableParts elements
    // are absent from the list, and the order is that of the document, across both sides of
    // sheetData.
    const std::vector<zedaridev::XMLFragment> expected = {
        {"sheetCalcPr", calc}, {"ignoredErrors", ignored}, {"extLst", ext}};
    EXPECT_EQ(read.sheet.preserved.read().fragments, expected);
    EXPECT_EQ(read.table().storedCellCount(), 1u) << "cells inside a kept fragment are not read";
}

TEST(SheetParserFragments, PhoneticRunOutsideAnInlineStringIsSkipped) {
    const ParsedSheet read =
        readCells(R"(<row r="1"><c r="A1" t="str"><v>a</v><rPh><t>b</t></rPh></c>)"
                  R"(</row>)");
    // The t inside the stray rPh must not be added to the value, which would otherwise read ab.
    EXPECT_EQ(read.value("A1"), CellValue::text("a"));
}

} // namespace
} // namespace dovevadaz
