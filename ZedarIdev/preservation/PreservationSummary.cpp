/*
 * Builds a workbook's summary from its store's own figures and hashes the same four fields that
 * the defaulted equality compares, so equal summaries feed the hasher equal fields.
 */
#include "ZedarIdev/preservation/PreservationSummary.h"

#include "ZedarIdev/preservation/PreservationStore.h"
#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

PreservationSummary PreservationSummary::of(const PreservationStore &store,
                                            std::span<const SheetPreservation *const> sheets,
                                            bool themeIsModelled) {
    // Filled by position: the order must follow the declaration order of the struct's fields.
    return {store.sourceFormat, store.opaquePartCount(), store.hasVBAProject(),
            store.partCounts(sheets, themeIsModelled)};
}

void PreservationSummary::hashInto(Hasher &hasher) const {
    feedFields(hasher, sourceFormat, opaquePartCount, hasVBAProject, parts);
}

} // namespace zedaridev
