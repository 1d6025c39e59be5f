/*
 * Turns the pictures, charts and shapes of one sheet into scene entries. For each object a frame
 * in points is worked out from whichever anchor it carries, tested against the clip, and only then
 * are its cell values, colours, fonts or SVG conversion fetched, so an object outside the clip
 * costs little and adds no note. Source pictures and source drawings replace the sheet model's own
 * images and shapes, while charts come from the model alone. The steps share a read-only context
 * and append to the scene and notes; the sheet index in that context must be valid, because it is
 * used unchecked to pick the sheet.
 */
#include "ExcelLayout/detail/DrawingLayout.h"

#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelLayout/DisplayStyle.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/ExcelLayoutMemo.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string_view>
#include <utility>

namespace excellayout::detail {

using excelmodel::ExcelColor;
using excelmodel::ExcelTransform;
using excelmodel::Rect;

namespace {

// There are 914,400 EMU and 72 points to an inch, so one point is 12,700 EMU: an offset of 914,400
// becomes 72.
constexpr double pointsPerEMU = 1.0 / 12'700;
// The chart note below spells this limit out as "2,000", so the two must change together.
constexpr std::size_t maximumReferenceValues = 2'000;

constexpr std::array<std::string_view, 6> seriesPalette = {"4472C4", "ED7D31", "A5A5A5",
                                                           "FFC000", "5B9BD5", "70AD47"};

// Membership only decides whether a model shape gets the "approximate outline" note; the geometry
// name goes into the scene either way. The comparison is exact, including case.
constexpr std::array<std::string_view, 11> exactModelGeometries = {
    "rect",      "roundRect", "ellipse",   "diamond", "triangle", "rightArrow",
    "leftArrow", "upArrow",   "downArrow", "line",    "textBox"};

bool isFiniteRect(const Rect &rect) {
    // The far edges are tested as well as the parts, because two finite numbers can overflow when
    // added: x and width of 1e308 each pass alone, but their sum is infinite.
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width)
           && std::isfinite(rect.height) && std::isfinite(rect.x + rect.width)
           && std::isfinite(rect.y + rect.height);
}

// A drawing frame meets the clip when it is finite and shares some area with it: a frame that
// only touches the clip, or whose size is not a number, does not.
bool frameMeetsClip(const Rect &frame, const Rect &clip) {
    // Finiteness comes first because std::max and std::min give an answer that depends on argument
    // order when one side is NaN. The strict comparison leaves out mere contact: with a clip from
    // 0 to 100, a frame from 100 to 150 gives 100 < 100 and fails.
    return isFiniteRect(frame)
           && std::max(frame.minX(), clip.minX()) < std::min(frame.maxX(), clip.maxX())
           && std::max(frame.minY(), clip.minY()) < std::min(frame.maxY(), clip.maxY());
}

// The frame as drawn: its corner at the minimum edges and each side at least 0.01, so that a
// stored size that is negative or tiny still gives a drawable frame. A frame that is already so
// is kept exactly.
Rect shownFrame(const Rect &frame) {
    // For example x 50 with width -20 becomes x 30 with width 20, and a height of 0.001 becomes
    // 0.01.
    return {frame.minX(), frame.minY(), std::max(std::abs(frame.width), 0.01),
            std::max(std::abs(frame.height), 0.01)};
}

// The drawn frame of a stored one, when both meet the clip. Far from the origin, turning a
// negative size round or widening a side can move an edge by rounding, so the drawn frame is
// tested too.
std::optional<Rect> shownFrameInClip(const Rect &frame, const Rect &clip) {
    // The stored frame is tested before any widening, so a side of exactly zero shares no area
    // with the clip and gives no frame, whereas a side of 0.001 can pass and then be widened.
    if (!frameMeetsClip(frame, clip))
        return std::nullopt;
    const Rect shown = shownFrame(frame);
    if (!frameMeetsClip(shown, clip))
        return std::nullopt;
    return shown;
}

Rect canvasRect(const zedaridev::CanvasRect &rect) {
    return {rect.origin.x, rect.origin.y, rect.width, rect.height};
}

// The frame of a model anchor's span or absolute case; the zero rectangle for a span outside
// the geometry or reversed.
Rect spanOrAbsoluteFrame(const SheetGeometry &geometry,
                         const zedaridev::SheetImage::Anchor &anchor) {
    if (const auto *span = anchor.asSpan())
        return geometry.rangeRect(span->range);
    if (const auto *absolute = anchor.asAbsolute())
        return canvasRect(absolute->frame);
    // A rectangle without area never meets the clip, so callers that pass this result to
    // shownFrameInClip leave the object out without a special case. A cell anchor would also end
    // here, which is why callers handle that kind first.
    return {};
}

// A marker of the drawing part (0-based cell, EMU offsets) as one of a displayed drawing
// (1-based cell, points); the cell is clamped first so that no index overflows, and the
// geometry clamps it again to its own extent.
excelengine::SourceDrawing::Marker pointMarker(const zedaridev::DrawingAnchor::Marker &marker) {
    const auto position = [](std::int64_t index, std::int64_t limit) {
        // The clamp runs on the 0-based index and the shift to 1-based follows: -5 and 0 both give
        // 1, and an index at or above the limit gives limit + 1, one past the last cell.
        return std::clamp<std::int64_t>(index, 0, limit) + 1;
    };
    return {position(marker.column, zedaridev::CellRef::columnLimit),
            position(marker.row, zedaridev::CellRef::rowLimit),
            static_cast<double>(marker.columnOffset) * pointsPerEMU,
            static_cast<double>(marker.rowOffset) * pointsPerEMU};
}

// The caller must have checked that the picture has an SVG, since it is dereferenced at once. The
// result is shared, so a scene that holds a graphic keeps it alive even after the memo entry is
// replaced.
std::shared_ptr<const excelmodel::ExcelVectorGraphic>
convertedGraphic(const excelengine::SourcePicture &picture, ExcelLayoutMemo *memo) {
    const excelengine::SVGGraphic &svg = *picture.svg;
    // Without a memo there is nowhere to keep the result, so each call converts again.
    if (memo == nullptr)
        return std::make_shared<const excelmodel::ExcelVectorGraphic>(
            ExcelLayoutEngine::vectorGraphic(svg));
    ConvertedVectorGraphic &entry = memo->vectorGraphics()[picture.id];
    // The picture id alone does not prove that the cached graphic still fits. The entry also keeps
    // the data it was converted from, and a mismatch with the current data leads to a new
    // conversion that overwrites the entry.
    if (!entry.graphic || !entry.source.identity(svg.data)) {
        entry.source = svg.data;
        entry.graphic = std::make_shared<const excelmodel::ExcelVectorGraphic>(
            ExcelLayoutEngine::vectorGraphic(svg));
    }
    return entry.graphic;
}

void layOutSourcePicture(const DrawingContext &context, const excelengine::SourcePicture &picture,
                         ExcelLayoutMemo *memo, excelmodel::ExcelScene &scene,
                         std::vector<std::string> &notes) {
    // The clip test precedes the conversion and the notes, so a picture out of view triggers
    // neither.
    const std::optional<Rect> frame =
        shownFrameInClip(context.geometry.pictureFrame(picture), context.clip);
    if (!frame)
        return;
    std::shared_ptr<const excelmodel::ExcelVectorGraphic> vector;
    if (picture.svg && picture.svg->canRedraw())
        vector = convertedGraphic(picture, memo);
    // The two notes exclude each other, so a picture adds at most one. An SVG that is present but
    // cannot be redrawn takes precedence over a diagnostic.
    if (picture.svg && !picture.svg->canRedraw())
        notes.push_back("SVG picture '" + picture.name
                        + "' is displayed from its PNG fallback because it uses features that "
                          "cannot be redrawn.");
    else if (picture.svgDiagnostic)
        notes.push_back("SVG picture '" + picture.name
                        + "' is displayed from its PNG fallback because its SVG part could not "
                          "be read.");
    // Either form is enough to draw from; a picture with neither is left out of the scene.
    if (!vector && !picture.image)
        return;
    // Both forms are carried when both exist. With only a vector the byte buffer is empty, and
    // with only an image the vector pointer is null, so a reader of the scene must allow for
    // either.
    scene.images.push_back(
        {*frame, picture.image.value_or(zedaridev::ByteBuffer()), std::move(vector)});
}

// ---- Charts ----------------------------------------------------------------------------------

// The values a reference text names, at most 2,000, row by row; none when it does not parse,
// lies outside the sheet limits or names a sheet the workbook does not have (then
// `missingSheet` is set).
std::vector<std::optional<zedaridev::CellValue>>
referenceValues(const DrawingContext &context, excelengine::FormulaEvaluator::Session &session,
                std::string_view text, bool &missingSheet) {
    std::vector<std::optional<zedaridev::CellValue>> values;
    const std::optional<zedaridev::CellRange> range = zedaridev::CellRange::parse(text);
    // The limits are checked before the loops, so only cells within the sheet bounds are ever
    // asked of the session.
    if (!range || range->minRow < 1 || range->minColumn < 1
        || range->maxRow > zedaridev::CellRef::rowLimit
        || range->maxColumn > zedaridev::CellRef::columnLimit)
        return values;
    // A reference without a sheet qualifier means the sheet being laid out.
    std::int64_t sheet = context.sheetIndex;
    if (range->sheet) {
        // Sheet names are unique ignoring case, so a qualifier that differs only in case can
        // name only this sheet.
        std::optional<std::size_t> found = context.workbook.sheets.indexOfSheet(*range->sheet);
        // The exact lookup is tried first; the case-folded scan over all sheets runs only when it
        // fails.
        if (!found) {
            const std::string folded = zedaridev::lowerCased(*range->sheet);
            for (std::size_t i = 0; i < context.workbook.sheets.size() && !found; ++i)
                if (zedaridev::lowerCased(context.workbook.sheets[i].name) == folded)
                    found = i;
        }
        if (!found) {
            // The flag is only ever raised here, never cleared, so one variable can gather the
            // outcome of many references. The caller must start it at false.
            missingSheet = true;
            return values;
        }
        sheet = static_cast<std::int64_t>(*found);
    }
    for (std::int64_t row = range->minRow; row <= range->maxRow; ++row)
        for (std::int64_t column = range->minColumn; column <= range->maxColumn; ++column) {
            // Testing before each append stops the list at exactly 2,000. A range of three columns
            // and 1,000 rows yields 666 full rows (1,998 values) and then the first two cells of
            // row 667.
            if (values.size() == maximumReferenceValues)
                return values;
            values.push_back(session.value(row, column, sheet));
        }
    return values;
}

// More cells than a preview reads; bounds are those `CellRange::parse` allows, so the product
// cannot overflow, but it is checked all the same.
bool exceedsPreviewValues(std::string_view text) {
    const std::optional<zedaridev::CellRange> range = zedaridev::CellRange::parse(text);
    // Text that does not parse yields no values at all, so there is nothing to report as cut
    // short.
    if (!range)
        return false;
    std::int64_t cells = 0;
    // The builtin returns true on overflow, and such a range is certainly over the limit. Both
    // ends are inclusive, hence the + 1: rows 1 to 2,000 of one column are 2,000 cells and pass,
    // while rows 1 to 2,001 exceed the limit.
    if (__builtin_mul_overflow(range->maxRow - range->minRow + 1,
                               range->maxColumn - range->minColumn + 1, &cells))
        return true;
    return cells > static_cast<std::int64_t>(maximumReferenceValues);
}

// Reads values, categories and name through the same reference reader, so they share its limit and
// its missing-sheet flag. The position is 1-based and must be at least 1, because the palette
// index subtracts one from an unsigned number.
excelmodel::ExcelChartSeries chartSeries(const DrawingContext &context,
                                         excelengine::FormulaEvaluator::Session &session,
                                         const zedaridev::Chart::Series &source,
                                         std::size_t position, bool &missingSheet) {
    excelmodel::ExcelChartSeries series;
    for (const auto &value : referenceValues(context, session, source.values, missingSheet)) {
        const std::optional<double> number = value ? value->doubleValue() : std::nullopt;
        // A cell without a finite number still takes a slot, as an empty value. Dropping it would
        // shift later values against their categories.
        series.values.push_back(number && std::isfinite(*number) ? number : std::nullopt);
    }
    // Empty cells become empty strings for the same reason: the index of a category has to keep
    // matching the index of its value.
    if (source.categories)
        for (const auto &value :
             referenceValues(context, session, *source.categories, missingSheet))
            series.categories.push_back(value ? value->editText() : std::string());
    std::optional<std::string> name;
    // The name is chosen in order: the first cell of the name reference if it holds a value, then
    // the name stored with the series, then "Series" and the position. An unreadable reference
    // simply falls through to the next choice.
    if (source.nameReference) {
        const auto values = referenceValues(context, session, *source.nameReference, missingSheet);
        if (!values.empty() && values.front())
            name = values.front()->editText();
    }
    if (!name)
        name = source.name;
    series.name = name ? std::move(*name) : "Series " + std::to_string(position);
    // Colours repeat after six series: position 1 takes index 0, position 6 takes index 5, and
    // position 7 takes index 0 again.
    series.color = ExcelColor::fromHex(seriesPalette[(position - 1) % seriesPalette.size()]);
    return series;
}

// ---- Shapes ----------------------------------------------------------------------------------

Rect frameRect(const excelengine::SourceDrawing::Frame &frame) {
    return {frame.x, frame.y, frame.width, frame.height};
}

// The bounding box of a rectangle mapped through a transform.
Rect mappedBounds(const Rect &rect, const ExcelTransform &transform) {
    // All four corners are needed because a rotation or flip can make any of them the extreme one.
    // A 10 by 4 rectangle turned by 90 degrees has a 4 by 10 bounding box.
    const std::array<excelmodel::Point, 4> corners = {
        transform.apply({rect.minX(), rect.minY()}), transform.apply({rect.maxX(), rect.minY()}),
        transform.apply({rect.minX(), rect.maxY()}), transform.apply({rect.maxX(), rect.maxY()})};
    double minX = corners[0].x;
    double maxX = corners[0].x;
    double minY = corners[0].y;
    double maxY = corners[0].y;
    for (const excelmodel::Point &corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Names are matched exactly, and any name other than these three gives an empty pattern.
std::vector<double> dashPattern(std::string_view dash) {
    if (dash == "dash")
        return {4, 3};
    if (dash == "dot")
        return {1, 2};
    if (dash == "dashDot")
        return {4, 2, 1, 2};
    return {};
}

// Unknown or empty text falls back to left, so no input is rejected; the vertical counterpart
// falls back to top in the same way.
excelmodel::ExcelHorizontalAlignment shapeHorizontal(std::string_view text) {
    if (text == "r")
        return excelmodel::ExcelHorizontalAlignment::right;
    if (text == "ctr")
        return excelmodel::ExcelHorizontalAlignment::center;
    if (text == "just")
        return excelmodel::ExcelHorizontalAlignment::justified;
    return excelmodel::ExcelHorizontalAlignment::left;
}

excelmodel::ExcelVerticalAlignment shapeVertical(std::string_view text) {
    if (text == "ctr")
        return excelmodel::ExcelVerticalAlignment::center;
    if (text == "b")
        return excelmodel::ExcelVerticalAlignment::bottom;
    return excelmodel::ExcelVerticalAlignment::top;
}

// Without an outline the side keeps its default state. No dash is set here; the source drawing
// path adds its own afterwards.
excelmodel::ExcelBorderSide shapeOutline(const DisplayStyleResolver &styles,
                                         const std::optional<zedaridev::Shape::Outline> &outline) {
    excelmodel::ExcelBorderSide side;
    if (outline) {
        side.width = outline->width;
        side.color = styles.color(outline->color);
    }
    return side;
}

void layOutSourceDrawing(const DrawingContext &context, const excelengine::SourceDrawing &drawing,
                         excelmodel::ExcelScene &scene, std::vector<std::string> &notes) {
    const Rect anchorRect = context.geometry.anchorFrame(drawing.anchor);
    Rect rect = anchorRect;
    ExcelTransform placement = ExcelTransform::identity();
    // A grouped drawing keeps its rectangle in the innermost group's coordinates and carries the
    // groups' effect separately as a placement. If there is no local frame, no group, or no usable
    // placement, the anchor rectangle is used with the identity.
    if (drawing.localFrame && !drawing.groups.empty()) {
        if (const std::optional<ExcelTransform> grouped = groupPlacement(drawing, anchorRect)) {
            placement = *grouped;
            rect = frameRect(*drawing.localFrame);
            rect.width = std::max(rect.width, 0.01);
            rect.height = std::max(rect.height, 0.01);
        }
    }
    // Room for the drawing's own rotation, which the test leaves out: half the larger side on
    // every side.
    const Rect mapped = mappedBounds(rect, placement);
    // For a 100 by 20 box the margin is 50, so the tested box reaches 60 above and below the
    // centre. Turned by any angle, the drawing reaches at most half its diagonal, about 51. The
    // margin also gives area to a flat line: 100 by 0 is tested as 200 by 100.
    const double margin = std::max(mapped.width, mapped.height) / 2;
    if (!isFiniteRect(rect)
        || !frameMeetsClip({mapped.x - margin, mapped.y - margin, mapped.width + 2 * margin,
                            mapped.height + 2 * margin},
                           context.clip))
        return;

    const DisplayStyleResolver &styles = context.styles;
    // The shape has one font of its own besides those of its runs: that of the first run, or the
    // default font when there are none.
    const zedaridev::Font &font =
        drawing.runs.empty() ? zedaridev::Font::defaultFont() : drawing.runs.front().second;
    excelmodel::ExcelBorderSide outline = shapeOutline(styles, drawing.outline);
    outline.dash = dashPattern(drawing.dash);
    std::optional<ExcelColor> fill;
    if (drawing.fill)
        fill = styles.color(*drawing.fill);
    excelmodel::ExcelSceneShape shape(rect, drawing.geometry, drawing.text, styles.font(font), fill,
                                      std::move(outline));
    // The placement holds only the groups' transforms. The drawing's own rotation and flips stay
    // in separate fields, so folding them into the placement as well would apply them twice.
    shape.placement = placement;
    shape.rotation = drawing.rotation;
    shape.flipH = drawing.flipH;
    shape.flipV = drawing.flipV;
    for (const auto &[text, runFont] : drawing.runs)
        shape.runs.push_back({text, styles.font(runFont)});
    shape.horizontal = shapeHorizontal(drawing.horizontal);
    shape.vertical = shapeVertical(drawing.vertical);
    shape.insets = drawing.insets;
    // Both overflow modes cut the text at the shape's height as far as the scene is concerned;
    // "ellipsis" gets no separate treatment here.
    shape.clipsTextVertically =
        drawing.verticalOverflow == "clip" || drawing.verticalOverflow == "ellipsis";
    shape.head = drawing.head;
    shape.tail = drawing.tail;
    if (!drawing.gradient.empty()) {
        std::vector<excelmodel::ExcelGradientStop> stops;
        stops.reserve(drawing.gradient.size());
        for (const auto &[position, color] : drawing.gradient)
            stops.push_back({position, styles.color(color)});
        shape.gradient =
            excelmodel::ExcelFill::gradient(std::move(stops), drawing.gradientAngle, false);
    }
    if (drawing.diagnostic)
        notes.push_back(*drawing.diagnostic);
    scene.shapes.push_back(std::move(shape));
}

void layOutModelShape(const DrawingContext &context, const zedaridev::Shape &model,
                      excelmodel::ExcelScene &scene, std::vector<std::string> &notes) {
    const zedaridev::SheetImage::Anchor &anchor = model.anchor();
    Rect rect;
    // The drawing anchor wins because it holds offsets inside cells. Otherwise a cell anchor takes
    // the box of that one cell, and the remaining kinds go through the span or absolute case.
    if (const std::optional<zedaridev::DrawingAnchor> &drawing = model.drawingAnchor())
        rect = drawingAnchorFrame(context.geometry, *drawing);
    else if (const auto *cell = anchor.asCell())
        rect = context.geometry.plainCellRect(cell->cell.row, cell->cell.column);
    else
        rect = spanOrAbsoluteFrame(context.geometry, anchor);
    // Leaving before the geometry check means a shape out of view adds no note about its outline.
    const std::optional<Rect> shown = shownFrameInClip(rect, context.clip);
    if (!shown)
        return;
    const std::string &geometry = model.geometry.rawValue;
    if (std::find(exactModelGeometries.begin(), exactModelGeometries.end(), geometry)
        == exactModelGeometries.end())
        notes.push_back("Shape '" + model.name.value_or(geometry)
                        + "' is displayed with an approximate outline; source geometry is "
                          "preserved.");
    const DisplayStyleResolver &styles = context.styles;
    std::optional<ExcelColor> fill;
    if (model.fill)
        fill = styles.color(*model.fill);
    scene.shapes.emplace_back(
        *shown, geometry, model.text.value_or(std::string()),
        styles.font(model.font ? *model.font : zedaridev::Font::defaultFont()), fill,
        shapeOutline(styles, model.outline));
}

} // namespace

Rect drawingAnchorFrame(const SheetGeometry &geometry, const zedaridev::DrawingAnchor &anchor) {
    using Anchor = excelengine::SourceDrawing::Anchor;
    const auto points = [](std::int64_t emu) { return static_cast<double>(emu) * pointsPerEMU; };
    // The anchor kinds are tried in turn and the last is dereferenced without a test, so a new
    // kind of anchor would need its own branch before it.
    if (const auto *twoCell = anchor.asTwoCell())
        return geometry.anchorFrame(
            Anchor::cells(pointMarker(twoCell->from), pointMarker(twoCell->to)));
    if (const auto *oneCell = anchor.asOneCell())
        return geometry.anchorFrame(Anchor::cell(pointMarker(oneCell->from), points(oneCell->width),
                                                 points(oneCell->height)));
    const auto &absolute = *anchor.asAbsolute();
    return geometry.anchorFrame(Anchor::absolute(points(absolute.x), points(absolute.y),
                                                 points(absolute.width), points(absolute.height)));
}

Rect modelImageFrame(const SheetGeometry &geometry, const zedaridev::SheetImage &image) {
    if (const std::optional<zedaridev::DrawingAnchor> &drawing = image.drawingAnchor())
        return drawingAnchorFrame(geometry, *drawing);
    const zedaridev::SheetImage::Anchor &anchor = image.anchor();
    if (const auto *cell = anchor.asCell()) {
        const Rect box = geometry.plainCellRect(cell->cell.row, cell->cell.column);
        // The image is sized in pixels, the scene in points, at 0.75 points per pixel (96 pixels
        // and 72 points to an inch). A cell box 48 points wide is offered as 64 pixels, and a
        // returned width of 64 becomes 48 points again.
        const zedaridev::SheetImage::PixelSize size =
            image.displaySize(box.width / 0.75, box.height / 0.75);
        return {box.x, box.y, size.width * 0.75, size.height * 0.75};
    }
    return spanOrAbsoluteFrame(geometry, anchor);
}

void layOutPictures(const DrawingContext &context,
                    std::span<const excelengine::SourcePicture> pictures, ExcelLayoutMemo *memo,
                    excelmodel::ExcelScene &scene, std::vector<std::string> &notes) {
    // The choice depends on whether source pictures exist, not on whether any was drawn: if all
    // lie outside the clip, the model's images are still not used, as mixing the two could show a
    // picture twice.
    if (!pictures.empty()) {
        for (const excelengine::SourcePicture &picture : pictures)
            layOutSourcePicture(context, picture, memo, scene, notes);
        return;
    }
    const zedaridev::Sheet &sheet =
        context.workbook.sheets[static_cast<std::size_t>(context.sheetIndex)];
    for (const zedaridev::SheetImage &image : *sheet.images) {
        if (const std::optional<Rect> frame =
                shownFrameInClip(modelImageFrame(context.geometry, image), context.clip))
            scene.images.push_back({*frame, image.data(), nullptr});
    }
}

void layOutCharts(const DrawingContext &context, excelengine::FormulaEvaluator::Session &session,
                  excelmodel::ExcelScene &scene, std::vector<std::string> &notes) {
    const zedaridev::Sheet &sheet =
        context.workbook.sheets[static_cast<std::size_t>(context.sheetIndex)];
    for (const zedaridev::Chart &chart : *sheet.charts) {
        Rect rect;
        // The most exact position available is used: the drawing anchor, then the cell range, then
        // the free frame.
        if (const std::optional<zedaridev::DrawingAnchor> &drawing = chart.drawingAnchor())
            rect = drawingAnchorFrame(context.geometry, *drawing);
        else if (chart.anchor())
            rect = context.geometry.rangeRect(*chart.anchor());
        else if (chart.frame())
            rect = canvasRect(*chart.frame());
        const std::optional<Rect> shown = shownFrameInClip(rect, context.clip);
        if (!shown)
            continue;
        const std::string &label = chart.title ? *chart.title : chart.kind.rawValue;
        const std::optional<excelmodel::ExcelSceneChart::Kind> kind =
            excelmodel::chartKindFromString(chart.kind.rawValue);
        // An unsupported kind leaves a note but no scene entry, and the continue comes before any
        // series is read, so no cells are evaluated for it.
        if (!kind) {
            notes.push_back("Chart '" + label
                            + "' is preserved but its chart type is not rendered.");
            continue;
        }
        excelmodel::ExcelSceneChart preview;
        preview.rect = *shown;
        preview.kind = *kind;
        preview.title = chart.title.value_or(std::string());
        preview.legend = chart.legend;
        // One flag serves every series of the chart, so several broken references still produce a
        // single note.
        bool missingSheet = false;
        for (std::size_t i = 0; i < chart.series.size(); ++i) {
            const zedaridev::Chart::Series &series = chart.series[i];
            // Only the values reference is measured, once per series, so a chart with two overlong
            // series adds this note twice.
            if (exceedsPreviewValues(series.values))
                notes.push_back("Chart '" + label
                                + "' previews the first 2,000 series values; the full source "
                                  "range is preserved.");
            preview.series.push_back(chartSeries(context, session, series, i + 1, missingSheet));
        }
        if (missingSheet)
            notes.push_back("Chart '" + label
                            + "' refers to a sheet that is not in this workbook; its series are "
                              "shown empty.");
        // The note changes nothing in the preview, which still carries every series; using just
        // the first for a pie is left to whoever draws the scene.
        if (*kind == excelmodel::ExcelSceneChart::Kind::pie && chart.series.size() >= 2)
            notes.emplace_back(
                "Pie chart display uses the first series; all source series are preserved.");
        scene.charts.push_back(std::move(preview));
    }
}

void layOutShapes(const DrawingContext &context,
                  std::span<const excelengine::SourceDrawing> drawings,
                  excelmodel::ExcelScene &scene, std::vector<std::string> &notes) {
    // As with pictures, the presence of source drawings alone switches the model's shapes off,
    // whether or not any of them meets the clip.
    if (!drawings.empty()) {
        for (const excelengine::SourceDrawing &drawing : drawings)
            layOutSourceDrawing(context, drawing, scene, notes);
        return;
    }
    const zedaridev::Sheet &sheet =
        context.workbook.sheets[static_cast<std::size_t>(context.sheetIndex)];
    for (const zedaridev::Shape &shape : *sheet.shapes)
        layOutModelShape(context, shape, scene, notes);
}

// Groups are listed from the outermost inwards. With no groups the loop does not run and the
// result is the identity.
std::optional<ExcelTransform> groupPlacement(const excelengine::SourceDrawing &drawing,
                                             const Rect &anchorRect) {
    ExcelTransform placement = ExcelTransform::identity();
    for (std::size_t k = 0; k < drawing.groups.size(); ++k) {
        const excelengine::SourceDrawing::Group &group = drawing.groups[k];
        // The outermost group is placed by the sheet anchor, so its stored frame is not read.
        // Every further group's frame is given in the child coordinates of the group around it.
        const Rect outer = k == 0 ? anchorRect : frameRect(group.frame);
        const Rect inner = frameRect(group.children);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // sizes; the scale below divides by both.
        if (!(inner.width > 0) || !(inner.height > 0))
            return std::nullopt;
        const double midX = (outer.minX() + outer.maxX()) / 2;
        const double midY = (outer.minY() + outer.maxY()) / 2;
        const double radians = group.rotation * std::numbers::pi / 180;
        const double cosine = std::cos(radians);
        const double sine = std::sin(radians);
        const double flipX = group.flipH ? -1 : 1;
        const double flipY = group.flipV ? -1 : 1;
        // The steps are: member box to the origin, scale to the frame, centre to the origin, flip,
        // rotate, move back. Flip and rotation need the centre at the origin to turn the group in
        // place. With member box (0, 0, 200, 100), frame (10, 20, 100, 50) and a horizontal flip,
        // the point (200, 0) goes to (100, 0), (50, -25), (-50, -25) and finally (10, 20): the top
        // right corner lands at the top left.
        const ExcelTransform transform =
            ExcelTransform{1, 0, 0, 1, -inner.x, -inner.y}
                .then({outer.width / inner.width, 0, 0, outer.height / inner.height, 0, 0})
                .then({1, 0, 0, 1, outer.minX() - midX, outer.minY() - midY})
                .then({flipX, 0, 0, flipY, 0, 0})
                .then({cosine, sine, -sine, cosine, 0, 0})
                .then({1, 0, 0, 1, midX, midY});
        // Outer groups apply after inner ones: each new group's transform goes first.
        placement = transform.then(placement);
    }
    return placement;
}

} // namespace excellayout::detail
