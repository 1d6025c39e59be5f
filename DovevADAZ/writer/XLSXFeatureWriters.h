#pragma once

#include "DovevADAZ/writer/CommentPartsXML.h"
#include "DovevADAZ/writer/FeaturePartPlanning.h"
#include "DovevADAZ/writer/WorkbookWriter.h"

#include <cstddef>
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
/// records. Drawings, notes and threaded comments are planned here, the notes records and the
/// extension-list records (2010 conditional formats, sparklines) written. The other members
/// keep what the stand-ins do until their writers exist: the
/// planners warn about what is not written, and `writes` answers false for them, so the
/// worksheet writer reports those records itself.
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
    void planPivotTables(const zedaridev::Sheet &sheet, std::size_t index,
                         const std::vector<const zedaridev::PivotTable *> &changed,
                         FeaturePlanningState &state, FeaturePlans &plans) override;

    bool writes(Record record) const override;

    /// The 2010 records of conditional formats and the sparkline groups of a worksheet's
    /// extension list (`X14ConditionalParts`, `sparklineExtensionXML`).
    std::string x14ConditionalRuleXML(const zedaridev::ConditionalFormattingRule &rule,
                                      std::string_view id) override;
    std::string x14ConditionalFormattingsExtXML(
        const std::vector<std::pair<std::string, std::vector<std::string>>> &items) override;
    std::string sparklineGroupsExtXML(const std::vector<zedaridev::SparklineGroup> &groups,
                                      std::string_view sheetName) override;

    std::string pivotTableDefinitionXML(const WorkbookWriter::PivotPlan &plan) override;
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
    StandInFeaturePartWriters m_standIn;
    CommentSources m_commentSources;
};

} // namespace dovevadaz
