/*
 * Drives a picture layer with simulated mouse input over a window of freshly inserted pictures and
 * reads the outcome from the window's selection state. The layer works from the inputs it was last
 * given: pictureLayerInputs gathers them from the window, a visible area, an origin and a zoom,
 * and setInputs hands them over, so the tests refresh after a change before examining the layer
 * again. Unselected pictures appear as buttons and the selected one as an overlay, while in path
 * editing a press picks an SVG element by index. A separate test renders the grid off screen with
 * a picture of enormous declared size.
 */
#include "Tavelle/app/PictureLayer.h"

#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "Tavelle/commands/PictureCommands.h"
#include "Tavelle/grid/PictureInsertion.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/tests/support/PictureWindow.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tavelle::PictureLayer;
using tavelle::testsupport::PictureWindow;
using zedaridev::CellRef;

TEST(PictureLayer, AClickOnAPictureSelectsItAndTheOverlayTakesItsPlace) {
    PictureWindow window;
    select(window.state(), CellRef(2, 2), false);
    tavelle::PictureInsertion::importPicture(
        window.view, window.write("logo.png", tavelle::testsupport::pngHeader(80, 40)));
    // An assertion, because pictures()[0] is read further down and an empty list would make that
    // access invalid.
    ASSERT_EQ(window.pictures().size(), 1u);

    PictureLayer layer;
    layer.resize(800, 600);
    layer.show();
    int changes = 0;
    // Sheet points map to layer points as (sheet + origin) * zoom. With the origin at (21, 16) the
    // sheet's corner lands at (42, 32), 10 points left of the 52-point header edge, and the
    // visible 374 × 284 sheet points cover 748 × 568 of the 800 × 600 layer.
    const auto refresh = [&] {
        // Scrolled 10 points right at zoom 2: the sheet's corner lies left of the headers.
        layer.setInputs(tavelle::pictureLayerInputs(window.view, window.view.geometry(),
                                                    {5, 0, 374, 284}, {(52 - 10) / 2.0, 16}, 2,
                                                    [&] { ++changes; }));
    };
    refresh();
    const auto buttons = layer.targetButtons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->objectName(),
              QStringLiteral("picture-%1").arg(window.pictures()[0].id.index));
    ASSERT_FALSE(window.pictures()[0].name.empty());
    EXPECT_EQ(buttons[0]->accessibleName(), QString::fromStdString(window.pictures()[0].name));
    const zedaridev::Rect frame = window.frame();
    // Widget geometry is in whole pixels, so the expected rectangle is rounded outward to integers
    // before the comparison.
    EXPECT_EQ(buttons[0]->geometry(),
              QRectF((frame.x + 21) * 2, (frame.y + 16) * 2, frame.width * 2, frame.height * 2)
                  .toAlignedRect());
    EXPECT_FALSE(layer.inputs().overlay);

    // Without a position the click lands on the button's centre. It must change the selection and
    // run the callback once; the layer itself is examined after the refresh that follows.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(window.state().pictureSelection().selectedPicture().peek(), window.pictures()[0].id);
    EXPECT_EQ(changes, 1);
    refresh();
    EXPECT_TRUE(layer.targetButtons().empty());
    ASSERT_TRUE(layer.inputs().overlay);
    // The overlay takes its rectangle in sheet points, so it equals the frame with no origin or
    // zoom applied, unlike the button geometry above.
    EXPECT_EQ(layer.inputs().overlay->rect, frame);

    // With one picture selected, a press on another reaches that one's button, not the overlay
    // over the whole layer (which would hand it to the grid).
    select(window.state(), CellRef(12, 2), false);
    tavelle::PictureInsertion::importPicture(
        window.view, window.write("second.png", tavelle::testsupport::pngHeader(80, 40)));
    tavelle::PictureCommands::selectPicture(window.view, window.pictures()[0].id);
    refresh();
    ASSERT_EQ(layer.targetButtons().size(), 1u);
    ASSERT_TRUE(layer.inputs().overlay);
    const QPoint second = layer.targetButtons()[0]->geometry().center();
    // childAt returns the topmost visible child at the point, so this fails if the overlay covers
    // the button there.
    EXPECT_EQ(layer.childAt(second), layer.targetButtons()[0]);
}

} // namespace

namespace {

// A PNG whose header declares 60,000 × 60,000 pixels (14.4 GB decoded) goes in at 480 × 480
// from its header alone, and the grid leaves its area undrawn instead of decoding it. The
// TavelleHugePictureWithinMemoryLimit test runs this under a 1 GB address-space limit.
TEST(PictureDisplay, AHugeDeclaredPNGIsInsertedAndLeftUndrawn) {
    PictureWindow window;
    select(window.state(), CellRef(2, 2), false);
    tavelle::PictureInsertion::importPicture(
        window.view, window.write("huge.png", tavelle::testsupport::pngHeader(60000, 60000)));
    ASSERT_EQ(window.state().history().error().peek(), std::nullopt);
    const zedaridev::Rect frame = window.frame();
    // The frame is in points: 480 pixels at 96 to the inch are 480 × 72 / 96 = 360.
    EXPECT_NEAR(frame.width, 360, 0.01);
    EXPECT_NEAR(frame.height, 360, 0.01);

    const auto scene = viewportScene(window.state(), window.file.document, window.view.geometry(),
                                     {0, 0, 800, 600});
    // The picture has to be in the scene, or the two renderings compared below would match without
    // showing anything.
    ASSERT_EQ(scene.images.size(), 1u);
    const auto rendered = [](const excelmodel::ExcelScene &shown) {
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels. Without the fill, places the renderer leaves
        // untouched could differ between the two images.
        image.fill(Qt::white);
        QPainter painter(&image);
        excelrendering::ExcelCanvasRenderer::render(shown, painter,
                                                    excelmodel::ExcelAppearance::light, 1);
        return image;
    };
    // Drawn with the picture, the grid is the grid without it.
    auto withoutPicture = scene;
    withoutPicture.images.clear();
    EXPECT_TRUE(rendered(scene) == rendered(withoutPicture));
}

} // namespace

namespace {

TEST(PictureLayer, APressInsideAPathEditedPictureSelectsTheElementUnderIt) {
    PictureWindow window;
    select(window.state(), CellRef(2, 2), false);
    // Two squares side by side: red on the left half, blue on the right.
    tavelle::PictureInsertion::insertSVGPicture(
        window.view, zedaridev::ByteBuffer::copyOf(tavelle::testsupport::svgText(
                         80, 40,
                         "<rect width=\"40\" height=\"40\" fill=\"#ff0000\"/>"
                         "<rect x=\"40\" width=\"40\" height=\"40\" fill=\"#0000ff\"/>")));
    tavelle::PictureCommands::togglePathEditing(window.view);
    // No element is chosen when path editing begins, so the index found after the first press
    // comes from that press.
    ASSERT_EQ(window.state().pictureSelection().selectedPathElement().peek(), std::nullopt);

    PictureLayer layer;
    layer.resize(800, 600);
    layer.show();
    const auto refresh = [&] {
        layer.setInputs(tavelle::pictureLayerInputs(window.view, window.view.geometry(),
                                                    {0, 0, 748, 568}, {52, 32}, 1, nullptr));
    };
    refresh();
    const zedaridev::Rect frame = window.frame();
    // Takes an offset inside the picture and gives the layer point, at zoom 1 with the sheet's
    // corner at (52, 32). Truncating to whole pixels does no harm, since the points used lie a
    // quarter of the frame's width from the nearest side edge of a square.
    const auto at = [&](double x, double y) {
        return QPoint(int(52 + frame.x + x), int(32 + frame.y + y));
    };
    // Three quarters across is x = 60 of the 80 units, inside the blue square, the second element
    // and so index 1. The later press at one quarter is x = 20, in the red square at index 0.
    QTest::mousePress(&layer, Qt::LeftButton, {}, at(frame.width * 0.75, frame.height / 2));
    EXPECT_EQ(window.state().pictureSelection().selectedPathElement().peek(),
              std::optional<std::int64_t>(1));
    refresh();
    QTest::mousePress(&layer, Qt::LeftButton, {}, at(frame.width * 0.25, frame.height / 2));
    EXPECT_EQ(window.state().pictureSelection().selectedPathElement().peek(),
              std::optional<std::int64_t>(0));

    // Outside path editing the press is the grid's.
    tavelle::PictureCommands::togglePathEditing(window.view);
    refresh();
    QTest::mousePress(&layer, Qt::LeftButton, {}, at(frame.width * 0.75, frame.height / 2));
    // Empty rather than 0 or 1: the element chosen earlier does not outlast path editing, and this
    // press over the blue square picks nothing.
    EXPECT_EQ(window.state().pictureSelection().selectedPathElement().peek(), std::nullopt);
}

TEST(PictureLayer, APressNearAThinPathSelectsItAtEveryZoom) {
    // Before the fix the slack was six screen points wide, so a press four points off missed.
    PictureWindow window;
    select(window.state(), CellRef(2, 2), false);
    tavelle::PictureInsertion::insertSVGPicture(
        window.view,
        zedaridev::ByteBuffer::copyOf(tavelle::testsupport::svgText(
            80, 40,
            "<path d=\"M0 20 L80 20\" fill=\"none\" stroke=\"#000\" stroke-width=\"1\"/>")));
    tavelle::PictureCommands::togglePathEditing(window.view);
    window.state().pictureSelection().setSelectedPathElement(std::nullopt);
    const zedaridev::Rect frame = window.frame();
    // Offsets are in screen points, negative ones above the line. At zoom 2 a press 8 off is 4
    // sheet points away and misses, while 4 sheet points at zoom 1 hits, so the slack is tied to
    // the screen and not to the sheet.
    const struct {
        double zoom;
        int off;
        bool hits;
    } cases[] = {{1, 4, true}, {1, -5, true}, {1, 8, false}, {2, 4, true}, {2, -8, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", " << c.off << " points off");
        PictureLayer layer;
        layer.resize(800, 600);
        layer.show();
        // Dividing by the zoom keeps the headers 52 and 32 screen points in size and the layer
        // filled at either zoom.
        layer.setInputs(tavelle::pictureLayerInputs(window.view, window.view.geometry(),
                                                    {0, 0, 748 / c.zoom, 568 / c.zoom},
                                                    {52 / c.zoom, 32 / c.zoom}, c.zoom, nullptr));
        // Clears the hit of the previous case, which would otherwise make a miss look like a
        // selection.
        window.state().pictureSelection().setSelectedPathElement(std::nullopt);
        // The path runs at y = 20 of 40, the middle of the frame. Scaling an origin of 52 / zoom
        // gives back 52, so the header offset is added after the multiplication.
        const QPointF line((frame.x + frame.width / 2) * c.zoom + 52,
                           (frame.y + frame.height / 2) * c.zoom + 32);
        QTest::mousePress(&layer, Qt::LeftButton, {}, (line + QPointF(0, c.off)).toPoint());
        EXPECT_EQ(window.state().pictureSelection().selectedPathElement().peek(),
                  c.hits ? std::optional<std::int64_t>(0) : std::nullopt);
    }
}

} // namespace
