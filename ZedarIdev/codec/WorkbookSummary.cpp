/*
 * Adds up declared cell counts and hashes the inspection types. Each hash feeds every field of its
 * struct in declaration order, the same fields the defaulted equality compares, so a field added
 * to a struct belongs in its list here too.
 */
#include "ZedarIdev/codec/WorkbookSummary.h"

#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

// The missing-count test runs first, so the addition never dereferences an empty optional. Counts
// of 6 and 4 give 10; 6, none and 4 give none, not a partial sum.
std::optional<std::int64_t> WorkbookSummary::declaredCellCount() const noexcept {
    std::int64_t total = 0;
    for (const SheetSummary &sheet : sheets) {
        // The counts come from the files' dimension elements, so a sum past 64 bits is
        // possible in a crafted package: answer none rather than wrap.
        if (!sheet.declaredCellCount
            || __builtin_add_overflow(total, *sheet.declaredCellCount, &total))
            return std::nullopt;
    }
    // Without sheets the loop never runs and the answer is 0, which differs from none.
    return total;
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::SheetSummary>::operator()(
    const zedaridev::SheetSummary &summary) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::feedFields(hasher, summary.name, summary.isGrid, summary.declaredRange,
                          summary.declaredCellCount, summary.countedCellCount, summary.rowCount,
                          summary.tableCount, summary.partBytes);
    return hasher.value();
}

std::size_t std::hash<zedaridev::WorkbookSummary>::operator()(
    const zedaridev::WorkbookSummary &summary) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::feedFields(hasher, summary.format, summary.sheets, summary.producer,
                          summary.expandedBytes, summary.partCount);
    return hasher.value();
}

std::size_t std::hash<zedaridev::InspectOptions>::operator()(
    const zedaridev::InspectOptions &options) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::feedFields(hasher, options.countsCells, options.filename, options.limits);
    return hasher.value();
}
