#pragma once

#include "DovevADAZ/writer/CommentPartsXML.h"
#include "DovevADAZ/writer/FeaturePartPlanning.h"
#include "DovevADAZ/writer/WorkbookWriter.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zedaridev {
class Workbook;
}

namespace dovevadaz {

/// The writers of a package's feature parts, in both roles the package writer hands them: as
/// the planners of notes, drawings and pivot tables, and as the writers of a worksheet's object
/// records. Drawings, notes, threaded comments and pivot tables are planned here, and the notes
/// records, pivot table definitions and extension-list records (2010 conditional formats,
/// sparklines) written.
class XLSXFeatureWriters final : public FeaturePartWriters,
                                 public WorkbookWriter::SheetObjectWriters {
public:
    /// `workbook` resolves the colours of shapes; it must outlive the writers.
    explicit XLSXFeatureWriters(const zedaridev::Workbook &workbook)
        : m_workbook(workbook) {}

    /// Regenerates the comment parts of a sheet whose notes or threads changed, under their old
    /// names where the sheet had them (`planCommentParts`).
    void planComments(const zedaridev::Sheet &sheet, std::size_t index, FeaturePlanningState &state,
                      FeaturePlans &plans) override;
    /// Appends new objects to a kept drawing whose objects are all still there in order,
    /// rebuilds it under its old path when any was changed or removed, and writes a new
    /// drawing part for a sheet without one. Media and chart parts go into the kept-parts map.
    void planDrawing(const zedaridev::Sheet &sheet, std::size_t index, FeaturePlanningState &state,
                     FeaturePlans &plans) override;

    // Pivot tables (XLSXFeatureWritersPivots.cpp).
    /// Gives every table that validates a part and a cache of its own (two tables that shared
    /// a cache get one each), reusing the read paths and ids of a kept source while free; a
    /// table that does not validate is left out with a warning.
    void planPivotTables(const zedaridev::Sheet &sheet, std::size_t index,
                         const std::vector<const zedaridev::PivotTable *> &tables,
                         FeaturePlanningState &state, FeaturePlans &plans) override;
    std::string pivotTableDefinitionXML(const WorkbookWriter::PivotPlan &plan) override;


    bool writes(Record record) const override;

    /// The 2010 records of conditional formats and the sparkline groups of a worksheet's
    /// extension list (`X14ConditionalParts`, `sparklineExtensionXML`).
    std::string x14ConditionalRuleXML(const zedaridev::ConditionalFormattingRule &rule,
                                      std::string_view id) override;
    std::string x14ConditionalFormattingsExtXML(
        const std::vector<std::pair<std::string, std::vector<std::string>>> &items) override;
    std::string sparklineGroupsExtXML(const std::vector<zedaridev::SparklineGroup> &groups,
                                      std::string_view sheetName) override;
    std::string commentsPartXML(
        const std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> &notes) override;
    std::string vmlNotesXML(
        const std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> &notes) override;

    // ---- Notes and threaded comments ----

    /// Where thread ids and the time of undated threads come from: random version-4 UUIDs and
    /// the clock unless set, fixed sources in tests.
    void setCommentSources(CommentSources sources) { m_commentSources = std::move(sources); }

private:
    const zedaridev::Workbook &m_workbook;
    CommentSources m_commentSources;

    // Pivot tables: the next cache id to hand out (counted on the first call, from every
    // sheet's tables) and the ids handed out in this write.
    std::optional<std::int64_t> m_nextCacheId;
    std::set<std::int64_t> m_usedCacheIds;
};

} // namespace dovevadaz
