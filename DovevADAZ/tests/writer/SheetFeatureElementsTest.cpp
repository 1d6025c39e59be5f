/*
 * Pins down, string for string, the XML written for data validations, auto-filters, conditional
 * formatting rules and tables. Small helpers build neutral objects, each test sets the fields it
 * is about, and the writer function's result is compared with a literal, so attribute order,
 * escaping and omitted defaults all count. Two collaborators carry side effects: a StyleRegistry
 * hands out indexes for differential styles, and a WarningSink collects what could not be written.
 * For tables, filterOwningTableID picks the table whose range equals the sheet's filter, and a
 * flag then tells tablePartXML to merge the sheet's criteria into that table's own. Tables that
 * drive a loop by position follow the order of the library's enumerator lists.
 */
#include "DovevADAZ/writer/SheetFeatureElements.h"

#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/WarningSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRange;
using zedaridev::Color;
using zedaridev::ColorFilter;
using zedaridev::ConditionalFormattingRule;
using zedaridev::ConditionalValue;
using zedaridev::DataValidation;
using zedaridev::DateGroup;
using zedaridev::DifferentialStyle;
using zedaridev::DynamicFilter;
using zedaridev::FilterColumn;
using zedaridev::FilterCondition;
using zedaridev::IconFilter;
using zedaridev::MultiCellRange;
using zedaridev::RankFilter;
using zedaridev::Sheet;
using zedaridev::SortState;
using zedaridev::StructuredTable;
using zedaridev::StructuredTableColumn;
using zedaridev::TableStyleInfo;
using zedaridev::XMLFragment;

/// A column with its button shown, as most filters have it; only the criteria differ.
FilterColumn shown(FilterColumn column) {
    // With true the writer leaves showButton out, so the expected strings in the tests hold only
    // the criteria; false would add showButton="0" to each of them.
    column.buttonShown = true;
    return column;
}

// The parse result is dereferenced without a check, so the text has to be a valid reference such
// as "A1" or "B2:D9".
CellRange range(std::string_view text) {
    return *CellRange::parse(text);
}

// Leaves the optional fields empty and the flags false, so the XML of a fresh object holds at most
// type and sqref. An attribute that shows up beyond those two comes from a field the test has set
// itself.
DataValidation validation(DataValidation::Kind kind, MultiCellRange ranges) {
    return DataValidation(kind, std::move(ranges), std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, false, false, false, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt);
}

// The single true among the flags is aboveAverage, whose default is true and is therefore not
// written. With the optional fields empty, a fresh rule yields just type and priority, and the
// priority is the one passed to cfRuleXML rather than anything set here.
ConditionalFormattingRule rule(ConditionalFormattingRule::Kind kind) {
    return ConditionalFormattingRule(kind, 1, false, std::nullopt, {}, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, false, false, true, false,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

TEST(DataValidationXML, WritesAttributesInOrder) {
    // The ranges go in as A10, A2 and come out as A2 A10: rows are ordered as numbers, where a
    // comparison of text would put A10 first. Kind none has no type attribute.
    EXPECT_EQ(
        dataValidationXML(validation(DataValidation::Kind::none, {range("A10"), range("A2")})),
        "<dataValidation sqref=\"A2 A10\"/>");

    // Sets every optional attribute that the expected string names, so that a change in their
    // relative order breaks the comparison. The sqref comes after them, and the formulas follow as
    // child elements.
    DataValidation full = validation(DataValidation::Kind::whole, {range("B2:C4")});
    full.errorStyle = DataValidation::ErrorStyle::warning;
    full.imeMode = "hiragana";
    full.comparison = DataValidation::Operator::between;
    full.allowsBlank = true;
    // The file's attribute has the opposite sense to its name: showDropDown="1" hides the arrow in
    // the cell. The field is therefore written as it stands, without negation.
    full.hidesDropDown = true;
    full.showsInputMessage = true;
    full.showsErrorMessage = true;
    full.errorTitle = "Say \"no\"";
    // The line break has to become a character reference, because an XML parser turns a raw line
    // break inside an attribute into a space and the message would lose its second line.
    full.error = "line one\nline two";
    full.promptTitle = "T";
    full.prompt = "a<b";
    full.formula1 = "1";
    // Formulas are element text, yet quotes are escaped there just as in attributes, so A1&"x"
    // gives both an amp and a quot entity.
    full.formula2 = "A1&\"x\"";
    EXPECT_EQ(dataValidationXML(full),
              "<dataValidation type=\"whole\" errorStyle=\"warning\" imeMode=\"hiragana\" "
              "operator=\"between\" allowBlank=\"1\" showDropDown=\"1\" showInputMessage=\"1\" "
              "showErrorMessage=\"1\" errorTitle=\"Say &quot;no&quot;\" "
              "error=\"line one&#10;line two\" promptTitle=\"T\" prompt=\"a&lt;b\" "
              "sqref=\"B2:C4\"><formula1>1</formula1><formula2>A1&amp;&quot;x&quot;</formula2>"
              "</dataValidation>");

    // The two formulas are independent: a second one without a first is still written as formula2
    // and does not move up into formula1.
    DataValidation secondOnly = validation(DataValidation::Kind::custom, {range("A1")});
    secondOnly.formula2 = "B1";
    EXPECT_EQ(dataValidationXML(secondOnly), "<dataValidation type=\"custom\" sqref=\"A1\">"
                                             "<formula2>B1</formula2></dataValidation>");
}

TEST(DataValidationXML, WritesEveryKindOperatorAndErrorStyle) {
    // Names stand in the order of DataValidation::allKinds, and the empty string at the front
    // belongs to the kind that writes no type. The loop runs over this list, so a kind added to
    // the enumeration needs its name here at the same position to be covered.
    const std::vector<std::string> kinds = {"",     "whole", "decimal",    "list",
                                            "date", "time",  "textLength", "custom"};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto kind = DataValidation::allKinds[i];
        const std::string type = kinds[i].empty() ? "" : " type=\"" + kinds[i] + "\"";
        EXPECT_EQ(dataValidationXML(validation(kind, {range("A1")})),
                  "<dataValidation" + type + " sqref=\"A1\"/>");
    }
    // Matched by position with allOperators. Even between is written out, although it is the
    // format's default, because the field is optional and a set value is kept.
    const std::vector<std::string> operators = {
        "between",  "notBetween",      "equal",       "notEqual",
        "lessThan", "lessThanOrEqual", "greaterThan", "greaterThanOrEqual"};
    for (std::size_t i = 0; i < operators.size(); ++i) {
        DataValidation v = validation(DataValidation::Kind::decimal, {range("A1")});
        v.comparison = DataValidation::allOperators[i];
        EXPECT_EQ(dataValidationXML(v), "<dataValidation type=\"decimal\" operator=\""
                                            + operators[i] + "\" sqref=\"A1\"/>");
    }
    // Here too a set value is written even when it equals the format's default, as with stop. The
    // kind is none, which shows that errorStyle does not depend on a type being present.
    const std::vector<std::string> styles = {"stop", "warning", "information"};
    for (std::size_t i = 0; i < styles.size(); ++i) {
        DataValidation v = validation(DataValidation::Kind::none, {range("A1")});
        v.errorStyle = DataValidation::allErrorStyles[i];
        EXPECT_EQ(dataValidationXML(v),
                  "<dataValidation errorStyle=\"" + styles[i] + "\" sqref=\"A1\"/>");
    }
    // Gives one string per validation in the order received; the caller gets separate elements,
    // with no enclosing container or count.
    EXPECT_EQ(dataValidationElements({validation(DataValidation::Kind::list, {range("A1")}),
                                      validation(DataValidation::Kind::date, {range("B1")})}),
              (std::vector<std::string>{"<dataValidation type=\"list\" sqref=\"A1\"/>",
                                        "<dataValidation type=\"date\" sqref=\"B1\"/>"}));
}

TEST(AutoFilterContentXML, WritesOneRowPerKindOfFilter) {
    const double inf = std::numeric_limits<double>::infinity();
    // Filled by hand rather than through shown because the date groups and calendar are added
    // afterwards. It combines blanks, plain values and a date group, which belong to the same kind
    // of filter and so share one filters element without a warning.
    FilterColumn values{.columnOffset = 0, .values = {"a&b", "2"}, .includesBlanks = true};
    values.dateGroups = {
        DateGroup{.grouping = DateGroup::Grouping::month, .year = 2024, .month = 3}};
    values.calendarType = "gregorian";
    values.buttonShown = true;
    // The label is printed when a comparison fails, since the loop would otherwise not tell which
    // case broke.
    struct Case {
        const char *label;
        FilterColumn column;
        std::string xml;
    };
    // Values equal to the format's defaults are left out. A rank of {false, true, 10, 2.5} writes
    // top="0" and percent="1", while {true, false, infinity} leaves a bare top10, as infinity has
    // no number form in the file. Likewise cellColor appears only for a font colour. Whole doubles
    // lose their decimals: 45352.0, the day serial of 2024-03-01, becomes "45352". A column
    // without criteria is still written, because it can carry button settings.
    const std::vector<Case> cases = {
        {"values", values,
         "<filterColumn colId=\"0\"><filters blank=\"1\" calendarType=\"gregorian\">"
         "<filter val=\"a&amp;b\"/><filter val=\"2\"/>"
         "<dateGroupItem year=\"2024\" month=\"3\" dateTimeGrouping=\"month\"/></filters>"
         "</filterColumn>"},
        {"blanks only", shown(FilterColumn{.columnOffset = 1, .includesBlanks = true}),
         "<filterColumn colId=\"1\"><filters blank=\"1\"/></filterColumn>"},
        {"conditions",
         shown(FilterColumn{.columnOffset = 2,
                            .conditions = {{FilterCondition::Comparison::equal, "x*"},
                                           {FilterCondition::Comparison::lessThan, "5"}},
                            .matchesAllConditions = true}),
         "<filterColumn colId=\"2\"><customFilters and=\"1\"><customFilter operator=\"equal\" "
         "val=\"x*\"/><customFilter operator=\"lessThan\" val=\"5\"/></customFilters>"
         "</filterColumn>"},
        {"rank", shown(FilterColumn{.columnOffset = 3, .rank = RankFilter{false, true, 10.0, 2.5}}),
         "<filterColumn colId=\"3\"><top10 top=\"0\" percent=\"1\" val=\"10\" filterVal=\"2.5\"/>"
         "</filterColumn>"},
        {"rank not finite",
         shown(FilterColumn{.columnOffset = 3, .rank = RankFilter{true, false, inf}}),
         "<filterColumn colId=\"3\"><top10/></filterColumn>"},
        {"dynamic",
         shown(FilterColumn{.columnOffset = 4,
                            .dynamicFilter =
                                DynamicFilter{DynamicFilter::Kind::thisMonth, 45352.0, 45382.0,
                                              "2024-03-01T00:00:00", "2024-03-31T00:00:00"}}),
         "<filterColumn colId=\"4\"><dynamicFilter type=\"thisMonth\" val=\"45352\" "
         "maxVal=\"45382\" valIso=\"2024-03-01T00:00:00\" maxValIso=\"2024-03-31T00:00:00\"/>"
         "</filterColumn>"},
        {"cell colour", shown(FilterColumn{.columnOffset = 5, .colorFilter = ColorFilter{3, true}}),
         "<filterColumn colId=\"5\"><colorFilter dxfId=\"3\"/></filterColumn>"},
        {"font colour",
         shown(FilterColumn{.columnOffset = 5, .colorFilter = ColorFilter{std::nullopt, false}}),
         "<filterColumn colId=\"5\"><colorFilter cellColor=\"0\"/></filterColumn>"},
        {"icon", shown(FilterColumn{.columnOffset = 6, .iconFilter = IconFilter{"3Arrows", 2}}),
         "<filterColumn colId=\"6\"><iconFilter iconSet=\"3Arrows\" iconId=\"2\"/></filterColumn>"},
        {"no filter, buttons",
         FilterColumn{.columnOffset = 7, .buttonHidden = true, .buttonShown = false},
         "<filterColumn colId=\"7\" hiddenButton=\"1\" showButton=\"0\"/>"},
        {"button shown", FilterColumn{.columnOffset = 8, .buttonShown = true},
         "<filterColumn colId=\"8\"/>"},
    };
    for (const Case &c : cases) {
        // A new sink for each case, so that the emptiness check below speaks for that case alone.
        WarningSink warnings;
        EXPECT_EQ(autoFilterContentXML({c.column}, std::nullopt, "S", &warnings), c.xml) << c.label;
        EXPECT_TRUE(warnings.warnings.empty()) << c.label;
    }
    // Without columns and without a sort state the content is empty, not an empty element. A null
    // sink is accepted as well.
    EXPECT_EQ(autoFilterContentXML({}, std::nullopt, "S", nullptr), "");
}

TEST(AutoFilterContentXML, FirstKindWinsAndIsReported) {
    // Sets three kinds at once: values, conditions and an icon. The winner follows the writer's
    // fixed precedence, in which values come before conditions.
    FilterColumn mixed{.columnOffset = 2,
                       .values = {"a"},
                       .conditions = {{FilterCondition::Comparison::notEqual, "b"}},
                       .iconFilter = IconFilter{"3Flags", 0},
                       .buttonShown = true};
    WarningSink warnings;
    EXPECT_EQ(autoFilterContentXML({mixed}, std::nullopt, "Data", &warnings),
              "<filterColumn colId=\"2\"><filters><filter val=\"a\"/></filters></filterColumn>");
    // Must be an assertion that ends the test, because front() on an empty vector is undefined
    // behaviour.
    ASSERT_EQ(warnings.warnings.size(), 1u);
    const auto &warning = warnings.warnings.front();
    // The number in the text is the column's offset within the filter range, here 2, and the count
    // covers the kinds that are set, including the one that was written.
    EXPECT_EQ(warning.message, "auto-filter column 2 sets 3 kinds of filter; a column filters "
                               "one way, so only the first was written");
    EXPECT_EQ(warning.kind, zedaridev::ConversionWarning::Kind::degraded);
    EXPECT_EQ(warning.subject, zedaridev::ConversionWarning::Subject::formatting);
    EXPECT_EQ(warning.sheet, "Data");
    // The filter belongs to a column of a range rather than to one cell, so the warning names the
    // sheet but carries no location.
    EXPECT_FALSE(warning.location.has_value());

    // Next step of the precedence: conditions win over a rank. With a null sink the rank is
    // dropped in silence and the XML is the same as it would be with a sink.
    FilterColumn conditionAndRank{.columnOffset = 0,
                                  .conditions = {{FilterCondition::Comparison::equal, "1"}},
                                  .rank = RankFilter{},
                                  .buttonShown = true};
    EXPECT_EQ(autoFilterContentXML({conditionAndRank}, std::nullopt, "Data", nullptr),
              "<filterColumn colId=\"0\"><customFilters><customFilter operator=\"equal\" "
              "val=\"1\"/></customFilters></filterColumn>");
}

TEST(AutoFilterContentXML, SortsColumnsStablyThenWritesTheSortState) {
    // Offsets 3, 1, 1 come out as 1, 1, 3. The two entries for column 1 keep their input order,
    // first before second, and neither is merged away, so the sort has to be stable.
    const std::vector<FilterColumn> columns = {
        shown(FilterColumn{.columnOffset = 3, .values = {"c"}}),
        shown(FilterColumn{.columnOffset = 1, .values = {"first"}}),
        shown(FilterColumn{.columnOffset = 1, .values = {"second"}}),
    };
    // Unlike the columns, sort conditions must not be reordered: the first is the primary key, so
    // B2:B9 stays ahead of A2:A9. The descending attribute is written only for the condition that
    // sets it.
    SortState sort{range("A1:C9"), {{range("B2:B9"), true}, {range("A2:A9"), false}}, true, true};
    EXPECT_EQ(autoFilterContentXML(columns, sort, "S", nullptr),
              "<filterColumn colId=\"1\"><filters><filter val=\"first\"/></filters></filterColumn>"
              "<filterColumn colId=\"1\"><filters><filter val=\"second\"/></filters></filterColumn>"
              "<filterColumn colId=\"3\"><filters><filter val=\"c\"/></filters></filterColumn>"
              "<sortState ref=\"A1:C9\" caseSensitive=\"1\" columnSort=\"1\">"
              "<sortCondition descending=\"1\" ref=\"B2:B9\"/><sortCondition ref=\"A2:A9\"/>"
              "</sortState>");
    // A sort state needs neither filter columns nor conditions to be written; without conditions
    // it closes itself.
    EXPECT_EQ(autoFilterContentXML({}, SortState{range("A1:A5")}, "S", nullptr),
              "<sortState ref=\"A1:A5\"/>");
}

TEST(AutoFilterContentXML, WritesTheFileNameOfEveryDynamicFilter) {
    // These 19 names, then Q1 to Q4 and M1 to M12, make 35 and must follow the order of
    // DynamicFilter::allKinds, since the loop pairs them by index.
    std::vector<std::string> names = {"null",        "aboveAverage", "belowAverage", "tomorrow",
                                      "today",       "yesterday",    "nextWeek",     "thisWeek",
                                      "lastWeek",    "nextMonth",    "thisMonth",    "lastMonth",
                                      "nextQuarter", "thisQuarter",  "lastQuarter",  "nextYear",
                                      "thisYear",    "lastYear",     "yearToDate"};
    for (int q = 1; q <= 4; ++q)
        names.push_back("Q" + std::to_string(q));
    for (int m = 1; m <= 12; ++m)
        names.push_back("M" + std::to_string(m));
    // Stops before the loop on a length mismatch, which would otherwise read past the end of one
    // list or leave kinds unchecked.
    ASSERT_EQ(names.size(), DynamicFilter::allKinds.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Only the kind is given, so val, maxVal and their ISO forms stay out, and the default
        // offset gives colId="0".
        FilterColumn column{.dynamicFilter = DynamicFilter{DynamicFilter::allKinds[i]},
                            .buttonShown = true};
        EXPECT_EQ(autoFilterContentXML({column}, std::nullopt, "S", nullptr),
                  "<filterColumn colId=\"0\"><dynamicFilter type=\"" + names[i]
                      + "\"/></filterColumn>");
    }
}

TEST(DateGroupItemXML, WritesPresentFieldsThenGrouping) {
    // Absent parts are skipped rather than written as zero. The grouping is the first member of
    // the struct but the last attribute, which the second case shows with the date parts filled
    // down to the second.
    EXPECT_EQ(dateGroupItemXML(DateGroup{.grouping = DateGroup::Grouping::year, .year = 1999}),
              "<dateGroupItem year=\"1999\" dateTimeGrouping=\"year\"/>");
    EXPECT_EQ(dateGroupItemXML(DateGroup{DateGroup::Grouping::second, 2024, 2, 29, 23, 59, 58}),
              "<dateGroupItem year=\"2024\" month=\"2\" day=\"29\" hour=\"23\" minute=\"59\" "
              "second=\"58\" dateTimeGrouping=\"second\"/>");
}

TEST(CfRuleXML, WritesTheTypeOfEveryKind) {
    // Paired by index with ConditionalFormattingRule::allKinds, so the order matters and the size
    // is asserted first. Kinds whose details are absent, such as colorScale here, yield a bare
    // cfRule without an empty child element.
    const std::vector<std::string> types = {
        "cellIs",         "expression",        "colorScale",
        "dataBar",        "iconSet",           "top10",
        "aboveAverage",   "uniqueValues",      "duplicateValues",
        "containsText",   "notContainsText",   "beginsWith",
        "endsWith",       "containsBlanks",    "notContainsBlanks",
        "containsErrors", "notContainsErrors", "timePeriod"};
    ASSERT_EQ(types.size(), ConditionalFormattingRule::allKinds.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        StyleRegistry registry;
        // Every flag at its default: the average flags stay unwritten for every kind, since
        // the rule's aboveAverage is true.
        EXPECT_EQ(
            cfRuleXML(rule(ConditionalFormattingRule::allKinds[i]), 4, registry, {}, std::nullopt),
            "<cfRule type=\"" + types[i] + "\" priority=\"4\"/>");
    }
}

TEST(CfRuleXML, WritesAttributesInOrder) {
    StyleRegistry registry;
    // For the average kind, aboveAverage is written only when false, because true is the default;
    // equalAverage and stdDev appear as set. The stopIfTrue flag comes after them.
    ConditionalFormattingRule below = rule(ConditionalFormattingRule::Kind::aboveAverage);
    below.aboveAverage = false;
    below.equalAverage = true;
    below.standardDeviation = 2;
    below.stopIfTrue = true;
    EXPECT_EQ(cfRuleXML(below, 1, registry, {}, std::nullopt),
              "<cfRule type=\"aboveAverage\" priority=\"1\" aboveAverage=\"0\" "
              "equalAverage=\"1\" stdDev=\"2\" stopIfTrue=\"1\"/>");

    // The average fields are set on another kind to show that they are dropped unless the kind is
    // aboveAverage. The other attributes are not tied to the kind: operator, text, timePeriod,
    // rank, bottom and percent are written for cellIs whether or not they make sense there.
    ConditionalFormattingRule cellIs = rule(ConditionalFormattingRule::Kind::cellIs);
    cellIs.aboveAverage = false;
    cellIs.equalAverage = true;
    cellIs.standardDeviation = 1;
    cellIs.comparison = ConditionalFormattingRule::Operator::notContains;
    cellIs.text = "a\"b";
    cellIs.timePeriod = ConditionalFormattingRule::TimePeriod::last7Days;
    cellIs.rank = 10;
    cellIs.bottom = true;
    cellIs.percent = true;
    // Each formula gets its own element in list order; the order carries meaning, as a between
    // rule takes its lower and upper bounds from it.
    cellIs.formulas = {"A1<5", "B1"};
    EXPECT_EQ(cfRuleXML(cellIs, 2, registry, {}, std::nullopt),
              "<cfRule type=\"cellIs\" priority=\"2\" operator=\"notContains\" "
              "text=\"a&quot;b\" timePeriod=\"last7Days\" rank=\"10\" bottom=\"1\" "
              "percent=\"1\"><formula>A1&lt;5</formula><formula>B1</formula></cfRule>");
}

TEST(CfRuleXML, WritesScalesBarsIconsAndTheExtensionReference) {
    StyleRegistry registry;
    // The thresholds are all written before the colours, and the two lists are matched by
    // position: min with the first colour, percentile 50 with the second, max with the third.
    const auto scale = ConditionalFormattingRule::colorScaleRule(
        {ConditionalValue::min(), ConditionalValue::percentile(50), ConditionalValue::max()},
        {Color::rgb("FFF8696B"), Color::rgb("FFFFEB84"), Color::theme(4, 0.5)}, 3);
    EXPECT_EQ(cfRuleXML(scale, 3, registry, {}, std::nullopt),
              "<cfRule type=\"colorScale\" priority=\"3\"><colorScale><cfvo type=\"min\"/>"
              "<cfvo type=\"percentile\" val=\"50\"/><cfvo type=\"max\"/>"
              "<color rgb=\"FFF8696B\"/><color rgb=\"FFFFEB84\"/><color theme=\"4\" tint=\"0.5\"/>"
              "</colorScale></cfRule>");

    // The false in the minimum says the threshold is exclusive, but the expected dataBar has no
    // gte attribute, since that flag is written only where the caller of cfvoXML asks for it.
    zedaridev::DataBar bar(Color::rgb("FF638EC6"),
                           {.minimum = ConditionalValue(ConditionalValue::Kind::num, "1", false),
                            .maximum = ConditionalValue::max()},
                           10, 90, false);
    // The base dataBar element has no place for a negative colour, so it is absent from the
    // expected XML. The id passed to cfRuleXML becomes an x14:id, the link by which a reader finds
    // the extended rule that can hold such settings.
    bar.negativeColor = Color::rgb("FFFF0000");
    EXPECT_EQ(cfRuleXML(ConditionalFormattingRule::dataBarRule(bar, 1), 1, registry, {},
                        std::string("{ABC}")),
              "<cfRule type=\"dataBar\" priority=\"1\"><dataBar minLength=\"10\" "
              "maxLength=\"90\" showValue=\"0\"><cfvo type=\"num\" val=\"1\"/><cfvo type=\"max\"/>"
              "<color rgb=\"FF638EC6\"/></dataBar><extLst><ext xmlns:x14=\"http://schemas."
              "microsoft.com/office/spreadsheetml/2009/9/main\" "
              "uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\"><x14:id>{ABC}</x14:id></ext>"
              "</extLst></cfRule>");

    // Icon thresholds do write the flag: 33 is exclusive and gets gte="0", while 0 and 67 are
    // inclusive, which is the default, and get nothing. The three trailing booleans come out as
    // showValue="0", percent="0" and reverse="1".
    zedaridev::IconSet icons("3Arrows",
                             {ConditionalValue::percent(0),
                              ConditionalValue(ConditionalValue::Kind::percent, "33", false),
                              ConditionalValue::percent(67)},
                             false, false, true);
    EXPECT_EQ(
        cfRuleXML(ConditionalFormattingRule::iconSetRule(icons, 5), 5, registry, {}, std::nullopt),
        "<cfRule type=\"iconSet\" priority=\"5\"><iconSet iconSet=\"3Arrows\" "
        "showValue=\"0\" percent=\"0\" reverse=\"1\"><cfvo type=\"percent\" val=\"0\"/>"
        "<cfvo type=\"percent\" val=\"33\" gte=\"0\"/><cfvo type=\"percent\" val=\"67\"/>"
        "</iconSet></cfRule>");

    // The same exclusive value with the second argument false and then true: that argument alone
    // decides whether gte="0" is written, which accounts for the difference between bars and icon
    // sets above.
    EXPECT_EQ(cfvoXML(ConditionalValue(ConditionalValue::Kind::formula, "$A$1", false), false),
              "<cfvo type=\"formula\" val=\"$A$1\"/>");
    EXPECT_EQ(cfvoXML(ConditionalValue(ConditionalValue::Kind::formula, "$A$1", false), true),
              "<cfvo type=\"formula\" val=\"$A$1\" gte=\"0\"/>");
}

TEST(CfRuleXML, ResolvesDifferentialStyles) {
    const DifferentialStyle red =
        DifferentialStyle::fromColors(Color::rgb("FFFF0000"), std::nullopt);
    const DifferentialStyle blue =
        DifferentialStyle::fromColors(Color::rgb("FF0000FF"), std::nullopt);
    const DifferentialStyle green =
        DifferentialStyle::fromColors(Color::rgb("FF00FF00"), std::nullopt);
    zedaridev::StyleTables source;
    // The first two slots of a workbook's fill table are reserved for none and gray125, so the
    // source is given the shape of a real one.
    source.fills = {zedaridev::Fill::none(),
                    zedaridev::Fill(zedaridev::PatternFill{
                        zedaridev::PatternFill::PatternType::gray125, {}, {}})};
    // Red is index 0 and blue is index 1; the indexes and counts in the cases build on this order.
    source.dxfs = {red, blue};

    struct Case {
        const char *label;
        std::optional<DifferentialStyle> style;
        std::optional<std::int64_t> sourceIndex;
        std::set<std::int64_t> shared;
        std::string dxfId; // empty: no attribute
        std::size_t dxfCount;
    };
    // A source index is kept only while its entry still equals the style. Green at index 0 differs
    // from red and is not registered, so it is appended as 2 and the count grows to 3; blue at
    // index 0 is found by value as 1 and the count stays 2. Index 7 and index -1 fall back to the
    // same lookup by value. An empty style counts as no style, even with a source index. Marking
    // index 0 as shared changes none of these results.
    const std::vector<Case> cases = {
        {"no style", std::nullopt, 0, {}, "", 2},
        {"empty style", DifferentialStyle(), 0, {}, "", 2},
        {"unchanged source index", red, 0, {}, "0", 2},
        {"unchanged shared index", red, 0, {0}, "0", 2},
        {"edited style appended", green, 0, {}, "2", 3},
        {"edited style of a shared index", green, 0, {0}, "2", 3},
        {"edited style equal to a registered one", blue, 0, {}, "1", 2},
        {"index out of range", green, 7, {}, "2", 3},
        {"negative index", red, -1, {}, "0", 2},
        {"built in memory", green, std::nullopt, {}, "2", 3},
    };
    for (const Case &c : cases) {
        // Resolving a style can append to the registry, so each case starts again from the two
        // source entries; a reused registry would already hold green and the counts would be off.
        StyleRegistry registry(&source);
        ConditionalFormattingRule r = rule(ConditionalFormattingRule::Kind::expression);
        r.style = c.style;
        r.sourceStyleID = c.sourceIndex;
        // When present, dxfId stands between type and priority.
        const std::string dxf = c.dxfId.empty() ? "" : " dxfId=\"" + c.dxfId + "\"";
        EXPECT_EQ(cfRuleXML(r, 1, registry, c.shared, std::nullopt),
                  "<cfRule type=\"expression\"" + dxf + " priority=\"1\"/>")
            << c.label;
        ASSERT_EQ(registry.dxfs().size(), c.dxfCount) << c.label;
        // An edited style must never overwrite its source entry, because other rules may refer to
        // the same index.
        EXPECT_EQ(registry.dxfs()[0], red) << c.label << ": the source entry stays";
        EXPECT_EQ(registry.dxfs()[1], blue) << c.label;
    }
}

// The three columns each cover a different part: a plain one, one with a line break and a totals
// label, and one with a totals function, both formulas and a name that looks like an escape
// sequence. The row settings 1, 0, true are the defaults and add no attributes. Only the filter
// range varies between callers.
StructuredTable table(std::optional<CellRange> autoFilter) {
    return StructuredTable::memberwise(
        "Sales", "Sales_2024", range("B2:D9"), 1, 0, true,
        {StructuredTableColumn{.id = 1, .name = "Region"},
         StructuredTableColumn{.id = 2, .name = "Line\nbreak", .totalsRowLabel = "Total"},
         StructuredTableColumn{.id = 3,
                               .name = "_x0041_",
                               .totalsRowFunction =
                                   StructuredTableColumn::TotalsRowFunction::countNumbers,
                               .totalsRowFormula = "SUBTOTAL(102,[x])",
                               .calculatedColumnFormula = "[@Region]&\"!\""}},
        std::nullopt, autoFilter, {}, std::nullopt, std::nullopt, std::nullopt, {}, {},
        std::nullopt, std::nullopt, std::nullopt);
}

TEST(TablePartXML, WritesRootColumnsAndStyle) {
    StructuredTable plain = table(std::nullopt);
    plain.styleInfo = TableStyleInfo{"TableStyleMedium2", true, false, true, false};
    plain.comment = "c";
    // Given out of order on purpose: they are written by byte value, capitals first, so Zeta
    // precedes insertRow and xr:uid. Their values are escaped like the built-in attributes.
    plain.otherAttributes = {{"xr:uid", "{1}"}, {"insertRow", "1"}, {"Zeta", "&"}};
    Sheet sheet("S");
    WarningSink warnings;
    // The id comes from the plan, here 7, not from the table. The name _x0041_ becomes
    // _x005F_x0041_, as a reader would otherwise decode it to the letter A. The calculated formula
    // precedes the totals formula because the format fixes that order, and countNumbers is spelled
    // countNums in the file. The style flags are written even when 0.
    EXPECT_EQ(tablePartXML({plain, "xl/tables/table1.xml", "", 7}, sheet, false, warnings),
              "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "id=\"7\" name=\"Sales\" displayName=\"Sales_2024\" ref=\"B2:D9\" comment=\"c\" "
              "Zeta=\"&amp;\" insertRow=\"1\" xr:uid=\"{1}\"><tableColumns count=\"3\">"
              "<tableColumn id=\"1\" name=\"Region\"/>"
              "<tableColumn id=\"2\" name=\"Line&#10;break\" totalsRowLabel=\"Total\"/>"
              "<tableColumn id=\"3\" name=\"_x005F_x0041_\" totalsRowFunction=\"countNums\">"
              "<calculatedColumnFormula>[@Region]&amp;&quot;!&quot;</calculatedColumnFormula>"
              "<totalsRowFormula>SUBTOTAL(102,[x])</totalsRowFormula></tableColumn>"
              "</tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"1\" "
              "showLastColumn=\"0\" showRowStripes=\"1\" showColumnStripes=\"0\"/></table>");
    EXPECT_TRUE(warnings.warnings.empty());
}

TEST(TablePartXML, WritesTheRowCountAttributes) {
    struct Case {
        std::int64_t header;
        std::int64_t totals;
        bool shown;
        std::string attributes;
    };
    // The header count is omitted at 1 and the totals count at 0. A false totalsRowShown is
    // written only while there is no totals row: {1, 0, false} has it, whereas {0, 1, false} does
    // not.
    const std::vector<Case> cases = {
        {1, 0, true, ""},
        {1, 0, false, " totalsRowShown=\"0\""},
        {0, 1, false, " headerRowCount=\"0\" totalsRowCount=\"1\""},
        {2, 3, true, " headerRowCount=\"2\" totalsRowCount=\"3\""},
    };
    for (const Case &c : cases) {
        StructuredTable t = table(std::nullopt);
        t.headerRowCount = c.header;
        t.totalsRowCount = c.totals;
        t.totalsRowShown = c.shown;
        // One column is enough, since only the opening tag is compared.
        t.columns.resize(1);
        WarningSink warnings;
        const std::string xml = tablePartXML({t, "p", "", 1}, Sheet("S"), false, warnings);
        // Runs on to the start of tableColumns, so an extra attribute or an unexpected element
        // before the columns also fails.
        const std::string expectedStart =
            "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" "
            "name=\"Sales\" displayName=\"Sales_2024\" ref=\"B2:D9\""
            + c.attributes + "><tableColumns";
        EXPECT_TRUE(xml.starts_with(expectedStart)) << xml;
    }
}

TEST(TablePartXML, MergesAnOwnedSheetFilterAndKeptFragments) {
    StructuredTable t = table(range("B2:D9"));
    t.filterColumns = {shown(FilterColumn{.columnOffset = 1, .values = {"table"}})};
    t.autoFilterSortState = SortState{range("B3:D9")};
    // Listed in reverse of their place in the file: the kept sortState goes between autoFilter and
    // tableColumns, and extLst goes last. Fragments are thus placed by name, not by list order.
    t.fragments = {XMLFragment{"extLst", "<extLst><ext uri=\"u\"/></extLst>"},
                   XMLFragment{"sortState", "<sortState ref=\"kept\"/>"}};
    Sheet sheet("Data");
    sheet.autoFilter = range("B2:D9");
    // Three situations in one list: column 1 with another criterion conflicts with the table,
    // column 2 is new to it, and the last entry equals the table's own. The conflict keeps the
    // table's criterion, the new column is added, and the equal one adds neither XML nor a
    // warning.
    sheet.filterColumns.write() = {shown(FilterColumn{.columnOffset = 1, .values = {"sheet"}}),
                                   shown(FilterColumn{.columnOffset = 2, .values = {"extra"}}),
                                   shown(FilterColumn{.columnOffset = 1, .values = {"table"}})};
    // Covers the same range as the table's sort state but adds a condition; this one is written
    // inside the merged autoFilter.
    sheet.sortState = SortState{range("B3:D9"), {{range("C3:C9"), true}}};

    const WorkbookWriter::TablePlan plan{t, "xl/tables/table1.xml", "", 1};
    EXPECT_EQ(filterOwningTableID(sheet, {plan}), 1);

    WarningSink warnings;
    // The true says that this table owns the sheet's filter, as the lookup above has just
    // established; without it the sheet's criteria are ignored.
    const std::string xml = tablePartXML(plan, sheet, true, warnings);
    const std::string columns = xml.substr(xml.find("<tableColumns"));
    EXPECT_EQ(xml.substr(0, xml.find("<tableColumns")),
              "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "id=\"1\" name=\"Sales\" displayName=\"Sales_2024\" ref=\"B2:D9\">"
              "<autoFilter ref=\"B2:D9\"><filterColumn colId=\"1\"><filters><filter val=\"table\"/>"
              "</filters></filterColumn><filterColumn colId=\"2\"><filters><filter val=\"extra\"/>"
              "</filters></filterColumn><sortState ref=\"B3:D9\"><sortCondition descending=\"1\" "
              "ref=\"C3:C9\"/></sortState></autoFilter><sortState ref=\"kept\"/>");
    EXPECT_TRUE(columns.ends_with("</tableColumns><extLst><ext uri=\"u\"/></extLst></table>"));
    // One warning for three sheet entries: only the real disagreement on column 1 is reported.
    ASSERT_EQ(warnings.warnings.size(), 1u);
    EXPECT_EQ(warnings.warnings[0].message,
              "the sheet and table filters disagree on column 1; the table criterion was kept");
    EXPECT_EQ(warnings.warnings[0].sheet, "Data");

    // Not the owner: the table's own filter only, no warning; an empty filter self-closes.
    WarningSink quiet;
    t.filterColumns.clear();
    t.autoFilterSortState.reset();
    const std::string own = tablePartXML({t, "p", "", 1}, sheet, false, quiet);
    EXPECT_NE(own.find("<autoFilter ref=\"B2:D9\"/><sortState ref=\"kept\"/><tableColumns"),
              std::string::npos);
    EXPECT_TRUE(quiet.warnings.empty());
}

TEST(FilterOwningTableID, NeedsExactlyOneMatchingTable) {
    Sheet sheet("S");
    // Tables a and b share a range to create a tie, other differs in its last row, and none has no
    // filter at all.
    const WorkbookWriter::TablePlan a{table(range("B2:D9")), "a", "", 1};
    const WorkbookWriter::TablePlan b{table(range("B2:D9")), "b", "", 2};
    const WorkbookWriter::TablePlan other{table(range("B2:D5")), "c", "", 3};
    const WorkbookWriter::TablePlan none{table(std::nullopt), "d", "", 4};
    EXPECT_EQ(filterOwningTableID(sheet, {a}), std::nullopt) << "no sheet filter";
    sheet.autoFilter = range("B2:D9");
    // The result is the id held in the plan; tables with another range or without a filter do not
    // disturb the match.
    EXPECT_EQ(filterOwningTableID(sheet, {other, a, none}), 1);
    // With two equal candidates no owner is chosen, as the sheet's criteria could belong to
    // either.
    EXPECT_EQ(filterOwningTableID(sheet, {a, b}), std::nullopt);
    EXPECT_EQ(filterOwningTableID(sheet, {other, none}), std::nullopt);
    CellRange named = range("B2:D9");
    // The comparison covers the range's sheet name as well as its cells, so a qualified B2:D9 does
    // not match the table's unqualified one, even though the name is that of this very sheet.
    named.sheet = "S";
    sheet.autoFilter = named;
    EXPECT_EQ(filterOwningTableID(sheet, {a}), std::nullopt) << "the sheet name differs";
}

} // namespace
} // namespace dovevadaz
