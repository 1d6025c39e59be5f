/*
 * Turns 1-based cell addresses into the 0-based markers of a drawing anchor and back, tells
 * whether an anchor survives a rebuild from the editable model, and hashes it. Building a marker
 * never rejects an address; the sheet's limits are checked only when the cell is read back.
 */
#include "ZedarIdev/drawing/DrawingAnchor.h"

namespace zedaridev {

namespace {

// One less, never below the 64-bit range (an address of INT64_MIN is possible, if absurd).
std::int64_t zeroBased(std::int64_t oneBased) noexcept {
    std::int64_t result = 0;
    return __builtin_sub_overflow(oneBased, 1, &result) ? oneBased : result;
}

constexpr std::int64_t emuPerPixel = 9'525;

} // namespace

DrawingAnchor::Marker::Marker(CellRef cell, std::int64_t columnOffset, std::int64_t rowOffset)
    : column(zeroBased(cell.column))
    , row(zeroBased(cell.row))
    , columnOffset(columnOffset)
    , rowOffset(rowOffset) {}

// The range test comes before the additions, so adding one cannot overflow. Column 0 and row 0
// give the address with row 1 and column 1; CellRef takes the row first.
std::optional<CellRef> DrawingAnchor::Marker::cell() const noexcept {
    if (column < 0 || column >= CellRef::columnLimit || row < 0 || row >= CellRef::rowLimit)
        return std::nullopt;
    return CellRef(row + 1, column + 1);
}

bool DrawingAnchor::needsSimplification() const noexcept {
    // A width of 19,050 is two whole pixels and passes; 12,700 leaves 3,175 and needs simplifying.
    // Negative sizes work too, since only a zero remainder counts.
    if (const OneCell *anchor = asOneCell())
        return anchor->from.columnOffset != 0 || anchor->from.rowOffset != 0
               || anchor->width % emuPerPixel != 0 || anchor->height % emuPerPixel != 0;
    if (asTwoCell())
        return !isPlainTwoCell();
    return false;
}

bool DrawingAnchor::isPlainTwoCell() const noexcept {
    const TwoCell *anchor = asTwoCell();
    if (!anchor)
        return false;
    if (anchor->from.columnOffset != 0 || anchor->from.rowOffset != 0
        || anchor->to.columnOffset != 0 || anchor->to.rowOffset != 0)
        return false;
    return !anchor->editAs || *anchor->editAs == "twoCell";
}

void DrawingAnchor::hashInto(Hasher &hasher) const {
    // The index goes in first, so that equal numbers held by different cases feed the hasher
    // differently.
    hasher.add(m_payload.index());
    std::visit(
        [&hasher](const auto &anchor) {
            using T = std::decay_t<decltype(anchor)>;
            if constexpr (std::is_same_v<T, OneCell>) {
                hasher.add(anchor.from).add(anchor.width).add(anchor.height);
            } else if constexpr (std::is_same_v<T, TwoCell>) {
                hasher.add(anchor.from).add(anchor.to).add(anchor.editAs.has_value());
                if (anchor.editAs)
                    hasher.add(std::string_view(*anchor.editAs));
            } else {
                hasher.add(anchor.x).add(anchor.y).add(anchor.width).add(anchor.height);
            }
        },
        m_payload);
}

} // namespace zedaridev
