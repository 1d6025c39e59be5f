#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/CellMemo.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <vector>

// The walk over the non-blank cells of an area that SUM, COUNT and the conditional aggregates
// share. Included only by the function library's sources.

namespace excelengine {

template <typename Visit>
bool FormulaEvaluator::Context::visitAreaValues(const ReferenceArea &area, Visit &&visit) {
    const zedaridev::CellRange &range = area.range;
    const std::int64_t sheet = area.sheet;
    // Anchors above-left of the area's bottom-right corner may spill into it: place them first.
    for (const zedaridev::CellRef &anchor : dynamicOrigins(sheet)) {
        if (anchor.row > range.maxRow)
            break;
        if (anchor.column <= range.maxColumn)
            spillPlacement(anchor.row, anchor.column, sheet);
        if (m_stop != Stop::none)
            return false;
    }
    std::vector<zedaridev::CellRange> spilled;
    if (const auto placed = m_spillRanges.find(sheet); placed != m_spillRanges.end())
        for (const auto &[anchor, rectangle] : placed->second) {
            const zedaridev::CellRange part(std::max(rectangle.minRow, range.minRow),
                                            std::max(rectangle.minColumn, range.minColumn),
                                            std::min(rectangle.maxRow, range.maxRow),
                                            std::min(rectangle.maxColumn, range.maxColumn));
            if (part.minRow <= part.maxRow && part.minColumn <= part.maxColumn)
                spilled.push_back(part);
        }
    // A stored value inside an array formula's recorded range may be covered by its spill, so
    // such cells take the evaluator's path; so do formulas. Every other stored value is read
    // as it stands, without a memo entry.
    std::vector<zedaridev::CellRange> recorded;
    const zedaridev::Table &table = sheetAt(sheet).primaryTable();
    for (const auto &[anchor, rectangle] : table.arrayFormulas())
        if (rectangle.minRow <= range.maxRow && rectangle.maxRow >= range.minRow
            && rectangle.minColumn <= range.maxColumn && rectangle.maxColumn >= range.minColumn)
            recorded.push_back(rectangle);
    const auto inAny = [](const std::vector<zedaridev::CellRange> &list, std::int64_t r,
                          std::int64_t c) {
        return std::any_of(list.begin(), list.end(),
                           [&](const zedaridev::CellRange &x) { return x.contains(r, c); });
    };
    const bool anySpilled = !spilled.empty();
    const bool anyRecorded = !recorded.empty();
    std::int64_t visited = 0;
    bool stopped = false;
    zedaridev::Table::CellFinger &finger = m_areaFingers[static_cast<std::size_t>(sheet)];
    table.forEachStoredCell(
        range, finger, [&](std::int64_t r, std::int64_t c, const zedaridev::Cell &cell) {
            if (stopped)
                return;
            // Long walks of plain values take no evaluation steps, so they look for a stop here.
            if (++visited % (64 * cancellationInterval) == 0 && m_token.stop_requested())
                trip();
            if (m_stop != Stop::none) {
                stopped = true;
                return;
            }
            const zedaridev::CellValue *stored = cell.value();
            if (!stored || (anySpilled && inAny(spilled, r, c)))
                return;
            if (stored->kind() != zedaridev::CellValue::Kind::formula
                && (!anyRecorded || !inAny(recorded, r, c))) {
                visit(r, c, *stored);
                return;
            }
            const Value value = evaluateCell(r, c, sheet);
            if (m_stop != Stop::none) {
                stopped = true;
                return;
            }
            if (value)
                visit(r, c, *value);
        });
    if (m_stop != Stop::none)
        return false;
    for (const zedaridev::CellRange &part : spilled)
        for (std::int64_t r = part.minRow; r <= part.maxRow; ++r)
            for (std::int64_t c = part.minColumn; c <= part.maxColumn; ++c)
                if (const Slot *slot = m_memo.find(detail::CellMemo::key(sheet, r, c));
                    slot && slot->has(detail::CellMemo::hasValue))
                    visit(r, c, slot->value());
    return true;
}

} // namespace excelengine
