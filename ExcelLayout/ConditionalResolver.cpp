/*
 * Works out what conditional formatting does to one cell of one sheet: the changed style, an
 * optional data bar or icon, and whether the value is hidden. The constructor pairs each
 * formatting block with an anchor cell. decoration then gathers the rules of the blocks that cover
 * the cell, orders them by priority, tests them with ruleMatches and hands the matching ones to
 * apply in reverse. Figures that concern a whole block, such as its sorted numbers or text counts,
 * are built on first need and kept in block data, which a memo passed in can hold beyond this
 * object. Rule formulas are parsed once per text and moved from the anchor to the cell. What is
 * drawn only roughly or not at all leaves a note in m_diagnostics.
 */
#include "ExcelLayout/ConditionalResolver.h"

#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/formula/ReferenceMove.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Theme.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace excellayout {

using zedaridev::CellValue;
using zedaridev::ConditionalValue;

namespace {

constexpr std::string_view timePeriodNote =
    "Relative-date conditional formatting is preserved but not rendered.";
// evaluateRuleFormula appends the formula's own text, hence the colon and space at the end.
constexpr std::string_view formulaNotePrefix =
    "A conditional-format formula is preserved but cannot be evaluated: ";
constexpr std::string_view negativeBarNote =
    "Negative data bars use a proportional preview; original axis settings are preserved.";
constexpr std::string_view iconNote =
    "Some icon-set artwork is approximated; original settings are preserved.";

// An absent cell and a value that has no number look the same to callers: both give nullopt.
std::optional<double> numberOf(const CellValue *value) {
    return value != nullptr ? value->doubleValue() : std::nullopt;
}

// An absent cell reads as empty text, so it counts as blank and can satisfy the negated text
// rules.
std::string textOf(const CellValue *value) {
    return value != nullptr ? value->displayText() : std::string();
}

// std::clamp would hand a NaN straight back, and callers cast the result to an integer, which is
// undefined for NaN. Returning the low bound keeps those casts defined.
double clamped(double x, double low, double high) {
    return std::isnan(x) ? low : std::clamp(x, low, high);
}

// "FF" and the colour's red, green and blue as two upper-case hexadecimal digits each, every
// component scaled to 0...255 and cut toward zero.
std::string opaqueHexText(const excelmodel::ExcelColor &color) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text = "FF";
    for (const double component : {color.red, color.green, color.blue}) {
        // A component of 0.5 gives 127.5, cut to 127, whose high and low halves 7 and 15 become
        // "7F". A component above 1 is held at 255, so a colour mixed past its ends still yields
        // two digits.
        const auto byte = static_cast<unsigned>(clamped(std::trunc(component * 255), 0, 255));
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The fill a differential format gives the cell. A differential solid fill names the cell's
// colour by its background colour: Excel writes `<patternFill><bgColor/></patternFill>` with no
// pattern type (read as `none`), other writers a "solid" type with only `bgColor`. Both are the
// solid fill of that colour; the foreground colour counts only when no background colour is
// given. A pattern or a gradient is taken as it stands.
zedaridev::Fill cellFillOf(const zedaridev::Fill &fill) {
    using PatternType = zedaridev::PatternFill::PatternType;
    const zedaridev::PatternFill *pattern = fill.patternFill();
    if (pattern == nullptr
        || (pattern->patternType != PatternType::solid
            && pattern->patternType != PatternType::none))
        return fill;
    const std::optional<zedaridev::Color> &color =
        pattern->backgroundColor ? pattern->backgroundColor : pattern->foregroundColor;
    // With neither colour given, the fill is returned as it came, and applyDifferentialStyle still
    // puts it in place of the cell's own fill.
    return color ? zedaridev::Fill::solid(*color) : fill;
}

// Changes only what the rule sets, so several rules can add up on one cell. The font is merged
// member by member, while fill, number format and alignment are replaced whole. Where two rules
// set the same thing the later call wins, which is why the order of calls in decoration matters.
void applyDifferentialStyle(const zedaridev::DifferentialStyle &rule, zedaridev::CellStyle &style) {
    if (rule.font) {
        const zedaridev::DifferentialFont &font = *rule.font;
        zedaridev::Font &target = style.font;
        if (font.name)
            target.name = font.name;
        if (font.size)
            target.size = font.size;
        if (font.bold)
            target.bold = *font.bold;
        if (font.italic)
            target.italic = *font.italic;
        if (font.underline)
            target.underline = font.underline;
        if (font.strikethrough)
            target.strikethrough = *font.strikethrough;
        if (font.color)
            target.color = font.color;
        if (font.verticalAlignment)
            target.verticalAlignment = font.verticalAlignment;
    }
    if (rule.fill)
        style.fill = cellFillOf(*rule.fill);
    // The border is combined with the one already there, unlike the fill, so sides set by an
    // earlier call are offered to the merge and not simply dropped.
    if (rule.border)
        style.border = rule.border->mergedOver(style.border);
    if (rule.numberFormat)
        style.numberFormat = *rule.numberFormat;
    if (rule.alignment)
        style.alignment = *rule.alignment;
}

// The glyphs run from the lowest level to the highest, and apply indexes them with 0...2. The
// flags share one glyph, so the level does not show in them. A name with neither "Arrow" nor
// "Flag" in it falls back to the circles. The arrays are static so that the returned reference
// stays valid.
const std::array<std::string_view, 3> &iconFamily(std::string_view setName) {
    static const std::array<std::string_view, 3> arrows = {"\u2193", "\u2192", "\u2191"};
    static const std::array<std::string_view, 3> flags = {"\u2691", "\u2691", "\u2691"};
    static const std::array<std::string_view, 3> circles = {"\U0001F534", "\U0001F7E1",
                                                            "\U0001F7E2"};
    if (setName.find("Arrow") != std::string_view::npos)
        return arrows;
    if (setName.find("Flag") != std::string_view::npos)
        return flags;
    return circles;
}

} // namespace

// The index must name an existing sheet of the workbook. Blocks keep pointers into that sheet's
// formatting list, so the list must stay in place and unchanged as long as this object is used.
// With a memo, the block data comes from its entry for this sheet; without one, the object uses
// its own.
ConditionalResolver::ConditionalResolver(const zedaridev::Workbook &workbook, std::int64_t index,
                                         const zedaridev::Theme &theme, Session &calculation,
                                         ExcelLayoutMemo *memo)
    : m_workbook(workbook)
    , m_index(index)
    , m_theme(theme)
    , m_calculation(calculation)
    , m_styles(theme, *workbook.indexedColors)
    , m_blockData(memo != nullptr ? &memo->conditionalBlocks()[index] : &m_ownBlockData) {
    const auto &formats = *workbook.sheets[static_cast<std::size_t>(index)].conditionalFormatting;
    m_blocks.reserve(formats.size());
    for (const zedaridev::ConditionalFormatting &formatting : formats) {
        Block block{&formatting, std::nullopt};
        // Relative references in a block's formulas are counted from the top-left cell of its
        // first range in sorted order. A block with no ranges gets no anchor.
        if (!formatting.ranges.ranges.empty()) {
            const zedaridev::CellRange first = formatting.ranges.sortedRanges().front();
            block.anchor = zedaridev::CellRef(first.minRow, first.minColumn);
        }
        m_blocks.push_back(block);
    }
}

// Tests for coverage without evaluating a rule. The condition is the same one decoration filters
// by, so false means that decoration would return the base style unchanged; keep the two in step.
bool ConditionalResolver::touches(std::int64_t row, std::int64_t column) const noexcept {
    return std::any_of(m_blocks.begin(), m_blocks.end(), [&](const Block &block) {
        return !block.formatting->rules.empty() && block.formatting->ranges.contains(row, column);
    });
}

// The value may be null for a cell that has none. Such a cell can still be decorated, for example
// by a rule for blanks.
ConditionalDecoration ConditionalResolver::decoration(std::int64_t row, std::int64_t column,
                                                      const CellValue *value,
                                                      const zedaridev::CellStyle &base) {
    ConditionalDecoration result{base, std::nullopt, std::nullopt, false};
    // The list is a member and still holds the candidates of the previous call, so it has to be
    // emptied first.
    m_candidates.clear();
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        const Block &block = m_blocks[b];
        if (block.formatting->rules.empty() || !block.formatting->ranges.contains(row, column))
            continue;
        // Falling back to the cell itself makes the formula offset zero.
        const zedaridev::CellRef anchor = block.anchor.value_or(zedaridev::CellRef(row, column));
        for (const Rule &rule : block.formatting->rules)
            m_candidates.push_back({&rule, b, anchor.row, anchor.column});
    }
    if (m_candidates.empty())
        return result;
    // A smaller number means a higher priority. The sort must be stable so that rules with equal
    // numbers keep their order in the sheet, block by block and then rule by rule; the earlier of
    // two equals then has the last word when the list is applied backwards.
    std::stable_sort(
        m_candidates.begin(), m_candidates.end(),
        [](const Candidate &a, const Candidate &b) { return a.rule->priority < b.rule->priority; });
    std::vector<Candidate> kept;
    for (const Candidate &candidate : m_candidates) {
        if (!ruleMatches(*candidate.rule, value, row, column, candidate.anchorRow,
                         candidate.anchorColumn, candidate.block))
            continue;
        // A stopping rule is kept before the loop ends, so it takes effect itself. With priorities
        // 1, 2 and 3 all matching and a stop on 2, rules 1 and 2 are kept, and 3 is not even
        // tested and leaves no note.
        kept.push_back(candidate);
        if (candidate.rule->stopIfTrue)
            break;
    }
    // The rule with the smallest priority number goes last, so it decides what it sets.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        apply(*it, value, result);
    return result;
}

// Adds one matched rule to the result, over what lower-priority rules have already put there. The
// differential style applies to any value, while colour scale, data bar and icon need a number.
// The colour scale comes after the style, so its fill replaces one set by the same rule.
void ConditionalResolver::apply(const Candidate &candidate, const CellValue *value,
                                ConditionalDecoration &result) {
    const Rule &rule = *candidate.rule;
    const zedaridev::CellRef anchor(candidate.anchorRow, candidate.anchorColumn);
    if (rule.style)
        applyDifferentialStyle(*rule.style, result.style);
    const std::optional<double> v = numberOf(value);
    if (!v)
        return;
    if (rule.colorScale) {
        const zedaridev::ColorScale &scale = *rule.colorScale;
        const std::size_t n = scale.colors.size();
        // Colours and thresholds are paired by index, so their counts must agree. At least two are
        // needed: below that, n - 2 would wrap around, as it is unsigned.
        if (n >= 2 && n == scale.values.size()) {
            const std::vector<double> &numbers = blockNumbers(candidate.block);
            std::vector<double> thresholds;
            thresholds.reserve(n);
            for (const ConditionalValue &threshold : scale.values)
                thresholds.push_back(this->threshold(threshold, numbers, anchor));
            // Picks the first segment whose upper threshold is not below the value, with the last
            // segment as the default. For thresholds 0, 50 and 100, a value of 75 fails against
            // 50, so k stays 1 and the ratio becomes (75 - 50) / 50 = 0.5.
            std::size_t k = n - 2;
            for (std::size_t i = 0; i + 2 < n; ++i)
                if (*v <= thresholds[i + 1]) {
                    k = i;
                    break;
                }
            const double span = thresholds[k + 1] - thresholds[k];
            // Two equal thresholds would divide by zero, so the midpoint of the two colours is
            // taken. The ratio is not limited to 0...1: a value of -10 between thresholds 0 and 50
            // gives -0.2.
            const double ratio = span == 0 ? 0.5 : (*v - thresholds[k]) / span;
            const excelmodel::ExcelColor mix =
                resolvedColor(scale.colors[k]).mixed(resolvedColor(scale.colors[k + 1]), ratio);
            result.style.fill = zedaridev::Fill::solid(zedaridev::Color::rgb(opaqueHexText(mix)));
        }
    }
    if (rule.dataBar) {
        const zedaridev::DataBar &bar = *rule.dataBar;
        const std::vector<double> &numbers = blockNumbers(candidate.block);
        const double minimum = threshold(bar.minimum, numbers, anchor);
        const double maximum = threshold(bar.maximum, numbers, anchor);
        // Lengths are stored as percentages and used as fractions of the cell; without them the
        // bar runs from 0.1 to 0.9.
        const double longest = bar.maxLength ? static_cast<double>(*bar.maxLength) / 100 : 0.9;
        double fraction = longest;
        // When both limits are equal there is no scale to divide by, and the bar keeps its longest
        // length. Otherwise, for limits 0 and 200, a value of 50 gives r = 0.25 and, with the
        // default lengths, 0.1 + 0.8 * 0.25 = 0.3.
        if (maximum != minimum) {
            const double shortest = bar.minLength ? static_cast<double>(*bar.minLength) / 100 : 0.1;
            const double r = clamped((*v - minimum) / (maximum - minimum), 0, 1);
            fraction = shortest + (longest - shortest) * r;
        }
        excelmodel::ExcelColor color;
        if (*v >= 0)
            color = resolvedColor(bar.color);
        else
            color = resolvedColor(bar.negativeColor.value_or(zedaridev::Color::rgb("FFEF5350")));
        result.dataBar = excelmodel::ExcelDataBar{
            fraction, color, bar.direction == zedaridev::DataBar::Direction::rightToLeft};
        // This is an assignment, not an accumulation: the bar or icon rule applied last, the one
        // of highest priority, decides whether the value is shown. The icon set below does the
        // same and overrides a data bar in the same rule.
        result.hidesValue = !bar.showsValue;
        if (*v < 0)
            m_diagnostics.emplace_back(negativeBarNote);
    }
    if (rule.iconSet) {
        const zedaridev::IconSet &set = *rule.iconSet;
        const std::vector<double> &numbers = blockNumbers(candidate.block);
        const auto n = static_cast<std::int64_t>(set.values.size());
        std::int64_t position = 0;
        // The loop runs to the end on purpose of finding the last threshold reached, so thresholds
        // are expected to ascend. With thresholds 0, 33 and 67, a value of 50 ends at position 1;
        // a value below all of them stays at 0.
        for (std::int64_t i = 0; i < n; ++i)
            if (*v >= threshold(set.values[static_cast<std::size_t>(i)], numbers, anchor))
                position = i;
        // With no thresholds, n - 1 - position would be -1, so the result is held at 0.
        if (set.reverse)
            position = std::max<std::int64_t>(n - 1 - position, 0);
        // Folds n levels onto the three glyphs by integer division. With five levels, positions 0
        // and 1 give glyph 0, positions 2 and 3 give 1, and position 4 gives 12 / 5 = 2. The test
        // for n == 0 avoids dividing by zero.
        const std::int64_t glyph =
            std::clamp<std::int64_t>(n == 0 ? position * 3 : position * 3 / n, 0, 2);
        result.icon = std::string(iconFamily(set.name)[static_cast<std::size_t>(glyph)]);
        result.hidesValue = !set.showsValue;
        if ((set.customIcons && !set.customIcons->empty()) || n >= 4)
            m_diagnostics.emplace_back(iconNote);
    }
}

// Tells whether one rule holds for the cell at row and column. The anchor serves to shift the
// rule's formulas and the block index selects the shared figures. Rules that lack an operand they
// need do not match. Testing a rule can add notes to m_diagnostics.
bool ConditionalResolver::ruleMatches(const Rule &rule, const CellValue *value, std::int64_t row,
                                      std::int64_t column, std::int64_t anchorRow,
                                      std::int64_t anchorColumn, std::size_t block) {
    using Kind = Rule::Kind;
    using Operator = Rule::Operator;
    const std::optional<double> v = numberOf(value);
    switch (rule.kind) {
    case Kind::cellIs: {
        if (!rule.comparison || rule.formulas.empty())
            return false;
        std::vector<std::optional<CellValue>> results;
        results.reserve(rule.formulas.size());
        // All operands are evaluated before the operator is looked at, so a second formula that
        // fails leaves a note even if the comparison uses only the first.
        for (const std::string &formula : rule.formulas)
            results.push_back(evaluateRuleFormula(formula, row, column, anchorRow, anchorColumn));
        if (!results.front())
            return false;
        const CellValue &a = *results.front();
        const std::optional<double> operand = a.doubleValue();
        // Numbers are compared only when both sides have one. Otherwise equality is decided on
        // case-folded display text and the ordering operators do not match. An absent cell is
        // therefore not equal to 0, because its empty text differs from "0".
        if (v && operand) {
            const double x = *v;
            const double y = *operand;
            switch (*rule.comparison) {
            case Operator::lessThan:
                return x < y;
            case Operator::lessThanOrEqual:
                return x <= y;
            case Operator::equal:
                return x == y;
            case Operator::notEqual:
                return x != y;
            case Operator::greaterThanOrEqual:
                return x >= y;
            case Operator::greaterThan:
                return x > y;
            case Operator::between:
            case Operator::notBetween: {
                // Both bounds are inclusive. Without a numeric upper bound neither between nor
                // notBetween matches.
                const std::optional<double> upper =
                    results.size() > 1 && results[1] ? results[1]->doubleValue() : std::nullopt;
                if (!upper)
                    return false;
                const bool inside = y <= x && x <= *upper;
                return *rule.comparison == Operator::between ? inside : !inside;
            }
            default:
                return false;
            }
        }
        if (*rule.comparison != Operator::equal && *rule.comparison != Operator::notEqual)
            return false;
        const bool same =
            zedaridev::caseFolded(textOf(value)) == zedaridev::caseFolded(a.displayText());
        return *rule.comparison == Operator::equal ? same : !same;
    }
    // Only the first formula counts. A boolean result is used directly; any other result must
    // yield a number other than zero, so a result without a number does not match.
    case Kind::expression: {
        if (rule.formulas.empty())
            return false;
        const std::optional<CellValue> result =
            evaluateRuleFormula(rule.formulas.front(), row, column, anchorRow, anchorColumn);
        if (!result)
            return false;
        if (result->kind() == CellValue::Kind::boolean)
            return result->boolValue().value_or(false);
        const std::optional<double> number = result->doubleValue();
        return number && *number != 0;
    }
    // These kinds have no condition beyond a number being there; what they draw is worked out in
    // apply.
    case Kind::colorScale:
    case Kind::dataBar:
    case Kind::iconSet:
        return v.has_value();
    case Kind::top10: {
        if (!v)
            return false;
        const std::vector<double> &numbers = blockNumbers(block);
        if (numbers.empty())
            return false;
        const auto n = static_cast<std::int64_t>(numbers.size());
        std::int64_t k = 0;
        // A share is rounded up and kept within 1...n: 10 percent of 25 numbers is 2.5, so k is 3.
        // The lower limit of 1 matters in both branches, since k - 1 and n - k serve as indices
        // below.
        if (rule.percent) {
            const double share =
                static_cast<double>(rule.rank.value_or(10)) * static_cast<double>(n) / 100;
            k = static_cast<std::int64_t>(clamped(std::ceil(share), 1, static_cast<double>(n)));
        } else {
            k = rule.rank ? std::clamp<std::int64_t>(*rule.rank, 1, n)
                          : std::min<std::int64_t>(n, 10);
        }
        // The cell is compared with the k-th number from its end of the ascending list, so ties
        // all match. For 1, 5, 5, 9 and a top rank of 2, the limit is numbers[2] = 5 and three
        // cells qualify.
        if (rule.bottom)
            return *v <= numbers[static_cast<std::size_t>(k - 1)];
        return *v >= numbers[static_cast<std::size_t>(n - k)];
    }
    case Kind::aboveAverage: {
        if (!v)
            return false;
        const ConditionalBlockData::Spread &figures = spread(block);
        if (figures.count == 0)
            return false;
        // Without a number of standard deviations d is 0 and the plain mean is the limit. With a
        // mean of 10, a deviation of 2 and one standard deviation, the rule asks for values above
        // 12, or below 8 when aboveAverage is off.
        const double d =
            figures.deviation * static_cast<double>(rule.standardDeviation.value_or(0));
        if (rule.aboveAverage)
            return rule.equalAverage ? *v >= figures.mean + d : *v > figures.mean + d;
        return rule.equalAverage ? *v <= figures.mean - d : *v < figures.mean - d;
    }
    case Kind::uniqueValues:
    case Kind::duplicateValues: {
        if (value == nullptr)
            return false;
        // The count takes in the cell itself, so 1 means that no other cell shares its text.
        // Values of different kinds count as duplicates when their display texts fold to the same
        // string.
        const std::size_t count = foldedTextCount(block, zedaridev::caseFolded(textOf(value)));
        return rule.kind == Kind::uniqueValues ? count == 1 : count > 1;
    }
    case Kind::containsText:
    case Kind::notContainsText: {
        // A rule without text gets an empty needle: containsText then matches nothing and
        // notContainsText matches whatever the cell holds, even an absent value.
        const std::string needle = zedaridev::caseFolded(rule.text.value_or(std::string()));
        // An empty needle is found nowhere, as the platform's text search has it.
        const bool contains =
            !needle.empty()
            && zedaridev::caseFolded(textOf(value)).find(needle) != std::string::npos;
        return rule.kind == Kind::containsText ? contains : !contains;
    }
    case Kind::beginsWith:
    case Kind::endsWith: {
        const std::string text = zedaridev::lowerCased(textOf(value));
        const std::string affix = zedaridev::lowerCased(rule.text.value_or(std::string()));
        // An empty affix matches any text here, unlike the empty needle of containsText.
        return rule.kind == Kind::beginsWith ? text.starts_with(affix) : text.ends_with(affix);
    }
    case Kind::containsBlanks:
    case Kind::notContainsBlanks: {
        // An absent cell and a text of nothing but white space both count as blank.
        const bool blank = zedaridev::trimmedWhiteSpace(textOf(value)).empty();
        return rule.kind == Kind::containsBlanks ? blank : !blank;
    }
    case Kind::containsErrors:
    case Kind::notContainsErrors: {
        const bool error = value != nullptr && value->kind() == CellValue::Kind::error;
        return rule.kind == Kind::containsErrors ? error : !error;
    }
    case Kind::timePeriod:
        // The note is added on each test of such a rule, so one rule over many cells repeats it.
        m_diagnostics.emplace_back(timePeriodNote);
        return false;
    }
    return false;
}

// Gives the calculated values of the block's cells, built on the first call and reused after that.
// Cells without a value are left out, so the size counts values, not the area of the ranges. Later
// changes to the sheet do not show in a list already kept.
const std::vector<CellValue> &ConditionalResolver::blockValues(std::size_t block) {
    ConditionalBlockData &data = blockData(block);
    if (data.values)
        return *data.values;
    std::vector<CellValue> values;
    const zedaridev::Table &table =
        m_workbook.sheets[static_cast<std::size_t>(m_index)].primaryTable();
    // An index past the last block yields no ranges and so an empty list.
    const std::vector<zedaridev::CellRange> ranges =
        block < m_blocks.size() ? m_blocks[block].formatting->ranges.sortedRanges()
                                : std::vector<zedaridev::CellRange>{};
    // Stored addresses of every range, merged into row-major order with each cell once.
    std::vector<zedaridev::CellRef> addresses;
    zedaridev::Table::CellFinger finger;
    for (const zedaridev::CellRange &range : ranges)
        table.forEachStoredCell(
            range, finger, [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &) {
                addresses.emplace_back(row, column);
            });
    // Overlapping ranges such as A1:B2 and B2:C3 both report B2, which would distort averages and
    // make a value its own duplicate. std::unique removes only neighbours, so the sort has to come
    // first. A single range needs neither step.
    if (ranges.size() > 1) {
        std::sort(addresses.begin(), addresses.end());
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    }
    values.reserve(addresses.size());
    for (const zedaridev::CellRef &cell : addresses)
        if (std::optional<CellValue> value = m_calculation.value(cell.row, cell.column, m_index))
            values.push_back(std::move(*value));
    data.values = std::move(values);
    return *data.values;
}

// The block's numbers in ascending order. threshold and the top10 test read the smallest and
// largest from the two ends and index by rank, so the order must be kept.
const std::vector<double> &ConditionalResolver::blockNumbers(std::size_t block) {
    ConditionalBlockData &data = blockData(block);
    if (data.sortedNumbers)
        return *data.sortedNumbers;
    std::vector<double> numbers;
    for (const CellValue &value : blockValues(block))
        if (const std::optional<double> number = value.doubleValue())
            numbers.push_back(*number);
    std::sort(numbers.begin(), numbers.end());
    blockData(block).sortedNumbers = std::move(numbers);
    return *blockData(block).sortedNumbers;
}

// The text passed in must already be case-folded, since the keys are; an unfolded one could miss
// its entry. A text the block does not hold counts as 0.
std::size_t ConditionalResolver::foldedTextCount(std::size_t block, const std::string &foldedText) {
    ConditionalBlockData &data = blockData(block);
    if (!data.foldedTextCounts) {
        std::unordered_map<std::string, std::size_t> counts;
        for (const CellValue &value : blockValues(block))
            ++counts[zedaridev::caseFolded(value.displayText())];
        data.foldedTextCounts = std::move(counts);
    }
    const auto found = data.foldedTextCounts->find(foldedText);
    return found == data.foldedTextCounts->end() ? 0 : found->second;
}

// Mean and standard deviation of the block's numbers. For an empty block only the count of 0 is
// meaningful, so callers must check it before using the other figures.
const ConditionalBlockData::Spread &ConditionalResolver::spread(std::size_t block) {
    ConditionalBlockData &data = blockData(block);
    if (data.spread)
        return *data.spread;
    std::vector<double> numbers;
    for (const CellValue &value : blockValues(block))
        if (const std::optional<double> number = value.doubleValue())
            numbers.push_back(*number);
    ConditionalBlockData::Spread figures;
    figures.count = numbers.size();
    if (!numbers.empty()) {
        const auto n = static_cast<double>(numbers.size());
        double sum = 0;
        for (const double x : numbers)
            sum += x;
        figures.mean = sum / n;
        double squares = 0;
        for (const double x : numbers)
            squares += (x - figures.mean) * (x - figures.mean);
        // Dividing by n gives the deviation of the whole population, not of a sample. For 2, 4, 4,
        // 4, 5, 5, 7, 9 the mean is 5, the squares add up to 32 and the deviation is the root of
        // 32 / 8, which is 2.
        figures.deviation = std::sqrt(squares / n);
    }
    data.spread = figures;
    return *data.spread;
}

// Turns a stored threshold into a number on the scale of the block. The numbers must be sorted
// ascending, as blockNumbers returns them. With no numbers, minimum and maximum are 0.
double ConditionalResolver::threshold(const ConditionalValue &value,
                                      std::span<const double> numbers,
                                      std::optional<zedaridev::CellRef> at) {
    const double minimum = numbers.empty() ? 0 : numbers.front();
    const double maximum = numbers.empty() ? 0 : numbers.back();
    // The same text serves as a number or as a formula, depending on the kind. Missing text stands
    // for "0", and text that does not parse as a number also gives 0.
    const std::string_view text = value.value ? std::string_view(*value.value) : "0";
    const double p = zedaridev::parseDouble(text).value_or(0);
    switch (value.kind) {
    case ConditionalValue::Kind::num:
        return p;
    case ConditionalValue::Kind::percent:
        // A percentage of the distance from minimum to maximum, not a rank: 25 percent between 10
        // and 50 is 20.
        return minimum + (maximum - minimum) * p / 100;
    case ConditionalValue::Kind::max:
        return maximum;
    case ConditionalValue::Kind::min:
        return minimum;
    // The formula is not moved to the cell being drawn. apply passes the block's anchor as the
    // current cell, so the cells of a block share one threshold. A failed evaluation or a result
    // without a number gives 0.
    case ConditionalValue::Kind::formula: {
        const std::optional<CellValue> result =
            m_calculation.evaluate(parsedFormula(text).formula(), m_index, at);
        return result ? result->doubleValue().value_or(0) : 0;
    }
    case ConditionalValue::Kind::percentile: {
        if (numbers.empty())
            return 0;
        // Interpolates between neighbouring ranks. For 10, 20, 30, 40 and the 50th percentile, q
        // is 0.5 * 3 = 1.5, so the result lies halfway between numbers[1] and numbers[2], at 25.
        // Keeping the share within 0...1 keeps both indices in range; a NaN would pass through the
        // clamp, so it is replaced by 1, the maximum.
        const double share = std::isnan(p) ? 1 : std::clamp(p / 100, 0.0, 1.0);
        const double q = share * static_cast<double>(numbers.size() - 1);
        const auto lo = static_cast<std::size_t>(std::floor(q));
        const auto hi = static_cast<std::size_t>(std::ceil(q));
        return numbers[lo] + (q - static_cast<double>(lo)) * (numbers[hi] - numbers[lo]);
    }
    }
    return 0;
}

// Looks a formula up by its exact text and parses it on first use only, since the same rule is
// tested for many cells. The entry is shared by all rules with that text, whatever their anchors,
// because the offset is supplied later, in the call to moved.
zedaridev::PlannedReferenceMove &ConditionalResolver::parsedFormula(std::string_view text) {
    const std::string key(text);
    auto found = m_formulas.find(key);
    if (found == m_formulas.end())
        found = m_formulas
                    .emplace(key, zedaridev::PlannedReferenceMove(
                                      zedaridev::FormulaParser::parseOrKeep(
                                          text, zedaridev::SheetFormat::xlsx),
                                      zedaridev::ReferenceMove::conditionalFormat()))
                    .first;
    return found->second;
}

// Evaluates a rule's formula as if it were written for this cell. With the anchor at B2 and the
// cell at B5 the offset is three rows and no columns, so a relative A2 is read as A5.
std::optional<CellValue> ConditionalResolver::evaluateRuleFormula(std::string_view text,
                                                                  std::int64_t row,
                                                                  std::int64_t column,
                                                                  std::int64_t anchorRow,
                                                                  std::int64_t anchorColumn) {
    const zedaridev::FormulaExpr moved =
        parsedFormula(text).moved(row - anchorRow, column - anchorColumn);
    // A rule is written for the cells it formats, so the cell is the formula's current cell:
    // ROW(), COLUMN() and implicit intersection read it as a formula in that cell would.
    std::optional<CellValue> result =
        m_calculation.evaluate(moved, m_index, zedaridev::CellRef(row, column));
    // A missing result and a #NAME? error both leave a note; other errors are ordinary results and
    // leave none. The result is returned either way, so callers must still handle nullopt and
    // error values.
    if (!result || (result->kind() == CellValue::Kind::error && result->textView() == "#NAME?"))
        m_diagnostics.push_back(std::string(formulaNotePrefix) + std::string(text));
    return result;
}

// Shifts an expression directly, without the cache. It uses the same conditionalFormat() move as
// parsedFormula, and the two must agree for a formula to shift alike on both paths.
zedaridev::FormulaExpr ConditionalResolver::offsetFormula(const zedaridev::FormulaExpr &expression,
                                                          std::int64_t rows, std::int64_t columns) {
    return zedaridev::moveReferences(expression, rows, columns,
                                     zedaridev::ReferenceMove::conditionalFormat());
}

} // namespace excellayout
