/*
 * Plans what a sheet's comments and drawing become in the output package and tells which optional
 * records can be written. planDrawing starts a drawing part, extends the kept one or rebuilds it,
 * and its result travels by one of two routes: an extended drawing replaces its entry in
 * state.keptParts, a new or rebuilt one goes into plans.images. State and plans are changed in
 * place, so paths claimed and numbers used for one sheet are seen by later calls given the same
 * objects. Note texts are delegated to other functions.
 */
#include "DovevADAZ/writer/XLSXFeatureWriters.h"

#include "DovevADAZ/PartNames.h"
#include "DovevADAZ/reader/VMLShapes.h"
#include "DovevADAZ/writer/DrawingMLWriter.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <cassert>

namespace dovevadaz {

using zedaridev::ConversionWarning;
using zedaridev::Sheet;

namespace {

// How the sheet's drawing is produced. With fresh there is no kept source drawing and the part
// gets a new number; with append the source objects are unchanged and additions are spliced into
// the kept XML; with rebuild a source object changed or went away, so the part is written anew
// under its old path. The last two imply that the source path is set.
enum class DrawingMode { fresh, append, rebuild };

// The source list is an initial run of the current one: equal elements, not longer.
template <typename T>
bool startsWith(const std::vector<T> &current, const std::vector<T> &source) {
    // The size test has to come first, since std::equal reads as many elements of the current list
    // as the source has. An empty source list is a prefix of any list.
    return source.size() <= current.size()
           && std::equal(source.begin(), source.end(), current.begin());
}

// The count must not exceed the list's size; planDrawing calls this only after startsWith has
// established that. Five images with three from the source leave the last two.
template <typename T>
std::vector<T> after(const std::vector<T> &list, std::size_t count) {
    return std::vector<T>(list.begin() + static_cast<std::ptrdiff_t>(count), list.end());
}

// Both records go together, so that a removed part does not keep its path reserved. A path found
// in neither is no error.
void dropKeptPart(FeaturePlanningState &state, const std::string &path) {
    state.keptParts.erase(path);
    state.takenPaths.erase(path);
}

// No value means the part is not kept, which differs from a kept part with empty text.
std::optional<std::string> keptText(const FeaturePlanningState &state, const std::string &path) {
    const auto it = state.keptParts.find(path);
    if (it == state.keptParts.end())
        return std::nullopt;
    return it->second.contents().toString();
}

std::string commaJoined(const std::vector<std::string> &texts) {
    std::string out;
    for (const std::string &text : texts) {
        if (!out.empty())
            out += ", ";
        out += text;
    }
    return out;
}

} // namespace

void XLSXFeatureWriters::planComments(const Sheet &sheet, std::size_t index,
                                      FeaturePlanningState &state, FeaturePlans &plans) {
    planCommentParts(sheet, index, state, plans, m_commentSources);
}

// Compares the sheet's pictures, charts and shapes with those read from the source to choose the
// mode, adds the parts they need, then writes the drawing. If the source had images A and B and
// the sheet now has A, B, C, only C is written and spliced in; if A was deleted, B and C are both
// written into a rebuilt part.
void XLSXFeatureWriters::planDrawing(const Sheet &sheet, std::size_t index,
                                     FeaturePlanningState &state, FeaturePlans &plans) {
    const zedaridev::SheetPreservation &preserved = sheet.preserved.read();
    const std::vector<zedaridev::SheetImage> &images = sheet.images.read();
    const std::vector<zedaridev::Chart> &charts = sheet.charts.read();
    const std::vector<zedaridev::Shape> &shapes = sheet.shapes.read();

    std::optional<std::string> source;
    // Extending or rebuilding needs the kept part itself, not just its remembered path; if any
    // condition fails, the drawing is treated as new.
    if (state.keptSource && preserved.drawingPath
        && state.keptParts.contains(*preserved.drawingPath))
        source = preserved.drawingPath;

    DrawingMode mode = DrawingMode::fresh;
    std::vector<zedaridev::SheetImage> imagesToWrite = images;
    std::vector<zedaridev::Chart> chartsToWrite = charts;
    std::vector<zedaridev::Shape> shapesToWrite = shapes;
    // The three lists are judged together, as they share one drawing part: a single changed chart
    // forces the pictures and shapes to be rebuilt too.
    if (source && startsWith(images, preserved.images) && startsWith(charts, preserved.charts)
        && startsWith(shapes, preserved.shapes)) {
        mode = DrawingMode::append;
        imagesToWrite = after(images, preserved.images.size());
        chartsToWrite = after(charts, preserved.charts.size());
        shapesToWrite = after(shapes, preserved.shapes.size());
    } else if (source) {
        // The relationships part and the parts listed for the drawing go with it. This happens
        // before new pictures and charts are added, so the old paths are released by then.
        mode = DrawingMode::rebuild;
        dropKeptPart(state, *source);
        dropKeptPart(state, relationshipsPartPath(*source));
        for (const std::string &path : preserved.drawingParts)
            dropKeptPart(state, path);
        // The rebuilt XML comes from the model alone, so objects the model could not read are lost
        // here. Append mode keeps them, because the source XML stays.
        if (!preserved.drawingUnmodelled.empty())
            state.warnings.add(
                ConversionWarning::Kind::dropped, ConversionWarning::Subject::objects, sheet.name,
                std::nullopt,
                ConversionWarning::Context{ConversionWarning::Code::drawingRebuilt(), *source,
                                           std::nullopt,
                                           ConversionWarning::Preservation::notPreserved},
                std::to_string(preserved.drawingUnmodelled.size())
                    + " object(s) of the sheet's drawing the model could not read ("
                    + commaJoined(preserved.drawingUnmodelled)
                    + ") dropped: the drawing was rebuilt because a picture, chart or shape was "
                      "changed or removed");
    }
    // A rebuild has already dropped the source part, so the plan must record that the drawing is
    // replaced by nothing. In the other modes there is nothing to record: fresh had no kept
    // drawing, and append leaves it as it is.
    const auto replaceWithNothing = [&] {
        if (mode == DrawingMode::rebuild)
            plans.images[index] = WorkbookWriter::ImagePlan{std::nullopt, true};
    };
    // This is also the way out for an untouched source drawing: append mode finds nothing after
    // the source objects and the kept part stays as read.
    if (imagesToWrite.empty() && chartsToWrite.empty() && shapesToWrite.empty()) {
        replaceWithNothing();
        return;
    }

    const DrawingContent content =
        addPictureAndChartParts(sheet, imagesToWrite, chartsToWrite, state, plans);
    const std::optional<zedaridev::DrawingInfo> &info = *sheet.drawingInfo;
    // Append mode is exempt because the source objects keep their original XML.
    if (info && info->hasUnmodelledProperties() && mode != DrawingMode::append)
        state.warnings.add(
            ConversionWarning::Kind::degraded, ConversionWarning::Subject::objects, sheet.name,
            std::nullopt,
            ConversionWarning::Context{ConversionWarning::Code::drawingSimplified(), info->part,
                                       std::nullopt, ConversionWarning::Preservation::partial},
            "source drawing properties (transforms, text formatting, geometry or effects) are "
            "simplified: the drawing was rebuilt from the editable model");
    // Looks only at the shapes being written, so shapes already in an extended source drawing
    // raise no warning.
    for (const zedaridev::Shape &shape : shapesToWrite)
        if (!shape.geometry.isPreset())
            state.warnings.add(ConversionWarning::Kind::degraded,
                               ConversionWarning::Subject::objects, sheet.name, std::nullopt,
                               std::nullopt,
                               "a shape of geometry " + shape.geometry.rawValue
                                   + " was written as a rectangle: the name is not one of "
                                     "OOXML's preset geometries");
    // A second emptiness test is needed, because pictures or charts may have been requested
    // without yielding any relationship. Shapes need none, so they alone justify a drawing.
    if (content.relationships.empty() && shapesToWrite.empty()) {
        replaceWithNothing();
        return;
    }

    std::vector<DrawingRelationshipEntry> entries;
    for (const DrawingRelationship &relationship : content.relationships)
        entries.push_back({relationship.typeSuffix, relationship.target});
    const DrawingColorResolver resolve = [this](const zedaridev::Color &color) {
        return m_workbook.resolveColor(color);
    };

    // Relationships come first because the anchors need their ids. Both new texts are finished
    // before either kept part is replaced, so a failure leaves the source drawing as it was.
    if (mode == DrawingMode::append) {
        const std::string relationshipsPath = relationshipsPartPath(*source);
        const std::optional<std::string> keptRelationships = keptText(state, relationshipsPath);
        const std::optional<DrawingRelationshipsText> relationships =
            addDrawingRelationships(entries, keptRelationships);
        std::optional<std::string> spliced;
        if (relationships) {
            // The kept text is present here: the source was chosen because keptParts contains it,
            // and append mode has not dropped it.
            spliced = spliceDrawingAnchors(
                drawingObjectsXML(DrawingObjectsVariant::appendedObjects, relationships->ids,
                                  5000 + static_cast<std::int64_t>(shapes.size()), imagesToWrite,
                                  sheet, content.charts, shapesToWrite, resolve),
                *keptText(state, *source));
        }
        if (!relationships || !spliced) {
            state.warnings.add(ConversionWarning::Kind::dropped,
                               ConversionWarning::Subject::objects, sheet.name, std::nullopt,
                               std::nullopt,
                               std::to_string(entries.size())
                                   + " image(s)/chart(s) not written: the sheet's existing "
                                     "drawing part could not be extended");
            // The picture and chart parts were added before the splice was tried. Without this
            // cleanup they would stay in the package with no drawing referring to them.
            for (const std::string &path : content.paths) {
                dropKeptPart(state, path);
                plans.chartContentTypes.erase(path);
            }
            return;
        }
        state.keptParts.insert_or_assign(
            *source, zedaridev::OpaquePart::bytes(zedaridev::ByteBuffer::copyOf(*spliced)));
        // The source drawing may have had no relationships part, so this can create one, and its
        // path is claimed below.
        state.keptParts.insert_or_assign(
            relationshipsPath,
            zedaridev::OpaquePart::bytes(zedaridev::ByteBuffer::copyOf(relationships->xml)));
        state.takenPaths.insert(relationshipsPath);
        return;
    }

    // A rebuild keeps the source path. Otherwise the counter is used and then raised: at 4 it
    // gives drawing4.xml and leaves 5 for the next sheet.
    const std::string path =
        mode == DrawingMode::rebuild
            ? *source
            : "xl/drawings/drawing" + std::to_string(plans.counters.drawing++) + ".xml";
    state.takenPaths.insert(path);
    const std::optional<DrawingRelationshipsText> relationships =
        addDrawingRelationships(entries, std::nullopt);
    // The check vanishes in builds with NDEBUG, so the dereferences below rest on
    // addDrawingRelationships accepting entries when there is no existing text.
    assert(relationships && "a new relationships part always takes the entries");
    const std::vector<std::string> anchors =
        drawingObjectsXML(DrawingObjectsVariant::newPart, relationships->ids, 100, imagesToWrite,
                          sheet, content.charts, shapesToWrite, resolve);
    // The final flag tells whether this plan replaces a source drawing, as in replaceWithNothing.
    plans.images[index] = WorkbookWriter::ImagePlan{
        WorkbookWriter::DrawingPart{path, drawingPartXML(anchors), relationships->xml},
        mode == DrawingMode::rebuild};
}

// There is no default label, so a compiler can point out a record added to the enum; until it is
// listed here, the answer for it is false.
bool XLSXFeatureWriters::writes(Record record) const {
    switch (record) {
    case Record::x14ConditionalRules:
    case Record::sparklines:
    case Record::notes:
    case Record::pivotTables:
        return true;
    }
    return false;
}

// The record writers below are offered only where `writes` answers true; the pivot table
// members are in XLSXFeatureWritersPivots.cpp.

std::string XLSXFeatureWriters::commentsPartXML(
    const std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> &notes) {
    // Qualified to reach the namespace function; the bare name would find this member and recurse.
    return dovevadaz::commentsPartXML(notes);
}

std::string XLSXFeatureWriters::vmlNotesXML(
    const std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> &notes) {
    return VMLShapes::notesXML(notes);
}

} // namespace dovevadaz
