// Paints scene values built from arbitrary bytes into a 128 × 128 image: texts, styles, fills,
// shapes and vector pictures with extreme and non-finite numbers. The first byte picks the painter
// (0 text, 1 fill, 2 shape, 3 vector picture); the rest is read as the painter's values. Nothing
// may crash or hang, and every painter hands the painter back as it was given.
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/ExcelVectorPainter.h"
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

using excelmodel::ExcelColor;
using excelmodel::ExcelFill;
using excelmodel::ExcelFont;
using excelmodel::Rect;

// The bytes of one input, read front to back; past the end every read gives zeros.
class PainterFuzzInput {
public:
    PainterFuzzInput(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size) {}

    std::uint8_t byte() { return m_position < m_size ? m_data[m_position++] : 0; }
    bool flag() { return byte() & 1; }

    // A number that is usually plausible and often extreme: a byte picks one of the numbers
    // painters trip on, or the next eight bytes as they stand.
    double number(double plausibleScale) {
        static constexpr double inf = std::numeric_limits<double>::infinity();
        static constexpr double special[] = {0,   -0.0, 1,   -1,   0.5,  1e-300, 1e300, -1e300,
                                             inf, -inf, 1e9, -1e9, 4096, 1e-7,   255,   180};
        const std::uint8_t choice = byte();
        if (choice < 128)
            return (double(choice) - 32) / 96 * plausibleScale;
        if (choice < 128 + 16)
            return special[choice - 128];
        if (choice == 200)
            return std::numeric_limits<double>::quiet_NaN();
        if (choice >= 240) {
            double raw = 0;
            std::uint8_t bytes[sizeof raw];
            for (auto &b : bytes)
                b = byte();
            std::memcpy(&raw, bytes, sizeof raw);
            return raw;
        }
        return double(choice) * plausibleScale / 16;
    }

    std::string text() {
        static const char *const pieces[] = {"a",      "W",  "1", " ",      "\n", "\r\n",
                                             "\u2028", "\t", "é", "\u0301", "中", "😀",
                                             "\u200F", "#",  "-", ""};
        std::string out;
        const int count = byte() % 24;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t b = byte();
            if (b < 16)
                out += pieces[b];
            else
                out += char(b & 0x7F ? b & 0x7F : 'x');
        }
        return out;
    }

    ExcelColor color() { return ExcelColor{number(1), number(1), number(1), number(1)}; }

    ExcelFont font() {
        static const char *const names[] = {"Calibri",     "Cambria",      "Arial",
                                            "Courier New", "No Such Font", ""};
        ExcelFont font;
        font.name = names[byte() % 6];
        font.size = number(40);
        font.bold = flag();
        font.italic = flag();
        font.underline = flag();
        font.strikethrough = flag();
        font.color = color();
        font.baselineOffset = flag() ? number(10) : 0;
        return font;
    }

    std::vector<excelmodel::ExcelTextRun> runs(const std::string &text) {
        std::vector<excelmodel::ExcelTextRun> runs;
        const int count = byte() % 4;
        std::size_t offset = 0;
        for (int i = 0; i < count; ++i) {
            // Usually pieces of the text (which then spell it), sometimes other text.
            std::string piece =
                flag() ? text.substr(std::min(offset, text.size()), byte() % 8) : this->text();
            offset += piece.size();
            runs.push_back({std::move(piece), font()});
        }
        return runs;
    }

    Rect rect() { return Rect{number(128), number(128), number(160), number(160)}; }

    excelmodel::ExcelCellStyle style() {
        excelmodel::ExcelCellStyle style;
        style.font = font();
        style.horizontal = excelmodel::ExcelHorizontalAlignment(byte() % 6);
        style.vertical = excelmodel::ExcelVerticalAlignment(byte() % 3);
        style.wrapsText = flag();
        style.shrinksToFit = flag();
        style.indent = std::int64_t(byte() % 20) - 2;
        const std::uint8_t rotation = byte();
        style.rotation = rotation < 182 ? rotation : rotation < 250 ? 255 : -int(rotation);
        return style;
    }

    ExcelFill fill() {
        static const char *const patterns[] = {"gray125",      "darkGray",        "lightGrid",
                                               "darkTrellis",  "lightDown",       "darkUp",
                                               "darkVertical", "lightHorizontal", "bogus"};
        switch (byte() % 4) {
        case 0:
            return ExcelFill::solid(color());
        case 1:
            return ExcelFill::pattern(patterns[byte() % 9], color(), color());
        case 2: {
            std::vector<excelmodel::ExcelGradientStop> stops;
            const int count = byte() % 5;
            for (int i = 0; i < count; ++i)
                stops.push_back({number(1), color()});
            return ExcelFill::gradient(std::move(stops), number(360), flag());
        }
        default:
            return ExcelFill::none();
        }
    }

    excelmodel::ExcelSceneShape shape() {
        static const char *const geometries[] = {
            "rect",    "ellipse",    "roundRect", "diamond", "triangle",           "line",
            "textBox", "rightArrow", "leftArrow", "upArrow", "straightConnector1", "downArrow",
            "cloud"};
        static const char *const ends[] = {"none", "triangle", "arrow",
                                           "oval", "diamond",  "stealth"};
        excelmodel::ExcelBorderSide outline;
        outline.width = flag() ? number(8) : 0;
        outline.color = color();
        const int dashes = byte() % 5;
        for (int i = 0; i < dashes; ++i)
            outline.dash.push_back(number(10));
        std::optional<ExcelColor> fill;
        if (flag())
            fill = color();
        excelmodel::ExcelSceneShape shape(rect(), geometries[byte() % 13], text(), font(), fill,
                                          outline);
        if (flag())
            shape.placement = excelmodel::ExcelTransform{number(4), number(1),  number(1),
                                                         number(4), number(64), number(64)};
        shape.rotation = number(360);
        shape.flipH = flag();
        shape.flipV = flag();
        shape.runs = runs(shape.text);
        shape.horizontal = excelmodel::ExcelHorizontalAlignment(byte() % 6);
        shape.vertical = excelmodel::ExcelVerticalAlignment(byte() % 3);
        shape.insets.resize(byte() % 6, number(20));
        shape.head = ends[byte() % 6];
        shape.tail = ends[byte() % 6];
        if (flag())
            shape.gradient = this->fill();
        return shape;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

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
    if (shown != text
        && (shown.empty() || shown.size() > 4096
            || shown.find_first_not_of('#') != std::string::npos))
        std::abort();
}

void fuzzFillPaint(PainterFuzzInput &input, QPainter &painter) {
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
    painter.setOpacity(0.75);
    const QTransform before = painter.transform();
    excelrendering::ExcelVectorPainter::paint(graphic, painter, target);
    fuzzsupport::require(painter.transform() == before);
    fuzzsupport::require(painter.opacity() == 0.75);
    fuzzsupport::require(!painter.hasClipping());
    painter.end();

    if (in.choice(4) == 0) {
        const int width = in.choice(20) - 2;
        const int height = in.choice(20) - 2;
        const auto png = excelrendering::ExcelVectorPainter::pngData(graphic, width, height);
        fuzzsupport::require(png.has_value() == (width >= 1 && height >= 1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    if (data[0] == 3) {
        fuzzVectorPaint(data + 1, size - 1);
        return 0;
    }
    excelrendering::painttest::ensureGuiApplication();
    PainterFuzzInput input(data + 1, size - 1);
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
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
