/*
 * Tests what conditional formatting rules do to a cell: the fill and font they add, data bars,
 * icons, and the notes the resolver keeps about what it can't show exactly. The helper `Pass`
 * builds a one-sheet workbook, opens a calculation session over it and sets a resolver on both.
 * Some tests ask for a cell's finished decoration, while others call the resolver's steps
 * directly: matching one rule, reading a threshold, moving a formula, or listing a block's values.
 * Where a table checks decorations or matches, every case gets its own `Pass`, so notes and
 * calculated cells can't carry over to the next case.
 */
#include "ExcelLayout/ConditionalResolver.h"

#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/features/ConditionalFormatting.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Theme.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using excelengine::FormulaEvaluator;
using excellayout::ConditionalDecoration;
using excellayout::ConditionalResolver;
using zedaridev::CellRange;
using zedaridev::CellValue;
using zedaridev::Color;
using zedaridev::ConditionalFormatting;
using zedaridev::ConditionalValue;
using zedaridev::DifferentialStyle;
using Rule = zedaridev::ConditionalFormattingRule;
using Kind = Rule::Kind;
using Operator = Rule::Operator;

// Every session gets this same constant instead of the clock, so the moment of the test run has no
// influence on a calculation.
constexpr zedaridev::AbsoluteTime fixedDate{1'700'000'000};

// Only the kind and priority vary; the remaining settings are empty or fixed. Tests that need
// more, such as the text of a text rule, set it on the returned rule. `stopIfTrue` can be changed
// in the same way, since rules are plain values here.
Rule bareRule(Kind kind, std::int64_t priority = 1) {
    return Rule(kind, priority, false, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, false, false, true, false, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt);
}

// The colour is passed as the fill, with no second colour. It comes back through `fillText` with
// the same eight digits, so tests can compare the two strings directly.
DifferentialStyle fillOf(std::string_view hex) {
    return DifferentialStyle::fromColors(Color::rgb(std::string(hex)), std::nullopt);
}

// One sheet holding the given values in column A from row 1 (none leaves a cell empty), extra
// cells, and the blocks; a session over it and a resolver for the pass.
class Pass {
public:
    // The blocks are moved through to the sheet. The constructor then hands the finished workbook
    // to the session, and both of them to the resolver, so rules are tested against the same cells
    // that `session()` reads.
    Pass(const std::vector<std::optional<CellValue>> &column,
         std::vector<ConditionalFormatting> blocks,
         const std::vector<std::pair<zedaridev::CellRef, CellValue>> &extra = {})
        : m_workbook(makeWorkbook(column, std::move(blocks), extra))
        , m_session(m_workbook, fixedDate)
        , m_resolver(m_workbook, 0, zedaridev::Theme::defaultTheme(), m_session) {}

    // Notes pile up in the resolver for as long as the `Pass` lives, so read them after the
    // decorations that should cause them. Tests also use this to call single steps such as
    // `ruleMatches`.
    ConditionalResolver &resolver() { return m_resolver; }
    FormulaEvaluator::Session &session() { return m_session; }

    // The decoration of a cell with its calculated value and the default style.
    ConditionalDecoration at(std::int64_t row, std::int64_t column = 1) {
        // An empty cell gives no value, and the resolver is then passed a null pointer. Otherwise
        // the pointer refers to this local, which outlives the call. Reading the value may itself
        // calculate cells, so a test that counts calculations should use `of` instead.
        const std::optional<CellValue> value = m_session.value(row, column, 0);
        return m_resolver.decoration(row, column, value ? &*value : nullptr,
                                     zedaridev::CellStyle::defaultStyle());
    }
    // The decoration of a value given directly, as the layout passes it.
    ConditionalDecoration of(const std::optional<CellValue> &value, std::int64_t row = 1) {
        // Nothing is read from the session here, so any calculation during this call comes from
        // testing the rules. The column is fixed at 1; only the row can be chosen.
        return m_resolver.decoration(row, 1, value ? &*value : nullptr,
                                     zedaridev::CellStyle::defaultStyle());
    }

private:
    // Static because it runs while `m_workbook`, the first member, is still being initialised: no
    // member may be used yet.
    static zedaridev::Workbook
    makeWorkbook(const std::vector<std::optional<CellValue>> &column,
                 std::vector<ConditionalFormatting> blocks,
                 const std::vector<std::pair<zedaridev::CellRef, CellValue>> &extra) {
        zedaridev::Sheet sheet("Sheet1");
        // Index 0 goes to row 1. A missing entry is skipped rather than stored as empty text, so
        // the cell really has no value and reaches the resolver as null.
        for (std::size_t i = 0; i < column.size(); ++i)
            if (column[i])
                sheet.setValue(*column[i], static_cast<std::int64_t>(i) + 1, 1);
        // Extra cells carry their own row and column, so they can lie outside column A, such as B3
        // or Z1. They are written after the column.
        for (const auto &[cell, value] : extra)
            sheet.setValue(value, cell.row, cell.column);
        sheet.conditionalFormatting.write() = std::move(blocks);
        return zedaridev::Workbook({sheet});
    }

    // The order of these three members matters: C++ initialises them as declared. The session
    // needs a finished workbook and the resolver needs both, so moving one up would hand an
    // unconstructed object to another.
    zedaridev::Workbook m_workbook;
    FormulaEvaluator::Session m_session;
    ConditionalResolver m_resolver;
};

// The result of parsing is used without a check, so `ranges` must be valid. Several ranges are
// separated by a space, as in "A1:A3 A2:B2".
ConditionalFormatting block(std::string_view ranges, std::vector<Rule> rules) {
    return *ConditionalFormatting::parse(ranges, std::move(rules), false);
}

// Fills a column without gaps: the first number lands in row 1, the second in row 2. A test that
// needs an empty cell or text has to build its column itself.
std::vector<std::optional<CellValue>> numbers(std::initializer_list<double> values) {
    std::vector<std::optional<CellValue>> column;
    for (const double value : values)
        column.emplace_back(CellValue(value));
    return column;
}

// Gives the foreground colour of a pattern fill, which is where a plain coloured cell keeps its
// colour. The result is empty in three cases: no pattern fill, no foreground colour, or a colour
// that isn't stored as RGB. An empty result therefore doesn't prove that the fill is the default
// one.
std::optional<std::string> fillText(const ConditionalDecoration &decoration) {
    const auto *pattern = decoration.style.fill.patternFill();
    if (pattern == nullptr || !pattern->foregroundColor)
        return std::nullopt;
    const auto *rgb = pattern->foregroundColor->asRgb();
    return rgb != nullptr ? std::optional<std::string>(rgb->text) : std::nullopt;
}

// Compares the whole text, so a changed word or full stop in a note makes this false. It doesn't
// tell how often the note occurs; tests that care compare the full list.
bool hasNote(ConditionalResolver &resolver, std::string_view note) {
    const auto &notes = resolver.diagnostics();
    return std::find(notes.begin(), notes.end(), note) != notes.end();
}

TEST(ConditionalResolverColorScale, MixesTheColoursOfTheSegment) {
    struct Case {
        std::string_view name;
        std::vector<ConditionalValue> values;
        std::vector<Color> colors;
        double value;
        std::string expected;
    };
    // The eight digits are alpha, red, green and blue. Alpha is FF in all three colours, so it
    // stays FF in every mix and only the last six digits change.
    const Color white = Color::rgb("FFFFFFFF");
    const Color red = Color::rgb("FFFF0000");
    const Color green = Color::rgb("FF00FF00");
    const auto num = [](std::string text) { return ConditionalValue::number(std::move(text)); };
    // A value's place between two thresholds sets the mix. 50 in 0 to 100 is halfway, so green and
    // blue fall from 255 to 127. Values outside are held at the ends: -5 stays white, 120 stays
    // red. Equal thresholds leave no width to divide by and give the halfway mix, even for 10
    // against 50. With three colours only the enclosing segment counts: 75 is halfway from 50 to
    // 100, so green and red mix to 7F7F00.
    const Case cases[] = {
        // 127.5 is cut to 127 (7F).
        {"midpoint", {num("0"), num("100")}, {white, red}, 50, "FFFF7F7F"},
        {"below the lower threshold", {num("0"), num("100")}, {white, red}, -5, "FFFFFFFF"},
        {"above the upper threshold", {num("0"), num("100")}, {white, red}, 120, "FFFF0000"},
        {"equal thresholds", {num("50"), num("50")}, {white, red}, 10, "FFFF7F7F"},
        {"three colours at the middle",
         {num("0"), num("50"), num("100")},
         {white, green, red},
         50,
         "FF00FF00"},
        {"three colours, upper segment",
         {num("0"), num("50"), num("100")},
         {white, green, red},
         75,
         "FF7F7F00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(numbers({c.value}),
                  {block("A1:A5", {Rule::colorScaleRule(c.values, c.colors, 1)})});
        EXPECT_EQ(fillText(pass.at(1)), c.expected);
    }
}

// Two thresholds with a single colour leave one end without a colour. Such a rule must leave the
// default fill untouched rather than colour the cell with what it has.
TEST(ConditionalResolverColorScale, AddsNoFillWhenColoursAndValuesDisagree) {
    Pass pass(numbers({5}),
              {block("A1", {Rule::colorScaleRule({ConditionalValue::min(), ConditionalValue::max()},
                                                 {Color::rgb("FFFF0000")}, 1)})});
    EXPECT_EQ(pass.at(1).style.fill, zedaridev::CellStyle::defaultStyle().fill);
}

TEST(ConditionalResolverDataBar, ScalesTheBarAndColoursNegativeValues) {
    // The bar always runs from 0 to 10, so a value of 5 is half. The fixed limits also keep the
    // result independent of the other cells in the block.
    const auto bar = [](std::optional<Color> negative, bool showsValue) {
        zedaridev::DataBar dataBar(
            Color::rgb("FF638EC6"),
            {.minimum = ConditionalValue::number("0"), .maximum = ConditionalValue::number("10")},
            std::nullopt, std::nullopt, showsValue);
        dataBar.negativeColor = std::move(negative);
        return Rule::dataBarRule(dataBar, 1);
    };
    struct Case {
        std::string_view name;
        double value;
        std::optional<Color> negative;
        double fraction;
        std::string color;
        bool note;
    };
    // The bar never shrinks to nothing or fills the cell: 0 gives 0.1 and 10 gives 0.9, while 5
    // gives exactly 0.5. A negative value such as -3 gets the shortest bar, in the rule's own
    // negative colour or else in EF5350, and adds a note. Expected colours have six digits because
    // alpha is dropped.
    const Case cases[] = {
        {"zero", 0, std::nullopt, 0.1, "638EC6", false},
        {"half", 5, std::nullopt, 0.5, "638EC6", false},
        {"full", 10, std::nullopt, 0.9, "638EC6", false},
        {"negative, default colour", -3, std::nullopt, 0.1, "EF5350", true},
        {"negative, own colour", -3, Color::rgb("FF00FF00"), 0.1, "00FF00", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(numbers({c.value}), {block("A1:A3", {bar(c.negative, true)})});
        const ConditionalDecoration decoration = pass.at(1);
        // The bar is dereferenced below, so a missing one has to end the test here instead of
        // merely being recorded as a failure.
        ASSERT_TRUE(decoration.dataBar);
        EXPECT_NEAR(decoration.dataBar->fraction, c.fraction, 1e-12);
        EXPECT_EQ(decoration.dataBar->color, excelmodel::ExcelColor::fromHex(c.color));
        EXPECT_FALSE(decoration.hidesValue);
        EXPECT_EQ(hasNote(pass.resolver(), "Negative data bars use a proportional preview; "
                                           "original axis settings are preserved."),
                  c.note);
    }
    // With `showsValue` off the cell must show the bar alone, so its text is hidden. The value is
    // still needed to size the bar.
    Pass hidden(numbers({4}), {block("A1", {bar(std::nullopt, false)})});
    EXPECT_TRUE(hidden.at(1).hidesValue);
}

TEST(ConditionalResolverIconSet, PicksTheGlyphByPosition) {
    const auto num = [](std::string text) { return ConditionalValue::number(std::move(text)); };
    const auto set = [&](std::string name, std::vector<ConditionalValue> values, bool reverse) {
        return zedaridev::IconSet(std::move(name), std::move(values), true, true, reverse);
    };
    // Thresholds are plain numbers, not percentages, so a value's position is the index of the
    // highest threshold it reaches. 40 reaches 0 and 33 but not 67, which is position 1.
    const std::vector<ConditionalValue> three = {num("0"), num("33"), num("67")};
    const std::vector<ConditionalValue> five = {num("0"), num("20"), num("40"), num("60"),
                                                num("80")};
    struct Case {
        std::string_view name;
        zedaridev::IconSet iconSet;
        double value;
        std::string_view icon;
        bool note;
    };
    // The icon list asks for a flag, but the expected glyph is still the green light of the named
    // set, together with the note that artwork is approximated.
    zedaridev::IconSet custom = set("3TrafficLights1", three, false);
    custom.customIcons = std::vector<zedaridev::IconSet::Icon>{{"3Flags", 0}};
    // Position 0 is also the answer for a value below every threshold, such as -10. Reversing
    // counts from the other end: 90 is position 2 of three and becomes 0, the down arrow.
    // Five-arrow sets have only three glyphs to share: position 1 is down, 2 and 3 are both
    // sideways, 4 is up. Those cases therefore expect the note, while three arrows, flags and
    // lights expect none.
    const Case cases[] = {
        {"arrow down", set("3Arrows", three, false), 10, "\u2193", false},
        {"arrow sideways", set("3Arrows", three, false), 40, "\u2192", false},
        {"arrow up", set("3Arrows", three, false), 90, "\u2191", false},
        {"reversed", set("3Arrows", three, true), 90, "\u2193", false},
        {"below every threshold", set("3Arrows", three, false), -10, "\u2193", false},
        {"five icons, position 1", set("5Arrows", five, false), 25, "\u2193", true},
        {"five icons, position 2", set("5Arrows", five, false), 45, "\u2192", true},
        {"five icons, position 3", set("5Arrows", five, false), 65, "\u2192", true},
        {"five icons, position 4", set("5Arrows", five, false), 85, "\u2191", true},
        {"flags", set("3Flags", three, false), 90, "\u2691", false},
        {"lights", set("3TrafficLights1", three, false), 40, "\U0001F7E1", false},
        {"custom icons", custom, 90, "\U0001F7E2", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(numbers({c.value}), {block("A1", {Rule::iconSetRule(c.iconSet, 1)})});
        const ConditionalDecoration decoration = pass.at(1);
        EXPECT_EQ(decoration.icon, std::string(c.icon));
        EXPECT_EQ(
            hasNote(pass.resolver(),
                    "Some icon-set artwork is approximated; original settings are preserved."),
            c.note);
    }
}

TEST(ConditionalResolverOrder, SmallestPriorityDecidesAndStopIfTrueEndsTesting) {
    // Both rules match, and they clash only in the fill. The red fill of priority 1 wins over
    // blue, yet italic from priority 2 is still added because the first rule doesn't set it.
    // Winning is decided for each property, not for the whole style.
    Rule first = Rule::expression("TRUE", fillOf("FFFF0000"), 1);
    first.style->font.emplace();
    first.style->font->bold = true;
    Rule second = Rule::expression("TRUE", fillOf("FF0000FF"), 2);
    second.style->font.emplace();
    second.style->font->italic = true;
    {
        // Listed in the other order: priority, not position, decides.
        Pass pass(numbers({1}), {block("A1", {second, first})});
        const ConditionalDecoration decoration = pass.at(1);
        EXPECT_EQ(fillText(decoration), "FFFF0000");
        EXPECT_TRUE(decoration.style.font.bold);
        EXPECT_TRUE(decoration.style.font.italic);
    }
    // Later rules that would leave a trace when tested: a note, and the calculation of Z1.
    const std::vector<std::pair<zedaridev::CellRef, CellValue>> formulaCell = {
        {{1, 26}, CellValue::formula("1+1", zedaridev::SheetFormat::xlsx)}};
    // Two probes follow the first rule. Testing the time-period rule adds a note, and testing
    // `Z1>0` makes the session calculate Z1. If both traces are absent, neither rule was tested.
    const Rule timePeriod = bareRule(Kind::timePeriod, 2);
    const Rule counting = Rule::expression("Z1>0", fillOf("FF0000FF"), 3);
    for (const bool stops : {false, true}) {
        SCOPED_TRACE(stops ? "stopIfTrue" : "no stop");
        // The block receives a copy of the rule, so the flag has to be set before each `Pass` is
        // built.
        first.stopIfTrue = stops;
        Pass pass(numbers({1}), {block("A1", {first, timePeriod, counting})}, formulaCell);
        // The value is read before the counter, so calculating A1 itself isn't counted. Only work
        // done while testing rules can change the number afterwards.
        const std::optional<CellValue> value = pass.session().value(1, 1, 0);
        const std::int64_t before = pass.session().evaluatedCells();
        const ConditionalDecoration decoration = pass.of(value);
        EXPECT_EQ(fillText(decoration), "FFFF0000");
        // One expectation covers both rounds: with the stop there must be no note, and without it
        // there must be one. The counter below works the same way, unchanged only when the rule
        // stops.
        EXPECT_EQ(pass.resolver().diagnostics().empty(), stops);
        EXPECT_EQ(pass.session().evaluatedCells() == before, stops);
    }
}

// A differential solid fill colours the cell with its background colour, however the writer
// spelled it; a pattern keeps both its colours.
TEST(ConditionalResolverStyle, DifferentialSolidFillShowsItsBackgroundColour) {
    using PatternType = zedaridev::PatternFill::PatternType;
    const Color pink = Color::rgb("FFFFC7CE");
    const Color blue = Color::rgb("FF0000FF");
    struct Case {
        std::string_view name;
        zedaridev::PatternFill fill;
        std::optional<std::string> expected;
    };
    // The background colour wins for a solid fill and for one with no pattern type, and it moves
    // to the foreground of the resulting style. The foreground is used only when no background is
    // given: blue alone stays blue. With neither colour, no fill colour appears. A real pattern
    // such as `darkGrid` isn't swapped and keeps blue in front.
    const Case cases[] = {
        {"no pattern type, background only", {PatternType::none, std::nullopt, pink}, "FFFFC7CE"},
        {"solid, background only", {PatternType::solid, std::nullopt, pink}, "FFFFC7CE"},
        {"solid, both colours", {PatternType::solid, blue, pink}, "FFFFC7CE"},
        {"solid, foreground only", {PatternType::solid, blue, std::nullopt}, "FF0000FF"},
        {"no pattern and no colour", {PatternType::none, std::nullopt, std::nullopt}, std::nullopt},
        {"a pattern keeps its foreground", {PatternType::darkGrid, blue, pink}, "FF0000FF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DifferentialStyle style;
        style.fill = zedaridev::Fill(c.fill);
        Pass pass(numbers({1}), {block("A1", {Rule::expression("TRUE", style, 1)})});
        const ConditionalDecoration decoration = pass.at(1);
        EXPECT_EQ(fillText(decoration), c.expected);
        // A fill written with no pattern type must come out as solid, or its colour would have no
        // pattern to show in.
        const PatternType shown = c.fill.patternType == PatternType::darkGrid
                                      ? PatternType::darkGrid
                                      : PatternType::solid;
        // Without an expected colour there may be no pattern fill at all, so its type is read only
        // in the other cases.
        if (c.expected) {
            EXPECT_EQ(decoration.style.fill.patternFill()->patternType, shown);
        }
    }
}

// Whether a rule of the kind matches the cell A1 holding `value` in a block A1:A3 over the
// values 1, 2 below it.
struct MatchCase {
    std::string_view name;
    Rule rule;
    // Leaving this out makes A1 truly blank, so the rule is tested with a null value instead of
    // empty text.
    std::optional<CellValue> value;
    bool matches;
};

// Asks the resolver for the bare yes or no of one rule, so styles and rule order play no part.
// That also allows kinds which add no fill, and rules given an empty style. The two numbers below
// A1 give rules that look at the whole block something to compare with.
void expectMatches(const std::vector<MatchCase> &cases) {
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<CellValue>> column = {c.value, CellValue(1.0), CellValue(2.0)};
        Pass pass(column, {block("A1:A3", {c.rule})});
        const std::optional<CellValue> value = pass.session().value(1, 1, 0);
        EXPECT_EQ(pass.resolver().ruleMatches(c.rule, value ? &*value : nullptr, 1, 1, 1, 1, 0),
                  c.matches);
    }
}

TEST(ConditionalResolverMatch, BlankCellAgainstEachKind) {
    // Despite the variable's name the rule looks for cells without "x". A blank cell has no "x",
    // so it matches.
    Rule containsNothing = bareRule(Kind::notContainsText);
    containsNothing.text = "x";
    Rule unique = Rule::duplicateValues({}, true, 1);
    Rule duplicate = Rule::duplicateValues({}, false, 1);
    // A blank cell acts as empty text: it equals `""`, contains no error and no "x". It isn't
    // counted as a value, though, so it is neither unique nor a duplicate, and those two aren't
    // opposites here. Colour scales, data bars and icon sets need a number to place and don't
    // match either.
    expectMatches({
        {"containsBlanks", bareRule(Kind::containsBlanks), std::nullopt, true},
        {"notContainsBlanks", bareRule(Kind::notContainsBlanks), std::nullopt, false},
        {"cellIs equal empty text", Rule::cellIs(Operator::equal, "\"\"", {}, 1), std::nullopt,
         true},
        {"unique", unique, std::nullopt, false},
        {"duplicate", duplicate, std::nullopt, false},
        {"colour scale",
         Rule::colorScaleRule({ConditionalValue::min(), ConditionalValue::max()},
                              {Color::black(), Color::white()}, 1),
         std::nullopt, false},
        {"data bar",
         Rule::dataBarRule(zedaridev::DataBar(Color::black(),
                                              {.minimum = ConditionalValue::min(),
                                               .maximum = ConditionalValue::max()},
                                              std::nullopt, std::nullopt, true),
                           1),
         std::nullopt, false},
        {"icon set", Rule::iconSetRule(zedaridev::IconSet::threeIcons("3Arrows"), 1), std::nullopt,
         false},
        {"notContainsErrors", bareRule(Kind::notContainsErrors), std::nullopt, true},
        {"notContainsText", containsNothing, std::nullopt, true},
    });
}

TEST(ConditionalResolverMatch, ComparesNumbersAsNumbersAndTheRestAsText) {
    // Used to show that a date isn't compared through a serial number. Its serial would be far
    // above 3, yet `greaterThan` 3 is false, while `notEqual` 3 is true.
    const CellValue date = CellValue::date(*zedaridev::CivilDate::fromParts(2024, 3, 1));
    Rule between = Rule::between("1", "5", {}, 1);
    Rule reversed = Rule::between("5", "1", {}, 1);
    Rule textOnlyOperator = Rule::cellIs(Operator::beginsWith, "\"A\"", {}, 1);
    // Text comparison ignores case, so "ABC" equals "abc". Both ends of `between` belong to the
    // range: 5 lies in 1 to 5. The bounds are used as written, so 3 isn't between 5 and 1. A text
    // operator in a cell comparison doesn't match, although "ABC" begins with "A". An expression
    // applies for TRUE, but not for a result of 0 or for text.
    expectMatches({
        {"ABC equals abc", Rule::cellIs(Operator::equal, "\"abc\"", {}, 1), CellValue("ABC"), true},
        {"ABC notEqual abc", Rule::cellIs(Operator::notEqual, "\"abc\"", {}, 1), CellValue("ABC"),
         false},
        {"5 greaterThan 3", Rule::cellIs(Operator::greaterThan, "3", {}, 1), CellValue(5.0), true},
        {"3 greaterThan 3", Rule::cellIs(Operator::greaterThan, "3", {}, 1), CellValue(3.0), false},
        {"date greaterThan 3", Rule::cellIs(Operator::greaterThan, "3", {}, 1), date, false},
        {"date notEqual 3", Rule::cellIs(Operator::notEqual, "3", {}, 1), date, true},
        {"between", between, CellValue(5.0), true},
        {"between, bounds not swapped", reversed, CellValue(3.0), false},
        {"text operator", textOnlyOperator, CellValue("ABC"), false},
        {"expression TRUE", Rule::expression("A1>0", {}, 1), CellValue(4.0), true},
        {"expression zero", Rule::expression("A1*0", {}, 1), CellValue(4.0), false},
        {"expression text", Rule::expression("\"yes\"", {}, 1), CellValue(4.0), false},
    });
}

TEST(ConditionalResolverMatch, TextRules) {
    // The text is optional so that a rule lacking it can be told apart from one with a text to
    // look for.
    const auto withText = [](Kind kind, std::optional<std::string> text) {
        Rule rule = bareRule(kind);
        rule.text = std::move(text);
        return rule;
    };
    const CellValue error = CellValue::error("#DIV/0!");
    // With no text, `beginsWith` matches, as any text begins with nothing, but `containsText`
    // doesn't, and `notContainsText` is its opposite. Finding "STRASSE" in "Hauptstraße" needs
    // case folding, where ß equals ss; plain lower-casing would miss it. Spaces, tabs and line
    // breaks alone count as blank.
    expectMatches({
        {"beginsWith without text", withText(Kind::beginsWith, std::nullopt), CellValue("x"), true},
        {"containsText without text", withText(Kind::containsText, std::nullopt), CellValue("x"),
         false},
        {"notContainsText without text", withText(Kind::notContainsText, std::nullopt),
         CellValue("x"), true},
        {"containsText ignores case", withText(Kind::containsText, "STRASSE"),
         CellValue("Hauptstraße"), true},
        {"beginsWith lower-cases", withText(Kind::beginsWith, "AB"), CellValue("abc"), true},
        {"endsWith", withText(Kind::endsWith, "BC"), CellValue("abc"), true},
        {"endsWith no match", withText(Kind::endsWith, "ab"), CellValue("abc"), false},
        {"blank after trimming", bareRule(Kind::containsBlanks), CellValue(" \n\t"), true},
        {"containsErrors", bareRule(Kind::containsErrors), error, true},
        {"containsErrors on a number", bareRule(Kind::containsErrors), CellValue(1.0), false},
    });
}

TEST(ConditionalResolverMatch, RankAverageAndDuplicates) {
    // Numbers 1 to 10 sit in the rows of the same number, followed by three texts in rows 11 to
    // 13. The texts must stay out of ranks and averages but still count for unique and duplicate
    // values.
    std::vector<std::optional<CellValue>> column;
    for (int i = 1; i <= 10; ++i)
        column.emplace_back(CellValue(static_cast<double>(i)));
    column.emplace_back(CellValue("Apple"));
    column.emplace_back(CellValue("APPLE"));
    column.emplace_back(CellValue("pear"));
    Rule top3 = Rule::top10(3, {}, false, false, 1);
    Rule top25Percent = Rule::top10(25, {}, false, true, 1);
    Rule bottom3 = Rule::top10(3, {}, true, false, 1);
    Rule aboveWithDeviation = Rule::average(true, {}, 1);
    aboveWithDeviation.standardDeviation = 1;
    Rule belowOrEqual = Rule::average(false, {}, 1);
    belowOrEqual.equalAverage = true;
    Rule duplicate = Rule::duplicateValues({}, false, 1);
    Rule unique = Rule::duplicateValues({}, true, 1);
    struct Case {
        std::string_view name;
        // A reference to one of the rules above, so those have to be fully set up and stay alive
        // while the table is used.
        const Rule &rule;
        std::vector<std::int64_t> matchingRows;
    };
    // Text is left out of the mean: 55 divided by 10 numbers is 5.5. No number equals it, so at or
    // below gives 1 to 5. "Apple" and "APPLE" are duplicates of each other, which leaves "pear" as
    // the only unique text.
    const Case cases[] = {
        {"top 3", top3, {8, 9, 10}},
        {"top 25 percent", top25Percent, {8, 9, 10}},
        {"bottom 3", bottom3, {1, 2, 3}},
        // Mean 5.5 and deviation 2.87: above 8.37.
        {"above the mean by a deviation", aboveWithDeviation, {9, 10}},
        {"at or below the mean", belowOrEqual, {1, 2, 3, 4, 5}},
        {"duplicates ignore case", duplicate, {11, 12}},
        {"unique", unique, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(column, {block("A1:A13", {c.rule})});
        std::vector<std::int64_t> matching;
        // One resolver answers for all 13 rows, each time with the same rule and block. Rows are
        // tested in ascending order, so the expected lists must be ascending too.
        for (std::int64_t row = 1; row <= 13; ++row) {
            const std::optional<CellValue> value = pass.session().value(row, 1, 0);
            if (pass.resolver().ruleMatches(c.rule, value ? &*value : nullptr, row, 1, 1, 1, 0))
                matching.push_back(row);
        }
        EXPECT_EQ(matching, c.matchingRows);
    }
}

TEST(ConditionalResolverFormula, MovesRelativeReferencesFromTheAnchor) {
    struct Case {
        std::string_view name;
        std::string_view formula;
        std::int64_t rows;
        std::int64_t columns;
        std::string expected;
    };
    // Only parts without `$` move: two rows down and one column right turn `$A1+A$1` into
    // `$A3+B$1`. A part that would leave the sheet becomes `#REF!`, as when row 1 moves up by one.
    // A range is lost as a whole if one corner falls off: `A1:B2` moved left would still have a
    // valid second corner, but becomes `#REF!`. Whole rows move like cells, so `2:2` plus 3 is
    // `5:5`.
    const Case cases[] = {
        {"relative", "A1>0", 2, 1, "B3>0"},
        {"absolute", "$A$1>0", 2, 1, "$A$1>0"},
        {"mixed", "$A1+A$1", 2, 1, "$A3+B$1"},
        {"above row 1", "A1>0", -1, 0, "#REF!>0"},
        {"left of column A", "SUM(A1:B2)", 0, -1, "SUM(#REF!)"},
        {"whole column off the sheet", "SUM(A:A)", 0, -1, "SUM(#REF!)"},
        {"whole row", "SUM(2:2)", 3, 0, "SUM(5:5)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The move works on the parsed formula alone, so no workbook or session is needed. The
        // result is written back as text to compare it.
        const zedaridev::FormulaExpr moved = ConditionalResolver::offsetFormula(
            zedaridev::FormulaParser::parseOrKeep(c.formula, zedaridev::SheetFormat::xlsx), c.rows,
            c.columns);
        EXPECT_EQ(moved.text(zedaridev::SheetFormat::xlsx), c.expected);
    }
}

TEST(ConditionalResolverFormula, EvaluatesForTheCellAndNotesFailures) {
    // A1 holds 0 and B3 holds 5: the rule A1>0 of a block anchored at A1 is B3>0 at B3.
    const std::vector<std::pair<zedaridev::CellRef, CellValue>> extra = {{{3, 2}, CellValue(5.0)}};
    Pass pass(numbers({0}), {block("A1:C3", {Rule::expression("A1>0", fillOf("FFFF0000"), 1)})},
              extra);
    EXPECT_EQ(fillText(pass.at(3, 2)), "FFFF0000");
    EXPECT_EQ(fillText(pass.at(1, 1)), std::nullopt);
    // A rule that simply doesn't apply, as at A1, isn't a failure and leaves no note.
    EXPECT_TRUE(pass.resolver().diagnostics().empty());

    // Only the note matters here, not the result. The list was empty just before, so the full
    // comparison below shows that a failing formula adds exactly one note, ending with its own
    // text.
    const std::optional<CellValue> unknown =
        pass.resolver().evaluateRuleFormula("NOSUCHFUNCTION(1)", 1, 1, 1, 1);
    EXPECT_EQ(pass.resolver().diagnostics(),
              std::vector<std::string>{"A conditional-format formula is preserved but cannot be "
                                       "evaluated: NOSUCHFUNCTION(1)"});
}

TEST(ConditionalResolverFormula, FormattedCellIsTheCurrentCell) {
    // Column A holds 5, 1, 4, 2, 6, 3, 8, 0; each rule colours its block red where it applies.
    // The expected cells are those LibreOffice colours red in the same workbook. Before the fix
    // rules had no current cell: ROW() and COLUMN() gave "#VALUE!", and a range stood for its
    // first cell in every row.
    const DifferentialStyle red = fillOf("FFFF0000");
    struct Case {
        std::string_view name;
        std::string_view ranges;
        Rule rule;
        std::vector<std::string> coloured;
    };
    // Within a row, `$A$1:$A$8` usually stands for that row's cell alone, so `SUM` gives 0 or 1
    // and never 3. `SUMPRODUCT` reads all eight and counts 5, 6 and 8, so every row matches. In
    // the `between` case row 5 tests 6 against 3 to 6 and matches; row 6 tests 3 against 4 to 7
    // and doesn't. For the colour scale, 6 in A5 is above the shared upper threshold 5; thresholds
    // taken at A5 itself would be 6 and 7 and leave it white.
    const Case cases[] = {
        {"banding from row 3",
         "B3:B8",
         Rule::expression("MOD(ROW(),2)=0", red, 1),
         {"B4", "B6", "B8"}},
        {"one row", "A1:C5", Rule::expression("ROW()=3", red, 1), {"A3", "B3", "C3"}},
        {"one column", "C2:G3", Rule::expression("COLUMN()=5", red, 1), {"E2", "E3"}},
        {"OFFSET down by the row",
         "B1:B8",
         Rule::expression("OFFSET($A$1,ROW()-1,0)>4", red, 1),
         {"B1", "B5", "B7"}},
        {"INDEX at the row",
         "C1:C8",
         Rule::expression("INDEX($A$1:$A$8,ROW())<3", red, 1),
         {"C2", "C4", "C8"}},
        {"INDIRECT of the row",
         "D1:D8",
         Rule::expression("INDIRECT(\"A\"&ROW())=4", red, 1),
         {"D3"}},
        {"cell is greater than its row",
         "A1:A8",
         Rule::cellIs(Operator::greaterThan, "ROW()", red, 1),
         {"A1", "A3", "A5", "A7"}},
        {"between rows around it",
         "A1:A8",
         Rule::between("ROW()-2", "ROW()+1", red, 1),
         {"A2", "A3", "A4", "A5", "A7"}},
        {"range intersected at the row",
         "E1:E8",
         Rule::expression("$A$1:$A$8>4", red, 1),
         {"E1", "E5", "E7"}},
        {"SUM of an intersected range",
         "F1:F8",
         Rule::expression("SUM(($A$1:$A$8>4)*1)=3", red, 1),
         {}},
        {"SUMPRODUCT reads its range whole",
         "G1:G8",
         Rule::expression("SUMPRODUCT(($A$1:$A$8>4)*1)=3", red, 1),
         {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8"}},
        {"relative reference and row",
         "B2:B8",
         Rule::expression("A2>ROW()", red, 1),
         {"B3", "B5", "B7"}},
        // One pair of thresholds serves the block: 4 and 5, at its anchor A3.
        {"colour scale thresholds at the anchor",
         "A3:A8",
         Rule::colorScaleRule({ConditionalValue(ConditionalValue::Kind::formula, "ROW()+1", true),
                               ConditionalValue(ConditionalValue::Kind::formula, "ROW()+2", true)},
                              {Color::rgb("FFFFFFFF"), Color::rgb("FFFF0000")}, 1),
         {"A5", "A7"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass(numbers({5, 1, 4, 2, 6, 3, 8, 0}), {block(c.ranges, {c.rule})});
        std::vector<std::string> coloured;
        // The scan covers A1 to H8, more than any of the blocks, so colour outside a block would
        // also fail. It goes row by row, which fixes the order of the expected names: A3, B3, C3.
        for (std::int64_t row = 1; row <= 8; ++row)
            for (std::int64_t column = 1; column <= 8; ++column)
                if (fillText(pass.at(row, column)) == "FFFF0000")
                    coloured.push_back(zedaridev::CellRef(row, column).description());
        EXPECT_EQ(coloured, c.coloured);
        // Some cells are expected to stay plain. Without this check, a formula that couldn't be
        // evaluated would look the same as one that was false.
        EXPECT_TRUE(pass.resolver().diagnostics().empty());
    }
}

TEST(ConditionalResolverNotes, TimePeriodNeverMatchesAndNotesEachTest) {
    Pass pass(numbers({1, 2}), {block("A1:A2", {bareRule(Kind::timePeriod)})});
    EXPECT_FALSE(pass.at(1).style.fill != zedaridev::CellStyle::defaultStyle().fill);
    // Called only for the note it adds. The list then holds the same text twice, once for each
    // tested cell: repeated notes aren't merged.
    pass.at(2);
    EXPECT_EQ(pass.resolver().diagnostics(),
              std::vector<std::string>(
                  2, "Relative-date conditional formatting is preserved but not rendered."));
}

TEST(ConditionalResolverBlock, ValuesAreRowMajorWithEachCellOnce) {
    // Ranges A1:A3 and A2:B2 overlap at A2.
    const std::vector<std::pair<zedaridev::CellRef, CellValue>> extra = {{{2, 2}, CellValue("b2")}};
    Pass pass({CellValue("a1"), CellValue("a2"), CellValue("a3")},
              {block("A1:A3 A2:B2", {bareRule(Kind::containsBlanks)})}, extra);
    std::vector<std::string> texts;
    // The order follows the sheet, not the ranges: b2 comes before a3 although its range is listed
    // second. A2 lies in both ranges but appears once; counting it twice would distort averages
    // and make it its own duplicate.
    for (const CellValue &value : pass.resolver().blockValues(0))
        texts.push_back(value.displayText());
    EXPECT_EQ(texts, (std::vector<std::string>{"a1", "a2", "b2", "a3"}));
}

TEST(ConditionalResolverThreshold, ReadsEachKind) {
    // No block is needed, since `threshold` gets its numbers as an argument instead of collecting
    // them from the sheet.
    Pass pass(numbers({1}), {});
    const std::vector<double> values = {1, 2, 3, 4, 5};
    struct Case {
        std::string_view name;
        ConditionalValue value;
        double expected;
    };
    // Percent measures the span: half of 1 to 5 is 1 + 0.5 * 4 = 3. Percentile measures the
    // position in the list: 30 gives 0.3 * 4 = 1.2, so a fifth of the way from 2 to 3, or 2.2. 150
    // is held at the last value. A number must be readable as a whole, so "2.5x" counts as 0 and
    // not 2.5; a missing number and a formula giving text are 0 as well.
    const Case cases[] = {
        {"num", ConditionalValue::number("2.5"), 2.5},
        {"num unreadable", ConditionalValue::number("2.5x"), 0},
        {"num absent", ConditionalValue(ConditionalValue::Kind::num, std::nullopt, true), 0},
        {"percent", ConditionalValue::percent(50), 3},
        {"min", ConditionalValue::min(), 1},
        {"max", ConditionalValue::max(), 5},
        {"percentile 25", ConditionalValue::percentile(25), 2},
        {"percentile 30", ConditionalValue::percentile(30), 2.2},
        {"percentile above 100", ConditionalValue::percentile(150), 5},
        {"formula", ConditionalValue(ConditionalValue::Kind::formula, "2*3", true), 6},
        {"formula text", ConditionalValue(ConditionalValue::Kind::formula, "\"a\"", true), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(pass.resolver().threshold(c.value, values), c.expected, 1e-12);
    }
    // With no values there is no position to look up, and the answer must be 0 instead of a read
    // from an empty list.
    EXPECT_EQ(pass.resolver().threshold(ConditionalValue::percentile(50), {}), 0);
}

} // namespace
