/*
 * Checks how a sheet's print titles and print area become text and how text becomes those fields
 * again. Titles live in two optional index ranges and the area in a list of cell ranges, so one
 * title text covers two fields. The first test sets fields and compares the text, the second feeds
 * text to the setters and compares the fields, and the last two go through both directions, once
 * by an in-place edit and once with generated sheet names. Each test builds its own sheets, so
 * their order does not matter.
 */
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace zedaridev;

namespace {

using Span = Sheet::IndexRange;

struct PrintFields {
    std::optional<Span> rows;
    std::optional<Span> columns;
    std::vector<CellRange> area;
    friend bool operator==(const PrintFields &, const PrintFields &) = default;
};

// Copies the list out of printArea, so two sheets compare by the ranges they hold.
PrintFields fieldsOf(const Sheet &sheet) {
    return {sheet.printTitleRows, sheet.printTitleColumns, *sheet.printArea};
}

} // namespace

TEST(SheetPrintText, ReadsQuotedAbsoluteAreas) {
    struct Case {
        std::string_view name;
        std::string sheetName;
        PrintFields fields;
        std::optional<std::string> titles;
        std::optional<std::string> area;
    };
    // Unset fields must give no text, not an empty string. Columns are numbers in the fields and
    // letters in the text, so 1 to 2 becomes $A:$B. CellRange takes first row, first column, last
    // row, last column: (1, 1, 20, 4) is $A$1:$D$20, and a single cell is written without a colon.
    const std::vector<Case> cases = {
        {"nothing set", "Sheet1", {}, std::nullopt, std::nullopt},
        {"rows only", "Sheet1", {Span{1, 3}, std::nullopt, {}}, "'Sheet1'!$1:$3", std::nullopt},
        {"rows and columns",
         "Sheet1",
         {Span{1, 3}, Span{1, 2}, {}},
         "'Sheet1'!$1:$3,'Sheet1'!$A:$B",
         std::nullopt},
        {"quote doubled",
         "Team's",
         {std::nullopt, std::nullopt, {CellRange(1, 1, 20, 4)}},
         std::nullopt,
         "'Team''s'!$A$1:$D$20"},
        {"one-cell area",
         "Team's",
         {std::nullopt, std::nullopt, {CellRange(2, 2, 2, 2)}},
         std::nullopt,
         "'Team''s'!$B$2"},
        {"comma in name", "a, b", {Span{1, 2}, std::nullopt, {}}, "'a, b'!$1:$2", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet(c.sheetName);
        sheet.printTitleRows = c.fields.rows;
        sheet.printTitleColumns = c.fields.columns;
        sheet.printArea.assign(c.fields.area);
        EXPECT_EQ(sheet.printTitlesText(), c.titles);
        EXPECT_EQ(sheet.printAreaText(), c.area);
    }
}

// Both setters get the same text, so a piece of the wrong kind must be dropped by one and may be
// kept by the other: $A$1:$B$2 gives no titles but does give an area.
TEST(SheetPrintText, WritesKeepOnlyAreasOfTheirKind) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> text;
        PrintFields titles;          // rows and columns after writing the print titles
        std::vector<CellRange> area; // after writing the print area
    };
    const std::vector<Case> cases = {
        {"columns", "'Sheet1'!$A:$B", {std::nullopt, Span{1, 2}, {}}, {}},
        {"names not checked", "Sheet1!1:2,Other!$C:$C", {Span{1, 2}, Span{3, 3}, {}}, {}},
        {"reversed rows", "'Sheet1'!$3:$1", {}, {}},
        {"cell range", "'Sheet1'!$A$1:$B$2", {}, {CellRange(1, 1, 2, 2)}},
        {"whole rows in an area", "'Sheet1'!$1:$3", {Span{1, 3}, std::nullopt, {}}, {}},
        {"later area replaces", "'S'!$1:$2,'S'!$5:$9", {Span{5, 9}, std::nullopt, {}}, {}},
        {"reversed area", "'S'!$C$3:$A$1", {}, {}},
        {"empty text", "", {}, {}},
        {"none", std::nullopt, {}, {}},
        {"garbage pieces", ",,'S'!A:3,'unterminated!$1:$2,S!$A$1", {}, {CellRange(1, 1, 1, 1)}},
        {"comma inside quotes", "'a, b'!$1:$2", {Span{1, 2}, std::nullopt, {}}, {}},
        {"mixed list", "'x,y'!$1:$2,'x,y'!$A:$B", {Span{1, 2}, Span{1, 2}, {}}, {}},
        {"two prefixes on an area", "'S'!Other!$B$2:$C$3", {}, {CellRange(2, 2, 3, 3)}},
        {"apostrophe in a bare name", "It's!$1:$2,It's!$B:$B", {Span{1, 2}, Span{2, 2}, {}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("S");
        // The starting values match no expected result, so a setter that leaves an old field in
        // place fails. In the "columns" case the rows must end up unset although the text never
        // mentions rows.
        sheet.printTitleRows = Span{7, 8};
        sheet.printTitleColumns = Span{4, 4};
        sheet.printArea.assign({CellRange(9, 9, 9, 9)});
        sheet.setPrintTitlesText(c.text);
        EXPECT_EQ(sheet.printTitleRows, c.titles.rows);
        EXPECT_EQ(sheet.printTitleColumns, c.titles.columns);
        sheet.setPrintAreaText(c.text);
        EXPECT_EQ(*sheet.printArea, c.area);
    }
}

TEST(SheetPrintText, InPlaceChangeGoesThroughTheParse) {
    Sheet sheet("S");
    sheet.printTitleRows = Span{1, 1};
    // The callback dereferences the optional, which needs a value, so the rows are set first.
    // Appending to the existing rows text adds columns C to D, which parse to 3 and 4.
    sheet.modifyPrintTitlesText([](std::optional<std::string> &text) { *text += ",'S'!$C:$D"; });
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(sheet.printTitleColumns, (Span{3, 4}));
    sheet.modifyPrintAreaText([](std::optional<std::string> &text) { text = "'S'!$A$1:$B$2"; });
    EXPECT_EQ(*sheet.printArea, std::vector<CellRange>{CellRange(1, 1, 2, 2)});
}

// Names made of the characters that matter to the text form: commas, quotes, "!", blanks,
// plus letters and a non-ASCII letter with a combining mark after a quote.
TEST(SheetPrintText, RoundTripsForGeneratedNames) {
    const std::vector<std::string> pieces = {",", "'", "!", " ",         "a",       "Z",
                                             "1", "$", ":", "'\xCC\x81", "\xC3\xA9"};
    // A fixed seed makes mt19937 yield the same names on every run, so a failing name can be
    // reproduced.
    std::mt19937 random(20261212);
    for (int i = 0; i < 300; ++i) {
        std::string name;
        // One to eight pieces, so the name is never empty.
        const int length = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < length; ++k)
            name += pieces[random() % pieces.size()];
        SCOPED_TRACE(name);
        Sheet source(name);
        // The end always exceeds the start (i = 0 gives 1 to 2, i = 299 gives 300 to 600). A
        // reversed range would be dropped by the parse and break the round trip.
        source.printTitleRows = Span{1 + i, 2 + 2 * i};
        // Odd rounds leave the columns unset, so titles made of rows alone are covered too.
        if (i % 2 == 0)
            source.printTitleColumns = Span{1 + i, 16384};
        // The second range is one cell in column 3, for example C5 when i is 4, so a list mixing
        // both written forms has to survive in order.
        source.printArea.assign({CellRange(1, 1, 20, 4), CellRange(1 + i, 3, 1 + i, 3)});

        Sheet target(name);
        target.setPrintTitlesText(source.printTitlesText());
        target.setPrintAreaText(source.printAreaText());
        EXPECT_EQ(fieldsOf(target), fieldsOf(source));
    }
}
