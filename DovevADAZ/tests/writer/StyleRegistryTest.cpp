/*
 * Checks the ids a style registry hands out for number formats, fonts, cell formats and
 * differential formats, and the styles part it writes from them. A registry starts either from
 * minimal tables or from a StyleTables value, whose parallel lists of values and XML texts let
 * unchanged source entries be repeated word for word. Lookups return the id of a known value and
 * append a new one, so the order of calls inside a test decides the numbers it expects. Most
 * checks compare those ids or cut one element out of stylesXML().
 */
#include "DovevADAZ/writer/StyleRegistry.h"

#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/xml/XML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Alignment;
using zedaridev::Border;
using zedaridev::CellStyle;
using zedaridev::Color;
using zedaridev::DifferentialStyle;
using zedaridev::Fill;
using zedaridev::Font;
using zedaridev::NamedStyle;
using zedaridev::PatternFill;
using zedaridev::SharedStyle;
using zedaridev::StyleTables;
using zedaridev::XMLFragment;

// The complete part expected from a registry without a source, and from tables too poor to seed
// one. It still needs one font, one border, one cell format and two fills, because the format
// reserves the first two fills for none and gray125. Number formats and differential formats have
// no element here, as there are none.
const std::string plainStyleSheet =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
    "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs><cellXfs count=\"1\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
    "</cellStyles></styleSheet>";

// Returns the text from the first opening tag up to and including the next closing tag of that
// name. The opening tag is matched by prefix, so "font" would stop at "fonts", while "cellStyles"
// does not match "cellStyleXfs". An element that is absent or closes itself has no closing tag to
// find.
std::string child(const std::string &xml, const std::string &element) {
    const std::size_t start = xml.find("<" + element);
    const std::string end = "</" + element + ">";
    const std::size_t stop = xml.find(end, start);
    // Searching from npos simply finds nothing, so both results can be tested together after the
    // two searches.
    if (start == std::string::npos || stop == std::string::npos)
        return "(missing)";
    return xml.substr(start, stop - start + end.size());
}

Font namedFont(const char *name) {
    Font font = Font::defaultFont();
    font.name = name;
    return font;
}

/// A source with three fonts, two fills, one border, custom formats 164 and 170, one named
/// style and one dxf, each with its own XML text.
StyleTables sourceTables() {
    // Values and texts belong together by position: fontXML[i] is the source text of fonts[i]. The
    // two lists of a pair must have the same length for the texts to be used.
    StyleTables tables;
    tables.fonts = {Font::defaultFont(), namedFont("Arial"), namedFont("Cambria")};
    // These texts are shorter than what would be generated for the same fonts, with no size or
    // color, so a comparison shows whether a source text was repeated or written anew from the
    // model.
    tables.fontXML = {"<font><name val=\"Calibri\"/></font>", "<font><name val=\"Arial\"/></font>",
                      "<font><name val=\"Cambria\"/></font>"};
    tables.fills = {Fill::none(), Fill(PatternFill{PatternFill::PatternType::gray125, {}, {}})};
    tables.fillXML = {"<fill><patternFill patternType=\"none\"/></fill>",
                      "<fill><patternFill patternType=\"gray125\"/></fill>"};
    tables.borders = {Border()};
    tables.borderXML = {"<border><left/><right/><top/><bottom/><diagonal/></border>"};
    // 171 repeats the code of 170. That lets a test see which of the two ids a lookup returns and
    // that a new code is numbered after the largest id rather than placed in the gap between 164
    // and 170.
    tables.numberFormats = {{164, "0.0"}, {170, "0.000"}, {171, "0.000"}};
    tables.rootAttributes = {{"xmlns:mc", "urn:mc"}, {"mc:Ignorable", "x14ac"}};
    tables.cellStyleXfs = {CellStyle()};
    tables.cellStyleXfXML = {"<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"};
    tables.namedStyleXfIndex = {{"Normal", 0}};
    DifferentialStyle red = DifferentialStyle::fromColors(Color::rgb("FFFF0000"), std::nullopt);
    tables.dxfs = {red};
    tables.dxfXML = {
        "<dxf><fill><patternFill><bgColor rgb=\"FFFF0000\"/></patternFill></fill></dxf>"};
    return tables;
}

TEST(StyleRegistry, WithoutSourceWritesTheMinimalStyleSheet) {
    // Asking for the default index or for a null shared style answers 0 and registers nothing, so
    // the sheet written afterwards is still the minimal one.
    StyleRegistry registry;
    EXPECT_EQ(registry.defaultIndex(), 0);
    EXPECT_EQ(registry.sharedXfID(nullptr), 0);
    EXPECT_EQ(registry.stylesXML(), plainStyleSheet);
}

TEST(StyleRegistry, NumberFormatIDs) {
    StyleRegistry plain;
    // The order of the cases matters, since each unknown code takes the next id from 164 on.
    // "m/d/yy" gets 164 and gets it again when repeated. Codes are compared exactly: lower-case
    // "general" is not the built-in "General" and becomes 166, and the last code, which lacks the
    // semicolons of built-in 44, becomes 167.
    const std::vector<std::pair<std::string, std::int64_t>> plainCases = {
        {"General", 0},
        {"@", 49},
        {"[h]:mm:ss", 46},
        {"0.00%", 10},
        {"m/d/yy", 164},
        {"0.0\"x\"", 165},
        {"m/d/yy", 164},
        {"general", 166},
        {"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)", 44},
        {"_(\"$\"* #,##0.00_)_(\"$\"* \\(#,##0.00\\)_(\"$\"* \"-\"??_)_(@_)", 167}};
    for (const auto &[code, id] : plainCases)
        EXPECT_EQ(plain.numberFormatID(code), id) << code;
    // The file format fixes the codes of the other built-in ids but leaves those of 5 to 8 and
    // 41 to 44 to the reader, so a handed-out 44 is declared with its code. Before the fix it
    // was not: Gnumeric dropped the format and openpyxl read a code of its own for 44.
    EXPECT_EQ(child(plain.stylesXML(), "numFmts"),
              "<numFmts count=\"5\"><numFmt numFmtId=\"44\" formatCode=\"_(&quot;$&quot;* "
              "#,##0.00_);_(&quot;$&quot;* \\(#,##0.00\\);_(&quot;$&quot;* &quot;-&quot;??_);_(@_)\"/>"
              "<numFmt numFmtId=\"164\" formatCode=\"m/d/yy\"/>"
              "<numFmt numFmtId=\"165\" formatCode=\"0.0&quot;x&quot;\"/>"
              "<numFmt numFmtId=\"166\" formatCode=\"general\"/>"
              "<numFmt numFmtId=\"167\" formatCode=\"_(&quot;$&quot;* #,##0.00_)_(&quot;$&quot;* "
              "\\(#,##0.00\\)_(&quot;$&quot;* &quot;-&quot;??_)_(@_)\"/></numFmts>");

    const StyleTables tables = sourceTables();
    StyleRegistry seeded(&tables);
    EXPECT_EQ(seeded.numberFormatID("0.000"), 170) << "a code declared twice keeps the smaller id";
    EXPECT_EQ(seeded.numberFormatID("0.0"), 164);
    // Numbering continues after the largest source id, 171, although 165 to 169 are free.
    EXPECT_EQ(seeded.numberFormatID("new"), 172);
    // Every source id is written, the repeated 171 too: kept source texts may name it. Before
    // the fix 171 was dropped, leaving such a reference without its format.
    EXPECT_EQ(child(seeded.stylesXML(), "numFmts"),
              "<numFmts count=\"4\"><numFmt numFmtId=\"164\" formatCode=\"0.0\"/>"
              "<numFmt numFmtId=\"170\" formatCode=\"0.000\"/>"
              "<numFmt numFmtId=\"171\" formatCode=\"0.000\"/>"
              "<numFmt numFmtId=\"172\" formatCode=\"new\"/></numFmts>");
}

// Before, source definitions of ids below 164 were dropped, so kept named-style formats that
// named them (41 to 44 and 160 in files of other programs) were written without them.
TEST(StyleRegistry, SourceRedefinitionsOfLowIdsAreWrittenAndNeverHandedOut) {
    StyleTables tables = sourceTables();
    tables.numberFormats = {{41, "#,##0.0_)"}, {160, "0.0000"}, {164, "0.0"}};
    tables.cellStyleXfXML = {R"(<xf numFmtId="41" fontId="0" fillId="0" borderId="0"/>)"};
    StyleRegistry seeded(&tables);
    // The built-in code is looked up so that the test can ask for it after the source has given id
    // 41 another meaning.
    const std::string builtin41 = std::string(*zedaridev::NumberFormat::builtinCode(41));
    // Returning 41 for the built-in code would make cells show the source's format instead. The
    // next id is 165, counted from the source's 164, and the low ids 41 and 160 do not affect
    // that. "0.00%" is not redefined and keeps its built-in id 10.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"#,##0.0_)", 41},
        {"0.0000", 160},
        {"0.0", 164},
        // The built-in code of a redefined id gets an id of its own.
        {builtin41, 165},
        {"0.00%", 10}};
    for (const auto &[code, id] : cases)
        EXPECT_EQ(seeded.numberFormatID(code), id) << code;
    EXPECT_EQ(child(seeded.stylesXML(), "numFmts"),
              "<numFmts count=\"4\"><numFmt numFmtId=\"41\" formatCode=\"#,##0.0_)\"/>"
              "<numFmt numFmtId=\"160\" formatCode=\"0.0000\"/>"
              "<numFmt numFmtId=\"164\" formatCode=\"0.0\"/>"
              "<numFmt numFmtId=\"165\" formatCode=\""
                  + zedaridev::XML::escape(builtin41) + "\"/></numFmts>");
}

TEST(StyleRegistry, CellFormatsDeduplicateAndRenderTheirXf) {
    StyleRegistry registry;
    // Registers a font that no cell format uses. It takes id 1 after the default font, which is
    // why the first styled cell format below refers to font 2.
    EXPECT_EQ(registry.fontID(namedFont("A")), 1);
    CellStyle wrapped;
    wrapped.font = namedFont("B");
    wrapped.numberFormat = "0.0\"x\"";
    wrapped.alignment.wrapsText = true;
    // The second lookup finds the equal style and returns the same index instead of adding an
    // entry.
    EXPECT_EQ(registry.xfID(wrapped), 1);
    EXPECT_EQ(registry.xfID(wrapped), 1);

    CellStyle red;
    // Colors are compared as stored text, so the two spellings of one red give two fonts, 3 and 4,
    // and two cell formats.
    red.font.color = Color::rgb("FFFF0000");
    CellStyle redLower = red;
    redLower.font.color = Color::rgb("ffff0000");
    EXPECT_EQ(registry.xfID(red), 2);
    EXPECT_EQ(registry.xfID(redLower), 3);

    CellStyle unlocked;
    unlocked.protection.locked = false;
    EXPECT_EQ(registry.xfID(unlocked), 4);
    // Only the protection differs from the wrapped style, so the new cell format reuses font 2 and
    // number format 164 and adds its own protection element.
    CellStyle both = wrapped;
    both.protection.hidden = true;
    EXPECT_EQ(registry.xfID(both), 5);

    // An apply flag is expected just for the parts that differ from the default. A changed
    // protection writes both its flags, so unlocking a cell also gives hidden="0".
    const std::string cellXfs = child(registry.stylesXML(), "cellXfs");
    EXPECT_EQ(cellXfs, "<cellXfs count=\"6\">"
                       "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                       "<xf numFmtId=\"164\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                       "applyNumberFormat=\"1\" applyFont=\"1\" applyAlignment=\"1\">"
                       "<alignment wrapText=\"1\"/></xf>"
                       "<xf numFmtId=\"0\" fontId=\"3\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                       "applyFont=\"1\"/>"
                       "<xf numFmtId=\"0\" fontId=\"4\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                       "applyFont=\"1\"/>"
                       "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                       "applyProtection=\"1\"><protection locked=\"0\" hidden=\"0\"/></xf>"
                       "<xf numFmtId=\"164\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                       "applyNumberFormat=\"1\" applyFont=\"1\" applyAlignment=\"1\" "
                       "applyProtection=\"1\"><alignment wrapText=\"1\"/>"
                       "<protection locked=\"1\" hidden=\"1\"/></xf></cellXfs>");
}

TEST(StyleRegistry, KeepsSourceCellFormatsInOrder) {
    StyleTables tables = sourceTables();
    CellStyle bold;
    bold.font.bold = true;
    CellStyle italic;
    italic.font.italic = true;
    // Source cell formats keep their positions, duplicates included, so an index taken from the
    // source still means the same format. Lookups by value return the first match: bold gives 0
    // although it is also at 3 and 7. None of the eight is the default style, so that one is added
    // at index 8.
    tables.cellXfs = {bold, italic, italic, bold, italic, italic, italic, bold};
    StyleRegistry registry(&tables, /*keepSourceXfs=*/true);
    ASSERT_EQ(registry.xfs().size(), 9u) << "duplicates kept, default appended";
    EXPECT_EQ(registry.xfID(bold), 0);
    EXPECT_EQ(registry.xfID(italic), 1);
    EXPECT_EQ(registry.defaultIndex(), 8);
    EXPECT_EQ(registry.xfs()[7], bold);

    // The source already holds the default style at index 1, so nothing is appended and the
    // default index points there.
    tables.cellXfs = {bold, CellStyle(), bold};
    StyleRegistry withDefault(&tables, /*keepSourceXfs=*/true);
    EXPECT_EQ(withDefault.xfs().size(), 3u);
    EXPECT_EQ(withDefault.defaultIndex(), 1);

    // Without the flag the source's cell formats are not taken over, and the default is the only
    // entry.
    StyleRegistry notKept(&tables, /*keepSourceXfs=*/false);
    EXPECT_EQ(notKept.xfs().size(), 1u);
}

TEST(StyleRegistry, SharedStylesGoThroughTheBoundedCache) {
    StyleRegistry registry;
    CellStyle bold;
    bold.font.bold = true;
    // Two separate objects with equal content. Each takes a cache entry of its own, but both must
    // give index 1, because the index follows the value of the style and not the identity of the
    // object.
    const auto first = SharedStyle::make(bold);
    const auto twin = SharedStyle::make(bold);
    EXPECT_EQ(registry.sharedXfID(first), 1);
    EXPECT_EQ(registry.sharedXfID(twin), 1);
    EXPECT_EQ(registry.sharedXfID(first), 1);

    // Holding the objects here keeps them all alive at once, so no two of them can share an
    // address during this part.
    std::vector<zedaridev::RcPtr<const SharedStyle>> objects;
    for (int i = 0; i < 4096; ++i) {
        CellStyle style;
        // The codes run from "0;0" to "0;4095", which makes every style different from the others.
        style.numberFormat = "0;" + std::to_string(i);
        objects.push_back(SharedStyle::make(style));
    }
    std::vector<std::int64_t> before;
    for (const auto &object : objects)
        before.push_back(registry.sharedXfID(object));
    // The two bold objects and the first 4,094 of these fill the cache to 4,096 entries. The next
    // one empties it and is entered alone, and the last one makes two.
    EXPECT_EQ(registry.sharedCacheSize(), 2u) << "emptied when the 4,097th object arrived";
    // Emptying the cache loses no index: the styles stay registered, so a second lookup finds each
    // by value and must return the number it got before.
    for (std::size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(registry.sharedXfID(objects[i]), before[i]);
    EXPECT_EQ(registry.sharedXfID(first), 1);
    EXPECT_LE(registry.sharedCacheSize(), StyleRegistry::sharedCacheLimit);

    // Objects dropped right after their lookup give their addresses to later objects once the
    // cache lets go of them; a reused address must answer for its new object, never the old.
    CellStyle italic;
    italic.font.italic = true;
    // Registered before the loop, so that the right answer for italic is known in advance.
    const std::int64_t italicIndex = registry.xfID(italic);
    int wrong = 0;
    // Each object is a temporary that the loop itself does not keep. Bold and italic alternate, so
    // an address taken over from the other kind would give a wrong index. Three times the limit
    // makes the cache empty itself more than once, and counting the errors gives a single failure
    // instead of thousands.
    for (int i = 0; i < 3 * 4096; ++i) {
        const bool even = i % 2 == 0;
        wrong += registry.sharedXfID(SharedStyle::make(even ? bold : italic))
                 != (even ? 1 : italicIndex);
    }
    EXPECT_EQ(wrong, 0);
}

TEST(StyleRegistry, DifferentialFormats) {
    const StyleTables tables = sourceTables();
    const DifferentialStyle red = tables.dxfs[0];
    const DifferentialStyle blue = DifferentialStyle::fromColors(Color::indexed(4), std::nullopt);
    const DifferentialStyle bold = DifferentialStyle::fromColors(std::nullopt, Color::theme(1));

    StyleRegistry registry(&tables);
    // The workbook's list goes over the source's from the start: blue replaces the entry at 0 and
    // bold, having no counterpart in the source, is appended at 1.
    registry.registerDifferentialStyles({blue, bold});
    ASSERT_EQ(registry.dxfs().size(), 2u);
    EXPECT_EQ(registry.dxfs()[0], blue);
    // The source's dxf still answers at its own index even though the workbook replaced it.
    EXPECT_EQ(registry.dxfID(red, 0), 0);
    EXPECT_EQ(registry.dxfID(red, std::nullopt), 0) << "the replaced value keeps its entry";
    // The index passed in is only a hint. Entry 0 does not hold bold, so the search by value finds
    // it at 1.
    EXPECT_EQ(registry.dxfID(bold, 0), 1);
    // Index 7 lies beyond the list and the empty style is not registered yet, so it is appended as
    // entry 2.
    EXPECT_EQ(registry.dxfID(DifferentialStyle(), 7), 2);
    // An index past the end or below zero is ignored; the three entries are the two registered
    // ones and the empty style just added.
    registry.replaceDxf(9, red);
    registry.replaceDxf(-1, red);
    EXPECT_EQ(registry.dxfs().size(), 3u);

    // The workbook's style equals the source's, so the source text is repeated and not generated
    // from the model.
    StyleRegistry unchanged(&tables);
    unchanged.registerDifferentialStyles({red});
    EXPECT_EQ(child(unchanged.stylesXML(), "dxfs"),
              "<dxfs count=\"1\">" + tables.dxfXML[0] + "</dxfs>");
}

TEST(StyleRegistry, SeededStyleSheetRepeatsSourceTexts) {
    StyleTables tables = sourceTables();
    NamedStyle normal = NamedStyle::normal();
    NamedStyle heading{"Heading & Co", CellStyle(), 16, true};
    // Cambria is already font 2 of the source, so the heading adds no font and the count below
    // stays at three.
    heading.style.font = namedFont("Cambria");

    StyleRegistry registry(&tables);
    // Normal equals the source's named style and keeps its text at position 0. The heading is new
    // and gets a generated entry at position 1.
    registry.registerNamedStyles({normal, heading});
    // The applied style keeps its tie to the named style, which the cell format below shows as
    // xfId="1". Its own index is 1 because the default cell format comes first.
    CellStyle headed = heading.appliedStyle();
    EXPECT_EQ(registry.xfID(headed), 1);
    // The fragments are given out of order on purpose. They are written in the order the style
    // sheet requires, after the differential formats; of two with the same name the later one
    // wins, and a name that has no place there is dropped.
    registry.fragments = {{"extLst", "<extLst><ext/></extLst>"},
                          {"tableStyles", "<tableStyles count=\"0\"/>"},
                          {"colors", "<colors><mruColors/></colors>"},
                          {"unknown", "<unknown/>"},
                          {"extLst", "<extLst><later/></extLst>"}};
    // The colors fragment still comes out as given, and the expected tail has no second colors
    // element for this list.
    registry.indexedColors = {"FF000000"};
    const std::string xml = registry.stylesXML();
    EXPECT_EQ(xml.substr(0, xml.find('>') + 1),
              "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:mc=\"urn:mc\" mc:Ignorable=\"x14ac\">");
    EXPECT_EQ(child(xml, "fonts"), "<fonts count=\"3\">" + tables.fontXML[0] + tables.fontXML[1]
                                       + tables.fontXML[2] + "</fonts>");
    EXPECT_EQ(child(xml, "fills"),
              "<fills count=\"2\">" + tables.fillXML[0] + tables.fillXML[1] + "</fills>");
    EXPECT_EQ(child(xml, "cellStyleXfs"),
              "<cellStyleXfs count=\"2\">" + tables.cellStyleXfXML[0]
                  + "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" "
                    "applyFont=\"1\"/></cellStyleXfs>");
    EXPECT_NE(xml.find("<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"1\" "
                       "applyFont=\"1\"/>"),
              std::string::npos);
    EXPECT_EQ(child(xml, "cellStyles"),
              "<cellStyles count=\"2\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
              "<cellStyle name=\"Heading &amp; Co\" xfId=\"1\" builtinId=\"16\" hidden=\"1\"/>"
              "</cellStyles>");
    // Compared with the very end of the part, so that nothing can follow these elements unnoticed.
    const std::string tail = "</dxfs><tableStyles count=\"0\"/><colors><mruColors/></colors>"
                             "<extLst><later/></extLst></styleSheet>";
    EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail);
    EXPECT_EQ(xml.find("unknown"), std::string::npos);

    // A changed named style gets a generated xf in the source's position.
    normal.style.font = namedFont("Arial");
    // Normal no longer equals the source's value, so the source text for position 0 would be wrong
    // for it. The generated text names font 1, the source's Arial.
    StyleRegistry changed(&tables);
    changed.registerNamedStyles({normal});
    EXPECT_EQ(child(changed.stylesXML(), "cellStyleXfs"),
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" "
              "borderId=\"0\" applyFont=\"1\"/></cellStyleXfs>");

    // A font text list that does not match the fonts is dropped: every font comes from the model,
    // new ones included.
    tables.fontXML.pop_back();
    StyleRegistry mismatched(&tables);
    mismatched.fontID(namedFont("New"));
    // This check alone would also pass on "(missing)"; the next one proves that the fonts element
    // is there and holds the new font.
    EXPECT_EQ(child(mismatched.stylesXML(), "fonts").find(tables.fontXML[1]), std::string::npos);
    EXPECT_NE(child(mismatched.stylesXML(), "fonts").find("<name val=\"New\"/>"),
              std::string::npos);

    // Tables with fewer than two fills are not seeded.
    tables.fills.pop_back();
    // With one fill left, the source's fonts, number formats, root attributes and differential
    // format are ignored as well, so the result equals the sheet of an unseeded registry.
    EXPECT_EQ(StyleRegistry(&tables).stylesXML(), plainStyleSheet);
}

} // namespace
} // namespace dovevadaz
