/*
 * Tests the XLSX row reader on small packages built in memory. The fixtures turn row markup into a
 * complete package, rowsOf() opens it, reads it in both delivery styles and renders the rows as
 * one line of text, and most row tests compare that line with an expected one. Other tests use the
 * reader or its sheet parser directly to see where a walk stops, which errors it raises and how
 * much input it takes. The last groups cover opening: fallbacks, inputs that are refused, damaged
 * archive entries and the codec entry points.
 */
#include "DovevADAZ/streaming/XLSXStreamingReader.h"

#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/streaming/StreamingSheetParser.h"
#include "DovevADAZ/tests/reader/TestPackage.h"
#include "DovevADAZ/tests/streaming/StreamingRows.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/streaming/StreamingReader.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dovevadaz {
namespace {

using testsupport::mainNamespace;
using testsupport::relationshipsXML;
using testsupport::storedPackage;
using zedaridev::ByteBuffer;
using zedaridev::CellValue;
using zedaridev::SheetError;
using zedaridev::StreamedRow;
using zedaridev::StreamingReadOptions;
using zedaridev::testsupport::sheetErrorSentence;

// ---- Fixtures ----

/// Cell formats: 0 plain, 1 a date (built-in 14), 2 a duration (built-in 46, [h]:mm:ss), 3 bold.
const std::string stylesPart =
    "<styleSheet xmlns=\"" + mainNamespace
    + "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/>"
      "<sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><fills count=\"1\"><fill>"
      "<patternFill patternType=\"none\"/></fill></fills><borders count=\"1\"><border/></borders>"
      "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"14\" fontId=\"0\" "
      "applyNumberFormat=\"1\"/><xf numFmtId=\"46\" fontId=\"0\" applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"0\" fontId=\"1\" applyFont=\"1\"/></cellXfs></styleSheet>";

// Four entries, so the valid indexes are 0 to 3. The tests use index 4 as the first one past the
// end.
const std::string sharedStringsPart = "<sst xmlns=\"" + mainNamespace
                                      + "\"><si><t>zero</t></si><si><t>one</t></si><si><t>two"
                                        "</t></si><si><t>three</t></si></sst>";

const std::string packageRels = relationshipsXML({{"rId1", "officeDocument", "xl/workbook.xml"}});

// One worksheet of a test package: the name listed in the workbook and the complete XML of its
// part.
struct SheetPart {
    std::string name;
    std::string xml;
};

/// The parts of a package of the given worksheets (xl/worksheets/sheetN.xml), with four shared
/// strings and the styles above; `workbookPr` goes into the workbook part.
std::vector<std::pair<std::string, std::string>> packageParts(const std::vector<SheetPart> &sheets,
                                                              const std::string &workbookPr = "") {
    std::string list;
    // The shared strings and styles have ids of their own, rS and rT, so they cannot clash with
    // the numbered rId1, rId2 and so on of the sheets.
    std::vector<std::vector<std::string>> rels = {{"rS", "sharedStrings", "sharedStrings.xml"},
                                                  {"rT", "styles", "styles.xml"}};
    std::vector<std::pair<std::string, std::string>> parts = {
        {"_rels/.rels", packageRels},
        {"xl/sharedStrings.xml", sharedStringsPart},
        {"xl/styles.xml", stylesPart}};
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // One number ties the sheet together: the first sheet gets sheetId 1, relationship rId1
        // and part sheet1.xml. The list entry, the relationship and the part path must agree, or
        // the sheet cannot be found from the workbook.
        const std::string n = std::to_string(i + 1);
        list +=
            "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".xml"});
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml", sheets[i].xml);
    }
    std::string book = testsupport::workbookXML(list);
    // Placed just before the sheet list. The text "<sheets>" must occur in the workbook XML,
    // because insert() throws when find() has returned npos. An empty `workbookPr` leaves the part
    // unchanged.
    book.insert(book.find("<sheets>"), workbookPr);
    parts.emplace_back("xl/workbook.xml", book);
    parts.emplace_back("xl/_rels/workbook.xml.rels", relationshipsXML(rels));
    return parts;
}

ByteBuffer sheetsPackage(const std::vector<SheetPart> &sheets, const std::string &workbookPr = "") {
    return storedPackage(packageParts(sheets, workbookPr));
}

// The argument is pasted between the sheetData tags without escaping, so a test can also close the
// grid itself and put further elements after it. The sheet has to be called Sheet1, the name
// rowsOf() asks for.
ByteBuffer oneSheet(const std::string &sheetData, const std::string &workbookPr = "") {
    return sheetsPackage(
        {{"Sheet1", testsupport::worksheetXML("<sheetData>" + sheetData + "</sheetData>")}},
        workbookPr);
}

// Renders a value with a mark for its kind, so that values which print alike stay distinct: the
// integer 42 is "i42", the decimal 42 is "n42" and the text 42 is "t'42'". An absent value is "-".
// Dates and times share the mark "d" and differ in their ISO text.
std::string valueText(const std::optional<CellValue> &value) {
    if (!value)
        return "-";
    using Kind = CellValue::Kind;
    switch (value->kind()) {
    case Kind::integer:
        return "i" + std::to_string(*value->integerValue());
    case Kind::number: {
        std::string text = "n";
        value->decimalValue()->appendText(text);
        return text;
    }
    case Kind::text:
        return "t'" + *value->plainText() + "'";
    case Kind::richText:
        return "r'" + *value->plainText() + "'";
    case Kind::boolean:
        return *value->boolValue() ? "true" : "false";
    case Kind::error:
        return "e" + *value->errorCode();
    case Kind::date:
    case Kind::time:
        return "d" + value->iso8601Text().value_or("?");
    case Kind::duration:
        return "p" + std::to_string(value->durationValue()->seconds()) + "s";
    case Kind::formula:
        // The cached value follows ">" and is rendered by the same function: a SUM with cached 3
        // gives "f'SUM(A1:A2)'>i3", and one without a cached value ends in ">-".
        return "f'" + value->formulaExpression()->text(zedaridev::SheetFormat::xlsx) + "'>"
               + valueText(value->cachedValue() ? std::optional<CellValue>(*value->cachedValue())
                                                : std::nullopt);
    }
    return "?";
}

/// Rows as "index: ref=value ref=value | index: ...", styles as "{format,b}" after a value.
std::string describe(const std::vector<StreamedRow> &rows) {
    std::string out;
    for (const StreamedRow &row : rows) {
        if (!out.empty())
            out += " | ";
        out += std::to_string(row.index) + ":";
        for (const zedaridev::StreamedCell &cell : row.cells) {
            out += " " + cell.ref.description() + "=" + valueText(cell.value);
            // A style is present only where the read options asked for it, so the braces also show
            // whether styles were delivered. A bold cell without a special number format gives
            // "{General,b}".
            if (cell.style)
                out += "{" + cell.style->numberFormat + (cell.style->font.bold ? ",b" : "") + "}";
        }
    }
    return out;
}

/// The rows of the only sheet, pushed; also checks that pulling gives the same rows.
std::string rowsOf(const ByteBuffer &bytes, const StreamingReadOptions &options = {}) {
    // Both walks use the same reader, so the pull also shows that a finished push leaves the
    // reader usable. A mismatch is recorded without stopping the test, and the pushed rows are
    // returned.
    const auto reader = XLSXStreamingReader::openData(bytes, {});
    const std::vector<StreamedRow> pushed = testsupport::pushedRows(*reader, "Sheet1", options);
    EXPECT_EQ(pushed, testsupport::pulledRows(*reader, "Sheet1", options));
    return describe(pushed);
}

// ---- Rows and cells ----

// Row and column numbering, the decoding of every cell type, the numeric kinds of the cell
// formats and the inline strings, each case a sheet's cell grid and the rows it gives.
TEST(XLSXStreamingRows, CellGridsGiveTheirRows) {
    struct Case {
        const char *name;
        // Row markup for oneSheet(). Cells without "r" take the column after the previous cell,
        // and rows without it the number after the previous row: after C5 comes D5, and after row
        // 5 comes row 6, starting again at column A.
        std::string sheetData;
        // Expected text in the format of describe(). A cell shown as "-" was delivered without a
        // value, which differs from a cell that is missing from the row.
        std::string rows;
    };
    // Some expectations need working out. In the 1900 system 400.5 is noon on 1901-02-03, while
    // 0.5 has no day part and gives a time alone; 1.5 days are 129600 seconds. Format 9 is past
    // the four defined ones, so its number stays plain. Twenty-one digits exceed a 64-bit integer
    // and become a decimal with no digit lost. Inline runs become rich text as soon as one has an
    // rPr, even an empty one, and phonetic text is dropped. Rows arrive in file order, so row
    // 1048576 may precede row 2.
    const std::vector<Case> cases = {
        {"row and cell without r",
         R"(<row r="5"><c r="C5"><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>)",
         "5: C5=i1 D5=i2 | 6: A6=i3"},
        {"cell naming another row", R"(<row r="5"><c r="C7"><v>1</v></c></row>)", "7: C7=i1"},
        {"unreadable row and cell references",
         R"(<row r="2"><c r="B2"><v>1</v></c></row><row r="x"><c r="?"><v>2</v></c><c r="b3"><v>3</v></c></row>)",
         "2: B2=i1 | 3: A3=i2 B3=i3"},
        {"shared string indexes",
         R"(<row r="1"><c t="s"><v>3</v></c><c t="s"><v>4</v></c><c t="s"><v>-1</v></c><c t="s"><v>x</v></c><c t="s"><v></v></c><c t="s"><v> 0 </v></c><c t="s"><v>1
</v></c></row>)",
         "1: A1=t'three' B1=- C1=- D1=- E1=- F1=t'zero' G1=-"},
        {"Booleans",
         R"(<row r="1"><c t="b"><v>1</v></c><c t="b"><v>true</v></c><c t="b"><v>0</v></c><c t="b"><v></v></c><c t="b"/></row>)",
         "1: A1=true B1=false C1=false D1=false E1=false"},
        {"text, error and ISO dates",
         R"(<row r="1"><c t="str"><v> a b </v></c><c t="e"><v>#N/A</v></c><c t="d"><v>2024-02-29T06:00:00</v></c><c t="d"><v>nonsense</v></c></row>)",
         "1: A1=t' a b ' B1=e#N/A C1=d2024-02-29T06:00:00 D1=-"},
        {"plain numbers",
         R"(<row r="1"><c><v>42</v></c><c><v>42.0</v></c><c><v>4.2E1</v></c><c><v> 7</v></c><c><v>7
</v></c><c t="n"><v>-0.5</v></c><c t="zz"><v>12</v></c><c><v>1x</v></c><c><v>123456789012345678901</v></c></row>)",
         "1: A1=i42 B1=n42 C1=n42 D1=i7 E1=i7 F1=n-0.5 G1=i12 H1=- I1=n123456789012345678901"},
        {"date and duration formats",
         R"(<row r="1"><c s="1"><v>400.5</v></c><c s="1"><v>0.5</v></c><c s="2"><v>1.5</v></c><c s="1"><v>x</v></c><c s="9"><v>0.5</v></c></row>)",
         "1: A1=d1901-02-03T12:00:00 B1=d12:00:00 C1=p129600s D1=- E1=n0.5"},
        {"inline strings",
         R"(<row r="1"><c t="inlineStr"><is><t>plain</t></is></c><c t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c><c t="inlineStr"><is><r><t>a</t></r><r><rPr/><t>b</t></r></is></c><c t="inlineStr"><is><r><rPr><b/></rPr><t>x</t></r><rPh sb="0" eb="1"><t>yomi</t></rPh></is></c><c t="inlineStr"><is><t>k</t><rPh><t>phon</t></rPh></is></c><c t="inlineStr"><is><t>a</t><r><rPr/><t>b</t></r><t>c</t></is></c></row>)",
         "1: A1=t'plain' B1=t'ab' C1=r'ab' D1=r'x' E1=t'k' F1=r'abc'"},
        {"an inline-string cell without a string",
         R"(<row r="1"><c t="inlineStr"><is><r><rPr><b/></rPr><t>x</t></r></is></c><c t="inlineStr"/></row>)",
         "1: A1=r'x' B1=t''"},
        {"elements after the grid are not read",
         R"(<row r="1"><c><v>1</v></c></row></sheetData><mergeCells><mergeCell ref="A1:B2"/></mergeCells><sheetData><row r="9"><c><v>9</v></c></row>)",
         "1: A1=i1"},
        {"cells outside the sheet",
         R"(<c><v>0</v></c><row r="1048576"><c r="A1048576"><v>1</v></c></row><row><c><v>2</v></c></row><row r="2"><c r="XFD2"><v>3</v></c><c><v>4</v></c></row>)",
         "1048576: A1048576=i1 | 2: XFD2=i3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsOf(oneSheet(c.sheetData)), c.rows);
    }
}

// The workbook's date system decides the origin of date serial numbers.
TEST(XLSXStreamingRows, The1904DateSystemMovesDates) {
    // Serial 0 has no day part and gives midnight in either system. Serial 366 is 1900-12-31 by
    // default, because the 1900 system counts a 29 February 1900 that did not exist. In the 1904
    // system day 0 is 1904-01-01, and 366 days later, after a leap year, it is 1905-01-01.
    const std::string grid = R"(<row r="1"><c s="1"><v>0</v></c><c s="1"><v>366</v></c></row>)";
    EXPECT_EQ(rowsOf(oneSheet(grid)), "1: A1=d00:00:00 B1=d1900-12-31");
    EXPECT_EQ(rowsOf(oneSheet(grid, "<workbookPr date1904=\"1\"/>")),
              "1: A1=d00:00:00 B1=d1905-01-01");
}

// Empty rows, styles and both formula modes, by the read options.
TEST(XLSXStreamingRows, OptionsDecideWhatIsDelivered) {
    // Row 1 has styled cells without values, row 2 has no cells, and row 3 has three formula
    // cells: an ordinary one, a shared-formula dependant without text of its own, and one whose
    // text does not parse.
    const ByteBuffer bytes = oneSheet(
        R"(<row r="1"><c r="A1" s="3"/><c r="B1" s="1"/></row><row r="2"/><row r="3"><c r="A3" s="3"><f>SUM(A1:A2)</f><v>3</v></c><c r="B3" s="7"><f t="shared" si="0"/><v>4</v></c><c r="C3"><f>SUM(</f></c></row>)");
    struct Case {
        const char *name;
        StreamingReadOptions options;
        std::string rows;
    };
    StreamingReadOptions empty;
    empty.includesEmptyRows = true;
    StreamingReadOptions styled;
    styled.includesStyles = true;
    StreamingReadOptions cached;
    cached.formulaCells = zedaridev::FormulaCellReading::cachedValues;
    // Rows 1 and 2 hold no values, so they appear only when empty rows are asked for. B3 gives its
    // cached 4 in either formula mode, as it has no formula text. C3 keeps the unparsable text
    // "SUM(" as its formula; with cached values it has nothing to show, but the cell is still
    // delivered. Style 7 is past the four formats and reads as General.
    const std::vector<Case> cases = {
        {"defaults", {}, "3: A3=f'SUM(A1:A2)'>i3 B3=i4 C3=f'SUM('>-"},
        {"empty rows", empty, "1: A1=- B1=- | 2: | 3: A3=f'SUM(A1:A2)'>i3 B3=i4 C3=f'SUM('>-"},
        {"styles", styled,
         "3: A3=f'SUM(A1:A2)'>i3{General,b} B3=i4{General} C3=f'SUM('>-{General}"},
        {"cached values", cached, "3: A3=i3 B3=i4 C3=-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsOf(bytes, c.options), c.rows);
    }
}

// Elements are matched by their local names, so a worksheet written with a prefix reads.
TEST(XLSXStreamingRows, PrefixedElementsGiveTheirRows) {
    const std::string sheet = "<x:worksheet xmlns:x=\"" + mainNamespace
                              + "\"><x:sheetData><x:row r=\"2\"><x:c t=\"s\"><x:v>2</x:v></x:c>"
                                "<x:c t=\"inlineStr\"><x:is><x:t>i</x:t></x:is></x:c></x:row>"
                                "</x:sheetData></x:worksheet>";
    EXPECT_EQ(rowsOf(sheetsPackage({{"Sheet1", sheet}})), "2: A2=t'two' B2=t'i'");
}

// ---- Failures and stops ----

// A throwing body ends the walk with the body's own error, in both styles; rows before it
// were delivered.
TEST(XLSXStreamingRows, AThrowingBodyStopsTheWalkWithItsError) {
    const auto reader = XLSXStreamingReader::openData(
        oneSheet(
            R"(<row r="1"><c><v>1</v></c></row><row r="2"><c><v>2</v></c></row><row r="3"><c><v>3</v></c></row>)"),
        {});
    std::vector<std::int64_t> seen;
    try {
        reader->forEachRow("Sheet1", 0, {}, [&](const StreamedRow &row) {
            seen.push_back(row.index);
            if (row.index == 2)
                throw std::runtime_error("enough");
        });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "enough");
    }
    // The row whose body threw is recorded, since it was delivered before the throw; row 3 must
    // not follow it.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2}));

    // The wrapper shares the reader whose walk was just aborted. The new walk has to begin at row
    // 1 again, so no position may be left over in the reader.
    const zedaridev::StreamingReader streaming(reader, zedaridev::SheetFormat::xlsx);
    seen.clear();
    // The body throws another exception type here, which must also come through as it is and not
    // as a SheetError. The value is recorded first, so `seen` shows that the body ran once.
    EXPECT_THROW(streaming.forEachRowValues("Sheet1", 0, {}, std::nullopt,
                                            [&](const auto &values) {
                                                seen.push_back(*values[0]->integerValue());
                                                throw std::logic_error("stop");
                                            }),
                 std::logic_error);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1}));
}

// Malformed XML before the end of the grid fails after the rows before it; after the end it is
// never seen, in either style.
TEST(XLSXStreamingRows, MalformedXMLFailsOnlyBeforeTheEndOfTheGrid) {
    // The second row closes while its cell is still open. Row 1 is complete by then and must have
    // been delivered before the parser reaches the mismatch.
    const std::string before = testsupport::worksheetXML(
        R"(<sheetData><row r="1"><c><v>1</v></c></row><row r="2"><c><v>2</v></row></sheetData>)");
    const auto broken = XLSXStreamingReader::openData(sheetsPackage({{"Sheet1", before}}), {});
    std::vector<std::int64_t> seen;
    EXPECT_THROW(broken->forEachRow("Sheet1", 0, {},
                                    [&](const StreamedRow &row) { seen.push_back(row.index); }),
                 SheetError);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1}));
    // Pulling puts the failure in the call that would produce the broken row: making the walk and
    // the first next() succeed, and the second next() throws.
    const auto walk = broken->rowWalk("Sheet1", 0, {});
    EXPECT_EQ(walk->next()->index, 1);
    EXPECT_THROW((void)walk->next(), SheetError);

    // The same kind of damage behind </sheetData>: "oops" and "mergeCells" are left open, yet the
    // row reads without an error.
    const std::string after = "<worksheet xmlns=\"" + mainNamespace
                              + "\"><sheetData><row r=\"1\"><c><v>1</v></c></row></sheetData>"
                                "<mergeCells><oops></worksheet>";
    EXPECT_EQ(rowsOf(sheetsPackage({{"Sheet1", after}})), "1: A1=i1");
    // Bytes that are not UTF-8 count only where the walk reads them, whatever piece they share.
    const std::string notUTF8After = "<worksheet xmlns=\"" + mainNamespace
                                     + "\"><sheetData><row r=\"1\"><c><v>1</v></c></row>"
                                       "</sheetData><mergeCells>\xff\xfe</mergeCells></worksheet>";
    EXPECT_EQ(rowsOf(sheetsPackage({{"Sheet1", notUTF8After}})), "1: A1=i1");
    std::string notUTF8Before = notUTF8After;
    // Swaps the cell's digit for a byte that cannot occur in UTF-8. Both strings have four bytes,
    // so only the content of the cell changes, and the invalid byte now lies inside the grid.
    notUTF8Before.replace(notUTF8Before.find("<v>1"), 4, "<v>\xff");
    EXPECT_NE(sheetErrorSentence([&] {
                  (void)rowsOf(sheetsPackage({{"Sheet1", notUTF8Before}}));
              }).find("is not valid UTF-8"),
              std::string::npos);
}

// Once the grid has ended, no further piece of the part is read.
TEST(XLSXStreamingRows, NoPieceAfterTheEndOfTheGridIsRead) {
    // The 20000 spaces after the grid are several hundred pieces of 64 bytes, so reading on past
    // the end would show clearly in the count of bytes handed out.
    const std::string grid =
        testsupport::worksheetXML(R"(<sheetData><row r="1"><c><v>1</v></c></row></sheetData>)"
                                  + std::string(20000, ' ') + "<mergeCells/>");
    // Offset just behind the closing tag, which is the least input the parser needs to see that
    // the grid is over.
    const std::size_t end = grid.find("</sheetData>") + std::strlen("</sheetData>");
    constexpr std::size_t pieceSize = 64;
    std::size_t handedOut = 0;
    const StylesParser styles;
    StreamingSheetParser parser({}, styles, zedaridev::DateEpoch::system1900(), {});
    std::vector<std::int64_t> rows;
    parser.setRowReceiver([&](const StreamedRow &row) { rows.push_back(row.index); });
    XLSXStreamingReader::parseWorksheetRows(
        [&](std::span<std::uint8_t> room) -> std::optional<std::size_t> {
            // A piece is limited by the piece size, by the room offered and by what is left of the
            // text. Once nothing is left the source answers with an empty optional, which marks
            // the end of the input.
            const std::size_t count = std::min({pieceSize, room.size(), grid.size() - handedOut});
            if (count == 0)
                return std::nullopt;
            std::memcpy(room.data(), grid.data() + handedOut, count);
            handedOut += count;
            return count;
        },
        "xl/worksheets/sheet1.xml", parser);
    EXPECT_EQ(rows, (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(parser.reachedEnd());
    EXPECT_GE(handedOut, end);
    // The last piece needed starts before `end` and has at most 64 bytes, so the total stays below
    // end + 64. If `end` were 200, the fourth piece would bring it to 256, which is under 264,
    // while a fifth would give 320 and fail.
    EXPECT_LT(handedOut, end + pieceSize);
}

// ---- Opening a package ----

// Preparation: the fallbacks that still open a package, and the errors of those that cannot.
TEST(XLSXStreamingReader, PreparationFallbacksAndErrors) {
    // The cell refers to shared string 1, so the result shows whether the string table was found:
    // "one" if it was, no value if it was not.
    const std::string sheet =
        testsupport::worksheetXML("<sheetData><row r=\"1\"><c t=\"s\"><v>1</v></c></row>"
                                  "</sheetData>");
    const std::string book =
        testsupport::workbookXML(R"(<sheet name="S" sheetId="1" r:id="rId1"/>)");
    // The targets are relative to the folder of the workbook part. The same relationships
    // therefore lead to xl/worksheets/s.xml in most cases and to book/worksheets/s.xml where the
    // workbook lies in book/.
    const std::string bookRels = relationshipsXML(
        {{"rId1", "worksheet", "worksheets/s.xml"}, {"rS", "sharedStrings", "strings.xml"}});
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> parts;
        std::string outcome; ///< sheet names and the first row of the first, or the error
    };
    // Without readable package relationships the workbook is looked for at xl/workbook.xml. A
    // sheet whose relationship id is not defined is dropped from the names, while hidden sheets
    // and chart sheets stay. Of two sheets called D both are listed, but the name gives the rows
    // of the later one, hence row 4.
    const std::vector<Case> cases = {
        {"no package relationships",
         {{"xl/workbook.xml", book},
          {"xl/_rels/workbook.xml.rels", bookRels},
          {"xl/worksheets/s.xml", sheet},
          {"xl/strings.xml", sharedStringsPart}},
         "S; 1: A1=t'one'"},
        {"workbook elsewhere, broken package relationships",
         {{"_rels/.rels", "<Relationships><oops"},
          {"xl/workbook.xml", book},
          {"xl/_rels/workbook.xml.rels", bookRels},
          {"xl/worksheets/s.xml", sheet}},
         "S; 1: A1=-"},
        {"office document at another path",
         {{"_rels/.rels", relationshipsXML({{"r", "officeDocument", "/book/main.xml"}})},
          {"book/main.xml", book},
          {"book/_rels/main.xml.rels", bookRels},
          {"book/worksheets/s.xml", sheet},
          {"book/strings.xml", sharedStringsPart}},
         "S; 1: A1=t'one'"},
        {"hidden sheet and chart sheet listed",
         {{"xl/workbook.xml",
           testsupport::workbookXML(
               R"(<sheet name="H" sheetId="1" state="hidden" r:id="rId1"/><sheet name="C" sheetId="2" r:id="rC"/><sheet name="Lost" sheetId="3" r:id="rX"/>)")},
          {"xl/_rels/workbook.xml.rels",
           relationshipsXML({{"rId1", "worksheet", "worksheets/s.xml"},
                             {"rC", "chartsheet", "chartsheets/c.xml"}})},
          {"xl/worksheets/s.xml", sheet},
          {"xl/chartsheets/c.xml", "<chartsheet/>"}},
         "H C; 1: A1=-"},
        {"two sheets under one name",
         {{"xl/workbook.xml",
           testsupport::workbookXML(
               R"(<sheet name="D" sheetId="1" r:id="rId1"/><sheet name="D" sheetId="2" r:id="rId2"/>)")},
          {"xl/_rels/workbook.xml.rels",
           relationshipsXML({{"rId1", "worksheet", "worksheets/s.xml"},
                             {"rId2", "worksheet", "worksheets/t.xml"}})},
          {"xl/worksheets/s.xml", sheet},
          {"xl/worksheets/t.xml",
           testsupport::worksheetXML("<sheetData><row r=\"4\"><c><v>4</v></c></row></sheetData>")}},
         "D D; 4: A4=i4"},
        {"workbook part missing",
         {{"_rels/.rels", packageRels}},
         "malformed part xl/workbook.xml: workbook part missing"},
        {"no sheet with a relationship",
         {{"xl/workbook.xml", book}},
         "invalid workbook: workbook has no sheets"},
        {"malformed workbook part", {{"xl/workbook.xml", "<workbook><sheets>"}}, "malformed"},
        {"malformed shared strings",
         {{"xl/workbook.xml", book},
          {"xl/_rels/workbook.xml.rels", bookRels},
          {"xl/worksheets/s.xml", sheet},
          {"xl/strings.xml", "<sst><si><t>a</si></sst>"}},
         "malformed"},
        {"malformed styles",
         {{"xl/workbook.xml", book},
          {"xl/_rels/workbook.xml.rels", bookRels},
          {"xl/worksheets/s.xml", sheet},
          {"xl/styles.xml", "<styleSheet><fonts></styleSheet>"}},
         "malformed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string outcome;
        // Opening and reading run inside one closure, so an error from either step ends up in the
        // sentence.
        const std::string error = sheetErrorSentence([&] {
            const auto reader = XLSXStreamingReader::openData(storedPackage(c.parts), {});
            for (const std::string &name : reader->sheetNames())
                outcome += (outcome.empty() ? "" : " ") + name;
            // Empty rows are included because a row whose one cell has no value would otherwise be
            // left out, and "1: A1=-" could not be seen.
            const auto rows = testsupport::pushedRows(*reader, reader->sheetNames()[0],
                                                      {.includesEmptyRows = true});
            outcome += "; " + describe(rows);
        });
        // Successful outcomes must match in full, errors only need to contain the expected piece.
        // A mix-up fails as well: a package that opens against expectation yields sheet names and
        // rows, which do not equal the error text.
        if (error == "(no error)")
            EXPECT_EQ(outcome, c.outcome);
        else
            EXPECT_NE(error.find(c.outcome), std::string::npos) << error;
    }
}

// Inputs that are no package, and lookups of sheets and tables that do not exist.
TEST(XLSXStreamingReader, UnopenableInputsAndUnknownSheets) {
    const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // The entry name is written in UTF-16, two bytes for each of its 16 characters. The length 32
    // has to be given, because a plain C string would end at the first zero byte. The name is what
    // separates this input from the next one, which has the same first bytes followed by zeros.
    const std::string encrypted =
        compound + std::string(56, '\0')
        + std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    EXPECT_EQ(sheetErrorSentence(
                  [&] { (void)XLSXStreamingReader::openData(ByteBuffer::copyOf(encrypted), {}); }),
              SheetError::unopenable(zedaridev::UnopenableInput::encryptedOOXML).what());
    EXPECT_EQ(sheetErrorSentence([&] {
                  (void)XLSXStreamingReader::openData(
                      ByteBuffer::copyOf(compound + std::string(120, '\0')), {});
              }),
              SheetError::unopenable(zedaridev::UnopenableInput::legacyCompoundFile).what());
    try {
        (void)XLSXStreamingReader::openData(ByteBuffer::copyOf(std::string("not a package")), {});
        ADD_FAILURE() << "no error";
    } catch (const SheetError &error) {
        EXPECT_EQ(error.kind(), SheetError::Kind::corruptedContainer);
    }

    const auto reader = XLSXStreamingReader::openData(oneSheet(""), {});
    // A worksheet counts as one table without a name, even when its grid is empty, so index 0 is
    // the one valid table index.
    EXPECT_EQ(reader->tableCount("Sheet1"), 1);
    EXPECT_EQ(reader->tableNames("Sheet1"),
              (std::vector<std::optional<std::string>>{std::nullopt}));
    const std::string noSheet = "invalid workbook: no sheet named Other";
    EXPECT_EQ(sheetErrorSentence([&] { (void)reader->tableCount("Other"); }), noSheet);
    EXPECT_EQ(sheetErrorSentence([&] { (void)testsupport::pushedRows(*reader, "Other"); }),
              noSheet);
    // The lookup fails in rowWalk() itself, before a row is asked for, and with the same sentence
    // as the push and the table count.
    EXPECT_EQ(sheetErrorSentence([&] { (void)reader->rowWalk("Other", 0, {}); }), noSheet);
    EXPECT_EQ(sheetErrorSentence([&] { (void)reader->rowWalk("Sheet1", 1, {}); }),
              "invalid workbook: sheet Sheet1 has one table; table 1 does not exist");
}

// Damaged worksheet entries are inflated piece by piece while rows are handed out, so each
// damage must end the walk with a sheet error, whichever way the rows are taken. (Stored
// checksums are not verified by any reader, so a wrong one is no damage here.)
TEST(XLSXStreamingReader, DamagedWorksheetEntriesEndTheWalkWithASheetError) {
    // Row r holds 7 * r in column A and the inline text "row r" in column B, so row 2 has 14 and
    // "row 2".
    std::string grid;
    for (int r = 1; r <= 400; ++r)
        grid += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r)
                + "\"><v>" + std::to_string(r * 7) + "</v></c><c r=\"B" + std::to_string(r)
                + "\" t=\"inlineStr\"><is><t>row " + std::to_string(r) + "</t></is></c></row>";
    const std::string sheetXML = testsupport::worksheetXML("<sheetData>" + grid + "</sheetData>");
    const std::string sheetPath = "xl/worksheets/sheet1.xml";
    const std::string deflated = zedaridev::testsupport::rawDeflate(sheetXML);

    // Each case changes the worksheet entry of an otherwise sound package, and names a piece
    // of the sentence it must end with.
    using Entry = zedaridev::testsupport::TestEntry;
    struct Case {
        std::string name;
        // Called on the worksheet entry after its name and data are set, so it can replace the
        // data or change single header fields.
        std::function<void(Entry &)> damage;
        // Searched for within the error sentence, and so it need not be the whole of it.
        std::string sentence;
    };
    // Makes a change that stores the deflated sheet under a chosen uncompressed size. `declared`
    // is captured by value because the returned closure outlives this call; `deflated` lives as
    // long as the test. A size above 0xFFFFFFFF does not fit the 32-bit header field and needs the
    // zip64 form, as 2^40 does here.
    const auto deflatedAs = [&](std::uint64_t declared) {
        return [&deflated, declared](Entry &e) {
            e.method = 8;
            e.data = deflated;
            e.uncompressedSize = declared;
            e.zip64 = declared > 0xFFFFFFFFu;
        };
    };
    const std::vector<Case> cases = {
        {"deflate stream cut in half",
         [&](Entry &e) {
             // The full size is declared first and the data cut afterwards, so the header promises
             // more than the stream can deliver.
             deflatedAs(sheetXML.size())(e);
             e.data.resize(e.data.size() / 2);
         },
         "inflate produced"},
        {"deflate stream of garbage",
         [&](Entry &e) {
             deflatedAs(sheetXML.size())(e);
             // Keeps the length and replaces the content. With all bits set, the first deflate
             // block has the reserved type 3, so inflating fails at the start.
             e.data.assign(e.data.size(), '\xff');
         },
         "inflate failed"},
        {"declared size smaller than the data", deflatedAs(100), "malformed part " + sheetPath},
        {"declared size of a terabyte", deflatedAs(std::uint64_t(1) << 40), "claims to expand"},
        {"unknown compression method", [](Entry &e) { e.method = 12; },
         "unsupported compression method 12"},
        {"entry offset past the end", [](Entry &e) { e.offset = std::uint64_t(1) << 30; },
         "local header offset past the end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one damage does not carry over to the next; the other
        // parts are stored unchanged.
        zedaridev::testsupport::TestArchive archive;
        for (const auto &[path, data] : packageParts({{"Sheet1", sheetXML}})) {
            Entry entry;
            entry.name = path;
            entry.data = data;
            if (path == sheetPath)
                c.damage(entry);
            archive.entries.push_back(entry);
        }
        const ByteBuffer bytes = ByteBuffer::copyOf(std::string_view(archive.build()));
        for (const bool pull : {false, true}) {
            const std::string sentence = sheetErrorSentence([&] {
                // A new reader is opened for each style inside the closure. The test therefore
                // accepts an error from opening as well as one from the walk, as long as the
                // sentence fits.
                const auto reader = XLSXStreamingReader::openData(bytes, {});
                if (pull)
                    (void)testsupport::pulledRows(*reader, "Sheet1");
                else
                    (void)testsupport::pushedRows(*reader, "Sheet1");
            });
            EXPECT_NE(sentence.find(c.sentence), std::string::npos)
                << (pull ? "pulled: " : "pushed: ") << sentence;
        }
    }
}

// The codecs' streaming readers: over bytes and over a file, stamped with their own format.
TEST(XLSXStreamingReader, CodecsOpenStreamingReaders) {
    const ByteBuffer bytes = oneSheet(R"(<row r="3"><c t="s"><v>0</v></c></row>)");
    // The format comes from the codec that was called: the bytes are the same ones that the XLSX
    // codec opens below.
    const zedaridev::StreamingReader xlsm = XLSMCodec::streamingReaderForData(bytes, {}, {}, {});
    EXPECT_EQ(xlsm.format(), zedaridev::SheetFormat::xlsm);
    EXPECT_EQ(xlsm.sheetNames(), std::vector<std::string>{"Sheet1"});

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "xlsx-streaming-reader-test.xlsx";
    {
        // The file has to be closed before it is opened for streaming, since buffered bytes may
        // not have reached it until then.
        std::FILE *out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    const zedaridev::StreamingReader xlsx = XLSXCodec::streamingReader(file, {}, {});
    // Removed while the reader is still in use. The rows read below must therefore not depend on
    // the path, and the last check needs the file gone to see that opening a missing path gives a
    // SheetError.
    std::filesystem::remove(file);
    EXPECT_EQ(xlsx.format(), zedaridev::SheetFormat::xlsx);
    EXPECT_EQ(describe(testsupport::pushedRows(*xlsx.source(), "Sheet1")), "3: A3=t'zero'");
    EXPECT_THROW((void)XLSXCodec::streamingReader(file, {}, {}), SheetError);
}

} // namespace
} // namespace dovevadaz
