/*
 * Turns a picture file, SVG bytes or a geometry name into a drawing on the shown sheet.
 * importPicture splits by file name: a raster image is sized and inserted here through
 * performEdit, while SVG bytes go to insertSVGPicture, which sizes the graphic, renders a PNG to
 * go with it and hands both to performInsertPicture. Reading, parsing and rendering come before
 * the insertion edit starts, so a failure there ends as an error text in the history and no
 * picture is inserted. The SVG and shape paths first commit the cell draft and stop if it is still
 * being edited.
 */
#include "Tavelle/grid/PictureInsertion.h"

#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelRendering/ExcelVectorPainter.h"
#include "Tavelle/commands/PictureCommands.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/cells/CellRef.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace tavelle::PictureInsertion {

namespace {

using zedaridev::ByteBuffer;
using zedaridev::CellRef;

/// The bytes of `file`; none when it cannot be opened or read to its end.
std::optional<ByteBuffer> readWholeFile(const std::filesystem::path &file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream),
                                    std::istreambuf_iterator<char>()};
    if (stream.bad())
        return std::nullopt;
    return ByteBuffer(std::move(bytes));
}

// The extension is taken from the last dot, so "logo.SVG" matches and "logo.svg.png" does not.
bool hasSVGExtension(const std::filesystem::path &file) {
    std::string extension = file.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".svg";
}

} // namespace

// 1920 × 1080 gives the scale 480 / 1920 = 0.25 and so 480 × 270. Capping the scale at 1.0 keeps a
// 100 × 50 picture as it is.
std::pair<std::int64_t, std::int64_t> rasterPictureSize(std::int64_t pixelWidth,
                                                        std::int64_t pixelHeight) {
    const double longer = static_cast<double>(std::max(pixelWidth, pixelHeight));
    const double scale = longer > 0 ? std::min(static_cast<double>(rasterBox) / longer, 1.0) : 1;
    // The floor of 1 matters for very thin pictures: 1920 × 2 scales to a height of 0.5, which
    // truncates to 0 and is raised to 1.
    const auto side = [scale](std::int64_t pixels) {
        return std::max<std::int64_t>(
            1, static_cast<std::int64_t>(std::trunc(static_cast<double>(pixels) * scale)));
    };
    return {side(pixelWidth), side(pixelHeight)};
}

// The limit applies after the conversion to points: 960 × 480 pixels are 720 × 360 points, the
// scale is 0.5 and the result 360 × 180. Sides are not rounded, and the test for a positive longer
// side avoids dividing by zero.
excelengine::SVGGraphic::Size svgPictureSize(excelengine::SVGGraphic::Size size) {
    const double width = size.width * pointsPerSVGPixel;
    const double height = size.height * pointsPerSVGPixel;
    const double longer = std::max(width, height);
    const double scale = longer > 0 ? std::min(svgBox / longer, 1.0) : 1;
    return {width * scale, height * scale};
}

// 360 × 180 points are 480 × 240 pixels at 96 per inch; 2048 / 480 exceeds 2, so the factor stays
// 2 and the PNG is 960 × 480. With a longer side of 3000 points, or 4000 pixels, the factor drops
// to 0.512.
std::pair<int, int> fallbackPixelSize(double width, double height) {
    const double longest = std::max(width, height) / pointsPerSVGPixel;
    const double scale = longest >= 1 ? std::min(fallbackLongestSide / longest, 2.0) : 2.0;
    const auto side = [scale](double points) {
        // The negated comparison below also lets through a side that is not a number; it then
        // fails the 1e9 test and becomes 1000000000, so it is not cast to int, which would be
        // undefined.
        const double pixels = std::round(points / pointsPerSVGPixel * scale);
        // A side past what an int holds is refused by the painter as too large.
        if (!(pixels < 2))
            return pixels < 1e9 ? static_cast<int>(pixels) : 1000000000;
        return 1;
    };
    return {side(width), side(height)};
}

// Turns the painter's empty result into an exception, which insertSVGPicture reports in the same
// way as a refusal by the reader.
ByteBuffer renderPictureFallback(const excelengine::SVGGraphic &svg, double width, double height) {
    const auto [pixelWidth, pixelHeight] = fallbackPixelSize(width, height);
    if (auto png = excelrendering::ExcelVectorPainter::pngData(
            excellayout::ExcelLayoutEngine::vectorGraphic(svg), pixelWidth, pixelHeight))
        return std::move(*png);
    throw EditorError(EditorError::Case::pictureRendering);
}

zedaridev::Shape insertedShape(std::string_view geometry, const zedaridev::CellRange &selection) {
    const bool textBox = geometry == "textBox";
    std::optional<std::string> text;
    if (textBox)
        text = QCoreApplication::translate("PictureInsertion", "Text").toStdString();
    zedaridev::Shape shape(zedaridev::Shape::Geometry{std::string(geometry)}, std::move(text));
    const std::int64_t row = selection.minRow, column = selection.minColumn;
    // A selection starting at B5 is anchored to rows 5 to 8 and columns 2 to 4.
    shape.setAnchor(zedaridev::SheetImage::Anchor::span(
        zedaridev::CellRange(row, column, std::min(row + 3, CellRef::rowLimit),
                             std::min(column + 2, CellRef::columnLimit))));
    if (!textBox)
        shape.fill = zedaridev::Color::fromHex("D9E7FA");
    shape.outline = zedaridev::Shape::Outline{zedaridev::Color::fromHex("667788"), 1.0};
    return shape;
}

void insertRasterPictureEdit(excelengine::ExcelDocument &document, std::int64_t sheetIndex,
                             const zedaridev::SheetImage &image) {
    (void)document.insertDrawing(sheetIndex, image, std::nullopt);
}

void insertShapeEdit(excelengine::ExcelDocument &document, std::int64_t sheetIndex,
                     const zedaridev::Shape &shape) {
    (void)document.insertDrawing(sheetIndex, std::nullopt, shape);
}

// The bytes are read before the name is looked at, so an unreadable file gets the same message
// whatever its extension.
void importPicture(WorkbookViewState &view, const std::filesystem::path &file) {
    EditorState &state = view.state();
    const std::optional<ByteBuffer> bytes = readWholeFile(file);
    if (!bytes) {
        state.history().setError(
            QCoreApplication::translate("PictureInsertion", "The picture file could not be read.")
                .toStdString());
        return;
    }
    // The name decides the path, not the content: PNG bytes named .svg fail in the SVG reader.
    if (hasSVGExtension(file)) {
        insertSVGPicture(view, *bytes);
        return;
    }
    // Held in an optional so that construction can be caught by the try block while the image
    // stays available for the sizing and the edit after it.
    std::optional<zedaridev::SheetImage> image;
    try {
        image.emplace(*bytes);
    } catch (const std::exception &refusal) {
        state.history().setError(localizedErrorSentence(refusal));
        return;
    }
    const auto [width, height] = rasterPictureSize(image->pixelWidth(), image->pixelHeight());
    const zedaridev::CellRange selection = state.sheetSelection().selection();
    image->setAnchor(
        zedaridev::SheetImage::Anchor::cell(CellRef(selection.minRow, selection.minColumn),
                                            zedaridev::SheetImage::Sizing::scaled(width, height)));
    const std::int64_t sheet = state.sheetSelection().sheetIndex().peek();
    performEdit(state, view.file(), false, [&](excelengine::ExcelDocument &document) {
        insertRasterPictureEdit(document, sheet, *image);
    });
}

void insertSVGPicture(WorkbookViewState &view, const ByteBuffer &data) {
    EditorState &state = view.state();
    commitDraft(state, view.file());
    // A draft still being edited at this point was not committed, so the insertion stops before
    // anything is parsed.
    if (state.cellDraft().editing().peek())
        return;
    std::optional<excelengine::SVGGraphic> graphic;
    try {
        graphic.emplace(excelengine::SVGGraphic::parse(data));
    } catch (const std::exception &refusal) {
        state.history().setError(localizedErrorSentence(refusal));
        return;
    }
    // Parsing can succeed and still list unsupported content; such a graphic is refused before a
    // PNG is rendered from it.
    if (!graphic->unsupported.empty()) {
        state.history().setError(EditorError(EditorError::Case::unsupportedSVG).description());
        return;
    }
    const excelengine::SVGGraphic::Size size = svgPictureSize(graphic->size);
    ByteBuffer png;
    try {
        png = renderPictureFallback(*graphic, size.width, size.height);
    } catch (const std::exception &refusal) {
        state.history().setError(localizedErrorSentence(refusal));
        return;
    }
    const std::int64_t sheet = state.sheetSelection().sheetIndex().peek();
    const zedaridev::CellRange selection = state.sheetSelection().selection();
    // Compared after the insertion to learn whether it took effect: an unchanged revision means
    // there is no new picture to select.
    const std::int64_t revision = state.history().revision().peek();
    performInsertPicture(state, view.file(), sheet, data, png, size.width, size.height,
                         CellRef(selection.minRow, selection.minColumn));
    if (state.history().revision().peek() == revision)
        return;
    // The list is read after the edit and its last entry is taken as the new picture. Without the
    // revision test above, a refused insertion would select an older picture here.
    const auto pictures = tavelle::pictures(state, view.file().get().document, /*withDraft=*/false);
    if (!pictures.empty())
        PictureCommands::selectPicture(view, pictures.back().id);
}

void insertShape(WorkbookViewState &view, std::string_view geometry) {
    EditorState &state = view.state();
    commitDraft(state, view.file());
    if (state.cellDraft().editing().peek())
        return;
    const zedaridev::Shape shape = insertedShape(geometry, state.sheetSelection().selection());
    const std::int64_t sheet = state.sheetSelection().sheetIndex().peek();
    performEdit(state, view.file(), false, [&](excelengine::ExcelDocument &document) {
        insertShapeEdit(document, sheet, shape);
    });
}

} // namespace tavelle::PictureInsertion
