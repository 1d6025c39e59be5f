/*
 * Checks the functions behind a form that edits one sheet row as a list of fields. They pick the
 * span of columns for the row, title each column, narrow the list to flagged columns, cut it into
 * pages and finally reduce the typed drafts to the cells that really change. The functions take
 * the sheet and drafts as arguments and keep no state of their own between these calls, so each
 * step is tested alone.
 */
#include "Tavelle/panels/RowEditorFields.h"

#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace tavelle::RowEditorFields;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::Sheet;
using Columns = std::vector<std::int64_t>;

zedaridev::StructuredTable rowEditorTable(CellRange ref) {
    return zedaridev::StructuredTable("Table1", ref, {}, std::nullopt, 1, 0, false, std::nullopt,
                                      std::nullopt, {}, std::nullopt, std::nullopt);
}

/// Used range A1:H20 with headers in row 1, and a table D2:F30 titled in row 2.
Sheet rowEditorSheet(bool withTable) {
    Sheet sheet("Data");
    for (std::int64_t column = 1; column <= 8; ++column)
        sheet.setValue(CellValue::fromInputText("Head " + CellRef::columnLetters(column)), 1,
                       column);
    sheet.setValue(CellValue("Last"), 20, 8);
    if (withTable) {
        sheet.setValue(CellValue("Dee"), 2, 4);
        sheet.setValue(CellValue("Ee"), 2, 5);
        sheet.setValue(CellValue("Eff"), 2, 6);
        sheet.structuredTables.write().push_back(rowEditorTable(CellRange(2, 4, 30, 6)));
    }
    return sheet;
}

TEST(RowEditorFieldsTest, SpansTheUsedRangeATableOrTheSelection) {
    const Sheet plain = rowEditorSheet(false);
    EXPECT_EQ(span(plain, 3, CellRange(3, 3, 3, 5)), (ColumnSpan{1, 8}));
    // Outside a table the span runs from column 1 to the further of the used range's end and the
    // selection's end: column 8 against L, which is 12.
    EXPECT_EQ(span(plain, 40, CellRange(40, 3, 40, 12)), (ColumnSpan{1, 12}))
        << "rows of the used range play no part";
    EXPECT_EQ(span(Sheet("Empty"), 2, CellRange(2, 2, 2, 2)), (ColumnSpan{1, 2}));

    const Sheet tabled = rowEditorSheet(true);
    // The selection's first column decides whether the table applies. E5:G5 starts inside D:F and
    // gets 4 to 6 although it reaches G, while B5 lies left of the table and row 31 is one below
    // its last row.
    EXPECT_EQ(span(tabled, 5, CellRange(5, 5, 5, 7)), (ColumnSpan{4, 6}));
    EXPECT_EQ(span(tabled, 5, CellRange(5, 2, 5, 2)), (ColumnSpan{1, 8}));
    EXPECT_EQ(span(tabled, 31, CellRange(31, 5, 31, 5)), (ColumnSpan{1, 8}));
}

TEST(RowEditorFieldsTest, TitlesColumnsFromTheirHeaderRow) {
    Sheet sheet = rowEditorSheet(true);
    sheet.setValue(CellValue("=1+2"), 1, 2);
    sheet.setValue(CellValue(""), 1, 3);
    // Inside the table the title comes from row 2, so E5 reads Ee and not Head E. A header row
    // doesn't title itself, which leaves A1 and D2 with their letters, as do a header holding a
    // formula or empty text and a column with no header. Column 28 is 26 + 2, hence AB.
    const struct {
        std::int64_t row;
        std::int64_t column;
        const char *expected;
    } cases[] = {
        {3, 1, "Head A"},   {5, 5, "Ee"},       {3, 2, "Column B"},  {3, 3, "Column C"},
        {1, 1, "Column A"}, {2, 4, "Column D"}, {3, 12, "Column L"}, {3, 28, "Column AB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        EXPECT_EQ(title(sheet, c.row, c.column), c.expected);
    }
    EXPECT_EQ(title(Sheet("Empty"), 2, 1), "Column A");
}

TEST(RowEditorFieldsTest, ListsFocusedColumnsAndPagesOfTwenty) {
    const std::set<std::int64_t> flagged = {2, 9, 40};
    // Flags outside the span drop out, here 40. A null set means no filter, whereas a set with no
    // flag in the span lists nothing.
    EXPECT_EQ(listedColumns({1, 26}, &flagged), (Columns{2, 9}));
    EXPECT_EQ(listedColumns({10, 26}, &flagged), Columns{});
    EXPECT_EQ(listedColumns({3, 5}, nullptr), (Columns{3, 4, 5}));

    const Columns listed = listedColumns({1, 45}, nullptr);
    const Columns pages[] = {pageColumns(listed, 0, 20), pageColumns(listed, 1, 20),
                             pageColumns(listed, 2, 20)};
    EXPECT_EQ(pages[0].size(), 20u);
    EXPECT_EQ(pages[1].size(), 20u);
    EXPECT_EQ(pages[2], (Columns{41, 42, 43, 44, 45}));
    EXPECT_TRUE(pageColumns(listed, 3, 20).empty());
    EXPECT_EQ(pageRangeText(pages[0]), "1\u201320");
    EXPECT_EQ(pageRangeText(pages[1]), "21\u201340");
    EXPECT_EQ(pageRangeText(pages[2]), "41\u201345");
    EXPECT_EQ(pageRangeText({}), "1\u20131");
    // Pages count from zero. Pages 0 and 1 cover 40 of the 45 columns, so one more follows page 1
    // and none follows page 2.
    EXPECT_TRUE(hasNextPage(listed.size(), 1, 20));
    EXPECT_FALSE(hasNextPage(listed.size(), 2, 20));

    // Finds the page of the first listed column at or after the one given: 30 has index 29, and 29
    // / 20 is page 1. With 2 and 9 listed, 5 leads to 9 on page 1. Nothing follows 46, so the
    // result falls back to page 0.
    EXPECT_EQ(firstPage(listed, 30, 20), 1);
    EXPECT_EQ(firstPage(listed, 1, 20), 0);
    EXPECT_EQ(firstPage(listed, 46, 20), 0);
    EXPECT_EQ(firstPage(Columns{2, 9}, 5, 1), 1);
}

TEST(RowEditorFieldsTest, SendsOnlyChangedFieldsInColumnOrder) {
    Sheet sheet("Data");
    sheet.setValue(CellValue("=SUM(A1:A3)"), 5, 2);
    sheet.setValue(CellValue::fromDouble(12.5), 5, 3);
    sheet.setValue(CellValue("kept"), 5, 4);

    EXPECT_EQ(fieldText(sheet, 5, 2, {}), "=SUM(A1:A3)");
    EXPECT_EQ(fieldText(sheet, 5, 3, {}), "12.5");
    EXPECT_EQ(fieldText(sheet, 5, 9, {}), "");
    // A draft wins over the cell's value and comes back exactly as typed, spaces included.
    EXPECT_EQ(fieldText(sheet, 5, 3, {{3, " 7 "}}), " 7 ");

    EXPECT_TRUE(changes(sheet, 5, {}).empty());
    EXPECT_TRUE(changes(sheet, 5, {{2, "=SUM(A1:A3)"}, {4, "kept"}}).empty());
    // Drafts typed on different pages, and a cleared number, in ascending column order.
    const Drafts drafts = {{30, "far"}, {3, ""}, {4, "kept"}, {1, "=A1*2"}};
    // Column 4 is absent because its draft equals the stored text; an emptied draft still counts
    // as a change when the cell held a value.
    const std::vector<Change> expected = {
        {CellRef(5, 1), "=A1*2"}, {CellRef(5, 3), ""}, {CellRef(5, 30), "far"}};
    EXPECT_EQ(changes(sheet, 5, drafts), expected);
}

} // namespace
