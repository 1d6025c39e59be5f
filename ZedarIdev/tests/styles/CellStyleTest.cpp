/*
 * Checks the complete cell style and the named style that wraps one, as values that can be told
 * apart and stored in hash containers. The cell style tests start from the default, change one
 * part or reach the same value by two routes, and then compare equality and hash together. The
 * named style tests show how applying a style records its name in the resulting cell style.
 */
#include "ZedarIdev/styles/CellStyle.h"

#include "ZedarIdev/styles/NamedStyle.h"

#include <gtest/gtest.h>

#include <string_view>
#include <type_traits>
#include <unordered_set>

using namespace zedaridev;

// Standard containers such as std::vector move their elements when they grow only if the move
// cannot throw, and otherwise copy them where they can. A member with a throwing move would stop
// the build here.
static_assert(std::is_nothrow_move_constructible_v<CellStyle>);

TEST(CellStyle, BuiltWithoutArgumentsIsTheDefault) {
    const CellStyle &style = CellStyle::defaultStyle();
    EXPECT_EQ(CellStyle{}, style);
    EXPECT_EQ(std::hash<CellStyle>{}(CellStyle{}), std::hash<CellStyle>{}(style));
    // The same object comes back on each call, so its address can be compared and the reference
    // kept.
    EXPECT_EQ(&CellStyle::defaultStyle(), &style);

    EXPECT_EQ(style.font, Font::defaultFont());
    EXPECT_TRUE(style.fill.isEmpty());
    EXPECT_EQ(style.border, Border::defaultBorder());
    EXPECT_EQ(style.alignment, Alignment::defaultAlignment());
    EXPECT_TRUE(style.protection.locked);
    EXPECT_FALSE(style.protection.hidden);
    EXPECT_EQ(style.numberFormat, "General");
    EXPECT_EQ(style.namedStyle, std::nullopt);
}

TEST(CellStyle, AnySingleChangeMakesItDiffer) {
    // The lambdas below capture nothing, so they convert to a plain function pointer.
    struct Case {
        std::string_view name;
        void (*change)(CellStyle &);
    };
    const Case cases[] = {
        {"unlocked", [](CellStyle &s) { s.protection.locked = false; }},
        {"hidden", [](CellStyle &s) { s.protection.hidden = true; }},
        {"named Normal", [](CellStyle &s) { s.namedStyle = "Normal"; }},
        {"font without colour", [](CellStyle &s) { s.font.color.reset(); }},
        {"format in lower case", [](CellStyle &s) { s.numberFormat = "general"; }},
        {"solid fill", [](CellStyle &s) { s.fill = Fill::solid(Color::black()); }},
        {"outline off", [](CellStyle &s) { s.border.outline = false; }},
        {"indent", [](CellStyle &s) { s.alignment.indent = 1; }},
        {"font tint", [](CellStyle &s) { s.font.color = Color::theme(1, 0.5); }},
    };
    // The set starts with the default style and gains each changed style. An insert succeeds only
    // for a new value, so a case is checked against the default and also against the cases before
    // it.
    std::unordered_set<CellStyle> distinct{CellStyle::defaultStyle()};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CellStyle changed;
        c.change(changed);
        EXPECT_NE(changed, CellStyle::defaultStyle());
        EXPECT_TRUE(distinct.insert(changed).second);
    }
    // Nine cases and the default give ten entries.
    EXPECT_EQ(distinct.size(), std::size(cases) + 1);
}

TEST(CellStyle, FillsCompareByKindAndColours) {
    CellStyle solid;
    solid.fill = Fill::solid(Color::black());
    CellStyle noneWithColours;
    // Black is the only colour used in all three fills, so what separates them is the pattern type
    // or the kind of fill. Colours stored under pattern type none still count.
    noneWithColours.fill =
        Fill(PatternFill{PatternFill::PatternType::none, Color::black(), Color::black()});
    CellStyle gradient;
    gradient.fill = Fill(GradientFill::linear(Color::black(), Color::black(), 0.0));
    EXPECT_NE(solid, noneWithColours);
    EXPECT_NE(solid, gradient);
    EXPECT_NE(noneWithColours, gradient);
}

TEST(CellStyle, EqualValuesHashAlikeWhateverTheirHistory) {
    // Built along different paths, equal by value: -0.0 against 0.0, a colour reset and set again.
    CellStyle a;
    // Zero and negative zero compare equal but differ in their bits, so a hash taken from the raw
    // bits would break the rule that equal values hash alike.
    a.font.color = Color::theme(1, -0.0);
    a.font.size = -0.0;
    CellStyle b;
    b.font.color.reset();
    b.font.color = Color::theme(1, 0.0);
    b.font.size = 0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CellStyle>{}(a), std::hash<CellStyle>{}(b));

    std::unordered_set<CellStyle> registry{a};
    // The lookup needs both a matching hash and equality, so it finds b through the stored a only
    // if the two agree.
    EXPECT_TRUE(registry.count(b));
}

TEST(NamedStyle, NormalAndAppliedStyle) {
    const NamedStyle &normal = NamedStyle::normal();
    EXPECT_EQ(normal.name, "Normal");
    EXPECT_EQ(normal.style, CellStyle::defaultStyle());
    EXPECT_EQ(normal.builtinID, 0);
    EXPECT_FALSE(normal.hidden);

    const CellStyle applied = normal.appliedStyle();
    EXPECT_EQ(applied.namedStyle, "Normal");
    EXPECT_NE(applied, CellStyle::defaultStyle());
    // Clearing the name gives back the default style, which proves that the name is the only thing
    // appliedStyle added.
    CellStyle withoutName = applied;
    withoutName.namedStyle.reset();
    EXPECT_EQ(withoutName, CellStyle::defaultStyle());
}

TEST(NamedStyle, EqualityCoversEveryField) {
    const NamedStyle builtin{"Accent", CellStyle{}, 0, false};
    const std::hash<NamedStyle> hash;
    EXPECT_EQ(builtin, (NamedStyle{"Accent", CellStyle{}, 0, false}));
    EXPECT_EQ(hash(builtin), hash(NamedStyle{"Accent", CellStyle{}, 0, false}));

    // An absent ID is not the same as ID 0, which is a real value: the Normal style carries it.
    const NamedStyle userDefined{"Accent", CellStyle{}, std::nullopt, false};
    EXPECT_NE(builtin, userDefined);
    EXPECT_NE(hash(builtin), hash(userDefined));
    EXPECT_NE(builtin, (NamedStyle{"Accent", CellStyle{}, 0, true}));
    EXPECT_NE(builtin, (NamedStyle{"accent", CellStyle{}, 0, false}));
    CellStyle percent;
    percent.numberFormat = "0%";
    EXPECT_NE(builtin, (NamedStyle{"Accent", percent, 0, false}));
}
