/*
 * Holds the XML text and rule ids made by X14ConditionalParts to exact literals, so attribute
 * order, child order and escaping all count. The tests move from whole rules to single thresholds,
 * then to the extension blocks that wrap finished rule strings. Ids come last: first newRuleID
 * alone, then whole packages saved through WorkbookWriter, where the id source decides whether two
 * saves can match. The rule tests pass a fixed id so that their literals stay stable.
 */
#include "DovevADAZ/writer/X14ConditionalParts.h"

#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Color;
using zedaridev::ConditionalFormattingRule;
using zedaridev::ConditionalValue;
using zedaridev::DataBar;
using zedaridev::IconSet;

// Shared by the rule XML test and the save test. The former spells out these colours, bounds and
// flags in its literals, so a changed value here must be changed there too.
DataBar extendedX14Bar() {
    DataBar bar(Color::rgb("FF638EC6"),
                {.minimum = ConditionalValue::min(), .maximum = ConditionalValue::percentile(10)},
                std::nullopt, std::nullopt, true);
    // Setting this colour brings out two things: the negativeFillColor child and the attribute
    // negativeBarColorSameAsPositive="0". Both are gone from the second expectation, where the
    // colour is reset.
    bar.negativeColor = Color::rgb("FFFF0000");
    bar.axisColor = Color::theme(1, -0.25);
    bar.direction = DataBar::Direction::rightToLeft;
    bar.gradient = false;
    return bar;
}

TEST(X14ConditionalPartsRuleXML, WritesTheBarInSchemaOrder) {
    EXPECT_EQ(
        X14ConditionalParts::ruleXML(ConditionalFormattingRule::dataBarRule(extendedX14Bar(), 1),
                                     "{ID}"),
        R"(<x14:cfRule type="dataBar" id="{ID}">)"
        R"(<x14:dataBar direction="rightToLeft" gradient="0" negativeBarColorSameAsPositive="0">)"
        R"(<x14:cfvo type="autoMin"/><x14:cfvo type="percentile"><xm:f>10</xm:f></x14:cfvo>)"
        R"(<x14:negativeFillColor rgb="FFFF0000"/><x14:axisColor theme="1" tint="-0.25"/>)"
        R"(</x14:dataBar></x14:cfRule>)");

    // The copy turns around what the first bar sets: a reset optional must leave no attribute or
    // element behind, and gradient, now true, is left out instead of being written as "1".
    DataBar bordered = extendedX14Bar();
    bordered.negativeColor.reset();
    bordered.axisColor.reset();
    bordered.direction.reset();
    bordered.gradient = true;
    bordered.minLength = 5;
    bordered.maxLength = 90;
    bordered.axisPosition = DataBar::AxisPosition::middle;
    // One field gives two pieces of output, the border="1" attribute and the borderColor child
    // after the thresholds.
    bordered.borderColor = Color::indexed(8);
    EXPECT_EQ(
        X14ConditionalParts::ruleXML(ConditionalFormattingRule::dataBarRule(bordered, 1), "{ID}"),
        R"(<x14:cfRule type="dataBar" id="{ID}"><x14:dataBar minLength="5" maxLength="90" )"
        R"(axisPosition="middle" border="1"><x14:cfvo type="autoMin"/>)"
        R"(<x14:cfvo type="percentile"><xm:f>10</xm:f></x14:cfvo>)"
        R"(<x14:borderColor indexed="8"/></x14:dataBar></x14:cfRule>)");
}

TEST(X14ConditionalPartsRuleXML, WritesCustomIconsPresentOrEmpty) {
    // The three thresholds cover a plain value, a false flag that becomes gte="0", and a formula
    // whose "<" must be escaped. The closing false, false, true show up as showValue="0"
    // percent="0" reverse="1".
    IconSet set("3Arrows",
                {ConditionalValue::percent(0),
                 ConditionalValue(ConditionalValue::Kind::num, "0", false),
                 ConditionalValue(ConditionalValue::Kind::formula, "A1<B1", true)},
                false, false, true);
    set.customIcons = std::vector<IconSet::Icon>{{"3Flags", 0}, {"NoIcons", 0}};
    // Shared by both expectations, since changing the custom icons must leave the thresholds
    // untouched.
    const std::string cfvo = R"(<x14:cfvo type="percent"><xm:f>0</xm:f></x14:cfvo>)"
                             R"(<x14:cfvo type="num" gte="0"><xm:f>0</xm:f></x14:cfvo>)"
                             R"(<x14:cfvo type="formula"><xm:f>A1&lt;B1</xm:f></x14:cfvo>)";
    EXPECT_EQ(X14ConditionalParts::ruleXML(ConditionalFormattingRule::iconSetRule(set, 2), "{I}"),
              R"(<x14:cfRule type="iconSet" id="{I}"><x14:iconSet iconSet="3Arrows" custom="1" )"
              R"(showValue="0" percent="0" reverse="1">)"
                  + cfvo
                  + R"(<x14:cfIcon iconSet="3Flags" iconId="0"/><x14:cfIcon iconSet="NoIcons" )"
                    R"(iconId="0"/></x14:iconSet></x14:cfRule>)");
    // An empty list is not the same as no list: custom="1" is still written, with no cfIcon
    // elements after the thresholds.
    set.customIcons = std::vector<IconSet::Icon>{};
    EXPECT_EQ(X14ConditionalParts::ruleXML(ConditionalFormattingRule::iconSetRule(set, 2), "{I}"),
              R"(<x14:cfRule type="iconSet" id="{I}"><x14:iconSet iconSet="3Arrows" custom="1" )"
              R"(showValue="0" percent="0" reverse="1">)"
                  + cfvo + "</x14:iconSet></x14:cfRule>");
}

TEST(X14ConditionalPartsCfvoXML, TypesValuesAndGTE) {
    struct Case {
        ConditionalValue::Kind kind;
        std::optional<std::string> value;
        bool greaterThanOrEqual;
        // gte="0" needs this to be true and greaterThanOrEqual to be false. The first row meets
        // both and gets the attribute; the third has false for both and gets none.
        bool allowsGTE;
        std::string expected;
    };
    using Kind = ConditionalValue::Kind;
    // Min drops the "3" it is given, because autoMin carries no value. A num of "0" still writes
    // its xm:f, while a num without a value becomes an empty element. The formula row shows that
    // both the ampersand and the quotes are escaped.
    const std::vector<Case> cases = {
        {Kind::min, "3", false, true, R"(<x14:cfvo type="autoMin" gte="0"/>)"},
        {Kind::max, std::nullopt, true, true, R"(<x14:cfvo type="autoMax"/>)"},
        {Kind::num, "0", false, false, R"(<x14:cfvo type="num"><xm:f>0</xm:f></x14:cfvo>)"},
        {Kind::num, std::nullopt, true, false, R"(<x14:cfvo type="num"/>)"},
        {Kind::percentile, "10", true, true,
         R"(<x14:cfvo type="percentile"><xm:f>10</xm:f></x14:cfvo>)"},
        {Kind::formula, "$A$1&\"x\"", true, true,
         R"(<x14:cfvo type="formula"><xm:f>$A$1&amp;&quot;x&quot;</xm:f></x14:cfvo>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(X14ConditionalParts::cfvoXML(c.kind, c.value, c.greaterThanOrEqual, c.allowsGTE),
                  c.expected);
    }
}

TEST(X14ConditionalPartsExtensionXML, GroupsRulesBySqref) {
    // Rule strings go in as they are, in the order given, with the sqref after them as the schema
    // wants. A range list such as "C1 E1" stays one sqref. The x14 prefix is declared once on the
    // ext, xm again on each group.
    EXPECT_EQ(
        X14ConditionalParts::extensionXML({{"A1:A5", {"<r1/>", "<r2/>"}}, {"C1 E1", {"<r3/>"}}}),
        R"(<ext xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" )"
        R"(uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><x14:conditionalFormattings>)"
        R"(<x14:conditionalFormatting xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">)"
        R"(<r1/><r2/><xm:sqref>A1:A5</xm:sqref></x14:conditionalFormatting>)"
        R"(<x14:conditionalFormatting xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">)"
        R"(<r3/><xm:sqref>C1 E1</xm:sqref></x14:conditionalFormatting>)"
        R"(</x14:conditionalFormattings></ext>)");
    // Unlike the block above, this one brings its own extLst wrapper and has a different uri. Its
    // x14:id carries the id that ties an ordinary rule to its x14 counterpart.
    EXPECT_EQ(
        X14ConditionalParts::ruleIDExtensionXML("{X}"),
        R"(<extLst><ext xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" )"
        R"(uri="{B025F937-C7B1-47D3-B67F-A62EFF666E3E}"><x14:id>{X}</x14:id></ext></extLst>)");
}

TEST(X14ConditionalPartsNewRuleID, BracedUpperCaseUUIDsThatDiffer) {
    const std::string first = X14ConditionalParts::newRuleID();
    const std::string second = X14ConditionalParts::newRuleID();
    // 36 characters of UUID text plus two braces. The opening brace shifts everything by one, so
    // the dashes usually at 8, 13, 18 and 23 are at 9, 14, 19 and 24, and the version digit is at
    // 15.
    ASSERT_EQ(first.size(), 38u);
    EXPECT_EQ(first.front(), '{');
    EXPECT_EQ(first.back(), '}');
    for (std::size_t i : {9u, 14u, 19u, 24u})
        EXPECT_EQ(first[i], '-') << first;
    EXPECT_EQ(first.find_first_of("abcdef"), std::string::npos) << first;
    EXPECT_EQ(first[15], '4') << "a version-4 UUID: " << first;
    EXPECT_NE(first, second);
    // A supplied UUID is formatted byte for byte: 0xab gives "AB", 1 gives "01", and the third
    // group stays "0607", so no version digit is forced onto it.
    const zedaridev::UUID fixed(
        std::array<std::uint8_t, 16>{0xab, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    EXPECT_EQ(X14ConditionalParts::newRuleID([&] { return fixed; }),
              "{AB010203-0405-0607-0809-0A0B0C0D0E0F}");
}

TEST(X14ConditionalPartsNewRuleID, TwoSavesDifferUnlessGivenTheirIDs) {
    zedaridev::Sheet sheet("S");
    sheet.addConditionalFormatting(ConditionalFormattingRule::dataBarRule(extendedX14Bar(), 1),
                                   zedaridev::MultiCellRange{zedaridev::CellRange(1, 1, 5, 1)});
    const zedaridev::Workbook workbook({sheet});
    const auto save = [&](const WorkbookWriter::UUIDSource &source) {
        return WorkbookWriter::write(workbook, zedaridev::WriteOptions(), false, source).data;
    };
    // An empty source means fresh ids for each save. The next expectation proves that the rest of
    // the package repeats exactly, so the ids alone account for this difference.
    EXPECT_NE(save({}), save({}));
    // Each save gets a counter of its own, so both start counting from the same point.
    EXPECT_EQ(save(WorkbookWriter::countingUUIDs()), save(WorkbookWriter::countingUUIDs()));
}

} // namespace
} // namespace dovevadaz
