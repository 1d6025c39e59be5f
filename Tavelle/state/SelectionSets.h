#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>
#include <set>
#include <vector>

/// The cells, rows, columns and blocks an operation on a selection touches when only some rows
/// and columns are shown (flag focus), the rows and columns a paste under flags goes to, and the
/// swap that keeps a flag on its row or column when it moves. Pure functions of their arguments.
///
/// An axis without a set (a null pointer) is unrestricted; with a set it is restricted to the
/// set's members inside the range, so an empty set selects nothing on that axis. The range's
/// sheet name is ignored; its bounds are expected in order (min <= max).
namespace tavelle {

/// Flagged rows or columns of a sheet, in ascending order.
using FlagSet = std::set<std::int64_t>;

/// The most cells `selectionCells` lists.
inline constexpr std::int64_t selectionCellLimit = 100'000;

/// A closed interval of consecutive numbers.
struct IndexRun {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    friend bool operator==(const IndexRun &, const IndexRun &) = default;
};

/// The rows of the range, or the set's members inside it, ascending.
std::vector<std::int64_t> selectionRows(const zedaridev::CellRange &range,
                                        const FlagSet *rows = nullptr);
/// The columns of the range, or the set's members inside it, ascending.
std::vector<std::int64_t> selectionColumns(const zedaridev::CellRange &range,
                                           const FlagSet *columns = nullptr);
/// Rows times columns as the two functions above would list them, without listing them;
/// saturates at the largest 64-bit number.
std::int64_t countSelectionCells(const zedaridev::CellRange &range, const FlagSet *rows = nullptr,
                                 const FlagSet *columns = nullptr);
/// The cells row by row, left to right. Throws `EditorError` `selectionTooLarge` when there are
/// more than 100,000, decided from the counts before anything is listed.
std::vector<zedaridev::CellRef> selectionCells(const zedaridev::CellRange &range,
                                               const FlagSet *rows = nullptr,
                                               const FlagSet *columns = nullptr);
/// The runs of consecutive numbers in an ascending list.
std::vector<IndexRun> consecutiveRuns(const std::vector<std::int64_t> &values);
/// One range per pair of a row run and a column run, row runs outer; no sheet name. No limit.
std::vector<zedaridev::CellRange> selectionBlocks(const zedaridev::CellRange &range,
                                                  const FlagSet *rows = nullptr,
                                                  const FlagSet *columns = nullptr);

/// Where the rows and columns of a copied block go when it is pasted with its top-left cell at
/// the origin: the i-th copied row to rows[i], the j-th column to columns[j].
struct PasteTargets {
    std::vector<std::int64_t> rows;
    std::vector<std::int64_t> columns;
    friend bool operator==(const PasteTargets &, const PasteTargets &) = default;
};

/// With flags, the first rowCount (columnCount) flagged rows (columns) at or after the origin;
/// without, the consecutive ones from the origin. Throws `excelengine::ExcelError` `invalidInput`
/// "The clipboard does not fit the flagged rows and columns. Add flags or leave focus to paste
/// here." (translated) when there are too few flags, when the block runs past the sheet's last
/// row or column, or when a count is negative. The edge is checked before anything is listed,
/// so a hostile count costs nothing.
PasteTargets flaggedPasteTargets(std::int64_t originRow, std::int64_t originColumn,
                                 std::int64_t rowCount, std::int64_t columnCount,
                                 const FlagSet *rowFlags = nullptr,
                                 const FlagSet *columnFlags = nullptr);

/// The flags with `moved` and `target` exchanged: what a row or column moving by one position
/// does to its sheet's flags.
FlagSet swapFlagIndices(const FlagSet &flags, std::int64_t moved, std::int64_t target);

} // namespace tavelle
