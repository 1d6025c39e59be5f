/*
 * Covers input cells, scenarios and the list that holds them: parsing a reference, working out the
 * ranges a list affects, finding a scenario by name, and equality. Most tests start from the
 * two-scenario list built by the helpers and adjust a copy of it. Text is compared as Unicode
 * text, so composed and decomposed accents match while letter case still counts.
 */
#include "ZedarIdev/features/Scenario.h"

#include "ZedarIdev/tests/support/ValueChanges.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

using namespace zedaridev;

// A growing vector moves its elements only if the move cannot throw, and otherwise copies each
// list with all its scenarios.
static_assert(std::is_nothrow_move_constructible_v<ScenarioList>);

namespace {

// ASSERT macros return without a value and so cannot be used in a function that returns a cell. A
// bad reference is recorded as a failure, and the test goes on with an empty cell.
Scenario::InputCell cellAt(std::string_view reference, std::string value) {
    const std::optional<Scenario::InputCell> cell =
        Scenario::InputCell::parse(reference, std::move(value));
    EXPECT_TRUE(cell.has_value()) << reference;
    return cell.value_or(Scenario::InputCell{});
}

// B2 occurs in both scenarios so that merging can be tested. The second scenario is current, the
// first is shown, and no ranges are stored.
ScenarioList twoScenarios() {
    return ScenarioList({Scenario{"Best", {cellAt("B2", "10"), cellAt("C3", "x")}},
                         Scenario{"Worst", {cellAt("B2", "1")}, true, false, "ann", "low"}},
                        1, 0, std::nullopt);
}

} // namespace

TEST(ScenarioInputCell, ParsesAnA1Reference) {
    const std::optional<Scenario::InputCell> plain = Scenario::InputCell::parse("B2", "5");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, (Scenario::InputCell{CellRef(2, 2), "5", false, false, std::nullopt}));
    // Dollar signs are accepted and not kept: the result equals the one parsed from "B2".
    EXPECT_EQ(Scenario::InputCell::parse("$B$2", "5"), plain);
    EXPECT_FALSE(Scenario::InputCell::parse("2B", "5").has_value());
    EXPECT_FALSE(Scenario::InputCell::parse("", "5").has_value());
}

// Stored ranges are returned as they are. Only without them are the ranges collected from the
// cells of all scenarios.
TEST(ScenarioListEffectiveRanges, TakesStoredRangesOrTheInputCells) {
    struct Case {
        std::string_view name;
        ScenarioList list;
        MultiCellRange expected;
    };
    ScenarioList stored = twoScenarios();
    // A1:I9 also covers B2 and C3, so a result that added the cells to the stored ranges would
    // show up as extra entries.
    stored.ranges = MultiCellRange{CellRange(1, 1, 9, 9)};
    // The first case holds three input cells, B2, C3 and B2 again, but yields two single-cell
    // ranges.
    const Case cases[] = {
        {"input cells, B2 once", twoScenarios(),
         MultiCellRange{CellRange(2, 2, 2, 2), CellRange(3, 3, 3, 3)}},
        {"stored ranges win", stored, MultiCellRange{CellRange(1, 1, 9, 9)}},
        {"no scenarios", ScenarioList(), MultiCellRange{}},
        {"scenarios without cells", ScenarioList{Scenario{"A"}, Scenario{"B"}}, MultiCellRange{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list.effectiveRanges(), c.expected);
    }
}

// The first two names are the same text, once with a composed accent and once with a combining
// one.
TEST(ScenarioListLookup, FindsTheFirstScenarioOfACanonicallyEqualName) {
    const ScenarioList list{Scenario{"Caf\u00e9", {}, true}, Scenario{"Cafe\u0301"},
                            Scenario{"cafe"}};
    ASSERT_NE(list.scenario("Cafe\u0301"), nullptr);
    // The search text is spelled exactly like the second entry, yet the first is returned: list
    // order decides, not the closer byte match.
    EXPECT_EQ(list.scenario("Cafe\u0301"), &list[0]);
    EXPECT_EQ(list.scenario("cafe"), &list[2]);
    // A failed lookup gives a null pointer, and letter case is not ignored.
    EXPECT_EQ(list.scenario("CAFE"), nullptr);
    EXPECT_EQ(list.scenario(""), nullptr);
}

TEST(ScenarioList, IsACollectionOfScenarios) {
    ScenarioList list{Scenario{"A"}, Scenario{"B"}};
    EXPECT_FALSE(list.current.has_value());
    EXPECT_FALSE(list.shown.has_value());
    EXPECT_FALSE(list.ranges.has_value());
    list.append(Scenario{"C"});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].name, "C");
    std::vector<std::string> names;
    // The end index is exclusive, so slice(1, 3) covers positions 1 and 2.
    for (const Scenario &scenario : list.slice(1, 3))
        names.push_back(scenario.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C"}));
    // Starting at the size is allowed and gives an empty slice.
    EXPECT_TRUE(list.slice(3, 3).empty());
    EXPECT_TRUE(ScenarioList().empty());
}

TEST(ScenarioListEquality, ComparesTextsAsUnicodeAndEveryFieldAsStored) {
    ScenarioList base = twoScenarios();
    // Ranges must be set here, or the case that resets them would change nothing.
    base.ranges = MultiCellRange{CellRange(2, 2, 2, 2)};
    base.scenarios[0].name = "R\u00e9sum\u00e9";
    base.scenarios[1].cells[0].value = "\u00e9";
    base.scenarios[1].user = "Zo\u00eb";
    base.scenarios[1].comment = "na\u00efve";
    using Change = testsupport::ValueChange<ScenarioList>;
    // The flag ending each entry tells whether the list must still equal the base. A current index
    // of 5 with two scenarios is kept as it is, not clamped.
    const Change changes[] = {
        {"decomposed name", [](ScenarioList &l) { l.scenarios[0].name = "Re\u0301sume\u0301"; },
         true},
        {"decomposed value, user and comment",
         [](ScenarioList &l) {
             // These respell the three accented texts of the base with combining marks, so they
             // must stay equal.
             l.scenarios[1].cells[0].value = "e\u0301";
             l.scenarios[1].user = "Zoe\u0308";
             l.scenarios[1].comment = "nai\u0308ve";
         },
         true},
        {"current past the end kept as stored", [](ScenarioList &l) { l.current = 5; }, false},
        {"shown", [](ScenarioList &l) { l.shown = 1; }, false},
        {"no shown", [](ScenarioList &l) { l.shown.reset(); }, false},
        {"ranges", [](ScenarioList &l) { l.ranges.reset(); }, false},
        {"name case", [](ScenarioList &l) { l.scenarios[1].name = "worst"; }, false},
        {"order", [](ScenarioList &l) { std::swap(l.scenarios[0], l.scenarios[1]); }, false},
        {"cell ref", [](ScenarioList &l) { l.scenarios[0].cells[1].ref = CellRef(3, 4); }, false},
        {"cell value", [](ScenarioList &l) { l.scenarios[0].cells[1].value = "X"; }, false},
        {"cell deleted", [](ScenarioList &l) { l.scenarios[0].cells[0].deleted = true; }, false},
        {"cell undone", [](ScenarioList &l) { l.scenarios[0].cells[0].undone = true; }, false},
        {"cell format", [](ScenarioList &l) { l.scenarios[0].cells[0].numberFormatID = 0; }, false},
        {"locked", [](ScenarioList &l) { l.scenarios[1].locked = false; }, false},
        {"hidden", [](ScenarioList &l) { l.scenarios[1].hidden = true; }, false},
        {"user", [](ScenarioList &l) { l.scenarios[1].user.reset(); }, false},
        {"comment", [](ScenarioList &l) { l.scenarios[1].comment = "Low"; }, false},
    };
    testsupport::expectChangesCompareAndHash<ScenarioList>(base, changes);
}
