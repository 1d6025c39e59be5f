#pragma once

#include "Tavelle/commands/GridTransfer.h"
#include "Tavelle/state/Observation.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tavelle {

/// A Move waiting for its destination; the next paste completes it.
struct PendingMove {
    /// The sheet's name.
    std::string sheet;
    /// The cells, or whole rows or columns, to move.
    zedaridev::CellRange range;
    /// Present when whole rows or columns were moved.
    std::optional<GridTransfer::Axis> axis;
    /// The clipboard's change count when the move was recorded.
    std::int64_t pasteboardChange = 0;
    friend bool operator==(const PendingMove &, const PendingMove &) = default;
};

/// Where a sheet was left when another one was shown.
struct SheetPosition {
    zedaridev::CellRef anchor{1, 1};
    zedaridev::CellRef focus{1, 1};
    zedaridev::Point origin;
    friend bool operator==(const SheetPosition &, const SheetPosition &) = default;
};

/// The shown sheet and its selection: the anchor and focus, whole rows or columns, a Move
/// waiting for its destination, and where every other sheet was left.
class SheetSelection {
public:
    SheetSelection() {
        const auto clearAxisSelection = [this](const zedaridev::CellRef &) {
            m_axisSelection.set(std::nullopt);
        };
        m_anchor.onStore(clearAxisSelection);
        m_focus.onStore(clearAxisSelection);
    }
    SheetSelection(const SheetSelection &) = delete;
    SheetSelection &operator=(const SheetSelection &) = delete;

    /// The shown sheet.
    const Tracked<std::int64_t> &sheetIndex() const { return m_sheetIndex; }
    void setSheetIndex(std::int64_t value) { m_sheetIndex.set(std::move(value)); }
    /// Where the selection began; storing it clears `axisSelection`.
    const Tracked<zedaridev::CellRef> &anchor() const { return m_anchor; }
    void setAnchor(zedaridev::CellRef value) { m_anchor.set(std::move(value)); }
    /// The focused cell; storing it clears `axisSelection`.
    const Tracked<zedaridev::CellRef> &focus() const { return m_focus; }
    void setFocus(zedaridev::CellRef value) { m_focus.set(std::move(value)); }
    /// Whole rows or columns, set after `anchor` and `focus`.
    const Tracked<std::optional<zedaridev::CellRange>> &axisSelection() const {
        return m_axisSelection;
    }
    void setAxisSelection(std::optional<zedaridev::CellRange> value) {
        m_axisSelection.set(std::move(value));
    }
    const Tracked<std::optional<PendingMove>> &pendingMove() const { return m_pendingMove; }
    void setPendingMove(std::optional<PendingMove> value) { m_pendingMove.set(std::move(value)); }
    const Tracked<bool> &selectionDragging() const { return m_selectionDragging; }
    void setSelectionDragging(bool value) { m_selectionDragging.set(std::move(value)); }
    /// The sheet shown first.
    const std::int64_t &initialSheetIndex() const { return m_initialSheetIndex; }
    void setInitialSheetIndex(std::int64_t value) { m_initialSheetIndex = std::move(value); }
    /// Where the last header selection began.
    const std::optional<std::int64_t> &axisOrigin() const { return m_axisOrigin; }
    void setAxisOrigin(std::optional<std::int64_t> value) { m_axisOrigin = std::move(value); }
    /// Where each sheet was left, by index.
    const std::unordered_map<std::int64_t, SheetPosition> &sheetPositions() const {
        return m_sheetPositions;
    }
    void setSheetPositions(std::unordered_map<std::int64_t, SheetPosition> value) {
        m_sheetPositions = std::move(value);
    }
    /// Stores where sheet `index` was left.
    void setSheetPosition(std::int64_t index, SheetPosition position) {
        m_sheetPositions[index] = std::move(position);
    }

    /// The selected range: `axisSelection` when present, else the range spanned by `anchor` and
    /// `focus`, with no sheet name. Records the fields it reads.
    zedaridev::CellRange selection() const {
        if (const auto &axis = m_axisSelection.get())
            return *axis;
        return spanned(m_anchor.get(), m_focus.get());
    }
    /// `selection` without recording the fields it reads.
    zedaridev::CellRange peekSelection() const {
        if (const auto &axis = m_axisSelection.peek())
            return *axis;
        return spanned(m_anchor.peek(), m_focus.peek());
    }

private:
    static zedaridev::CellRange spanned(zedaridev::CellRef a, zedaridev::CellRef b) {
        return zedaridev::CellRange(std::min(a.row, b.row), std::min(a.column, b.column),
                                    std::max(a.row, b.row), std::max(a.column, b.column));
    }

    Tracked<std::int64_t> m_sheetIndex{0};
    Tracked<zedaridev::CellRef> m_anchor{zedaridev::CellRef(1, 1)};
    Tracked<zedaridev::CellRef> m_focus{zedaridev::CellRef(1, 1)};
    Tracked<std::optional<zedaridev::CellRange>> m_axisSelection;
    Tracked<std::optional<PendingMove>> m_pendingMove;
    Tracked<bool> m_selectionDragging{false};
    std::int64_t m_initialSheetIndex{0};
    std::optional<std::int64_t> m_axisOrigin;
    std::unordered_map<std::int64_t, SheetPosition> m_sheetPositions;
};

} // namespace tavelle
