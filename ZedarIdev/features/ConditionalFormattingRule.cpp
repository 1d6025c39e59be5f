/*
 * Builds conditional formatting rules, converts their enums to and from text, and hashes and
 * compares them. The factories start from withDefaults and then set the fields their kind uses.
 * The text factories go through textRule, which ends in makeTextFormula to derive the formula from
 * the text and a cell reference. That formula is a stored copy: changing the text or kind later
 * leaves the old one in place until makeTextFormula runs again.
 */
#include "ZedarIdev/features/ConditionalFormattingRule.h"

#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

namespace zedaridev {

namespace {

using Rule = ConditionalFormattingRule;

// One table serves both kindFromString and toString, and hashInto feeds the same text, so a
// changed entry affects reading, writing and hashing together.
constexpr std::array<std::string_view, 18> ruleKindTexts = {
    "cellIs",          "expression",        "colorScale",   "dataBar",         "iconSet",
    "top10",           "aboveAverage",      "uniqueValues", "duplicateValues", "containsText",
    "notContainsText", "beginsWith",        "endsWith",     "containsBlanks",  "notContainsBlanks",
    "containsErrors",  "notContainsErrors", "timePeriod"};
constexpr std::array<std::string_view, 12> ruleOperatorTexts = {
    "lessThan",           "lessThanOrEqual", "equal",      "notEqual",
    "greaterThanOrEqual", "greaterThan",     "between",    "notBetween",
    "containsText",       "notContains",     "beginsWith", "endsWith"};
constexpr std::array<std::string_view, 10> timePeriodTexts = {
    "today",     "yesterday", "tomorrow", "last7Days", "thisMonth",
    "lastMonth", "nextMonth", "thisWeek", "lastWeek",  "nextWeek"};

// The text as a formula string literal: inner double quotes doubled, one on each side.
std::string quotedFormulaText(std::string_view text) {
    std::string out;
    // Room for the text and its two outer quotes; each inner quote adds one more character, so the
    // string may still grow.
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        // The extra quote goes in before the character itself, so a"b becomes "a""b" once the
        // outer quotes are added.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

// Stores the fields as given, without checking that they suit the kind: a colour scale on a cellIs
// rule is kept.
Rule::ConditionalFormattingRule(Kind kind, std::int64_t priority, bool stopIfTrue,
                                std::optional<DifferentialStyle> style,
                                std::vector<std::string> formulas,
                                std::optional<Operator> comparison, std::optional<std::string> text,
                                std::optional<TimePeriod> timePeriod,
                                std::optional<std::int64_t> rank, bool bottom, bool percent,
                                bool aboveAverage, bool equalAverage,
                                std::optional<std::int64_t> standardDeviation,
                                std::optional<ColorScale> colorScale,
                                std::optional<DataBar> dataBar, std::optional<IconSet> iconSet)
    : kind(kind)
    , priority(priority)
    , stopIfTrue(stopIfTrue)
    , style(std::move(style))
    , formulas(std::move(formulas))
    , comparison(comparison)
    , text(std::move(text))
    , timePeriod(timePeriod)
    , rank(rank)
    , bottom(bottom)
    , percent(percent)
    , aboveAverage(aboveAverage)
    , equalAverage(equalAverage)
    , standardDeviation(standardDeviation)
    , colorScale(std::move(colorScale))
    , dataBar(std::move(dataBar))
    , iconSet(std::move(iconSet)) {}

// The starting point of the factories: optional fields absent, no formulas, and flags off except
// aboveAverage, which starts true. A factory that leaves a field alone gets the value chosen here.
Rule Rule::withDefaults(Kind kind, std::int64_t priority) {
    return Rule(kind, priority, /*stopIfTrue=*/false, std::nullopt, {}, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, /*bottom=*/false, /*percent=*/false,
                /*aboveAverage=*/true, /*equalAverage=*/false, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt);
}

Rule Rule::cellIs(Operator comparison, std::string formula, DifferentialStyle style,
                  std::int64_t priority) {
    Rule rule = withDefaults(Kind::cellIs, priority);
    rule.comparison = comparison;
    rule.formulas.push_back(std::move(formula));
    rule.style = std::move(style);
    return rule;
}

// A cellIs rule with two formulas, the first bound and then the second. The bounds are neither
// compared nor sorted, so 10 and 5 stay in that order.
Rule Rule::between(std::string formula1, std::string formula2, DifferentialStyle style,
                   std::int64_t priority) {
    Rule rule = withDefaults(Kind::cellIs, priority);
    rule.comparison = Operator::between;
    rule.formulas = {std::move(formula1), std::move(formula2)};
    rule.style = std::move(style);
    return rule;
}

Rule Rule::expression(std::string formula, DifferentialStyle style, std::int64_t priority) {
    Rule rule = withDefaults(Kind::expression, priority);
    rule.formulas.push_back(std::move(formula));
    rule.style = std::move(style);
    return rule;
}

Rule Rule::textRule(Kind kind, Operator comparison, std::string text, DifferentialStyle style,
                    std::string_view firstCell, std::int64_t priority) {
    Rule rule = withDefaults(kind, priority);
    rule.comparison = comparison;
    rule.text = std::move(text);
    rule.style = std::move(style);
    // Must come after the text is set, because the formula is built from the rule's own kind and
    // text; without text the call would leave the formulas empty.
    rule.makeTextFormula(firstCell);
    return rule;
}

Rule Rule::containsText(std::string text, DifferentialStyle style, std::string_view firstCell,
                        std::int64_t priority) {
    return textRule(Kind::containsText, Operator::containsText, std::move(text), std::move(style),
                    firstCell, priority);
}

Rule Rule::beginsWith(std::string text, DifferentialStyle style, std::string_view firstCell,
                      std::int64_t priority) {
    return textRule(Kind::beginsWith, Operator::beginsWith, std::move(text), std::move(style),
                    firstCell, priority);
}

Rule Rule::endsWith(std::string text, DifferentialStyle style, std::string_view firstCell,
                    std::int64_t priority) {
    return textRule(Kind::endsWith, Operator::endsWith, std::move(text), std::move(style),
                    firstCell, priority);
}

// The rank is stored unchecked, and percent decides whether it is a share or a count: rank 10
// means ten percent with the flag set and ten items without it.
Rule Rule::top10(std::int64_t rank, DifferentialStyle style, bool bottom, bool percent,
                 std::int64_t priority) {
    Rule rule = withDefaults(Kind::top10, priority);
    rule.rank = rank;
    rule.bottom = bottom;
    rule.percent = percent;
    rule.style = std::move(style);
    return rule;
}

// Only the direction is set here; equalAverage stays false and standardDeviation stays absent.
Rule Rule::average(bool above, DifferentialStyle style, std::int64_t priority) {
    Rule rule = withDefaults(Kind::aboveAverage, priority);
    rule.aboveAverage = above;
    rule.style = std::move(style);
    return rule;
}

// The flag selects between two separate kinds and is not stored itself, so the choice can be read
// back only from the kind.
Rule Rule::duplicateValues(DifferentialStyle style, bool unique, std::int64_t priority) {
    Rule rule = withDefaults(unique ? Kind::uniqueValues : Kind::duplicateValues, priority);
    rule.style = std::move(style);
    return rule;
}

// Lists of different lengths are accepted as they come. Like the data bar and icon set rules, the
// result has no differential style.
Rule Rule::colorScaleRule(std::vector<ConditionalValue> values, std::vector<Color> colors,
                          std::int64_t priority) {
    Rule rule = withDefaults(Kind::colorScale, priority);
    rule.colorScale.emplace(std::move(values), std::move(colors));
    return rule;
}

Rule Rule::dataBarRule(DataBar bar, std::int64_t priority) {
    Rule rule = withDefaults(Kind::dataBar, priority);
    rule.dataBar = std::move(bar);
    return rule;
}

Rule Rule::iconSetRule(IconSet set, std::int64_t priority) {
    Rule rule = withDefaults(Kind::iconSet, priority);
    rule.iconSet = std::move(set);
    return rule;
}

// Replaces the formulas with the one that the kind and text call for. Without text, or for a kind
// not handled in the switch, it returns early and leaves the existing formulas untouched. Empty
// text still counts as text. The cell reference is inserted exactly as passed.
void Rule::makeTextFormula(std::string_view firstCell) {
    if (!text)
        return;
    const std::string q = quotedFormulaText(*text);
    const std::string c(firstCell);
    std::string formula;
    switch (kind) {
    case Kind::containsText:
        // SEARCH gives an error when the text is not found, so a match is the absence of an error;
        // notContainsText below uses the same test without the NOT.
        formula = "NOT(ISERROR(SEARCH(" + q + "," + c + ")))";
        break;
    case Kind::notContainsText:
        formula = "ISERROR(SEARCH(" + q + "," + c + "))";
        break;
    case Kind::beginsWith:
        // The length is counted on the raw text, not on the quoted literal, whose added quotes are
        // not part of what the cell holds. With A1 and the text a"b the result is
        // LEFT(A1,3)="a""b".
        formula = "LEFT(" + c + "," + integerText(graphemeCount(*text)) + ")=" + q;
        break;
    case Kind::endsWith:
        formula = "RIGHT(" + c + "," + integerText(graphemeCount(*text)) + ")=" + q;
        break;
    default:
        return;
    }
    // Reached only once a formula has been built. Whatever was there before is cleared, so the
    // rule ends up with exactly one formula.
    formulas.clear();
    formulas.push_back(std::move(formula));
}

std::optional<Rule::Kind> Rule::kindFromString(std::string_view text) noexcept {
    return fromRawText<Kind>(ruleKindTexts, text);
}

std::optional<Rule::Operator> Rule::operatorFromString(std::string_view text) noexcept {
    return fromRawText<Operator>(ruleOperatorTexts, text);
}

std::optional<Rule::TimePeriod> Rule::timePeriodFromString(std::string_view text) noexcept {
    return fromRawText<TimePeriod>(timePeriodTexts, text);
}

std::string_view toString(Rule::Kind kind) noexcept {
    return rawText(ruleKindTexts, kind);
}

std::string_view toString(Rule::Operator comparison) noexcept {
    return rawText(ruleOperatorTexts, comparison);
}

std::string_view toString(Rule::TimePeriod period) noexcept {
    return rawText(timePeriodTexts, period);
}

void Rule::hashInto(Hasher &hasher) const {
    using detail::rawTextOf;
    using detail::textHash;
    // Enums are fed as their text rather than their number. Formulas and text go through textHash,
    // the counterpart of sameText in operator==.
    feedFields(hasher, toString(kind), priority, stopIfTrue, style, textHash(formulas),
               rawTextOf(comparison), textHash(text), rawTextOf(timePeriod), rank, bottom, percent,
               aboveAverage, equalAverage, standardDeviation, colorScale, dataBar, iconSet);
}

// Formulas and text are compared with sameText instead of plain equality. Rules that are equal
// here must also hash equally, so a change to how a field is compared needs the matching change in
// hashInto, and a new field that is hashed must be compared here too.
bool operator==(const Rule &a, const Rule &b) {
    return a.kind == b.kind && a.priority == b.priority && a.stopIfTrue == b.stopIfTrue
           && a.style == b.style && detail::sameText(a.formulas, b.formulas)
           && a.comparison == b.comparison && detail::sameText(a.text, b.text)
           && a.timePeriod == b.timePeriod && a.rank == b.rank && a.bottom == b.bottom
           && a.percent == b.percent && a.aboveAverage == b.aboveAverage
           && a.equalAverage == b.equalAverage && a.standardDeviation == b.standardDeviation
           && a.colorScale == b.colorScale && a.dataBar == b.dataBar && a.iconSet == b.iconSet;
}

} // namespace zedaridev
