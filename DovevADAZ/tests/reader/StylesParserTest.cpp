/*
 * Feeds small styleSheet documents through the SAX driver into a StylesParser and checks the
 * fonts, fills, borders, cell formats, named styles and differential formats it holds afterwards.
 * A shared helper wraps an XML body in the root element, parses it and assigns the named style
 * names; tests that ask for shared styles or numeric kinds prepare the lookups first. Several
 * tests read one typical document, so the positions of its elements are the indexes in their
 * expectations, and inserting an element there shifts them. Others build short bodies of their own
 * for a single rule.
 */
#include "DovevADAZ/reader/StylesParser.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dovevadaz {
namespace {

using zedaridev::Border;
using zedaridev::CellStyle;
using zedaridev::Color;
using zedaridev::DifferentialFont;
using zedaridev::DifferentialStyle;
using zedaridev::Fill;
using zedaridev::Font;
using zedaridev::GradientFill;
using zedaridev::PatternFill;
using zedaridev::SAXDriver;
using zedaridev::Side;
using NumericKind = StylesParser::NumericKind;

// The body lands directly under the root, so its elements are read as top-level sections. A
// SheetError from the parse passes through to the caller, which the test of the format limit
// relies on. Lookups are not prepared here; a test that needs them calls prepareLookups itself.
std::unique_ptr<StylesParser> parse(std::string_view body) {
    auto parser = std::make_unique<StylesParser>();
    const std::string part =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        + std::string(body) + "</styleSheet>";
    SAXDriver::parseData(part, "xl/styles.xml", *parser);
    // Must follow the parse: in the typical document cellStyles comes after cellXfs, so the names
    // are not known yet while the formats are being read.
    parser->assignNamedStyleNames();
    return parser;
}

// A styles part as spreadsheet programs write it, with the odd cases the reader must take.
constexpr std::string_view typicalStyles =
    R"(<numFmts count="2"><numFmt numFmtId="14" formatCode="dd/mm/yyyy"/>)"
    R"(<numFmt numFmtId="164" formatCode="[h]:mm:ss"/><numFmt numFmtId="x" formatCode="0"/>)"
    R"(</numFmts>)"
    R"(<fonts count="4"><font><sz val="11"/><color theme="1"/><name val="Calibri"/>)"
    R"(<family val="2"/><scheme val="minor"/></font><font><b/></font>)"
    R"(<font><i val="0"/><u val="double"/><vertAlign val="subscript"/><charset val="1"/></font>)"
    R"(<font><strike/><color rgb="ff00ff00"/></font></fonts>)"
    R"(<fills count="5"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill>)"
    R"(<fill><patternFill patternType="Solid"><fgColor indexed="64"/><bgColor auto="1"/>)"
    R"(</patternFill></fill>)"
    R"(<fill><gradientFill type="path" left="0.25" degree="x"><stop position="1">)"
    R"(<color theme="4"/></stop><stop position="0"><color rgb="FF000000"/></stop>)"
    R"(<stop position="0.5"><color/></stop></gradientFill></fill>)"
    R"(<fill><patternFill/></fill></fills>)"
    R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
    R"(<border diagonalUp="1" outline="0"><left style="thin"><color theme="4" tint="-0.25"/>)"
    R"(</left><right style="Thin"/><diagonal style="double"><color indexed="8"/></diagonal>)"
    R"(</border></borders>)"
    R"(<cellStyleXfs count="2"><xf numFmtId="0" fontId="0"/><xf fontId="1"/></cellStyleXfs>)"
    R"(<cellXfs count="9">)"
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="14" fontId="3" applyFont="0" xfId="1"/>)"
    R"(<xf numFmtId="200" fontId="9" fillId="2" borderId="1"/>)"
    R"(<xf numFmtId="164" fillId="3"><alignment horizontal="center" vertical="Top")"
    R"( wrapText="1" textRotation="255" indent="two"/><protection/></xf>)"
    R"(<xf numFmtId="2"><protection locked="0" hidden="true"/></xf>)"
    R"(<xf numFmtId="22" xfId="7"/>)"
    R"(<xf numFmtId="14" fontId="3" xfId="1"/>)"
    R"(<xf fontId="0" xfId="x"/>)"
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(</cellXfs>)"
    R"(<cellStyles><cellStyle name="Normal" xfId="0" builtinId="0"/>)"
    R"(<cellStyle name="Heading" xfId="1" hidden="1"/><cellStyle name="Heading" xfId="0"/>)"
    R"(<cellStyle xfId="1"/><cellStyle name="Far" xfId="7" builtinId="x"/></cellStyles>)"
    R"(<dxfs count="0"/>)"
    R"(<tableStyles count="0" defaultTableStyle="TableStyleMedium2"/>)"
    R"(<colors><indexedColors><rgbColor rgb="ff000000"/><rgbColor/><rgbColor rgb="00FFFFFF"/>)"
    R"(</indexedColors><mruColors><color rgb="FF123456"/></mruColors></colors>)"
    R"(<extLst><ext uri="{x}"><fonts/></ext></extLst>)";

TEST(StylesParser, ReadsFontsFillsAndBordersAsWritten) {
    const auto parser = parse(typicalStyles);

    // The size checks are ASSERTs because the lines below index into the vector; with fewer
    // entries the test stops here instead of reading past the end.
    ASSERT_EQ(parser->fonts().size(), 4u);
    Font first("Calibri", 11.0, false, false, std::nullopt, false, Color::theme(1));
    first.family = 2;
    first.scheme = Font::Scheme::minor;
    EXPECT_EQ(parser->fonts()[0], first);
    Font boldOnly; // fonts start empty, not from the default font
    boldOnly.bold = true;
    EXPECT_EQ(parser->fonts()[1], boldOnly);
    // The source also has an italic element with val "0", which must leave italic off, so nothing
    // is set for it here.
    Font third;
    third.underline = Font::Underline::doubleLine;
    third.verticalAlignment = Font::VerticalAlignment::subscript;
    third.charset = 1;
    EXPECT_EQ(parser->fonts()[2], third);

    ASSERT_EQ(parser->fills().size(), 5u);
    EXPECT_EQ(parser->fills()[1], Fill(PatternFill{PatternFill::PatternType::gray125, {}, {}}));
    // Pattern names are case-sensitive: "Solid" is unknown and reads as none.
    EXPECT_EQ(parser->fills()[2], Fill(PatternFill{PatternFill::PatternType::none,
                                                   Color::indexed(64), Color::automatic()}));
    // Stops sorted by position; a stop without a usable colour adds nothing.
    EXPECT_EQ(parser->fills()[3],
              Fill(GradientFill(GradientFill::Kind::path,
                                {{0.0, Color::rgb("FF000000")}, {1.0, Color::theme(4)}}, 0.0, 0.25,
                                0.0, 0.0, 0.0)));
    // A patternFill without a patternType equals a default-constructed fill, the same as having no
    // pattern at all.
    EXPECT_EQ(parser->fills()[4], Fill());

    ASSERT_EQ(parser->borders().size(), 2u);
    // Empty side elements count as no side, so a border that merely lists them equals an empty
    // one.
    EXPECT_EQ(parser->borders()[0], Border());
    // The source writes the right side as "Thin" with a capital. Style names are case-sensitive,
    // so that side stays unset and is left out of the expected border.
    Border second;
    second.left = Side{Side::Style::thin, Color::theme(4, -0.25)};
    second.diagonal = Side{Side::Style::doubleLine, Color::indexed(8)};
    second.diagonalUp = true;
    second.outline = false;
    EXPECT_EQ(parser->borders()[1], second);

    // Only rgbColor counts in the colors section, upper-cased; mruColors is not read.
    EXPECT_EQ(parser->indexedColors(), (std::vector<std::string>{"FF000000", "00FFFFFF"}));
}

TEST(StylesParser, CellFormatsPickPartsByIndex) {
    const auto parser = parse(typicalStyles);
    ASSERT_EQ(parser->cellXfs().size(), 9u);

    // A part that redefines id 14 uses its own code; "applyFont" "0" still takes font 3.
    EXPECT_EQ(parser->style(1).numberFormat, "dd/mm/yyyy");
    // The format has font 3 of the four fonts, the last valid index, so this also covers the upper
    // edge of the range.
    EXPECT_EQ(parser->style(1).font, parser->fonts()[3]);
    // Undefined id 200 gives General; font 9 of 4 gives the default font.
    const CellStyle &third = parser->style(2);
    EXPECT_EQ(third.numberFormat, "General");
    EXPECT_EQ(third.font, Font::defaultFont());
    // Each index is resolved separately: the unusable font 9 does not stop fill 2 and border 1 of
    // the same format from being picked up.
    EXPECT_EQ(third.fill, parser->fills()[2]);
    EXPECT_EQ(third.border, parser->borders()[1]);

    // Bad attributes fall back one at a time: "Top" is not a known vertical value and leaves it
    // unset, and the indent "two" is not a number and gives 0, while the centring, wrapping and
    // rotation beside them are kept.
    const CellStyle &aligned = parser->style(3);
    EXPECT_EQ(aligned.alignment.horizontal, zedaridev::Alignment::Horizontal::center);
    EXPECT_EQ(aligned.alignment.vertical, std::nullopt);
    EXPECT_TRUE(aligned.alignment.wrapsText);
    EXPECT_EQ(aligned.alignment.textRotation, 255);
    EXPECT_EQ(aligned.alignment.indent, 0);
    // An empty protection element means locked and not hidden. Format 4 turns both around and
    // shows that "0" and "true" are both accepted as booleans.
    EXPECT_EQ(aligned.protection, (zedaridev::Protection{true, false}));
    EXPECT_EQ(parser->style(4).protection, (zedaridev::Protection{false, true}));
    // Ids 2 and 22 have no numFmt in the document, so these codes come from the built-in ones.
    EXPECT_EQ(parser->style(4).numberFormat, "0.00");
    EXPECT_EQ(parser->style(5).numberFormat, "m/d/yy h:mm");
}

TEST(StylesParser, NumberFormatOfAFormat) {
    struct Case {
        std::string_view numFmts;
        std::string_view xf;
        std::string_view expected;
    };
    // Without definitions, 14 has a built-in code, while 200, 23, a negative id, a non-number and
    // a missing id all end at General. A definition replaces the built-in code, and of two
    // definitions for id 170 the later one, "b", wins. A numFmt lacking its id or its code defines
    // nothing, so 171 stays General.
    const Case cases[] = {
        {"", R"(<xf numFmtId="14"/>)", "mm-dd-yy"},
        {"", R"(<xf numFmtId="200"/>)", "General"},
        {"", R"(<xf numFmtId="23"/>)", "General"},
        {"", R"(<xf numFmtId="-1"/>)", "General"},
        {"", R"(<xf numFmtId="x"/>)", "General"},
        {"", "<xf/>", "General"},
        {R"(<numFmt numFmtId="14" formatCode="yyyy-mm-dd"/>)", R"(<xf numFmtId="14"/>)",
         "yyyy-mm-dd"},
        {R"(<numFmt numFmtId="170" formatCode="a"/><numFmt numFmtId="170" formatCode="b"/>)",
         R"(<xf numFmtId="170"/>)", "b"},
        {R"(<numFmt numFmtId="171"/><numFmt formatCode="c"/>)", R"(<xf numFmtId="171"/>)",
         "General"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.numFmts) + std::string(c.xf));
        // The single xf makes the format under test index 0 in each case, and the empty numFmts
        // section of the first cases must be harmless.
        const auto parser = parse("<numFmts>" + std::string(c.numFmts) + "</numFmts><cellXfs>"
                                  + std::string(c.xf) + "</cellXfs>");
        EXPECT_EQ(parser->style(0).numberFormat, c.expected);
    }
}

// Of the five cellStyle elements three remain: the second "Heading" is dropped because the name is
// taken, and the one without a name is dropped too.
TEST(StylesParser, NamedStylesFirstDefinitionWinsAndNamesReachFormats) {
    const auto parser = parse(typicalStyles);
    const auto &named = parser->namedStyles();
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0].name, "Normal");
    EXPECT_EQ(named[0].builtinID, 0);
    EXPECT_EQ(named[1].name, "Heading");
    EXPECT_TRUE(named[1].hidden);
    // The style comes from cellStyleXfs entry 1, whose fontId is 1, the bold font. Had the second
    // "Heading" won, its xfId 0 would have given font 0.
    EXPECT_EQ(named[1].style.font, parser->fonts()[1]);
    EXPECT_EQ(named[2].name, "Far"); // xfId out of range: the default style
    EXPECT_EQ(named[2].style, CellStyle());
    EXPECT_EQ(named[2].builtinID, std::nullopt);

    EXPECT_EQ(parser->style(0).namedStyle, std::nullopt); // "Normal" is not named
    EXPECT_EQ(parser->style(1).namedStyle, "Heading");
    // Names are matched by the xfId value, not by an existing entry: both this format and "Far"
    // say 7, although cellStyleXfs has just two entries.
    EXPECT_EQ(parser->style(5).namedStyle, "Far");
    EXPECT_EQ(parser->style(2).namedStyle, std::nullopt); // no xfId: index 0, Normal
    EXPECT_EQ(parser->style(7).namedStyle, std::nullopt); // xfId not an integer: 0
}

TEST(StylesParser, LookupsAnswerOutOfRangeWithTheDefault) {
    struct Case {
        std::string_view name;
        std::int64_t index;
        // A null object has two causes: an index outside the table, or a format equal to the
        // default style. Null alone therefore does not show that the index was bad.
        bool hasObject;
        NumericKind kind;
    };
    // Index 2 has an object although its number format is General, since its fill and border
    // differ from the default. Index 9 is the first one past the nine formats, and INT64_MAX would
    // show an index being narrowed or overflowing before the range check.
    const Case cases[] = {
        {"default format", 0, false, NumericKind::plain},
        {"date code", 1, true, NumericKind::date},
        {"general", 2, true, NumericKind::plain},
        {"elapsed time", 3, true, NumericKind::duration},
        {"fixed decimals", 4, true, NumericKind::plain},
        {"date and time", 5, true, NumericKind::date},
        {"past the end", 9, false, NumericKind::plain},
        {"negative", -1, false, NumericKind::plain},
        {"far past the end", INT64_MAX, false, NumericKind::plain},
    };
    const auto parser = parse(typicalStyles);
    parser->prepareLookups();
    // Formats whose shared object is null are counted as well, so this is the number of formats
    // and not of objects.
    ASSERT_EQ(parser->preparedCount(), 9u);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(parser->sharedStyle(c.index) != nullptr, c.hasObject);
        EXPECT_EQ(parser->numericKind(c.index), c.kind);
        // Guards the dereference below, as sharedStyle returns null for the other cases.
        if (c.hasObject) {
            EXPECT_EQ(parser->sharedStyle(c.index)->style(), parser->style(c.index));
        }
    }
    EXPECT_EQ(parser->style(9), CellStyle::defaultStyle());
    // Still 9 after the lookups outside the range: asking for an unknown index adds no entry.
    EXPECT_EQ(parser->preparedCount(), 9u);
    // One object per format, and formats written twice share it.
    EXPECT_EQ(parser->sharedStyle(1).get(), parser->sharedStyle(1).get());
    // Format 1 carries applyFont "0" and format 6 does not. That attribute has no effect on the
    // resulting style, so the two compare equal and share one object.
    EXPECT_EQ(parser->sharedStyle(1).get(), parser->sharedStyle(6).get());
    // Format 8 repeats format 0, the default style, so it gets no object either.
    EXPECT_EQ(parser->sharedStyle(8), nullptr);
}

// Before, each cell format kept a whole style of about 1.4 KB, so a part listing 3,000,000
// formats was read at over 4 GB, and no count was refused.
TEST(StylesParser, CellFormatsShareTheirStylesUpToALimit) {
    struct Case {
        std::size_t formats;
        bool refused;
    };
    // 200,000 formats must be read and one more than the limit, 1,048,577, must be refused.
    for (const Case c : {Case{200'000, false}, Case{StylesParser::maxCellFormats + 1, true}}) {
        SCOPED_TRACE(c.formats);
        std::string body = R"(<fonts count="2"><font/><font><b/></font></fonts><cellXfs>)";
        // Even entries are bare and odd ones take the bold font, so there are two distinct styles
        // however many formats are written.
        for (std::size_t i = 0; i < c.formats; ++i)
            body += i % 2 ? R"(<xf fontId="1"/>)" : "<xf/>";
        body += "</cellXfs>";
        if (c.refused) {
            try {
                parse(body);
                // Reached only if the parse did not throw. It records the failure and lets the
                // loop carry on.
                ADD_FAILURE() << "not refused";
            } catch (const zedaridev::SheetError &error) {
                EXPECT_EQ(error.kind(), zedaridev::SheetError::Kind::unsupportedFeature);
                EXPECT_EQ(error.description(),
                          "unsupported: a styles part with more than 1,048,576 cell formats");
            }
            continue;
        }
        const auto parser = parse(body);
        parser->prepareLookups();
        ASSERT_EQ(parser->cellXfs().size(), c.formats);
        // The size counts formats and distinctCount counts stored styles: 200,000 against 2. The
        // tables handed to the writer side must keep that sharing too.
        EXPECT_EQ(parser->cellXfs().distinctCount(), 2u);
        EXPECT_EQ(parser->styleTables().cellXfs.distinctCount(), 2u);
        // The count is even, so the last index, 199,999, is odd and bold, and 199,998 is even and
        // plain.
        EXPECT_TRUE(parser->style(c.formats - 1).font.bold);
        EXPECT_FALSE(parser->style(c.formats - 2).font.bold);
        // These compare the object held and not its contents, so they prove sharing between the
        // first and last formats of each kind.
        EXPECT_EQ(parser->sharedStyle(1), parser->sharedStyle(c.formats - 1));
        EXPECT_EQ(parser->sharedStyle(0), parser->sharedStyle(c.formats - 2));
        EXPECT_NE(parser->sharedStyle(0), parser->sharedStyle(1));
    }
}

// Uses a bare parser because the helper would feed it a root element. Both follow-up calls must
// cope with having read nothing, and index 0 is then already out of range.
TEST(StylesParser, PackageWithoutStylesAnswersDefaults) {
    StylesParser parser;
    parser.assignNamedStyleNames();
    parser.prepareLookups();
    EXPECT_EQ(parser.style(0), CellStyle::defaultStyle());
    EXPECT_EQ(parser.sharedStyle(0), nullptr);
    EXPECT_EQ(parser.numericKind(0), NumericKind::plain);
    EXPECT_EQ(parser.preparedCount(), 0u);
    EXPECT_TRUE(parser.styleTables().cellXfs.empty());
}

TEST(StylesParser, KeepsVerbatimXMLAndRootFragments) {
    const auto parser = parse(typicalStyles);
    const auto tables = parser->styleTables();
    // The XML lists run parallel to the parsed ones, so entry 1 is the source text of font 1. The
    // sizes match those checked for the parsed parts.
    ASSERT_EQ(tables.fontXML.size(), 4u);
    EXPECT_EQ(tables.fontXML[1], "<font><b/></font>");
    ASSERT_EQ(tables.fillXML.size(), 5u);
    EXPECT_EQ(tables.fillXML[4], "<fill><patternFill/></fill>");
    ASSERT_EQ(tables.borderXML.size(), 2u);
    ASSERT_EQ(tables.cellStyleXfXML.size(), 2u);
    EXPECT_EQ(tables.cellStyleXfXML[1], R"(<xf fontId="1"/>)");
    // Custom ids survive; the redefinition of id 14, whose code follows the reader's locale,
    // is dropped.
    EXPECT_EQ(tables.numberFormats, (std::map<std::int64_t, std::string>{{164, "[h]:mm:ss"}}));
    // Other low ids given codes of their own are kept (before, they were dropped too), one
    // that repeats its built-in code is not.
    const auto low = parse(R"x(<numFmts><numFmt numFmtId="41" formatCode="0.0_)"/>)x"
                           R"(<numFmt numFmtId="160" formatCode="0.0000"/>)"
                           R"(<numFmt numFmtId="10" formatCode="0.00%"/></numFmts>)");
    EXPECT_EQ(low->styleTables().numberFormats,
              (std::map<std::int64_t, std::string>{{41, "0.0_)"}, {160, "0.0000"}}));
    // The xfId is kept as written, so "Far" still maps to 7 although no such entry exists, and
    // "Heading" maps to 1 from its first definition.
    EXPECT_EQ(tables.namedStyleXfIndex,
              (std::map<std::string, std::int64_t>{{"Far", 7}, {"Heading", 1}, {"Normal", 0}}));
    EXPECT_EQ(tables.cellXfs, parser->cellXfs());
    EXPECT_EQ(tables.rootAttributes.at("xmlns"),
              "http://schemas.openxmlformats.org/spreadsheetml/2006/main");

    // tableStyles and extLst under the root, in order; the fonts inside extLst are not read.
    ASSERT_EQ(parser->fragments().size(), 2u);
    EXPECT_EQ(parser->fragments()[0].element, "tableStyles");
    EXPECT_EQ(parser->fragments()[1].element, "extLst");
    EXPECT_EQ(parser->fragments()[1].xml, R"(<extLst><ext uri="{x}"><fonts/></ext></extLst>)");
    EXPECT_EQ(parser->fonts().size(), 4u);
}

// Section names count as fragments only directly under the root. Here extLst sits in a font and
// tableStyles in a dxf, and skipping them must not lose the bold element that follows or the dxf
// around them.
TEST(StylesParser, NestedSectionNamesAreNotFragments) {
    const auto parser =
        parse(R"(<fonts><font><extLst/><b/></font></fonts><dxfs><dxf><tableStyles/></dxf></dxfs>)");
    EXPECT_TRUE(parser->fragments().empty());
    ASSERT_EQ(parser->fonts().size(), 1u);
    EXPECT_TRUE(parser->fonts()[0].bold);
    EXPECT_EQ(parser->dxfs().size(), 1u);
}

TEST(StylesParser, DifferentialFormats) {
    const auto parser = parse(
        R"(<dxfs count="6">)"
        R"(<dxf><fill><patternFill><bgColor rgb="FFFFC7CE"/></patternFill></fill></dxf>)"
        R"(<dxf><font><b/><i val="0"/><u/><sz val="9"/><name val="Arial"/><color rgb="FF9C0006"/>)"
        R"(</font><border><left style="thin"><color theme="4"/></left></border></dxf>)"
        R"(<dxf><fill><gradientFill><stop position="1"><color theme="1"/></stop>)"
        R"(<stop position="0"><color theme="0"/></stop></gradientFill></fill></dxf>)"
        R"(<dxf/>)"
        R"(<dxf><numFmt numFmtId="14"/><b/><alignment horizontal="left"/>)"
        R"(<protection hidden="1"/></dxf>)"
        R"(<dxf><numFmt numFmtId="170" formatCode="0.0%"/><fgColor indexed="10"/></dxf>)"
        R"(</dxfs>)");
    const auto &dxfs = parser->dxfs();
    ASSERT_EQ(dxfs.size(), 6u);

    // With just a bgColor written, the pattern type stays none and the foreground stays absent;
    // neither is filled in.
    DifferentialStyle background;
    background.fill =
        Fill(PatternFill{PatternFill::PatternType::none, std::nullopt, Color::rgb("FFFFC7CE")});
    EXPECT_EQ(dxfs[0], background);

    // A differential font separates unset from off: italic with val "0" gives an explicit false,
    // while fields not mentioned stay empty. An underline without a val means single.
    DifferentialFont font;
    font.bold = true;
    font.italic = false;
    font.underline = Font::Underline::single;
    font.size = 9.0;
    font.name = "Arial";
    font.color = Color::rgb("FF9C0006");
    Border border;
    border.left = Side{Side::Style::thin, Color::theme(4)};
    DifferentialStyle fontAndBorder;
    fontAndBorder.font = font;
    fontAndBorder.border = border;
    EXPECT_EQ(dxfs[1], fontAndBorder);

    // Stops stay in document order in a differential fill.
    ASSERT_TRUE(dxfs[2].fill.has_value());
    // The document writes position 1 before position 0, so 1.0 comes first here, whereas the fills
    // of cell formats are sorted.
    const GradientFill *gradient = dxfs[2].fill->gradientFill();
    ASSERT_NE(gradient, nullptr);
    ASSERT_EQ(gradient->stops.size(), 2u);
    EXPECT_EQ(gradient->stops[0].position, 1.0);

    EXPECT_TRUE(dxfs[3].isEmpty());

    // numFmt without formatCode gives none; b outside a font is ignored.
    EXPECT_EQ(dxfs[4].numberFormat, std::nullopt);
    EXPECT_EQ(dxfs[4].font, std::nullopt);
    EXPECT_EQ(dxfs[4].alignment->horizontal, zedaridev::Alignment::Horizontal::left);
    // Only hidden is written, and locked takes its default of true.
    EXPECT_EQ(dxfs[4].protection, (zedaridev::Protection{true, true}));

    // A colour with no enclosing patternFill still counts; the fill stays absent without an
    // enclosing fill element.
    EXPECT_EQ(dxfs[5].numberFormat, "0.0%");
    EXPECT_EQ(dxfs[5].fill, std::nullopt);

    const auto tables = parser->styleTables();
    // The empty dxf keeps its text as well, so positions in this list still match the parsed
    // formats.
    ASSERT_EQ(tables.dxfXML.size(), 6u);
    EXPECT_EQ(tables.dxfXML[3], "<dxf/>");
    EXPECT_EQ(tables.dxfs, dxfs);
}

} // namespace
} // namespace dovevadaz
