/*
 * Checks list validations in both directions, from items to a quoted formula and back, and then
 * the fields and equality of a validation as a whole. Writing is strict: items that could not be
 * read back unchanged, or that exceed 255 characters, give no formula and no validation. Reading
 * is literal: it needs a quote at both ends and splits at commas without trimming or unescaping.
 * The equality test changes one baseline field by field through a shared helper.
 */
#include "ZedarIdev/features/DataValidation.h"

#include "ZedarIdev/tests/support/ValueChanges.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace zedaridev;

namespace {

using Items = std::vector<std::string>;

// `count` copies of "e" followed by a combining acute accent: one character, two scalars each.
std::string accented(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "e\u0301";
    return text;
}

// Makes a validation with any formula, including none or a malformed one, and optionally another
// kind, so that listItems can be tested on states the list factory would not produce from items.
DataValidation listOf(std::optional<std::string> formula,
                      DataValidation::Kind kind = DataValidation::Kind::list) {
    // The text overload returns a validation directly, unlike the item overload, which returns an
    // optional. Its formula and kind are placeholders, replaced in the next lines.
    DataValidation validation = DataValidation::list("", MultiCellRange{}, true, true);
    validation.kind = kind;
    validation.formula1 = std::move(formula);
    return validation;
}

} // namespace

TEST(DataValidationListFormula, JoinsItemsOrRefusesThem) {
    struct Case {
        std::string_view name;
        Items items;
        std::optional<std::string> expected;
    };
    // 4 commas and 251 accented letters make 255 characters in 506 scalars.
    const Items accented255 = {accented(50), accented(50), accented(50), accented(50),
                               accented(51)};
    // One more accented letter in the last item: 4 commas and 252 letters make 256 characters, one
    // past the limit.
    Items accented256 = accented255;
    accented256.back() += "e\u0301";
    // The limit covers the items and their commas but not the enclosing quotes: 255 letters are
    // accepted although the finished formula is 257 characters long. Commas and quotes inside an
    // item are refused, since the reader splits at each comma and does not undo doubled quotes.
    const Case cases[] = {
        {"two items", {"Yes", "No"}, R"("Yes,No")"},
        {"no items", {}, std::nullopt},
        {"empty item kept", {"", "x"}, R"(",x")"},
        {"blanks kept", {" a ", "b"}, R"(" a ,b")"},
        {"item with a comma", {"a,b", "c"}, std::nullopt},
        {"item with a quote", {"c", "say \"hi\""}, std::nullopt},
        {"255 letters", {std::string(255, 'x')}, '"' + std::string(255, 'x') + '"'},
        {"256 letters", {std::string(256, 'x')}, std::nullopt},
        {"255 accented characters", accented255,
         '"' + accented(50) + ',' + accented(50) + ',' + accented(50) + ',' + accented(50) + ','
             + accented(51) + '"'},
        {"256 accented characters", accented256, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataValidation::listFormula(c.items), c.expected);
        const auto validation =
            DataValidation::list(c.items, MultiCellRange{CellRange(1, 1, 9, 1)}, true, true);
        // The factory must refuse exactly the item lists that listFormula refuses, so a caller
        // never gets a validation without a usable formula for these inputs.
        EXPECT_EQ(validation.has_value(), c.expected.has_value());
        // Both optionals are checked because the expectation above does not stop the test, and a
        // refused list has nothing to dereference.
        if (validation && c.expected) {
            EXPECT_EQ(validation->formula1, c.expected);
            // Round trip: the blanks of " a " and a leading empty item must survive being written
            // and split again.
            EXPECT_EQ(validation->listItems(), std::optional<Items>(c.items)) << "reads back";
        }
    }
}

TEST(DataValidationListItems, SplitsOnlyQuotedListsOfAListValidation) {
    struct Case {
        std::string_view name;
        DataValidation validation;
        std::optional<Items> expected;
    };
    // Two quotes enclose one empty item, so an empty list has no text of its own, which fits
    // listFormula refusing it. A lone quote cannot serve as both opening and closing mark. A
    // trailing comma yields a final empty item, so "a," gives two.
    const Case cases[] = {
        {"two items", listOf(R"("Yes,No")"), Items{"Yes", "No"}},
        {"two quotes", listOf(R"("")"), Items{""}},
        {"one quote", listOf(R"(")"), std::nullopt},
        {"empty formula", listOf(""), std::nullopt},
        {"leading empty item", listOf(R"(",x")"), Items{"", "x"}},
        {"trailing comma", listOf(R"("a,")"), Items{"a", ""}},
        {"two commas in a row", listOf(R"("a,,b")"), Items{"a", "", "b"}},
        {"doubled quotes stay doubled", listOf(R"("say ""hi""")"), Items{R"(say ""hi"")"}},
        {"nothing trimmed", listOf(R"(" a , b ")"), Items{" a ", " b "}},
        {"range reference", listOf("Sheet1!$A$1:$A$5"), std::nullopt},
        {"blank before the quote", listOf(R"( "a")"), std::nullopt},
        {"no closing quote", listOf(R"("a,b)"), std::nullopt},
        {"no formula", listOf(std::nullopt), std::nullopt},
        {"other kind", listOf(R"("a,b")", DataValidation::Kind::custom), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.validation.listItems(), c.expected) << c.name;
}

TEST(DataValidationList, SetsTheListFields) {
    const MultiCellRange ranges{CellRange(2, 3, 20, 3)};
    const DataValidation shown = DataValidation::list("$Z$1:$Z$4", ranges, false, true);
    // Comparing with the full constructor also proves what the factory leaves unset: no second
    // formula, operator, titles, messages or input mode. With error messages on, the style is
    // stop.
    EXPECT_EQ(shown, DataValidation(DataValidation::Kind::list, ranges, "$Z$1:$Z$4", std::nullopt,
                                    std::nullopt, DataValidation::ErrorStyle::stop, false, false,
                                    false, true, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt));
    const DataValidation silent = DataValidation::list("$Z$1:$Z$4", ranges, true, false);
    // With error messages switched off, the style stays absent instead of being set to stop.
    EXPECT_FALSE(silent.errorStyle.has_value());
    EXPECT_TRUE(silent.allowsBlank);
    EXPECT_FALSE(silent.showsErrorMessage);
}

TEST(DataValidationEquality, CoversEveryFieldAndReadsRangesAsASet) {
    // The optional fields all hold a value and the flags have known settings, so each row below
    // can reset or flip its field and be sure of a real change. A new field needs a value here and
    // a row in the table.
    const DataValidation base(
        DataValidation::Kind::whole, MultiCellRange{CellRange(1, 1, 5, 1), CellRange(1, 3, 5, 3)},
        "1", "caf\u00e9", DataValidation::Operator::between, DataValidation::ErrorStyle::warning,
        true, false, true, true, "T", "E", "PT", "P", "hiragana");
    // The last member tells whether the changed copy must still equal the baseline. That is true
    // for the first two rows alone: the same ranges listed in another order, and an accented
    // letter written as "e" plus a combining accent instead of one precomposed scalar.
    const testsupport::ValueChange<DataValidation> changes[] = {
        {"ranges in another order",
         [](DataValidation &v) {
             v.ranges = MultiCellRange{CellRange(1, 3, 5, 3), CellRange(1, 1, 5, 1)};
         },
         true},
        {"formula canonically equivalent", [](DataValidation &v) { v.formula2 = "cafe\u0301"; },
         true},
        {"kind", [](DataValidation &v) { v.kind = DataValidation::Kind::decimal; }, false},
        {"ranges", [](DataValidation &v) { v.ranges.add(CellRange(9, 9, 9, 9)); }, false},
        {"formula1", [](DataValidation &v) { v.formula1.reset(); }, false},
        {"formula2", [](DataValidation &v) { v.formula2 = "2"; }, false},
        {"operator", [](DataValidation &v) { v.comparison.reset(); }, false},
        {"error style",
         [](DataValidation &v) { v.errorStyle = DataValidation::ErrorStyle::information; }, false},
        {"allowsBlank", [](DataValidation &v) { v.allowsBlank = false; }, false},
        {"hidesDropDown", [](DataValidation &v) { v.hidesDropDown = true; }, false},
        {"showsInputMessage", [](DataValidation &v) { v.showsInputMessage = false; }, false},
        {"showsErrorMessage", [](DataValidation &v) { v.showsErrorMessage = false; }, false},
        {"errorTitle", [](DataValidation &v) { v.errorTitle = "t"; }, false},
        {"error", [](DataValidation &v) { v.error.reset(); }, false},
        {"promptTitle", [](DataValidation &v) { v.promptTitle = ""; }, false},
        {"prompt", [](DataValidation &v) { v.prompt = "Q"; }, false},
        {"imeMode", [](DataValidation &v) { v.imeMode = "off"; }, false},
    };
    // Base must stay unchanged across the rows, so each row's change applies to the same starting
    // state.
    testsupport::expectChangesCompareAndHash<DataValidation>(base, changes);
}
