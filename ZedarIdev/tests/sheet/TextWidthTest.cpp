/*
 * Checks how wide text and cell values come out and how a sheet turns those widths into column
 * widths. The first tests pin widths per character, per string and per kind of value. The sheet
 * tests build on the same sums: a widest value of w gives a column width of (w + 2) / 7, or (w +
 * 18) / 7 for a column under an auto filter. Larger tables of cases put the case name in a trace,
 * so that a failure tells which one broke.
 */
#include "ZedarIdev/sheet/TextWidth.h"

#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace zedaridev;

namespace {

// Appends whole pieces, so a multi-byte UTF-8 sequence is repeated intact; a count of zero gives
// an empty string.
std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(TextWidth, AsciiTableMatchesTheWidthGroups) {
    const std::vector<std::pair<std::int64_t, std::string_view>> groups = {
        {3, " '"},
        {4, ",.:;I`ijl"},
        {5, "!()-J[]frt{}"},
        {6, "\"/L\\csz"},
        {7, "#$*+0123456789<=>?EFSTYZ^_agkvxy|~"},
        {8, "BCKPRXbdehnopqu"},
        {9, "ADGHUV"},
        {10, "&NOQ"},
        {11, "%w"},
        {12, "Mm"},
        {13, "@W"},
    };
    // Index 0 stands for code 32, the space, so the 95 slots reach up to code 126; 'A' (65) lands
    // in slot 33 with width 9. A character left out of the groups would keep the expected width 0
    // set here.
    std::vector<std::int64_t> expected(95, 0);
    for (const auto &[width, characters] : groups)
        for (const char c : characters)
            expected[static_cast<std::size_t>(c - 32)] = width;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(static_cast<char>(i + 32));
        EXPECT_EQ(TextWidth::characterWidth(static_cast<char32_t>(i + 32)), expected[i]);
    }
    EXPECT_EQ(TextWidth::characterWidth(U'\u00A0'), 8);
    EXPECT_EQ(TextWidth::characterWidth(0x7F), 8);
}

TEST(TextWidth, CountsScalarsNotBytesOrCharacters) {
    struct Case {
        std::string_view name;
        std::string text;
        std::int64_t width;
    };
    // A line feed starts a new line and the widest line counts: "a\nbcd" is max(7, 8 + 6 + 8) =
    // 22. After a carriage return it does not split, and both control characters count 8, giving 7
    // + 8 + 8 + 8 = 31. A combining mark is a scalar of its own, so e with the acute is 8 + 8,
    // while the precomposed letter is 8.
    const std::vector<Case> cases = {
        {"Hello", "Hello", 33},
        {"Total", "Total", 31},
        {"every ASCII width", " '!\"#%&@MW", 3 + 3 + 5 + 6 + 7 + 11 + 10 + 13 + 12 + 13},
        {"two CJK ideographs", "\xE4\xB8\xAD\xE6\x96\x87", 32},
        {"line feed splits", "a\nbcd", 22},
        {"CR LF is one line", "a\r\nb", 31},
        {"trailing line feed", "abc\n", 21},
        {"empty", "", 0},
        {"only line feeds", "\n\n", 0},
        {"tab", "\t", 8},
        {"precomposed e acute", "\xC3\xA9", 8},
        {"e with combining acute", "e\xCC\x81", 16},
        {"Hangul syllable and fullwidth A", "\xEA\xB0\x80\xEF\xBC\xA1", 32},
        {"supplementary ideograph", "\xF0\xA0\x80\x80", 16},
        {"just past a wide range", "\xE3\x80\xBF", 8},
        {"ill-formed byte", "\xFF", 8},
        {"10,000 ideographs", repeated("\xE4\xB8\xAD", 10'000), 160'000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextWidth::textWidth(c.text), c.width);
    }
}

TEST(TextWidth, ValueWidthByKind) {
    struct Case {
        std::string_view name;
        CellValue value;
        std::int64_t width;
    };
    // Booleans are measured as capital letters: TRUE is 7 + 8 + 9 + 7 = 31 and FALSE is 7 + 9 + 6
    // + 7 + 7 = 36. A formula counts by its cached value and not by its expression, so the one
    // without a cache gives 0.
    const std::vector<Case> cases = {
        {"integer", CellValue::integer(1234), 28},
        {"number 12.5", CellValue::fromDouble(12.5), 28},
        {"number 5 shown as 5.0", CellValue::fromDouble(5.0), 21},
        {"true", CellValue::boolean(true), 31},
        {"false", CellValue::boolean(false), 36},
        {"date", CellValue::date(*CivilDate::parseISO8601("2026-12-12")), 68},
        {"error", CellValue::error("#N/A"), 32},
        {"formula with text", CellValue::formula("A1", SheetFormat::xlsx, CellValue::text("Hello")),
         33},
        {"formula without cache", CellValue::formula("A1", SheetFormat::xlsx), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextWidth::valueWidth(c.value), c.width);
    }
}

TEST(SheetAutoFit, WidensToTheWidestValueOnly) {
    struct Case {
        std::string_view name;
        std::optional<double> widthBefore;
        std::optional<CellRange> autoFilter;
        double maximum;
        std::optional<double> widthAfter;
    };
    // Hello is the widest value at 33, so the plain width is (33 + 2) / 7 = 5.0. The first filter
    // covers rows 90 to 91, away from the values, yet adds its extra because its columns 1 to 3
    // include column 2: 51 / 7. The filter on columns 3 to 4 changes nothing.
    const std::vector<Case> cases = {
        {"plain", std::nullopt, std::nullopt, 255, 5.0},
        {"under a filter", std::nullopt, CellRange(90, 1, 91, 3), 255, (33.0 + 16 + 7 - 5) / 7},
        {"filter beside the column", std::nullopt, CellRange(1, 3, 1, 4), 255, 5.0},
        {"capped", std::nullopt, std::nullopt, 4, 4.0},
        {"never narrows", 10.0, std::nullopt, 255, 10.0},
        {"widens a narrow column", 3.0, std::nullopt, 255, 5.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("S");
        sheet.setValue(CellValue::text("Hi"), 1, 2);
        sheet.setValue(CellValue::text("Hello"), 2, 2);
        // Wider than both values in column 2, so a fit that looked at the neighbouring column
        // would give more than 5.0.
        sheet.setValue(CellValue::text("a much wider text in another column"), 2, 3);
        // Has to come before the fit, which takes the existing width as a lower bound: 10.0 stays,
        // 3.0 grows to 5.0.
        sheet.setColumnWidth(c.widthBefore, 2);
        sheet.autoFilter = c.autoFilter;
        sheet.autoFitColumn(2, c.maximum);
        EXPECT_EQ(sheet.columnDimension(2).width, c.widthAfter);
    }
}

TEST(SheetAutoFit, ColumnsWithoutValuesStayUntouched) {
    Sheet sheet("S");
    Cell styled;
    styled.setStyle([] {
        CellStyle style;
        style.font.bold = true;
        return style;
    }());
    // A cell with a style but no value, and in the next column an empty text: neither gives its
    // column anything to measure, so neither column gets a width.
    sheet.setCell(styled, 1, 1);
    sheet.setValue(CellValue::text(""), 2, 2);
    sheet.setValue(CellValue::integer(7), 3, 3);
    sheet.autoFitColumns(255);
    EXPECT_FALSE(sheet.columnDimension(1).width);
    EXPECT_FALSE(sheet.columnDimension(2).width);
    EXPECT_EQ(sheet.columnDimension(3).width, 9.0 / 7);
    // Taken after the lookups above, so it also shows that asking for a column without an entry
    // does not add one.
    EXPECT_EQ(sheet.columnDimensions().size(), 1U);

    Sheet empty("E");
    empty.autoFitColumns(255);
    empty.autoFitColumn(1, 255);
    EXPECT_EQ(empty, Sheet("E"));
}

TEST(SheetAutoFit, AllColumnsMatchOneByOne) {
    Sheet sheet("S");
    // The conditions leave gaps and give texts of 0 to 16 letters, so the grid mixes missing
    // cells, empty texts and widths past the cap: 16 letters of 11 make (176 + 2) / 7, about 25.4,
    // against a maximum of 15.
    for (int row = 1; row <= 30; ++row)
        for (int column = 1; column <= 12; ++column)
            if ((row * 7 + column * 3) % 5 != 0)
                sheet.setValue(CellValue::text(repeated("w", (row * column) % 17)), row, column);
    // Column 4 starts above the maximum of 15, and columns 5 and 6 lie under the filter, so both
    // ways of fitting must agree on these cases too.
    sheet.setColumnWidth(20, 4);
    sheet.autoFilter = CellRange(1, 5, 30, 6);
    Sheet oneByOne = sheet;
    for (int column = 1; column <= 12; ++column)
        oneByOne.autoFitColumn(column, 15);
    // K is column 11; fitting it ahead of the full pass must not change what that pass ends with.
    ASSERT_TRUE(sheet.autoFitColumnFromLetters("K", 15));
    sheet.autoFitColumns(15);
    EXPECT_EQ(sheet, oneByOne);
}

// A sheet whose used range is the whole grid holds two cells; fitting every column must only
// visit those cells, not every row of the used range.
TEST(SheetAutoFit, SparseWholeGridFitsEveryColumn) {
    Sheet sheet("S");
    sheet.setValue(CellValue::text("Hello"), 1, 1);
    sheet.setValue(CellValue::text("Total"), CellRef::rowLimit, CellRef::columnLimit);
    sheet.autoFitColumns(255);
    EXPECT_EQ(sheet.columnDimension(1).width, 5.0);
    EXPECT_EQ(sheet.columnDimension(CellRef::columnLimit).width, (31.0 + 2) / 7);
    EXPECT_EQ(sheet.columnDimensions().size(), 2U);
}
