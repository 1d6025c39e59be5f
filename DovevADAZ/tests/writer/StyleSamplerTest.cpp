/*
 * Writes a set of sampler cell styles through StyleRegistry and checks that three readers get the
 * same formats or values back: StylesParser, openpyxl and LibreOffice. WrittenSampler registers
 * the styles and keeps their format indexes and the styles XML, and samplerPackage wraps those in
 * a one-sheet workbook. The first test parses the XML directly, while the openpyxl one compares
 * rowFields text with a committed table. The LibreOffice tests check that the cell values survive,
 * once from a committed read-back and once by running the program. Position ties it all together:
 * style i, format index i, sheet row i + 1 and the reader's line for that row.
 */
#include "DovevADAZ/reader/StylesParser.h"
#include "DovevADAZ/tests/writer/WriterSamplers.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace dovevadaz {
namespace {

using zedaridev::Alignment;
using zedaridev::Border;
using zedaridev::CellStyle;
using zedaridev::Color;
using zedaridev::Fill;
using zedaridev::Font;
using zedaridev::GradientFill;
using zedaridev::PatternFill;
using zedaridev::Side;

using testsupport::samplerStyles;

std::string text(double value) {
    return zedaridev::shortestDoubleText(value);
}

// A missing colour gives "-", while a colour that is present but neither RGB, theme nor indexed
// gives "auto", so the two cases stay apart in the comparison. An indexed colour 64 becomes
// "indexed:64", and a theme colour carries its index and then its tint.
std::string colorText(const std::optional<Color> &color) {
    if (!color)
        return "-";
    if (const auto *rgb = color->asRgb())
        return "rgb:" + rgb->text;
    if (const auto *theme = color->asTheme())
        return "theme:" + std::to_string(theme->index) + ":" + text(theme->tint);
    if (const auto *indexed = color->asIndexed())
        return "indexed:" + std::to_string(indexed->index);
    return "auto";
}

// The unqualified toString is found through the enum's own namespace when the template is
// instantiated, so an enum passed here needs a toString beside its declaration.
template <typename Enum>
std::string optionalText(const std::optional<Enum> &value) {
    return value ? std::string(toString(*value)) : "-";
}

// The fields of one row in the form scripts/make-style-sampler-table.py prints what openpyxl
// reads, so the two can be compared as text.
std::vector<std::string> rowFields(const CellStyle &style) {
    const Font &f = style.font;
    // Unset name, size, underline and vertical alignment print as "-", which keeps an absent value
    // distinct from a default one. Flags print as digits, so a bold font contains "|b=1". The
    // labels and their order are part of the compared text and have to match the script.
    std::string font = f.name.value_or("-") + "|" + (f.size ? text(*f.size) : "-")
                       + "|b=" + std::to_string(f.bold) + "|i=" + std::to_string(f.italic)
                       + "|u=" + optionalText(f.underline) + "|s=" + std::to_string(f.strikethrough)
                       + "|va=" + optionalText(f.verticalAlignment) + "|" + colorText(f.color);
    std::string fill;
    if (const PatternFill *pattern = style.fill.patternFill()) {
        fill = "pattern " + std::string(toString(pattern->patternType)) + "|"
               + colorText(pattern->foregroundColor) + "|" + colorText(pattern->backgroundColor);
    } else {
        // A fill that is not a pattern is taken to be a gradient; the pointer is dereferenced
        // without a check, so a third kind of fill would need its own branch here.
        const GradientFill &g = *style.fill.gradientFill();
        fill = "gradient " + std::string(toString(g.kind)) + "|" + text(g.degree) + "|"
               + text(g.left) + "," + text(g.right) + "," + text(g.top) + "," + text(g.bottom)
               + "|";
        // A semicolon follows each stop, the last one included, so two stops at 0 and 1 give
        // "0=...;1=...;" and a gradient without stops ends at the bar before.
        for (const GradientFill::Stop &stop : g.stops)
            fill += text(stop.position) + "=" + colorText(stop.color) + ";";
    }
    std::string border;
    // The order of the sides is part of the compared text. A side with neither style nor colour
    // gives "-/-|", and the closing bar is why "up=" below starts without one.
    for (const Side *side : {&style.border.left, &style.border.right, &style.border.top,
                             &style.border.bottom, &style.border.diagonal})
        border += optionalText(side->style) + "/" + colorText(side->color) + "|";
    border += "up=" + std::to_string(style.border.diagonalUp)
              + "|down=" + std::to_string(style.border.diagonalDown);
    const Alignment &a = style.alignment;
    const std::string alignment =
        optionalText(a.horizontal) + "|" + optionalText(a.vertical)
        + "|wrap=" + std::to_string(a.wrapsText) + "|shrink=" + std::to_string(a.shrinksToFit)
        + "|indent=" + std::to_string(a.indent) + "|rotation=" + std::to_string(a.textRotation);
    const std::string protection = "locked=" + std::to_string(style.protection.locked)
                                   + "|hidden=" + std::to_string(style.protection.hidden);
    // These six strings line up with the table's columns after the row number, so reordering or
    // adding one means making the table again.
    return {font, fill, border, alignment, protection, style.numberFormat};
}

// The span borrows the string's bytes without copying them, so the string has to outlive it and
// stay unchanged meanwhile.
std::span<const std::uint8_t> bytesOf(const std::string &text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// A package small enough for any reader: one sheet whose row k holds one cell in the k-th
// sampler format.
std::string samplerPackage(const std::string &stylesXML, const std::vector<std::int64_t> &xfs) {
    const std::string declaration =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    std::string sheet = declaration + "<worksheet xmlns=\"" + main + "\"><sheetData>";
    // Rows count from 1 and the vector from 0. If xfs[2] is 5, the third pass writes row 3 with
    // cell A3, s="5" and the value 3. Using the row number as the value lets a reader's output
    // show which row it came from.
    for (std::size_t i = 0; i < xfs.size(); ++i) {
        const std::string row = std::to_string(i + 1);
        sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\" s=\"" + std::to_string(xfs[i])
                 + "\"><v>" + row + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    // The parts refer to one another by path and id: the root relationships lead to the workbook,
    // whose sheet names rId1, which its own relationships resolve to sheet1.xml, with rId2 leading
    // to the styles. Renaming a part means changing its entry name, its content type override and
    // the relationship target together.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         declaration
             + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/"
               "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
               "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
               "ContentType=\""
             + ct
             + "sheet.main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
               "ContentType=\""
             + ct + "worksheet+xml\"/><Override PartName=\"/xl/styles.xml\" ContentType=\"" + ct
             + "styles+xml\"/></Types>"},
        {"_rels/.rels", declaration
                            + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                              "2006/relationships\"><Relationship Id=\"rId1\" Type=\""
                            + rel
                            + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", declaration + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel
                                + "\"><sheets><sheet name=\"Sampler\" sheetId=\"1\" "
                                  "r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         declaration
             + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
               "relationships\"><Relationship Id=\"rId1\" Type=\""
             + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
             + "Type=\"" + rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/styles.xml", stylesXML},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    // The list of parts is declared before the writer and outlives it, so the spans handed over
    // below still point at live text when finish runs.
    zedaridev::ZipWriter writer;
    for (const auto &[name, content] : parts)
        writer.addEntry(name, bytesOf(content));
    return writer.finish().toString();
}

// Digits are filled in from the right, four bits a pass, over eight preset zeros, so 0x1a2b gives
// "00001a2b". The fixed width and lower case matter because the checksum is compared with the
// table as text.
std::string hex(std::uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = digits[value & 15];
    return out;
}

// The sampler registered in a fresh registry: the styles, their cell format indexes and the
// styles part.
struct WrittenSampler {
    // This initialiser runs before the constructor body, which can therefore loop over the
    // finished list.
    std::vector<CellStyle> styles = samplerStyles();
    std::vector<std::int64_t> xfs;
    std::string stylesXML;

    // Indexes are appended in the order of the styles, so xfs[i] belongs to styles[i]. The XML is
    // taken only after the last registration; taken earlier, it could lack formats that the
    // indexes refer to.
    WrittenSampler() {
        StyleRegistry registry;
        for (const CellStyle &style : styles)
            xfs.push_back(registry.xfID(style));
        stylesXML = registry.stylesXML();
    }
};

// The styles part of the sampler, read back by the XLSX styles reader, gives every cell format
// back: font, fill, border, number format, alignment and protection.
TEST(StyleSampler, ReadsBackThroughTheStylesReader) {
    const WrittenSampler sampler;
    const std::vector<CellStyle> &styles = sampler.styles;
    StylesParser reader;
    zedaridev::SAXDriver::parseData(sampler.stylesXML, "xl/styles.xml", reader);
    // This follows the parse and precedes the first style lookup, so the styles compared below are
    // in their final state.
    reader.assignNamedStyleNames();
    for (std::size_t i = 0; i < styles.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        // The lookup goes through the index the registry returned, not the row position, so the
        // test holds whatever numbering the registry chooses.
        const CellStyle &read = reader.style(sampler.xfs[i]);
        // Comparing the six parts one by one makes a failure name the part that was lost, and
        // EXPECT lets the remaining parts and rows be checked too. Anything else a style holds is
        // not compared here.
        EXPECT_EQ(read.font, styles[i].font);
        EXPECT_EQ(read.fill, styles[i].fill);
        EXPECT_EQ(read.border, styles[i].border);
        EXPECT_EQ(read.numberFormat, styles[i].numberFormat);
        EXPECT_EQ(read.alignment, styles[i].alignment);
        EXPECT_EQ(read.protection, styles[i].protection);
    }
}

// The sampler is written into a package; openpyxl's reading of that package is the committed
// table (scripts/make-style-sampler-table.py), so every row there is what another reader makes
// of the styles part. The table also pins the CRC-32 of the styles part it was made from: a
// change to the writer's output fails here until the table is made again and looked at.
// With CORVANE_STYLE_SAMPLER_PACKAGE set, the package is also saved there for the script.
TEST(StyleSampler, AnotherReaderSeesTheWrittenValues) {
    const WrittenSampler sampler;
    const std::vector<CellStyle> &styles = sampler.styles;
    const std::string &stylesXML = sampler.stylesXML;
    // The package is saved before the first assertion, so it is available even when the committed
    // table is out of date, which is when the script needs it.
    if (const char *out = std::getenv("CORVANE_STYLE_SAMPLER_PACKAGE")) {
        const std::string package = samplerPackage(stylesXML, sampler.xfs);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the test goes on.
        std::ofstream(out, std::ios::binary)
            .write(package.data(), static_cast<std::streamsize>(package.size()));
    }

    const auto table = zedaridev::testsupport::readTable(
        zedaridev::testsupport::testdataPath("writer/style-sampler-openpyxl.tsv"));
    // One checksum line comes first, then one line per style. The assertion also guards the
    // table[i + 1] lookups below against running past the end.
    ASSERT_EQ(table.size(), styles.size() + 1);
    ASSERT_EQ(table[0].size(), 2u);
    EXPECT_EQ(table[0][0], "styles.xml crc32");
    // A stale checksum is reported without ending the test, so the rows below still show which
    // values differ.
    EXPECT_EQ(table[0][1], hex(zedaridev::CRC32::checksum(bytesOf(stylesXML))))
        << "the styles part changed: make the table again with the script and review it";
    for (std::size_t i = 0; i < styles.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        const std::vector<std::string> expected = rowFields(styles[i]);
        const std::vector<std::string> &seen = table[i + 1];
        // Six fields plus the leading row number make seven columns. A row of another width ends
        // the test, since the loop below indexes by the expected count.
        ASSERT_EQ(seen.size(), expected.size() + 1);
        EXPECT_EQ(seen[0], std::to_string(i + 1));
        for (std::size_t f = 0; f < expected.size(); ++f)
            EXPECT_EQ(seen[f + 1], expected[f]);
    }
}

using testsupport::libreOfficeNumber;

/// Holds LibreOffice's read of the sampler package (lines of scripts/interop-read-back.py
/// soffice) to it: row k holds k, shown through the k-th format where LibreOffice keeps it.
void expectLibreOfficeReadTheSampler(const std::vector<std::vector<std::string>> &lines,
                                     std::size_t rows) {
    // Maps a cell reference such as "A3" to the text read for it. The third field of a line is not
    // checked, and a repeated reference keeps the last text.
    std::map<std::string, std::string> cells;
    for (const auto &fields : lines) {
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // statement.
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[0], "Sampler");
        cells[fields[1]] = fields[3];
    }
    // Together with the lookups of A1 to the last row below, the count rules out extra cells in
    // other places.
    EXPECT_EQ(cells.size(), rows);
    for (std::size_t k = 1; k <= rows; ++k) {
        const auto found = cells.find("A" + std::to_string(k));
        ASSERT_NE(found, cells.end()) << "row " << k << " was not read";
        // The expected side is a filled optional, so text that yields no number fails just like a
        // wrong number. For row 3 the text has to read as 3.
        EXPECT_EQ(libreOfficeNumber(found->second), std::optional<double>(static_cast<double>(k)))
            << "row " << k << " reads " << found->second;
    }
}

// Headless LibreOffice converts the sampler package to CSV with every row's value. Its read was
// made by hand where it is installed and committed:
//   CORVANE_STYLE_SAMPLER_PACKAGE=/tmp/sampler.xlsx
//   build/ci/DovevADAZ/DovevADAZTests --gtest_filter='StyleSampler.*'
//   /usr/bin/python3 scripts/interop-read-back.py soffice /tmp/sampler.xlsx
//   > DovevADAZ/tests/testdata/writer/style-sampler-soffice.tsv
TEST(StyleSampler, LibreOfficeReadTheSamplerValues) {
    const auto table = zedaridev::testsupport::readTable(
        zedaridev::testsupport::testdataPath("writer/style-sampler-soffice.tsv"));
    ASSERT_FALSE(table.empty()) << "the committed LibreOffice read-back is missing";
    // Only the committed text and the number of styles are needed, so this check runs where
    // LibreOffice is not installed.
    expectLibreOfficeReadTheSampler(table, samplerStyles().size());
}

TEST(StyleSampler, LibreOfficeReadsTheSamplerAsCommitted) {
    // The shell's "command -v" exits with 0 when it finds the program, so a missing soffice or a
    // missing Python skips the test.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0
        || std::system("command -v /usr/bin/python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    const WrittenSampler sampler;
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const fs::path directory =
        fs::temp_directory_path() / ("style-sampler-soffice-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    const std::string package = samplerPackage(sampler.stylesXML, sampler.xfs);
    std::ofstream(directory / "sampler.xlsx", std::ios::binary)
        .write(package.data(), static_cast<std::streamsize>(package.size()));
    // The single quotes keep paths with spaces in one piece for the shell. The script's standard
    // output becomes read.tsv, the same form as the committed file.
    const std::string command =
        "/usr/bin/python3 '"
        + (zedaridev::testsupport::sourceDir() / "scripts/interop-read-back.py").string()
        + "' soffice '" + (directory / "sampler.xlsx").string() + "' > '"
        + (directory / "read.tsv").string() + "'";
    const int status = std::system(command.c_str());
    // Both forms of the output are loaded before the directory is removed, and the exit status is
    // asserted only afterwards, so a failed conversion leaves no files behind and its output still
    // appears in the message.
    const std::string read = zedaridev::testsupport::readFileBytes(directory / "read.tsv");
    const auto lines = zedaridev::testsupport::readTable(directory / "read.tsv");
    fs::remove_all(directory);
    ASSERT_EQ(status, 0) << read;
    expectLibreOfficeReadTheSampler(lines, sampler.styles.size());
    // This is stricter than the value check above: the whole output has to match the committed
    // file byte for byte, so a number shown in another way fails even if it still reads as the
    // right value.
    EXPECT_EQ(read, zedaridev::testsupport::readFileBytes(
                        zedaridev::testsupport::testdataPath("writer/style-sampler-soffice.tsv")));
}

} // namespace
} // namespace dovevadaz
