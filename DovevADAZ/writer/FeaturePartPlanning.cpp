/*
 * Decides which extra parts a workbook save has to write for comments, drawings, charts and
 * tables, and under which paths and ids. The current content of a sheet is compared with what was
 * read from its source, and the part writers are called only for sheets that differ. Planning
 * works through shared state: the set of taken paths, the kept parts and the warnings, to which
 * each step adds, so later steps avoid names chosen earlier. Comments are planned before drawings,
 * drawings before structured tables, while pivot tables have an entry point of their own. Content
 * that cannot be written is reported as a warning instead of stopping the save.
 */
#include "DovevADAZ/writer/FeaturePartPlanning.h"

#include "DovevADAZ/writer/ChartPartXML.h"
#include "DovevADAZ/writer/RichTextXML.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/WriterSelectors.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

namespace dovevadaz {

using zedaridev::CellNote;
using zedaridev::CellRef;
using zedaridev::Chart;
using zedaridev::CommentThread;
using zedaridev::ConversionWarning;
using zedaridev::Sheet;

// An existing path is returned even if it is already in `takenPaths`, so a caller that needs a
// unique path must test that first. Otherwise numbers are tried from 1 up and the first path that
// was not in the set is claimed by the insertion itself: with table1 and table3 taken, the result
// is table2.
std::string
WorkbookWriter::choosePartPath(const std::optional<std::string> &existing,
                               std::set<std::string> &takenPaths,
                               const std::function<std::string(std::int64_t)> &pattern) {
    if (existing) {
        takenPaths.insert(*existing);
        return *existing;
    }
    for (std::int64_t n = 1;; ++n) {
        std::string path = pattern(n);
        if (takenPaths.insert(path).second)
            return path;
    }
}

namespace {

// 1 + the largest number that follows `prefix` in a taken path, or 1. Only the leading digits
// count, and a run too long for 64 bits is skipped rather than wrapped.
std::int64_t counterAfter(const std::set<std::string> &takenPaths, std::string_view prefix) {
    // The set is sorted, so the paths sharing the prefix lie next to each other and the loop can
    // stop at the first one without it. Numbers are compared as values, not text: image2.png and
    // image10.png give 11.
    std::int64_t largest = 0;
    for (auto it = takenPaths.lower_bound(std::string(prefix));
         it != takenPaths.end() && std::string_view(*it).starts_with(prefix); ++it) {
        const std::string_view rest = std::string_view(*it).substr(prefix.size());
        std::int64_t number = 0;
        std::size_t digits = 0;
        bool fits = true;
        for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
            const int digit = rest[digits] - '0';
            // The bound keeps `number` at most INT64_MAX - 1, so adding 1 to the largest at the
            // end cannot overflow.
            if (number > (INT64_MAX - 1 - digit) / 10)
                fits = false;
            else
                number = number * 10 + digit;
        }
        if (digits > 0 && fits)
            largest = std::max(largest, number);
    }
    return largest + 1;
}

std::string numbered(std::string_view prefix, std::int64_t n, std::string_view suffix) {
    std::string path(prefix);
    path += std::to_string(n);
    path += suffix;
    return path;
}

void addNotWrittenWarning(WarningSink &warnings, const Sheet &sheet, std::size_t count,
                          std::string_view kind) {
    warnings.add(ConversionWarning::Kind::dropped, ConversionWarning::Subject::objects, sheet.name,
                 std::nullopt, std::nullopt,
                 std::to_string(count) + " " + std::string(kind)
                     + "(s) not written: saving them is not supported yet");
}

// Warns for one kind when the current list differs from the kept one.
template <typename List>
void warnWhenChanged(WarningSink &warnings, const Sheet &sheet, const List &current,
                     const List &kept, std::string_view kind) {
    if (current == kept)
        return;
    // When everything was removed the kept count is reported: three notes read and none left warns
    // about 3, not 0.
    addNotWrittenWarning(warnings, sheet, current.empty() ? kept.size() : current.size(), kind);
}

// The notes a read kept, without the placeholders that stand for a thread on the same cell:
// those are written from the threads, not from the model's notes.
std::map<CellRef, CellNote> sourceNotes(const Sheet &sheet, bool keptSource) {
    std::map<CellRef, CellNote> notes;
    if (!keptSource)
        return notes;
    const zedaridev::SheetPreservation &kept = sheet.preserved.read();
    for (const auto &[cell, note] : kept.comments)
        if (!(note.isThreadedCommentPlaceholder() && kept.threads.contains(cell)))
            notes.emplace(cell, note);
    return notes;
}

std::map<CellRef, CellNote> currentNotes(const Sheet &sheet) {
    std::map<CellRef, CellNote> notes;
    for (auto &[cell, note] : sheet.notes())
        notes.emplace(cell, std::move(note)); // the first note of a cell wins
    return notes;
}

std::map<CellRef, CommentThread> currentThreads(const Sheet &sheet) {
    std::map<CellRef, CommentThread> threads;
    for (auto &[cell, thread] : sheet.commentThreads())
        threads.emplace(cell, std::move(thread));
    return threads;
}

std::map<CellRef, CommentThread> sourceThreads(const Sheet &sheet, bool keptSource) {
    return keptSource ? sheet.preserved.read().threads : std::map<CellRef, CommentThread>();
}

template <typename T>
const std::vector<T> &sourceList(const std::vector<T> &kept, bool keptSource) {
    // The empty list is static because the function returns a reference, which must stay valid
    // after the call.
    static const std::vector<T> none;
    return keptSource ? kept : none;
}

// Without a kept source the lists are compared with empty ones, so a sheet with no pictures,
// charts or shapes counts as unchanged and one with any of them needs a drawing.
bool drawingUnchanged(const Sheet &sheet, bool keptSource) {
    const zedaridev::SheetPreservation &kept = sheet.preserved.read();
    return sheet.images.read() == sourceList(kept.images, keptSource)
           && sheet.charts.read() == sourceList(kept.charts, keptSource)
           && sheet.shapes.read() == sourceList(kept.shapes, keptSource);
}

} // namespace

// Each counter is one past the largest number in use, so gaps are not filled and names can be
// handed out by plain increments.
PartCounters partCounters(const std::set<std::string> &takenPaths) {
    return {counterAfter(takenPaths, "xl/media/image"),
            counterAfter(takenPaths, "xl/drawings/drawing"),
            counterAfter(takenPaths, "xl/charts/chart")};
}

// Gives the cell range between the two markers of a two-cell drawing anchor. Any other kind of
// anchor, or a marker that yields no cell, gives nothing.
std::optional<zedaridev::CellRange> chartAnchorFromDrawing(const Chart &chart) {
    if (!chart.drawingAnchor())
        return std::nullopt;
    const auto *twoCell = chart.drawingAnchor()->asTwoCell();
    if (!twoCell)
        return std::nullopt;
    const auto from = twoCell->from.cell();
    const auto to = twoCell->to.cell();
    if (!from || !to)
        return std::nullopt;
    return zedaridev::CellRange(*from, *to);
}

// Stores the picture and chart parts of one drawing and returns their paths and relationships,
// pictures first and then charts. `drawingObjectsXML` expects relationship ids in that same order.
// The returned charts are only those that were written, so they line up with the chart
// relationships.
DrawingContent addPictureAndChartParts(const Sheet &sheet,
                                       const std::vector<zedaridev::SheetImage> &images,
                                       const std::vector<Chart> &charts,
                                       FeaturePlanningState &state, FeaturePlans &plans) {
    DrawingContent content;
    for (const zedaridev::SheetImage &image : images) {
        const std::string extension = image.format().rawValue;
        // The counter lives in `plans` and moves on with each picture, so the next sheet continues
        // the numbering. With the counter at 4 and the extension "png" the part is
        // xl/media/image4.png and the target ../media/image4.png, relative to the drawing's
        // folder.
        std::string name = "image" + std::to_string(plans.counters.image++) + "." + extension;
        std::string path = "xl/media/" + name;
        state.takenPaths.insert(path);
        state.keptParts.insert_or_assign(path, zedaridev::OpaquePart::bytes(image.data()));
        plans.pictureExtensions.insert(extension);
        content.relationships.push_back({"/image", "../media/" + name});
        content.paths.push_back(std::move(path));
    }
    // Each chart is copied, since its anchor may be filled in below and the sheet's own chart must
    // stay as it is.
    for (Chart chart : charts) {
        if (!chart.anchor())
            if (auto anchor = chartAnchorFromDrawing(chart)) {
                // Setting the anchor drops the drawing anchor; keep it for the drawing writer.
                auto drawingAnchor = chart.drawingAnchor();
                chart.setAnchor(std::move(anchor));
                chart.setDrawingAnchor(std::move(drawingAnchor));
            }
        std::string message;
        // A chart has to pass these tests before it takes a number, so a dropped one leaves no gap
        // in the names and no relationship without a part.
        if (!chart.kind.isKnown())
            message = "a " + chart.kind.rawValue
                      + " chart was not written: the writer draws column, bar, line and pie charts";
        else if (chart.series.empty() || !chart.anchor())
            message = "a " + chart.kind.rawValue + " chart with no series was not written";
        if (!message.empty()) {
            state.warnings.add(ConversionWarning::Kind::dropped,
                               ConversionWarning::Subject::objects, sheet.name, std::nullopt,
                               std::nullopt, std::move(message));
            continue;
        }
        std::string name = "chart" + std::to_string(plans.counters.chart++) + ".xml";
        std::string path = "xl/charts/" + name;
        state.takenPaths.insert(path);
        state.keptParts.insert_or_assign(path,
                                         zedaridev::OpaquePart::bytes(zedaridev::ByteBuffer::copyOf(
                                             std::string_view(chartPartXML(chart, sheet.name)))));
        plans.chartContentTypes[path] =
            "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
        content.relationships.push_back({"/chart", "../charts/" + name});
        content.paths.push_back(std::move(path));
        content.charts.push_back(std::move(chart));
    }
    return content;
}

// Writes no part and leaves the plans untouched. Notes and threads are compared separately, so a
// change to one kind does not warn about the other.
void StandInFeaturePartWriters::planComments(const Sheet &sheet, std::size_t,
                                             FeaturePlanningState &state, FeaturePlans &) {
    warnWhenChanged(state.warnings, sheet, currentNotes(sheet),
                    sourceNotes(sheet, state.keptSource), "note");
    warnWhenChanged(state.warnings, sheet, currentThreads(sheet),
                    sourceThreads(sheet, state.keptSource), "comment thread");
}

// Only warns, once for each kind of object whose list differs from the source.
void StandInFeaturePartWriters::planDrawing(const Sheet &sheet, std::size_t,
                                            FeaturePlanningState &state, FeaturePlans &) {
    const zedaridev::SheetPreservation &kept = sheet.preserved.read();
    warnWhenChanged(state.warnings, sheet, sheet.images.read(),
                    sourceList(kept.images, state.keptSource), "picture");
    warnWhenChanged(state.warnings, sheet, sheet.charts.read(),
                    sourceList(kept.charts, state.keptSource), "chart");
    warnWhenChanged(state.warnings, sheet, sheet.shapes.read(),
                    sourceList(kept.shapes, state.keptSource), "shape");
}

void StandInFeaturePartWriters::planPivotTables(
    const Sheet &sheet, std::size_t, const std::vector<const zedaridev::PivotTable *> &tables,
    FeaturePlanningState &state, FeaturePlans &) {
    if (!tables.empty())
        addNotWrittenWarning(state.warnings, sheet, tables.size(), "pivot table");
}

// The steps run in a fixed order because they share `state.takenPaths`. Comments are planned for
// all sheets before the drawing counters are taken, and the counters are set before any
// `planDrawing` call uses them.
FeaturePlans planFeatureParts(std::span<const Sheet> sheets,
                              const std::map<std::string, std::string> &persons,
                              FeaturePlanningState &state, FeaturePartWriters &writers) {
    FeaturePlans plans;
    if (state.keptSource)
        plans.persons = persons;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Sheet &sheet = sheets[i];
        // Both sides are maps keyed by cell, so a mere change in the order of notes on different
        // cells does not count as a difference.
        if (currentNotes(sheet) != sourceNotes(sheet, state.keptSource)
            || currentThreads(sheet) != sourceThreads(sheet, state.keptSource))
            writers.planComments(sheet, i, state, plans);
    }
    // After the comment parts, which may drop and retake drawing-folder names.
    plans.counters = partCounters(state.takenPaths);
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (!drawingUnchanged(sheets[i], state.keptSource))
            writers.planDrawing(sheets[i], i, state, plans);
    planStructuredTables(sheets, state, plans);
    return plans;
}

// Names and ids are tracked across all sheets, since both must be unique in the workbook and not
// just in one sheet. A table that is refused gets a warning and takes neither a path nor an id.
void planStructuredTables(std::span<const Sheet> sheets, FeaturePlanningState &state,
                          FeaturePlans &plans) {
    const std::vector<std::int64_t> sourceIDs = structuredTableSourceIDs(sheets);
    // New ids start past the largest source id, so a new table cannot take an id that a later
    // table still wants to keep: source ids 2 and 5 make the first new id 6.
    std::int64_t nextID =
        1 + (sourceIDs.empty() ? 0 : *std::max_element(sourceIDs.begin(), sourceIDs.end()));
    std::set<std::string> usedNames;
    std::set<std::int64_t> usedIDs;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Sheet &sheet = sheets[i];
        for (const zedaridev::StructuredTable &table : sheet.structuredTables.read()) {
            // Validation comes before the name is recorded, so an invalid table does not block a
            // valid one of the same name.
            try {
                table.validate();
            } catch (const std::exception &error) {
                state.warnings.add(ConversionWarning::Kind::dropped,
                                   ConversionWarning::Subject::tables, sheet.name, std::nullopt,
                                   std::nullopt, "named table not written: " + errorText(error));
                continue;
            }
            // Names are compared in lower case: after "Sales", a table called "SALES" is dropped,
            // and the first one in sheet order wins.
            if (!usedNames.insert(zedaridev::lowerCased(table.name)).second) {
                state.warnings.add(ConversionWarning::Kind::dropped,
                                   ConversionWarning::Subject::tables, sheet.name, std::nullopt,
                                   std::nullopt,
                                   "named table \"" + table.name
                                       + "\" not written: another table in this workbook already "
                                         "has that name");
                continue;
            }
            WorkbookWriter::TablePlan plan{table, {}, {}, 0};
            // The taken test is needed here because `choosePartPath` accepts an existing path
            // unchecked. If two tables carry the same path, the first keeps it and the second gets
            // a free numbered one.
            const bool keepPath =
                state.keptSource && table.partPath && !state.takenPaths.contains(*table.partPath);
            plan.path = WorkbookWriter::choosePartPath(
                keepPath ? table.partPath : std::nullopt, state.takenPaths,
                [](std::int64_t n) { return numbered("xl/tables/table", n, ".xml"); });
            // A source id is kept only for the first table that claims it; a copy with the same id
            // falls through to a new one.
            if (state.keptSource && table.sourceID && !usedIDs.contains(*table.sourceID)) {
                plan.id = *table.sourceID;
            } else {
                // `nextID` is not advanced after use; the next new table finds it in `usedIDs` and
                // steps on from there.
                while (usedIDs.contains(nextID))
                    ++nextID;
                plan.id = nextID;
            }
            usedIDs.insert(plan.id);
            if (state.keptSource && table.relationshipId)
                plan.relationshipId = *table.relationshipId;
            plans.tables[i].push_back(std::move(plan));
        }
    }
}

// Calls the writer once per sheet that has pivot tables, with all of them together, whether or not
// they changed since the read.
void planPivotParts(std::span<const Sheet> sheets, FeaturePlanningState &state,
                    FeaturePartWriters &writers, FeaturePlans &plans) {
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // These are pointers to the sheet's pivot tables in list order, not copies, so they must
        // not be used after that list changes.
        std::vector<const zedaridev::PivotTable *> tables;
        for (const zedaridev::PivotTable &pivot : sheets[i].pivotTables.read())
            tables.push_back(&pivot);
        if (!tables.empty())
            writers.planPivotTables(sheets[i], i, tables, state, plans);
    }
}

} // namespace dovevadaz
