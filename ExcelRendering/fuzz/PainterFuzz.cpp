// Paints scene values built from arbitrary bytes into a 128 × 128 image: texts, styles, fills,
// shapes and vector pictures with extreme and non-finite numbers. The first byte picks the painter
// (0 text, 1 fill, 2 shape, 3 vector picture); the rest is read as the painter's values. Nothing
// may crash or hang, and every painter hands the painter back as it was given.
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/ExcelVectorPainter.h"
#include "ExcelRendering/fuzz/PainterFuzzInput.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using excelmodel::ExcelFill;
using excelmodel::Rect;
using excelrendering::painterfuzz::PainterFuzzInput;

// Whether `shown` is 2 to 500 whole copies of `text`, as a number with fill alignment shows.
bool isFillCopies(const std::string &shown, const std::string &text,
                  const excelmodel::ExcelCellStyle &style) {
    // The empty text is turned away before the remainder and the division, which would divide by
    // zero. For the text 7.5, a shown 7.57.5 has 6 % 3 = 0 and 6 / 3 = 2 copies and goes on to the
    // comparison; 7.57. has 5 % 3 = 2 and is refused.
    if (style.horizontal != excelmodel::ExcelHorizontalAlignment::fill || text.empty()
        || shown.size() % text.size() != 0 || shown.size() / text.size() > 500)
        return false;
    for (std::size_t at = 0; at < shown.size(); at += text.size())
        if (shown.compare(at, text.size(), text) != 0)
            return false;
    return true;
}

// Draws the text, then asks displayText about a cell with the same text, style and rectangle.
// Drawing gives no result to compare, so it is checked only by surviving and by the caller's test
// of the painter's state.
void fuzzTextPaint(PainterFuzzInput &input, QPainter &painter) {
    const std::string text = input.text();
    const auto runs = input.runs(text);
    const auto style = input.style();
    const Rect rect = input.rect();
    excelrendering::ExcelCanvasRenderer::drawText(text, runs, style, painter, rect);
    excelmodel::ExcelSceneCell cell;
    cell.text = text;
    cell.style = style;
    cell.isNumeric = input.flag();
    cell.isMerged = input.flag();
    const std::string shown = excelrendering::ExcelCanvasRenderer::displayText(cell, rect);
    // An empty result must not pass as hashes: find_first_not_of finds nothing in it either and
    // gives npos.
    const bool hashes =
        !shown.empty() && shown.size() <= 4096 && shown.find_first_not_of('#') == std::string::npos;
    // Three answers are accepted: the text itself, 1 to 4096 hashes, or whole copies under fill
    // alignment. Anything else, such as a number cut to its first digits, aborts, which the fuzzer
    // reports with the input that caused it.
    if (shown != text && !hashes && !isFillCopies(shown, text, style))
        std::abort();
}

void fuzzFillPaint(PainterFuzzInput &input, QPainter &painter) {
    // The fill is read in a statement of its own, so its bytes come before the rectangle's; as two
    // arguments of one call their order would be up to the compiler.
    const ExcelFill fill = input.fill();
    excelrendering::ExcelCanvasRenderer::drawFill(fill, painter, input.rect());
}

void fuzzShapePaint(PainterFuzzInput &input, QPainter &painter) {
    excelrendering::ExcelCanvasRenderer::drawShape(input.shape(), painter);
}

} // namespace

namespace {

/// Reads the fuzzer's bytes as small choices and numbers; past the end every read is 0.
class VectorFuzzInput {
public:
    VectorFuzzInput(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size) {}

    bool atEnd() const { return m_position >= m_size; }

    // Past the end the position stands still and the answer is 0, so counts drawn there are 0,
    // choice picks its first case and number gives 0.
    std::uint8_t byte() { return atEnd() ? 0 : m_data[m_position++]; }

    /// One of `count` choices.
    int choice(int count) { return byte() % count; }

    /// A number: mostly ordinary, sometimes an extreme.
    double number() {
        static constexpr double extremes[] = {0,
                                              -0.0,
                                              1,
                                              -1,
                                              1e-300,
                                              -1e-300,
                                              1e300,
                                              -1e300,
                                              std::numeric_limits<double>::max(),
                                              std::numeric_limits<double>::lowest(),
                                              std::numeric_limits<double>::denorm_min(),
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity(),
                                              std::numeric_limits<double>::quiet_NaN(),
                                              1e9,
                                              0.5};
        // Kinds 0...15 pick an extreme, 16...23 take eight raw bytes and 24...255 give an ordinary
        // number: 100 followed by 128 is 100 - 64 + 0.5 = 36.5.
        const std::uint8_t kind = byte();
        if (kind < 16)
            return extremes[kind];
        if (kind < 24) {
            double raw = 0;
            std::uint8_t bytes[sizeof raw];
            for (auto &b : bytes)
                b = byte();
            std::memcpy(&raw, bytes, sizeof raw);
            return raw;
        }
        // About -40...192: the image and a little around it.
        return int(kind) - 64 + byte() / 256.0;
    }

    excelmodel::Point point() { return {number(), number()}; }

    // Red, green and blue stay in 0...1. Alpha is 1 for three of four choices and otherwise a
    // number of whatever size; past the end it is 0, since choice and number both give 0 there.
    excelmodel::ExcelColor color() {
        return {byte() / 255.0, byte() / 255.0, byte() / 255.0, choice(4) == 0 ? number() : 1};
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

using FuzzGraphic = excelmodel::ExcelVectorGraphic;

FuzzGraphic::Paint fuzzPaint(VectorFuzzInput &in) {
    if (in.choice(2) == 0)
        return in.color();
    FuzzGraphic::Gradient gradient;
    gradient.radial = in.choice(2) == 1;
    gradient.boundingBox = in.choice(2) == 1;
    const int stopCount = in.choice(6);
    for (int i = 0; i < stopCount; ++i)
        gradient.stops.push_back({in.number(), in.color()});
    gradient.start = in.point();
    gradient.end = in.point();
    gradient.radius = in.number();
    if (in.choice(3) == 0)
        gradient.transform = {in.number(), in.number(), in.number(),
                              in.number(), in.number(), in.number()};
    return gradient;
}

FuzzGraphic::Item fuzzItem(VectorFuzzInput &in) {
    FuzzGraphic::Item item;
    // Zero to fifteen segments in whatever order the bytes give, so a path may open with a Line,
    // Cubic or Close before a Move has set a point.
    const int segmentCount = in.choice(16);
    for (int i = 0; i < segmentCount; ++i) {
        switch (in.choice(4)) {
        case 0:
            item.segments.push_back(FuzzGraphic::Move{in.point()});
            break;
        case 1:
            item.segments.push_back(FuzzGraphic::Line{in.point()});
            break;
        case 2:
            item.segments.push_back(FuzzGraphic::Cubic{in.point(), in.point(), in.point()});
            break;
        default:
            item.segments.push_back(FuzzGraphic::Close{});
        }
    }
    if (in.choice(3) == 0)
        item.transform = {in.number(), in.number(), in.number(),
                          in.number(), in.number(), in.number()};
    if (in.choice(3) != 0)
        item.fill = fuzzPaint(in);
    if (in.choice(2) == 0)
        item.stroke = fuzzPaint(in);
    item.strokeWidth = in.choice(2) == 0 ? in.number() : in.byte() / 16.0;
    item.evenOdd = in.choice(2) == 1;
    // The byte is read as signed, so 200 becomes 200 - 256 = -56 and the cap and the join get
    // negative values too.
    item.lineCap = int(std::int8_t(in.byte()));
    item.lineJoin = int(std::int8_t(in.byte()));
    item.miterLimit = in.number();
    const int dashCount = in.choice(5);
    for (int i = 0; i < dashCount; ++i)
        item.dash.push_back(in.choice(2) == 0 ? in.number() : in.byte() / 8.0);
    item.opacity = in.choice(2) == 0 ? 1 : in.choice(2) == 0 ? in.number() : in.byte() / 255.0;
    return item;
}

void fuzzVectorPaint(const std::uint8_t *data, std::size_t size) {
    VectorFuzzInput in(data, size);
    FuzzGraphic graphic;
    graphic.viewBox = in.choice(2) == 0
                          ? excelmodel::Rect{0, 0, 128, 128}
                          : excelmodel::Rect{in.number(), in.number(), in.number(), in.number()};
    graphic.keepsAspectRatio = in.choice(2) == 1;
    const int itemCount = in.choice(8);
    for (int i = 0; i < itemCount; ++i)
        graphic.items.push_back(fuzzItem(in));
    const excelmodel::Rect target =
        in.choice(2) == 0 ? excelmodel::Rect{0, 0, 128, 128}
                          : excelmodel::Rect{in.number(), in.number(), in.number(), in.number()};

    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // An opacity other than the default 1 shows up a painter that resets it instead of restoring
    // it. 0.75 is exact in binary, so the comparison below can use ==.
    painter.setOpacity(0.75);
    const QTransform before = painter.transform();
    excelrendering::ExcelVectorPainter::paint(graphic, painter, target);
    fuzzsupport::require(painter.transform() == before);
    fuzzsupport::require(painter.opacity() == 0.75);
    fuzzsupport::require(!painter.hasClipping());
    painter.end();

    // Width and height run from -2 to 17. With the bytes used up the choice is 0 and both are -2,
    // so short inputs take this branch and expect no PNG.
    if (in.choice(4) == 0) {
        const int width = in.choice(20) - 2;
        const int height = in.choice(20) - 2;
        const auto png = excelrendering::ExcelVectorPainter::pngData(graphic, width, height);
        // A PNG must come back exactly when both sides are at least 1: 17 by 1 has one, 17 by 0
        // has none, and a failure to encode a valid size is caught too.
        fuzzsupport::require(png.has_value() == (width >= 1 && height >= 1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    // Returns before the GUI application is set up: the pictures built here hold paths and paints,
    // no text to find fonts for.
    if (data[0] == 3) {
        fuzzVectorPaint(data + 1, size - 1);
        return 0;
    }
    excelrendering::painttest::ensureGuiApplication();
    PainterFuzzInput input(data + 1, size - 1);
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Declared after the image and so destroyed before it, as Qt asks of a painter and its device.
    QPainter painter(&image);
    // The second byte sets antialiasing and the third the scale; the chosen painter's values start
    // at the fourth.
    painter.setRenderHint(QPainter::Antialiasing, input.flag());
    static constexpr double scales[] = {1, 2, 0.25, 4};
    const double scale = scales[input.byte() % 4];
    painter.scale(scale, scale);
    const QTransform before = painter.worldTransform();
    switch (data[0]) {
    case 0:
        fuzzTextPaint(input, painter);
        break;
    case 1:
        fuzzFillPaint(input, painter);
        break;
    case 2:
        fuzzShapePaint(input, painter);
        break;
    default:
        break;
    }
    // Every painter leaves the state as it found it.
    if (painter.worldTransform() != before || painter.hasClipping())
        std::abort();
    return 0;
}
