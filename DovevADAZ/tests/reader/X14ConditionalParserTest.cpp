/*
 * Checks how 2010 conditional-format records are read from an extension list and joined to the
 * 2007 rules that name them. The parser tests build an extLst text, wrap it so that its prefixes
 * are declared, run it through the SAX driver, then look at the records by id and at the count of
 * unmodelled ones. The merge tests put the same kind of text into a sheet's preserved fragments,
 * call readConditionalFormatExtensions and look at the sheet's rules afterwards. What ties the two
 * sides together is an id text: extensionID on the rule, the id attribute on the record.
 */
#include "DovevADAZ/reader/X14ConditionalParser.h"

#include "DovevADAZ/reader/ExtensionFragment.h"
#include "DovevADAZ/reader/SheetExtensions.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Color;
using zedaridev::ConditionalFormattingRule;
using zedaridev::ConditionalValue;
using zedaridev::DataBar;
using zedaridev::IconSet;

// An extension list holding `rules` as 2010 records over A1:A9.
std::string x14RecordList(const std::string &rules) {
    // The rules go in before the xm:sqref, inside one conditionalFormatting block, so several
    // cfRule elements passed together share the range A1:A9.
    return R"(<extLst><ext xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" )"
           R"(uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><x14:conditionalFormattings>)"
           R"(<x14:conditionalFormatting xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">)"
           + rules + "<xm:sqref>A1:A9</xm:sqref></x14:conditionalFormatting>"
           + "</x14:conditionalFormattings></ext></extLst>";
}

// Wrapping comes first because a list may use the x14 prefix without declaring it, as the list
// with the rule outside any block does below. The caller must keep the returned pointer while it
// uses references taken from byID().
std::unique_ptr<X14ConditionalParser> parsedX14Records(const std::string &list) {
    auto parser = std::make_unique<X14ConditionalParser>();
    zedaridev::SAXDriver::parseData(wrapExtensionFragment(list), "extLst", *parser);
    return parser;
}

// The comparison is exact, so a change in the order or spacing of the declarations fails here too.
// The fragment itself is placed inside the root element unchanged.
TEST(WrapExtensionFragment, DeclaresTheWorksheetPrefixes) {
    EXPECT_EQ(wrapExtensionFragment("<x14:a/>"),
              R"(<root xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" )"
              R"(xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main" )"
              R"(xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
              R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
              R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
              R"(xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2">)"
              R"(<x14:a/></root>)");
}

// Covers three colour forms: rgb text is upper-cased (ffff0000 becomes FFFF0000), a theme colour
// keeps its tint, and a borderColor without attributes gives no colour at all. A bar record that
// was taken does not add to the unmodelled count.
TEST(X14ConditionalParser, ReadsTheBarSettings) {
    const auto records = parsedX14Records(x14RecordList(
        R"(<x14:cfRule type="dataBar" id="{A}"><x14:dataBar minLength="0" direction="rightToLeft" )"
        R"(gradient="0" axisPosition="none"><x14:cfvo type="autoMin"/><x14:cfvo type="autoMax"/>)"
        R"(<x14:negativeFillColor rgb="ffff0000"/><x14:axisColor theme="1" tint="0.5"/>)"
        R"(<x14:borderColor/></x14:dataBar></x14:cfRule>)"));
    const X14ConditionalParser &parser = *records;
    ASSERT_EQ(parser.byID().size(), 1u);
    const X14ConditionalParts::Extension &read = parser.byID().at("{A}");
    EXPECT_EQ(read.kind, "dataBar");
    ASSERT_TRUE(read.dataBar);
    EXPECT_EQ(read.dataBar->negativeColor, Color::rgb("FFFF0000"));
    EXPECT_EQ(read.dataBar->axisColor, Color::theme(1, 0.5));
    EXPECT_EQ(read.dataBar->borderColor, std::nullopt);
    EXPECT_EQ(read.dataBar->direction, DataBar::Direction::rightToLeft);
    EXPECT_EQ(read.dataBar->axisPosition, DataBar::AxisPosition::none);
    EXPECT_FALSE(read.dataBar->gradient);
    EXPECT_EQ(parser.unmodelled(), 0);
}

// The gradient is on unless its text is "0" or "false"; an absent attribute and an unknown text
// such as "no" both leave it on. The axis position is matched with its case, so "middle" is taken
// while "Middle" gives no value.
TEST(X14ConditionalParser, AttributeTextsAsTheyAreSpelled) {
    struct Case {
        std::string attributes;
        bool gradient;
        std::optional<DataBar::AxisPosition> axis;
    };
    // Each non-empty text begins with a space because it is joined directly to the element name
    // x14:dataBar.
    const std::vector<Case> cases = {
        {"", true, std::nullopt},
        {R"( gradient="1")", true, std::nullopt},
        {R"( gradient="no")", true, std::nullopt},
        {R"( gradient="false")", false, std::nullopt},
        {R"( gradient="0" axisPosition="middle")", false, DataBar::AxisPosition::middle},
        {R"( axisPosition="Middle")", true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto parser =
            parsedX14Records(x14RecordList(R"(<x14:cfRule type="dataBar" id="{A}"><x14:dataBar)"
                                           + c.attributes + "/></x14:cfRule>"));
        const auto &bar = parser->byID().at("{A}").dataBar;
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->gradient, c.gradient);
        EXPECT_EQ(bar->axisPosition, c.axis);
    }
}

// Of the four icons under {I} two survive: {3Flags, 2} and {NoIcons, 0}. The one with iconId "x"
// has no readable number and the one without an iconSet has no set name, so both are dropped,
// while an unknown set name is kept as it stands. {J} lists an icon but lacks custom="1", so it is
// not custom.
TEST(X14ConditionalParser, CustomIconsCountsAndDuplicates) {
    const auto records = parsedX14Records(x14RecordList(
        R"(<x14:cfRule type="iconSet" id="{I}"><x14:iconSet iconSet="3Arrows" custom="1">)"
        R"(<x14:cfvo type="percent"><xm:f>0</xm:f></x14:cfvo>)"
        R"(<x14:cfIcon iconSet="3Flags" iconId="2"/><x14:cfIcon iconSet="3Flags" iconId="x"/>)"
        R"(<x14:cfIcon iconId="1"/><x14:cfIcon iconSet="NoIcons" iconId="0"/></x14:iconSet>)"
        R"(</x14:cfRule>)"
        R"(<x14:cfRule type="iconSet" id="{J}"><x14:iconSet iconSet="3Arrows">)"
        R"(<x14:cfIcon iconSet="3Flags" iconId="2"/></x14:iconSet></x14:cfRule>)"
        R"(<x14:cfRule type="expression" id="{E}"><xm:f>A1</xm:f></x14:cfRule>)"
        R"(<x14:cfRule type="dataBar"><x14:dataBar gradient="0"/></x14:cfRule>)"
        R"(<x14:cfRule type="dataBar" id="{D}"><x14:dataBar gradient="0"/></x14:cfRule>)"
        R"(<x14:cfRule type="dataBar" id="{D}"><x14:dataBar direction="context"/></x14:cfRule>)"));
    const X14ConditionalParser &parser = *records;
    const auto &byID = parser.byID();
    // The three ids are {I}, {J} and {D}: the two {D} records share one entry, and neither the
    // expression record nor the bar without an id gets one.
    EXPECT_EQ(byID.size(), 3u);
    const X14ConditionalParts::Extension &custom = byID.at("{I}");
    EXPECT_TRUE(custom.custom);
    EXPECT_EQ(custom.icons, (std::vector<IconSet::Icon>{{"3Flags", 2}, {"NoIcons", 0}}));
    EXPECT_FALSE(byID.at("{J}").custom);
    // The later record of one id wins.
    ASSERT_TRUE(byID.at("{D}").dataBar);
    // The first {D} record turned the gradient off and the second does not mention it. A value of
    // true therefore shows that the later record replaces the earlier one whole instead of being
    // laid over it.
    EXPECT_TRUE(byID.at("{D}").dataBar->gradient);
    EXPECT_EQ(byID.at("{D}").dataBar->direction, DataBar::Direction::context);
    // The expression record is counted; the bar without an id is neither kept nor counted.
    EXPECT_EQ(parser.unmodelled(), 1);

    // An expression rule was counted as unmodelled above, but here it stands directly under
    // extLst, outside a conditionalFormatting block, and so is neither stored nor counted.
    const auto outside =
        parsedX14Records(R"(<extLst><x14:cfRule type="expression" id="{O}"/></extLst>)");
    EXPECT_TRUE(outside->byID().empty());
    EXPECT_EQ(outside->unmodelled(), 0);
}

// A sheet with a 2007 bar and icon set naming their records, and the list holding them.
zedaridev::Sheet sheetWithX14Records(const std::string &list) {
    // The lengths 10 and 90 and the hidden value are set here so that the merge test can tell
    // whether a 2010 record overwrote them.
    zedaridev::Sheet sheet("S");
    DataBar bar(Color::rgb("FF638EC6"),
                {.minimum = ConditionalValue::min(), .maximum = ConditionalValue::max()}, 10, 90,
                false);
    ConditionalFormattingRule barRule = ConditionalFormattingRule::dataBarRule(bar, 1);
    barRule.extensionID = "{A}";
    ConditionalFormattingRule icons =
        ConditionalFormattingRule::iconSetRule(IconSet::threeIcons("3Arrows"), 2);
    icons.extensionID = "{I}";
    // This rule gets no extensionID, so no record can be joined to it.
    ConditionalFormattingRule expression =
        ConditionalFormattingRule::expression("A1>0", zedaridev::DifferentialStyle(), 3);
    sheet.addConditionalFormatting(barRule,
                                   zedaridev::MultiCellRange{zedaridev::CellRange(1, 1, 9, 1)});
    sheet.addConditionalFormatting(icons,
                                   zedaridev::MultiCellRange{zedaridev::CellRange(1, 2, 9, 2)});
    sheet.addConditionalFormatting(expression,
                                   zedaridev::MultiCellRange{zedaridev::CellRange(1, 3, 9, 3)});
    // The list is stored as raw text under its element name, which is where
    // readConditionalFormatExtensions finds it.
    sheet.preserved.write().fragments = {{"extLst", list}};
    return sheet;
}

// The records state A1:A9 although the icon rule covers another range, so the join goes by id
// alone and the sqref plays no part in it.
TEST(ReadConditionalFormatExtensions, MergesByIDAndCountsTheRest) {
    zedaridev::Sheet sheet = sheetWithX14Records(
        x14RecordList(R"(<x14:cfRule type="dataBar" id="{A}"><x14:dataBar direction="leftToRight">)"
                      R"(<x14:axisColor rgb="FF000000"/></x14:dataBar></x14:cfRule>)"
                      R"(<x14:cfRule type="iconSet" id="{I}"><x14:iconSet custom="1">)"
                      R"(<x14:cfIcon iconSet="3Flags" iconId="1"/></x14:iconSet></x14:cfRule>)"
                      R"(<x14:cfRule type="dataBar" id="{NOBODY}"><x14:dataBar/></x14:cfRule>)"
                      R"(<x14:cfRule type="containsText" id="{T}"/>)"));
    readConditionalFormatExtensions(sheet);
    const auto &formats = *sheet.conditionalFormatting;
    // The merge changes rules in place: the three blocks keep their number and order, so
    // formats[0] is still the bar and formats[1] the icon set.
    ASSERT_EQ(formats.size(), 3u);
    const DataBar &bar = *formats[0].rules[0].dataBar;
    EXPECT_EQ(bar.direction, DataBar::Direction::leftToRight);
    EXPECT_EQ(bar.axisColor, Color::rgb("FF000000"));
    // The 2007 settings stay as the main part gave them.
    EXPECT_EQ(bar.minLength, 10);
    EXPECT_EQ(bar.maxLength, 90);
    EXPECT_FALSE(bar.showsValue);
    EXPECT_EQ(bar.color, Color::rgb("FF638EC6"));
    EXPECT_EQ(formats[1].rules[0].iconSet->customIcons,
              (std::vector<IconSet::Icon>{{"3Flags", 1}}));
    // One record without a rule and one of a kind the model does not carry.
    EXPECT_EQ(sheet.preserved->unmatchedConditionalExtensions, 2);
}

// In the first list x14:dataBar is never closed, so parsing fails after the record with
// gradient="0" has begun; none of it may reach the bar rule. The second list is well formed but
// holds no conditional-format records. Neither case may throw, as the call is not guarded.
TEST(ReadConditionalFormatExtensions, AListThatDoesNotParseChangesNothing) {
    // This sheet is never passed to the reader, so the list text given here has no effect; the
    // sheet only supplies the rules for comparison.
    const zedaridev::Sheet untouched = sheetWithX14Records("<extLst>");
    for (const std::string &list :
         {x14RecordList(
              R"(<x14:cfRule type="dataBar" id="{A}"><x14:dataBar gradient="0"></x14:cfRule>)"),
          std::string(R"(<extLst><ext uri="{OTHER}"/></extLst>)")}) {
        SCOPED_TRACE(list);
        zedaridev::Sheet sheet = sheetWithX14Records(list);
        readConditionalFormatExtensions(sheet);
        EXPECT_EQ(*sheet.conditionalFormatting, *untouched.conditionalFormatting);
        EXPECT_EQ(sheet.preserved->unmatchedConditionalExtensions, 0);
        // The list text must also survive unchanged, even when nothing could be read from it.
        EXPECT_EQ(sheet.preserved->fragments.front().xml, list);
    }
}

} // namespace
} // namespace dovevadaz
