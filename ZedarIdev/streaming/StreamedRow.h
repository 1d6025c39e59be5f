#pragma once

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/styles/CellStyle.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zedaridev {

/// One cell as a row streaming back end found it.
struct StreamedCell {
    CellRef ref;
    /// Absent when the cell holds no value (a styled blank).
    std::optional<CellValue> value;
    /// Delivered only when the read asked for styles.
    std::optional<CellStyle> style;

    friend bool operator==(const StreamedCell &, const StreamedCell &) = default;
};

/// One row of a streamed table: its 1-based number and its cells in the order the back end
/// found them.
struct StreamedRow {
    std::int64_t index = 0;
    std::vector<StreamedCell> cells;

    /// True when no cell has a value, and for a row without cells; back ends drop such rows
    /// unless empty rows were asked for.
    bool hasNoValues() const noexcept;

    friend bool operator==(const StreamedRow &, const StreamedRow &) = default;
};

} // namespace zedaridev
