/*
 * Checks how calculation settings are described, compared, hashed and defaulted, along with the
 * raw values and name lookups of a few other workbook types. The first test changes two fresh
 * records and compares the sentences that describeChanges gives for the first against the second.
 * The next ones pin the defaults against CalculationSettings::standard(), which matters because a
 * record made without arguments is not equal to it. The last test covers option bits and the
 * spellings that the string lookups accept or refuse.
 */
#include "ZedarIdev/workbook/CalculationSettings.h"

#include "ZedarIdev/features/PivotDataField.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/workbook/CellDetective.h"
#include "ZedarIdev/workbook/UnmodelledODFFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

using namespace zedaridev;

namespace {
using Strings = std::vector<std::string>;
}

// The order of the arguments matters: swapping `here` and `there` can change which sentences
// appear, not just their wording. A null year of 1950 here against none there gives a sentence,
// and the reverse gives none.
TEST(CalculationSettingsDescribeChanges, EverySentence) {
    struct Case {
        std::string_view name;
        std::function<void(CalculationSettings &)> here;
        std::function<void(CalculationSettings &)> there;
        Strings expected;
    };
    // Leaves a side at its defaults, so that a row shows only the fields it changes.
    const auto none = [](CalculationSettings &) {};
    // An unset null year there is read as 1930, so 1930 against none is no difference. Label
    // search and calculation mode differ in one row without any sentence. The step count is
    // mentioned only once iteration is on at one of the sides, and always as the value here.
    const Case cases[] = {
        {"equal", none, none, {}},
        {"only label search and mode",
         [](auto &s) { s.automaticFindLabels = false; },
         [](auto &s) { s.calcMode = CalculationSettings::CalcMode::manual; },
         {}},
        {"case",
         [](auto &s) { s.caseSensitive = true; },
         none,
         {"a text comparison tells upper from lower case here, and ignores case there"}},
        {"precision",
         none,
         [](auto &s) { s.precisionAsShown = true; },
         {"arithmetic uses the number as stored here, and uses the number as displayed there"}},
        {"whole cell",
         [](auto &s) { s.searchCriteriaMustApplyToWholeCell = false; },
         none,
         {"a search condition may match part of a cell here, and has to match the whole cell "
          "there"}},
        {"regular expressions",
         [](auto &s) { s.usesRegularExpressions = true; },
         none,
         {"a search condition is a regular expression here, and is not a regular expression "
          "there"}},
        {"wildcards",
         [](auto &s) { s.usesWildcards = false; },
         none,
         {"a search condition takes * and ? literally here, and uses * and ? as wildcards there"}},
        {"null year 1930 against none", [](auto &s) { s.nullYear = 1930; }, none, {}},
        {"null year 1950 against none",
         [](auto &s) { s.nullYear = 1950; },
         none,
         {"a two-digit year starts its hundred years at 1950 here, and at 1930 there"}},
        {"no null year against 1950", none, [](auto &s) { s.nullYear = 1950; }, {}},
        {"steps without iteration", [](auto &s) { s.iterationSteps = 50; }, none, {}},
        {"steps with iteration there",
         [](auto &s) { s.iterationSteps = 50; },
         [](auto &s) { s.iterationEnabled = true; },
         {"a circular reference is reported as an error here, and is iterated there",
          "the iteration stops after 50 step(s) here"}},
        {"limit",
         [](auto &s) {
             // Iteration is on at this side only, so the sentence about circular references comes
             // first and the one about the limit second.
             s.iterationEnabled = true;
             s.iterationMaximumDifference = 0.001;
         },
         none,
         {"a circular reference is iterated here, and is reported as an error there",
          "the iteration stops when a step moves every value less than 0.001 here"}},
        {"small limit",
         [](auto &s) {
             s.iterationEnabled = true;
             s.iterationMaximumDifference = 0.000015;
         },
         [](auto &s) {
             // With iteration on at both sides the circular reference sentence drops out and only
             // the limit is left. The value there is not mentioned, and 0.000015 is written in its
             // short form, 1.5e-05.
             s.iterationEnabled = true;
             s.iterationMaximumDifference = 0.001;
         },
         {"the iteration stops when a step moves every value less than 1.5e-05 here"}},
        {"NaN limit",
         [](auto &s) {
             s.iterationEnabled = true;
             s.iterationMaximumDifference = std::nan("");
         },
         [](auto &s) {
             // Both sides hold NaN, yet a sentence is expected: NaN is unequal to itself, so the
             // limits count as different.
             s.iterationEnabled = true;
             s.iterationMaximumDifference = std::nan("");
         },
         {"the iteration stops when a step moves every value less than nan here"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both records are made anew for each row, so no change carries over to the next.
        CalculationSettings here, there;
        c.here(here);
        c.there(there);
        // The lists are compared element by element, so the order of the sentences is checked as
        // well as their text.
        EXPECT_EQ(here.describeChanges(there), c.expected);
    }
}

TEST(CalculationSettings, StandardBaselineAndDefaults) {
    CalculationSettings settings;
    EXPECT_TRUE(settings.isDefault());
    // The standard settings have their null year set to 1930 while a fresh record leaves it empty,
    // and that alone keeps them from being the default.
    EXPECT_FALSE(CalculationSettings::standard().isDefault());
    EXPECT_EQ(CalculationSettings::standard().nullYear, 1930);
    settings.usesWildcards = false;
    // The null years differ here too, but an unset year on this side gives no sentence, so only
    // the wildcard change is expected.
    EXPECT_EQ(settings.describeChanges(CalculationSettings::standard()),
              (Strings{"a search condition takes * and ? literally here, and uses * and ? as "
                       "wildcards there"}));
    // The lookup takes the short spelling "auto"; the enumerator's own name is refused with an
    // empty optional.
    EXPECT_EQ(CalculationSettings::calcModeFromString("auto"),
              CalculationSettings::CalcMode::automatic);
    EXPECT_FALSE(CalculationSettings::calcModeFromString("automatic").has_value());
}

// Every field of a record made without arguments and of the standard settings; the two differ in
// the two-digit-year pivot alone.
TEST(CalculationSettings, EveryDefaultAgainstTheStandard) {
    const CalculationSettings fresh;
    const CalculationSettings &standard = CalculationSettings::standard();
    const auto flag = [](bool value) -> std::string { return value ? "true" : "false"; };
    // One lambda serves integer and double fields: `if constexpr` looks at the type inside the
    // optional and compiles only the matching formatter. The decay is needed because dereferencing
    // gives a const reference, which would not compare equal to plain double.
    const auto optional = [](const auto &value) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, double>)
            return value ? shortestDoubleText(*value) : "none";
        else
            return value ? integerText(*value) : "none";
    };
    const auto mode = [](const std::optional<CalculationSettings::CalcMode> &value) {
        return value ? std::string(CalculationSettings::toString(*value)) : "none";
    };
    // Values are held as text so that flags, numbers and the mode fit in one table, and an unset
    // optional can be told from a set one as "none".
    struct Case {
        std::string_view field;
        std::string fresh;
        std::string standard;
        std::string_view expectedFresh;
        std::string_view expectedStandard;
    };
    const Case cases[] = {
        {"caseSensitive", flag(fresh.caseSensitive), flag(standard.caseSensitive), "false",
         "false"},
        {"precisionAsShown", flag(fresh.precisionAsShown), flag(standard.precisionAsShown), "false",
         "false"},
        {"searchCriteriaMustApplyToWholeCell", flag(fresh.searchCriteriaMustApplyToWholeCell),
         flag(standard.searchCriteriaMustApplyToWholeCell), "true", "true"},
        {"automaticFindLabels", flag(fresh.automaticFindLabels), flag(standard.automaticFindLabels),
         "true", "true"},
        {"usesRegularExpressions", flag(fresh.usesRegularExpressions),
         flag(standard.usesRegularExpressions), "false", "false"},
        {"usesWildcards", flag(fresh.usesWildcards), flag(standard.usesWildcards), "true", "true"},
        {"nullYear", optional(fresh.nullYear), optional(standard.nullYear), "none", "1930"},
        {"iterationEnabled", flag(fresh.iterationEnabled), flag(standard.iterationEnabled), "false",
         "false"},
        {"iterationSteps", optional(fresh.iterationSteps), optional(standard.iterationSteps),
         "none", "none"},
        {"iterationMaximumDifference", optional(fresh.iterationMaximumDifference),
         optional(standard.iterationMaximumDifference), "none", "none"},
        {"calcMode", mode(fresh.calcMode), mode(standard.calcMode), "none", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.fresh, c.expectedFresh);
        EXPECT_EQ(c.standard, c.expectedStandard);
    }

    EXPECT_NE(fresh, standard);
    // Setting the one differing field on a copy must make it equal to the standard. This would
    // fail if equality covered another field whose default differs, including one that the table
    // above does not list.
    CalculationSettings withPivot = fresh;
    withPivot.nullYear = 1930;
    EXPECT_EQ(withPivot, standard);
    // Equal records must have equal hashes, or hashed containers would treat them as separate
    // keys.
    EXPECT_EQ(std::hash<CalculationSettings>{}(withPivot),
              std::hash<CalculationSettings>{}(standard));
}

TEST(WorkbookExtras, RawValuesAndDescriptions) {
    // The raw value is a set of bits: 10 is 2 + 8, and each of the two set bits gives one
    // description.
    EXPECT_EQ(UnmodelledODFFeatures(10).descriptions(),
              (Strings{"DDE links (values fed by another running application)",
                       "a range linked from another document"}));
    // A bit without a description is accepted by the constructor and adds nothing to the list, so
    // an empty list does not mean that the raw value is 0.
    EXPECT_TRUE(UnmodelledODFFeatures(16).descriptions().empty());
    UnmodelledODFFeatures features{UnmodelledODFFeatures::trackedChanges};
    features.insert(UnmodelledODFFeatures::linkedSheets);
    // The two options hold the bits 1 and 4, so together they make 5; taking the symmetric
    // difference with 4 clears that bit and leaves 1.
    EXPECT_EQ(features.rawValue(), 5);
    EXPECT_EQ(features.symmetricDifference(UnmodelledODFFeatures(4)).rawValue(), 1);

    // The lookup goes by the hyphenated spelling, not by the enumerator's name, even though the
    // two differ only in form.
    EXPECT_FALSE(CellDetective::Operation::nameFromString("traceDependents").has_value());
    EXPECT_EQ(CellDetective::Operation::nameFromString("trace-dependents"),
              CellDetective::Operation::Name::traceDependents);
    EXPECT_EQ(CellDetective::HighlightedRange::directionFromString("to-another-table"),
              CellDetective::HighlightedRange::Direction::toAnotherTable);
    EXPECT_TRUE(CellDetective().isEmpty());

    // The lookup refuses the capitalized form, and the text for display is kept apart from it:
    // "countNums" is read, "Count Numbers" is shown.
    EXPECT_FALSE(PivotDataField::functionFromString("Sum").has_value());
    EXPECT_EQ(PivotDataField::functionFromString("countNums"), PivotDataField::Function::countNums);
    EXPECT_EQ(PivotDataField::displayName(PivotDataField::Function::countNums), "Count Numbers");
}
