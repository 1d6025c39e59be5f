// sheet_render: opens a workbook, lays out one range of one sheet and paints it into a PNG, for
// looking at the display next to other software's rendering of the same file.
//
//   sheet_render FILE OUT.png [--sheet N] [--range A1:H40] [--scale S] [--dark]
//
// N is the 1-based sheet (default 1); the range defaults to A1:H40 and the scale to 1. Prints
// "open=T layout=T paint=T" (seconds). Exits 0 after writing the PNG, 1 with the library's
// sentence on stderr when the file cannot be opened or the PNG cannot be written, 2 on a wrong
// command line.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "bench/support/SecondsText.h"

namespace sheet_render_tool {

namespace {

// The command line is parsed into one request, which then drives three separately timed stages:
// opening the document, laying out the rectangle of the range, and painting the resulting scene
// into an image. Parsing finishes before Qt starts or the workbook is opened, so a wrong command
// line ends early. The two paths point into argv and are not owned. The line of timings is printed
// only after the PNG has been saved.
struct RenderRequest {
    const char *file = nullptr;
    const char *output = nullptr;
    std::int64_t sheet = 1;
    std::string range = "A1:H40";
    double scale = 1;
    bool dark = false;
};

// Options may stand before, between or after the two paths, and a repeated option keeps its last
// value. A value option given as the last argument fails its hasValue test, falls through to the
// "--" branch and is rejected. On false the request may be partly filled.
bool parseRequest(int argc, char **argv, RenderRequest &request) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--dark") {
            request.dark = true;
        } else if (argument == "--sheet" && hasValue) {
            char *end = nullptr;
            request.sheet = std::strtoll(argv[++i], &end, 10);
            // "2x" leaves end on the x and is refused; an empty argument parses as 0 and fails the
            // lower bound.
            if (*end != '\0' || request.sheet < 1)
                return false;
        } else if (argument == "--range" && hasValue) {
            request.range = argv[++i];
        } else if (argument == "--scale" && hasValue) {
            char *end = nullptr;
            request.scale = std::strtod(argv[++i], &end);
            // strtod also accepts "inf" and "nan", and a NaN would pass the <= 0 test, hence
            // isfinite.
            if (*end != '\0' || !std::isfinite(request.scale) || request.scale <= 0)
                return false;
        } else if (argument.starts_with("--")) {
            return false;
        } else if (positional == 0) {
            request.file = argv[i];
            ++positional;
        } else if (positional == 1) {
            request.output = argv[i];
            ++positional;
        } else {
            return false;
        }
    }
    // Checking the range here lets run dereference the same parse without a test.
    return positional == 2 && zedaridev::CellRange::parse(request.range).has_value();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int run(int argc, char **argv) {
    RenderRequest request;
    if (!parseRequest(argc, argv, request)) {
        std::fputs("usage: sheet_render FILE OUT.png [--sheet N] [--range A1:H40] [--scale S] "
                   "[--dark]\n",
                   stderr);
        return 2;
    }
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first. A platform already set in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to these, so they are declared before it and outlive it.
    int qtArgc = 1;
    char name[] = "sheet_render";
    char *qtArgv[] = {name, nullptr};
    QGuiApplication application(qtArgc, qtArgv);
    try {
        auto start = std::chrono::steady_clock::now();
        const excelengine::ExcelDocument document = excelengine::ExcelDocument::open(request.file);
        const double openSeconds = secondsSince(start);
        const zedaridev::Workbook &workbook = document.workbook();
        if (request.sheet > std::int64_t(workbook.sheets.size())) {
            std::fprintf(stderr, "The workbook has no sheet %lld.\n", (long long)request.sheet);
            return 1;
        }
        // Building the geometry counts as layout time.
        start = std::chrono::steady_clock::now();
        const std::int64_t index = request.sheet - 1;
        const excellayout::SheetGeometry geometry(workbook.sheets[std::size_t(index)], 200, 30);
        const excelmodel::Rect rect =
            geometry.rangeRect(*zedaridev::CellRange::parse(request.range));
        excelengine::FormulaEvaluator::Session *noSession = nullptr;
        const excelmodel::ExcelScene scene = excellayout::ExcelLayoutEngine::layout(
            workbook, index, geometry, false, noSession, {}, {}, rect);
        const double layoutSeconds = secondsSince(start);

        start = std::chrono::steady_clock::now();
        // Scales outside 0.25 to 4 are accepted but painted at the nearer limit: 10 becomes 4.
        const double scale = std::clamp(request.scale, 0.25, 4.0);
        // Rounding up keeps a partly covered last pixel: a width of 100.5 at scale 1.5 gives
        // 150.75, so 151. At least 1, because a QImage with a zero side is null.
        QImage image(std::max(1, int(std::ceil(rect.width * scale))),
                     std::max(1, int(std::ceil(rect.height * scale))),
                     QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        excelrendering::ExcelCanvasRenderer::render(
            scene, painter,
            request.dark ? excelmodel::ExcelAppearance::dark : excelmodel::ExcelAppearance::light,
            scale);
        painter.end();
        // Taken before the save, so PNG encoding and disk time are not counted.
        const double paintSeconds = secondsSince(start);
        if (!image.save(QString::fromLocal8Bit(request.output), "PNG")) {
            std::fprintf(stderr, "The picture could not be written to %s.\n", request.output);
            return 1;
        }
        std::printf("open=%s layout=%s paint=%s\n", benchsupport::secondsText(openSeconds).c_str(),
                    benchsupport::secondsText(layoutSeconds).c_str(),
                    benchsupport::secondsText(paintSeconds).c_str());
        return 0;
    } catch (const std::exception &error) {
        std::fputs(error.what(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
}

} // namespace sheet_render_tool
