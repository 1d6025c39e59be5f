/*
 * Checks the conversion between clipboard text and a grid of cells in both directions. Tabs
 * separate cells, line breaks end rows, and quotation marks let a cell hold either of them. Broken
 * quoting raises an EditorError instead of giving a partial grid. Some grids are written as text
 * that reads back differently, and the tests record which.
 */
#include "Tavelle/commands/TabSeparatedText.h"

#include "Tavelle/document/EditorError.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tabSeparatedTextTest {
namespace {

using tavelle::TextGrid;

TEST(TabSeparatedText, ReadsRowsAndCells) {
    struct Case {
        std::string_view name;
        std::string_view text;
        TextGrid rows;
    };
    // A tab opens another cell, so "a\t" has two, while a line break closes a row, so "a\n" has
    // one row and "a\n\n" has two. Empty text still gives one row with one empty cell. A quotation
    // mark opens a quoted cell just at the cell's start, and inside one a doubled mark stands for
    // a single mark.
    const Case cases[] = {
        {"empty text", "", {{""}}},
        {"cells and rows", "a\tb\r\nc\td", {{"a", "b"}, {"c", "d"}}},
        {"trailing line break adds no row", "a\tb\n", {{"a", "b"}}},
        {"trailing tab ends with an empty cell", "a\t", {{"a", ""}}},
        {"two trailing line breaks add one empty row", "a\n\n", {{"a"}, {""}}},
        {"lone CR, CR LF and LF each end a row", "a\rb\r\nc\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"quote inside a plain cell is text", "a\"b\tc", {{"a\"b", "c"}}},
        {"quoted cell holds tab, breaks and doubled quotes",
         "\"x\ty\r\nz\"\"w\"\tv",
         {{"x\ty\r\nz\"w", "v"}}},
        {"empty quoted cell ending the text", "a\r\n\"\"", {{"a"}, {""}}},
        {"lone CR LF", "\r\n", {{""}}},
        {"ragged rows", "a\tb\tc\r\nd\r\ne\tf", {{"a", "b", "c"}, {"d"}, {"e", "f"}}},
        // A quotation mark carrying a combining accent is one character, and no quote.
        {"quote with a combining mark is text", "\"\u0301a", {{"\"\u0301a"}}},
        {"multi-byte text", "Zoë\t日本\r\n😀", {{"Zoë", "日本"}, {"😀"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavelle::parseTabSeparatedText(c.text), c.rows);
    }
}

TEST(TabSeparatedText, RefusesBrokenQuotes) {
    // The first text never closes its quote, and the next two have characters after the closing
    // one. In the last, the quote opened in the second cell takes in the line break and is still
    // open at the end.
    for (const std::string_view text : {"\"open", "\"a\" b", "\"a\"b\tc", "x\t\"a\r\nb"}) {
        SCOPED_TRACE(text);
        try {
            (void)tavelle::parseTabSeparatedText(text);
            // Reached when parsing returned without raising an error, which would mean that a
            // broken cell was accepted.
            ADD_FAILURE() << "read without a refusal";
        } catch (const tavelle::EditorError &error) {
            EXPECT_EQ(error.description(), "The clipboard contains an incomplete quoted cell.");
        }
    }
}

TEST(TabSeparatedText, WritesWhatReadsBack) {
    struct Case {
        std::string_view name;
        TextGrid rows;
        std::string_view text;
        // False where parsing gives another grid: an empty grid is written as empty text, which
        // reads back as one row with one empty cell.
        bool readsBack;
    };
    // Cells are quoted when they hold a tab, a quotation mark, LF or CR, and inner marks are
    // doubled. Rows are joined by CR LF with none after the last, so {"c", ""} ends the text with
    // a tab.
    const Case cases[] = {
        {"empty grid", {}, "", false},
        {"plain cells", {{"a", "b"}, {"c", ""}}, "a\tb\r\nc\t", true},
        {"cells that need quotes",
         {{"x\ty", "say \"hi\"", "l1\nl2", "cr\r"}},
         "\"x\ty\"\t\"say \"\"hi\"\"\"\t\"l1\nl2\"\t\"cr\r\"",
         true},
        // Reads back as a row of one empty cell.
        {"an empty row is an empty line", {{"a"}, {}, {"b"}}, "a\r\n\r\nb", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = tavelle::tabSeparatedText(c.rows);
        EXPECT_EQ(text, c.text);
        // The written text is compared in each case, the way back just where the grid survives it.
        if (c.readsBack) {
            EXPECT_EQ(tavelle::parseTabSeparatedText(text), c.rows);
        }
    }
    // Two rows of one empty cell are one lone line break, which reads back as one row: the
    // plain text cannot carry a trailing empty row.
    EXPECT_EQ(tavelle::tabSeparatedText({{""}, {""}}), "\r\n");
    EXPECT_EQ(tavelle::parseTabSeparatedText("\r\n"), TextGrid{{""}});
}

} // namespace
} // namespace tabSeparatedTextTest
