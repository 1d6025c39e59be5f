// Lays out a rectangle of a sheet whose pictures, charts, shapes, source pictures and source
// drawings are made from arbitrary bytes: anchors of every case with any numbers (NaN,
// infinities, huge), markers outside the sheet, stacks of groups with any boxes, rotations and
// flips, SVG element lists with any paints, and chart references of any text. Checks that
// nothing crashes, that every laid-out frame is finite and at least 0.01 x 0.01, that pictures
// and charts meet the rectangle, that each vector picture keeps one item per element, and that
// the notes are listed once and sorted.
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace drawinglayoutfuzz {

using excelengine::SourceDrawing;
using excelengine::SourcePicture;
using excelengine::SVGGraphic;

// A check with the invariant it guards, which a failing run prints.
void require(bool condition, const char *invariant) {
    // The text is written before the shared check runs, so it is already printed if that check
    // ends the process.
    if (!condition)
        std::fputs(invariant, stderr);
    fuzzsupport::require(condition);
}

// A cursor over the fuzzer's bytes. Each read moves the cursor on, so the order of the calls
// decides which byte becomes which value: adding, dropping or moving a read changes what an
// existing input stands for.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    // Past the end this gives 0 and leaves the cursor where it is. Counts drawn from then on are
    // 0, so the loops over them end, and number() and index() both give 0.
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    bool flag() { return byte() % 2 == 1; }

    // A row or column: mostly small, sometimes 0, negative or past the sheet.
    std::int64_t index() {
        // 255 gives 2^40, 254 gives 0 down to -255 from one more byte, and the rest wrap at 40, so
        // 253 gives 13.
        const std::uint8_t b = byte();
        if (b == 255)
            return std::int64_t{1} << 40;
        if (b == 254)
            return -static_cast<std::int64_t>(byte());
        return b % 40;
    }

    // Usually a small number, sometimes any bit pattern (NaN, infinities, huge, tiny).
    double number() {
        // Three kinds in four take the small branch, which runs from -100 to 410 in steps of 2; a
        // byte of 50 gives exactly 0.
        const std::uint8_t kind = byte();
        if (kind % 4 != 0)
            return byte() * 2.0 - 100;
        // The first byte read becomes the highest one, sign and exponent first: 7F F0 and six zero
        // bytes make positive infinity, and eight zero bytes make 0.
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | byte();
        double value;
        // The bits are copied as they are; a cast would convert the integer's value and would not
        // give a NaN or an infinity.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    std::int64_t emu() {
        const std::uint8_t kind = byte();
        if (kind == 255)
            return INT64_MAX;
        if (kind == 254)
            return INT64_MIN;
        // 12,700 EMU make one point, so this gives whole points from -64 to 191. A byte of 100
        // gives 36 points, or 457,200 EMU.
        return (static_cast<std::int64_t>(byte()) - 64) * 12'700;
    }

    // Joins zero to two pieces with nothing between them, so the result may be empty, well formed
    // or nonsense. With the reference pieces, bytes 2, 2, 0 give "Sheet1!A1". The list must not be
    // empty, since its size is a divisor.
    std::string text(std::span<const std::string_view> pieces) {
        std::string result;
        const int count = byte() % 3;
        for (int i = 0; i < count; ++i)
            result += pieces[byte() % pieces.size()];
        return result;
    }

    // Braces evaluate their items from left to right, which fixes the order of the reads. Nothing
    // is clamped, so 0, negative and 2^40 indexes and NaN offsets all go into the marker.
    SourceDrawing::Marker marker() { return {index(), index(), number(), number()}; }

    SourceDrawing::Anchor anchor() {
        switch (byte() % 3) {
        case 0:
            return SourceDrawing::Anchor::cells(marker(), marker());
        case 1:
            return SourceDrawing::Anchor::cell(marker(), number(), number());
        default:
            return SourceDrawing::Anchor::absolute(number(), number(), number(), number());
        }
    }

    // Serves both as a drawing's local frame and as the boxes of its groups. Any of the four
    // numbers may be 0, so a box to scale from can be degenerate.
    SourceDrawing::Frame frame() { return {number(), number(), number(), number()}; }

private:
    // Borrowed from the caller, not copied, so an Input must not outlive the fuzzer call that made
    // it.
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Pieces that join into good and bad references: a sheet name in another letter case, a range of
// 4,000 rows, a row one past the last of an Excel sheet, a row 0, and a lone mark or quote.
constexpr std::array<std::string_view, 10> referencePieces = {
    "A1", ":B3", "Sheet1!", "'sheet1'!", "Other!", "$A$1:$C$4000", "XFD1048577", "A0", "!", "'"};
// One list serves line caps, line joins, dashes and shape names, so each use also gets words meant
// for another, as well as joined ones such as "rectcloud".
constexpr std::array<std::string_view, 8> wordPieces = {"butt", "round", "square", "bevel",
                                                        "dash", "ctr",   "rect",   "cloud"};
constexpr std::array<std::string_view, 6> colorPieces = {"FF0000", "00FF00", "zz", "", "0", "F"};

// The bytes stop inside the header chunk, before any pixel data. That makes the buffer non-empty,
// which is what the check for a picture with nothing to draw looks at.
zedaridev::ByteBuffer pngBytes() {
    return zedaridev::ByteBuffer(
        std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                  'I',  'H', 'D', 'R', 0,    0,    0,    40,   0, 0, 0, 20});
}

// Parsed on the first call and kept for the life of the process. It is handed out as const, and
// svg() adds elements to its own copy, so nothing from one input reaches the next.
const SVGGraphic &emptySVG() {
    static const SVGGraphic graphic = SVGGraphic::parse(zedaridev::ByteBuffer::copyOf(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'/>"));
    return graphic;
}

SVGGraphic::Paint paint(Input &input) {
    switch (input.byte() % 3) {
    case 0:
        return SVGGraphic::Paint::color(input.text(colorPieces));
    case 1: {
        SVGGraphic::Gradient gradient;
        gradient.radial = input.flag();
        // Zero to three stops, in any order and at any position, so a gradient with no stops at
        // all is among the cases.
        const int stops = input.byte() % 4;
        for (int i = 0; i < stops; ++i)
            gradient.stops.push_back({input.number(), input.text(colorPieces), input.number()});
        gradient.radius = input.number();
        gradient.userSpace = input.flag();
        return SVGGraphic::Paint::gradient(gradient);
    }
    default:
        return SVGGraphic::Paint::none();
    }
}

SVGGraphic svg(Input &input) {
    // Starting from a parsed graphic gives a real view box. The elements are then added directly,
    // so their numbers and colors do not go through the parser.
    SVGGraphic graphic = emptySVG();
    const int count = input.byte() % 5;
    for (int i = 0; i < count; ++i) {
        SVGGraphic::Element element;
        element.name = "path";
        element.segments = {SVGGraphic::Segment::move({input.number(), input.number()}),
                            SVGGraphic::Segment::cubic({input.number(), 0}, {0, input.number()},
                                                       {input.number(), input.number()}),
                            SVGGraphic::Segment::close()};
        element.transform = {input.number(), 0, 0, input.number(), input.number(), 0};
        element.fill = paint(input);
        element.stroke = paint(input);
        element.fillOpacity = input.number();
        element.strokeOpacity = input.number();
        element.strokeWidth = input.number();
        element.lineCap = input.text(wordPieces);
        element.lineJoin = input.text(wordPieces);
        graphic.elements.push_back(std::move(element));
    }
    if (input.flag())
        graphic.unsupported = {"filter"};
    return graphic;
}

// Used for pictures and shapes alike. The scaled size comes from index(), so it can be 0, negative
// or 2^40, and the corners of the span are drawn independently of each other.
zedaridev::SheetImage::Anchor modelAnchor(Input &input) {
    switch (input.byte() % 3) {
    case 0:
        return zedaridev::SheetImage::Anchor::cell(
            {input.index(), input.index()},
            zedaridev::SheetImage::Sizing::scaled(input.index(), input.index()));
    case 1:
        return zedaridev::SheetImage::Anchor::span(
            zedaridev::CellRange(input.index(), input.index(), input.index(), input.index()));
    default:
        return zedaridev::SheetImage::Anchor::absolute(
            {{input.number(), input.number()}, input.number(), input.number()});
    }
}

// Takes the first part of the input: values, then pictures, charts and shapes, each with its own
// count. What is left goes to the source pictures, the source drawings and the rectangle.
zedaridev::Sheet makeSheet(Input &input) {
    zedaridev::Sheet sheet("Sheet1");
    const int values = input.byte() % 8;
    // The positions stay within 1 to 8 and 1 to 4, so that references such as A1:B3 find values to
    // read.
    for (int i = 0; i < values; ++i)
        sheet.setValue(zedaridev::CellValue::integer(input.byte()), input.byte() % 8 + 1,
                       input.byte() % 4 + 1);
    const int images = input.byte() % 3;
    for (int i = 0; i < images; ++i) {
        zedaridev::SheetImage image(pngBytes());
        image.setAnchor(modelAnchor(input));
        // The second anchor is drawn independently of the one set above, so a picture that has
        // both may have two that disagree.
        if (input.flag()) {
            // Both markers are read before the case is chosen, so the case byte comes after them
            // whichever anchor is made; the absolute one uses neither.
            const zedaridev::DrawingAnchor::Marker from(input.index(), input.index(), input.emu(),
                                                        input.emu());
            const zedaridev::DrawingAnchor::Marker to(input.index(), input.index(), input.emu(),
                                                      input.emu());
            switch (input.byte() % 3) {
            case 0:
                image.setDrawingAnchor(
                    zedaridev::DrawingAnchor::oneCell(from, input.emu(), input.emu()));
                break;
            case 1:
                image.setDrawingAnchor(zedaridev::DrawingAnchor::twoCell(from, to));
                break;
            default:
                image.setDrawingAnchor(zedaridev::DrawingAnchor::absolute(
                    input.emu(), input.emu(), input.emu(), input.emu()));
            }
        }
        sheet.images.write().push_back(image);
    }
    const int charts = input.byte() % 3;
    for (int i = 0; i < charts; ++i) {
        zedaridev::Chart chart(zedaridev::Chart::Kind{input.flag() ? "pie" : "line"});
        // A chart gets either a cell range or a free frame here, and the frame's numbers may be
        // NaN or negative.
        if (input.flag())
            chart.setAnchor(
                zedaridev::CellRange(input.index(), input.index(), input.index(), input.index()));
        else
            chart.setFrame(zedaridev::CanvasRect{
                {input.number(), input.number()}, input.number(), input.number()});
        const int series = input.byte() % 4;
        for (int j = 0; j < series; ++j)
            chart.addSeries(input.text(referencePieces), input.text(referencePieces), std::nullopt,
                            input.text(referencePieces));
        sheet.charts.write().push_back(chart);
    }
    const int shapes = input.byte() % 3;
    for (int i = 0; i < shapes; ++i) {
        zedaridev::Shape shape({input.text(wordPieces)});
        shape.setAnchor(modelAnchor(input));
        // The outline's width is any number, so 0, negative and non-finite widths occur.
        shape.outline = zedaridev::Shape::Outline{zedaridev::Color::automatic(), input.number()};
        sheet.shapes.write().push_back(shape);
    }
    return sheet;
}

bool isFinite(const excelmodel::Rect &rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width)
           && std::isfinite(rect.height);
}

// Finiteness has to be asked separately: an infinite width passes the test against 0.01, and the
// sizes say nothing about x and y.
bool isDrawable(const excelmodel::Rect &rect) {
    return isFinite(rect) && rect.width >= 0.01 && rect.height >= 0.01;
}

// The comparison is strict, so rectangles that only touch do not meet: for spans 0 to 10 and 10 to
// 20 it asks whether 10 < 10. Both axes must overlap.
bool meets(const excelmodel::Rect &a, const excelmodel::Rect &b) {
    return std::max(a.minX(), b.minX()) < std::min(a.maxX(), b.maxX())
           && std::max(a.minY(), b.minY()) < std::min(a.maxY(), b.maxY());
}

} // namespace drawinglayoutfuzz

// libFuzzer calls this again and again in one process, so each call builds its own workbook,
// session and memo; the graphic in emptySVG() is the one thing kept between calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace drawinglayoutfuzz;
    Input input(data, size);
    // The second sheet is empty, but it gives references starting with "Other!" a sheet to find.
    const zedaridev::Workbook workbook({makeSheet(input), zedaridev::Sheet("Other")});
    // Asks for at least 40 rows and 12 columns. Most indexes run from 0 to 39, so anchors land
    // inside the columns asked for as well as beyond them.
    const excellayout::SheetGeometry geometry(workbook.sheets[0], 40, 12);

    std::vector<SourcePicture> pictures;
    const int pictureCount = input.byte() % 4;
    for (int i = 0; i < pictureCount; ++i) {
        SourcePicture picture;
        picture.id.index = i;
        picture.anchor = input.anchor();
        // The bytes and the vector graphic are drawn separately, so a picture may have both, one
        // or neither.
        if (input.flag())
            picture.image = pngBytes();
        // A diagnostic is set just where there is no graphic, so a picture does not carry both.
        if (input.flag())
            picture.svg = svg(input);
        else if (input.flag())
            picture.svgDiagnostic = "unread";
        pictures.push_back(std::move(picture));
    }
    std::vector<SourceDrawing> drawings;
    const int drawingCount = input.byte() % 4;
    for (int i = 0; i < drawingCount; ++i) {
        SourceDrawing drawing;
        drawing.anchor = input.anchor();
        if (input.flag())
            drawing.localFrame = input.frame();
        const int groups = input.byte() % 4;
        // Zero to three groups around the drawing, each with two unrelated boxes, a rotation and
        // two flags.
        for (int j = 0; j < groups; ++j)
            drawing.groups.push_back(
                {input.frame(), input.frame(), input.number(), input.flag(), input.flag()});
        drawing.geometry = input.text(wordPieces);
        drawing.dash = input.text(wordPieces);
        drawing.rotation = input.number();
        drawings.push_back(std::move(drawing));
    }
    // The corner may be any number, NaN included, but the extent is finite and positive, from 1 to
    // 2,041 points.
    const excelmodel::Rect rect{input.number(), input.number(), input.byte() * 8.0 + 1,
                                input.byte() * 8.0 + 1};

    // A fixed time instead of the clock's, so that the same bytes give the same run.
    excelengine::FormulaEvaluator::Session session(workbook, zedaridev::AbsoluteTime{0});
    excellayout::ExcelLayoutMemo memo;
    // Lays out sheet 0 with formulas not shown. The memo is new for each input, so a result cannot
    // depend on the inputs that came before.
    const excelmodel::ExcelScene scene = excellayout::ExcelLayoutEngine::layout(
        workbook, 0, geometry, false, &session, drawings, pictures, rect, {.memo = &memo});

    for (const excelmodel::ExcelSceneImage &image : scene.images) {
        require(isDrawable(image.rect), "a picture frame is below 0.01 points or not finite");
        require(meets(image.rect, rect), "a picture outside the rectangle was laid out");
        // A source picture made with neither bytes nor a graphic must not turn up here as an empty
        // image.
        require(image.vector || !image.data.empty(), "a picture with nothing to draw");
    }
    for (const excelmodel::ExcelSceneChart &chart : scene.charts) {
        require(isDrawable(chart.rect), "a chart frame is below 0.01 points or not finite");
        require(meets(chart.rect, rect), "a chart outside the rectangle was laid out");
        // The reference "$A$1:$C$4000" names 12,000 cells, so this holds only if the layout cuts
        // long series short.
        for (const excelmodel::ExcelChartSeries &series : chart.series)
            require(series.values.size() <= 2000 && series.categories.size() <= 2000,
                    "a series holds more than 2,000 values");
    }
    // Shapes are held to the size rule alone; meeting the rectangle is not asked of them.
    for (const excelmodel::ExcelSceneShape &shape : scene.shapes)
        require(isDrawable(shape.rect), "a shape frame is below 0.01 points or not finite");
    // Goes over the pictures that were put in, not those of the scene, so graphics whose anchor
    // lies outside the rectangle are converted and counted too.
    for (const SourcePicture &picture : pictures)
        if (picture.svg && picture.svg->canRedraw())
            require(excellayout::ExcelLayoutEngine::vectorGraphic(*picture.svg).items.size()
                        == picture.svg->elements.size(),
                    "a vector picture lost elements");
    // Equal neighbours still count as sorted, so duplicates need the second test, and that test
    // finds them all only because the list is sorted.
    require(std::is_sorted(scene.diagnostics.begin(), scene.diagnostics.end())
                && std::adjacent_find(scene.diagnostics.begin(), scene.diagnostics.end())
                       == scene.diagnostics.end(),
            "the notes are not sorted and unique");
    return 0;
}
