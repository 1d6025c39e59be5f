/*
 * Builds in-memory test data and turns spreadsheet CSV text back into numbers for comparison.
 * Style and value lists are laid out one entry per row, so an entry's position in its list decides
 * its cell address. Four sheet builders in the detail namespace fill one sheet apiece, and
 * samplerWorkbook joins them and adds what belongs to the whole workbook. Some parts refer to
 * others by position or by spelled-out name, such as the formulas, the defined names and the
 * colour filter, so reordering or renaming an entry can mean changing its users too. The functions
 * are inline so that several test sources can include the header.
 */
#pragma once

// The samplers the writer's checks share: the style sampler, and one workbook built in memory
// that holds every kind of cell value, the style sampler's formats, every worksheet element and
// sheet feature the writer models, names and document properties.

#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/cells/TimeOfDay.h"
#include "ZedarIdev/features/ConditionalFormatting.h"
#include "ZedarIdev/features/DataValidation.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/DifferentialStyle.h"
#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovevadaz::testsupport {

/// The style sampler: one cell format per row, together covering every pattern, border line style,
/// underline, alignment and protection field, every kind of colour (theme with tint, indexed,
/// automatic, RGB), gradients with stops, custom and locale-dependent number format codes.
inline std::vector<zedaridev::CellStyle> samplerStyles() {
    using namespace zedaridev;
    // Five colours, picked below by subscript or by a running number modulo the size. Adding or
    // moving one changes the colours of many rows.
    const std::vector<Color> colors = {Color::rgb("FF1F4E79"), Color::theme(4, 0.3999755851924192),
                                       Color::theme(1, -0.249977111117893), Color::indexed(10),
                                       Color::automatic()};
    std::vector<CellStyle> styles;
    // Starts from a default style, so a row differs from the default just in what its callback
    // sets. The callback runs before add returns, which is why the callers' lambdas may capture
    // loop variables by reference.
    const auto add = [&](auto &&change) {
        CellStyle style;
        change(style);
        styles.push_back(std::move(style));
    };
    // Counts through the enumeration by number, from 1 up to lightTrellis, so the pattern with
    // value 0 gets no row and a pattern placed after lightTrellis would be left out. The offset of
    // 2 makes the two colours of a fill differ: type 4 takes colors[4] and colors[(4 + 2) % 5],
    // which is colors[1].
    for (int type = 1; type <= static_cast<int>(PatternFill::PatternType::lightTrellis); ++type)
        add([&](CellStyle &s) {
            s.fill =
                Fill(PatternFill{static_cast<PatternFill::PatternType>(type),
                                 colors[type % colors.size()], colors[(type + 2) % colors.size()]});
        });
    // Unlike the patterns, this starts at 0. With five colours the choice wraps, so line style 7
    // takes colors[2].
    for (int line = 0; line <= static_cast<int>(Side::Style::slantDashDot); ++line)
        add([&](CellStyle &s) {
            s.border =
                Border::allSides(static_cast<Side::Style>(line), colors[line % colors.size()]);
        });
    add([&](CellStyle &s) {
        s.border.diagonal = Side{Side::Style::thin, colors[0]};
        s.border.diagonalUp = true;
    });
    // Sides with a line style but no colour, next to the coloured diagonal of the row before.
    add([&](CellStyle &s) {
        s.border.diagonal = Side{Side::Style::dashed, std::nullopt};
        s.border.diagonalDown = true;
        s.border.left = Side{Side::Style::thick, std::nullopt};
    });
    for (int underline = 0; underline <= static_cast<int>(Font::Underline::doubleAccounting);
         ++underline)
        add([&](CellStyle &s) { s.font.underline = static_cast<Font::Underline>(underline); });
    for (const Color &color : colors)
        add([&](CellStyle &s) { s.font.color = color; });
    add([&](CellStyle &s) {
        s.font = Font("Arial", 13.5, true, true, std::nullopt, true, std::nullopt);
        s.font.verticalAlignment = Font::VerticalAlignment::superscript;
    });
    // The ampersand in the font name has to be escaped when it is written to XML.
    add([&](CellStyle &s) {
        s.font.name = "Head & Co";
        s.font.verticalAlignment = Font::VerticalAlignment::subscript;
    });
    for (int h = 0; h <= static_cast<int>(Alignment::Horizontal::distributed); ++h)
        add([&](CellStyle &s) { s.alignment.horizontal = static_cast<Alignment::Horizontal>(h); });
    for (int v = 0; v <= static_cast<int>(Alignment::Vertical::distributed); ++v)
        add([&](CellStyle &s) { s.alignment.vertical = static_cast<Alignment::Vertical>(v); });
    add([&](CellStyle &s) {
        s.alignment.wrapsText = true;
        s.alignment.indent = 3;
        s.alignment.horizontal = Alignment::Horizontal::left;
    });
    add([&](CellStyle &s) {
        s.alignment.shrinksToFit = true;
        s.alignment.textRotation = 45;
    });
    add([&](CellStyle &s) { s.alignment.textRotation = 255; });
    add([&](CellStyle &s) { s.protection.locked = false; });
    add([&](CellStyle &s) { s.protection.hidden = true; });
    add([&](CellStyle &s) { s.fill = Fill(GradientFill::linear(colors[0], colors[1], 90)); });
    // The stops run from 0 to 1 with one in the middle, each in a different kind of colour:
    // indexed, theme and RGB.
    add([&](CellStyle &s) {
        s.fill = Fill(GradientFill(GradientFill::Kind::path,
                                   {{0, colors[3]}, {0.5, colors[2]}, {1, colors[0]}}, 0, 0.25,
                                   0.75, 0.2, 0.8));
    });
    // stylesSheet asks NumberFormat::isDateFormat about these codes to choose between a date and
    // an integer for the row. The first doubled backslash is C++ escaping; the code itself holds
    // one backslash before the space.
    for (const char *code : {"0.000", "#,##0.00\\ \"kr\"", "yyyy-mm-dd hh:mm", "m/d/yy",
                             "[$-409]mmmm d, yyyy", "0.00%", "@", "0.00E+00"})
        add([&](CellStyle &s) { s.numberFormat = code; });
    return styles;
}

/// One cell value of the value sampler and what it stands for.
struct SampledValue {
    // A label for the entry; valuesSheet puts just the value into the sheet.
    std::string name;
    zedaridev::CellValue value;
};

/// Every kind of cell value, with the texts and numbers that other readers trip over.
inline std::vector<SampledValue> samplerValues() {
    using zedaridev::CellValue;
    using zedaridev::CivilDate;
    using zedaridev::TimeOfDay;
    // Parses from text, so a number such as 0.1 does not pass through a binary double first. The
    // result is dereferenced unchecked, so the text must be a valid decimal.
    const auto decimal = [](std::string_view text) {
        return CellValue::number(*zedaridev::Decimal::parse(text));
    };
    // The order matters. The entry at position n lands in A(n) of the values sheet, and the number
    // formula "A1*2" carries the cached result 84 because the first entry is 42. The workbook name
    // "Everything" spans A1 to A22, matching the 22 entries here, so adding one means extending
    // that range as well.
    return {
        {"integer", CellValue::integer(42)},
        {"negative integer", CellValue::integer(-7)},
        {"decimal", decimal("0.1")},
        {"long decimal", decimal("1234567.891")},
        {"large double", CellValue::fromDouble(1e300)},
        {"small double", CellValue::fromDouble(-2.5e-7)},
        {"text", CellValue::text("plain")},
        {"text with separators", CellValue::text("comma, \"quote\"\nline")},
        {"unicode text", CellValue::text("\u00fcn\u00efc\u00f6d\u00e9 \u65e5\u672c")},
        {"text with edge spaces", CellValue::text(" edge spaces ")},
        {"text of digits", CellValue::text("12")},
        {"text with markup", CellValue::text("<b>&amp;</b>")},
        {"true", CellValue::boolean(true)},
        {"false", CellValue::boolean(false)},
        {"division error", CellValue::error("#DIV/0!")},
        {"missing value error", CellValue::error("#N/A")},
        {"date", CellValue::date(CivilDate::fromFields(2024, 2, 29))},
        {"date and time", CellValue::date(zedaridev::CivilDateTime{
                              CivilDate::fromFields(2026, 12, 13), TimeOfDay{6, 30, 15, 0}})},
        {"time", CellValue::time(TimeOfDay{12, 0, 0, 0})},
        {"duration", CellValue::duration(zedaridev::Duration::fromMilliseconds(36 * 3'600'000))},
        {"number formula",
         CellValue::formula("A1*2", zedaridev::SheetFormat::xlsx, CellValue::integer(84))},
        {"text formula", CellValue::formula("CONCATENATE(\"a\",\"b\")",
                                            zedaridev::SheetFormat::xlsx, CellValue::text("ab"))},
    };
}

/// The number LibreOffice's CSV shows for a cell, in the 1900 date system: a number, a
/// percentage, a date as "yyyy-mm-dd" or "mm/dd/yyyy", a date and time as
/// "yyyy-mm-dd hh:mm:ss", a time of day as "h:mm:ss AM" or "PM", or a duration as "h:mm:ss"
/// (hours past 24). None for any other text.
inline std::optional<double> libreOfficeNumber(std::string_view text) {
    // Accepts a part only if it is digits to the end: from_chars stops at the first foreign
    // character, so the end pointer has to be checked too. Empty text and values too large for an
    // int give none.
    const auto integer = [&](std::string_view digits) -> std::optional<int> {
        int value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return error == std::errc() && end == digits.data() + digits.size() && !digits.empty()
                   ? std::optional(value)
                   : std::nullopt;
    };
    // "h:mm:ss" with an optional " AM" or " PM", as a fraction of a day (more than 1 past 24h).
    const auto clock = [&](std::string_view part) -> std::optional<double> {
        // Stays empty without an AM or PM mark, which keeps a 24-hour time or a duration apart
        // from a morning time, whose shift is 0.
        std::optional<int> shift;
        if (part.ends_with(" AM") || part.ends_with(" PM")) {
            shift = part.ends_with(" PM") ? 12 : 0;
            part.remove_suffix(3);
        }
        const std::size_t first = part.find(':');
        const std::size_t second = part.rfind(':');
        // Rejects text with no colon, with a single colon (first equals second) or with other than
        // two characters after the last colon. A third colon would end up in the minutes part and
        // fail to parse there.
        if (first == std::string_view::npos || first == second || part.size() - second != 3)
            return std::nullopt;
        const auto hours = integer(part.substr(0, first));
        const auto minutes = integer(part.substr(first + 1, second - first - 1));
        const auto seconds = integer(part.substr(second + 1));
        if (!hours || !minutes || !seconds)
            return std::nullopt;
        // On the 12-hour clock 12 counts as 0, hence the remainder: "12:00:00 PM" gives 12 % 12 +
        // 12 = 12, or 0.5 of a day, and "12:00:00 AM" gives 0. Without a mark the hours stay as
        // they are, so "36:00:00" gives 1.5.
        const int hour = shift ? *hours % 12 + *shift : *hours;
        return hour / 24.0 + *minutes / 1440.0 + *seconds / 86400.0;
    };
    std::optional<int> year, month, day;
    std::string_view rest;
    // The length is tested first because the subscripts need it. Only this form may have more text
    // after the date; the slash form must be exactly ten characters long.
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        year = integer(text.substr(0, 4)), month = integer(text.substr(5, 2)),
        day = integer(text.substr(8, 2));
        rest = text.substr(10);
    } else if (text.size() == 10 && text[2] == '/' && text[5] == '/') {
        month = integer(text.substr(0, 2)), day = integer(text.substr(3, 2)),
        year = integer(text.substr(6, 4));
    }
    // If a field did not parse, control falls through to the clock and number branches below.
    if (year && month && day) {
        // Converts through CellValue, so the result uses the library's own day count: "2024-02-29"
        // becomes 45351 in the 1900 system.
        const std::optional<double> date =
            zedaridev::CellValue::date(zedaridev::CivilDate::fromFields(*year, *month, *day))
                .serialNumber(zedaridev::DateEpoch());
        if (rest.empty() || !date)
            return date;
        // Text after the date must be a space and a valid time, otherwise the whole result is none
        // rather than the date alone. "2026-12-13 06:30:15" gives 46369 plus about 0.271.
        const std::optional<double> time =
            rest.starts_with(' ') ? clock(rest.substr(1)) : std::nullopt;
        return time ? std::optional(*date + *time) : std::nullopt;
    }
    // Comes after the date branch, because a date with a time holds colons too, and before the
    // number branch, which would stop at the colon and give none.
    if (text.find(':') != std::string_view::npos)
        return clock(text);
    // A percentage is parsed without its sign and divided afterwards, so "12.5%" gives 0.125.
    const double scale = text.ends_with('%') ? 100 : 1;
    if (scale != 1)
        text.remove_suffix(1);
    double value = 0;
    // As with the integers, the whole text has to be consumed; "1,234" stops at the comma and
    // gives none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value / scale;
}

/// The sheets of the sampler workbook, in order.
inline constexpr const char *samplerValuesSheet = "Values";
inline constexpr const char *samplerStylesSheet = "Styles";
// featuresSheet also spells this name out in the reference of its "Local" name, so the two must
// change together. The same holds for the values sheet and the workbook names.
inline constexpr const char *samplerFeaturesSheet = "Features";
inline constexpr const char *samplerTablesSheet = "Tables";

namespace detail {

// Dereferences the parse result unchecked, so it suits just the well-formed range texts written in
// this header.
inline zedaridev::CellRange rangeOf(std::string_view text) {
    return *zedaridev::CellRange::parse(text);
}

/// Column A: the value sampler, one value per row.
inline zedaridev::Sheet valuesSheet() {
    zedaridev::Sheet sheet(samplerValuesSheet);
    const std::vector<SampledValue> values = samplerValues();
    // Rows and columns count from 1, so entry 0 goes to A1.
    for (std::size_t i = 0; i < values.size(); ++i)
        sheet.setValue(values[i].value, static_cast<std::int64_t>(i) + 1, 1);
    return sheet;
}

/// Row k holds the number k in the k-th format of the style sampler; a date format holds day k
/// of 2026 instead, since a number in a date format reads back as a date.
inline zedaridev::Sheet stylesSheet() {
    using namespace zedaridev;
    Sheet sheet(samplerStylesSheet);
    const std::vector<CellStyle> styles = samplerStyles();
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const auto row = static_cast<std::int64_t>(i) + 1;
        // The remainder keeps the day between 1 and 28, valid in January however many styles there
        // are: row 1 gets 2 January, row 28 gets 1 January and row 30 gets 3 January.
        const CellValue value =
            NumberFormat::isDateFormat(styles[i].numberFormat)
                ? CellValue::date(CivilDate::fromFields(2026, 1, static_cast<int>(row % 28) + 1))
                : CellValue::integer(row);
        sheet.setCell(Cell(value, styles[i]), row, 1);
    }
    return sheet;
}

/// A data block A1:F20 under a filter with one column per kind of criterion and a sort state;
/// a merge, frozen rows, a validation of every kind in column H, a conditional format of
/// every kind in column J, a sheet-scoped name, a print area and print titles.
inline zedaridev::Sheet featuresSheet() {
    using namespace zedaridev;
    Sheet sheet(samplerFeaturesSheet);
    // Six headers for columns A to F, in step with the loop below and with the six filter columns.
    const char *headers[] = {"Name", "Amount", "Day", "Flag", "Code", "Score"};
    for (std::int64_t column = 1; column <= 6; ++column)
        sheet.setValue(CellValue::text(headers[column - 1]), 1, column);
    // The data gives the filters something to separate. Column A holds "a" in the six rows
    // divisible by 3 and "b" in the rest; column B runs from 10 to 100. The row number doubles as
    // the day in January, so the block could not grow past row 31 without changing the date.
    for (std::int64_t row = 2; row <= 20; ++row) {
        sheet.setValue(CellValue::text(row % 3 == 0 ? "a" : "b"), row, 1);
        sheet.setValue(CellValue::integer(row * 5), row, 2);
        sheet.setValue(CellValue::date(CivilDate::fromFields(2026, 1, static_cast<int>(row))), row,
                       3);
        sheet.setValue(CellValue::boolean(row % 2 == 0), row, 4);
        sheet.setValue(CellValue::text("C" + std::to_string(row)), row, 5);
        sheet.setValue(CellValue::integer(100 - row), row, 6);
    }
    sheet.autoFilter = rangeOf("A1:F20");
    // Offsets count from 0 at the left edge of the filter, so offset 4 is column E. The two
    // conditions on Amount must hold together, more than 5 and less than 50, which rows 2 to 9
    // meet (10 to 45). The colour filter's 0 is a position in the workbook's differential styles,
    // which samplerWorkbook fills in.
    sheet.filterColumns.write() = {
        FilterColumn{.columnOffset = 0, .values = {"a", "b"}, .includesBlanks = true},
        FilterColumn{.columnOffset = 1,
                     .conditions = {{FilterCondition::Comparison::greaterThan, "5"},
                                    {FilterCondition::Comparison::lessThan, "50"}},
                     .matchesAllConditions = true},
        FilterColumn{.columnOffset = 2,
                     .dynamicFilter = DynamicFilter{DynamicFilter::Kind::thisMonth}},
        FilterColumn{.columnOffset = 3, .colorFilter = ColorFilter{0, true}},
        FilterColumn{.columnOffset = 4, .iconFilter = IconFilter{"3Arrows", 1}},
        FilterColumn{.columnOffset = 5, .rank = RankFilter{true, false, 10.0, std::nullopt}},
    };
    // Starts at row 2, leaving the header out of the sort; the key is column B over the same rows.
    sheet.sortState = SortState{rangeOf("A2:F20"), {{rangeOf("B2:B20"), true}}};
    // Lies below the filtered block with row 21 empty between them. The text goes into A22, the
    // top left cell, which is the one a merged area shows.
    sheet.merge(rangeOf("A22:C23"));
    sheet.setValue(CellValue::text("merged"), 22, 1);
    // The cell is the first one that scrolls: A2 freezes row 1 and no column.
    sheet.setFreezePanes(CellRef(2, 1));

    // Makes a rule with just a kind and a range, every optional part unset and every flag false.
    // The code below then fills in what a kind needs, so a field not mentioned there tests how an
    // absent value is written.
    const auto validation = [](DataValidation::Kind kind, std::string_view where) {
        return DataValidation(kind, MultiCellRange{rangeOf(where)}, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, false, false, false, false, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    };
    using Kind = DataValidation::Kind;
    using Operator = DataValidation::Operator;
    std::vector<DataValidation> validations;
    validations.push_back(validation(Kind::none, "H2"));
    DataValidation whole = validation(Kind::whole, "H3:H4");
    whole.formula1 = "1";
    whole.formula2 = "10";
    whole.comparison = Operator::between;
    whole.errorStyle = DataValidation::ErrorStyle::stop;
    whole.showsInputMessage = true;
    whole.showsErrorMessage = true;
    // The four message texts hold quotes, a line feed, "<" and "&", characters that XML attributes
    // need escaped.
    whole.promptTitle = "Say \"when\"";
    whole.prompt = "line one\nline two";
    whole.errorTitle = "Out of range";
    whole.error = "1 < n < 10 & whole";
    validations.push_back(whole);
    DataValidation decimal = validation(Kind::decimal, "H5");
    decimal.formula1 = "0.5";
    decimal.comparison = Operator::greaterThan;
    decimal.errorStyle = DataValidation::ErrorStyle::warning;
    decimal.allowsBlank = true;
    validations.push_back(decimal);
    DataValidation list = validation(Kind::list, "H6");
    // The inner quotes belong to the formula: they make it a literal list of three choices instead
    // of a reference.
    list.formula1 = "\"a,b,c\"";
    list.hidesDropDown = true;
    validations.push_back(list);
    DataValidation date = validation(Kind::date, "H7");
    // Dates are compared as serial numbers; in the 1900 system these bounds are 15 March 2023 and
    // 9 December 2025.
    date.formula1 = "45000";
    date.formula2 = "46000";
    date.comparison = Operator::notBetween;
    date.errorStyle = DataValidation::ErrorStyle::information;
    validations.push_back(date);
    DataValidation time = validation(Kind::time, "H8");
    // Half a day, so times before noon pass.
    time.formula1 = "0.5";
    time.comparison = Operator::lessThan;
    validations.push_back(time);
    DataValidation length = validation(Kind::textLength, "H9");
    length.formula1 = "10";
    length.comparison = Operator::lessThanOrEqual;
    validations.push_back(length);
    DataValidation custom = validation(Kind::custom, "H10");
    // Gives one rule two separate areas, H10 and H12, while its formula is written for H10, the
    // first of them.
    custom.ranges.add(rangeOf("H12"));
    custom.formula1 = "ISNUMBER(H10)";
    validations.push_back(custom);
    sheet.dataValidations.write() = std::move(validations);

    // One block per kind of rule, J1 to J18, priorities in block order.
    using Rule = ConditionalFormattingRule;
    const DifferentialStyle red =
        DifferentialStyle::fromColors(Color::rgb("FFFFC7CE"), Color::rgb("FF9C0006"));
    std::vector<ConditionalFormatting> blocks;
    // The position in allKinds sets both priority and cell: position 4 gets priority 5 and cell
    // J5.
    for (std::size_t i = 0; i < Rule::allKinds.size(); ++i) {
        const Rule::Kind kind = Rule::allKinds[i];
        const auto priority = static_cast<std::int64_t>(i) + 1;
        const std::string cell = "J" + std::to_string(priority);
        // A bare rule of the right kind. The cases below either replace it with one from a factory
        // function or fill in its missing fields; a kind without a case would be written as it
        // stands here.
        Rule rule(kind, priority, false, red, {}, std::nullopt, std::nullopt, std::nullopt,
                  std::nullopt, false, false, true, false, std::nullopt, std::nullopt, std::nullopt,
                  std::nullopt);
        switch (kind) {
        case Rule::Kind::cellIs:
            rule = Rule::between("1", "5", red, priority);
            break;
        case Rule::Kind::expression:
            rule = Rule::expression(cell + ">0", red, priority);
            break;
        case Rule::Kind::colorScale:
            rule = Rule::colorScaleRule(
                {ConditionalValue::min(), ConditionalValue::percentile(50),
                 ConditionalValue::max()},
                {Color::rgb("FFF8696B"), Color::rgb("FFFFEB84"), Color::rgb("FF63BE7B")}, priority);
            break;
        case Rule::Kind::dataBar:
            rule = Rule::dataBarRule(
                DataBar(Color::rgb("FF638EC6"),
                        {.minimum = ConditionalValue::min(), .maximum = ConditionalValue::max()},
                        std::nullopt, std::nullopt, true),
                priority);
            break;
        case Rule::Kind::iconSet:
            rule = Rule::iconSetRule(
                IconSet("3Arrows",
                        {ConditionalValue::percent(0), ConditionalValue::percent(33),
                         ConditionalValue::percent(67)},
                        true, false, false),
                priority);
            break;
        case Rule::Kind::top10:
            rule = Rule::top10(3, red, /*bottom=*/true, /*percent=*/false, priority);
            break;
        case Rule::Kind::aboveAverage:
            rule = Rule::average(/*above=*/false, red, priority);
            break;
        case Rule::Kind::uniqueValues:
            // The same factory serves two kinds, with the flag choosing between them.
            rule = Rule::duplicateValues(red, /*unique=*/true, priority);
            break;
        case Rule::Kind::duplicateValues:
            rule = Rule::duplicateValues(red, /*unique=*/false, priority);
            break;
        case Rule::Kind::containsText:
            // The searched text contains a quote, the character that also delimits strings in
            // formulas.
            rule = Rule::containsText("x\"y", red, cell, priority);
            break;
        case Rule::Kind::notContainsText:
            // Operator and text are set before makeTextFormula, which is handed just the cell and
            // so depends on what the rule already holds.
            rule.comparison = Rule::Operator::notContains;
            rule.text = "no";
            rule.makeTextFormula(cell);
            break;
        case Rule::Kind::beginsWith:
            rule = Rule::beginsWith("pre", red, cell, priority);
            break;
        case Rule::Kind::endsWith:
            rule = Rule::endsWith("post", red, cell, priority);
            break;
        case Rule::Kind::containsBlanks:
            rule.formulas = {"LEN(TRIM(" + cell + "))=0"};
            break;
        case Rule::Kind::notContainsBlanks:
            rule.formulas = {"LEN(TRIM(" + cell + "))>0"};
            break;
        case Rule::Kind::containsErrors:
            rule.formulas = {"ISERROR(" + cell + ")"};
            break;
        case Rule::Kind::notContainsErrors:
            rule.formulas = {"NOT(ISERROR(" + cell + "))"};
            break;
        case Rule::Kind::timePeriod:
            // FLOOR drops the time of day. At most 6 days back and not after today makes seven
            // days, today included.
            rule.timePeriod = Rule::TimePeriod::last7Days;
            rule.formulas = {"AND(TODAY()-FLOOR(" + cell + ",1)<=6,FLOOR(" + cell
                             + ",1)<=TODAY())"};
            break;
        }
        blocks.emplace_back(MultiCellRange{rangeOf(cell)}, std::vector<Rule>{rule}, false);
        // Column 10 is J, so the cell under a rule holds the rule's own priority.
        sheet.setValue(CellValue::integer(priority), priority, 10);
    }
    sheet.conditionalFormatting.write() = std::move(blocks);

    // Set on the sheet and not on the workbook, which is what limits the name to this sheet.
    sheet.definedNames.write() = {{"Local", "Features!$B$2:$B$20"}};
    sheet.printArea.write() = {rangeOf("A1:F20")};
    sheet.printTitleRows = Sheet::IndexRange{1, 1};
    return sheet;
}

/// Three tables: one with a totals row that shows every totals function, its own filter and
/// a style; one without a header row; one with a calculated column.
inline zedaridev::Sheet tablesSheet() {
    using namespace zedaridev;
    using Function = StructuredTableColumn::TotalsRowFunction;
    Sheet sheet(samplerTablesSheet);
    // "Totals": B2 to K7, a label column and one column per totals function.
    std::vector<StructuredTableColumn> columns = {
        {.id = 1, .name = "Label", .totalsRowLabel = "Total"}};
    sheet.setValue(CellValue::text("Label"), 2, 2);
    // Function i goes to column i + 3 with id i + 2, since "Label" has taken column B and id 1.
    // The first function therefore sits in column C with id 2.
    for (std::size_t i = 0; i < StructuredTableColumn::allTotalsRowFunctions.size(); ++i) {
        const Function function = StructuredTableColumn::allTotalsRowFunctions[i];
        const auto column = static_cast<std::int64_t>(i) + 3;
        StructuredTableColumn entry{.id = static_cast<std::int64_t>(i) + 2,
                                    .name = std::string(toString(function)),
                                    .totalsRowFunction = function};
        // A custom total has no built-in calculation and needs its own formula. The reference uses
        // the table's name and this column's name, which comes from toString, so both must stay in
        // step with it.
        if (function == Function::custom)
            entry.totalsRowFormula = "SUM(Totals[custom])*2";
        // The header cell repeats the column name, as Excel expects the two to agree.
        sheet.setValue(CellValue::text(entry.name), 2, column);
        for (std::int64_t row = 3; row <= 6; ++row)
            sheet.setValue(CellValue::integer(row * column), row, column);
        columns.push_back(std::move(entry));
    }
    // Rows 3 and 5 read "North" and rows 4 and 6 "South", so the table's filter on "North" keeps
    // half the rows.
    for (std::int64_t row = 3; row <= 6; ++row)
        sheet.setValue(CellValue::text(row % 2 ? "North" : "South"), row, 2);
    // The table starts in column 2, so ten columns (the label and nine functions) end at 2 + 10 -
    // 1 = 11, column K.
    const std::int64_t lastColumn = 2 + static_cast<std::int64_t>(columns.size()) - 1;
    const CellRange totalsRange(2, 2, 7, lastColumn);
    // Row 2 is the header, rows 3 to 6 the data and row 7 the totals. The filter range ends at row
    // 6, because the totals row is not filtered.
    StructuredTable totals = StructuredTable::memberwise(
        "Totals", "Totals", totalsRange, 1, 1, true, columns,
        TableStyleInfo{"TableStyleMedium2", true, false, true, false},
        CellRange(2, 2, 6, lastColumn), {FilterColumn{.columnOffset = 0, .values = {"North"}}},
        std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, std::nullopt);

    // "Headless": B10 to C12, no header row.
    for (std::int64_t row = 10; row <= 12; ++row) {
        sheet.setValue(CellValue::integer(row), row, 2);
        sheet.setValue(CellValue::text("r" + std::to_string(row)), row, 3);
    }
    // With no header row, the column names exist in the table definition alone, and B10 already
    // holds data.
    StructuredTable headless = StructuredTable::memberwise(
        "Headless", "Headless", rangeOf("B10:C12"), 0, 0, false,
        {StructuredTableColumn{.id = 1, .name = "Number"},
         StructuredTableColumn{.id = 2, .name = "Text"}},
        TableStyleInfo{"TableStyleLight1", false, false, false, true}, std::nullopt, {},
        std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, std::nullopt);

    // "Priced": E10 to G13, a calculated column and a header holding a line feed.
    sheet.setValue(CellValue::text("Item"), 10, 5);
    // The same line feed appears in the column name below; header cell and name have to match
    // character for character.
    sheet.setValue(CellValue::text("Unit\nprice"), 10, 6);
    sheet.setValue(CellValue::text("Doubled"), 10, 7);
    for (std::int64_t row = 11; row <= 13; ++row) {
        sheet.setValue(CellValue::text("item " + std::to_string(row)), row, 5);
        sheet.setValue(CellValue::integer(row), row, 6);
        // Carries its cached result: row 11 holds "F11*2" with 22. The table's calculated column
        // formula is the one of this first data row.
        sheet.setValue(CellValue::formula("F" + std::to_string(row) + "*2", SheetFormat::xlsx,
                                          CellValue::integer(row * 2)),
                       row, 7);
    }
    StructuredTable priced = StructuredTable::memberwise(
        "Priced", "Priced", rangeOf("E10:G13"), 1, 0, false,
        {StructuredTableColumn{.id = 1, .name = "Item"},
         StructuredTableColumn{.id = 2, .name = "Unit\nprice"},
         StructuredTableColumn{.id = 3, .name = "Doubled", .calculatedColumnFormula = "F11*2"}},
        TableStyleInfo::defaultStyle(), rangeOf("E10:G13"), {}, std::nullopt, std::nullopt,
        std::nullopt, {}, {}, std::nullopt, std::nullopt, std::nullopt);
    // The ranges B2:K7, B10:C12 and E10:G13 must stay apart, since Excel does not allow tables to
    // overlap.
    sheet.structuredTables.write() = {totals, headless, priced};
    return sheet;
}

} // namespace detail

/// The sampler workbook: the value sampler, the style sampler, the sheet features and the
/// tables, each on its own sheet, with workbook names, one differential style (the colour
/// filter's) and document and custom properties.
inline zedaridev::Workbook samplerWorkbook() {
    using namespace zedaridev;
    // The sheets follow the order of the name constants above.
    Workbook workbook({detail::valuesSheet(), detail::stylesSheet(), detail::featuresSheet(),
                       detail::tablesSheet()});
    // Covers a single cell, a constant that refers to no cell, and a range over the whole value
    // column.
    workbook.definedNames.write() = {
        {"Rate", "Values!$A$1"}, {"Answer", "42"}, {"Everything", "Values!$A$1:$A$22"}};
    // Must keep this style at position 0, where the colour filter on the features sheet looks for
    // it.
    workbook.differentialStyles.write() = {
        DifferentialStyle::fromColors(Color::rgb("FFFFFF00"), std::nullopt)};
    // The creator and the title hold "&", quotes and angle brackets to exercise escaping.
    workbook.metadata.creator = "Sampler & Co";
    workbook.metadata.title = "Every \"kind\" <of> thing";
    workbook.metadata.keywords = "sampler; writer";
    workbook.metadata.created = AbsoluteTime{1'767'225'600.0};
    // Exactly 86,400 seconds, one day, after the creation time, so mixing up the two would show.
    workbook.metadata.modified = AbsoluteTime{1'767'312'000.0};
    // One property each of the Boolean, integer and text types, the text again with a character
    // that needs escaping.
    workbook.customProperties.set("Reviewed", CustomDocumentProperty::Bool{true});
    workbook.customProperties.set("Count", CustomDocumentProperty::Integer{12});
    workbook.customProperties.set("Note", CustomDocumentProperty::Text{"a < b"});
    return workbook;
}

} // namespace dovevadaz::testsupport
