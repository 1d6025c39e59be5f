#include "DovevADAZ/XLSXCodec.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/CommandOutput.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace excelrendering {

// In PainterGoldenTest.cpp.
void expectGolden(const QImage &image, const std::string &name, bool update);

namespace {

// The fixture workbook of scripts/make-render-fixtures.py laid out over A1:H24.
excelmodel::ExcelScene fixtureScene(excelmodel::Rect &rect) {
    const std::string bytes = zedaridev::testsupport::readFileBytes(
        zedaridev::testsupport::testdataPath("fixtures/render-fixtures.xlsx"));
    EXPECT_FALSE(bytes.empty());
    const zedaridev::Workbook workbook =
        dovevadaz::XLSXCodec::read(zedaridev::ByteBuffer::copyOf(bytes), {}).workbook;
    if (workbook.sheets.empty()) {
        ADD_FAILURE() << "the fixture workbook has no sheet";
        return {};
    }
    const excellayout::SheetGeometry geometry(workbook.sheets[0], 200, 30);
    rect = geometry.rangeRect(*zedaridev::CellRange::parse("A1:H24"));
    return excellayout::ExcelLayoutEngine::layout(workbook, 0, false, rect);
}

QImage rendered(const excelmodel::ExcelScene &scene, const excelmodel::Rect &rect,
                excelmodel::ExcelAppearance appearance, double scale) {
    QImage image(int(rect.width * scale + 0.5), int(rect.height * scale + 0.5),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ExcelCanvasRenderer::render(scene, painter, appearance, scale);
    painter.end();
    return image;
}

// Rendered at scale 2 in both appearances. The goldens were made by this test with
// CORVANE_UPDATE_GOLDENS=1 and checked by eye; as for the painter goldens, a channel may differ
// by 2 and a thousandth of the pixels by more.
TEST(SceneGoldens, MatchTheCommittedRenderingsOfTheFixtureWorkbook) {
    painttest::ensureGuiApplication();
    excelmodel::Rect rect;
    const excelmodel::ExcelScene scene = fixtureScene(rect);
    ASSERT_GT(scene.cells.size(), 60u);

    const bool update = std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr;
    for (const auto appearance :
         {excelmodel::ExcelAppearance::light, excelmodel::ExcelAppearance::dark}) {
        const std::string name =
            appearance == excelmodel::ExcelAppearance::light ? "scene-light" : "scene-dark";
        SCOPED_TRACE(name);
        expectGolden(rendered(scene, rect, appearance, 2), name, update);
    }
}

// The fixture's cells as LibreOffice shows them, measured once with LibreOffice and committed
// (testdata/libreoffice/expectations.json): the renderer must meet them cell by cell at a
// window's scale, at 96 dpi and on a 2x screen. The measuring is the script's, so that other
// programs (the window's screenshot test) check the same way.
TEST(SceneGoldens, MeetLibreOfficesPerCellExpectations) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    painttest::ensureGuiApplication();
    excelmodel::Rect rect;
    const excelmodel::ExcelScene scene = fixtureScene(rect);
    const std::filesystem::path script =
        zedaridev::testsupport::sourceDir() / "scripts/compare-render-with-libreoffice.py";
    for (const char *scale : {"1", "4/3", "2"}) {
        SCOPED_TRACE(scale);
        const double factor = std::string(scale) == "4/3" ? 4.0 / 3 : std::atof(scale);
        // Kept when the check fails, to look at.
        const std::filesystem::path png = std::filesystem::temp_directory_path()
                                          / ("render-expectations-" + std::to_string(::getpid())
                                             + "-" + std::to_string(factor) + ".png");
        ASSERT_TRUE(rendered(scene, rect, excelmodel::ExcelAppearance::light, factor)
                        .save(QString::fromStdString(png.string()), "PNG"));
        const auto [status, output] = zedaridev::testsupport::commandOutput(
            "/usr/bin/python3 '" + script.string() + "' check '" + png.string()
            + "' --origin 0,0 --scale " + scale + " 2>&1");
        EXPECT_EQ(status, 0) << png << "\n" << output;
        EXPECT_NE(output.find("184 cells match"), std::string::npos) << output;
        if (status == 0)
            std::filesystem::remove(png);
    }
}

} // namespace
} // namespace excelrendering
