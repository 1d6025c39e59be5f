/*
 * Turns a cell range and optional sorted sets of row and column numbers into lists, counts, runs
 * and blocks. Rows and columns are resolved separately by the same per-axis helpers and combined
 * only at the end. Listing cells counts first and lists afterwards, while blocks are built from
 * runs, so an unrestricted axis stays one interval however long it is. Paste targets follow their
 * own per-axis path, which refuses by throwing. No state is kept between calls.
 */
#include "Tavelle/state/SelectionSets.h"

#include "ExcelEngine/ExcelError.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/document/LocalizedDiagnostic.h"

#include <limits>

namespace tavelle {

namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;

// With a set the result grows with the members inside the bounds; without one every number is
// listed, so memory grows with the range.
std::vector<std::int64_t> axisMembers(std::int64_t lower, std::int64_t upper,
                                      const FlagSet *flags) {
    std::vector<std::int64_t> result;
    if (lower > upper)
        return result;
    if (flags) {
        // Members 2, 5 and 9 with bounds 3 to 9 start at 5 and give 5, 9.
        for (auto member = flags->lower_bound(lower); member != flags->end() && *member <= upper;
             ++member)
            result.push_back(*member);
        return result;
    }
    result.reserve(static_cast<std::size_t>(upper - lower + 1));
    // The end test follows the push so that value is never stepped past upper. A loop condition of
    // value <= upper could not turn false when upper is the largest 64-bit number.
    for (std::int64_t value = lower;; ++value) {
        result.push_back(value);
        if (value == upper)
            break;
    }
    return result;
}

// Gives the length axisMembers would return, without building the list.
std::int64_t axisCount(std::int64_t lower, std::int64_t upper, const FlagSet *flags) {
    if (lower > upper)
        return 0;
    if (flags)
        return static_cast<std::int64_t>(
            std::distance(flags->lower_bound(lower), flags->upper_bound(upper)));
    // Both the difference and the added one can overflow: bounds 0 to the largest number have a
    // span that fits but a count that does not, so each case saturates.
    std::int64_t span = 0;
    if (__builtin_sub_overflow(upper, lower, &span)
        || span == std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    return span + 1;
}

/// Runs of one axis: from the set's members inside the bounds, or the one run of the bounds.
std::vector<IndexRun> axisRuns(std::int64_t lower, std::int64_t upper, const FlagSet *flags) {
    // Needed before the unrestricted case, which would otherwise return a run with its bounds
    // reversed.
    if (lower > upper)
        return {};
    if (!flags)
        return {IndexRun{lower, upper}};
    return consecutiveRuns(axisMembers(lower, upper, flags));
}

[[noreturn]] void refusePaste() {
    throw excelengine::ExcelError::invalidInput(LocalizationBundle::main().lookup(
        "The clipboard does not fit the flagged rows and columns. Add flags or leave focus to "
        "paste here."));
}

/// The target rows (or columns) of one axis of a paste; refuses as `flaggedPasteTargets` says.
std::vector<std::int64_t> pasteAxis(std::int64_t origin, std::int64_t count, std::int64_t limit,
                                    const FlagSet *flags) {
    // A negative count must go before the size comparisons and the cast to an unsigned size below.
    if (count < 0)
        refusePaste();
    // Nothing to place means no edge check either. It also guarantees count >= 1 below, so back()
    // is called on a filled list.
    if (count == 0)
        return {};
    std::vector<std::int64_t> result;
    if (flags) {
        // Stops at the last flag or at count, so a huge count costs no more than the flags there
        // are. Flags 2, 5 and 9 with origin 3 and count 2 give 5, 9; count 3 is refused.
        for (auto member = flags->lower_bound(origin);
             member != flags->end() && static_cast<std::int64_t>(result.size()) < count; ++member)
            result.push_back(*member);
        // Targets ascend, so checking the last one against the limit covers them all.
        if (static_cast<std::int64_t>(result.size()) < count || result.back() > limit)
            refusePaste();
        return result;
    }
    std::int64_t last = 0;
    // Origin 10 and count 3 end at 12. An overflowing sum counts as past the edge, and the test
    // must precede the reserve, which takes memory in proportion to count.
    if (__builtin_add_overflow(origin, count - 1, &last) || last > limit)
        refusePaste();
    result.reserve(static_cast<std::size_t>(count));
    for (std::int64_t index = 0; index < count; ++index)
        result.push_back(origin + index);
    return result;
}

} // namespace

std::vector<std::int64_t> selectionRows(const CellRange &range, const FlagSet *rows) {
    return axisMembers(range.minRow, range.maxRow, rows);
}

std::vector<std::int64_t> selectionColumns(const CellRange &range, const FlagSet *columns) {
    return axisMembers(range.minColumn, range.maxColumn, columns);
}

std::int64_t countSelectionCells(const CellRange &range, const FlagSet *rows,
                                 const FlagSet *columns) {
    const std::int64_t rowCount = axisCount(range.minRow, range.maxRow, rows);
    const std::int64_t columnCount = axisCount(range.minColumn, range.maxColumn, columns);
    std::int64_t cells = 0;
    // An empty axis gives 0 even when the other one is saturated.
    if (__builtin_mul_overflow(rowCount, columnCount, &cells))
        return std::numeric_limits<std::int64_t>::max();
    return cells;
}

std::vector<CellRef> selectionCells(const CellRange &range, const FlagSet *rows,
                                    const FlagSet *columns) {
    // A saturated count is above the limit too, so ranges too large to count are refused here.
    // Exactly 100,000 cells pass.
    if (countSelectionCells(range, rows, columns) > selectionCellLimit)
        throw EditorError(EditorError::Case::selectionTooLarge);
    const std::vector<std::int64_t> listedRows = selectionRows(range, rows);
    const std::vector<std::int64_t> listedColumns = selectionColumns(range, columns);
    std::vector<CellRef> result;
    result.reserve(listedRows.size() * listedColumns.size());
    for (const std::int64_t row : listedRows)
        for (const std::int64_t column : listedColumns)
            result.emplace_back(row, column);
    return result;
}

std::vector<IndexRun> consecutiveRuns(const std::vector<std::int64_t> &values) {
    std::vector<IndexRun> runs;
    for (const std::int64_t value : values) {
        // 3, 4, 7 become the runs 3 to 4 and 7 to 7. The test against the largest number keeps
        // upper + 1 from overflowing. A repeated value starts a new run, so the input should hold
        // no duplicates.
        if (!runs.empty() && runs.back().upper != std::numeric_limits<std::int64_t>::max()
            && value == runs.back().upper + 1)
            runs.back().upper = value;
        else
            runs.push_back({value, value});
    }
    return runs;
}

std::vector<CellRange> selectionBlocks(const CellRange &range, const FlagSet *rows,
                                       const FlagSet *columns) {
    // Flagged rows 2, 3 and 7 with unrestricted columns 1 to 4 give two blocks: rows 2 to 3 and
    // row 7, each over columns 1 to 4. An axis without runs leaves no blocks.
    const std::vector<IndexRun> rowRuns = axisRuns(range.minRow, range.maxRow, rows);
    const std::vector<IndexRun> columnRuns = axisRuns(range.minColumn, range.maxColumn, columns);
    std::vector<CellRange> blocks;
    blocks.reserve(rowRuns.size() * columnRuns.size());
    for (const IndexRun &rowRun : rowRuns)
        for (const IndexRun &columnRun : columnRuns)
            blocks.emplace_back(rowRun.lower, columnRun.lower, rowRun.upper, columnRun.upper);
    return blocks;
}

PasteTargets flaggedPasteTargets(std::int64_t originRow, std::int64_t originColumn,
                                 std::int64_t rowCount, std::int64_t columnCount,
                                 const FlagSet *rowFlags, const FlagSet *columnFlags) {
    PasteTargets targets;
    // If either axis is refused the exception leaves here, so a caller never sees targets for one
    // axis alone.
    targets.rows = pasteAxis(originRow, rowCount, CellRef::rowLimit, rowFlags);
    targets.columns = pasteAxis(originColumn, columnCount, CellRef::columnLimit, columnFlags);
    return targets;
}

// Flags 2 and 5 with moved 2 and target 3 become 3 and 5. When both or neither are flagged, the
// set comes out equal to the input.
FlagSet swapFlagIndices(const FlagSet &flags, std::int64_t moved, std::int64_t target) {
    FlagSet result;
    for (const std::int64_t flag : flags) {
        if (flag == moved)
            result.insert(target);
        else if (flag == target)
            result.insert(moved);
        else
            result.insert(flag);
    }
    return result;
}

} // namespace tavelle
