/*
 * Checks the table behind the keyboard shortcut help: its sections, the place of its notes and the
 * key text of chosen actions. The table is built afresh from one flag, which exchanges the keys of
 * Cut and Move Cells. Rows are looked up by their action text, so renaming an action also means
 * changing it here.
 */
#include "Tavelle/commands/ShortcutHelpRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavelle::shortcutHelpSections;

// Searches the sections in order and returns the keys of the first row with this action. A missing
// row is recorded as a failure and gives empty text, so a comparison of two missing rows still
// fails the test.
std::string keysOf(const std::vector<tavelle::ShortcutSection> &sections, std::string_view action) {
    for (const auto &section : sections)
        for (const auto &row : section.rows)
            if (row.action == action)
                return row.keys;
    ADD_FAILURE() << "no row " << action;
    return {};
}

TEST(ShortcutHelpRows, FourSectionsWithTheNotesWhereTheyBelong) {
    const auto sections = shortcutHelpSections(false);
    // The lines below index four sections, so a different number has to end the test here.
    ASSERT_EQ(sections.size(), 4u);
    const std::vector<std::string> headers = {sections[0].header, sections[1].header,
                                              sections[2].header, sections[3].header};
    EXPECT_EQ(headers, (std::vector<std::string>{"Navigation", "Editing", "Rows and Columns",
                                                 "Workbook Preservation"}));
    std::size_t rows = 0;
    for (const auto &section : sections)
        rows += section.rows.size();
    // The total over all sections; adding or removing a row anywhere means changing this number.
    EXPECT_EQ(rows, 41u);
    EXPECT_TRUE(sections[0].notes.empty());
    EXPECT_TRUE(sections[1].notes.empty());
    // The resizing and editing notes follow the section's last row, Delete Columns.
    EXPECT_EQ(std::string(sections[2].rows.back().action), "Delete Columns");
    ASSERT_EQ(sections[2].notes.size(), 2u);
    // Searching backwards from position 0 can match just at the start, so a result of 0 means that
    // the note begins with these words.
    EXPECT_EQ(std::string(sections[2].notes[0]).rfind("Drag a column header", 0), 0u);
    // The last section holds notes alone, so code that shows sections must cope with one that has
    // no rows.
    EXPECT_TRUE(sections[3].rows.empty());
    ASSERT_EQ(sections[3].notes.size(), 2u);
    EXPECT_EQ(std::string(sections[3].notes[1]).rfind("Edits that cannot preserve", 0), 0u);
}

TEST(ShortcutHelpRows, GridKeysAreWrittenAsTheGridTakesThem) {
    const auto sections = shortcutHelpSections(false);
    // Return starts an edit as F2 does.
    EXPECT_EQ(keysOf(sections, "Edit Cell"), "Return / F2");
    EXPECT_EQ(keysOf(sections, "Next Cell"), "Tab / Shift+Tab");
    EXPECT_EQ(keysOf(sections, "Select Column"), "Ctrl+Space");
    EXPECT_EQ(keysOf(sections, "Previous / Next Sheet"),
              "Alt+PgUp / Alt+PgDown / Ctrl+PgUp / Ctrl+PgDown");
}

TEST(ShortcutHelpRows, SwapExchangesCutAndMoveOnly) {
    // Both tables are built side by side so that they can be compared row by row.
    const auto plain = shortcutHelpSections(false);
    const auto swapped = shortcutHelpSections(true);
    EXPECT_EQ(keysOf(plain, "Cut"), "Ctrl+X");
    EXPECT_EQ(keysOf(plain, "Move Cells"), "Ctrl+Alt+X");
    EXPECT_EQ(keysOf(swapped, "Cut"), "Ctrl+Alt+X");
    EXPECT_EQ(keysOf(swapped, "Move Cells"), "Ctrl+X");
    std::size_t differing = 0;
    // Pairs rows by position, which relies on the flag changing neither the number nor the order
    // of sections and rows.
    for (std::size_t s = 0; s < plain.size(); ++s)
        for (std::size_t r = 0; r < plain[s].rows.size(); ++r)
            if (plain[s].rows[r].keys != swapped[s].rows[r].keys)
                ++differing;
    // Cut and Move Cells are the two differing rows, so no other keys depend on the flag.
    EXPECT_EQ(differing, 2u);
    // Rows whose keys were moved off a desktop's combinations show where they went.
    EXPECT_EQ(keysOf(plain, "Delete Columns"), "Ctrl+Alt+Backspace / Ctrl+Shift+Backspace");
    EXPECT_EQ(keysOf(plain, "Move Row Up"), "Meta+Ctrl+Up / Alt+Shift+Up");
    // Inserting copied cells and inserting moved cells share their keys, so the two rows must show
    // the same text.
    EXPECT_EQ(keysOf(plain, "Insert Copied Rows or Columns"),
              keysOf(plain, "Insert Moved Rows or Columns"));
    EXPECT_EQ(keysOf(plain, "Undo / Redo"), "Ctrl+Z / Ctrl+Shift+Z / Ctrl+Y");
    // The keys Linux spreadsheets give these commands.
    EXPECT_EQ(keysOf(plain, "Fill Down"), "Ctrl+D");
    EXPECT_EQ(keysOf(plain, "Bold"), "Ctrl+B");
    EXPECT_EQ(keysOf(plain, "Italic"), "Ctrl+I");
    EXPECT_EQ(keysOf(plain, "Underline"), "Ctrl+U");
}

} // namespace
