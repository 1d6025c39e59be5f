/*
 * Tests a row for values; a cell that has only a style counts as blank.
 */
#include "ZedarIdev/streaming/StreamedRow.h"

#include <algorithm>

namespace zedaridev {

bool StreamedRow::hasNoValues() const noexcept {
    return std::none_of(cells.begin(), cells.end(),
                        [](const StreamedCell &cell) { return cell.value.has_value(); });
}

} // namespace zedaridev
