/*
 * Checks conditional-format thresholds and the colour scales, data bars and icon sets built on
 * them, mostly by comparing whole objects. A factory's result is held against the same object
 * spelt out through the full constructor, so the tests lean on equality covering the fields. The
 * data-bar and icon-set tests then take a baseline, change copies of it and expect each copy to
 * differ, in places by hash as well. The static assertions run during compilation, so breaking
 * their rule stops the build instead of failing a test.
 */
#include "ZedarIdev/features/ColorScale.h"
#include "ZedarIdev/features/DataBar.h"
#include "ZedarIdev/features/IconSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <type_traits>

using namespace zedaridev;

namespace {

using ValueKind = ConditionalValue::Kind;

// A data bar's thresholds can only be named: a positional pair, which would compile just as
// well with the ends swapped, is refused.
template <typename... Arguments>
concept BracedThresholds = requires(Arguments... arguments) {
    // Naming the type inside a requires-expression turns a refused initialisation into false
    // instead of a compile error, which lets the assertion below test for it.
    DataBar::Thresholds{arguments...};
};
static_assert(!BracedThresholds<ConditionalValue, ConditionalValue>);
// Parentheses need their own check: since C++20 an aggregate can also be initialised from a
// parenthesised list, so refusing braces alone would not prove that this form is refused.
static_assert(!std::is_constructible_v<DataBar::Thresholds, ConditionalValue, ConditionalValue>);

// Baseline for the data-bar test. It sets just the constructor's own arguments, and the lengths
// and hidden value differ from what the table rows later assign, so each row is a real change.
DataBar plainBar() {
    return DataBar(Color::rgb("FF5A8AC6"),
                   {.minimum = ConditionalValue::number("0"), .maximum = ConditionalValue::max()},
                   10, 90, false);
}

} // namespace

TEST(ConditionalValue, FactoriesAndSharedThresholds) {
    struct Case {
        std::string_view name;
        ConditionalValue made;
        ConditionalValue expected;
    };
    // The expected side spells out kind, text and inclusive flag, so one comparison checks all
    // three. Integers arrive as decimal text (33 becomes "33"), while number() keeps its text
    // untouched: going through a floating-point value would lose the last zero of "1.50".
    const Case cases[] = {
        {"percent", ConditionalValue::percent(33),
         ConditionalValue(ValueKind::percent, "33", true)},
        {"negative percent", ConditionalValue::percent(-5),
         ConditionalValue(ValueKind::percent, "-5", true)},
        {"percentile", ConditionalValue::percentile(90),
         ConditionalValue(ValueKind::percentile, "90", true)},
        {"number kept as text", ConditionalValue::number("1.50"),
         ConditionalValue(ValueKind::num, "1.50", true)},
        {"lowest", ConditionalValue::min(), ConditionalValue(ValueKind::min, std::nullopt, true)},
        {"highest", ConditionalValue::max(), ConditionalValue(ValueKind::max, std::nullopt, true)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.made, c.expected) << c.name;

    // Value compared as text, absent apart from empty, and the inclusive flag counts.
    EXPECT_NE(ConditionalValue::number("1.50"), ConditionalValue::number("1.5"));
    EXPECT_NE(ConditionalValue(ValueKind::min, "", true), ConditionalValue::min());
    EXPECT_NE(ConditionalValue(ValueKind::num, "1", false), ConditionalValue::number("1"));
}

TEST(ColorScale, TwoAndThreeColourForms) {
    const Color low = Color::rgb("FFF8696B"), middle = Color::rgb("FFFFEB84"),
                high = Color::rgb("FF63BE7B");
    // With no thresholds given, the two colours are tied to the lowest and highest value, in that
    // order.
    EXPECT_EQ(ColorScale::twoColor(low, high),
              ColorScale({ConditionalValue::min(), ConditionalValue::max()}, {low, high}));
    const ColorScale three =
        ColorScale::threeColor(low, middle, high, ConditionalValue::percentile(50));
    EXPECT_EQ(three, ColorScale({ConditionalValue::min(), ConditionalValue::percentile(50),
                                 ConditionalValue::max()},
                                {low, middle, high}));
    // The lists are compared in order.
    EXPECT_NE(three, ColorScale::threeColor(high, middle, low, ConditionalValue::percentile(50)));
}

TEST(DataBar, ExtensionIsNeededOnlyAwayFromTheDefaults) {
    const DataBar bar = plainBar();
    EXPECT_EQ(bar.minimum, ConditionalValue::number("0"));
    EXPECT_EQ(bar.maximum, ConditionalValue::max());
    EXPECT_EQ(bar.minLength, 10);
    EXPECT_EQ(bar.maxLength, 90);
    EXPECT_FALSE(bar.showsValue);
    EXPECT_TRUE(bar.gradient);
    // The baseline must start without the extension; otherwise the rows expecting true below would
    // pass without their change having any effect.
    EXPECT_FALSE(bar.needsExtension());

    struct Case {
        std::string_view name;
        std::function<void(DataBar &)> change;
        bool needsExtension;
    };
    // The first six rows set something that calls for the extension. The last three change
    // lengths, value display or a threshold and must leave the answer false, though they still
    // count for equality and hash.
    const Case cases[] = {
        {"solid fill", [](DataBar &b) { b.gradient = false; }, true},
        {"negative colour", [](DataBar &b) { b.negativeColor = Color::rgb("FFFF0000"); }, true},
        {"axis colour", [](DataBar &b) { b.axisColor = Color::black(); }, true},
        {"axis position", [](DataBar &b) { b.axisPosition = DataBar::AxisPosition::automatic; },
         true},
        {"direction", [](DataBar &b) { b.direction = DataBar::Direction::context; }, true},
        {"border colour", [](DataBar &b) { b.borderColor = Color::black(); }, true},
        {"lengths", [](DataBar &b) { b.maxLength.reset(); }, false},
        {"value shown", [](DataBar &b) { b.showsValue = true; }, false},
        {"thresholds", [](DataBar &b) { b.minimum = ConditionalValue::min(); }, false},
    };
    const std::hash<DataBar> hash;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps changes from adding up: a gradient switched off by the
        // first row would make all later rows report true.
        DataBar changed = bar;
        c.change(changed);
        EXPECT_EQ(changed.needsExtension(), c.needsExtension);
        EXPECT_NE(changed, bar);
        // Unequal objects may share a hash in general, so this asks for more than std::hash
        // promises. It is there to show that the changed field feeds the hash, and it holds for
        // these fixed values.
        EXPECT_NE(hash(changed), hash(bar));
    }
}

TEST(IconSet, ThreeIconsAndCustomIcons) {
    const IconSet unknown = IconSet::threeIcons("7Moons");
    // The set name is stored as given, even one like "7Moons", and the thresholds are the rounded
    // thirds 0, 33 and 67 percent.
    EXPECT_EQ(unknown, IconSet("7Moons",
                               {ConditionalValue::percent(0), ConditionalValue::percent(33),
                                ConditionalValue::percent(67)},
                               true, true, false));
    EXPECT_FALSE(unknown.customIcons.has_value());

    const std::hash<IconSet> hash;
    IconSet empty = unknown;
    // Makes the list present but without icons, a state that must stay distinct from having no
    // list at all, in equality and in hash.
    empty.customIcons.emplace();
    EXPECT_NE(empty, unknown);
    EXPECT_NE(hash(empty), hash(unknown));

    IconSet picked = unknown;
    picked.customIcons = std::vector<IconSet::Icon>{{"3Flags", 0}, {"3Arrows", 2}};
    IconSet samePicked = unknown;
    // Built separately instead of copied, so the match below shows that icons are compared by
    // content.
    samePicked.customIcons = std::vector<IconSet::Icon>{{"3Flags", 0}, {"3Arrows", 2}};
    EXPECT_EQ(picked, samePicked);
    EXPECT_EQ(hash(picked), hash(samePicked));
    IconSet otherIndex = picked;
    // From here each copy differs from the picked set in one detail: the last icon's index goes
    // from 2 to 1, then the first icon's set name loses a letter, then the order flag flips.
    otherIndex.customIcons->back().index = 1;
    EXPECT_NE(otherIndex, picked);
    IconSet otherSet = picked;
    otherSet.customIcons->front().setName = "3Flag";
    EXPECT_NE(otherSet, picked);
    IconSet reversed = picked;
    reversed.reverse = true;
    EXPECT_NE(reversed, picked);
}
