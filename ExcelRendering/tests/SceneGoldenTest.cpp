#include "DovevADAZ/XLSXCodec.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace excelrendering {

// In PainterGoldenTest.cpp.
void expectGolden(const QImage &image, const std::string &name, bool update);

namespace {

// The fixture workbook of scripts/make-render-fixtures.py laid out over A1:H24 and rendered at
// scale 2 in both appearances. The goldens were made by this test with CORVANE_UPDATE_GOLDENS=1
// and checked by eye; as for the painter goldens, a channel may differ by 2 and a thousandth of
// the pixels by more.
TEST(SceneGoldens, MatchTheCommittedRenderingsOfTheFixtureWorkbook) {
    painttest::ensureGuiApplication();
    const std::string bytes = zedaridev::testsupport::readFileBytes(
        zedaridev::testsupport::testdataPath("fixtures/render-fixtures.xlsx"));
    ASSERT_FALSE(bytes.empty());
    const zedaridev::Workbook workbook =
        dovevadaz::XLSXCodec::read(zedaridev::ByteBuffer::copyOf(bytes), {}).workbook;
    ASSERT_FALSE(workbook.sheets.empty());
    const excellayout::SheetGeometry geometry(workbook.sheets[0], 200, 30);
    const excelmodel::Rect rect = geometry.rangeRect(*zedaridev::CellRange::parse("A1:H24"));
    const excelmodel::ExcelScene scene =
        excellayout::ExcelLayoutEngine::layout(workbook, 0, false, rect);
    ASSERT_GT(scene.cells.size(), 60u);

    const bool update = std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr;
    for (const auto appearance :
         {excelmodel::ExcelAppearance::light, excelmodel::ExcelAppearance::dark}) {
        const std::string name =
            appearance == excelmodel::ExcelAppearance::light ? "scene-light" : "scene-dark";
        SCOPED_TRACE(name);
        QImage image(int(rect.width * 2 + 0.5), int(rect.height * 2 + 0.5),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        ExcelCanvasRenderer::render(scene, painter, appearance, 2);
        painter.end();
        expectGolden(image, name, update);
    }
}

} // namespace
} // namespace excelrendering
