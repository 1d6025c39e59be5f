/*
 * Checks how a filter column counts its criteria and how it compares and hashes. The first test
 * builds a fresh column for each of 64 bit patterns and compares the count with the number of set
 * bits. The second applies small changes to copies of one base column and expects equality and
 * hash to notice them. The rows share no changing state, so one can be added without touching the
 * others.
 */
#include "ZedarIdev/sheet/FilterColumn.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>

using namespace zedaridev;

// Every combination of the six criterion kinds, 64 rows. The value list is filled in one of
// four ways that rotate through the rows (values only, blanks only, date groups only, all three
// with several entries each), and it must count once whichever is used. Every row also sets the
// fields that never count: the calendar, the all-conditions flag and both buttons.
TEST(FilterColumnCriterionCount, EveryCombinationOfKinds) {
    // Each kind is its own bit, so a row number is also a set of kinds and its bit count is the
    // expected answer. A new kind needs the next power of two and a loop bound twice as high.
    enum Kind : unsigned {
        valueList = 1,
        rank = 2,
        conditions = 4,
        dynamic = 8,
        icon = 16,
        color = 32,
    };
    const DateGroup march{.grouping = DateGroup::Grouping::month, .year = 2024, .month = 3};
    for (unsigned kinds = 0; kinds < 64; ++kinds) {
        // The shift drops the valueList bit. Without it the odd rows, which fill the value list,
        // would only reach forms 1 and 3. Row 5 gives (5 >> 1) % 4 = 2, so its list holds date
        // groups only.
        const int valueListForm = static_cast<int>((kinds >> 1) % 4);
        SCOPED_TRACE("kinds " + std::to_string(kinds) + ", value list form "
                     + std::to_string(valueListForm));
        FilterColumn column;
        column.calendarType = "gregorian";
        column.matchesAllConditions = true;
        column.buttonHidden = true;
        column.buttonShown = true;
        if (kinds & valueList) {
            if (valueListForm == 0 || valueListForm == 3)
                column.values = {"North", "South"};
            if (valueListForm == 1 || valueListForm == 3)
                column.includesBlanks = true;
            if (valueListForm == 2 || valueListForm == 3)
                column.dateGroups = {march, march, march};
        }
        if (kinds & rank)
            column.rank = RankFilter{.top = false, .count = 5.0};
        if (kinds & conditions)
            column.conditions = {{FilterCondition::Comparison::greaterThan, "10"},
                                 {FilterCondition::Comparison::lessThan, "20"}};
        if (kinds & dynamic)
            column.dynamicFilter = DynamicFilter{.kind = DynamicFilter::Kind::aboveAverage};
        if (kinds & icon)
            column.iconFilter = IconFilter{.iconSet = "3Arrows"};
        if (kinds & color)
            column.colorFilter = ColorFilter{};
        // Row 7 uses form 3, with two values, blanks and three date groups, yet counts 3: the
        // list, the rank and the pair of conditions.
        EXPECT_EQ(column.criterionCount(), std::popcount(kinds));
    }
}

TEST(FilterColumnEquality, ListsInOrderAndEveryCriterion) {
    const FilterColumn base{.columnOffset = 2, .values = {"a", "b"}};
    struct Case {
        std::string_view name;
        std::function<void(FilterColumn &)> change;
    };
    const Case cases[] = {
        {"values in another order",
         [](auto &c) {
             c.values = {"b", "a"};
         }},
        {"column offset", [](auto &c) { c.columnOffset = 3; }},
        {"empty calendar", [](auto &c) { c.calendarType = ""; }},
        {"button hidden", [](auto &c) { c.buttonHidden = true; }},
        {"button shown", [](auto &c) { c.buttonShown = true; }},
        {"rank boundary", [](auto &c) { c.rank = RankFilter{.boundary = 4.0}; }},
        {"dynamic value",
         [](auto &c) { c.dynamicFilter = DynamicFilter{.valueISO = "2024-01-01T00:00:00"}; }},
        {"icon none against icon 0",
         [](auto &c) { c.iconFilter = IconFilter{.iconSet = "3Arrows", .iconID = 0}; }},
        {"font colour", [](auto &c) { c.colorFilter = ColorFilter{.byCellColor = false}; }},
        {"date group day",
         [](auto &c) { c.dateGroups = {{.grouping = DateGroup::Grouping::day, .day = 1}}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FilterColumn changed = base;
        c.change(changed);
        EXPECT_NE(changed, base);
        // Unequal values may hash alike in general; these rows demand a difference so that a field
        // left out of the hash shows up.
        EXPECT_NE(std::hash<FilterColumn>{}(changed), std::hash<FilterColumn>{}(base));
        FilterColumn again = base;
        c.change(again);
        EXPECT_EQ(again, changed);
        EXPECT_EQ(std::hash<FilterColumn>{}(again), std::hash<FilterColumn>{}(changed));
    }
}
