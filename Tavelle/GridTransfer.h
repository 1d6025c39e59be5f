#pragma once

namespace tavelle {

/// What the grid copies, cuts and moves.
struct GridTransfer {
    /// Whether a copied or moved block is whole rows or whole columns.
    enum class Axis {
        rows,
        columns,
    };
};

} // namespace tavelle
