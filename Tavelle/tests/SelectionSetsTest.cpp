/*
 * Checks how a selected range, narrowed by optional sets of flagged rows and columns, turns into
 * cells, blocks or paste targets. A null set leaves its direction unfiltered, while an empty set
 * selects nothing. Listing cells is limited to 100,000 and decided by a count made beforehand,
 * whereas blocks have no such limit because a run of neighbours costs one entry. Paste targets are
 * complete or refused; they are never cut short.
 */
#include "Tavelle/state/SelectionSets.h"

#include "ExcelEngine/ExcelError.h"
#include "Tavelle/document/EditorError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tavelle;
using zedaridev::CellRange;
using zedaridev::CellRef;

std::vector<std::string> cellTexts(const std::vector<CellRef> &cells) {
    std::vector<std::string> texts;
    for (const CellRef &cell : cells)
        texts.push_back(cell.description());
    return texts;
}

// Also checks that the blocks carry no sheet name, since the texts alone are compared with plain
// addresses.
std::vector<std::string> blockTexts(const std::vector<CellRange> &blocks) {
    std::vector<std::string> texts;
    for (const CellRange &block : blocks) {
        EXPECT_FALSE(block.sheet);
        texts.push_back(block.description());
    }
    return texts;
}

TEST(SelectionSets, CellsRowByRowUnderFlags) {
    const CellRange b2d4(2, 2, 4, 4, "Sheet1");
    EXPECT_EQ(cellTexts(selectionCells(b2d4)),
              (std::vector<std::string>{"B2", "C2", "D2", "B3", "C3", "D3", "B4", "C4", "D4"}));

    // Row 12 lies below the range and is ignored, so rows 3 and 7 give five cells each. Of the
    // columns that follow, 0 and 9 fall outside A:E in the same way.
    const FlagSet rows = {3, 7, 12};
    EXPECT_EQ(
        cellTexts(selectionCells(CellRange(1, 1, 10, 5), &rows)),
        (std::vector<std::string>{"A3", "B3", "C3", "D3", "E3", "A7", "B7", "C7", "D7", "E7"}));
    const FlagSet columns = {0, 2, 4, 9};
    EXPECT_EQ(cellTexts(selectionCells(CellRange(1, 1, 10, 5), &rows, &columns)),
              (std::vector<std::string>{"B3", "D3", "B7", "D7"}));
    EXPECT_EQ(selectionRows(CellRange(1, 1, 10, 5), &rows), (std::vector<std::int64_t>{3, 7}));
    EXPECT_EQ(selectionColumns(CellRange(1, 3, 10, 5)), (std::vector<std::int64_t>{3, 4, 5}));
}

TEST(SelectionSets, LimitIsDecidedFromTheCounts) {
    // 1,000 x 100 is exactly the limit and still allowed; one more column makes 101,000 and is
    // refused.
    const std::vector<CellRef> limit = selectionCells(CellRange(1, 1, 1'000, 100));
    EXPECT_EQ(limit.size(), 100'000u);
    EXPECT_EQ(limit.back(), CellRef(1'000, 100));
    try {
        (void)selectionCells(CellRange(1, 1, 1'000, 101));
        ADD_FAILURE() << "1,000 x 101 cells were listed";
    } catch (const EditorError &error) {
        EXPECT_EQ(error.errorCase(), EditorError::Case::selectionTooLarge);
        EXPECT_EQ(error.description(), "Select up to 100,000 cells for this operation.");
    }
    // The whole sheet is refused from its count; listing it would need 137 GB.
    const CellRange sheet(1, 1, CellRef::rowLimit, CellRef::columnLimit);
    EXPECT_EQ(countSelectionCells(sheet), 17'179'869'184);
    EXPECT_THROW((void)selectionCells(sheet), EditorError);
    // Flags bring a large range under the limit.
    const FlagSet rows = {5, 70'000};
    // Two flagged rows of 16,384 columns make 32,768 cells, so the limit applies to the flagged
    // cells and not to the range's full size.
    EXPECT_EQ(selectionCells(sheet, &rows, nullptr).size(), 32'768u);
    // Bounds far outside the sheet saturate instead of overflowing.
    const CellRange extreme(std::numeric_limits<std::int64_t>::min(), 1,
                            std::numeric_limits<std::int64_t>::max(), 2);
    // The row count alone exceeds 64 bits, before it is doubled for the two columns. Stopping at
    // the largest value keeps the count above the limit, where a wrapped one could slip below it.
    EXPECT_EQ(countSelectionCells(extreme), std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW((void)selectionCells(extreme), EditorError);
}

TEST(SelectionSets, EmptySetSelectsNothing) {
    const FlagSet none;
    const CellRange range(1, 1, 9, 5);
    EXPECT_TRUE(selectionCells(range, &none).empty());
    EXPECT_TRUE(selectionRows(range, &none).empty());
    EXPECT_TRUE(selectionBlocks(range, &none).empty());
    EXPECT_TRUE(selectionBlocks(range, nullptr, &none).empty());
    EXPECT_EQ(countSelectionCells(range, nullptr, &none), 0);
}

TEST(SelectionSets, BlocksAreRunsOfRowsByRunsOfColumns) {
    const FlagSet rows = {2, 3, 4, 7, 8};
    const FlagSet columns = {1, 2, 5};
    // Rows fall into the runs 2 to 4 and 7 to 8, columns into A:B and E, and each pair of runs
    // makes a block, with the column runs changing fastest.
    EXPECT_EQ(blockTexts(selectionBlocks(CellRange(1, 1, 9, 5), &rows, &columns)),
              (std::vector<std::string>{"A2:B4", "E2:E4", "A7:B8", "E7:E8"}));
    // The range starts at row 3, so the flagged run 2 to 4 is trimmed to 3 to 4; without column
    // flags, B:C stays one run.
    EXPECT_EQ(blockTexts(selectionBlocks(CellRange(3, 2, 8, 3), &rows)),
              (std::vector<std::string>{"B3:C4", "B7:C8"}));
    // No limit on blocks: the whole sheet is one.
    EXPECT_EQ(blockTexts(selectionBlocks(CellRange(1, 1, CellRef::rowLimit, CellRef::columnLimit))),
              (std::vector<std::string>{"A1:XFD1048576"}));
    // Both ends of a run are inclusive, so a lone index such as 9 starts and ends its own run.
    EXPECT_EQ(consecutiveRuns({1, 2, 4, 5, 6, 9}), (std::vector<IndexRun>{{1, 2}, {4, 6}, {9, 9}}));
    EXPECT_TRUE(consecutiveRuns({}).empty());
}

struct PasteCase {
    const char *name;
    std::int64_t originRow;
    std::int64_t originColumn;
    std::int64_t rowCount;
    std::int64_t columnCount;
    std::optional<FlagSet> rowFlags;
    std::optional<FlagSet> columnFlags;
    std::optional<PasteTargets> expected; // none: refused
};

TEST(SelectionSets, PasteTargetsFollowFlagsAndStopAtTheEdge) {
    const std::int64_t huge = 1'000'000'000'000'000'000;
    // Without flags the targets are consecutive from the origin; with flags they are the first
    // ones at or after it. From row 4, flags 1, 5, 6 and 7 give 5 and 6 for two rows. Too few
    // flags or an index past the sheet's edge refuses the paste, and a zero size gives empty
    // targets. The count of 10^18 must be refused before anything is listed, and a start of 2 with
    // the largest count must not wrap around.
    const std::vector<PasteCase> cases = {
        {"too few flagged rows", 1, 1, 3, 1, FlagSet{2, 5}, std::nullopt, std::nullopt},
        {"flagged rows", 1, 1, 3, 2, FlagSet{2, 5, 9}, std::nullopt,
         PasteTargets{{2, 5, 9}, {1, 2}}},
        {"flags before the origin are skipped", 4, 2, 2, 2, FlagSet{1, 5, 6, 7}, FlagSet{3, 8},
         PasteTargets{{5, 6}, {3, 8}}},
        {"two rows at the last row", CellRef::rowLimit, 1, 2, 1, std::nullopt, std::nullopt,
         std::nullopt},
        {"one row at the last row", CellRef::rowLimit, 1, 1, 1, std::nullopt, std::nullopt,
         PasteTargets{{CellRef::rowLimit}, {1}}},
        {"columns past XFD", 1, CellRef::columnLimit - 1, 1, 3, std::nullopt, std::nullopt,
         std::nullopt},
        {"a flag past the edge", 1, 1, 1, 1, FlagSet{CellRef::rowLimit + 1}, std::nullopt,
         std::nullopt},
        {"zero size", 7, 7, 0, 0, std::nullopt, std::nullopt, PasteTargets{}},
        {"zero size with empty flags", 7, 7, 0, 0, FlagSet{}, FlagSet{}, PasteTargets{}},
        {"a count of 10^18 rows", 1, 1, huge, 1, std::nullopt, std::nullopt, std::nullopt},
        {"a count of 10^18 columns under flags", 1, 1, 1, huge, std::nullopt, FlagSet{1, 2},
         std::nullopt},
        {"a count that overflows the origin", 2, 1, std::numeric_limits<std::int64_t>::max(), 1,
         std::nullopt, std::nullopt, std::nullopt},
        {"a negative count", 1, 1, -1, 1, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const PasteCase &row : cases) {
        SCOPED_TRACE(row.name);
        // Keeps an absent set apart from an empty one: no value becomes a null pointer, while an
        // empty set is passed on as a set without flags.
        const FlagSet *rowFlags = row.rowFlags ? &*row.rowFlags : nullptr;
        const FlagSet *columnFlags = row.columnFlags ? &*row.columnFlags : nullptr;
        if (row.expected) {
            EXPECT_EQ(flaggedPasteTargets(row.originRow, row.originColumn, row.rowCount,
                                          row.columnCount, rowFlags, columnFlags),
                      *row.expected);
            continue;
        }
        try {
            (void)flaggedPasteTargets(row.originRow, row.originColumn, row.rowCount,
                                      row.columnCount, rowFlags, columnFlags);
            ADD_FAILURE() << "the paste was not refused";
        } catch (const excelengine::ExcelError &error) {
            // A paste that doesn't fit is an ExcelError for invalid input, not the EditorError
            // used for a selection that is too large.
            EXPECT_EQ(error.kind(), excelengine::ExcelError::Kind::invalidInput);
            EXPECT_EQ(error.description(), "The clipboard does not fit the flagged rows and "
                                           "columns. Add flags or leave focus to paste here.");
        }
    }
}

TEST(SelectionSets, SwapCarriesFlagsWithTheMovedRow) {
    // Rows 4 and 5 trade places, so a flag on one moves to the other. With both flagged or neither
    // flagged the set stays the same, and 9 is untouched throughout.
    EXPECT_EQ(swapFlagIndices({4, 9}, 4, 5), (FlagSet{5, 9}));
    EXPECT_EQ(swapFlagIndices({4, 5}, 4, 5), (FlagSet{4, 5}));
    EXPECT_EQ(swapFlagIndices({5, 9}, 4, 5), (FlagSet{4, 9}));
    EXPECT_EQ(swapFlagIndices({1, 9}, 4, 5), (FlagSet{1, 9}));
}

} // namespace
