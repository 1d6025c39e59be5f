/*
 * Holds the texts of the sheet enumerations against three references: a list written here, a set
 * of near misses, and a table of schema values read from disk. allEnumerations wraps six
 * enumerations of different types into records of one shape, and the tests loop over those records
 * or look them up by name. The names are therefore keys, which must agree between allEnumerations,
 * the expected map, the rejection rows and the table.
 */
#include "ZedarIdev/sheet/DateGroup.h"
#include "ZedarIdev/sheet/DynamicFilter.h"
#include "ZedarIdev/sheet/FilterCondition.h"
#include "ZedarIdev/sheet/PageSetup.h"
#include "ZedarIdev/sheet/SheetState.h"
#include "ZedarIdev/sheet/SheetView.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace zedaridev;

namespace {

/// One enumeration seen through its texts: the raw text of every case in declaration order, and
/// whether a text builds a case that prints back as the same text.
struct Enumeration {
    std::string name;
    std::vector<std::string> rawTexts;
    std::function<bool(std::string_view)> parsesBack;
};

// Removes the type E: the cases become texts, and parse is kept inside parsesBack, so the tests
// handle strings from then on. The caller has to name E, because no parameter mentions it.
template <typename E, typename Cases, typename Parse>
Enumeration enumeration(std::string name, const Cases &cases, Parse parse) {
    Enumeration result{std::move(name), {}, nullptr};
    for (const E value : cases)
        result.rawTexts.emplace_back(toString(value));
    // Captures parse by value because the stored function outlives this call.
    result.parsesBack = [parse](std::string_view text) {
        const std::optional<E> value = parse(text);
        // Asks for the same text back and not merely for some case, so a parser that let Normal
        // pass as normal would still yield false.
        return value && toString(*value) == text;
    };
    return result;
}

std::vector<Enumeration> allEnumerations() {
    // SheetState and PageSetup::Orientation offer no list of cases; theirs are spelled here.
    return {
        enumeration<SheetView::Kind>("SheetView.Kind", SheetView::allKinds,
                                     SheetView::kindFromString),
        enumeration<SheetState>(
            "SheetState",
            std::vector{SheetState::visible, SheetState::hidden, SheetState::veryHidden},
            sheetStateFromString),
        enumeration<PageSetup::Orientation>("PageSetup.Orientation",
                                            std::vector{PageSetup::Orientation::defaultOrientation,
                                                        PageSetup::Orientation::portrait,
                                                        PageSetup::Orientation::landscape},
                                            PageSetup::orientationFromString),
        enumeration<DynamicFilter::Kind>("DynamicFilter.Kind", DynamicFilter::allKinds,
                                         DynamicFilter::kindFromString),
        enumeration<DateGroup::Grouping>("DateGroup.Grouping", DateGroup::allGroupings,
                                         DateGroup::groupingFromString),
        enumeration<FilterCondition::Comparison>("FilterCondition.Comparison",
                                                 FilterCondition::allComparisons,
                                                 FilterCondition::comparisonFromString),
    };
}

} // namespace

TEST(SheetEnumerations, RawTextsInDeclarationOrder) {
    const std::map<std::string, std::vector<std::string>> expected = {
        {"SheetView.Kind", {"normal", "pageLayout", "pageBreakPreview"}},
        {"SheetState", {"visible", "hidden", "veryHidden"}},
        {"PageSetup.Orientation", {"default", "portrait", "landscape"}},
        {"DynamicFilter.Kind",
         {"null",        "aboveAverage", "belowAverage", "tomorrow",  "today",     "yesterday",
          "nextWeek",    "thisWeek",     "lastWeek",     "nextMonth", "thisMonth", "lastMonth",
          "nextQuarter", "thisQuarter",  "lastQuarter",  "nextYear",  "thisYear",  "lastYear",
          "yearToDate",  "Q1",           "Q2",           "Q3",        "Q4",        "M1",
          "M2",          "M3",           "M4",           "M5",        "M6",        "M7",
          "M8",          "M9",           "M10",          "M11",       "M12"}},
        {"DateGroup.Grouping", {"year", "month", "day", "hour", "minute", "second"}},
        {"FilterCondition.Comparison",
         {"equal", "notEqual", "greaterThan", "greaterThanOrEqual", "lessThan", "lessThanOrEqual"}},
    };
    for (const Enumeration &e : allEnumerations()) {
        SCOPED_TRACE(e.name);
        // Compares vectors, so order counts as well as content. A name missing from the map makes
        // at throw, which fails the test.
        EXPECT_EQ(e.rawTexts, expected.at(e.name));
        for (const std::string &text : e.rawTexts)
            EXPECT_TRUE(e.parsesBack(text)) << text;
    }
    // Here the C++ names and the texts part ways: quarter1 is Q1 and month12 is M12. The case null
    // has a text like the others and does not mean a missing value.
    EXPECT_EQ(DynamicFilter::kindFromString("Q1"), DynamicFilter::Kind::quarter1);
    EXPECT_EQ(toString(DynamicFilter::Kind::month12), "M12");
    EXPECT_EQ(toString(DynamicFilter::Kind::null), "null");
}

TEST(SheetEnumerations, RejectOtherSpellings) {
    struct Case {
        std::string_view enumeration;
        std::string_view text;
    };
    // The near misses are changes of case, C++ names in place of their texts, a number one past
    // the end (M13), a leading zero, a plural, an empty text and a trailing blank.
    const Case cases[] = {
        {"SheetView.Kind", "Normal"},
        {"SheetView.Kind", "pagelayout"},
        {"SheetState", "Hidden"},
        {"SheetState", ""},
        {"PageSetup.Orientation", "Landscape"},
        {"PageSetup.Orientation", "defaultOrientation"},
        {"DynamicFilter.Kind", "q1"},
        {"DynamicFilter.Kind", "quarter1"},
        {"DynamicFilter.Kind", "M13"},
        {"DynamicFilter.Kind", "M01"},
        {"DynamicFilter.Kind", "Null"},
        {"DateGroup.Grouping", "Year"},
        {"DateGroup.Grouping", "years"},
        {"FilterCondition.Comparison", "EQUAL"},
        {"FilterCondition.Comparison", "notEqual "},
    };
    std::map<std::string, Enumeration> byName;
    // The map entry copies the name into its key before the record is moved, so the key is not
    // taken from an emptied string.
    for (Enumeration &e : allEnumerations())
        byName.emplace(e.name, std::move(e));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.enumeration) + " " + std::string(c.text));
        EXPECT_FALSE(byName.at(std::string(c.enumeration)).parsesBack(c.text));
    }
}

// The committed table holds the schema's value lists, taken once from an independent reader
// (scripts/make-sheet-enumeration-table.py); as sets they must equal ours.
TEST(SheetEnumerations, MatchSchemaValueLists) {
    std::map<std::string, std::set<std::string>> schema;
    for (const auto &row :
         testsupport::readTable(testsupport::testdataPath("sheet/enumeration-values.tsv"))) {
        // Stops before row[1] is read from a line with too few columns.
        ASSERT_EQ(row.size(), 2u);
        schema[row[0]].insert(row[1]);
    }
    const std::vector<Enumeration> enumerations = allEnumerations();
    // Counted before the loop because schema[e.name] adds an empty set for an unknown name, which
    // then fails the comparison. Equal counts and a match for every enumeration leave no schema
    // list over.
    ASSERT_EQ(schema.size(), enumerations.size());
    for (const Enumeration &e : enumerations) {
        SCOPED_TRACE(e.name);
        const std::set<std::string> ours(e.rawTexts.begin(), e.rawTexts.end());
        // A set swallows duplicates, so without this count a text listed twice would pass the
        // comparison below.
        EXPECT_EQ(ours.size(), e.rawTexts.size()) << "a raw text is repeated";
        EXPECT_EQ(ours, schema[e.name]);
    }
}
