/*
 * Checks conditional formatting rules and the blocks that tie rules to cell ranges. Fixed cases
 * cover the formula written for text rules, the fields each factory sets, parsing of range lists
 * and the effect of single field changes on equality. A seeded generator then builds thousands of
 * rules and blocks, pairs each with a twin that is spelled differently but should be equal, and
 * checks that hashing follows equality. Both the factory test and the generator start from
 * plainRule, so its defaults underlie most of the expectations.
 */
#include "ZedarIdev/features/ConditionalFormatting.h"

#include "ZedarIdev/tests/support/ValueChanges.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace zedaridev;

namespace {

using Rule = ConditionalFormattingRule;
using RuleKind = Rule::Kind;
using Operator = Rule::Operator;

// Built on first use and then shared, so it does not depend on the order in which globals of
// different source files are initialised.
const DifferentialStyle &redFill() {
    static const DifferentialStyle style =
        DifferentialStyle::fromColors(Color::rgb("FFFF0000"), std::nullopt);
    return style;
}

// A rule of `kind` with every other field at the factories' defaults, written out through the
// full constructor so that the factory tests compare against an independent spelling.
Rule plainRule(RuleKind kind, std::int64_t priority) {
    // The arguments are positional and several neighbours have the same type, so a new constructor
    // parameter has to be inserted here with care. Of the flags, only aboveAverage starts as true.
    return Rule(kind, priority, false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, false, false, /*aboveAverage=*/true, false, std::nullopt,
                std::nullopt, std::nullopt, std::nullopt);
}

// Sets the fields directly and skips the factories, so the formulas stay as passed in until a test
// calls makeTextFormula. The comparison is left unset.
Rule textRule(RuleKind kind, std::optional<std::string> text,
              std::vector<std::string> formulas = {}) {
    Rule rule = plainRule(kind, 1);
    rule.text = std::move(text);
    rule.formulas = std::move(formulas);
    return rule;
}

// Returns a new value on each call, so a caller can change its bar without affecting another.
DataBar blueBar() {
    return DataBar(Color::rgb("FF638EC6"),
                   {.minimum = ConditionalValue::min(), .maximum = ConditionalValue::max()},
                   std::nullopt, std::nullopt, true);
}

} // namespace

TEST(ConditionalFormattingRuleTextFormula, WritesTheFormulaOfEachTextKind) {
    struct Case {
        std::string_view name;
        Rule rule;
        std::string_view firstCell;
        std::vector<std::string> expected;
    };
    // Each quote is doubled and the literal gets one at either end, so 1000 quotes become 2 x 1000
    // + 2 = 2002, while the length in the formula remains 1000.
    const std::string thousandQuotes(1000, '"');
    // The cell reference is inserted exactly as given, dollar signs included. Lengths count
    // characters as a reader sees them, not bytes or code points: an e with a combining accent, a
    // thumb with a skin tone and a flag each count as 1. Earlier formulas are replaced only if the
    // kind is a text kind and a text is present; otherwise they stay, which also leaves the blanks
    // rule with the empty list it started with.
    const Case cases[] = {
        {"contains",
         textRule(RuleKind::containsText, "ab"),
         "B3",
         {R"(NOT(ISERROR(SEARCH("ab",B3))))"}},
        {"does not contain",
         textRule(RuleKind::notContainsText, "ab"),
         "B3",
         {R"(ISERROR(SEARCH("ab",B3)))"}},
        // N counts the four characters before quoting; Q holds the quote twice.
        {"quote inside",
         textRule(RuleKind::beginsWith, R"(ab"c)"),
         "B3",
         {R"(LEFT(B3,4)="ab""c")"}},
        {"ends with", textRule(RuleKind::endsWith, "xyz"), "$C$7", {R"(RIGHT($C$7,3)="xyz")"}},
        {"empty text", textRule(RuleKind::beginsWith, ""), "A1", {R"(LEFT(A1,0)="")"}},
        {"letter with combining accent",
         textRule(RuleKind::beginsWith, "e\u0301"),
         "A1",
         {"LEFT(A1,1)=\"e\u0301\""}},
        {"emoji with skin tone",
         textRule(RuleKind::beginsWith, "\U0001F44D\U0001F3FD"),
         "A1",
         {"LEFT(A1,1)=\"\U0001F44D\U0001F3FD\""}},
        {"flag of two regional indicators",
         textRule(RuleKind::endsWith, "\U0001F1EB\U0001F1F7"),
         "A1",
         {"RIGHT(A1,1)=\"\U0001F1EB\U0001F1F7\""}},
        {"a thousand quotes",
         textRule(RuleKind::beginsWith, thousandQuotes),
         "A1",
         {"LEFT(A1,1000)=" + std::string(2002, '"')}},
        {"replaces earlier formulas",
         textRule(RuleKind::containsText, "a", {"OLD1", "OLD2"}),
         "A1",
         {R"(NOT(ISERROR(SEARCH("a",A1))))"}},
        {"no text keeps formulas",
         textRule(RuleKind::containsText, std::nullopt, {"KEEP"}),
         "A1",
         {"KEEP"}},
        {"not a text kind", textRule(RuleKind::cellIs, "ab", {"KEEP"}), "A1", {"KEEP"}},
        {"blanks kind", textRule(RuleKind::containsBlanks, "ab"), "A1", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rule rule = c.rule;
        rule.makeTextFormula(c.firstCell);
        EXPECT_EQ(rule.formulas, c.expected);
        // The formula is built from the text and the cell alone and replaces the list, so
        // repeating the call must neither append nor quote again.
        rule.makeTextFormula(c.firstCell);
        EXPECT_EQ(rule.formulas, c.expected) << "a second run changes nothing more";
    }
}

TEST(ConditionalFormattingRuleFactories, SetTheirFieldsAndTheCommonDefaults) {
    struct Case {
        std::string_view name;
        Rule made;
        // Names only the fields in which the factory departs from the defaults. A factory that
        // sets some further field therefore fails the comparison.
        std::function<void(Rule &)> expectedFields;
    };
    const std::vector<ConditionalValue> values = {ConditionalValue::min(), ConditionalValue::max()};
    const std::vector<Color> colors = {Color::rgb("FFF8696B"), Color::rgb("FF63BE7B")};
    const Case cases[] = {
        {"cellIs", Rule::cellIs(Operator::greaterThan, "10", redFill(), 3),
         [](Rule &r) {
             r.kind = RuleKind::cellIs;
             r.comparison = Operator::greaterThan;
             r.formulas = {"10"};
             r.style = redFill();
         }},
        {"between", Rule::between("1", "$B$1", redFill(), 3),
         [](Rule &r) {
             r.kind = RuleKind::cellIs;
             // There is no separate kind for this: it is a cellIs rule whose two formulas hold the
             // lower and then the upper bound.
             r.comparison = Operator::between;
             r.formulas = {"1", "$B$1"};
             r.style = redFill();
         }},
        {"expression", Rule::expression("MOD(ROW(),2)=0", redFill(), 3),
         [](Rule &r) {
             r.kind = RuleKind::expression;
             r.formulas = {"MOD(ROW(),2)=0"};
             r.style = redFill();
         }},
        {"containsText", Rule::containsText("x", redFill(), "C2", 3),
         [](Rule &r) {
             r.kind = RuleKind::containsText;
             r.comparison = Operator::containsText;
             r.text = "x";
             // The factory writes the formula itself from the text and the first cell, so callers
             // need not run makeTextFormula afterwards.
             r.formulas = {R"(NOT(ISERROR(SEARCH("x",C2))))"};
             r.style = redFill();
         }},
        {"beginsWith", Rule::beginsWith("ab", redFill(), "C2", 3),
         [](Rule &r) {
             r.kind = RuleKind::beginsWith;
             r.comparison = Operator::beginsWith;
             r.text = "ab";
             r.formulas = {R"(LEFT(C2,2)="ab")"};
             r.style = redFill();
         }},
        {"endsWith", Rule::endsWith("ab", redFill(), "C2", 3),
         [](Rule &r) {
             r.kind = RuleKind::endsWith;
             r.comparison = Operator::endsWith;
             r.text = "ab";
             r.formulas = {R"(RIGHT(C2,2)="ab")"};
             r.style = redFill();
         }},
        {"top10", Rule::top10(5, redFill(), true, true, 3),
         [](Rule &r) {
             r.kind = RuleKind::top10;
             r.rank = 5;
             r.bottom = true;
             r.percent = true;
             r.style = redFill();
         }},
        {"below average", Rule::average(false, redFill(), 3),
         [](Rule &r) {
             r.kind = RuleKind::aboveAverage;
             // Below average is the aboveAverage kind with its flag turned off, so code that looks
             // only at the kind cannot tell the two apart.
             r.aboveAverage = false;
             r.style = redFill();
         }},
        {"unique values", Rule::duplicateValues(redFill(), true, 3),
         [](Rule &r) {
             // The boolean argument picks between two kinds and is not stored as a flag.
             r.kind = RuleKind::uniqueValues;
             r.style = redFill();
         }},
        {"duplicate values", Rule::duplicateValues(redFill(), false, 3),
         [](Rule &r) {
             r.kind = RuleKind::duplicateValues;
             r.style = redFill();
         }},
        {"colour scale", Rule::colorScaleRule(values, colors, 3),
         [&](Rule &r) {
             r.kind = RuleKind::colorScale;
             // Passing min and max with two colours must give the same scale as the twoColor
             // shortcut, which ties the shortcut's thresholds to those values.
             r.colorScale = ColorScale::twoColor(colors[0], colors[1]);
         }},
        {"data bar", Rule::dataBarRule(blueBar(), 3),
         [](Rule &r) {
             r.kind = RuleKind::dataBar;
             r.dataBar = blueBar();
         }},
        {"icon set", Rule::iconSetRule(IconSet::threeIcons("3Arrows"), 3),
         [](Rule &r) {
             r.kind = RuleKind::iconSet;
             r.iconSet = IconSet::threeIcons("3Arrows");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The priority 3 matches the one passed to each factory above. The kind is a placeholder
        // that the other cases overwrite.
        Rule expected = plainRule(RuleKind::cellIs, 3);
        c.expectedFields(expected);
        EXPECT_EQ(c.made, expected);
        // Equality skips these two, so check them directly.
        EXPECT_FALSE(c.made.sourceStyleID.has_value());
        EXPECT_FALSE(c.made.extensionID.has_value());
    }
}

TEST(ConditionalFormattingRuleEquality, EveryFieldButTheSourceOnesCounts) {
    // The base has nearly all optional fields filled, so that clearing or altering one makes a
    // difference. The colour scale, data bar and icon set must be present in any case, because
    // some changes below reach into them through the optional.
    Rule base = Rule::between("1", "2", redFill(), 4);
    base.text = "caf\u00e9";
    base.timePeriod = Rule::TimePeriod::last7Days;
    base.rank = 10;
    base.standardDeviation = 1;
    base.colorScale = ColorScale::twoColor(Color::black(), Color::white());
    base.dataBar = blueBar();
    base.iconSet = IconSet::threeIcons("3Flags");

    // The last member tells whether the rule stays equal after the change. The two source fields
    // do not count, and neither does spelling é as one code point or as e with a combining accent.
    // Upper case does count, and an empty style or text differs from an absent one.
    const testsupport::ValueChange<Rule> changes[] = {
        {"source style", [](Rule &r) { r.sourceStyleID = 7; }, true},
        {"extension identifier", [](Rule &r) { r.extensionID = "{00000000-0000-0000-0000-1}"; },
         true},
        {"text canonically equivalent", [](Rule &r) { r.text = "cafe\u0301"; }, true},
        {"kind", [](Rule &r) { r.kind = RuleKind::expression; }, false},
        {"priority", [](Rule &r) { r.priority = 5; }, false},
        {"stopIfTrue", [](Rule &r) { r.stopIfTrue = true; }, false},
        {"style absent", [](Rule &r) { r.style.reset(); }, false},
        {"style empty", [](Rule &r) { r.style = DifferentialStyle{}; }, false},
        {"formula order",
         [](Rule &r) {
             // The base holds 1 and then 2. For a between rule the order gives the bounds their
             // roles, so swapping them is a real change.
             r.formulas = {"2", "1"};
         },
         false},
        {"one formula more", [](Rule &r) { r.formulas.push_back(""); }, false},
        {"operator", [](Rule &r) { r.comparison = Operator::notBetween; }, false},
        {"operator absent", [](Rule &r) { r.comparison.reset(); }, false},
        {"text", [](Rule &r) { r.text = "CAF\u00c9"; }, false},
        {"text empty", [](Rule &r) { r.text = ""; }, false},
        {"time period", [](Rule &r) { r.timePeriod = Rule::TimePeriod::lastWeek; }, false},
        {"rank", [](Rule &r) { r.rank = 11; }, false},
        {"bottom", [](Rule &r) { r.bottom = true; }, false},
        {"percent", [](Rule &r) { r.percent = true; }, false},
        {"aboveAverage", [](Rule &r) { r.aboveAverage = false; }, false},
        {"equalAverage", [](Rule &r) { r.equalAverage = true; }, false},
        {"standard deviation", [](Rule &r) { r.standardDeviation = 2; }, false},
        {"colour scale", [](Rule &r) { r.colorScale->colors[1] = Color::automatic(); }, false},
        {"data bar", [](Rule &r) { r.dataBar->gradient = false; }, false},
        {"icon set", [](Rule &r) { r.iconSet->reverse = true; }, false},
        {"icon set absent", [](Rule &r) { r.iconSet.reset(); }, false},
    };
    testsupport::expectChangesCompareAndHash<Rule>(base, changes);
}

TEST(ConditionalFormattingBlock, ParsesItsRangesOrGivesNothing) {
    const std::vector<Rule> rules = {Rule::expression("TRUE", redFill(), 1)};
    // The two spaces act as one separator and must not produce an empty range between A1:B2 and
    // D4.
    const auto block = ConditionalFormatting::parse("A1:B2  D4", rules, true);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->ranges, (MultiCellRange{CellRange(1, 1, 2, 2), CellRange(4, 4, 4, 4)}));
    EXPECT_EQ(block->rules, rules);
    EXPECT_TRUE(block->pivot);

    // An empty list is valid and gives a block without ranges, which differs from the missing
    // result for text that cannot be parsed.
    const auto empty = ConditionalFormatting::parse("", rules, false);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->ranges.ranges.empty());

    // One unreadable piece rejects the whole text, even after a good range. Reversed corners,
    // whole columns and commas are refused as well.
    for (const std::string_view bad : {"A1:B2 nonsense", "B2:A1", "A:C", "A1,B2"})
        EXPECT_FALSE(ConditionalFormatting::parse(bad, rules, false).has_value()) << bad;
}

TEST(ConditionalFormattingBlock, RuleOrderCountsRangeOrderDoesNot) {
    const Rule first = Rule::expression("A1>0", redFill(), 1);
    const Rule second = Rule::expression("A1<0", redFill(), 2);
    const std::vector<CellRange> ranges = {CellRange(10, 1, 12, 2), CellRange(2, 1, 3, 2)};
    const std::vector<CellRange> reversed(ranges.rbegin(), ranges.rend());
    const ConditionalFormatting a(MultiCellRange(ranges), {first, second}, false);
    const ConditionalFormatting b(MultiCellRange(reversed), {first, second}, false);
    EXPECT_EQ(a, b);
    // The hash must not depend on the order of the ranges either, or equal blocks would be lost in
    // unordered containers.
    EXPECT_EQ(std::hash<ConditionalFormatting>{}(a), std::hash<ConditionalFormatting>{}(b));
    // Swapping the rules gives a different block, although each rule carries its own priority.
    EXPECT_NE(a, ConditionalFormatting(MultiCellRange(ranges), {second, first}, false));
    EXPECT_NE(a, ConditionalFormatting(MultiCellRange(ranges), {first, second}, true));
}

namespace {

// Generated rules over small pools of values, so that equal rules also arise by chance.
class RuleGenerator {
public:
    explicit RuleGenerator(std::uint64_t seed)
        : m_random(seed) {}

    // Starts from the plain defaults and lets a coin decide on each optional field, so absent and
    // present values mix freely. The fields are not made to suit the kind, since only equality and
    // hashing are under test. All draws come from one engine, so an added or removed draw changes
    // everything generated after it.
    Rule rule() {
        Rule rule = plainRule(pick(Rule::allKinds), between(1, 40));
        rule.stopIfTrue = coin();
        if (coin())
            rule.style = DifferentialStyle::fromColors(color(), coin() ? std::optional(color())
                                                                       : std::nullopt);
        // Gives zero, one or two formulas, which lets lists of different lengths meet.
        for (int n = between(0, 2); n > 0; --n)
            rule.formulas.push_back(text());
        if (coin())
            rule.comparison = pick(Rule::allOperators);
        if (coin())
            rule.text = text();
        if (coin())
            rule.timePeriod = pick(Rule::allTimePeriods);
        if (coin())
            rule.rank = between(1, 20);
        rule.bottom = coin();
        rule.percent = coin();
        rule.aboveAverage = coin();
        rule.equalAverage = coin();
        if (coin())
            rule.standardDeviation = between(1, 3);
        if (coin())
            rule.colorScale = ColorScale::threeColor(color(), color(), color(),
                                                     ConditionalValue::percentile(between(0, 99)));
        if (coin()) {
            // The bar is completed as a local copy and then stored, so a rule has either no bar or
            // a finished one.
            DataBar bar = blueBar();
            if (coin())
                bar.borderColor = color();
            if (coin())
                bar.direction = pick(DataBar::allDirections);
            rule.dataBar = bar;
        }
        if (coin()) {
            IconSet set = IconSet::threeIcons(coin() ? "3Arrows" : "5Quarters");
            if (coin())
                set.customIcons = std::vector<IconSet::Icon>{{"3Flags", between(0, 2)}};
            rule.iconSet = set;
        }
        return rule;
    }

    // The end is the start plus 0 to 3, so the corners are never reversed and no range goes beyond
    // row 33 or column 11. Ranges in one list may overlap or repeat.
    std::vector<CellRange> ranges() {
        std::vector<CellRange> list;
        for (int n = between(1, 6); n > 0; --n) {
            const int row = between(1, 30);
            const int column = between(1, 8);
            list.emplace_back(row, column, row + between(0, 3), column + between(0, 3));
        }
        return list;
    }

    template <typename T>
    void shuffle(std::vector<T> &list) {
        // Draws from the same engine as the rules, so shuffling also advances the sequence.
        std::shuffle(list.begin(), list.end(), m_random);
    }

    // Both bounds are included, and low must not exceed high.
    int between(int low, int high) { return std::uniform_int_distribution(low, high)(m_random); }
    bool coin() { return between(0, 1) == 1; }

private:
    template <typename T, std::size_t N>
    T pick(const std::array<T, N> &values) {
        // The upper bound is N - 1 because between includes it. An array without elements would
        // ask for the range 0 to -1, which is not allowed.
        return values[static_cast<std::size_t>(between(0, static_cast<int>(N) - 1))];
    }
    // Four theme indexes and the tints -0.5, 0 and 0.5 give just 12 colours, so repeats are
    // common.
    Color color() { return Color::theme(between(0, 3), between(-1, 1) * 0.5); }
    // "é" precomposed stands in the pool; twins below swap in its decomposed spelling.
    std::string text() {
        static const char *const pool[] = {"", "A1>0", "caf\u00e9", "SUM(A:A)", "\""};
        // The bound 4 is the last index of the pool and has to grow with it, or new entries are
        // never drawn.
        return pool[between(0, 4)];
    }

    std::mt19937_64 m_random;
};

// The same rule as it could come from a file: other source fields, decomposed accents.
Rule fileTwin(Rule rule, int styleIndex) {
    // The rule arrives by value, so the caller's original remains available for comparison with
    // the twin.
    rule.sourceStyleID = styleIndex;
    rule.extensionID = "{3F2504E0-4F89-11D3-9A0C-0305E82C33" + std::to_string(styleIndex) + "}";
    // Only a text that is exactly this word is changed. That suffices because the generator's pool
    // holds the accent in no other entry.
    const auto decompose = [](std::string &text) {
        if (text == "caf\u00e9")
            text = "cafe\u0301";
    };
    // Formulas are respelled as well as the text, so the twins are equal only if both are compared
    // by canonical equivalence.
    for (std::string &formula : rule.formulas)
        decompose(formula);
    if (rule.text)
        decompose(*rule.text);
    return rule;
}

} // namespace

TEST(ConditionalFormattingHashing, FollowsEqualityOverGeneratedRulesAndBlocks) {
    RuleGenerator generate(20261212);
    const std::hash<Rule> ruleHash;
    const std::hash<ConditionalFormatting> blockHash;
    // One set groups values by equality and the other collects bare hash numbers. A rule that
    // comes up twice adds to neither, so the two sizes stay comparable.
    std::unordered_set<Rule> distinctRules;
    std::unordered_set<std::size_t> ruleHashes;
    std::unordered_set<ConditionalFormatting> distinctBlocks;
    std::unordered_set<std::size_t> blockHashes;
    for (int i = 0; i < 3000; ++i) {
        const Rule rule = generate.rule();
        const Rule twin = fileTwin(rule, i);
        // Equality is asserted before the hash, since the hashes need to agree only for values
        // that are equal.
        ASSERT_EQ(rule, twin) << i;
        ASSERT_EQ(ruleHash(rule), ruleHash(twin)) << i;
        distinctRules.insert(rule);
        ruleHashes.insert(ruleHash(rule));

        std::vector<CellRange> ranges = generate.ranges();
        std::vector<Rule> rules = {rule, generate.rule()};
        // The copy is shuffled and the original order kept, so the two blocks differ in range
        // order but hold the same ranges.
        std::vector<CellRange> shuffled = ranges;
        generate.shuffle(shuffled);
        const bool pivot = generate.coin();
        const ConditionalFormatting block(MultiCellRange(ranges), rules, pivot);
        // The rules stay in their original order, because that order counts. The indexes i and -i
        // give the two twins different source fields in all rounds but the first.
        const ConditionalFormatting twinBlock(
            MultiCellRange(shuffled), {fileTwin(rules[0], i), fileTwin(rules[1], -i)}, pivot);
        ASSERT_EQ(block, twinBlock) << i;
        ASSERT_EQ(blockHash(block), blockHash(twinBlock)) << i;
        distinctBlocks.insert(block);
        blockHashes.insert(blockHash(block));
    }
    // Unequal values should not share hashes: a field missing from the hash would merge them.
    EXPECT_EQ(ruleHashes.size(), distinctRules.size());
    // For blocks this also covers the ranges, the rule order and the pivot flag, on top of the
    // rules' own hashes.
    EXPECT_EQ(blockHashes.size(), distinctBlocks.size());
}
