/*
 * Checks how SharedStringsParser turns the items of a shared strings part into cell values and
 * their phonetic data into guides. Each test wraps a body in a full part and runs it through
 * SAXDriver into a new parser. It then reads strings() and, where readings matter, phonetics(),
 * which is given the fonts because the part names them by number only. Entries and guides line up
 * by position. One test repeats a parse in pieces and expects the same result, and another expects
 * malformed XML to throw.
 */
#include "DovevADAZ/reader/SharedStringsParser.h"

#include "DovevADAZ/tests/reader/PieceSource.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellValue;
using zedaridev::Color;
using zedaridev::Font;
using zedaridev::PhoneticText;
using zedaridev::SAXDriver;
using zedaridev::TextRun;

constexpr std::string_view sstStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="9">)";

std::string part(std::string_view body) {
    return std::string(sstStart) + std::string(body) + "</sst>";
}

// The parser belongs to the caller, who can ask it for the phonetic guides after the strings have
// been returned.
std::vector<CellValue> readWhole(SharedStringsParser &parser, std::string_view body) {
    SAXDriver::parseData(part(body), "xl/sharedStrings.xml", parser);
    return parser.strings();
}

Font boldFont() {
    Font font;
    font.bold = true;
    return font;
}

struct EntryCase {
    std::string_view name;
    std::string_view body;
    std::vector<CellValue> expected;
};

TEST(SharedStringsParser, BuildsOneEntryPerStringItem) {
    Font red;
    // The case below writes this colour as ffff0000, so the match also shows that the reader
    // upper-cases it.
    red.color = Color::rgb("FFFF0000");
    red.size = 11;
    red.name = "Calibri";
    // A single rPr, even an empty one, makes the whole item rich text; without any, runs and
    // direct texts join into one plain text. Within rich text a run that has no rPr has no font,
    // while an empty rPr gives a default Font, and the two do not compare equal.
    const EntryCase cases[] = {
        {"plain text", "<si><t>abc</t></si>", {CellValue::text("abc")}},
        {"empty item", "<si/><si></si>", {CellValue::text(""), CellValue::text("")}},
        {"runs without properties read as plain text",
         "<si><r><t>a</t></r><r><t>b</t></r></si>",
         {CellValue::text("ab")}},
        {"an empty rPr makes rich text",
         "<si><r><rPr/><t>a</t></r><r><t>b</t></r></si>",
         {CellValue::richText({TextRun{"a", Font(), std::nullopt}, TextRun{"b", {}, {}}})}},
        {"a direct t beside runs keeps its place as a plain run",
         "<si><t>kept </t><r><rPr><b/></rPr><t>x</t></r><t> too</t></si>",
         {CellValue::richText({TextRun{"kept ", std::nullopt, std::nullopt},
                               TextRun{"x", boldFont(), std::nullopt},
                               TextRun{" too", std::nullopt, std::nullopt}})}},
        {"a direct t beside runs without properties joins their text",
         "<si><t>a</t><r><t>b</t></r><t>c</t></si>",
         {CellValue::text("abc")}},
        {"run font properties",
         R"(<si><r><rPr><sz val="11"/><color rgb="ffff0000"/><rFont val="Calibri"/></rPr>)"
         R"(<t>red</t></r></si>)",
         {CellValue::richText({TextRun{"red", red, std::nullopt}})}},
        {"spaces kept without xml:space", "<si><t>  a b  </t></si>", {CellValue::text("  a b  ")}},
        {"escape sequence kept as written",
         "<si><t>a_x000D_b</t></si>",
         {CellValue::text("a_x000D_b")}},
        {"entities decoded, text split by the driver",
         "<si><t>a&amp;b<![CDATA[<c>]]></t></si>",
         {CellValue::text("a&b<c>")}},
        {"phonetic reading is not part of the text",
         R"(<si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh><phoneticPr fontId="1"/></si>)",
         {CellValue::text("漢字")}},
        {"text outside t is ignored", "<si>stray<t>a</t>more</si>", {CellValue::text("a")}},
        {"prefixed elements",
         R"(<x:si xmlns:x="urn:x"><x:t>p</x:t></x:si>)",
         {CellValue::text("p")}},
    };
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(std::string(c.name));
        SharedStringsParser parser;
        EXPECT_EQ(readWhole(parser, c.body), c.expected);
    }
}

TEST(SharedStringsParser, RunFontFlagsFollowTheirValues) {
    struct FlagCase {
        std::string_view properties;
        Font expected;
    };
    Font bold = boldFont();
    Font single;
    single.underline = Font::Underline::single;
    Font doubleUnderline;
    doubleUnderline.underline = Font::Underline::doubleLine;
    Font italicStruck;
    italicStruck.italic = true;
    italicStruck.strikethrough = true;
    Font minor;
    minor.scheme = Font::Scheme::minor;
    minor.family = 2;
    minor.charset = 128;
    Font superscript;
    superscript.verticalAlignment = Font::VerticalAlignment::superscript;
    // For b, only "0" and "false" in lower case switch the flag off, so "no" and "FALSE" leave it
    // on. An unknown underline becomes single, but an unknown vertical alignment is dropped.
    // Numbers that do not parse leave their field unset. Of two elements with the same name the
    // later one decides, so b followed by b with 0 is not bold.
    const FlagCase cases[] = {
        {R"(<b val="false"/>)", Font()},
        {R"(<b val="0"/>)", Font()},
        {R"(<b/>)", bold},
        {R"(<b val="no"/>)", bold},
        {R"(<b val="FALSE"/>)", bold},
        {R"(<u/>)", single},
        {R"(<u val="none"/>)", Font()},
        {R"(<u val="double"/>)", doubleUnderline},
        {R"(<u val="wavy"/>)", single},
        {R"(<i/><strike val="1"/>)", italicStruck},
        {R"(<scheme val="none"/>)", Font()},
        {R"(<scheme val="minor"/><family val="2"/><charset val="128"/>)", minor},
        {R"(<family val="two"/><sz val="big"/><color/>)", Font()},
        {R"(<vertAlign val="superscript"/>)", superscript},
        {R"(<vertAlign val="Superscript"/>)", Font()},
        {R"(<b/><b val="0"/>)", Font()},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(std::string(c.properties));
        SharedStringsParser parser;
        const auto strings = readWhole(parser, "<si><r><rPr>" + std::string(c.properties)
                                                   + "</rPr><t>x</t></r></si>");
        ASSERT_EQ(strings.size(), 1u);
        // The rPr makes the item rich text even if the expected font is a default one, so the run
        // is there to look at.
        ASSERT_EQ(strings[0].runs().size(), 1u);
        EXPECT_EQ(strings[0].runs()[0].font, c.expected);
    }
}

TEST(SharedStringsParser, PhoneticGuidesByEntry) {
    SharedStringsParser parser;
    // The first item has no phonetic data, the second has readings with odd ranges, and the last
    // two have only properties.
    readWhole(parser, R"(<si><t>a</t></si>)"
                      R"(<si><t>東京</t><rPh sb="2" eb="1"><t>とう</t></rPh>)"
                      R"(<rPh sb="-3"><t>x</t></rPh>)"
                      R"(<phoneticPr fontId="1" type="Hiragana" alignment="center"/></si>)"
                      R"(<si><t>b</t><phoneticPr fontId="0" type="HalfwidthKatakana"/></si>)"
                      R"(<si><t>c</t><phoneticPr fontId="2" type="hiragana"/></si>)");
    Font first;
    first.name = "First";
    Font second;
    second.name = "Second";
    const std::vector<Font> fonts = {first, second};
    const auto guides = parser.phonetics(fonts);
    // Once one item has phonetic data the list has a place for every item, and those without any
    // hold an empty optional.
    ASSERT_EQ(guides.size(), 4u);
    EXPECT_FALSE(guides[0].has_value());

    ASSERT_TRUE(guides[1].has_value());
    // An end before the start is raised to the start, so 2 and 1 become 2 and 2. A negative start
    // becomes 0, and the missing end follows it to 0.
    const std::vector<PhoneticText::Run> runs = {{"とう", 2, 2}, {"x", 0, 0}};
    EXPECT_EQ(guides[1]->runs, runs);
    // The part spells the kind "Hiragana" and the last item "hiragana"; both are accepted.
    EXPECT_EQ(guides[1]->kind, PhoneticText::Kind::hiragana);
    EXPECT_EQ(guides[1]->alignment, PhoneticText::Alignment::center);
    // Font numbers count from zero, so fontId 1 is the second font.
    EXPECT_EQ(guides[1]->font, second);

    // Font 0 gives no font; an unknown type leaves the kind at its default.
    ASSERT_TRUE(guides[2].has_value());
    EXPECT_TRUE(guides[2]->runs.empty());
    EXPECT_EQ(guides[2]->font, std::nullopt);
    EXPECT_EQ(guides[2]->kind, PhoneticText::Kind::fullwidthKatakana);
    EXPECT_EQ(guides[2]->alignment, PhoneticText::Alignment::left);

    // One past the last font gives none; the model's own spelling of the kind reads back.
    ASSERT_TRUE(guides[3].has_value());
    EXPECT_EQ(guides[3]->font, std::nullopt);
    EXPECT_EQ(guides[3]->kind, PhoneticText::Kind::hiragana);
}

TEST(SharedStringsParser, NoPhoneticDataGivesAnEmptyList) {
    SharedStringsParser parser;
    readWhole(parser, "<si><t>a</t></si><si><t>b</t></si>");
    // With no phonetic data at all the list is empty, not a row of two empty places as the
    // previous test might suggest.
    EXPECT_TRUE(parser.phonetics({}).empty());
}

TEST(SharedStringsParser, PiecesGiveTheEntriesOfOneBuffer) {
    std::string body;
    for (int i = 0; i < 40; ++i) {
        // The entity and the two-byte é give a piece boundary something to split; the parser must
        // join the text again wherever the cut falls.
        body += "<si><t xml:space=\"preserve\"> entry " + std::to_string(i) + " &amp; é</t>";
        if (i % 3 == 0)
            body += R"(<rPh sb="0" eb="1"><t>よみ</t></rPh><phoneticPr fontId="1"/>)";
        body += "</si>";
        // Every fourth round adds a rich item, so runs and fonts also have to survive the cuts.
        if (i % 4 == 0)
            body += R"(<si><r><rPr><b/><color theme="1" tint="-0.25"/></rPr><t>rich</t></r>)"
                    R"(<r><t xml:space="preserve"> tail )"
                    + std::to_string(i) + "</t></r></si>";
    }
    SharedStringsParser whole;
    readWhole(whole, body);
    SharedStringsParser pieces;
    SAXDriver::parseStream(testsupport::piecesOf(part(body), 7), "xl/sharedStrings.xml", pieces);
    // 40 plain items and 10 rich ones make 50. The fixed number keeps two equally incomplete
    // results from passing as equal.
    ASSERT_EQ(whole.strings().size(), 50u);
    EXPECT_EQ(pieces.strings(), whole.strings());
    // Two fonts, so that fontId 1 is in range and the guides carry a font to compare.
    const std::vector<Font> fonts(2);
    EXPECT_EQ(pieces.phonetics(fonts), whole.phonetics(fonts));
    // Only 14 of the 50 items have a reading, for i = 0, 3 and so on up to 39; the others still
    // take a place.
    EXPECT_EQ(pieces.phonetics(fonts).size(), 50u);
}

TEST(SharedStringsParser, MalformedPartThrowsTheDriversError) {
    SharedStringsParser parser;
    // The si closes while its t is still open. The driver's error must reach the caller and not
    // end in a shortened list.
    EXPECT_THROW(SAXDriver::parseData(part("<si><t>a</si>"), "xl/sharedStrings.xml", parser),
                 zedaridev::SheetError);
}

} // namespace
} // namespace dovevadaz
