/*
 * Checks a writer that puts worksheet rows into an XLSX package as they arrive, from the XML of a
 * single value up to whole files opened by other programs. The tests on the base fixture drive
 * XLSXStreamingWriter directly, adding rows and sheets before finish() or cancel(), and then
 * compare the parts of the resulting archive. XLSXStreamingCodecTest goes through CodecSet instead
 * and starts with old bytes at the destination, so it can tell whether a failed or abandoned write
 * touched them. XLSXStreamingPeers hands a sample to openpyxl, ssconvert and LibreOffice and
 * compares what they read with committed tables, skipping when a program is not installed.
 */
#include "DovevADAZ/writer/XLSXStreamingWriter.h"

#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/writer/StreamedSample.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/tests/support/RefusalDetail.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace dovevadaz {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;
using zedaridev::Cell;
using zedaridev::CellStyle;
using zedaridev::CellValue;
using zedaridev::CodecSet;
using zedaridev::DateEpoch;
using zedaridev::SheetError;
using zedaridev::SheetFormat;
using zedaridev::StreamingWriter;
using zedaridev::ZipArchive;

// Expected from both appendRow and beginSheet, whether the writer was finished, was cancelled or
// failed earlier.
const std::string finishedSentence = "this writer is finished; rows cannot be added to it";

using zedaridev::testsupport::refusalDetail;

std::string text(const ByteBuffer &bytes) {
    // The length is passed along, so a zero byte in a part does not cut the text short.
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

/// The worksheet XML between "<sheetData>" and "</sheetData>".
std::string sheetDataOf(const ZipArchive &archive, int sheet = 1) {
    const std::string xml =
        text(archive.read("xl/worksheets/sheet" + std::to_string(sheet) + ".xml"));
    const std::size_t start = xml.find("<sheetData>");
    const std::size_t end = xml.find("</sheetData>");
    // A missing tag gives a marker text and not an empty one, because "" is the valid result for a
    // sheet without rows.
    if (start == std::string::npos || end == std::string::npos)
        return "(no sheetData)";
    // 11 is the length of "<sheetData>", so the result starts right behind the opening tag.
    return xml.substr(start + 11, end - start - 11);
}

// Gives a braced list its element type, to which both std::nullopt and a CellValue convert.
// appendRow accepts cells as well as values, and a std::nullopt stands for a column without a
// value.
std::vector<std::optional<CellValue>> values(std::initializer_list<std::optional<CellValue>> list) {
    return list;
}

CellValue decimal(std::string_view text) {
    // The parse result is dereferenced at once, so the text must be a valid decimal number.
    return CellValue::number(*zedaridev::Decimal::parse(text));
}

class XLSXStreamingWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs the six X characters at the end and overwrites them in place with the name
        // it chose. The pattern is therefore a writable string, and it holds the real directory
        // name afterwards.
        std::string pattern = (fs::temp_directory_path() / "corvane-xlsx-stream-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        file = directory / "out.xlsx";
    }
    void TearDown() override { fs::remove_all(directory); }

    std::unique_ptr<XLSXStreamingWriter> make(const std::string &firstSheet = "Data",
                                              DateEpoch epoch = DateEpoch(),
                                              bool macroEnabled = false) {
        return XLSXStreamingWriter::init(file, firstSheet, epoch, macroEnabled);
    }
    // Reads the file as it stands at the time of the call. It gives a usable archive only after
    // finish(); a cancelled package makes the ZipArchive constructor throw.
    ZipArchive archive() const {
        return ZipArchive(ByteBuffer::copyOf(zedaridev::testsupport::readFileBytes(file)));
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before tests compare
        // them with a list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path directory;
    fs::path file;
};

TEST(XLSXStreamingWriterXML, ValueCases) {
    zedaridev::Font bold;
    bold.bold = true;
    bold.name = "Arial";
    // The type is the whole attribute with its leading blank, or nothing for numbers, so it can be
    // put straight behind the cell's reference.
    struct Case {
        const char *name;
        CellValue value;
        DateEpoch epoch;
        std::string_view type;
        std::string content;
    };
    // The epoch decides the serial number of a date. The 1900 system counts a 29 February 1900
    // that never existed, so 1 March 1900 is 61; the 1904 system starts at 0, so 2 January 1904 is
    // 1. Times and durations are fractions of a day in either system.
    const DateEpoch e1900;
    const DateEpoch e1904 = DateEpoch::system1904();
    // The integer is one past 2^53 in size, which a double cannot hold, so it must be written
    // without a detour through floating point. Times are milliseconds over 86,400,000: 21,600,000
    // gives 0.25, 500 gives 5.787037037037037e-06, and 36 hours give 1.5. In text, control
    // characters become _xHHHH_ escapes, while carriage return and tab become character
    // references.
    const Case cases[] = {
        {"text", CellValue::text("a<b & c"), e1900, " t=\"inlineStr\"",
         "<is><t>a&lt;b &amp; c</t></is>"},
        {"text with a leading blank", CellValue::text(" x"), e1900, " t=\"inlineStr\"",
         "<is><t xml:space=\"preserve\"> x</t></is>"},
        {"control characters as escapes", CellValue::text("a\x01z\x1f"), e1900, " t=\"inlineStr\"",
         "<is><t>a_x0001_z_x001f_</t></is>"},
        {"carriage return alone", CellValue::text("a\rb"), e1900, " t=\"inlineStr\"",
         "<is><t>a&#13;b</t></is>"},
        {"integer", CellValue::integer(-9'007'199'254'740'993), e1900, "",
         "<v>-9007199254740993</v>"},
        {"decimal number", decimal("12345678901234567890.125"), e1900, "",
         "<v>12345678901234567890.125</v>"},
        {"true", CellValue::boolean(true), e1900, " t=\"b\"", "<v>1</v>"},
        {"false", CellValue::boolean(false), e1900, " t=\"b\"", "<v>0</v>"},
        {"date 1900-03-01, 1900 epoch",
         CellValue::date(zedaridev::CivilDate::fromFields(1900, 3, 1)), e1900, "", "<v>61</v>"},
        {"date 1904-01-02, 1904 epoch",
         CellValue::date(zedaridev::CivilDate::fromFields(1904, 1, 2)), e1904, "", "<v>1</v>"},
        {"date and time",
         CellValue::date(*zedaridev::CivilDateTime::parseISO8601("2024-02-29T18:00:00")), e1900, "",
         "<v>45351.75</v>"},
        {"midnight", CellValue::time(zedaridev::TimeOfDay::fromMillisecondOfDay(0)), e1900, "",
         "<v>0.0</v>"},
        {"quarter day", CellValue::time(zedaridev::TimeOfDay::fromMillisecondOfDay(21'600'000)),
         e1904, "", "<v>0.25</v>"},
        {"half a second", CellValue::time(zedaridev::TimeOfDay::fromMillisecondOfDay(500)), e1900,
         "", "<v>5.787037037037037e-06</v>"},
        {"duration of 36 hours",
         CellValue::duration(zedaridev::Duration::fromMilliseconds(129'600'000)), e1900, "",
         "<v>1.5</v>"},
        {"error", CellValue::error("#DIV/0!"), e1900, " t=\"e\"", "<v>#DIV/0!</v>"},
        {"rich text",
         CellValue::richText(std::vector<zedaridev::TextRun>{
             {"Bold ", bold, std::nullopt},
             {"plain\tend", std::nullopt,
              zedaridev::Hyperlink{"https://example.com", std::nullopt, std::nullopt, false}}}),
         e1900, " t=\"inlineStr\"",
         "<is><r><rPr><b val=\"1\"/><rFont val=\"Arial\"/></rPr><t xml:space=\"preserve\">Bold "
         "</t></r><r><t xml:space=\"preserve\">plain&#9;end</t></r></is>"},
        {"formula (no content of its own)",
         CellValue::formula("A1+1", SheetFormat::xlsx, CellValue::integer(2)), e1900, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string content;
        // A formula yields no content here, even with a cached value of 2. Its <f> element and the
        // cached result are put together by the row writing, which RowsAndCells covers.
        XLSXStreamingWriter::cellValueXML(content, c.value, c.epoch);
        EXPECT_EQ(XLSXStreamingWriter::typeAttribute(c.value), c.type);
        EXPECT_EQ(content, c.content);
    }
}

TEST(XLSXStreamingWriterXML, PreserveSpaceAttribute) {
    // Blanks count only at either end, and the wide space U+3000 counts as a blank while the
    // no-break space U+00A0 does not. A line feed or tab asks for the attribute even in the middle
    // of the text; a carriage return does not.
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},
        {"plain", false},
        {" lead", true},
        {"trail ", true},
        {"in side", false},
        {"\xE3\x80\x80wide", true},
        {"wide\xE3\x80\x80", true},
        {"a\nb", true},
        {"a\tb", true},
        {"a\rb", false},
        {"\xC2\xA0nbsp", false},
    };
    for (const auto &[text, preserved] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(XLSXStreamingWriter::preserveSpaceAttribute(text),
                  preserved ? " xml:space=\"preserve\"" : "");
    }
}

TEST_F(XLSXStreamingWriterTest, WriterFinishedRightAfterCreation) {
    auto writer = make("Only");
    writer->finish();
    const ZipArchive written = archive();
    // The names are in archive order. The worksheet comes first because its rows go out as they
    // arrive, while the parts that list the sheets have to wait until finish(). Texts are written
    // inline, so there is no shared strings part.
    EXPECT_EQ(written.names(),
              (std::vector<std::string>{"xl/worksheets/sheet1.xml", "[Content_Types].xml",
                                        "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
                                        "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                        "xl/theme/theme1.xml", "xl/styles.xml"}));
    // Even without rows the sheetData element is opened and closed, because the opening part of
    // the worksheet does not depend on what follows.
    EXPECT_EQ(text(written.read("xl/worksheets/sheet1.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<sheetData></sheetData></worksheet>");
    // fullCalcOnLoad asks the reading program to compute formulas on opening, which matters for
    // formulas written without a cached value.
    EXPECT_EQ(text(written.read("xl/workbook.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<workbookPr/><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>"
              "<sheet name=\"Only\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
              "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>");
    const std::string rels = text(written.read("xl/_rels/workbook.xml.rels"));
    const std::string office =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Sheets take the first ids, then styles, then the theme. With one sheet that makes rId1, rId2
    // and rId3, and nothing may follow them.
    for (const std::string &relationship :
         {"<Relationship Id=\"rId1\" Type=\"" + office
              + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>",
          "<Relationship Id=\"rId2\" Type=\"" + office + "/styles\" Target=\"styles.xml\"/>",
          "<Relationship Id=\"rId3\" Type=\"" + office + "/theme\" Target=\"theme/theme1.xml\"/>"})
        EXPECT_NE(rels.find(relationship), std::string::npos) << relationship;
    EXPECT_EQ(rels.find("rId4"), std::string::npos);
    EXPECT_NE(text(written.read("docProps/core.xml")).find("<dc:creator>Corvane</dc:creator>"),
              std::string::npos);
    EXPECT_TRUE(writer->warnings().empty());
}

TEST_F(XLSXStreamingWriterTest, RowsAndCells) {
    CellStyle shaded;
    shaded.fill = zedaridev::Fill::solid(zedaridev::Color::fromHex("FFFF00"));
    // No value but a style of its own: such a cell has to be written, whereas one with neither
    // value nor style is left out.
    const Cell styledEmpty(std::nullopt, shaded, {});
    Cell defaultStyleByReference = Cell::withValue(CellValue::integer(7));
    // A shared style equal to the default counts as the default.
    defaultStyleByReference.setStyleRef(zedaridev::SharedStyle::make(CellStyle()));

    auto writer = make();
    // An empty row still uses up a row number, so the next one becomes row 2.
    writer->appendRow(std::span<const Cell>());
    // The missing value leaves no cell element but keeps its column, so 42 lands in B2 and not in
    // A2.
    writer->appendRow(values({std::nullopt, CellValue::integer(42)}));
    // Gives three outcomes: nothing for A3, a bare element with style 1 for B3, and a 7 without a
    // style attribute for C3.
    writer->appendRow(std::vector<Cell>{Cell(), styledEmpty, defaultStyleByReference});
    // The cell type follows the cached value, not the formula: a cached text makes A4 an inline
    // string, a cached error makes C4 type e, and without a cached value B4 holds only its <f>.
    // Quotes and ampersands in the formula are escaped.
    writer->appendRow(
        values({CellValue::formula("SUM(A1:A2)", SheetFormat::xlsx, CellValue::text("total")),
                CellValue::formula("1/0", SheetFormat::xlsx),
                CellValue::formula("\"a\"&\"b\"", SheetFormat::xlsx, CellValue::error("#N/A"))}));
    EXPECT_EQ(writer->rowCount(), 4);
    writer->finish();
    EXPECT_EQ(sheetDataOf(archive()),
              "<row r=\"1\"></row>"
              "<row r=\"2\"><c r=\"B2\"><v>42</v></c></row>"
              "<row r=\"3\"><c r=\"B3\" s=\"1\"/><c r=\"C3\"><v>7</v></c></row>"
              "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><f>SUM(A1:A2)</f>"
              "<is><t>total</t></is></c><c r=\"B4\"><f>1/0</f></c>"
              "<c r=\"C4\" t=\"e\"><f>&quot;a&quot;&amp;&quot;b&quot;</f><v>#N/A</v></c></row>");
}

TEST_F(XLSXStreamingWriterTest, EpochsAndSheetRelationships) {
    struct Case {
        const char *name;
        DateEpoch epoch;
        std::string workbookPr;
    };
    const Case cases[] = {
        {"1900 system", DateEpoch(), "<workbookPr/>"},
        {"1904 system", DateEpoch::system1904(), "<workbookPr date1904=\"1\"/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto writer = make("One", c.epoch);
        writer->appendRow(values({CellValue::date(zedaridev::CivilDate::fromFields(1904, 1, 2))}));
        // The ampersand must come out as &amp; in the name attribute of the workbook part.
        writer->beginSheet("Two & more");
        writer->beginSheet("Three");
        writer->finish();
        const ZipArchive written = archive();
        const std::string workbook = text(written.read("xl/workbook.xml"));
        EXPECT_NE(workbook.find(c.workbookPr), std::string::npos);
        EXPECT_NE(workbook.find("<sheet name=\"Two &amp; more\" sheetId=\"2\" r:id=\"rId2\"/>"),
                  std::string::npos);
        const std::string rels = text(written.read("xl/_rels/workbook.xml.rels"));
        // Three sheets take rId1 to rId3, which moves styles to rId4 and the theme to rId5.
        for (const char *relationship :
             {"Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/worksheet\" Target=\"worksheets/sheet3.xml\"",
              "Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/styles\"",
              "Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/theme\""})
            EXPECT_NE(rels.find(relationship), std::string::npos) << relationship;
        // A sheet that was begun but got no rows still has a complete, empty sheetData element.
        EXPECT_EQ(sheetDataOf(written, 3), "");
        // The same day has two serials 1,462 days apart: 1463 in the 1900 system and 1 in the 1904
        // system.
        const std::string expectedSerial = c.epoch.isSystem1900() ? "1463" : "1";
        EXPECT_NE(sheetDataOf(written, 1).find("<v>" + expectedSerial + "</v>"), std::string::npos);
    }
}

TEST_F(XLSXStreamingWriterTest, MacroEnabledPackageDiffersOnlyInTheWorkbookContentType) {
    // Indexed by the macroEnabled flag: element 0 holds the plain package, element 1 the
    // macro-enabled one.
    std::map<std::string, std::string> parts[2];
    for (bool macroEnabled : {false, true}) {
        auto writer = make("Data", DateEpoch(), macroEnabled);
        writer->appendRow(values({CellValue::text("x"), CellValue::integer(1)}));
        writer->finish();
        const ZipArchive written = archive();
        for (const std::string &name : written.names())
            parts[macroEnabled][name] = text(written.read(name));
    }
    std::string types = parts[0].at("[Content_Types].xml");
    const std::string xlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml."
                                 "sheet.main+xml";
    ASSERT_NE(types.find(xlsxType), std::string::npos);
    // The one allowed difference is patched into the plain package, and then the whole maps are
    // compared. A missing, extra or otherwise changed part fails the test, so the parts must also
    // not vary from one run to the next.
    types.replace(types.find(xlsxType), xlsxType.size(),
                  "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    parts[0]["[Content_Types].xml"] = types;
    EXPECT_EQ(parts[0], parts[1]);
}

TEST_F(XLSXStreamingWriterTest, RefusalsComeBeforeAnythingIsWritten) {
    const std::string longName(32, 'n');
    // 16 characters outside the basic plane: 32 UTF-16 units.
    std::string wideName;
    // Counting code points would find 16 and let this name through; counting bytes would find 64.
    // The limit of 31 applies to UTF-16 units, of which each of these characters takes two.
    for (int i = 0; i < 16; ++i)
        wideName += "\xF0\x9F\x98\x80";
    struct Case {
        const char *name;
        std::function<void(XLSXStreamingWriter &)> action;
        std::string sentence;
    };
    // The limits are tried one step past their end, 32 against 31 units and 16,385 against 16,384
    // cells. "DATA" collides with "Data" because sheet names are compared without regard to case.
    const Case cases[] = {
        {"empty name", [](XLSXStreamingWriter &w) { w.beginSheet(""); },
         "Title must have at least one character"},
        {"forbidden character", [](XLSXStreamingWriter &w) { w.beginSheet("a/b"); },
         "Invalid character / found in sheet title"},
        {"32 characters", [&](XLSXStreamingWriter &w) { w.beginSheet(longName); },
         "sheet name \"" + longName + "\" is longer than 31 characters"},
        {"32 UTF-16 units", [&](XLSXStreamingWriter &w) { w.beginSheet(wideName); },
         "sheet name \"" + wideName + "\" is longer than 31 characters"},
        {"same name in another case", [](XLSXStreamingWriter &w) { w.beginSheet("DATA"); },
         "a sheet named \"DATA\" already exists"},
        {"16,385 cells", [](XLSXStreamingWriter &w) { w.appendRow(std::vector<Cell>(16'385)); },
         "a row holds 16385 cells; a sheet has 16384 columns"},
    };
    auto writer = make("Data");
    writer->appendRow(values({CellValue::integer(1)}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same writer goes through all the cases, so each refusal must leave it open with its
        // row count and sheet list unchanged. That sets a refusal apart from a failed write, after
        // which a writer can only be cancelled.
        EXPECT_EQ(refusalDetail([&] { c.action(*writer); }), c.sentence);
        EXPECT_EQ(writer->rowCount(), 1);
        EXPECT_EQ(writer->sheetNames(), std::vector<std::string>{"Data"});
        EXPECT_TRUE(writer->isOpen());
    }
    // 31 units and 16,384 cells are still accepted, and the refused calls left no trace.
    writer->appendRow(std::vector<Cell>(16'384));
    writer->beginSheet(std::string(31, 'n'));
    writer->finish();
    const ZipArchive written = archive();
    EXPECT_EQ(sheetDataOf(written),
              "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"></row>");
    // Nine parts as in a package with one sheet, plus the second worksheet.
    EXPECT_EQ(written.names().size(), 10u);

    for (const std::string &bad : {std::string("x:y"), longName}) {
        SCOPED_TRACE(bad);
        // The package written above is still there and would hide whether the refused call creates
        // a file.
        fs::remove(file);
        EXPECT_NE(refusalDetail([&] { (void)make(bad); }), "(no error)");
        EXPECT_FALSE(fs::exists(file)) << "a refused first name creates no file";
    }
}

TEST_F(XLSXStreamingWriterTest, RowPastTheLastRowIsRefused) {
    auto writer = make();
    const std::vector<Cell> empty;
    // Fills the sheet to its last row, 2^20, so that the next append is the first one past the
    // end.
    for (int row = 1; row <= 1'048'576; ++row)
        writer->appendRow(empty);
    EXPECT_EQ(refusalDetail([&] { writer->appendRow(empty); }),
              "row 1048577 is past the last row of a sheet");
    EXPECT_EQ(writer->rowCount(), 1'048'576);
    // A new sheet counts from 1 again.
    writer->beginSheet("Next");
    writer->appendRow(values({CellValue::integer(5)}));
    writer->finish();
    const std::string last = sheetDataOf(archive(), 1);
    EXPECT_TRUE(last.ends_with("<row r=\"1048576\"></row>"));
    EXPECT_EQ(sheetDataOf(archive(), 2), "<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>");
}

TEST_F(XLSXStreamingWriterTest, FinishAndCancelAreFinal) {
    {
        auto writer = make();
        writer->finish();
        // Taken after the first finish(), to show that neither the second finish() nor the late
        // cancel() writes anything more.
        const std::string bytes = zedaridev::testsupport::readFileBytes(file);
        writer->finish();
        writer->cancel();
        EXPECT_TRUE(writer->isClosed());
        // The first call decides the final state: cancel() after finish() does not turn a closed
        // writer into a cancelled one, and the block below shows the reverse.
        EXPECT_FALSE(writer->isCancelled());
        EXPECT_EQ(zedaridev::testsupport::readFileBytes(file), bytes);
        EXPECT_EQ(refusalDetail([&] { writer->appendRow(values({CellValue::integer(1)})); }),
                  finishedSentence);
        EXPECT_EQ(refusalDetail([&] { writer->beginSheet("More"); }), finishedSentence);
        EXPECT_TRUE(writer->warnings().empty());
    }
    {
        auto writer = make();
        writer->appendRow(values({CellValue::integer(1)}));
        writer->cancel();
        const std::string bytes = zedaridev::testsupport::readFileBytes(file);
        // Does nothing and does not throw on a cancelled writer. A failed writer differs: there
        // finish() is refused with a sentence of its own.
        writer->finish();
        EXPECT_TRUE(writer->isCancelled());
        EXPECT_FALSE(writer->isClosed());
        EXPECT_EQ(zedaridev::testsupport::readFileBytes(file), bytes);
        EXPECT_EQ(refusalDetail([&] { writer->appendRow(std::vector<Cell>()); }), finishedSentence);
        EXPECT_EQ(refusalDetail([&] { writer->beginSheet("More"); }), finishedSentence);
        EXPECT_THROW((void)ZipArchive(ByteBuffer::copyOf(bytes)), SheetError)
            << "a cancelled package has no central directory";
    }
}

TEST_F(XLSXStreamingWriterTest, FailedWriterRefusesRowsSheetsAndFinish) {
    auto writer = make();
    std::stop_source stop;
    // Requested before the binding is made, so the first check for a stop already sees it.
    stop.request_stop();
    // Stays bound until the end of the test. The calls below still give their own refusals and not
    // a cancellation, so the writer's state is looked at first.
    const zedaridev::OperationCancellation::Binding binding(
        zedaridev::OperationCancellation::Context{stop.get_token(), true});
    // Ending the first worksheet is cut short, before the second sheet is listed.
    EXPECT_THROW(writer->beginSheet("Second"), zedaridev::OperationCancelled);
    EXPECT_EQ(writer->sheetNames(), std::vector<std::string>{"Data"});
    EXPECT_EQ(refusalDetail([&] { writer->appendRow(values({CellValue::integer(1)})); }),
              finishedSentence);
    EXPECT_EQ(refusalDetail([&] { writer->beginSheet("Third"); }), finishedSentence);
    // Unlike after a cancel, finish() must not return quietly here, since the caller would take
    // the incomplete package for a whole one.
    EXPECT_EQ(refusalDetail([&] { writer->finish(); }),
              "an earlier write to this package failed; it can only be cancelled");
    writer->cancel();
    EXPECT_TRUE(writer->isCancelled());
}

/// Writes through the codecs' streaming writer into `destination`, beside which the test
/// checks that nothing is left.
class XLSXStreamingCodecTest : public XLSXStreamingWriterTest {
protected:
    void SetUp() override {
        // The base has to run first, because it creates the directory and sets the file path used
        // on the next line.
        XLSXStreamingWriterTest::SetUp();
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before a writer is opened.
        std::ofstream(file, std::ios::binary) << "old bytes";
    }
    StreamingWriter open(SheetFormat format = SheetFormat::xlsx) const {
        return codecs.streamingWriter(file, format, "Data", DateEpoch(), {});
    }
    // Looks at both the content and the directory listing, since a temporary file left beside the
    // destination would show up as a second name.
    void expectUntouched() const {
        EXPECT_EQ(zedaridev::testsupport::readFileBytes(file), "old bytes");
        EXPECT_EQ(entries(), std::vector<std::string>{"out.xlsx"});
    }

    CodecSet codecs{xlsxCodec(), xlsmCodec()};
};

TEST_F(XLSXStreamingCodecTest, SampleReadsBackWithEqualValuesAndStyles) {
    for (const SheetFormat format : {SheetFormat::xlsx, SheetFormat::xlsm}) {
        for (const DateEpoch epoch : {DateEpoch(), DateEpoch::system1904()}) {
            SCOPED_TRACE(std::string(zedaridev::toString(format))
                         + (epoch.isSystem1900() ? " 1900" : " 1904"));
            const testsupport::StreamedSample sample = testsupport::streamedSample();
            StreamingWriter writer =
                codecs.streamingWriter(file, format, sample.sheets[0].name, epoch, {});
            testsupport::writeStreamedSample(writer, sample);
            // close() puts the package at the destination and takes the temporary file away, so
            // the listing below shows one name.
            const zedaridev::StreamingWriteResult result = writer.close();
            EXPECT_EQ(result.format, format);
            EXPECT_TRUE(result.warnings.empty());
            EXPECT_EQ(entries(), std::vector<std::string>{"out.xlsx"});

            // No format is given, and the file is called out.xlsx even when xlsm was written. The
            // source format checked below can therefore only come from the package's contents.
            const zedaridev::ReadResult read =
                codecs.readFile(file, std::nullopt, zedaridev::ReadOptions());
            const zedaridev::Workbook &workbook = read.workbook;
            EXPECT_EQ(workbook.preserved->sourceFormat, std::optional<SheetFormat>(format));
            EXPECT_EQ(workbook.epoch, epoch);
            ASSERT_EQ(workbook.sheets.size(), sample.sheets.size());
            for (std::size_t s = 0; s < sample.sheets.size(); ++s) {
                const zedaridev::Sheet &sheet = workbook.sheets[s];
                EXPECT_EQ(sheet.name, sample.sheets[s].name);
                const zedaridev::Table &table = sheet.primaryTable();
                for (std::size_t r = 0; r < sample.sheets[s].rows.size(); ++r) {
                    const std::vector<Cell> &row = sample.sheets[s].rows[r];
                    for (std::size_t c = 0; c < row.size(); ++c) {
                        SCOPED_TRACE(sheet.name + " row " + std::to_string(r + 1) + " column "
                                     + std::to_string(c + 1));
                        // The table counts rows and columns from 1, the sample's vectors from 0.
                        const Cell back = table.cell(static_cast<std::int64_t>(r + 1),
                                                     static_cast<std::int64_t>(c + 1));
                        const CellValue *wrote = row[c].value();
                        // Values of this kind are not expected to come back as they were written,
                        // so the cell is passed over, its style included.
                        if (wrote && testsupport::keptEscaped(*wrote))
                            continue;
                        // Stops the test when only one side has a value, because both pointers are
                        // dereferenced next.
                        ASSERT_EQ(back.value() != nullptr, wrote != nullptr);
                        if (wrote) {
                            EXPECT_EQ(*back.value(), *wrote);
                        }
                        // Also reached for cells without a value, so the style of an empty cell
                        // has to survive too.
                        EXPECT_EQ(back.style(), row[c].style());
                    }
                }
            }
        }
    }
}

TEST_F(XLSXStreamingCodecTest, ReleasedWhileOpenLeavesTheDestinationUntouched) {
    {
        // The scope ends with neither close() nor cancel(), so the writer's destructor alone has
        // to clear away the temporary file before the check below.
        StreamingWriter writer = open();
        for (int row = 0; row < 20'000; ++row)
            writer.appendValues(values({CellValue::integer(row), CellValue::text("some text")}));
        writer.beginSheet("More");
    }
    expectUntouched();
}

// A file size limit makes the temporary file refuse bytes past a point; each point lands in
// another step of the package, and every failure must leave the writer failed, the destination
// as it was and no temporary file.
TEST_F(XLSXStreamingCodecTest, WriteFailureAtEachStepLeavesTheDestinationUntouched) {
    // Used for the measuring run and for each limited run. The offsets hold for the limited runs
    // only because the same calls produce the same layout.
    const auto writeAll = [](StreamingWriter &writer) {
        for (int row = 0; row < 30'000; ++row)
            writer.appendValues(values({CellValue::integer(row), CellValue::text("row text"),
                                        CellValue::boolean(row % 2 == 0)}));
        writer.beginSheet("Second");
        writer.appendValues(values({CellValue::text("last")}));
        (void)writer.close();
    };
    // Where each part starts in a complete package.
    std::map<std::string, std::uint64_t> offsets;
    std::uint64_t total = 0;
    {
        StreamingWriter writer = open();
        writeAll(writer);
        const ZipArchive written = archive();
        for (const std::string &name : written.names())
            offsets[name] = static_cast<std::uint64_t>(written.find(name)->localHeaderOffset);
        // The size of the complete package, from which the limit within the central directory is
        // derived.
        total = fs::file_size(file);
        // The measuring run replaced the destination, so the old bytes are put back for
        // expectUntouched.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "old bytes";
    }
    struct Case {
        const char *name;
        std::uint64_t limit;
    };
    // A limit a little past a part's offset makes the write fail inside that part. Ten bytes end
    // within the first local file header, which is 30 bytes long. The end record of a ZIP without
    // a comment takes 22 bytes, so 30 bytes before the end still falls in the last central
    // directory entry.
    const Case cases[] = {
        {"first worksheet's header", 10},
        {"first worksheet's rows", offsets.at("xl/worksheets/sheet1.xml") + 2'000},
        {"second worksheet's header", offsets.at("xl/worksheets/sheet2.xml") + 10},
        {"content types", offsets.at("[Content_Types].xml") + 10},
        {"workbook part", offsets.at("xl/workbook.xml") + 10},
        {"styles", offsets.at("xl/styles.xml") + 10},
        {"central directory", total - 30},
    };
    // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write call fails instead, and the writer can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the try block so that its state can be checked after the failure. It
        // stays empty when open() itself throws, as a limit of 10 bytes may bring about.
        std::optional<StreamingWriter> writer;
        rlimit limited = original;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        limited.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        bool threw = false;
        try {
            writer.emplace(open());
            writeAll(*writer);
        } catch (const SheetError &error) {
            threw = true;
            EXPECT_EQ(error.kind(), SheetError::Kind::ioFailure) << error.what();
        }
        // The limit applies to the whole process, so it is lifted before the remaining checks and
        // before the next round.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
        EXPECT_TRUE(threw);
        if (writer) {
            EXPECT_NE(writer->state(), StreamingWriter::State::open);
            EXPECT_NE(writer->state(), StreamingWriter::State::finished);
        }
        // The writer is destroyed before the directory is listed, since clearing up may be left to
        // its destructor.
        writer.reset();
        expectUntouched();
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(XLSXStreamingCodecTest, CancellationWhileRowsStreamLeavesTheDestinationUntouched) {
    StreamingWriter writer = open();
    std::stop_source stop;
    stop.request_stop();
    {
        // Bound only for the loop, so the cancel() and the checks after it run without a pending
        // stop.
        const zedaridev::OperationCancellation::Binding binding(
            zedaridev::OperationCancellation::Context{stop.get_token(), true});
        // The stop need not be noticed at the first row; it is enough that one of the 10,000
        // appends throws.
        EXPECT_THROW(for (int row = 0; row < 10'000; ++row) writer.appendValues(values(
                         {CellValue::text("a row long enough to fill the pending buffer soon")})),
                     zedaridev::OperationCancelled);
    }
    // A cancelled operation leaves the writer failed, not cancelled; that takes the explicit call
    // below. The writer is still alive during the last check, so cancel() itself has to remove the
    // temporary file.
    EXPECT_EQ(writer.state(), StreamingWriter::State::failed);
    writer.cancel();
    expectUntouched();
}

/// Writes the sample package for the peer readers; with CORVANE_STREAMED_SAMPLE_OUT set (by
/// scripts/make-streamed-sample-tables.py) it is also copied there and nothing is compared.
class XLSXStreamingPeers : public XLSXStreamingCodecTest {
protected:
    /// Writes the sample; true when the test should go on to compare.
    bool writeSample() { return writeSample(file, SheetFormat::xlsx, DateEpoch()); }
    // Copies only after close(), when the package is complete at the destination. The false result
    // makes the calling test return early without comparing.
    bool writeSample(const fs::path &destination, SheetFormat format, DateEpoch epoch) {
        const testsupport::StreamedSample sample = testsupport::streamedSample();
        StreamingWriter writer =
            codecs.streamingWriter(destination, format, sample.sheets[0].name, epoch, {});
        testsupport::writeStreamedSample(writer, sample);
        (void)writer.close();
        if (const char *out = std::getenv("CORVANE_STREAMED_SAMPLE_OUT")) {
            fs::copy_file(destination, out, fs::copy_options::overwrite_existing);
            return false;
        }
        return true;
    }
    /// Runs the table script in `mode` on `sample`; its output, or none when it failed.
    std::optional<std::string> peerTable(const std::string &mode) const {
        return peerTable(mode, file);
    }
    // The script's standard output goes into table.txt in the test's directory and is overwritten
    // by each call. A nonzero exit status gives no table at all, even if some output was written.
    std::optional<std::string> peerTable(const std::string &mode, const fs::path &sample) const {
        const fs::path out = directory / "table.txt";
        const std::string command = "/usr/bin/python3 "
                                    + (zedaridev::testsupport::sourceDir()
                                       / "scripts/make-streamed-sample-tables.py").string()
                                    + " "
                                    + mode + " '" + sample.string() + "' > '" + out.string() + "'";
        if (std::system(command.c_str()) != 0)
            return std::nullopt;
        return zedaridev::testsupport::readFileBytes(out);
    }
    static std::string committed(const std::string &name) {
        return zedaridev::testsupport::readFileBytes(
            zedaridev::testsupport::testdataPath("writer/" + name));
    }
};

TEST_F(XLSXStreamingPeers, OpenpyxlReadsTheSample) {
    // Probes by importing the module, so a Python without openpyxl skips the test and does not
    // fail it.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openpyxl is not installed for /usr/bin/python3";
    if (!writeSample())
        return;
    const std::optional<std::string> table = peerTable("--openpyxl");
    ASSERT_TRUE(table) << "openpyxl could not read the sample";
    EXPECT_EQ(*table, committed("streamed-sample-openpyxl.tsv"));
}

TEST_F(XLSXStreamingPeers, SsconvertReadsTheSampleWithoutWarnings) {
    // Both programs are needed: ssconvert does the conversion and the script that calls it runs
    // under Python.
    if (std::system("command -v ssconvert >/dev/null 2>&1") != 0
        || std::system("command -v /usr/bin/python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ssconvert is not installed";
    if (!writeSample())
        return;
    const std::optional<std::string> table = peerTable("--ssconvert");
    ASSERT_TRUE(table) << "ssconvert failed or printed a warning";
    EXPECT_EQ(*table, committed("streamed-sample-ssconvert.csv"));
}

/// Seconds of a clock text "h:mm:ss", with " AM" or " PM" after a 12-hour clock and hours past
/// 24 for a duration; none for any other text.
std::optional<double> clockSeconds(std::string_view text) {
    // -1 means no AM or PM was found, so the hours are taken as they are; otherwise this is what
    // to add to the hour: 0 for AM, 12 for PM.
    int shift = -1;
    if (text.ends_with(" AM") || text.ends_with(" PM")) {
        shift = text.ends_with(" PM") ? 12 : 0;
        text.remove_suffix(3);
    }
    long parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Leading zeros are accepted, so "01" reads as 1. The digits read are then cut off, which
        // leaves the text at the colon or at its end.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parts[i]);
        if (error != std::errc() || end == text.data())
            return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        // The first two numbers must be followed by a colon. For "1:2" the second number is
        // followed by nothing, so the text is refused.
        if (i < 2 && !text.starts_with(':'))
            return std::nullopt;
        if (i < 2)
            text.remove_prefix(1);
    }
    // Whatever is left after the seconds refuses the text, as in "1:02:03x". A 12-hour clock runs
    // from 1 to 12, so "13:00:00 PM" is refused as well.
    if (!text.empty() || (shift >= 0 && (parts[0] < 1 || parts[0] > 12)))
        return std::nullopt;
    // The remainder turns 12 into 0 before the shift: "12:00:00 AM" gives hour 0, "12:30:00 PM"
    // gives 12 and 45,000 seconds, "01:45:30 PM" gives 13 and 49,530.
    const long hours = shift >= 0 ? parts[0] % 12 + shift : parts[0];
    return static_cast<double>(hours * 3600 + parts[1] * 60 + parts[2]);
}

/// Whether LibreOffice's CSV text `read` is the value of `written` (a formula's cached value):
/// texts, rich texts joined, Booleans and errors exactly; numbers to the 15 digits it writes,
/// a percentage as its number; dates as ISO text; times of day and durations as clock texts.
bool libreOfficeReadAs(const CellValue &written, const std::string &read) {
    const std::optional<CellValue> result = written.resultValue();
    // A formula written without a cached value has nothing to compare with, so it counts as not
    // matching.
    if (!result)
        return false;
    if (const auto text = result->plainText())
        return read == *text;
    if (const auto flag = result->boolValue())
        return read == (*flag ? "TRUE" : "FALSE");
    if (const auto code = result->errorCode())
        return read == *code;
    if (result->kind() == CellValue::Kind::date) {
        std::string iso = *result->iso8601Text();
        // The ISO text has a T between date and time where the CSV has a blank:
        // 2024-02-29T18:00:00 becomes 2024-02-29 18:00:00.
        std::replace(iso.begin(), iso.end(), 'T', ' ');
        return read == iso;
    }
    if (result->kind() == CellValue::Kind::time || result->kind() == CellValue::Kind::duration) {
        const std::optional<double> seconds = clockSeconds(read);
        // The serial is in days, so 1.5 times 86,400 gives the 129,600 seconds of "36:00:00". The
        // small tolerance takes up the rounding of fractions such as a third of a day.
        return seconds && std::abs(*seconds - *result->serialNumber(DateEpoch()) * 86'400) < 1e-6;
    }
    const std::optional<double> number = result->doubleValue();
    if (!number)
        return false;
    std::string_view digits = read;
    // "12.5%" is compared as 12.5 / 100 = 0.125.
    const double scale = digits.ends_with('%') ? 100 : 1;
    if (scale != 1)
        digits.remove_suffix(1);
    double parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // The number must use up the whole text, so trailing characters such as a currency sign make
    // the comparison fail.
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    // The tolerance is relative to the written number, which fits a text of 15 digits at any size.
    // For a written 0 it is 0, so only an exact 0 matches.
    return std::abs(parsed / scale - *number) <= std::abs(*number) * 1e-14;
}

/// Holds LibreOffice's read-back (lines "sheet TAB cell TAB kind TAB value" of
/// scripts/interop-read-back.py) against the sample: every written value read as itself and
/// nothing read where no value was written.
void expectLibreOfficeReadTheSample(const std::string &table) {
    std::map<std::string, std::string> read;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // Stops at the first malformed line. An ASSERT only leaves this function, so the calling
        // test goes on after it.
        ASSERT_EQ(fields.size(), 4u) << line;
        // The key has the form "Data!B3". Names and values are unescaped after the split, so an
        // escaped tab cannot add a field. The kind in the third field is not compared.
        read[zedaridev::testsupport::unescaped(fields[0]) + "!" + fields[1]] =
            zedaridev::testsupport::unescaped(fields[3]);
    }
    for (const auto &sheet : testsupport::streamedSample().sheets) {
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const CellValue *written = sheet.rows[r][c].value();
                if (!written)
                    continue;
                // Must have the same form as the keys made above: row index 2 and column index 1
                // give "B3".
                const std::string key = sheet.name + "!"
                                        + zedaridev::CellRef::columnLetters(
                                            static_cast<std::int64_t>(c + 1))
                                        + std::to_string(r + 1);
                const auto found = read.find(key);
                if (found == read.end()) {
                    ADD_FAILURE() << key << " was not read";
                    // Goes on with the next cell, so one run reports all the cells that are
                    // missing.
                    continue;
                }
                EXPECT_TRUE(libreOfficeReadAs(*written, found->second))
                    << key << " read as \"" << found->second << "\"";
                // Matched cells leave the map, so what remains after the loops was read from a
                // place where the sample has no value.
                read.erase(found);
            }
        }
    }
    for (const auto &[key, value] : read)
        ADD_FAILURE() << "read a cell that holds no value: " << key << " = " << value;
}

TEST(LibreOfficeReadBack, ClockTexts) {
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"12:00:00 AM", 0},       {"12:30:00 PM", 45'000}, {"01:45:30 PM", 49'530},
        {"36:00:00", 129'600},    {"13:00:00 PM", std::nullopt}, {"1:2", std::nullopt},
        {"1:02:03x", std::nullopt},
    };
    for (const auto &[text, seconds] : cases)
        EXPECT_EQ(clockSeconds(text), seconds) << text;
}

// LibreOffice's read-back of the sample, made by hand with scripts/make-streamed-sample-tables.py
// (the same for both date systems and for the macro-enabled package), held against the sample.
TEST(XLSXStreamingPeersCommitted, LibreOfficeReadTheSampleValues) {
    // Needs no LibreOffice, so the sample is held against the committed table on any machine. A
    // change to the sample calls for a new table.
    const std::string table = zedaridev::testsupport::readFileBytes(
        zedaridev::testsupport::testdataPath("writer/streamed-sample-soffice.tsv"));
    // Without this an empty table would give a separate failure for each written cell.
    ASSERT_FALSE(table.empty()) << "the committed LibreOffice read-back is missing";
    expectLibreOfficeReadTheSample(table);
}

TEST_F(XLSXStreamingPeers, LibreOfficeReadsTheSampleInBothDateSystemsAndAsXLSM) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0
        || std::system("command -v /usr/bin/python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    struct Variant {
        const char *name;
        SheetFormat format;
        DateEpoch epoch;
    };
    // The variants differ in date system or format but are held against one committed table,
    // because the values shown to a reader must not depend on either.
    for (const Variant &variant : {Variant{"sample.xlsx", SheetFormat::xlsx, DateEpoch()},
                                   Variant{"sample-1904.xlsx", SheetFormat::xlsx,
                                           DateEpoch::system1904()},
                                   Variant{"sample.xlsm", SheetFormat::xlsm, DateEpoch()}}) {
        SCOPED_TRACE(variant.name);
        // Each variant gets a file of its own in the test's directory, apart from the fixture's
        // out.xlsx.
        const fs::path sample = directory / variant.name;
        if (!writeSample(sample, variant.format, variant.epoch))
            return;
        const std::optional<std::string> table = peerTable("--soffice", sample);
        ASSERT_TRUE(table) << "LibreOffice could not read the sample or printed a warning";
        EXPECT_EQ(*table, committed("streamed-sample-soffice.tsv"));
        // When the tables differ, this names the cells whose values were read wrongly, which the
        // comparison of whole texts does not.
        expectLibreOfficeReadTheSample(*table);
    }
}

} // namespace
} // namespace dovevadaz
