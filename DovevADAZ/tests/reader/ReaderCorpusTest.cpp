/*
 * Checks the styles, shared strings and theme readers against real workbooks from a shared corpus.
 * The table test works row by row: a package row unzips a workbook and keeps its parsers under its
 * path, and the rows that follow look that path up to compare one cell format or text, or to
 * collect a style name. A package row must therefore come before the rows that name it. The theme
 * test takes a font colour from one workbook and resolves it through a theme part edited in
 * memory. Each test skips itself when the corpus files it looks for are absent.
 */
#include "DovevADAZ/reader/SharedStringsParser.h"
#include "DovevADAZ/reader/StylesParser.h"
#include "DovevADAZ/reader/ThemeParser.h"
#include "DovevADAZ/tests/reader/PeerTable.h"
#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

namespace ts = zedaridev::testsupport;
using testsupport::holdsEscape;
using testsupport::unescaped;
using zedaridev::ByteBuffer;
using zedaridev::Color;
using zedaridev::Font;
using zedaridev::SAXDriver;
using zedaridev::ZipArchive;

// Cuts at every separator and keeps empty parts, so fields can be addressed by position:
// "theme:1:" gives "theme", "1" and "". An empty text gives one empty part, so the first part can
// be read without a check.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // For the last part `end` is npos. The count npos - start is then at least what remains,
        // and substr cuts it down to the end of the text.
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        // After a trailing separator `start` equals the text's size, which find and substr both
        // accept; the next round adds the empty last part.
        start = end + 1;
    }
}

// An empty peer text means no value, and then ours must be absent too. Otherwise the two are
// compared exactly, with no tolerance, and peer text that does not parse counts as a mismatch.
bool sameNumber(std::string_view peer, const std::optional<double> &ours) {
    if (peer.empty())
        return !ours.has_value();
    const auto value = zedaridev::parseDouble(peer);
    return value && ours && *value == *ours;
}

// The peer writes a colour as rgb:TEXT, theme:N:tint, indexed:N or auto. ARGB text is compared
// ignoring case: this reader upper-cases it.
bool sameColor(std::string_view peer, const std::optional<Color> &ours) {
    // As with numbers, an empty text means the peer saw no colour, which is different from "auto".
    if (peer.empty())
        return !ours.has_value();
    if (!ours)
        return false;
    const auto parts = split(peer, ':');
    if (parts[0] == "rgb")
        return ours->asRgb() && zedaridev::upperCased(parts[1]) == ours->asRgb()->text;
    // The tint is read as a third part without a size check, so theme text needs both colons even
    // when the tint is empty. In "theme:4:-0.25" the index is compared as text and the tint as a
    // number.
    if (parts[0] == "theme")
        return ours->asTheme() && std::to_string(ours->asTheme()->index) == parts[1]
               && sameNumber(parts[2], ours->asTheme()->tint);
    if (parts[0] == "indexed")
        return ours->asIndexed() && std::to_string(ours->asIndexed()->index) == parts[1];
    // A prefix that is none of the known four ends here as a mismatch, so a new form in the table
    // shows up as a failure.
    return parts[0] == "auto" && ours->isAutomatic();
}

// Gives the one word the table holds for a fill. A gradient is named before the pattern type is
// asked for, and neither gradient stops nor pattern colours take part in the comparison.
std::string fillText(const zedaridev::Fill &fill) {
    if (fill.gradientFill())
        return "gradient";
    return std::string(zedaridev::toString(fill.patternType()));
}

// Keeps the parsers themselves, because the tests query them after the archive is gone. Both exist
// from the start, so a package without one of the parts has a parser that saw no input, not a null
// pointer.
struct PackageParts {
    std::unique_ptr<StylesParser> styles = std::make_unique<StylesParser>();
    std::unique_ptr<SharedStringsParser> strings = std::make_unique<SharedStringsParser>();
};

// Reads the two named parts of one package; a part name of "-" means there is none to read. Errors
// thrown on the way are not caught here and end the calling test.
PackageParts readPackage(const std::filesystem::path &path, const std::string &stylesPart,
                         const std::string &stringsPart) {
    PackageParts parts;
    const ZipArchive archive(ByteBuffer::copyOf(ts::readFileBytes(path)));
    if (stylesPart != "-") {
        const ByteBuffer bytes = archive.read(stylesPart);
        SAXDriver::parseData(std::span<const std::uint8_t>(bytes.data(), bytes.size()), stylesPart,
                             *parts.styles);
    }
    // Comes after the styles part has been parsed to its end, and runs even when the package has
    // none. The style names compared at the end of the table test are read after this step.
    parts.styles->assignNamedStyleNames();
    if (stringsPart != "-") {
        // The strings go through the driver's stream entry and the styles through its whole-buffer
        // entry, so the corpus exercises both.
        zedaridev::ZipEntryStream stream = archive.openStream(stringsPart);
        SAXDriver::parseStream(stream, stringsPart, *parts.strings);
    }
    return parts;
}

// For every package of the shared corpus that openpyxl opens, the number format, font and fill
// of every cell format, the named style names and the shared strings' plain texts equal what
// openpyxl read (table made by make_corpus_styles_table.py). Written differences of the peer
// that are left out of the comparison:
// - built-in number format ids it has no code for (27 to 36, 50 to 58) read as "General" there,
//   and it writes id 44 without its section separators;
// - it decodes _xHHHH_ escapes in shared strings; this reader keeps them as written.
TEST(ReaderCorpus, StylesAndSharedStringsMatchThePeer) {
    // A missing corpus skips the test, but a missing or empty table fails it below.
    if (!std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    const auto rows = ts::readTable(ts::testdataPath("reader/corpus-styles-openpyxl.tsv"));
    ASSERT_FALSE(rows.empty());

    std::map<std::string, PackageParts> packages;
    std::map<std::string, std::set<std::string>> peerNames;
    std::size_t formats = 0, texts = 0, skippedTexts = 0;
    for (const auto &row : rows) {
        // Rows have at least two columns. The third is added to the trace where there is one, so a
        // failure names the package and the entry.
        SCOPED_TRACE(row[0] + " " + row[1] + (row.size() > 2 ? " " + row[2] : ""));
        if (row[0] == "skipped")
            continue;
        if (row[0] == "package") {
            ASSERT_EQ(row.size(), 4u);
            packages.emplace(row[1], readPackage(ts::corpusPath() / row[1], row[2], row[3]));
            // Creates an empty set even if no named rows follow. The loop at the end then still
            // visits this package and expects it to have no named styles.
            peerNames[row[1]];
            continue;
        }
        const PackageParts &parts = packages.at(row[1]);
        if (row[0] == "named") {
            peerNames[row[1]].insert(unescaped(row[2]));
        } else if (row[0] == "xf") {
            ASSERT_EQ(row.size(), 7u);
            const std::int64_t index = std::stoll(row[2]);
            const std::int64_t id = std::stoll(row[3]);
            // A negative index becomes a huge unsigned number and is caught here as well. The
            // failure is recorded and the loop moves on, so later rows are still compared.
            if (static_cast<std::size_t>(index) >= parts.styles->cellXfs().size()) {
                ADD_FAILURE() << "no cell format " << index;
                continue;
            }
            const zedaridev::CellStyle &style = parts.styles->style(index);
            // An id is excused only if the workbook does not define it itself. With its own code
            // for id 27, say, a file gives both readers the same text to read, and the comparison
            // stands.
            const bool peerLacksCode =
                !parts.styles->numberFormats().contains(id)
                && (id == 44 || zedaridev::NumberFormat::localeDependentIDs().contains(id));
            // A "-" in this column, as in the font and fill columns below, means there is nothing
            // to compare.
            if (row[4] != "-" && !peerLacksCode) {
                EXPECT_EQ(style.numberFormat, unescaped(row[4]));
            }
            if (row[5] != "-") {
                // Five fields in the order name, size, bold, italic, colour, for example
                // "Calibri|11|1|0|theme:1:". The count is asserted first because the fields are
                // then read by position.
                const auto font = split(unescaped(row[5]), '|');
                ASSERT_EQ(font.size(), 5u);
                EXPECT_EQ(style.font.name.value_or(""), font[0]);
                EXPECT_TRUE(sameNumber(font[1], style.font.size)) << font[1];
                EXPECT_EQ(style.font.bold, font[2] == "1");
                EXPECT_EQ(style.font.italic, font[3] == "1");
                EXPECT_TRUE(sameColor(font[4], style.font.color)) << font[4];
            }
            if (row[6] != "-") {
                EXPECT_EQ(fillText(style.fill), row[6]);
            }
            ++formats;
        } else if (row[0] == "string") {
            const auto index = static_cast<std::size_t>(std::stoull(row[2]));
            const auto &strings = parts.strings->strings();
            if (index >= strings.size()) {
                ADD_FAILURE() << "no shared string " << index;
                continue;
            }
            const std::string ours = strings[index].plainText().value_or("");
            // The test looks at our text, since that is the side that still shows the escape.
            // Skipped texts are counted and printed, so they do not vanish unnoticed.
            if (holdsEscape(ours)) {
                ++skippedTexts;
                continue;
            }
            // A row without a fourth column stands for an empty text.
            EXPECT_EQ(ours, unescaped(row.size() > 3 ? row[3] : ""));
            ++texts;
        }
    }
    // Runs after the table has been read through, because only then is each peer set complete.
    // Both sides are sets, so order and repeated names do not matter.
    for (const auto &[path, names] : peerNames) {
        SCOPED_TRACE(path);
        std::set<std::string> ours;
        for (const auto &named : packages.at(path).styles->namedStyles())
            ours.insert(named.name);
        EXPECT_EQ(ours, names);
    }
    // The table must have exercised the readers, not only skipped.
    EXPECT_GT(packages.size(), 200u);
    EXPECT_GT(formats, 1000u);
    EXPECT_GT(texts, 1000u);
    std::cout << packages.size() << " packages, " << formats << " cell formats, " << texts
              << " shared strings compared; " << skippedTexts << " strings with escapes left out\n";
}

// The common theme form names the first dark and light colours by system colour; the default
// font of a real file (theme colour 1) resolves through it. Changing the part's lastClr shows
// the colour really comes from the part, not from the default palette.
TEST(ReaderCorpus, SystemColorThemeResolvesTheDefaultFont) {
    const auto path = ts::corpusPath() / "ClosedXML/AllShapes.xlsx";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    const ZipArchive archive(ByteBuffer::copyOf(ts::readFileBytes(path)));
    const PackageParts parts = readPackage(path, "xl/styles.xml", "-");
    ASSERT_FALSE(parts.styles->fonts().empty());
    const Color fontColor = parts.styles->fonts()[0].color.value_or(Color::rgb("missing"));
    ASSERT_EQ(fontColor, Color::theme(1));

    const ByteBuffer theme = archive.read("xl/theme/theme1.xml");
    std::string text(reinterpret_cast<const char *>(theme.data()), theme.size());
    // The replacement below depends on this text: without a match, find would return npos and
    // replace would throw.
    ASSERT_NE(text.find(R"(<a:dk1><a:sysClr val="windowText" lastClr="000000"/>)"),
              std::string::npos);
    // The first pair puts back the value already there and acts as the control; the second must
    // change the result. Six digits gain an opaque FF in front, so 123456 resolves to FF123456.
    for (const auto &[lastClr, expected] :
         {std::pair{"000000", "FF000000"}, std::pair{"123456", "FF123456"}}) {
        SCOPED_TRACE(lastClr);
        std::string variant = text;
        const std::string from = R"(lastClr="000000")";
        variant.replace(variant.find(from), from.size(),
                        std::string("lastClr=\"") + lastClr + "\"");
        ThemeParser parser;
        SAXDriver::parseData(variant, "xl/theme/theme1.xml", parser);
        zedaridev::Workbook workbook;
        workbook.theme = parser.theme();
        ASSERT_TRUE(workbook.theme.has_value());
        // Index 1 means dk1, although dk1 stands first in the part: in the index order the light
        // colour of each pair precedes the dark one.
        EXPECT_EQ(workbook.resolveColor(fontColor), expected);
    }
}

} // namespace
} // namespace dovevadaz
