// The pivot table members of the feature writers: planning every pivot table with a cache of
// its own, and the text of its definition part.

#include "DovevADAZ/writer/PivotPartXML.h"
#include "DovevADAZ/writer/RichTextXML.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/WriterSelectors.h"
#include "DovevADAZ/writer/XLSXFeatureWriters.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>

namespace dovevadaz {

using zedaridev::ConversionWarning;

namespace {

// For the stem `xl/pivotTables/pivotTable` and number 3 this gives
// `xl/pivotTables/pivotTable3.xml`.
std::string numberedPivotPath(std::string_view stem, std::int64_t number) {
    return std::string(stem) + std::to_string(number) + ".xml";
}

/// The read path when the source is kept and the path is still free, else the first free
/// numbered one; the result is taken.
std::string pivotPartPath(const std::optional<std::string> &readPath, std::string_view stem,
                          FeaturePlanningState &state) {
    // When two tables name the same read path, the first to be planned keeps it; the second finds
    // it in `takenPaths` and falls through to a numbered path.
    const bool keep = state.keptSource && readPath && !state.takenPaths.contains(*readPath);
    return WorkbookWriter::choosePartPath(
        keep ? readPath : std::nullopt, state.takenPaths,
        [stem](std::int64_t n) { return numberedPivotPath(stem, n); });
}

} // namespace

void XLSXFeatureWriters::planPivotTables(const zedaridev::Sheet &sheet, std::size_t index,
                                         const std::vector<const zedaridev::PivotTable *> &tables,
                                         FeaturePlanningState &state, FeaturePlans &plans) {
    // Counted once over the whole workbook, not per sheet, so a fresh id given on an early sheet
    // cannot equal one read on a later sheet. With read ids 3 and 7 the counter starts at 8; with
    // none it starts at 1, as `max_element` of an empty range must not be dereferenced.
    if (!m_nextCacheId) {
        const std::span<const zedaridev::Sheet> sheets(m_workbook.sheets.begin(),
                                                       m_workbook.sheets.end());
        const std::vector<std::int64_t> ids = pivotCacheIDs(sheets);
        m_nextCacheId = ids.empty() ? 1 : 1 + *std::max_element(ids.begin(), ids.end());
    }
    for (const zedaridev::PivotTable *pivot : tables) {
        try {
            // Validation comes before a path or id is chosen, so a table that is left out reserves
            // nothing.
            pivot->validate();
        } catch (const std::exception &error) {
            state.warnings.add(ConversionWarning::Kind::dropped,
                               ConversionWarning::Subject::objects, sheet.name, std::nullopt,
                               std::nullopt, "pivot table not written: " + errorText(error));
            continue;
        }
        const zedaridev::PivotCache &cache = pivot->cache;
        const std::string path = pivotPartPath(pivot->partPath, "xl/pivotTables/pivotTable", state);
        std::int64_t cacheId = 0;
        // If two tables both carry cache id 5, the first keeps 5 and the second goes to the
        // counter.
        if (state.keptSource && cache.cacheId && !m_usedCacheIds.contains(*cache.cacheId)) {
            cacheId = *cache.cacheId;
        } else {
            // The counter is not advanced when an id is handed out. The insert into
            // `m_usedCacheIds` below makes the next search step past it; without that insert two
            // caches would get the same id.
            while (m_usedCacheIds.contains(*m_nextCacheId))
                ++*m_nextCacheId;
            cacheId = *m_nextCacheId;
        }
        m_usedCacheIds.insert(cacheId);
        const std::string definitionPath =
            pivotPartPath(cache.definitionPath, "xl/pivotCache/pivotCacheDefinition", state);
        // Stays empty for a cache without records, and then no records path is taken.
        std::optional<std::string> recordsPath;
        if (cache.recordsXML)
            recordsPath = pivotPartPath(cache.recordsPath, "xl/pivotCache/pivotCacheRecords", state);
        // The package writer gives a kept id that another relationship took a new one.
        const std::string cacheRelationshipId =
            state.keptSource ? cache.relationshipId.value_or("") : "";
        plans.caches.push_back({cache, cacheId, definitionPath, recordsPath, cacheRelationshipId});
        // The table's plan repeats the id and definition path of the cache plan pushed just before
        // it; these two values tie the table to its cache and must stay equal.
        plans.pivots[index].push_back(
            {*pivot, path, cacheId, definitionPath,
             state.keptSource ? pivot->relationshipId.value_or("") : ""});
    }
}

// The namespace qualifier is needed: unqualified, the name would find this member instead of the
// free function. The id comes from the plan because planning may have replaced the one that was
// read.
std::string XLSXFeatureWriters::pivotTableDefinitionXML(const WorkbookWriter::PivotPlan &plan) {
    return dovevadaz::pivotTableDefinitionXML(plan.pivot, plan.cacheId);
}

} // namespace dovevadaz
