#pragma once

/// The planning a package write does before any worksheet is written: which comment, drawing,
/// table and pivot parts the package will hold, under which names and ids, and which kept
/// parts of the source they replace. A kept part stays untouched while the model's content of
/// its feature is unchanged; regenerated parts keep their old names where possible; new parts
/// take the first free names.
///
/// Notes, threads, drawings and pivot tables are planned by `FeaturePartWriters`, the writers
/// of those parts. `StandInFeaturePartWriters` stands for them until they exist: it plans
/// nothing, so every kept part of those features stays byte for byte, and it reports every
/// changed feature as not written.

#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/preservation/OpaquePart.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace dovevadaz {

struct WarningSink;

/// The working state of one write that planning reads and changes. Dropping a kept part
/// removes it from both `keptParts` and `takenPaths`, so its replacement can take the name.
struct FeaturePlanningState {
    std::map<std::string, zedaridev::OpaquePart> &keptParts;
    std::set<std::string> &takenPaths;
    WarningSink &warnings;
    /// The workbook was read from an XLSX or XLSM package, so its kept parts and the read
    /// positions of its features (paths, ids) may be reused.
    bool keptSource = false;
};

/// The next free numbers of the numbered parts a drawing adds: 1 + the largest number taken
/// under "xl/media/image", "xl/drawings/drawing" and "xl/charts/chart", or 1.
struct PartCounters {
    std::int64_t image = 1;
    std::int64_t drawing = 1;
    std::int64_t chart = 1;

    friend bool operator==(const PartCounters &, const PartCounters &) = default;
};

/// Counts from the taken paths. A path counts when it continues the prefix with decimal
/// digits ("xl/charts/chart3.xml" counts 3; "xl/charts/chartEx1.xml" does not).
PartCounters partCounters(const std::set<std::string> &takenPaths);

/// Everything planning decides, keyed by sheet index.
struct FeaturePlans {
    std::map<std::size_t, WorkbookWriter::CommentPlan> comments;
    std::map<std::size_t, WorkbookWriter::ImagePlan> images;
    std::map<std::size_t, std::vector<WorkbookWriter::TablePlan>> tables;
    std::map<std::size_t, std::vector<WorkbookWriter::PivotPlan>> pivots;
    /// One entry per written pivot table; two pivot tables never share a written cache.
    std::vector<WorkbookWriter::CachePlan> caches;
    /// Person id to display name, for threaded comments.
    std::map<std::string, std::string> persons;
    /// Path to content type, for every chart part written.
    std::map<std::string, std::string> chartContentTypes;
    /// The raw format texts of the pictures written ("png", "jpeg").
    std::set<std::string> pictureExtensions;
    PartCounters counters;
};

/// A relationship a drawing part is to gain: its type suffix ("/image", "/chart") and target.
struct DrawingRelationship {
    std::string typeSuffix;
    std::string target;

    friend bool operator==(const DrawingRelationship &, const DrawingRelationship &) = default;
};

/// What `addPictureAndChartParts` made for one sheet's drawing.
struct DrawingContent {
    /// In order: the pictures, then the charts written.
    std::vector<DrawingRelationship> relationships;
    /// The charts written, each with a cell anchor.
    std::vector<zedaridev::Chart> charts;
    /// The parts put into the kept-parts map, so a drawing that cannot take them can take them
    /// out again.
    std::vector<std::string> paths;
};

/// The cells of a chart's two-cell drawing anchor, from its from and to markers; none for a
/// one-cell or absolute anchor, without a drawing anchor, or when a marker lies off the sheet.
std::optional<zedaridev::CellRange> chartAnchorFromDrawing(const zedaridev::Chart &chart);

/// Puts each picture ("xl/media/image" N "." format) and each chart that can be drawn
/// ("xl/charts/chart" N ".xml") into the kept-parts map under the next counter numbers, records
/// the picture extensions and chart content types, and returns the relationships to add. A chart
/// without a cell anchor takes one from its drawing anchor. A kind other than column, bar, line
/// and pie, a chart without series and one still without a cell anchor are left out with a
/// warning.
DrawingContent addPictureAndChartParts(const zedaridev::Sheet &sheet,
                                       const std::vector<zedaridev::SheetImage> &images,
                                       const std::vector<zedaridev::Chart> &charts,
                                       FeaturePlanningState &state, FeaturePlans &plans);

/// The writers of notes, threaded comments, drawings and pivot tables, as planning reaches
/// them. Each is asked only about a sheet whose content of that feature differs from what the
/// source kept; a sheet left without a plan keeps its kept parts.
class FeaturePartWriters {
public:
    virtual ~FeaturePartWriters() = default;
    /// Plans the notes and threads of sheet `index`, whose notes or threads changed.
    virtual void planComments(const zedaridev::Sheet &sheet, std::size_t index,
                              FeaturePlanningState &state, FeaturePlans &plans) = 0;
    /// Plans the pictures, charts and shapes of sheet `index`, whose drawing content changed.
    virtual void planDrawing(const zedaridev::Sheet &sheet, std::size_t index,
                             FeaturePlanningState &state, FeaturePlans &plans) = 0;
    /// Plans the pivot tables of sheet `index`, every one of them: a read table's parts were
    /// consumed by the reader, so each is written from the model.
    virtual void planPivotTables(const zedaridev::Sheet &sheet, std::size_t index,
                                 const std::vector<const zedaridev::PivotTable *> &tables,
                                 FeaturePlanningState &state, FeaturePlans &plans) = 0;
};

/// Plans nothing and warns once per sheet and kind of object left out: n + " " + kind +
/// "(s) not written: saving them is not supported yet", kind one of note, comment thread,
/// picture, chart, shape and pivot table, n the objects of that kind the sheet holds now (the
/// kept count when the sheet holds none, so that removals are reported too).
class StandInFeaturePartWriters final : public FeaturePartWriters {
public:
    void planComments(const zedaridev::Sheet &sheet, std::size_t index, FeaturePlanningState &state,
                      FeaturePlans &plans) override;
    void planDrawing(const zedaridev::Sheet &sheet, std::size_t index, FeaturePlanningState &state,
                     FeaturePlans &plans) override;
    void planPivotTables(const zedaridev::Sheet &sheet, std::size_t index,
                         const std::vector<const zedaridev::PivotTable *> &tables,
                         FeaturePlanningState &state, FeaturePlans &plans) override;
};

/// Plans notes and threads, drawings and structured tables of every sheet, in that order (the
/// order fixes the numbering), and computes the part counters after the comment parts.
/// `persons` is the source's person map, used with a kept source. Nothing throws: a feature
/// that cannot be written is left out with a warning.
FeaturePlans planFeatureParts(std::span<const zedaridev::Sheet> sheets,
                              const std::map<std::string, std::string> &persons,
                              FeaturePlanningState &state, FeaturePartWriters &writers);

/// Plans the structured tables of every sheet into `plans.tables`: a table that does not
/// validate or whose name another table already took (compared fully lower-cased) is left out
/// with a warning; with a kept source, paths, ids and relationship ids read from the source are
/// reused while free.
void planStructuredTables(std::span<const zedaridev::Sheet> sheets, FeaturePlanningState &state,
                          FeaturePlans &plans);

/// Hands the pivot tables of every sheet that has any to `writers`, sheet by sheet.
void planPivotParts(std::span<const zedaridev::Sheet> sheets, FeaturePlanningState &state,
                    FeaturePartWriters &writers, FeaturePlans &plans);

} // namespace dovevadaz
