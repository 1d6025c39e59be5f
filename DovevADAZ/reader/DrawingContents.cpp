/*
 * Reads a sheet's drawing part and turns its anchors into images, charts and shapes placed on the
 * sheet. The parsed anchors are handled one by one: each picture or chart is followed through its
 * relationship to a part in the archive, given a placement, and collected in `DrawingContents`;
 * what cannot be modelled is noted there by a short description. Placement converts between EMU,
 * pixels, points and cells, and charts without a second cell marker also need a grid built from
 * the sheet's row and column sizes. The sheet is changed only after the whole drawing has been
 * read, so a failure leaves its objects as they were.
 */
#include "DovevADAZ/reader/DrawingContents.h"

#include "DovevADAZ/PartNames.h"
#include "DovevADAZ/reader/ChartPartParser.h"
#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/drawing/CellPixels.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>
#include <variant>

namespace dovevadaz {

using zedaridev::CellPixels;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::SheetImage;

namespace {

// An inch has 914,400 EMU, so a pixel at 96 to the inch is 9,525 and a point at 72 to the inch is
// 12,700.
constexpr std::int64_t emuPerPixel = 9'525;
constexpr double emuPerPoint = 12'700;

// A size in pixels as EMU, never negative and saturating instead of overflowing.
std::int64_t emuOfPixels(std::int64_t pixels) {
    if (pixels <= 0)
        return 0;
    std::int64_t emu = 0;
    if (__builtin_mul_overflow(pixels, emuPerPixel, &emu))
        return std::numeric_limits<std::int64_t>::max();
    return emu;
}

// Markers count from 0 and cells from 1, so marker row 0, column 0 is A1. Clamping comes before
// the addition, which keeps the result within 1 to the limit and the addition from overflowing.
CellRef clampedCell(const zedaridev::DrawingAnchor::Marker &marker) {
    return {std::clamp<std::int64_t>(marker.row, 0, CellRef::rowLimit - 1) + 1,
            std::clamp<std::int64_t>(marker.column, 0, CellRef::columnLimit - 1) + 1};
}

// EMU to pixels, rounded to nearest; 9,525 is odd, so there are no ties to break.
std::int64_t pixelsOfExtent(std::int64_t emu) {
    if (emu <= 0)
        return 0;
    const std::int64_t whole = emu / emuPerPixel;
    // Comparing the remainder avoids adding half a pixel to a value that may be near the 64-bit
    // limit. For 14,287 the remainder is 4,762, doubled 9,524, so the result is 1; for 14,288 it
    // is 4,763, doubled 9,526, so the result is 2.
    return 2 * (emu % emuPerPixel) > emuPerPixel ? whole + 1 : whole;
}

zedaridev::CanvasRect pointRect(double x, double y, double width, double height) {
    zedaridev::CanvasRect rect;
    rect.origin.x = x;
    rect.origin.y = y;
    rect.width = width;
    rect.height = height;
    return rect;
}

// Throws the stored exception again just to learn its type, which lets a catch-all handler single
// out cancellations. `error` must not be null; the callers pass the exception they are handling.
bool isCancellation(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const zedaridev::OperationCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Looks at the last path component only, so a dot in a folder name is not mistaken for the start
// of an extension.
std::string extensionOf(std::string_view path) {
    const std::string_view name = lastPathComponent(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

} // namespace

// Placements.

CellRange ParsedDrawingAnchor::cellSpan() const {
    // The `to` marker names the cell holding the far edge, counted from 0, and the offset says how
    // far into that cell it reaches. With offset 0 the edge lies on the cell's near border and the
    // cell is not covered. From row 2 to row 5 gives rows 3 to 5 with offset 0, and rows 3 to 6
    // with a positive offset.
    const CellRef first = clampedCell(from);
    std::int64_t maxRow = std::clamp<std::int64_t>(to.row, 0, CellRef::rowLimit);
    if (to.rowOffset > 0 && to.row < CellRef::rowLimit)
        ++maxRow;
    std::int64_t maxColumn = std::clamp<std::int64_t>(to.column, 0, CellRef::columnLimit);
    if (to.columnOffset > 0 && to.column < CellRef::columnLimit)
        ++maxColumn;
    // Keeps the range from turning inside out: when both markers are at row 4 with offset 0, the
    // far row would be 4 but the first is 5, so the span becomes the single row 5.
    return CellRange(first.row, first.column, std::max(maxRow, first.row),
                     std::max(maxColumn, first.column));
}

// A one-cell anchor keeps its size in whole pixels, or fits the cell when it has none; an absolute
// one is given in points. Two-cell anchors leave the switch and use the span at the end.
SheetImage::Anchor ParsedDrawingAnchor::shapePlacement() const {
    switch (shape) {
    case Form::oneCell:
        return SheetImage::Anchor::cell(
            clampedCell(from),
            ext ? SheetImage::Sizing::scaled(pixelsOfExtent(ext->cx), pixelsOfExtent(ext->cy))
                : SheetImage::Sizing::fitCell());
    case Form::twoCell:
        break;
    case Form::absolute: {
        const Position at = pos.value_or(Position{});
        const Extent size = ext.value_or(Extent{});
        return SheetImage::Anchor::absolute(pointRect(static_cast<double>(at.x) / emuPerPoint,
                                                      static_cast<double>(at.y) / emuPerPoint,
                                                      static_cast<double>(size.cx) / emuPerPoint,
                                                      static_cast<double>(size.cy) / emuPerPoint));
    }
    }
    return SheetImage::Anchor::span(cellSpan());
}

SheetImage::Anchor ParsedDrawingAnchor::imagePlacement(std::int64_t pixelWidth,
                                                       std::int64_t pixelHeight) const {
    switch (shape) {
    case Form::oneCell: {
        if (!ext)
            return SheetImage::Anchor::cell(clampedCell(from), SheetImage::Sizing::original());
        const std::int64_t width = pixelsOfExtent(ext->cx);
        const std::int64_t height = pixelsOfExtent(ext->cy);
        // The size is compared with the picture's own after rounding to pixels, so a difference of
        // less than half a pixel still counts as original. A 100 by 50 picture with an extent of
        // 952,500 by 476,250 EMU is original; anything else is stored as scaled.
        return SheetImage::Anchor::cell(clampedCell(from),
                                        width == pixelWidth && height == pixelHeight
                                            ? SheetImage::Sizing::original()
                                            : SheetImage::Sizing::scaled(width, height));
    }
    case Form::twoCell:
        break;
    case Form::absolute: {
        const Position at = pos.value_or(Position{});
        const double x = static_cast<double>(at.x) / emuPerPoint;
        const double y = static_cast<double>(at.y) / emuPerPoint;
        if (ext)
            return SheetImage::Anchor::absolute(
                pointRect(x, y, static_cast<double>(ext->cx) / emuPerPoint,
                          static_cast<double>(ext->cy) / emuPerPoint));
        // Without an extent the picture's own size is used, taken at 96 pixels to the inch: 96
        // pixels become 72 points.
        return SheetImage::Anchor::absolute(
            pointRect(x, y, static_cast<double>(pixelWidth) * 72.0 / 96.0,
                      static_cast<double>(pixelHeight) * 72.0 / 96.0));
    }
    }
    return SheetImage::Anchor::span(cellSpan());
}

// A two-cell anchor already names its cells and does not use the grid. The other forms find the
// first cell, then walk the extent across the actual row and column sizes to find the last one. An
// absolute anchor without a position starts from its clamped `from` marker.
CellRange ParsedDrawingAnchor::chartRange(const SheetGridEMU &grid) const {
    if (shape == Form::twoCell)
        return cellSpan();
    CellRef first = clampedCell(from);
    if (shape == Form::absolute && pos)
        first = grid.cellAt(pos->x, pos->y);
    const Extent size = ext.value_or(Extent{});
    return CellRange(first.row, first.column, grid.lastRow(first.row, size.cy),
                     grid.lastColumn(first.column, size.cx));
}

CellRef cellAtEMUPoint(std::int64_t x, std::int64_t y, const SheetGridEMU &grid) {
    return grid.cellAt(x, y);
}

// The sheet's grid in EMU.

SheetGridEMU::SheetGridEMU(const zedaridev::Sheet &sheet) {
    // Each axis is set up in a fixed order: limit and default size, then the stored sizes, then
    // `finish`, which needs all of them. Positions can be asked for only after that.
    m_columns.limit = CellRef::columnLimit;
    m_columns.defaultSize =
        emuOfPixels(CellPixels::pixelsForColumnWidth(CellPixels::defaultColumnWidth));
    // Columns without a width of their own are left out and so get the default size, as do those
    // outside the sheet's limits.
    for (const auto &[column, dimension] : sheet.columnDimensions())
        if (column >= 1 && column <= CellRef::columnLimit && dimension.width)
            m_columns.add(column, emuOfPixels(CellPixels::pixelsForColumnWidth(*dimension.width)));
    m_columns.finish();
    m_rows.limit = CellRef::rowLimit;
    m_rows.defaultSize = emuOfPixels(CellPixels::pixelsForRowHeight(CellPixels::defaultRowHeight));
    for (const auto &[row, dimension] : sheet.rowDimensions())
        if (row >= 1 && row <= CellRef::rowLimit && dimension.height)
            m_rows.add(row, emuOfPixels(CellPixels::pixelsForRowHeight(*dimension.height)));
    m_rows.finish();
}

// `indexes` and `sizes` run in parallel, and calls must come in ascending index order because the
// lookups search `indexes` by halves.
void SheetGridEMU::Axis::add(std::int64_t index, std::int64_t size) {
    indexes.push_back(index);
    sizes.push_back(size);
}

// Fills running totals: `excess[k]` is how much the first k stored sizes together differ from the
// same number of default ones. With default 100 and stored sizes 150 and 80 it holds 0, 50, 30.
// The extra leading entry serves positions before any stored index.
void SheetGridEMU::Axis::finish() {
    // The dimension maps are ordered, so the indexes arrive ascending.
    excess.assign(indexes.size() + 1, 0);
    for (std::size_t k = 0; k < sizes.size(); ++k)
        excess[k + 1] = excess[k] + static_cast<Wide>(sizes[k]) - defaultSize;
}

std::int64_t SheetGridEMU::Axis::size(std::int64_t index) const {
    const auto it = std::lower_bound(indexes.begin(), indexes.end(), index);
    if (it != indexes.end() && *it == index)
        return sizes[static_cast<std::size_t>(it - indexes.begin())];
    return defaultSize;
}

// Gives the near edge of cell `index`: the cells before it at default size, plus the excess of the
// stored ones among them. The search counts stored indexes strictly below `index`, so the cell's
// own size is not included. With default 100 and cell 2 at 150, cell 3 starts at 200 + 50 = 250.
SheetGridEMU::Wide SheetGridEMU::Axis::offset(std::int64_t index) const {
    const auto stored = static_cast<std::size_t>(
        std::lower_bound(indexes.begin(), indexes.end(), index) - indexes.begin());
    return static_cast<Wide>(index - 1) * defaultSize + excess[stored];
}

std::int64_t SheetGridEMU::Axis::at(std::int64_t point) const {
    if (point < 0)
        return 1;
    // The first cell before the last whose far edge lies past the point, else the last cell.
    std::int64_t low = 1;
    // Halving works because sizes are never negative, so edges never move backwards. The test is
    // strict, so a point exactly on an edge belongs to the next cell: with default 100 and cell 2
    // at 150, point 250 lies in cell 3.
    std::int64_t high = limit;
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (offset(middle + 1) > point)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

std::int64_t SheetGridEMU::Axis::last(std::int64_t first, std::int64_t length) const {
    if (first >= limit || length <= 0)
        return first;
    // Despite its name, `start` is the far edge of the span: the near edge of `first` plus the
    // length. The search finds the first cell whose far edge reaches it, and here touching is
    // enough, unlike in `at`. With default 100 and cell 2 at 150, a length of 150 from cell 2 ends
    // in cell 2, and 151 ends in cell 3.
    const Wide start = offset(first) + length;
    std::int64_t low = first;
    std::int64_t high = limit;
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (offset(middle + 1) >= start)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Reading.

std::optional<std::string>
resolveDrawingRelationship(std::string_view id,
                           const std::vector<zedaridev::Relationship> &relationships,
                           std::string_view baseDirectory) {
    // Ids are compared exactly and the first match wins. No result means that the id is unknown;
    // whether the target exists in the archive is for the caller to check.
    for (const zedaridev::Relationship &relationship : relationships)
        if (relationship.id == id)
            return zedaridev::resolveRelationshipTarget(relationship.target, baseDirectory);
    return std::nullopt;
}

DrawingContents readDrawingContents(std::span<const std::uint8_t> bytes, std::string_view path,
                                    const std::vector<zedaridev::Relationship> &relationships,
                                    const zedaridev::Sheet &sheet,
                                    const zedaridev::ZipArchive &archive) {
    DrawingParser parser;
    // An error in the drawing's own XML is not caught here but passes to the caller, which gives
    // up the whole drawing. Faults in a single chart or picture format are handled inside the
    // loop, so the remaining anchors are still read.
    zedaridev::SAXDriver::parseData(bytes, path, parser);
    const std::string base = partDirectory(path);

    DrawingContents contents;
    contents.info = zedaridev::DrawingInfo{std::string(path), parser.info().takeObjects()};
    std::optional<SheetGridEMU> grid; // made for the first chart only
    for (ParsedDrawingAnchor &anchor : parser.takeAnchors()) {
        if (const auto *picture = std::get_if<ParsedDrawingAnchor::Picture>(&anchor.kind)) {
            const std::optional<std::string> media =
                resolveDrawingRelationship(picture->relID, relationships, base);
            if (!media || !archive.contains(*media)) {
                contents.unmodelled.push_back("picture " + picture->relID
                                              + " without a media part");
                continue;
            }
            zedaridev::ByteBuffer data = archive.read(*media);
            // Recorded before the picture is decoded, so the part is listed as referenced even
            // when its format cannot be held.
            contents.referencedParts.push_back(*media);
            std::optional<SheetImage> image;
            try {
                image.emplace(std::move(data));
            } catch (const std::exception &) {
                contents.unmodelled.push_back("picture in a format the model cannot hold ("
                                              + extensionOf(*media) + ")");
                continue;
            }
            // Has to follow decoding, since the placement depends on the picture's pixel size.
            image->setAnchor(anchor.imagePlacement(image->pixelWidth(), image->pixelHeight()));
            image->setDrawingAnchor(anchor.drawingAnchor());
            contents.images.push_back(std::move(*image));
        } else if (const auto *frame = std::get_if<ParsedDrawingAnchor::Chart>(&anchor.kind)) {
            const std::optional<std::string> part =
                resolveDrawingRelationship(frame->relID, relationships, base);
            if (!part || !archive.contains(*part)) {
                contents.unmodelled.push_back("chart " + frame->relID + " without a chart part");
                continue;
            }
            const zedaridev::ByteBuffer data = archive.read(*part);
            contents.referencedParts.push_back(*part);
            ChartPartParser chartParser;
            std::optional<zedaridev::Chart> chart;
            try {
                zedaridev::SAXDriver::parseData(data.span(), *part, chartParser);
                chart = chartParser.makeChart();
            } catch (...) {
                // Any other error leaves `chart` empty, and the check below notes it as unmodelled
                // and goes on to the next anchor.
                if (isCancellation(std::current_exception()))
                    throw;
            }
            if (!chart) {
                contents.unmodelled.push_back("chart part " + *part + " could not be read");
                continue;
            }
            if (!grid)
                grid.emplace(sheet);
            chart->setAnchor(anchor.chartRange(*grid));
            chart->setDrawingAnchor(anchor.drawingAnchor());
            contents.charts.push_back(std::move(*chart));
        } else if (const auto *box = std::get_if<ParsedDrawingAnchor::ShapeBox>(&anchor.kind)) {
            // The anchor is only read through a const pointer here, so a copy of the shape is made
            // to receive the placement.
            zedaridev::Shape shape = **box;
            shape.setAnchor(anchor.shapePlacement());
            shape.setDrawingAnchor(anchor.drawingAnchor());
            contents.shapes.push_back(std::move(shape));
        } else if (const auto *other = std::get_if<ParsedDrawingAnchor::Other>(&anchor.kind)) {
            contents.unmodelled.push_back(other->name);
        } else {
            contents.unmodelled.push_back("empty anchor");
        }
    }
    return contents;
}

void readSheetDrawing(const SheetReadContext &context, const SheetReadContext::SheetPart &part,
                      zedaridev::Sheet &sheet, SheetReadContext::Result &result) {
    const zedaridev::Relationship *relationship =
        firstRelationshipOfType(part.relationships, "/drawing");
    if (!relationship)
        return;
    const std::string path =
        zedaridev::resolveRelationshipTarget(relationship->target, partDirectory(part.path));
    zedaridev::ByteBuffer bytes;
    try {
        bytes = context.zip->read(path);
    } catch (...) {
        // Only a cancellation goes further; a drawing part that cannot be read returns with the
        // sheet and the warnings unchanged.
        if (isCancellation(std::current_exception()))
            throw;
        return;
    }
    const std::vector<zedaridev::Relationship> relationships =
        readRelationships(*context.zip, relationshipsPartPath(path));
    DrawingContents contents;
    try {
        contents = readDrawingContents(bytes.span(), path, relationships, sheet, *context.zip);
    } catch (...) {
        if (isCancellation(std::current_exception()))
            throw;
        // By now the part's bytes were found but their contents could not be used. The warning
        // names the sheet and the part, and nothing has been added to the sheet.
        zedaridev::ConversionWarning warning;
        warning.kind = zedaridev::ConversionWarning::Kind::degraded;
        warning.subject = zedaridev::ConversionWarning::Subject::objects;
        warning.sheet = sheet.name;
        warning.message = "the sheet's drawing could not be read (" + path
                          + "); its pictures and charts are carried as bytes only";
        warning.context = zedaridev::ConversionWarning::Context{
            zedaridev::ConversionWarning::Code::drawingUnreadable(), path, std::nullopt,
            zedaridev::ConversionWarning::Preservation::preserved};
        result.warnings.push_back(std::move(warning));
        return;
    }
    // New objects go after those the sheet already has. `insert` needs an end iterator of the very
    // container it is called on; since C++17 the `write()` call comes before its arguments, so
    // `read()` is asked after any change that `write()` makes.
    sheet.images.write().insert(sheet.images.read().end(), contents.images.begin(),
                                contents.images.end());
    sheet.charts.write().insert(sheet.charts.read().end(), contents.charts.begin(),
                                contents.charts.end());
    sheet.shapes.write().insert(sheet.shapes.read().end(), contents.shapes.begin(),
                                contents.shapes.end());
    sheet.drawingInfo.write() = std::move(contents.info);
    zedaridev::SheetPreservation &preserved = sheet.preserved.write();
    // These moves must stay below the inserts, which copy from the same vectors. The preserved
    // lists hold just what this drawing gave, without objects the sheet had before.
    preserved.images = std::move(contents.images);
    preserved.charts = std::move(contents.charts);
    preserved.shapes = std::move(contents.shapes);
    preserved.drawingPath = path;
    preserved.drawingParts = std::move(contents.referencedParts);
    preserved.drawingUnmodelled = std::move(contents.unmodelled);
}

} // namespace dovevadaz
