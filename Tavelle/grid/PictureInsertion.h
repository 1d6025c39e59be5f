#pragma once

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

namespace tavelle {

class WorkbookViewState;

/// Pictures and shapes put on the shown sheet by Insert Image and Insert Shape: each is one
/// undoable edit at the top-left cell of the selection, and every refusal reaches the user as
/// the editor state's `error` with the document and selection unchanged.
///
/// Picture files are untrusted. A raster file is read only as far as its header (format and
/// pixel size); its pixels are decoded only when drawn, by the grid's picture cache. An SVG
/// file goes through the SVG reader with its limits, and the window draws its PNG fallback.
/// Main thread only.
namespace PictureInsertion {

/// The longer side of an inserted raster picture, in its own pixels; smaller pictures keep
/// their size.
inline constexpr std::int64_t rasterBox = 480;
/// The longer side of an inserted SVG picture, in points; smaller pictures keep their size.
inline constexpr double svgBox = 360;
/// Points per SVG pixel (96 per inch).
inline constexpr double pointsPerSVGPixel = 0.75;
/// The longest side of a PNG fallback, in pixels.
inline constexpr int fallbackLongestSide = 2048;

/// The size a raster picture of `pixelWidth` × `pixelHeight` is inserted at: scaled down so its
/// longer side is at most `rasterBox`, each side truncated and never below 1.
std::pair<std::int64_t, std::int64_t> rasterPictureSize(std::int64_t pixelWidth,
                                                        std::int64_t pixelHeight);

/// The size in points an SVG of `size` SVG pixels is inserted at: 0.75 points a pixel, scaled
/// down so the longer side is at most `svgBox`.
excelengine::SVGGraphic::Size svgPictureSize(excelengine::SVGGraphic::Size size);

/// The pixel size of the PNG fallback of a picture `width` × `height` points: twice its
/// 96-per-inch size, but the longer side at most 2,048 pixels; a side below 2 becomes 1.
std::pair<int, int> fallbackPixelSize(double width, double height);

/// The PNG that readers without SVG support show for `svg` drawn at `width` × `height` points.
/// Throws EditorError `pictureRendering` when no PNG can be made (a side past 8,192 pixels or
/// not a number).
zedaridev::ByteBuffer renderPictureFallback(const excelengine::SVGGraphic &svg, double width,
                                            double height);

/// The shape that Insert Shape makes for `geometry` ("rect", "ellipse" or "textBox") at the
/// selection: spanning three rows down and two columns right of its top-left cell (clamped to
/// the sheet), outlined in 667788 one point wide; a text box holds the localised "Text" and no
/// fill, every other shape the fill D9E7FA and no text.
zedaridev::Shape insertedShape(std::string_view geometry, const zedaridev::CellRange &selection);

/// The edit body of a raster insertion: the image alone into the sheet's drawing.
void insertRasterPictureEdit(excelengine::ExcelDocument &document, std::int64_t sheetIndex,
                             const zedaridev::SheetImage &image);
/// The edit body of Insert Shape: the shape alone into the sheet's drawing.
void insertShapeEdit(excelengine::ExcelDocument &document, std::int64_t sheetIndex,
                     const zedaridev::Shape &shape);

/// The picture importer's choice: the file is read whole, then a name ending ".svg" (in any
/// case) is inserted by `insertSVGPicture` and any other as a raster picture anchored at the
/// selection's top-left cell at its `rasterPictureSize`. The raster path commits no draft and
/// selects nothing.
void importPicture(WorkbookViewState &view, const std::filesystem::path &file);

/// Inserts SVG bytes as a picture with its PNG fallback at the selection's top-left cell, at
/// `svgPictureSize`, and selects the new picture. A draft that cannot be committed cancels
/// the insertion silently; an SVG the reader refuses or cannot draw whole is refused.
void insertSVGPicture(WorkbookViewState &view, const zedaridev::ByteBuffer &data);

/// Insert Shape: commits the draft (a draft that cannot be committed cancels silently), then
/// inserts `insertedShape` as one edit; the shape is not selected.
void insertShape(WorkbookViewState &view, std::string_view geometry);

} // namespace PictureInsertion

} // namespace tavelle
