/*
 * Checks the readers of numeric, flag, colour and row-number attributes, and the tables that link
 * the file format's texts to enum values. Inputs mostly stand in case tables where an empty
 * optional means that the text must be refused, and SCOPED_TRACE names the input that failed. The
 * number tables sit at file scope because expectNumberRules runs them twice, once under the
 * current locale and once under a German one, where results must be the same. The enum tables are
 * finally compared with a fixture.
 */
#include "DovevADAZ/reader/AttributeParsing.h"

#include "DovevADAZ/reader/RawValueTable.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Color;
using zedaridev::SAXAttributes;

// Serves integerAttribute and parseRowNumber alike; nullopt means the text is refused.
struct IntegerCase {
    std::string_view text;
    std::optional<std::int64_t> expected;
};

// One leading sign and leading zeros are accepted. Both ends of the 64-bit range are read, and one
// past the maximum is refused, not wrapped or clamped. A space, point, exponent or hex prefix
// makes the whole text invalid; no valid prefix is salvaged.
constexpr IntegerCase integerCases[] = {
    {"0", 0},
    {"007", 7},
    {"-0", 0},
    {"+12", 12},
    {"-12", -12},
    {"9223372036854775807", INT64_MAX},
    {"-9223372036854775808", INT64_MIN},
    {"9223372036854775808", std::nullopt},
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"+-1", std::nullopt},
    {"--1", std::nullopt},
    {" 1", std::nullopt},
    {"1 ", std::nullopt},
    {"1.0", std::nullopt},
    {"1e3", std::nullopt},
    {"0x10", std::nullopt},
    {"١٢", std::nullopt}, // Arabic-Indic digits are not ASCII digits
};

struct DecimalCase {
    std::string_view text;
    std::optional<double> expected;
};

// Underflow and overflow differ: 1e-400 is accepted as 0.0, while 1e400 is refused. A point needs
// a digit on at least one side, and an exponent needs digits after its sign. Leading white space,
// hex forms and the words for NaN and infinity are refused although strtod would take them.
const DecimalCase decimalCases[] = {
    {"1.5", 1.5},
    {"-2", -2.0},
    {"1e3", 1000.0},
    {"1E-2", 0.01},
    {"+.5", 0.5},
    {"-.25", -0.25},
    {"1.", 1.0},
    {"007.50", 7.5},
    {"1e-400", 0.0},
    {"", std::nullopt},
    {".", std::nullopt},
    {"+", std::nullopt},
    {"1,5", std::nullopt},
    {" 1", std::nullopt},
    {"1 ", std::nullopt},
    {"\t1", std::nullopt},
    {"1e", std::nullopt},
    {"1e+", std::nullopt},
    {"e3", std::nullopt},
    {"+-1", std::nullopt},
    {"nan", std::nullopt},
    {"NaN", std::nullopt},
    {"inf", std::nullopt},
    {"-inf", std::nullopt},
    {"infinity", std::nullopt},
    {"Infinity", std::nullopt},
    {"0x1p3", std::nullopt},
    {"0X1A", std::nullopt},
    {"1e400", std::nullopt}, // too large for a double: never an infinity
    {"-1e400", std::nullopt},
};

void expectNumberRules() {
    for (const IntegerCase &c : integerCases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(integerAttribute(c.text), c.expected);
    }
    for (const DecimalCase &c : decimalCases) {
        SCOPED_TRACE(std::string(c.text));
        const std::optional<double> value = decimalAttribute(c.text);
        // A failed ASSERT returns from this function only, so the remaining decimal cases are
        // skipped but the calling test goes on. That matters to the locale test, which still has
        // to restore the locale.
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            // Exact equality is meant: reading 1E-2 must give the same double as the literal 0.01.
            EXPECT_EQ(*value, *c.expected);
        }
    }
}

TEST(AttributeNumbers, IntegerAndDecimalRules) {
    expectNumberRules();
}

TEST(AttributeNumbers, AbsentAttributeGivesNoValue) {
    // An absent attribute is an empty optional, a different input from the empty text in the
    // tables, though both give no value. The last check shows that a present optional is read like
    // plain text.
    EXPECT_EQ(integerAttribute(std::optional<std::string_view>()), std::nullopt);
    EXPECT_EQ(decimalAttribute(std::optional<std::string_view>()), std::nullopt);
    EXPECT_EQ(integerAttribute(std::optional<std::string_view>("4")), 4);
}

TEST(AttributeNumbers, NegativeZeroKeepsItsSign) {
    // -1e-400 is too small for a double and becomes negative zero. Since -0.0 == 0.0, a comparison
    // by value could not notice a lost sign, so signbit is asked.
    const std::optional<double> tiny = decimalAttribute(std::string_view("-1e-400"));
    ASSERT_TRUE(tiny.has_value());
    EXPECT_TRUE(std::signbit(*tiny));
}

// The two predicates are not opposites: for an absent or unknown text the first is false and the
// second true.
struct FlagCase {
    std::optional<std::string_view> text;
    bool isTrue;
    bool isNotFalse;
};

TEST(AttributeFlags, TrueAndNotFalseCompareExactly) {
    // Only 1 and true count as true, and only 0 and false count as false. The match is exact, so
    // TRUE, an empty text and a 1 after a space belong to neither group.
    const FlagCase cases[] = {
        {std::nullopt, false, true}, {"1", true, true},       {"true", true, true},
        {"0", false, false},         {"false", false, false}, {"TRUE", false, true},
        {"FALSE", false, true},      {"yes", false, true},    {"no", false, true},
        {"", false, true},           {" 1", false, true},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(std::string(c.text.value_or("(absent)")));
        EXPECT_EQ(isTrueAttribute(c.text), c.isTrue);
        EXPECT_EQ(isNotFalseAttribute(c.text), c.isNotFalse);
    }
}

struct ColorCase {
    std::string_view name;
    // Kept as an ordered list so that a case can put theme before rgb and show that the rule, not
    // the attribute order, decides.
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
    std::optional<Color> expected;
};

TEST(ParseColorAttributes, FirstRuleThatAppliesWins) {
    // rgb wins whatever its text, even empty. theme and indexed count only when they hold an
    // integer, so theme x gives way to indexed 64. auto counts by being present, so auto 0 is
    // still automatic. tint only modifies a theme colour, and one that is not a number becomes
    // 0.0.
    const ColorCase cases[] = {
        {"no attributes", {}, std::nullopt},
        {"rgb is upper-cased", {{"rgb", "ff00ff00"}}, Color::rgb("FF00FF00")},
        {"rgb is not checked", {{"rgb", "#abc"}}, Color::rgb("#ABC")},
        {"empty rgb", {{"rgb", ""}}, Color::rgb("")},
        {"rgb before theme", {{"theme", "3"}, {"rgb", "FF112233"}}, Color::rgb("FF112233")},
        {"theme with tint", {{"theme", "1"}, {"tint", "-0.5"}}, Color::theme(1, -0.5)},
        {"theme without tint", {{"theme", "4"}}, Color::theme(4, 0.0)},
        {"tint not a number", {{"theme", "4"}, {"tint", "nan"}}, Color::theme(4, 0.0)},
        {"negative theme kept", {{"theme", "-2"}}, Color::theme(-2, 0.0)},
        {"tint out of range kept", {{"theme", "0"}, {"tint", "7"}}, Color::theme(0, 7.0)},
        {"bad theme falls to indexed", {{"theme", "x"}, {"indexed", "64"}}, Color::indexed(64)},
        {"lone plus theme", {{"theme", "+"}}, std::nullopt},
        {"lone plus theme then auto", {{"theme", "+"}, {"auto", "1"}}, Color::automatic()},
        {"auto whatever its text", {{"auto", "0"}}, Color::automatic()},
        {"auto false", {{"auto", "false"}}, Color::automatic()},
        {"bad indexed", {{"indexed", "1.0"}}, std::nullopt},
        {"only tint", {{"tint", "0.4"}}, std::nullopt},
        {"unrelated attribute", {{"val", "1"}}, std::nullopt},
    };
    for (const ColorCase &c : cases) {
        SCOPED_TRACE(std::string(c.name));
        SAXAttributes attributes;
        // The same pairs are put into both containers, because parseColorAttributes accepts either
        // and must answer alike.
        std::unordered_map<std::string, std::string> map;
        for (const auto &[name, value] : c.attributes) {
            attributes.append(name, value);
            map.emplace(name, value);
        }
        EXPECT_EQ(parseColorAttributes(attributes), c.expected);
        EXPECT_EQ(parseColorAttributes(map), c.expected);
    }
}

TEST(ParseRowNumber, AcceptsRowsOfTheSheetOnly) {
    // Row numbers may be written as decimals: 3.0, 1e3 and 0.5e1 give 3, 1000 and 5, though
    // integerAttribute refuses such forms. The value must still be whole and lie in 1 to 1048576,
    // so 2.5 and 1.048577e6, which is row 1048577, are refused.
    const IntegerCase cases[] = {
        {"1", 1},
        {"1048576", 1048576},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"1048577", std::nullopt},
        {"2.5", std::nullopt},
        {"", std::nullopt},
        {"3.0", 3},
        {"5.0", 5},
        {"1e3", 1000},
        {"+7", 7},
        {"0.5e1", 5},
        {" 5", std::nullopt},
        {"1048576.5", std::nullopt},
        {"1.048577e6", std::nullopt},
        {"nan", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const IntegerCase &c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(parseRowNumber(c.text), c.expected);
    }
}

TEST(AttributeNumbers, SameResultsUnderGermanLocale) {
    // Copied into a string at once, since a later setlocale call may overwrite the storage its
    // result points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "The de_DE.UTF-8 locale is not installed (scripts/setup.sh makes it).";
    // Under this locale strtod would take "1,5" and refuse "1.5".
    expectNumberRules();
    EXPECT_EQ(parseRowNumber("3.0"), 3);
    SAXAttributes tinted;
    tinted.append("theme", "2");
    tinted.append("tint", "0.25");
    EXPECT_EQ(parseColorAttributes(tinted), Color::theme(2, 0.25));
    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // are EXPECTs, or ASSERTs inside a helper, so a failed one still reaches this line.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(RawValueIndex, ExactCaseSensitiveMatchOrTableSize) {
    using zedaridev::Side;
    // This table has 13 texts, at indexes 0 to 12, so 13 is the answer for no match. Text that
    // differs only in case, empty text and none, which this table does not list, all give it.
    const RawValueTable &sides = rawValueTable<Side::Style>();
    EXPECT_EQ(rawValueIndex("thin", sides), 0u);
    EXPECT_EQ(rawValueIndex("slantDashDot", sides), 12u);
    EXPECT_EQ(rawValueIndex("Thin", sides), 13u);
    EXPECT_EQ(rawValueIndex("", sides), 13u);
    EXPECT_EQ(rawValueIndex("none", sides), 13u);

    // The large tables answer through their index; unknown and near-miss texts still fail.
    using zedaridev::DynamicFilter;
    EXPECT_EQ(rawValueCase<DynamicFilter::Kind>("M12"), DynamicFilter::Kind::month12);
    EXPECT_EQ(rawValueCase<DynamicFilter::Kind>("q1"), std::nullopt);
    using zedaridev::PatternFill;
    EXPECT_EQ(rawValueCase<PatternFill::PatternType>("lightTrellis"),
              PatternFill::PatternType::lightTrellis);
    EXPECT_EQ(rawValueCase<PatternFill::PatternType>("Solid"), std::nullopt);
    using zedaridev::ConditionalFormattingRule;
    EXPECT_EQ(rawValueCase<ConditionalFormattingRule::Kind>("timePeriod"),
              ConditionalFormattingRule::Kind::timePeriod);
    using zedaridev::StructuredTableColumn;
    // The table, not the enumerator's name, fixes the file text: stdDev stands for
    // standardDeviation, as M12 does for month12 above.
    EXPECT_EQ(rawValueCase<StructuredTableColumn::TotalsRowFunction>("stdDev"),
              StructuredTableColumn::TotalsRowFunction::standardDeviation);
    using zedaridev::PhoneticText;
    EXPECT_EQ(rawValueCase<PhoneticText::Kind>("Hiragana"), PhoneticText::Kind::hiragana);
}

template <typename E>
std::vector<std::string_view> textsOf() {
    const auto texts = rawValueTable<E>().texts();
    return {texts.begin(), texts.end()};
}

// Every table is the file format's list: the same set of texts as openpyxl's schema
// descriptors (fixture made by make_enumeration_values.py), and no text twice. A descriptor
// of openpyxl's NoneSet kind reads "none" as its own empty value and does not list it.
TEST(RawValueTable, TablesMatchTheFileFormatLists) {
    namespace zd = zedaridev;
    // The keys have to equal the names in the fixture's first column. A table added here needs a
    // row there too, because the counts are compared.
    const std::map<std::string, std::vector<std::string_view>> ours = {
        {"PatternFill.PatternType", textsOf<zd::PatternFill::PatternType>()},
        {"Side.Style", textsOf<zd::Side::Style>()},
        {"Alignment.Horizontal", textsOf<zd::Alignment::Horizontal>()},
        {"Alignment.Vertical", textsOf<zd::Alignment::Vertical>()},
        {"Font.Underline", textsOf<zd::Font::Underline>()},
        {"Font.VerticalAlignment", textsOf<zd::Font::VerticalAlignment>()},
        {"Font.Scheme", textsOf<zd::Font::Scheme>()},
        {"GradientFill.Kind", textsOf<zd::GradientFill::Kind>()},
        {"PhoneticText.Kind", textsOf<zd::PhoneticText::Kind>()},
        {"PhoneticText.Alignment", textsOf<zd::PhoneticText::Alignment>()},
        {"SheetState", textsOf<zd::SheetState>()},
        {"DynamicFilter.Kind", textsOf<zd::DynamicFilter::Kind>()},
        {"ConditionalFormattingRule.Kind", textsOf<zd::ConditionalFormattingRule::Kind>()},
        {"ConditionalFormattingRule.Operator", textsOf<zd::ConditionalFormattingRule::Operator>()},
        {"ConditionalFormattingRule.TimePeriod",
         textsOf<zd::ConditionalFormattingRule::TimePeriod>()},
        {"ConditionalValue.Kind", textsOf<zd::ConditionalValue::Kind>()},
        {"FilterCondition.Comparison", textsOf<zd::FilterCondition::Comparison>()},
        {"DataValidation.Kind", textsOf<zd::DataValidation::Kind>()},
        {"DataValidation.Operator", textsOf<zd::DataValidation::Operator>()},
        {"StructuredTableColumn.TotalsRowFunction",
         textsOf<zd::StructuredTableColumn::TotalsRowFunction>()},
    };
    const auto rows = zedaridev::testsupport::readTable(
        zedaridev::testsupport::testdataPath("reader/enumeration-values.tsv"));
    // The loop below walks the fixture's rows and so would not notice a table listed only in ours;
    // the equal count catches that.
    ASSERT_EQ(rows.size(), ours.size());
    for (const auto &row : rows) {
        // The columns are the table's name, the kind of descriptor and the texts joined by commas.
        ASSERT_EQ(row.size(), 3u);
        SCOPED_TRACE(row[0]);
        const auto found = ours.find(row[0]);
        ASSERT_NE(found, ours.end());
        std::set<std::string> expected;
        std::string::size_type start = 0;
        // The condition includes the size so that the last piece is taken. For "a,b", of size 3,
        // pieces start at 0 and 2, then start becomes 4 and the loop ends. An empty field gives
        // one empty text.
        while (start <= row[2].size()) {
            const auto comma = row[2].find(',', start);
            const auto end = comma == std::string::npos ? row[2].size() : comma;
            expected.insert(row[2].substr(start, end - start));
            start = end + 1;
        }
        std::set<std::string> actual(found->second.begin(), found->second.end());
        // A set drops repeats, so fewer entries than the list has means that a text occurs twice.
        EXPECT_EQ(actual.size(), found->second.size()) << "a text is listed twice";
        if (row[1] == "noneset")
            actual.erase("none");
        EXPECT_EQ(actual, expected);
    }
}

} // namespace
} // namespace dovevadaz
