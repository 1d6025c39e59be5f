/*
 * Checks how stored cell styles, colours, fonts, borders and fills turn into the values a sheet is
 * drawn with. Most tests build a resolver from a theme and an indexed palette, feed it tables of
 * stored values and compare the resolved result with literals. A missing or malformed input must
 * still give a drawable value, such as black, 11 points or zero width, so the tables mix ordinary
 * rows with absent, negative and non-finite ones. One test covers the cache in front of the
 * resolver, and another compares the resolver's colours with the workbook's own colour resolution.
 */
#include "ExcelLayout/DisplayStyle.h"

#include "ExcelLayout/ResolvedStyleCache.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/Theme.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace excelmodel {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of ExcelColor. With it a failed colour comparison shows the four channels as numbers.
void PrintTo(const ExcelColor &color, std::ostream *out) {
    *out << "(" << color.red << ", " << color.green << ", " << color.blue << ", " << color.alpha
         << ")";
}

} // namespace excelmodel

namespace {

using excellayout::DisplayStyleResolver;
using excellayout::ValueKind;
using excelmodel::ExcelColor;
using excelmodel::ExcelHorizontalAlignment;
using excelmodel::ExcelVerticalAlignment;
using zedaridev::CellStyle;
using zedaridev::CellValue;
using zedaridev::Color;

// Stands for a workbook without its own indexed colours. It has static lifetime, so it outlives
// each resolver built on it, including the ones returned by value from the helper below.
const std::vector<std::string> noPalette;

// Resolves theme index 2 to E7E6E6, which the border and fill tests rely on; the colour and font
// tests build their own themes instead.
DisplayStyleResolver defaultResolver() {
    return DisplayStyleResolver(zedaridev::Theme::defaultTheme(), noPalette);
}

// The kind decides the alignment of cells that store none, so a formula has to count as the result
// it shows and not as a formula. A formula without a result counts as other, the same as a missing
// value.
TEST(DisplayStyleValueKind, ByShownValue) {
    struct Case {
        std::string_view name;
        std::optional<CellValue> value;
        ValueKind kind;
    };
    // Used twice below, directly and as a formula's result, so both rows test the same date.
    const CellValue date = CellValue::date(zedaridev::CivilDate::fromFields(2024, 2, 29));
    // Dates, times and durations count as numbers. Text and errors fall under other, and a Boolean
    // has a kind of its own because it is centred.
    const Case cases[] = {
        {"no value", std::nullopt, ValueKind::other},
        {"text", CellValue::text("a"), ValueKind::other},
        {"error", CellValue::error("#DIV/0!"), ValueKind::other},
        {"Boolean", CellValue::boolean(true), ValueKind::boolean},
        {"integer", CellValue::integer(4), ValueKind::number},
        {"number", CellValue::fromDouble(4.5), ValueKind::number},
        {"date", date, ValueKind::number},
        {"time", CellValue::time(*zedaridev::TimeOfDay::fromDayFraction(0.5)), ValueKind::number},
        {"duration", CellValue::duration(zedaridev::Duration::fromMilliseconds(1000)),
         ValueKind::number},
        {"formula of a Boolean",
         CellValue::formula("A1=1", zedaridev::SheetFormat::xlsx, CellValue::boolean(false)),
         ValueKind::boolean},
        {"formula of a date", CellValue::formula("A1", zedaridev::SheetFormat::xlsx, date),
         ValueKind::number},
        {"formula of a text",
         CellValue::formula("A1", zedaridev::SheetFormat::xlsx, CellValue::text("x")),
         ValueKind::other},
        {"formula without a result", CellValue::formula("A1", zedaridev::SheetFormat::xlsx),
         ValueKind::other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A missing value is passed as a null pointer, which valueKind has to accept.
        EXPECT_EQ(excellayout::valueKind(c.value ? &*c.value : nullptr), c.kind);
    }
}

// The cache compares styles by content and keeps a separate entry for each value kind, because the
// same style without an alignment is shown differently for text, numbers and Booleans.
TEST(ResolvedStyleCacheLookUp, OneEntryPerStyleAndValueKind) {
    const DisplayStyleResolver resolver = defaultResolver();
    excellayout::ResolvedStyleCache cache(resolver);
    const CellValue values[] = {CellValue::text("a"), CellValue::integer(1),
                                CellValue::boolean(true)};
    // Paired by index with the values above: text goes left, a number right and a Boolean to the
    // centre.
    const ExcelHorizontalAlignment expected[] = {ExcelHorizontalAlignment::left,
                                                 ExcelHorizontalAlignment::right,
                                                 ExcelHorizontalAlignment::center};
    // A null style and the default style must land in the same entry. Six lookups therefore leave
    // three entries, one for each kind.
    for (int i = 0; i < 3; ++i) {
        const ValueKind kind = excellayout::valueKind(&values[i]);
        EXPECT_EQ(cache.displayStyle(nullptr, kind).horizontal, expected[i]);
        EXPECT_EQ(cache.displayStyle(CellStyle::defaultStyle(), kind).horizontal, expected[i]);
    }
    EXPECT_EQ(cache.size(), 3u);

    // A shared style and an equal style held elsewhere share one entry.
    CellStyle bold;
    // One changed property is enough to make the style differ from the default and need a fourth
    // entry.
    bold.font.bold = true;
    const auto shared = zedaridev::SharedStyle::make(bold);
    // This is a reference into the cache, compared by address below, so it has to stay valid
    // across the next lookup.
    const excelmodel::ExcelCellStyle &first = cache.displayStyle(shared.get(), ValueKind::other);
    const CellStyle copy = bold;
    // The copy is equal in content but is a different object. Getting the same address back shows
    // that the lookup does not go by the identity of the style.
    EXPECT_EQ(&cache.displayStyle(copy, ValueKind::other), &first);
    EXPECT_TRUE(first.font.bold);
    EXPECT_EQ(cache.size(), 4u);
}

// Each table sets a single alignment property on a fresh style, so one row cannot influence the
// next.
TEST(DisplayStyleAlignment, EveryStoredAlignment) {
    using Horizontal = zedaridev::Alignment::Horizontal;
    using Vertical = zedaridev::Alignment::Vertical;
    const DisplayStyleResolver resolver = defaultResolver();
    struct HorizontalCase {
        std::optional<Horizontal> stored;
        ExcelHorizontalAlignment shown;
    };
    // Horizontal alignments without a counterpart are folded together: centerContinuous shows as
    // center. A general or absent alignment is left to the value kind, hence right for the number
    // used in the loop.
    const HorizontalCase horizontals[] = {
        {Horizontal::left, ExcelHorizontalAlignment::left},
        {Horizontal::center, ExcelHorizontalAlignment::center},
        {Horizontal::centerContinuous, ExcelHorizontalAlignment::center},
        {Horizontal::right, ExcelHorizontalAlignment::right},
        {Horizontal::fill, ExcelHorizontalAlignment::fill},
        {Horizontal::justify, ExcelHorizontalAlignment::justified},
        {Horizontal::distributed, ExcelHorizontalAlignment::distributed},
        {Horizontal::general, ExcelHorizontalAlignment::right},
        {std::nullopt, ExcelHorizontalAlignment::right},
    };
    for (const HorizontalCase &c : horizontals) {
        SCOPED_TRACE(c.stored ? toString(*c.stored) : "absent");
        CellStyle style;
        style.alignment.horizontal = c.stored;
        // A number is used because its fallback, right, differs from the left that text gets. A
        // resolver that ignored the kind would fail the last two rows.
        EXPECT_EQ(resolver.displayStyle(style, ValueKind::number).horizontal, c.shown);
    }
    struct VerticalCase {
        std::optional<Vertical> stored;
        ExcelVerticalAlignment shown;
    };
    // Vertical justify and distributed have no counterpart and show as center. An absent value
    // means bottom, whatever the neighbouring horizontal setting is.
    const VerticalCase verticals[] = {
        {Vertical::top, ExcelVerticalAlignment::top},
        {Vertical::center, ExcelVerticalAlignment::center},
        {Vertical::bottom, ExcelVerticalAlignment::bottom},
        {Vertical::justify, ExcelVerticalAlignment::center},
        {Vertical::distributed, ExcelVerticalAlignment::center},
        {std::nullopt, ExcelVerticalAlignment::bottom},
    };
    for (const VerticalCase &c : verticals) {
        SCOPED_TRACE(c.stored ? toString(*c.stored) : "absent");
        CellStyle style;
        style.alignment.vertical = c.stored;
        EXPECT_EQ(resolver.displayStyle(style, ValueKind::other).vertical, c.shown);
    }

    CellStyle style;
    // A negative indent is raised to 0, while the rotation of 135 has to come through as stored
    // and must not be turned into a signed angle. The shrink flag is never set here and stays
    // false.
    style.alignment.indent = -3;
    style.alignment.textRotation = 135;
    style.alignment.wrapsText = true;
    const excelmodel::ExcelCellStyle shown = resolver.displayStyle(style, ValueKind::other);
    EXPECT_EQ(shown.indent, 0);
    EXPECT_EQ(shown.rotation, 135);
    EXPECT_TRUE(shown.wrapsText);
    EXPECT_FALSE(shown.shrinksToFit);
}

// The resolved alpha is 1 in every row, even where the stored text says otherwise. What cannot be
// resolved becomes black and is not reported as missing.
TEST(DisplayStyleColor, AlwaysOpaqueWithBlackForWhatIsMissing) {
    // With two entries, indexes 0 and 1 come from this palette and index 2 is the first to fall
    // through to the built-in one, which gives FF0000.
    const std::vector<std::string> palette = {"FF112233", "FF445566"};
    // Three colours make index 2 the last valid theme index, so 12 lies beyond the theme.
    const zedaridev::Theme theme({"FFFFFFFF", "FF000000", "FF4472C4"}, "Major", "Minor");
    const DisplayStyleResolver resolver(theme, palette);
    const DisplayStyleResolver builtInPalette(theme, noPalette);
    struct Case {
        std::string_view name;
        Color color;
        ExcelColor expected;
    };
    // The eight-digit form starts with the alpha, so 00FF0000 is still opaque red. The F00 row
    // takes its expectation from fromHex itself: it fixes that the text is handed over whole, not
    // which colour results.
    const Case cases[] = {
        {"ARGB", Color::rgb("FFFF0000"), {1, 0, 0, 1}},
        {"alpha ignored", Color::rgb("00FF0000"), {1, 0, 0, 1}},
        {"six digits", Color::rgb("FF0000"), {1, 0, 0, 1}},
        {"short text taken whole", Color::rgb("F00"), ExcelColor::fromHex("F00")},
        {"malformed", Color::rgb("nonsense"), ExcelColor::black()},
        {"theme", Color::theme(2), ExcelColor::fromHex("4472C4")},
        {"theme beyond the theme", Color::theme(12), ExcelColor::black()},
        {"negative theme index", Color::theme(-1), ExcelColor::black()},
        {"own palette", Color::indexed(1), ExcelColor::fromHex("445566")},
        {"past the own palette", Color::indexed(2), ExcelColor::fromHex("FF0000")},
        {"past both palettes", Color::indexed(66), ExcelColor::black()},
        {"negative index", Color::indexed(-1), ExcelColor::black()},
        {"automatic", Color::automatic(), ExcelColor::black()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolver.color(c.color), c.expected);
    }
    // Without an own palette the built-in one answers from the start. Index 65 is its last checked
    // entry and gives white, whereas index 66 above is past the end and gives black.
    EXPECT_EQ(builtInPalette.color(Color::indexed(8)), ExcelColor::fromHex("000000"));
    EXPECT_EQ(builtInPalette.color(Color::indexed(10)), ExcelColor::fromHex("FF0000"));
    EXPECT_EQ(builtInPalette.color(Color::indexed(65)), ExcelColor::white());
}

// Two separate implementations resolve the same colours, so a change to the tint arithmetic or the
// palette lookup in one of them shows up here.
TEST(DisplayStyleColor, AgreesWithTheWorkbookOnThemeAndIndexedColors) {
    zedaridev::Workbook themed;
    // The last theme colour and the last palette entry below carry an alpha other than FF, so the
    // comparison also covers colours whose alpha has to be dropped.
    themed.theme = zedaridev::Theme({"FFFFFFFF", "FF000000", "FF4472C4", "80ED7D31"}, "A", "B");
    themed.indexedColors.write() = {"FF010203", "FFA0B0C0", "7F102030"};
    zedaridev::Workbook plain;
    // The themed workbook tests its own tables, and the plain one sets neither and tests the
    // defaults.
    for (const zedaridev::Workbook *workbook : {&themed, &plain}) {
        const zedaridev::Theme &theme =
            workbook->theme ? *workbook->theme : zedaridev::Theme::defaultTheme();
        const DisplayStyleResolver resolver(theme, *workbook->indexedColors);
        std::vector<Color> colors;
        // Twelve indexes with three tints give 36 theme colours: untinted, darkened by a quarter
        // and lightened by 0.4. The 66 indexed colours after them bring the list to 102.
        for (std::int64_t index = 0; index < 12; ++index)
            for (const double tint : {0.0, -0.25, 0.4})
                colors.push_back(Color::theme(index, tint));
        for (std::int64_t index = 0; index < 66; ++index)
            colors.push_back(Color::indexed(index));
        for (const Color &color : colors) {
            const std::optional<std::string> text = workbook->resolveColor(color);
            if (!text)
                continue; // outside the palette: the rule gives black, the workbook nothing
            SCOPED_TRACE(*text);
            // Keeps the last six digits, so 80ED7D31 is compared as ED7D31. The text needs at
            // least six characters; with fewer the subtraction would wrap and substr would throw.
            EXPECT_EQ(resolver.color(color), ExcelColor::fromHex(text->substr(text->size() - 6)));
        }
    }
}

// Covers the three decisions made for a font: the size with its baseline shift, the source of the
// face name, and the flags with the colour.
TEST(DisplayStyleFont, SizeBaselineNameAndFlags) {
    const zedaridev::Theme theme({}, "Major Face", "Minor Face");
    const DisplayStyleResolver resolver(theme, noPalette);
    struct Case {
        std::string_view name;
        std::optional<double> size;
        std::optional<zedaridev::Font::VerticalAlignment> position;
        double shownSize;
        double baselineOffset;
    };
    using Position = zedaridev::Font::VerticalAlignment;
    // Sizes are held between 1 and 409, and a missing or non-finite size becomes 11. Raised and
    // lowered text is drawn at 0.75 of the size and shifted by 0.3 up or 0.2 down: 12 gives 9 with
    // 3.6 or -2.4. The clamp comes before the scaling, so 600 first becomes 409 and then 306.75
    // with a shift of 122.7.
    const Case cases[] = {
        {"below one point", 0.5, std::nullopt, 1, 0},
        {"above the cap", 500, std::nullopt, 409, 0},
        {"no size", std::nullopt, std::nullopt, 11, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt, 11, 0},
        {"infinite", std::numeric_limits<double>::infinity(), std::nullopt, 11, 0},
        {"baseline", 12, Position::baseline, 12, 0},
        {"superscript", 12, Position::superscript, 9, 3.6},
        {"subscript", 12, Position::subscript, 9, -2.4},
        {"superscript of a clamped size", 600, Position::superscript, 306.75, 122.7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zedaridev::Font font;
        font.size = c.size;
        font.verticalAlignment = c.position;
        const excelmodel::ExcelFont shown = resolver.font(font);
        // The comparison allows a few units in the last place, because products such as 12 times
        // 0.3 are not exact in binary.
        EXPECT_DOUBLE_EQ(shown.size, c.shownSize);
        EXPECT_DOUBLE_EQ(shown.baselineOffset, c.baselineOffset);
    }

    zedaridev::Font named;
    // A scheme takes precedence over the stored name. The name stays set through the following
    // lines so that an ignored scheme would show as Own Face.
    named.name = "Own Face";
    EXPECT_EQ(resolver.font(named).name, "Own Face");
    named.scheme = zedaridev::Font::Scheme::major;
    EXPECT_EQ(resolver.font(named).name, "Major Face");
    named.scheme = zedaridev::Font::Scheme::minor;
    EXPECT_EQ(resolver.font(named).name, "Minor Face");
    // A theme without faces cannot serve the scheme. The font's own name is used next, and Calibri
    // when that is missing too.
    const zedaridev::Theme faceless({}, std::nullopt, std::nullopt);
    EXPECT_EQ(DisplayStyleResolver(faceless, noPalette).font(named).name, "Own Face");
    EXPECT_EQ(DisplayStyleResolver(faceless, noPalette).font(zedaridev::Font()).name, "Calibri");
    // The library's default font takes the theme's minor font.
    EXPECT_EQ(resolver.font(zedaridev::Font::defaultFont()).name, "Minor Face");

    // The drawn font has a single underline flag, so double and accounting underlines all collapse
    // into it.
    for (const auto underline :
         {zedaridev::Font::Underline::single, zedaridev::Font::Underline::doubleLine,
          zedaridev::Font::Underline::singleAccounting,
          zedaridev::Font::Underline::doubleAccounting}) {
        zedaridev::Font font;
        font.underline = underline;
        EXPECT_TRUE(resolver.font(font).underline);
    }
    zedaridev::Font flags;
    flags.bold = flags.italic = flags.strikethrough = true;
    const excelmodel::ExcelFont shownFlags = resolver.font(flags);
    EXPECT_TRUE(shownFlags.bold && shownFlags.italic && shownFlags.strikethrough);
    // The underline was not among the flags set, which shows that strikethrough does not leak into
    // it.
    EXPECT_FALSE(shownFlags.underline);
    EXPECT_EQ(shownFlags.color, ExcelColor::black());
    flags.color = Color::rgb("FF00FF00");
    EXPECT_EQ(resolver.font(flags).color, (ExcelColor{0, 1, 0, 1}));
}

// Each line style maps to a width, a dash pattern and a flag for the double line. The colour is
// resolved separately and falls back to black.
TEST(DisplayStyleBorder, EveryLineStyle) {
    using Style = zedaridev::Side::Style;
    const DisplayStyleResolver resolver = defaultResolver();
    struct Case {
        Style style;
        double width;
        std::vector<double> dash;
        bool doubleLine;
    };
    // The dash lists alternate drawn and blank lengths and do not grow with the width: dashDot and
    // mediumDashDot share 4, 2, 1, 2 at 0.75 and 1.5. The double line keeps the thin width and
    // sets the flag instead, and slantDashDot is drawn like dashDot.
    const Case cases[] = {
        {Style::thin, 0.75, {}, false},
        {Style::medium, 1.5, {}, false},
        {Style::thick, 2.25, {}, false},
        {Style::doubleLine, 0.75, {}, true},
        {Style::hair, 0.25, {}, false},
        {Style::dotted, 0.75, {1, 2}, false},
        {Style::dashed, 0.75, {4, 3}, false},
        {Style::dashDot, 0.75, {4, 2, 1, 2}, false},
        {Style::dashDotDot, 0.75, {4, 2, 1, 2, 1, 2}, false},
        {Style::mediumDashed, 1.5, {4, 3}, false},
        {Style::mediumDashDot, 1.5, {4, 2, 1, 2}, false},
        {Style::mediumDashDotDot, 1.5, {4, 2, 1, 2, 1, 2}, false},
        {Style::slantDashDot, 0.75, {4, 2, 1, 2}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.style));
        // The theme colour shows that the side's colour goes through the resolver's theme. E7E6E6
        // is entry 2 of the default theme.
        const excelmodel::ExcelBorderSide side = resolver.borderSide({c.style, Color::theme(2)});
        EXPECT_EQ(side.width, c.width);
        EXPECT_EQ(side.dash, c.dash);
        EXPECT_EQ(side.doubleLine, c.doubleLine);
        EXPECT_EQ(side.color, ExcelColor::fromHex("E7E6E6"));
        EXPECT_EQ(resolver.borderSide({c.style, std::nullopt}).color, ExcelColor::black());
    }
    // Without a line style there is no border, so the width is 0 and even the stored red is
    // dropped in favour of black.
    const excelmodel::ExcelBorderSide none =
        resolver.borderSide({std::nullopt, Color::rgb("FFFF0000")});
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.color, ExcelColor::black());

    // Goes through the whole style to check that each side lands in its own slot: the untouched
    // right side stays at 0, and the diagonal keeps its width apart from the two direction flags.
    CellStyle style;
    style.border.left = {Style::thin, std::nullopt};
    style.border.diagonal = {Style::thick, std::nullopt};
    style.border.diagonalDown = true;
    const excelmodel::ExcelBorders borders = resolver.displayStyle(style, ValueKind::other).borders;
    EXPECT_EQ(borders.left.width, 0.75);
    EXPECT_EQ(borders.right.width, 0);
    EXPECT_EQ(borders.diagonal.width, 2.25);
    EXPECT_TRUE(borders.diagonalDown);
    EXPECT_FALSE(borders.diagonalUp);
}

// The accessors of the resolved fill return null for another kind, so each is asserted before it
// is dereferenced.
TEST(DisplayStyleFill, PatternsAndGradients) {
    using PatternType = zedaridev::PatternFill::PatternType;
    const DisplayStyleResolver resolver = defaultResolver();
    EXPECT_TRUE(resolver.fill(zedaridev::Fill::none()).isNone());

    const excelmodel::ExcelFill solid =
        resolver.fill(zedaridev::Fill(zedaridev::PatternFill{PatternType::solid, {}, {}}));
    ASSERT_TRUE(solid.asSolid());
    // A solid fill without a foreground is white, while the gray125 pattern below, equally without
    // colours, gets a black foreground on white.
    EXPECT_EQ(solid.asSolid()->color, ExcelColor::white());
    const excelmodel::ExcelFill red = resolver.fill(zedaridev::Fill::solid(Color::rgb("FFFF0000")));
    ASSERT_TRUE(red.asSolid());
    EXPECT_EQ(red.asSolid()->color, (ExcelColor{1, 0, 0, 1}));

    const excelmodel::ExcelFill gray =
        resolver.fill(zedaridev::Fill(zedaridev::PatternFill{PatternType::gray125, {}, {}}));
    ASSERT_TRUE(gray.asPattern());
    EXPECT_EQ(gray.asPattern()->name, "gray125");
    EXPECT_EQ(gray.asPattern()->foreground, ExcelColor::black());
    EXPECT_EQ(gray.asPattern()->background, ExcelColor::white());
    // Mixes a theme colour and an indexed colour so that swapped foreground and background would
    // be noticed.
    const excelmodel::ExcelFill grid = resolver.fill(zedaridev::Fill(
        zedaridev::PatternFill{PatternType::darkGrid, Color::theme(2), Color::indexed(10)}));
    ASSERT_TRUE(grid.asPattern());
    EXPECT_EQ(grid.asPattern()->name, "darkGrid");
    EXPECT_EQ(grid.asPattern()->foreground, ExcelColor::fromHex("E7E6E6"));
    EXPECT_EQ(grid.asPattern()->background, ExcelColor::fromHex("FF0000"));

    // Theme index 99 does not exist, so the second stop has to turn black and still remain in the
    // list; dropping it would leave a single stop.
    zedaridev::GradientFill path =
        zedaridev::GradientFill::path(Color::rgb("FF0000FF"), Color::theme(99), 0.25);
    const excelmodel::ExcelFill radial = resolver.fill(zedaridev::Fill(path));
    ASSERT_TRUE(radial.asGradient());
    EXPECT_TRUE(radial.asGradient()->radial);
    ASSERT_EQ(radial.asGradient()->stops.size(), 2u);
    EXPECT_EQ(radial.asGradient()->stops[0].color, (ExcelColor{0, 0, 1, 1}));
    EXPECT_EQ(radial.asGradient()->stops[1].position, 1);
    EXPECT_EQ(radial.asGradient()->stops[1].color, ExcelColor::black());
    // A linear gradient keeps its stored angle and is not marked radial.
    const excelmodel::ExcelFill linear = resolver.fill(
        zedaridev::Fill(zedaridev::GradientFill::linear(Color::white(), Color::black(), 90)));
    ASSERT_TRUE(linear.asGradient());
    EXPECT_FALSE(linear.asGradient()->radial);
    EXPECT_EQ(linear.asGradient()->angle, 90);
}

} // namespace
