#pragma once

#include "ZedarIdev/cells/CellRef.h"

#include <optional>
#include <string>
#include <vector>

namespace tavelle {

/// One visible cell of a row of the grid's accessibility table.
struct GridAccessibleCell {
    /// The cell shown in this slot; absent for a slot that gets no element.
    std::optional<zedaridev::CellRef> ref;
    /// The slot's width in view points.
    double width = 0;
    /// The cell's calculated value as plain text.
    std::string value;

    friend bool operator==(const GridAccessibleCell &, const GridAccessibleCell &) = default;
};

/// One visible row of the grid's accessibility table; its cells' widths add up to its width.
struct GridAccessibleRow {
    /// The row's height in view points.
    double height = 0;
    /// The slots from left to right.
    std::vector<GridAccessibleCell> cells;

    friend bool operator==(const GridAccessibleRow &, const GridAccessibleRow &) = default;
};

} // namespace tavelle
