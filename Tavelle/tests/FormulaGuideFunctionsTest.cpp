/*
 * Checks the function list of a formula guide and the example formulas that go with some of its
 * names. An empty query returns the full list, which serves as the reference for order, uniqueness
 * and the names that examples may use; other queries filter it by substring.
 */
#include "Tavelle/panels/FormulaGuideFunctions.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tavelle::formulaGuideExamples;
using tavelle::formulaGuideFunctions;
using Names = std::vector<std::string>;

TEST(FormulaGuideFunctionsTest, ListsEveryFunctionInCharacterOrder) {
    const Names all = formulaGuideFunctions(u"");
    // An exact count: adding or removing a function means updating it.
    ASSERT_EQ(all.size(), 144u);
    EXPECT_EQ(all.front(), "ABS");
    EXPECT_EQ(all.back(), "YEAR");
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    // Looking at neighbours finds every duplicate only because the list was just shown to be
    // sorted.
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
    // A name comes before the longer names it begins, "." before letters.
    const auto stdev = std::find(all.begin(), all.end(), "STDEV");
    // Also covers a failed search: the distance is then 0, and stdev + 4 would run past the end.
    ASSERT_GE(std::distance(stdev, all.end()), 4);
    EXPECT_EQ(Names(stdev, stdev + 4), (Names{"STDEV", "STDEV.P", "STDEV.S", "STDEVP"}));
}

// The query is not trimmed, so "Sum " with its trailing space finds nothing.
TEST(FormulaGuideFunctionsTest, SearchesNamesWithoutRegardToCase) {
    const struct {
        const char16_t *query;
        Names expected;
    } cases[] = {
        {u"sum", {"SUM", "SUMIF", "SUMIFS", "SUMPRODUCT"}},
        {u"look", {"HLOOKUP", "VLOOKUP", "XLOOKUP"}},
        {u"days", {"DAYS", "NETWORKDAYS", "NETWORKDAYS.INTL"}},
        {u".",
         {"CEILING.MATH", "FLOOR.MATH", "NETWORKDAYS.INTL", "RANK.EQ", "STDEV.P", "STDEV.S",
          "VAR.P", "VAR.S", "WORKDAY.INTL"}},
        {u"Sum ", {}},
        // Only names are searched, never the examples.
        {u"Apple", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
        EXPECT_EQ(formulaGuideFunctions(QString::fromUtf16(c.query)), c.expected);
    }
}

TEST(FormulaGuideFunctionsTest, GivesExamplesOnlyForListedFunctions) {
    const auto &examples = formulaGuideExamples();
    EXPECT_EQ(examples.size(), 20u);
    EXPECT_EQ(examples.at("SUM"), "SUM(B2:B20)");
    EXPECT_EQ(examples.at("TEXTJOIN"), "TEXTJOIN(\", \",TRUE,A2:A20)");
    EXPECT_FALSE(examples.contains("ABS"));
    const Names all = formulaGuideFunctions(u"");
    for (const auto &[name, example] : examples) {
        // Binary search relies on the sorted order checked in the first test.
        EXPECT_TRUE(std::binary_search(all.begin(), all.end(), name)) << name;
        // The parenthesis keeps an example for SUMIF from passing under SUM.
        EXPECT_TRUE(example.starts_with(name + "(")) << example;
    }
}

} // namespace
