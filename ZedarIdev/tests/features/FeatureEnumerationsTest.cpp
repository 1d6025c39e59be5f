/*
 * Checks the texts that feature enumerations are written as and read from. Each list of cases is
 * turned into texts, and every text is read back on the way, so both conversions are covered by
 * one pass. Seven enumerations are then compared with a table from the test data, three others
 * with texts spelt out here. A last test feeds the readers near misses, which they must refuse
 * instead of correcting.
 */
#include "ZedarIdev/features/ConditionalFormattingRule.h"
#include "ZedarIdev/features/ConditionalValue.h"
#include "ZedarIdev/features/DataBar.h"
#include "ZedarIdev/features/DataValidation.h"
#include "ZedarIdev/features/SparklineGroup.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace zedaridev;

namespace {

using Rule = ConditionalFormattingRule;

// The raw texts of every case of an enumeration in case order, each checked to read back as
// its own case.
template <typename E, std::size_t N, typename FromString>
std::vector<std::string> rawTexts(const std::array<E, N> &cases, FromString fromString) {
    std::vector<std::string> texts;
    // Walks the given array, so a case missing from it is not read back here; the comparison with
    // the expected texts is what reveals the gap.
    for (const E value : cases) {
        const std::string_view text = toString(value);
        // Also catches two cases sharing one text: the reader can return just one of them, so the
        // other fails.
        EXPECT_EQ(fromString(text), std::optional<E>(value)) << text;
        texts.emplace_back(text);
    }
    return texts;
}

// Makes the comparison independent of case order: "gap", "zero", "span" become "gap span zero".
// The texts are taken by value, so sorting leaves the caller's list alone. Repeated texts are kept
// and would show up as a mismatch.
std::string sortedJoined(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    std::string joined;
    for (const std::string &text : texts)
        joined += (joined.empty() ? "" : " ") + text;
    return joined;
}

} // namespace

TEST(FeatureEnumerations, RawTextsMatchTheSchemaTable) {
    // The table holds the schema's allowed values as another implementation of the format
    // declares them; each row must hold exactly our raw texts.
    const std::map<std::string, std::vector<std::string>> ours = {
        {"cfRule.type", rawTexts(Rule::allKinds, Rule::kindFromString)},
        {"cfRule.operator", rawTexts(Rule::allOperators, Rule::operatorFromString)},
        {"cfRule.timePeriod", rawTexts(Rule::allTimePeriods, Rule::timePeriodFromString)},
        {"cfvo.type", rawTexts(ConditionalValue::allKinds, ConditionalValue::kindFromString)},
        {"dataValidation.type", rawTexts(DataValidation::allKinds, DataValidation::kindFromString)},
        {"dataValidation.operator",
         rawTexts(DataValidation::allOperators, DataValidation::operatorFromString)},
        {"dataValidation.errorStyle",
         rawTexts(DataValidation::allErrorStyles, DataValidation::errorStyleFromString)},
    };
    // By this point the texts have been collected and read back, so failures in the conversions
    // are reported even if the table cannot be matched.
    const auto table =
        testsupport::readTable(testsupport::testdataPath("features/enumerations.tsv"));
    // The equal count and the lookup below work together: one catches an enumeration that has no
    // row, the other a row that has no enumeration. This relies on no row name being repeated.
    ASSERT_EQ(table.size(), ours.size());
    for (const auto &row : table) {
        // Fatal, because the following lines index both cells.
        ASSERT_EQ(row.size(), 2u);
        SCOPED_TRACE(row[0]);
        // Fatal as well: at() below would throw for an unknown name and end the test without the
        // clearer message.
        ASSERT_TRUE(ours.contains(row[0]));
        // The table's second cell must hold its texts sorted by byte value and separated by single
        // blanks, with capitals before small letters.
        EXPECT_EQ(sortedJoined(ours.at(row[0])), row[1]);
    }
}

TEST(FeatureEnumerations, TextsOutsideTheSchemaTable) {
    // The 2010 extension's data-bar enumerations and the sparkline setting have no row in the
    // table; they are checked text by text, in case order.
    EXPECT_EQ(rawTexts(DataBar::allAxisPositions, DataBar::axisPositionFromString),
              (std::vector<std::string>{"automatic", "middle", "none"}));
    // Nothing is sorted here, unlike in the table test, so reordering the case array alone makes
    // these comparisons fail.
    EXPECT_EQ(rawTexts(DataBar::allDirections, DataBar::directionFromString),
              (std::vector<std::string>{"context", "leftToRight", "rightToLeft"}));
    EXPECT_EQ(rawTexts(SparklineGroup::allEmptyCells, SparklineGroup::emptyCellsFromString),
              (std::vector<std::string>{"gap", "zero", "span"}));
}

TEST(FeatureEnumerations, ReadingRefusesNearMisses) {
    struct Case {
        std::string_view name;
        // The readers return optionals of different enumerations, so each result is reduced to a
        // flag for one table to hold them all.
        bool readsSomething;
    };
    // Each text is wrong in one small way, such as a capital, a trailing blank or a word belonging
    // to a related enumeration. A reader that ignored case, trimmed its input or shared one lookup
    // between enumerations would accept some of them.
    const Case cases[] = {
        {"rule kind in another case", Rule::kindFromString("CellIs").has_value()},
        {"rule kind from the operator's text", Rule::kindFromString("notContains").has_value()},
        {"operator from the kind's text", Rule::operatorFromString("notContainsText").has_value()},
        {"time period with a capital", Rule::timePeriodFromString("Today").has_value()},
        {"empty text", Rule::kindFromString("").has_value()},
        {"threshold kind spelt out", ConditionalValue::kindFromString("number").has_value()},
        {"direction with a capital", DataBar::directionFromString("LeftToRight").has_value()},
        {"axis position with a blank", DataBar::axisPositionFromString("none ").has_value()},
        {"validation kind in capitals", DataValidation::kindFromString("LIST").has_value()},
        {"error style with a capital", DataValidation::errorStyleFromString("Stop").has_value()},
        {"validation operator of rules",
         DataValidation::operatorFromString("containsText").has_value()},
        {"empty cells with a capital", SparklineGroup::emptyCellsFromString("Gap").has_value()},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(c.readsSomething) << c.name;
}
