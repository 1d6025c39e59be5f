/*
 * Feeds an anchor into a hasher so that anchors which compare equal produce the same hash. The
 * kind selects which fields follow, and both cell-based kinds share one helper for their markers.
 */
#include "ExcelEngine/document/SourceDrawing.h"

namespace excelengine {

namespace {

void addMarker(zedaridev::Hasher &hasher, const SourceDrawing::Marker &marker) {
    hasher.add(marker.column).add(marker.row).add(marker.x).add(marker.y);
}

} // namespace

void SourceDrawing::Anchor::hashInto(zedaridev::Hasher &hasher) const {
    // Added first, so anchors of different kinds holding the same numbers still feed different
    // sequences.
    hasher.add(static_cast<int>(kind()));
    if (const auto *cells = asCells()) {
        addMarker(hasher, cells->from);
        addMarker(hasher, cells->to);
    } else if (const auto *cell = asCell()) {
        addMarker(hasher, cell->from);
        hasher.add(cell->width).add(cell->height);
    } else if (const auto *absolute = asAbsolute()) {
        hasher.add(absolute->x).add(absolute->y).add(absolute->width).add(absolute->height);
    }
}

} // namespace excelengine
