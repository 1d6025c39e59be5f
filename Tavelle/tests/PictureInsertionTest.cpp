/*
 * Pins down how an image file or a named geometry becomes a drawing on the sheet. The sizing,
 * rendering and shape-building functions are called directly, while importPicture and insertShape
 * run through a PictureWindow, which supplies the selection, the history and a folder for the
 * picture file. Outcomes are read from the history: a drawing that goes in raises the revision by
 * one, and a refused import leaves the revision alone and sets an error message. The import loops
 * build a new window per case, so a case doesn't see the drawings or the error of the one before.
 */
#include "Tavelle/grid/PictureInsertion.h"

#include "Tavelle/document/EditorError.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/tests/support/PictureWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using tavelle::EditorError;
using tavelle::testsupport::gifHeader;
using tavelle::testsupport::PictureWindow;
using tavelle::testsupport::pngHeader;
using tavelle::testsupport::svgText;
using zedaridev::CellRange;
using zedaridev::CellRef;
namespace PictureInsertion = tavelle::PictureInsertion;

// Holds a plain rectangle only, so an SVG around it can be drawn without meeting an unsupported
// feature.
const std::string redSquare = "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>";

TEST(PictureInsertionSizes, RasterSVGAndFallbackSizes) {
    struct RasterCase {
        std::int64_t width, height, expectedWidth, expectedHeight;
    };
    // The longer side is capped at 480 pixels and the other follows in proportion: 4000 x 1000
    // shrinks by 0.12 to 480 x 120. Smaller pictures aren't enlarged. For 1 x 5000 the width would
    // come to 0.096, so a side is held at one pixel or more.
    for (const RasterCase &c : {RasterCase{4000, 1000, 480, 120}, RasterCase{100, 50, 100, 50},
                                RasterCase{1, 5000, 1, 480}, RasterCase{60000, 60000, 480, 480},
                                RasterCase{480, 481, 479, 480}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(PictureInsertion::rasterPictureSize(c.width, c.height),
                  std::make_pair(c.expectedWidth, c.expectedHeight));
    }

    struct PointCase {
        double width, height, expectedWidth, expectedHeight;
    };
    // SVG sizes come back in points, at 0.75 points a pixel, with the longer side capped at 360.
    // 800 x 600 would be 600 x 450 points and shrinks by 0.6 to 360 x 270; 480 x 480 lands exactly
    // on the cap.
    for (const PointCase &c : {PointCase{800, 600, 360, 270}, PointCase{200, 100, 150, 75},
                               PointCase{480, 480, 360, 360}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto size = PictureInsertion::svgPictureSize({c.width, c.height});
        EXPECT_DOUBLE_EQ(size.width, c.expectedWidth);
        EXPECT_DOUBLE_EQ(size.height, c.expectedHeight);
    }

    struct PixelCase {
        double width, height;
        int expectedWidth, expectedHeight;
    };
    // The fallback is larger than its input by 8/3 and rounds to the nearest pixel: 100 x 50 gives
    // 266.67 x 133.33, hence 267 x 133. The longer side stops at 2048, so 3000 x 1000 becomes 2048
    // x 682.67, hence 683.
    for (const PixelCase &c : {PixelCase{3000, 1000, 2048, 683}, PixelCase{100, 50, 267, 133},
                               // Below two pixels a side is one.
                               PixelCase{0.5, 0.3, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(PictureInsertion::fallbackPixelSize(c.width, c.height),
                  std::make_pair(c.expectedWidth, c.expectedHeight));
    }
}

TEST(PictureInsertionFallback, RendersAPNGOfTheFallbackSizeOrRefuses) {
    // The graphic's own proportions differ slightly from the size asked for below. Scaled from
    // 4000 x 1333 the height would be 682.5 less a fraction and round to 682, so the 683 expected
    // later shows that the arguments decide the size.
    const auto svg = excelengine::SVGGraphic::parse(
        zedaridev::ByteBuffer::copyOf(svgText(4000, 1333, redSquare)));
    const zedaridev::ByteBuffer png = PictureInsertion::renderPictureFallback(svg, 3000, 1000);
    const std::string_view bytes = png.view();
    // A PNG opens with an 8-byte signature, then the length and type of its first chunk at 4 bytes
    // each, so width sits at 16 and height at 20. Fewer than 24 bytes must end the test here,
    // before those reads run past the end.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // PNG stores numbers with the highest byte first. The cast matters where char is signed: 683
    // is 0x02AB, and its byte 0xAB would otherwise be widened as a negative number and spoil the
    // upper bits.
    const auto side = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    EXPECT_EQ(side(16), 2048u);
    EXPECT_EQ(side(20), 683u);

    // An infinite width has no pixel size, so it must end in an EditorError with this exact text,
    // not in an image. FAIL reports a call that returns normally.
    try {
        (void)PictureInsertion::renderPictureFallback(svg, std::numeric_limits<double>::infinity(),
                                                      10);
        FAIL() << "an infinite picture was drawn";
    } catch (const EditorError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "The picture could not be drawn for readers without SVG support.");
    }
}

TEST(PictureInsertionShape, SpansThreeRowsAndTwoColumnsWithTheHouseColours) {
    struct Case {
        const char *name;
        const char *geometry;
        CellRange selection;
        CellRange expectedSpan;
    };
    // The span starts at the selection's top left cell and ends three rows down and two columns
    // right, whatever the selection's size: B3:D9 gives rows 3 to 6 and columns 2 to 4. At the
    // sheet's edge the end is cut back, so from row 1048575 it stops at 1048576 instead of
    // 1048578, and from column 16384 it stays in that column.
    const Case cases[] = {
        {"rectangle at B3:D9", "rect", CellRange(3, 2, 9, 4), CellRange(3, 2, 6, 4)},
        {"ellipse next to the last row", "ellipse", CellRange(1048575, 1, 1048575, 1),
         CellRange(1048575, 1, 1048576, 3)},
        {"text box in the last column", "textBox", CellRange(1, 16384, 2, 16384),
         CellRange(1, 16384, 4, 16384)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const zedaridev::Shape shape = PictureInsertion::insertedShape(c.geometry, c.selection);
        EXPECT_EQ(shape.geometry.rawValue, c.geometry);
        // The next check dereferences this pointer, so a shape with another kind of anchor has to
        // stop the test here.
        ASSERT_NE(shape.anchor().asSpan(), nullptr);
        EXPECT_EQ(shape.anchor().asSpan()->range, c.expectedSpan);
        EXPECT_FALSE(shape.drawingAnchor());
        ASSERT_TRUE(shape.outline);
        EXPECT_EQ(*shape.outline,
                  (zedaridev::Shape::Outline{zedaridev::Color::fromHex("667788"), 1.0}));
        // The view makes this compare characters; two const char pointers would be compared by
        // address. A text box has text and no fill, and the other geometries have a fill and no
        // text.
        if (std::string_view(c.geometry) == "textBox") {
            EXPECT_EQ(shape.text, std::optional<std::string>("Text"));
            EXPECT_FALSE(shape.fill);
        } else {
            EXPECT_FALSE(shape.text);
            EXPECT_EQ(shape.fill, zedaridev::Color::fromHex("D9E7FA"));
        }
    }
}

TEST(PictureInsertionImport, RasterPicturesAreAnchoredAtTheSelectionUnselected) {
    struct Case {
        const char *name;
        std::string bytes;
        double expectedWidth, expectedHeight; // points
    };
    // Expected sizes are the capped pixel sizes turned into points at 0.75 each: 4000 x 1000
    // becomes 480 x 120 pixels and then 360 x 90 points, and 1 x 5000 becomes 1 x 480 and then
    // 0.75 x 360.
    const Case cases[] = {
        {"wide.png", pngHeader(4000, 1000), 360, 90},
        {"small.gif", gifHeader(100, 50), 75, 37.5},
        {"tall.png", pngHeader(1, 5000), 0.75, 360},
        // 14.4 GB of pixels if anything decoded it.
        {"huge.png", pngHeader(60000, 60000), 360, 360},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureWindow window;
        // Selecting a block rather than one cell shows that its top left cell alone places the
        // picture, and lets the last check see that the import leaves the selection as it was.
        window.select(CellRef(3, 2), CellRef(9, 4));
        const std::int64_t revision = window.state().history().revision().peek();
        PictureInsertion::importPicture(window.view, window.write(c.name, c.bytes));
        EXPECT_EQ(window.state().history().error().peek(), std::nullopt);
        EXPECT_EQ(window.state().history().revision().peek(), revision + 1);
        const auto pictures = window.pictures();
        ASSERT_EQ(pictures.size(), 1u);
        const auto *anchor = pictures[0].anchor.asCell();
        ASSERT_NE(anchor, nullptr);
        // Marker takes the column before the row, the reverse of CellRef, and counts from one
        // here: B3 is column 2, row 3, with no offset into the cell.
        EXPECT_EQ(anchor->from, (excelengine::SourceDrawing::Marker(2, 3, 0, 0)));
        EXPECT_NEAR(anchor->width, c.expectedWidth, 0.01);
        EXPECT_NEAR(anchor->height, c.expectedHeight, 0.01);
        EXPECT_EQ(window.state().pictureSelection().selectedPicture().peek(), std::nullopt);
        EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(3, 2, 9, 4));
    }
}

TEST(PictureInsertionImport, TheExtensionDecidesThePathAndRefusalsChangeNothing) {
    struct Case {
        const char *name;
        std::string bytes;
        const char *expectedError;
    };
    // The contents contradict the name in the first two cases: PNG bytes called .svg fail in the
    // SVG reader, and SVG text called .png fails as an unknown raster format. The third shows that
    // .SVG in capitals is taken as an SVG too.
    const Case cases[] = {
        {"picture.svg", pngHeader(10, 10), "The SVG image could not be read"},
        {"picture.png", svgText(10, 10, redSquare), "unrecognized image format"},
        {"words.SVG", svgText(10, 10, "<text x=\"1\" y=\"5\">Hi</text>"),
         "Ombrel cannot draw this SVG because it uses text, embedded images, filters or other "
         "unsupported features."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureWindow window;
        const std::int64_t revision = window.state().history().revision().peek();
        PictureInsertion::importPicture(window.view, window.write(c.name, c.bytes));
        ASSERT_TRUE(window.state().history().error().peek());
        // Only part of the message has to match, since a reader may add detail around it.
        EXPECT_NE(window.state().history().error().peek()->find(c.expectedError), std::string::npos)
            << *window.state().history().error().peek();
        EXPECT_EQ(window.state().history().revision().peek(), revision);
        EXPECT_TRUE(window.pictures().empty());
    }

    // Nothing was written under this name, so reading the file fails before its format matters.
    PictureWindow window;
    PictureInsertion::importPicture(window.view,
                                    window.folder.filePath("missing.png").toStdString());
    EXPECT_EQ(window.state().history().error().peek(),
              std::optional<std::string>("The picture file could not be read."));
}

TEST(PictureInsertionImport, AnSVGIsSizedInPointsAndSelected) {
    struct Case {
        double width, height, expectedWidth, expectedHeight;
    };
    for (const Case &c : {Case{800, 600, 360, 270}, Case{200, 100, 150, 75}}) {
        SCOPED_TRACE(std::to_string(c.width));
        PictureWindow window;
        select(window.state(), CellRef(3, 2), false);
        PictureInsertion::importPicture(
            window.view, window.write("drawing.svg", svgText(c.width, c.height, redSquare)));
        EXPECT_EQ(window.state().history().error().peek(), std::nullopt);
        const auto pictures = window.pictures();
        ASSERT_EQ(pictures.size(), 1u);
        // An imported SVG keeps the graphic and also carries a raster image beside it, so both
        // have to be present.
        ASSERT_TRUE(pictures[0].svg);
        ASSERT_TRUE(pictures[0].image);
        // Unlike a raster import, an SVG import leaves the new picture selected.
        EXPECT_EQ(window.state().pictureSelection().selectedPicture().peek(), pictures[0].id);
        const zedaridev::Rect frame = window.frame();
        const zedaridev::Rect b3 = window.view.geometry().cellRect(CellRef(3, 2));
        EXPECT_NEAR(frame.x, b3.x, 0.01);
        EXPECT_NEAR(frame.y, b3.y, 0.01);
        EXPECT_NEAR(frame.width, c.expectedWidth, 0.01);
        EXPECT_NEAR(frame.height, c.expectedHeight, 0.01);
    }
}

TEST(PictureInsertionShape, InsertsOneUnselectedShapeOnlyInEditingMode) {
    PictureWindow window;
    window.select(CellRef(3, 2), CellRef(9, 4));
    // Both insertions are measured against this revision, so the second check of revision + 1
    // means that the rectangle added nothing.
    const std::int64_t revision = window.state().history().revision().peek();
    PictureInsertion::insertShape(window.view, "textBox");
    EXPECT_EQ(window.state().history().revision().peek(), revision + 1);
    const auto &drawings = tavelle::drawings(window.state(), window.file.document);
    ASSERT_EQ(drawings.size(), 1u);
    EXPECT_EQ(drawings[0].text, "Text");
    const auto *cells = drawings[0].anchor.asCells();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->from.column, 2);
    EXPECT_EQ(cells->from.row, 3);
    EXPECT_EQ(window.state().pictureSelection().selectedPicture().peek(), std::nullopt);

    // Viewing mode ignores the edit.
    window.state().display().setIsEditMode(false);
    PictureInsertion::insertShape(window.view, "rect");
    EXPECT_EQ(window.state().history().revision().peek(), revision + 1);
}

} // namespace
