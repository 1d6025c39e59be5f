/*
 * Checks how outline levels set on rows and columns turn into bands, using sheets built in memory.
 * Tables of level and hidden settings pass through sheetWith into axisGroups, and the result is
 * compared as a whole list, so the order of the bands counts too. A second test builds bands
 * directly and pins the strings derived from their fields.
 */
#include "Tavelle/grid/AxisGroups.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using tavelle::AxisGroup;

/// Rows (or columns) as (number, level, hidden).
struct Entry {
    std::int64_t number;
    std::int64_t level;
    bool hidden = false;
};

// Using operator[] creates a dimension for each listed number, so an entry of level 0 still leaves
// a setting on the sheet while an unlisted number leaves none. A number listed twice keeps the
// values of its last entry.
zedaridev::Sheet sheetWith(const std::vector<Entry> &rows, const std::vector<Entry> &columns) {
    zedaridev::Sheet sheet("Sheet1");
    std::map<std::int64_t, zedaridev::RowDimension> rowDimensions;
    for (const Entry &entry : rows) {
        rowDimensions[entry.number].outlineLevel = entry.level;
        rowDimensions[entry.number].hidden = entry.hidden;
    }
    std::map<std::int64_t, zedaridev::ColumnDimension> columnDimensions;
    for (const Entry &entry : columns) {
        columnDimensions[entry.number].outlineLevel = entry.level;
        columnDimensions[entry.number].hidden = entry.hidden;
    }
    sheet.setRowDimensions(rowDimensions);
    sheet.setColumnDimensions(columnDimensions);
    return sheet;
}

TEST(AxisGroups, BandsAreRunsOfConsecutiveNumbersPerLevel) {
    struct Case {
        const char *name;
        std::vector<Entry> rows;
        std::vector<Entry> columns;
        std::vector<AxisGroup> expected;
    };
    // Expected bands read as column flag, first, last, level, hidden. In the nesting case rows 3
    // to 8 all have level 1 or more and form one level 1 band, with rows 5 and 6 as a level 2 band
    // inside it. Row 6 alone is hidden, which marks both bands.
    const Case cases[] = {
        {"no levels, no bands", {{2, 0, true}}, {}, {}},
        {"one hidden row marks the band",
         {{2, 1}, {3, 1, true}, {4, 1}},
         {},
         {{false, 2, 4, 1, true}}},
        {"a gap in the settings splits a level",
         {{3, 1}, {5, 1}},
         {},
         {{false, 3, 3, 1, false}, {false, 5, 5, 1, false}}},
        {"a lower level between two runs splits them too",
         {{3, 1}, {4, 0}, {5, 1}},
         {},
         {{false, 3, 3, 1, false}, {false, 5, 5, 1, false}}},
        {"a deeper level nests inside",
         {{3, 1}, {4, 1}, {5, 2}, {6, 2, true}, {7, 1}, {8, 1}},
         {},
         {{false, 3, 8, 1, true}, {false, 5, 6, 2, true}}},
        {"rows before columns",
         {{9, 1}},
         {{1, 1}, {2, 1}, {3, 1}},
         {{false, 9, 9, 1, false}, {true, 1, 3, 1, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavelle::axisGroups(sheetWith(c.rows, c.columns)), c.expected);
    }
}

// The id puts the level before the numbers, unlike the field order: rows 3 to 8 at level 2 give
// false:2:3:8. The symbol follows the hidden flag alone.
TEST(AxisGroups, IdTitleAndSymbolNameTheBand) {
    const AxisGroup columns{true, 1, 3, 1, false};
    EXPECT_EQ(columns.id(), "true:1:1:3");
    EXPECT_EQ(columns.title(), "Columns 1\u20133");
    EXPECT_EQ(columns.systemImage(), "minus.square");
    const AxisGroup rows{false, 3, 8, 2, true};
    EXPECT_EQ(rows.id(), "false:2:3:8");
    EXPECT_EQ(rows.title(), "Rows 3\u20138");
    EXPECT_EQ(rows.systemImage(), "plus.square");
}

} // namespace
