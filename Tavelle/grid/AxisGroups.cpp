/*
 * Turns the outline levels in a sheet's row and column settings into flat lists of bands, and
 * gives each band its identity, caption and button image. Both axes go through the same template,
 * which rescans the settings once per level, so nested bands come out as separate entries, outer
 * levels first.
 */
#include "Tavelle/grid/AxisGroups.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <optional>

namespace tavelle {

namespace {

/// The bands of one axis from its settings, ordered by number.
template <typename Dimension>
void appendBands(const std::map<std::int64_t, Dimension> &dimensions, bool columns,
                 std::vector<AxisGroup> &bands) {
    // Stays 0 when nothing is outlined, so the loop below adds no band.
    std::int64_t deepest = 0;
    for (const auto &[number, dimension] : dimensions)
        deepest = std::max(deepest, dimension.outlineLevel);
    for (std::int64_t level = 1; level <= deepest; ++level) {
        std::optional<AxisGroup> run;
        for (const auto &[number, dimension] : dimensions) {
            if (dimension.outlineLevel < level)
                continue;
            // Rows 3, 4 and 5 at levels 1, 2 and 1 give 3–5 at level 1, then 4–4 at level 2. A
            // missing or shallower number leaves a gap that fails this test and starts a new run.
            if (run && number == run->last + 1) {
                run->last = number;
                run->hidden = run->hidden || dimension.hidden;
                continue;
            }
            if (run)
                bands.push_back(*run);
            run = AxisGroup{columns, number, number, level, dimension.hidden};
        }
        // No later number closes the last run, so it is added here.
        if (run)
            bands.push_back(*run);
    }
}

} // namespace

std::string AxisGroup::id() const {
    return std::string(columns ? "true" : "false") + ":" + std::to_string(level) + ":"
           + std::to_string(first) + ":" + std::to_string(last);
}

std::string AxisGroup::title() const {
    const QString word = columns ? QCoreApplication::translate("AxisGroups", "Columns")
                                 : QCoreApplication::translate("AxisGroups", "Rows");
    return (word + QLatin1Char(' ') + QString::number(first) + QChar(0x2013)
            + QString::number(last))
        .toStdString();
}

std::string AxisGroup::systemImage() const {
    return hidden ? "plus.square" : "minus.square";
}

std::vector<AxisGroup> axisGroups(const zedaridev::Sheet &sheet) {
    std::vector<AxisGroup> bands;
    appendBands(sheet.rowDimensions(), false, bands);
    appendBands(sheet.columnDimensions(), true, bands);
    return bands;
}

} // namespace tavelle
