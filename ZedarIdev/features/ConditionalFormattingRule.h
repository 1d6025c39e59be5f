#pragma once

#include "ZedarIdev/features/ColorScale.h"
#include "ZedarIdev/features/DataBar.h"
#include "ZedarIdev/features/IconSet.h"
#include "ZedarIdev/styles/DifferentialStyle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// One conditional-format rule of a sheet. A plain record: every field is public and nothing is
/// checked or evaluated here (the layout engine evaluates rules). `sourceStyleID` and
/// `extensionID` describe where the rule came from, not what it does, so equality and hashing
/// leave them out: a rule read from a file equals the same rule built in memory.
struct ConditionalFormattingRule {
    /// What the rule tests or draws; raw text equals the case name.
    enum class Kind : std::uint8_t {
        cellIs,
        expression,
        colorScale,
        dataBar,
        iconSet,
        top10,
        aboveAverage,
        uniqueValues,
        duplicateValues,
        containsText,
        notContainsText,
        beginsWith,
        endsWith,
        containsBlanks,
        notContainsBlanks,
        containsErrors,
        notContainsErrors,
        timePeriod,
    };
    static constexpr std::array<Kind, 18> allKinds = {
        Kind::cellIs,         Kind::expression,        Kind::colorScale,
        Kind::dataBar,        Kind::iconSet,           Kind::top10,
        Kind::aboveAverage,   Kind::uniqueValues,      Kind::duplicateValues,
        Kind::containsText,   Kind::notContainsText,   Kind::beginsWith,
        Kind::endsWith,       Kind::containsBlanks,    Kind::notContainsBlanks,
        Kind::containsErrors, Kind::notContainsErrors, Kind::timePeriod};

    /// The comparison of a `cellIs` rule or the operator of a text rule; raw text equals the
    /// case name. A `notContainsText` rule pairs with `notContains` (raw text "notContains").
    enum class Operator : std::uint8_t {
        lessThan,
        lessThanOrEqual,
        equal,
        notEqual,
        greaterThanOrEqual,
        greaterThan,
        between,
        notBetween,
        containsText,
        notContains,
        beginsWith,
        endsWith,
    };
    static constexpr std::array<Operator, 12> allOperators = {
        Operator::lessThan,    Operator::lessThanOrEqual,    Operator::equal,
        Operator::notEqual,    Operator::greaterThanOrEqual, Operator::greaterThan,
        Operator::between,     Operator::notBetween,         Operator::containsText,
        Operator::notContains, Operator::beginsWith,         Operator::endsWith};

    /// The period of a `timePeriod` rule; raw text equals the case name.
    enum class TimePeriod : std::uint8_t {
        today,
        yesterday,
        tomorrow,
        last7Days,
        thisMonth,
        lastMonth,
        nextMonth,
        thisWeek,
        lastWeek,
        nextWeek,
    };
    static constexpr std::array<TimePeriod, 10> allTimePeriods = {
        TimePeriod::today,     TimePeriod::yesterday, TimePeriod::tomorrow,  TimePeriod::last7Days,
        TimePeriod::thisMonth, TimePeriod::lastMonth, TimePeriod::nextMonth, TimePeriod::thisWeek,
        TimePeriod::lastWeek,  TimePeriod::nextWeek};

    Kind kind;
    /// The rule's priority among all rules of the sheet, as the file numbers it.
    std::int64_t priority;
    bool stopIfTrue;
    /// What matching cells get; absent for colour scales, data bars and icon sets.
    std::optional<DifferentialStyle> style;
    /// The index of `style` in the differential styles of the file the rule was read from;
    /// absent for a rule built in memory. Not part of equality.
    std::optional<std::int64_t> sourceStyleID;
    /// The identifier that ties the rule to its 2010 extension record. Not part of equality.
    std::optional<std::string> extensionID;
    /// Formula texts without a leading "=": one or two for `cellIs`, one for `expression` and
    /// the text kinds.
    std::vector<std::string> formulas;
    /// The file's `operator`, which is a C++ keyword.
    std::optional<Operator> comparison;
    /// The text a text rule looks for.
    std::optional<std::string> text;
    std::optional<TimePeriod> timePeriod;
    /// Items (or percent) of a `top10` rule.
    std::optional<std::int64_t> rank;
    bool bottom;
    bool percent;
    /// Above (true) or below (false) the average.
    bool aboveAverage;
    bool equalAverage;
    std::optional<std::int64_t> standardDeviation;
    std::optional<ColorScale> colorScale;
    std::optional<DataBar> dataBar;
    std::optional<IconSet> iconSet;

    /// Every field but `sourceStyleID` and `extensionID`, in declaration order; those two start
    /// absent.
    ConditionalFormattingRule(Kind kind, std::int64_t priority, bool stopIfTrue,
                              std::optional<DifferentialStyle> style,
                              std::vector<std::string> formulas, std::optional<Operator> comparison,
                              std::optional<std::string> text, std::optional<TimePeriod> timePeriod,
                              std::optional<std::int64_t> rank, bool bottom, bool percent,
                              bool aboveAverage, bool equalAverage,
                              std::optional<std::int64_t> standardDeviation,
                              std::optional<ColorScale> colorScale, std::optional<DataBar> dataBar,
                              std::optional<IconSet> iconSet);

    // Ready-made rules. Every field a factory does not name has the common default: no flags
    // set except `aboveAverage` (true), no style unless one is passed, every optional absent,
    // no formulas. Arguments are not checked; a factory cannot fail.

    /// Kind `cellIs` with `comparison` and one formula.
    static ConditionalFormattingRule cellIs(Operator comparison, std::string formula,
                                            DifferentialStyle style, std::int64_t priority);
    /// Kind `cellIs`, operator `between`, two formulas.
    static ConditionalFormattingRule between(std::string formula1, std::string formula2,
                                             DifferentialStyle style, std::int64_t priority);
    static ConditionalFormattingRule expression(std::string formula, DifferentialStyle style,
                                                std::int64_t priority);
    /// Text rules: kind and operator of the same name, the text, and the formula that
    /// makeTextFormula writes for `firstCell` (an A1 reference, inserted as given).
    static ConditionalFormattingRule containsText(std::string text, DifferentialStyle style,
                                                  std::string_view firstCell,
                                                  std::int64_t priority);
    static ConditionalFormattingRule beginsWith(std::string text, DifferentialStyle style,
                                                std::string_view firstCell, std::int64_t priority);
    static ConditionalFormattingRule endsWith(std::string text, DifferentialStyle style,
                                              std::string_view firstCell, std::int64_t priority);
    static ConditionalFormattingRule top10(std::int64_t rank, DifferentialStyle style, bool bottom,
                                           bool percent, std::int64_t priority);
    /// Kind `aboveAverage` with `aboveAverage` = `above`.
    static ConditionalFormattingRule average(bool above, DifferentialStyle style,
                                             std::int64_t priority);
    /// Kind `uniqueValues` when `unique`, else `duplicateValues`.
    static ConditionalFormattingRule duplicateValues(DifferentialStyle style, bool unique,
                                                     std::int64_t priority);
    // The next three carry a "Rule" suffix because the record has fields of the plain names.
    /// Kind `colorScale` with a scale of the two lists; no style.
    static ConditionalFormattingRule colorScaleRule(std::vector<ConditionalValue> values,
                                                    std::vector<Color> colors,
                                                    std::int64_t priority);
    /// Kind `dataBar`; no style.
    static ConditionalFormattingRule dataBarRule(DataBar bar, std::int64_t priority);
    /// Kind `iconSet`; no style.
    static ConditionalFormattingRule iconSetRule(IconSet set, std::int64_t priority);

    /// Writes the formula of a text rule into `formulas` (replacing what was there) for the
    /// cell `firstCell` names: with Q the text in double quotes (inner quotes doubled) and N its
    /// length in user-perceived characters, NOT(ISERROR(SEARCH(Q,C))) for `containsText`,
    /// ISERROR(SEARCH(Q,C)) for `notContainsText`, LEFT(C,N)=Q for `beginsWith` and
    /// RIGHT(C,N)=Q for `endsWith`. Without `text`, or for any other kind, nothing changes.
    void makeTextFormula(std::string_view firstCell);

    /// Exact, case-sensitive: "CellIs" and "notContains" give none.
    [[nodiscard]] static std::optional<Kind> kindFromString(std::string_view text) noexcept;
    /// Exact, case-sensitive: "notContainsText" gives none.
    [[nodiscard]] static std::optional<Operator> operatorFromString(std::string_view text) noexcept;
    [[nodiscard]] static std::optional<TimePeriod>
    timePeriodFromString(std::string_view text) noexcept;

    /// Every field but `sourceStyleID` and `extensionID`, enumerations as raw text.
    void hashInto(Hasher &hasher) const;

    /// Every field but `sourceStyleID` and `extensionID`; texts compare as Unicode text.
    friend bool operator==(const ConditionalFormattingRule &a, const ConditionalFormattingRule &b);

private:
    /// The common default of the factories, of `kind` and `priority`.
    static ConditionalFormattingRule withDefaults(Kind kind, std::int64_t priority);
    static ConditionalFormattingRule textRule(Kind kind, Operator comparison, std::string text,
                                              DifferentialStyle style, std::string_view firstCell,
                                              std::int64_t priority);
};

std::string_view toString(ConditionalFormattingRule::Kind kind) noexcept;
std::string_view toString(ConditionalFormattingRule::Operator comparison) noexcept;
std::string_view toString(ConditionalFormattingRule::TimePeriod period) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ConditionalFormattingRule>
    : zedaridev::HashByHashInto<zedaridev::ConditionalFormattingRule> {};
