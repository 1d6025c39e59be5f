/*
 * Lays out small in-memory workbooks and checks the resulting scene: where pictures, charts and
 * shapes sit, what they contain and which notes accompany them. A helper class owns the workbook,
 * its geometry and a formula session, and returns a scene for a clip rectangle, optionally with
 * drawings, pictures and a memo. Pictures, charts and shapes kept in the sheet model are laid out
 * from there, while source drawings and source pictures are passed in beside it and take the place
 * of the model's. The first tests work on the geometry alone, and the vector tests convert an SVG
 * directly without any sheet.
 */
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourceDrawingReader.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A named namespace: the module's test files compile in batches and share their file scope.
namespace drawinglayouttest {

using excelengine::SourceDrawing;
using excelengine::SourcePicture;
using excelengine::SVGGraphic;
using excellayout::ExcelLayoutEngine;
using excellayout::SheetGeometry;
using excelmodel::ExcelColor;
using excelmodel::ExcelScene;
using excelmodel::ExcelVectorGraphic;
using excelmodel::Rect;
using zedaridev::CellValue;
using zedaridev::Sheet;
using Anchor = SourceDrawing::Anchor;
using Marker = SourceDrawing::Marker;

// Bad sizes and offsets for the tables below. They must end in a minimal frame or in no drawing at
// all, never in a NaN inside the scene.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// Default columns are 64 pixels (48 points) wide and rows 15 points high.
constexpr double columnWidth = 48;
// Expected frames are written as multiples of these two, so that a row shows which cells it spans.
constexpr double rowHeight = 15;

// Both notes are compared word for word and name the picture 'Logo', the name the picture helper
// gives to each picture it makes.
const std::string svgRedrawnNote = "SVG picture 'Logo' is displayed from its PNG fallback because "
                                   "it uses features that cannot be redrawn.";
const std::string svgUnreadNote = "SVG picture 'Logo' is displayed from its PNG fallback because "
                                  "its SVG part could not be read.";

// A workbook whose first sheet is made by `build`, with further empty sheets named `others`,
// laid out through one session.
class Drawn {
public:
    // The geometry and the session are built from the stored workbook, not from a temporary. The
    // session gets a fixed time, so a layout cannot depend on the clock.
    explicit Drawn(const std::function<void(Sheet &)> &build,
                   const std::vector<std::string> &others = {})
        : m_workbook(makeWorkbook(build, others))
        , m_geometry(m_workbook.sheets[0], 200, 30)
        , m_session(m_workbook, zedaridev::AbsoluteTime{1'700'000'000}) {}

    const SheetGeometry &geometry() const { return m_geometry; }

    // Lays out sheet 0 within the given clip. Without a memo nothing is carried from one call to
    // the next by the caller. The spans merely view the caller's arrays, which must live through
    // the call.
    ExcelScene of(const Rect &rect, std::span<const SourceDrawing> drawings = {},
                  std::span<const SourcePicture> pictures = {},
                  excellayout::ExcelLayoutMemo *memo = nullptr) {
        return ExcelLayoutEngine::layout(m_workbook, 0, m_geometry, false, &m_session, drawings,
                                         pictures, rect, {.memo = memo});
    }
    ExcelScene of(std::span<const SourceDrawing> drawings = {},
                  std::span<const SourcePicture> pictures = {}) {
        // The 600 by 600 clip is part of many expectations: drawings at x 600 or 660 are placed to
        // fall just outside it.
        return of(Rect{0, 0, 600, 600}, drawings, pictures);
    }

private:
    // Static, because it runs in the initializer list before any member exists.
    static zedaridev::Workbook makeWorkbook(const std::function<void(Sheet &)> &build,
                                            const std::vector<std::string> &others) {
        Sheet sheet("Sheet1");
        // The sheet is copied into the vector on the next line, so it has to be filled before
        // that. The extra sheets follow it, which keeps the built one at index 0.
        build(sheet);
        std::vector<Sheet> sheets = {sheet};
        for (const std::string &name : others)
            sheets.emplace_back(name);
        return zedaridev::Workbook(sheets);
    }

    // Members are initialized in the order of declaration, and the two below are built from the
    // workbook. It has to stay first.
    zedaridev::Workbook m_workbook;
    SheetGeometry m_geometry;
    excelengine::FormulaEvaluator::Session m_session;
};

// For tests whose whole content comes from the drawings and pictures handed to the layout.
void noSheetContent(Sheet &) {}

bool hasNote(const ExcelScene &scene, std::string_view note) {
    return std::find(scene.diagnostics.begin(), scene.diagnostics.end(), note)
           != scene.diagnostics.end();
}

// Positions come out of sums and products of doubles, so they are compared with a small tolerance.
// A NaN fails as well, since its difference is never within the limit. Callers set a trace,
// because a failure here names this helper's lines.
void expectRect(const Rect &actual, const Rect &expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// The leading bytes of a PNG of the given pixel size: all a sheet picture reads.
zedaridev::ByteBuffer pngBytes(std::uint8_t width, std::uint8_t height) {
    // Eight signature bytes, a chunk length of 13, the IHDR tag and two big-endian sizes make 24
    // bytes, the count the tests look for. Only the lowest byte of each size is set, which limits
    // a picture to 255 pixels a side.
    return zedaridev::ByteBuffer(
        std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,  0, 0, 0, 13,
                                  'I',  'H', 'D', 'R', 0,    0,    0,    width, 0, 0, 0, height});
}

// Parses afresh on every call, so two calls give graphics that are equal in content but held in
// separate bytes. The memo test depends on that.
SVGGraphic squareSVG() {
    return SVGGraphic::parse(
        zedaridev::ByteBuffer::copyOf("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                                      "<rect width='4' height='4' fill='#ff0000'/></svg>"));
}

SourcePicture picture(Anchor anchor, std::optional<SVGGraphic> svg,
                      std::optional<zedaridev::ByteBuffer> image, std::int64_t index = 0) {
    // The id combines the drawing part with the index, so pictures that share one memo need
    // different indexes. A picture with neither an SVG nor image bytes is enough where just its
    // frame is asked for.
    SourcePicture result;
    result.id = {"xl/drawings/drawing1.xml", index};
    result.name = "Logo";
    result.anchor = anchor;
    result.svg = std::move(svg);
    result.image = std::move(image);
    return result;
}

// ---- Frames and anchors ----------------------------------------------------------------------

TEST(PictureFrame, EachAnchorCaseGivesAFrameOfAtLeastOneHundredthPoint) {
    // No layout is run here; the geometry alone turns the anchor into a frame.
    const Drawn drawn(noSheetContent);
    const SheetGeometry &geometry = drawn.geometry();
    const double rightEdge = geometry.columnOffsets().back();
    struct Case {
        std::string_view name;
        Anchor anchor;
        Rect frame;
    };
    // Markers count cells from 1 and add an offset in points. From column 2, row 3 with offsets 4
    // and 5 the corner is 48 + 4 = 52 and 30 + 5 = 35; the other corner is 144 + 1 = 145 and 75 +
    // 2 = 77, which leaves 93 by 42. Reversed markers give the same frame. Sizes that are zero,
    // negative or NaN become 0.01, and cells before the first or past the last are pulled to the
    // sheet's edge.
    const Case cases[] = {
        {"two cells",
         Anchor::cells({2, 3, 4, 5}, {4, 6, 1, 2}),
         {52, 35, 2 * columnWidth - 3, 3 * rowHeight - 3}},
        {"two cells reversed",
         Anchor::cells({4, 6, 1, 2}, {2, 3, 4, 5}),
         {52, 35, 2 * columnWidth - 3, 3 * rowHeight - 3}},
        {"two equal markers", Anchor::cells({2, 2, 0, 0}, {2, 2, 0, 0}), {48, 15, 0.01, 0.01}},
        {"one cell", Anchor::cell({1, 1, 2, 3}, 40, 20), {2, 3, 40, 20}},
        {"one cell of width 0", Anchor::cell({1, 1, 0, 0}, 0, 20), {0, 0, 0.01, 20}},
        {"one cell of negative height", Anchor::cell({1, 1, 0, 0}, 10, -5), {0, 0, 10, 0.01}},
        {"one cell of width NaN", Anchor::cell({1, 1, 0, 0}, nan, nan), {0, 0, 0.01, 0.01}},
        {"marker in column 0", Anchor::cell({0, -4, 1, 1}, 10, 10), {1, 1, 10, 10}},
        {"marker past the last column",
         Anchor::cell({99'999, 1, 0, 0}, 10, 10),
         {rightEdge, 0, 10, 10}},
        {"absolute", Anchor::absolute(7, 8, 9, 10), {7, 8, 9, 10}},
        {"absolute of size NaN", Anchor::absolute(7, 8, nan, 0), {7, 8, 0.01, 0.01}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(geometry.pictureFrame(picture(c.anchor, std::nullopt, std::nullopt)), c.frame);
    }
}

// pictureAnchor is the inverse of anchorFrame. Its second argument decides which kind of anchor
// comes back.
TEST(PictureFrame, PictureAnchorOfTheFrameGivesTheAnchorOrRectangleBack) {
    const Drawn drawn(noSheetContent);
    const SheetGeometry &geometry = drawn.geometry();
    // Offsets inside their cells come back unchanged.
    const Anchor cells = Anchor::cells({2, 3, 4, 5}, {4, 6, 1, 2});
    for (const Anchor &anchor :
         {cells, Anchor::cell({5, 7, 10, 2}, 30, 40), Anchor::absolute(3, 4, 5, 6)})
        EXPECT_EQ(geometry.pictureAnchor(geometry.anchorFrame(anchor), anchor), anchor);

    // A one-cell anchor takes the cell under the top-left corner and the rectangle's size.
    const Anchor anyCell = Anchor::cell({9, 9, 0, 0}, 1, 1);
    // Column 3 starts at 96 and row 3 at 30, so the point 100, 40 lies in that cell with offsets 4
    // and 10. The cell and size in the example anchor are ignored.
    EXPECT_EQ(geometry.pictureAnchor({100, 40, 30, 20}, anyCell),
              Anchor::cell({3, 3, 4, 10}, 30, 20));
    const Anchor anyAbsolute = Anchor::absolute(0, 0, 1, 1);
    EXPECT_EQ(geometry.pictureAnchor({100, 40, 30, 20}, anyAbsolute),
              Anchor::absolute(100, 40, 30, 20));

    // Beyond the sheet the last cell holds the corner with a larger offset, and the frame of
    // that anchor is the rectangle again.
    const double right = geometry.columnOffsets().back();
    const double bottom = geometry.rowOffsets().back();
    // Starts past both edges of the sheet, where there is no cell under the corner.
    const Rect beyond{right + 100, bottom + 50, 40, 30};
    // The round trip has to hold for all three kinds, so a picture dragged off the grid keeps both
    // its place and its kind of anchor.
    for (const Anchor &like : {cells, anyCell, anyAbsolute}) {
        const Anchor anchor = geometry.pictureAnchor(beyond, like);
        EXPECT_EQ(anchor.kind(), like.kind());
        expectRect(geometry.anchorFrame(anchor), beyond);
    }
    const Anchor farAnchor = geometry.pictureAnchor(beyond, cells);
    ASSERT_NE(farAnchor.asCells(), nullptr);
    const Anchor::Cells &far = *farAnchor.asCells();
    // The last column starts one column width before the right edge, so its offset is 48 + 100 =
    // 148, larger than the cell itself.
    EXPECT_EQ(far.from.column, geometry.columnCount());
    EXPECT_EQ(far.from.row, geometry.rowCount());
    EXPECT_DOUBLE_EQ(far.from.x, columnWidth + 100);
}

TEST(PictureFrame, ModelPicturesByDrawingAnchorOrAnchor) {
    using zedaridev::DrawingAnchor;
    using zedaridev::SheetImage;
    // The frame is absent where the picture must not be drawn.
    struct Case {
        std::string_view name;
        std::function<void(SheetImage &)> place;
        std::optional<Rect> frame;
    };
    const Case cases[] = {
        {"one cell at C4 plus one point",
         [](SheetImage &image) {
             // These markers count from 0 and measure in EMU, 12,700 to the point. Column 2 and
             // row 3 are therefore C4, the corner is 96 + 1 and 45 + 1, and the width is 254,000 /
             // 12,700 = 20. The height of 0 is raised to 0.01.
             image.setDrawingAnchor(DrawingAnchor::oneCell({2, 3, 12'700, 12'700}, 254'000, 0));
         },
         Rect{2 * columnWidth + 1, 3 * rowHeight + 1, 20, 0.01}},
        {"two cells reversed",
         [](SheetImage &image) {
             // The corners are sorted, as for source pictures: columns 1 to 3 and rows 1 to 4 give
             // two columns by three rows.
             image.setDrawingAnchor(DrawingAnchor::twoCell({3, 4, 0, 0}, {1, 1, 0, 0}));
         },
         Rect{columnWidth, rowHeight, 2 * columnWidth, 3 * rowHeight}},
        {"absolute",
         [](SheetImage &image) {
             image.setDrawingAnchor(DrawingAnchor::absolute(127'000, 254'000, 381'000, 508'000));
         },
         Rect{10, 20, 30, 40}},
        {"cell at its own size",
         [](SheetImage &image) {
             // The model's own anchors count cells from 1. The 40 by 20 pixels of the image become
             // 30 by 15 points, at 0.75 points to the pixel.
             image.setAnchor(SheetImage::Anchor::cell({2, 2}, SheetImage::Sizing::original()));
         },
         Rect{columnWidth, rowHeight, 30, 15}},
        {"span",
         [](SheetImage &image) {
             // The range is given as row, column, row, column and includes both ends: rows 2 to 3
             // and columns 2 to 4 make three columns by two rows.
             image.setAnchor(SheetImage::Anchor::span(zedaridev::CellRange(2, 2, 3, 4)));
         },
         Rect{columnWidth, rowHeight, 3 * columnWidth, 2 * rowHeight}},
        {"reversed span",
         [](SheetImage &image) {
             // Unlike reversed markers, a reversed cell range is not sorted, and the picture is
             // left out.
             image.setAnchor(SheetImage::Anchor::span(zedaridev::CellRange(3, 4, 2, 2)));
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drawn drawn([&](Sheet &sheet) {
            SheetImage image(pngBytes(40, 20));
            c.place(image);
            sheet.images.write().push_back(image);
        });
        const ExcelScene scene = drawn.of();
        ASSERT_EQ(scene.images.size(), c.frame ? 1U : 0U);
        if (c.frame) {
            expectRect(scene.images[0].rect, *c.frame);
            // The bytes arrive in full, and no vector is made for a plain image.
            EXPECT_EQ(scene.images[0].data.size(), 24U);
            EXPECT_FALSE(scene.images[0].vector);
        }
    }
}

// ---- The picture step ------------------------------------------------------------------------

TEST(PictureLayout, SVGPicturesGetAVectorOrTheirFallbackWithANote) {
    // A single entry in the list of unsupported features is enough to reject the vector for the
    // whole picture.
    SVGGraphic unsupported = squareSVG();
    unsupported.unsupported = {"filter"};
    // Has no parsed SVG, just like the raster case below. The diagnostic is what tells the two
    // apart and brings up the note.
    SourcePicture unread = picture(Anchor::absolute(0, 0, 40, 40), std::nullopt, pngBytes(1, 1));
    unread.svgDiagnostic = "The SVG part is missing.";
    struct Case {
        std::string_view name;
        SourcePicture picture;
        bool drawn;
        bool vector;
        std::optional<std::string> note;
    };
    // A vector needs no fallback bytes. Without a usable vector the fallback is drawn with a note,
    // and when that is missing too nothing is drawn but the note remains. An ordinary raster
    // picture gets no note.
    const Case cases[] = {
        {"redrawable", picture(Anchor::absolute(0, 0, 40, 40), squareSVG(), pngBytes(1, 1)), true,
         true, std::nullopt},
        {"redrawable without fallback bytes",
         picture(Anchor::absolute(0, 0, 40, 40), squareSVG(), std::nullopt), true, true,
         std::nullopt},
        {"cannot be redrawn", picture(Anchor::absolute(0, 0, 40, 40), unsupported, pngBytes(1, 1)),
         true, false, svgRedrawnNote},
        {"cannot be redrawn and no fallback",
         picture(Anchor::absolute(0, 0, 40, 40), unsupported, std::nullopt), false, false,
         svgRedrawnNote},
        {"SVG part not read", unread, true, false, svgUnreadNote},
        {"raster", picture(Anchor::absolute(0, 0, 40, 40), std::nullopt, pngBytes(1, 1)), true,
         false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drawn drawn(noSheetContent);
        const ExcelScene scene = drawn.of({}, {&c.picture, 1});
        ASSERT_EQ(scene.images.size(), c.drawn ? 1U : 0U);
        if (c.drawn) {
            expectRect(scene.images[0].rect, {0, 0, 40, 40});
            EXPECT_EQ(scene.images[0].vector != nullptr, c.vector);
            // Even a picture drawn as a vector carries its fallback bytes along; without any the
            // data is empty.
            EXPECT_EQ(scene.images[0].data.size(), c.picture.image ? 24U : 0U);
        }
        // The whole list is compared, so an additional or repeated note fails too.
        EXPECT_EQ(scene.diagnostics,
                  c.note ? std::vector<std::string>{*c.note} : std::vector<std::string>{});
    }
}

// The two sources are not merged: once source pictures are passed in, the model's pictures are
// left out, since they would otherwise appear twice.
TEST(PictureLayout, SourcePicturesHideModelPicturesAndMissesAreSkipped) {
    Drawn drawn([](Sheet &sheet) {
        zedaridev::SheetImage image(pngBytes(40, 20));
        image.setAnchor(zedaridev::SheetImage::Anchor::span(zedaridev::CellRange(1, 1, 2, 2)));
        sheet.images.write().push_back(image);
    });
    // Shows that the model picture is visible by itself, so its absence further down is due to the
    // source pictures.
    EXPECT_EQ(drawn.of().images.size(), 1U);
    // The clip ends at 600, so the picture starting there shares just an edge with it and does not
    // count as visible. The infinite width and the NaN offset are dropped instead of being reduced
    // to a minimal frame.
    const SourcePicture pictures[] = {
        picture(Anchor::absolute(300, 300, 40, 40), std::nullopt, pngBytes(1, 1)),
        // Beyond the clip, touching it, or of a size that is not finite: never drawn.
        picture(Anchor::absolute(5000, 0, 40, 40), std::nullopt, pngBytes(1, 1)),
        picture(Anchor::absolute(600, 0, 40, 40), std::nullopt, pngBytes(1, 1)),
        picture(Anchor::absolute(0, 0, infinity, 40), std::nullopt, pngBytes(1, 1)),
        picture(Anchor::cell({1, 1, nan, 0}, 40, 40), std::nullopt, pngBytes(1, 1)),
    };
    const ExcelScene scene = drawn.of({}, pictures);
    ASSERT_EQ(scene.images.size(), 1U);
    expectRect(scene.images[0].rect, {300, 300, 40, 40});
}

TEST(PictureLayout, TilesOfOneRevisionShareTheBytesAndOneConversion) {
    Drawn drawn(noSheetContent);
    // The first picture runs from 100 to 500 and so crosses the tile border at 256 in both
    // directions, and the second lies outside both tiles. The indexes 3 and 4 give them different
    // ids in the memo.
    const SourcePicture pictures[] = {
        picture(Anchor::absolute(100, 100, 400, 400), squareSVG(), pngBytes(1, 1), 3),
        picture(Anchor::absolute(2000, 2000, 40, 40), squareSVG(), pngBytes(1, 1), 4)};
    // One memo serves all three calls; it is what lets the second tile reuse the work of the
    // first.
    excellayout::ExcelLayoutMemo memo;
    const ExcelScene first = drawn.of({0, 0, 256, 256}, {}, pictures, &memo);
    const ExcelScene second = drawn.of({256, 256, 256, 256}, {}, pictures, &memo);
    ASSERT_EQ(first.images.size(), 1U);
    ASSERT_EQ(second.images.size(), 1U);
    // Checks that the scene shares the source's buffer. Equal contents in a copied buffer would
    // not be enough.
    EXPECT_TRUE(first.images[0].data.identity(*pictures[0].image));
    EXPECT_TRUE(second.images[0].data.identity(*pictures[0].image));
    // Compares pointers: both tiles must hold the very same converted graphic.
    EXPECT_EQ(first.images[0].vector, second.images[0].vector);
    // The picture outside both tiles was never converted.
    EXPECT_EQ(memo.vectorGraphics().size(), 1U);
    EXPECT_EQ(memo.vectorGraphics().count(pictures[0].id), 1U);

    // A picture given new SVG bytes under the same position is converted afresh.
    SourcePicture edited = pictures[0];
    // The id stays the same and the SVG text is equal, but its bytes are a new buffer. An entry
    // found by id alone would be stale, so the memo has to notice the new bytes.
    edited.svg = squareSVG();
    const ExcelScene third = drawn.of({0, 0, 256, 256}, {}, {&edited, 1}, &memo);
    ASSERT_EQ(third.images.size(), 1U);
    EXPECT_NE(third.images[0].vector, first.images[0].vector);
}

// ---- The vector conversion -------------------------------------------------------------------

SVGGraphic::Element element(SVGGraphic::Paint fill, SVGGraphic::Paint stroke, double strokeWidth) {
    // The path uses all four kinds of segment, with the cubic at index 2 and the close at index 3,
    // where the conversion test looks for them.
    SVGGraphic::Element result;
    result.name = "path";
    result.segments = {SVGGraphic::Segment::move({0, 0}), SVGGraphic::Segment::line({1, 0}),
                       SVGGraphic::Segment::cubic({1, 1}, {2, 2}, {0, 3}),
                       SVGGraphic::Segment::close()};
    result.fill = std::move(fill);
    result.stroke = std::move(stroke);
    result.strokeWidth = strokeWidth;
    return result;
}

// The scale of 2 and the shift by 5 and 6 make a lost transform visible. The stops are left to the
// caller, because their number decides what the gradient becomes.
SVGGraphic::Gradient gradient(std::vector<SVGGraphic::Gradient::Stop> stops) {
    SVGGraphic::Gradient result;
    result.stops = std::move(stops);
    result.start = {0, 0};
    result.end = {1, 0};
    result.transform = {2, 0, 0, 2, 5, 6};
    return result;
}

// The three elements cover a plain colour, a gradient reduced to a colour and a gradient that
// stays one. All three must survive as items in their original order, even where a paint is
// dropped.
TEST(VectorGraphic, CopiesGeometryAndConvertsPaints) {
    SVGGraphic svg = squareSVG();
    svg.keepsAspectRatio = false;
    svg.elements = {
        element(SVGGraphic::Paint::color("FF8000"), SVGGraphic::Paint::color("0000FF"), 0)};
    // This reference is good only until the push_back below, which may move the elements. All
    // changes to the first element are therefore made before it.
    SVGGraphic::Element &first = svg.elements[0];
    first.transform = {1, 0, 0, 1, 3, 4};
    // The two opacities are treated differently: this one goes into the alpha of the fill colour,
    // while the element's own opacity of 0.25 stays a separate value on the item.
    first.fillOpacity = 0.5;
    first.opacity = 0.25;
    first.evenOdd = true;
    first.miterLimit = 7;
    first.dash = {2, 1};
    // Stroked: one stop gives its colour at the stop's opacity times the stroke opacity.
    svg.elements.push_back(element(SVGGraphic::Paint::none(),
                                   SVGGraphic::Paint::gradient(gradient({{0.3, "00FF00", 0.5}})),
                                   2));
    // The stop's 0.5 times this 0.5 is the alpha of 0.25 expected for the green stroke.
    svg.elements.back().strokeOpacity = 0.5;
    // Two stops keep the gradient; none paint nothing.
    svg.elements.push_back(
        element(SVGGraphic::Paint::gradient(gradient({{0, "FF0000", 1}, {1, "0000FF", 0.5}})),
                SVGGraphic::Paint::gradient(gradient({})), 1));
    // Multiplies each stop: 0.8 times 1 stays 0.8, and 0.8 times 0.5 gives 0.4.
    svg.elements.back().fillOpacity = 0.8;

    // The conversion is called without a workbook or clip, since it depends on the graphic alone.
    const ExcelVectorGraphic graphic = ExcelLayoutEngine::vectorGraphic(svg);
    EXPECT_EQ(graphic.viewBox, (Rect{0, 0, 10, 10}));
    EXPECT_FALSE(graphic.keepsAspectRatio);
    ASSERT_EQ(graphic.items.size(), 3U);

    const ExcelVectorGraphic::Item &plain = graphic.items[0];
    ASSERT_EQ(plain.segments.size(), 4U);
    // Both control points are checked apart from the end point, because a mix-up in their order
    // would still give a valid curve.
    const auto *cubic = std::get_if<ExcelVectorGraphic::Cubic>(&plain.segments[2]);
    ASSERT_NE(cubic, nullptr);
    EXPECT_EQ(cubic->control1, (excelmodel::Point{1, 1}));
    EXPECT_EQ(cubic->control2, (excelmodel::Point{2, 2}));
    EXPECT_EQ(cubic->end, (excelmodel::Point{0, 3}));
    EXPECT_TRUE(std::holds_alternative<ExcelVectorGraphic::Close>(plain.segments[3]));
    EXPECT_EQ(plain.transform, (excelmodel::ExcelTransform{1, 0, 0, 1, 3, 4}));
    // The alpha is set by hand because fromHex gives the opaque colour.
    ExcelColor orange = ExcelColor::fromHex("FF8000");
    orange.alpha = 0.5;
    ASSERT_TRUE(plain.fill);
    EXPECT_EQ(std::get<ExcelColor>(*plain.fill), orange);
    EXPECT_FALSE(plain.stroke) << "stroke width 0 draws no stroke";
    EXPECT_EQ(plain.strokeWidth, 0);
    EXPECT_TRUE(plain.evenOdd);
    EXPECT_EQ(plain.miterLimit, 7);
    EXPECT_EQ(plain.dash, (std::vector<double>{2, 1}));
    EXPECT_EQ(plain.opacity, 0.25);

    const ExcelVectorGraphic::Item &oneStop = graphic.items[1];
    EXPECT_FALSE(oneStop.fill);
    ExcelColor green = ExcelColor::fromHex("00FF00");
    green.alpha = 0.25;
    ASSERT_TRUE(oneStop.stroke);
    EXPECT_EQ(std::get<ExcelColor>(*oneStop.stroke), green);

    const ExcelVectorGraphic::Item &twoStops = graphic.items[2];
    // A gradient without stops has no colour to offer, so the stroke vanishes although its width
    // is 1.
    EXPECT_FALSE(twoStops.stroke);
    ASSERT_TRUE(twoStops.fill);
    const auto *kept = std::get_if<ExcelVectorGraphic::Gradient>(&*twoStops.fill);
    ASSERT_NE(kept, nullptr);
    // The gradient stays relative to the box of the painted element, so its end of 1, 0 means the
    // full width and must not be scaled during the conversion.
    EXPECT_TRUE(kept->boundingBox);
    EXPECT_EQ(kept->end, (excelmodel::Point{1, 0}));
    EXPECT_EQ(kept->transform, (excelmodel::ExcelTransform{2, 0, 0, 2, 5, 6}));
    ASSERT_EQ(kept->stops.size(), 2U);
    EXPECT_EQ(kept->stops[1].position, 1);
    EXPECT_DOUBLE_EQ(kept->stops[0].color.alpha, 0.8);
    EXPECT_DOUBLE_EQ(kept->stops[1].color.alpha, 0.4);
    EXPECT_EQ(kept->stops[1].color.blue, 1);
}

TEST(VectorGraphic, CapAndJoinTextsCompareExactly) {
    struct Case {
        std::string_view text;
        int cap;
        int join;
    };
    // Each text is used for the cap and the join at once. Square is a cap and not a join, giving 2
    // and 0, and bevel is the opposite. Unknown, empty or differently capitalized texts give 0,
    // the same as butt and miter.
    const Case cases[] = {{"butt", 0, 0},  {"round", 1, 1}, {"square", 2, 0}, {"miter", 0, 0},
                          {"bevel", 0, 2}, {"Round", 0, 0}, {"", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SVGGraphic svg = squareSVG();
        svg.elements[0].lineCap = c.text;
        svg.elements[0].lineJoin = c.text;
        const ExcelVectorGraphic graphic = ExcelLayoutEngine::vectorGraphic(svg);
        EXPECT_EQ(graphic.items[0].lineCap, c.cap);
        EXPECT_EQ(graphic.items[0].lineJoin, c.join);
    }
}

// ---- Charts ----------------------------------------------------------------------------------

zedaridev::Chart chartOver(std::string kind, std::optional<std::string> title = std::nullopt) {
    // The kind text is stored as given, so tests can pass one that is not recognized. The range
    // covers rows 2 to 10 and columns 4 to 8, and series are left to the caller.
    zedaridev::Chart chart(zedaridev::Chart::Kind{std::move(kind)}, std::move(title));
    chart.setAnchor(zedaridev::CellRange(2, 4, 10, 8));
    return chart;
}

// Parses a decimal text, which can hold values too large for a double. The text must be valid,
// because the result is dereferenced unchecked.
CellValue number(std::string_view text) {
    return CellValue::number(*zedaridev::Decimal::parse(text));
}

// A chart that cannot be previewed must not vanish silently. It leaves no chart in the scene but a
// note, labelled by the title or, without one, by the kind.
TEST(ChartLayout, KindsWithoutAPreviewLeaveANoteLabelledByTitleOrKind) {
    Drawn drawn([](Sheet &sheet) {
        zedaridev::Chart titled = chartOver("area", "Sales");
        titled.addSeries("A1:A3");
        sheet.charts.write().push_back(titled);
        sheet.charts.write().push_back(chartOver("area"));
        // The capital letter matters: kinds are compared exactly, so this one is not the column
        // chart that another test previews.
        sheet.charts.write().push_back(chartOver("Column"));
    });
    const ExcelScene scene = drawn.of();
    EXPECT_TRUE(scene.charts.empty());
    // The notes come in byte order, capitals before small letters, and not in the order of the
    // charts, which was Sales, area, Column.
    EXPECT_EQ(scene.diagnostics,
              (std::vector<std::string>{
                  "Chart 'Column' is preserved but its chart type is not rendered.",
                  "Chart 'Sales' is preserved but its chart type is not rendered.",
                  "Chart 'area' is preserved but its chart type is not rendered."}));
}

TEST(ChartLayout, LongSeriesArePreviewedUpTo2000ValuesWithOneNote) {
    Drawn drawn([](Sheet &sheet) {
        // The values equal their row numbers, so the last value kept tells exactly where the
        // series was cut.
        for (std::int64_t row = 1; row <= 5000; ++row)
            sheet.setValue(CellValue::integer(row), row, 1);
        // Two series exceed the limit, one of them written with dollar signs, and the third ends
        // exactly at 2,000. The chart still gets a single note.
        zedaridev::Chart chart = chartOver("line", "Trend");
        chart.addSeries("A1:A5000");
        chart.addSeries("$A$1:$A$5000");
        chart.addSeries("A1:A2000");
        sheet.charts.write().push_back(chart);
    });
    const ExcelScene scene = drawn.of();
    ASSERT_EQ(scene.charts.size(), 1U);
    const excelmodel::ExcelSceneChart &chart = scene.charts[0];
    EXPECT_EQ(chart.kind, excelmodel::ExcelSceneChart::Kind::line);
    EXPECT_EQ(chart.title, "Trend");
    EXPECT_TRUE(chart.legend);
    // Columns 4 to 8 start at 3 times 48 = 144 and are five wide; rows 2 to 10 start at 15 and are
    // nine high.
    expectRect(chart.rect, {3 * columnWidth, rowHeight, 5 * columnWidth, 9 * rowHeight});
    ASSERT_EQ(chart.series.size(), 3U);
    for (const excelmodel::ExcelChartSeries &series : chart.series) {
        ASSERT_EQ(series.values.size(), 2000U);
        EXPECT_EQ(series.values.front(), 1.0);
        EXPECT_EQ(series.values.back(), 2000.0);
    }
    EXPECT_EQ(scene.diagnostics,
              (std::vector<std::string>{"Chart 'Trend' previews the first 2,000 series values; the "
                                        "full source range is preserved."}));
}

// Column A holds the values, B the categories and C the names. The mixture of contents shows what
// each role accepts.
TEST(ChartLayout, SeriesValuesNamesCategoriesAndColours) {
    Drawn drawn([](Sheet &sheet) {
        sheet.setValue(CellValue::integer(5), 1, 1);
        sheet.setValue(CellValue::text("five"), 2, 1);
        sheet.setValue(CellValue::error("#DIV/0!"), 3, 1);
        // Row 4 is empty.
        sheet.setValue(number("1e350"), 5, 1);
        // Comes after the gaps on purpose: a skipped cell must leave an empty place, or this value
        // would move forward and no longer match its category.
        sheet.setValue(number("2.5"), 6, 1);
        sheet.setValue(number("3"), 1, 2);
        sheet.setValue(CellValue::boolean(true), 2, 2);
        sheet.setValue(CellValue::text("North"), 3, 2);
        sheet.setValue(CellValue::text("Named"), 1, 3);
        zedaridev::Chart chart = chartOver("column");
        chart.legend = false;
        // The arguments are values, categories, a stored name and a reference to a name cell. C1
        // holds text, so it wins over the stored name; C2 in the next series is empty, so the
        // stored name is used there.
        chart.addSeries("A1:A6", "B1:B4", "Stored", "C1");
        chart.addSeries("A1:A2", std::nullopt, "Stored", "C2");
        // Five series without a name bring the count to seven, enough to see the colours start
        // again.
        for (int i = 3; i <= 7; ++i)
            chart.addSeries("A1");
        // None of the three references can be used: one is no cell, one lacks a row and one names
        // row 0. The series itself must stay, so the chart ends up with eight.
        chart.addSeries("Nonsense", "A1:A", std::nullopt, "C0");
        sheet.charts.write().push_back(chart);
    });
    const ExcelScene scene = drawn.of();
    ASSERT_EQ(scene.charts.size(), 1U);
    const excelmodel::ExcelSceneChart &chart = scene.charts[0];
    EXPECT_EQ(chart.title, "");
    EXPECT_FALSE(chart.legend);
    ASSERT_EQ(chart.series.size(), 8U);

    const excelmodel::ExcelChartSeries &first = chart.series[0];
    // Text, an error, an empty cell and 1e350, which does not fit a double, all give no value. The
    // length stays at six.
    const std::vector<std::optional<double>> values = {5.0,          std::nullopt, std::nullopt,
                                                       std::nullopt, std::nullopt, 2.5};
    EXPECT_EQ(first.values, values);
    // Categories are taken as text: the number 3 without decimals, the Boolean as TRUE and the
    // empty fourth cell as an empty string.
    EXPECT_EQ(first.categories, (std::vector<std::string>{"3", "TRUE", "North", ""}));
    EXPECT_EQ(first.name, "Named");
    EXPECT_EQ(first.color, ExcelColor::fromHex("4472C4"));

    EXPECT_EQ(chart.series[1].name, "Stored") << "the name cell is empty";
    EXPECT_EQ(chart.series[1].color, ExcelColor::fromHex("ED7D31"));
    EXPECT_TRUE(chart.series[1].categories.empty());
    // Generated names count from 1 over all the series of the chart, so the third series is Series
    // 3 although the two before it have names of their own.
    EXPECT_EQ(chart.series[2].name, "Series 3");
    EXPECT_EQ(chart.series[6].name, "Series 7");
    // The palette has six colours: index 5 gets the last one and index 6 starts over with the
    // colour of index 0.
    EXPECT_EQ(chart.series[6].color, ExcelColor::fromHex("4472C4"));
    EXPECT_EQ(chart.series[5].color, ExcelColor::fromHex("70AD47"));

    // References that do not parse, or lie outside the sheet, give nothing.
    const excelmodel::ExcelChartSeries &unread = chart.series[7];
    EXPECT_TRUE(unread.values.empty());
    EXPECT_TRUE(unread.categories.empty());
    EXPECT_EQ(unread.name, "Series 8");
    EXPECT_TRUE(scene.diagnostics.empty());
}

// A pie shows one series. The others stay in the scene and a note says so. The second pie has just
// one series and must not add a note, which is why a single note is expected for two charts.
TEST(ChartLayout, PieOfThreeSeriesIsPreviewedWithItsNote) {
    Drawn drawn([](Sheet &sheet) {
        zedaridev::Chart chart = chartOver("pie", "Share");
        chart.addSeries("A1:A3");
        chart.addSeries("B1:B3");
        chart.addSeries("C1:C3");
        sheet.charts.write().push_back(chart);
        zedaridev::Chart single = chartOver("pie", "Single");
        single.addSeries("A1:A3");
        sheet.charts.write().push_back(single);
    });
    const ExcelScene scene = drawn.of();
    ASSERT_EQ(scene.charts.size(), 2U);
    EXPECT_EQ(scene.charts[0].kind, excelmodel::ExcelSceneChart::Kind::pie);
    EXPECT_EQ(scene.charts[0].series.size(), 3U);
    EXPECT_EQ(scene.diagnostics,
              (std::vector<std::string>{
                  "Pie chart display uses the first series; all source series are preserved."}));
}

TEST(ChartLayout, SheetQualifiersMatchIgnoringCaseAndMissingSheetsShowEmpty) {
    // The sheet being laid out has numbers in column B and a name in C1. If a qualifier were
    // ignored, these would turn up in the results below.
    Drawn drawn(
        [](Sheet &sheet) {
            for (std::int64_t row = 1; row <= 3; ++row)
                sheet.setValue(CellValue::integer(row * 10), row, 2);
            sheet.setValue(CellValue::text("Local name"), 1, 3);
            zedaridev::Chart found = chartOver("bar", "Found");
            // Three spellings of the sheet name, one of them in quotes, must all find the sheet
            // called Sales.
            found.addSeries("'sales'!B1:B3", "SALES!B1:B2", std::nullopt, "Sales!C1");
            sheet.charts.write().push_back(found);
            zedaridev::Chart missing = chartOver("bar", "Lost");
            missing.addSeries("Archive!B1:B3", "Archive!B1:B3", "Kept name", "Archive!C1");
            // Has no qualifier and reads the local sheet. It shows that the missing sheet empties
            // the series that refers to it and leaves the rest of the chart alone.
            missing.addSeries("B1:B3");
            sheet.charts.write().push_back(missing);
        },
        {"Sales"});
    const ExcelScene scene = drawn.of();
    ASSERT_EQ(scene.charts.size(), 2U);
    // Sales is empty: its cells, not those of the sheet being laid out, are read.
    const excelmodel::ExcelChartSeries &found = scene.charts[0].series[0];
    // An existing sheet with empty cells gives three empty places, whereas the missing sheet
    // further down gives no places at all.
    EXPECT_EQ(found.values, (std::vector<std::optional<double>>(3, std::nullopt)));
    EXPECT_EQ(found.categories, (std::vector<std::string>{"", ""}));
    // The name cell is empty and no name is stored, so the name comes from the position.
    EXPECT_EQ(found.name, "Series 1");

    const excelmodel::ExcelChartSeries &lost = scene.charts[1].series[0];
    EXPECT_TRUE(lost.values.empty());
    EXPECT_TRUE(lost.categories.empty());
    EXPECT_EQ(lost.name, "Kept name");
    EXPECT_EQ(scene.charts[1].series[1].values,
              (std::vector<std::optional<double>>{10.0, 20.0, 30.0}));
    // The values, the categories and the name all point to the missing sheet, yet the chart leaves
    // one note.
    EXPECT_EQ(scene.diagnostics,
              (std::vector<std::string>{"Chart 'Lost' refers to a sheet that is not in this "
                                        "workbook; its series are shown empty."}));
}

TEST(ChartLayout, ChartsOutsideTheClipAreNotRead) {
    Drawn drawn([](Sheet &sheet) {
        zedaridev::Chart framed(zedaridev::Chart::Kind::column());
        framed.setFrame(zedaridev::CanvasRect{{700, 700}, 100, 100});
        // The sheet does not exist, so reading this series would leave a note. The empty
        // diagnostics after the first layout show that the chart was skipped before its references
        // were looked at.
        framed.addSeries("Nowhere!A1");
        sheet.charts.write().push_back(framed);
        // Has neither an anchor nor a frame and therefore no place on the sheet; it appears in
        // neither layout.
        sheet.charts.write().push_back(zedaridev::Chart(zedaridev::Chart::Kind::line()));
    });
    const ExcelScene scene = drawn.of();
    EXPECT_TRUE(scene.charts.empty());
    EXPECT_TRUE(scene.diagnostics.empty());
    // This clip ends at 750 and covers a quarter of the chart. The chart keeps its full rectangle
    // and is not cut to the clip.
    const ExcelScene wide = drawn.of(Rect{650, 650, 100, 100});
    ASSERT_EQ(wide.charts.size(), 1U);
    expectRect(wide.charts[0].rect, {700, 700, 100, 100});
}

// A chart and a model shape with the drawing part's anchor sit exactly where a picture with
// that anchor does, offsets inside the anchor cells included, even though the chart's cells
// (as the reader also records them) cover whole cells.
TEST(ChartLayout, ChartsAndShapesSitWherePicturesWithTheSameAnchorDo) {
    using zedaridev::DrawingAnchor;
    struct Case {
        std::string_view name;
        DrawingAnchor anchor;
        Rect frame;
    };
    // Offsets of 152,400 and 76,200 EMU are 12 and 6 points.
    const Case cases[] = {
        {"two cells with offsets",
         DrawingAnchor::twoCell({1, 2, 152'400, 76'200}, {4, 6, 76'200, 152'400}),
         Rect{columnWidth + 12, 2 * rowHeight + 6, 3 * columnWidth - 6, 4 * rowHeight + 6}},
        {"one cell with offsets",
         DrawingAnchor::oneCell({3, 1, 76'200, 152'400}, 1'270'000, 635'000),
         Rect{3 * columnWidth + 6, rowHeight + 12, 100, 50}},
        {"absolute", DrawingAnchor::absolute(127'000, 254'000, 381'000, 508'000),
         Rect{10, 20, 30, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same anchor goes to a picture, a chart and a shape, which are then compared with
        // each other. For two cells the corners are 48 + 12 = 60, 30 + 6 = 36 and 192 + 6 = 198,
        // 90 + 12 = 102, a frame of 138 by 66.
        Drawn drawn([&](Sheet &sheet) {
            zedaridev::SheetImage image(pngBytes(40, 20));
            image.setDrawingAnchor(c.anchor);
            sheet.images.write().push_back(image);
            zedaridev::Chart chart = chartOver("column");
            // The chart already has the cell range from its helper. The drawing anchor has to win,
            // or the chart would start at 144, 15.
            chart.setDrawingAnchor(c.anchor);
            sheet.charts.write().push_back(chart);
            zedaridev::Shape shape(zedaridev::Shape::Geometry::rect());
            // A deliberately different place, so the shape too can match the picture just through
            // its drawing anchor.
            shape.setAnchor(zedaridev::SheetImage::Anchor::span(zedaridev::CellRange(2, 4, 10, 8)));
            shape.setDrawingAnchor(c.anchor);
            sheet.shapes.write().push_back(shape);
        });
        const ExcelScene scene = drawn.of();
        ASSERT_EQ(scene.images.size(), 1U);
        ASSERT_EQ(scene.charts.size(), 1U);
        ASSERT_EQ(scene.shapes.size(), 1U);
        expectRect(scene.images[0].rect, c.frame);
        expectRect(scene.charts[0].rect, scene.images[0].rect);
        expectRect(scene.shapes[0].rect, scene.images[0].rect);
    }
}

// ---- Shapes ----------------------------------------------------------------------------------

SourceDrawing drawing(Anchor anchor) {
    // A bare rectangle without fill, outline or text, so that a test sees the effect of what it
    // sets itself.
    SourceDrawing result;
    result.anchor = anchor;
    result.geometry = "rect";
    return result;
}

// Counterpart of expectRect for mapped points, with the same tolerance because rotations go
// through sines and cosines.
void expectPoint(excelmodel::Point actual, excelmodel::Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(ShapeLayout, GroupsPlaceTheirMembersThroughTheirTransforms) {
    Drawn drawn(noSheetContent);
    // A 100 x 50 group at (100, 100) whose members are written in a 200 x 100 box at (10, 20),
    // turned by 90 degrees about its centre (150, 125).
    SourceDrawing member = drawing(Anchor::absolute(100, 100, 100, 50));
    // The member's frame is in the coordinates of the group's child box. The anchor gives the
    // place of the outermost group, which is why the group's own frame of 1 by 1 has no effect.
    member.localFrame = SourceDrawing::Frame{10, 20, 20, 10};
    member.groups = {{{0, 0, 1, 1}, {10, 20, 200, 100}, 90, false, false}};
    SourceDrawing flatChildBox = member;
    // A child box without width gives no scale to compute. Such a drawing falls back to the
    // anchor's frame with an identity placement.
    flatChildBox.groups[0].children.width = 0;
    // Two levels: the inner group fills the outer group's member box, flipped horizontally.
    SourceDrawing nested = drawing(Anchor::absolute(0, 0, 100, 100));
    nested.localFrame = SourceDrawing::Frame{0, 0, 10, 10};
    // The outermost group comes first. Its box of 10 by 10 is stretched to the 100 by 100 anchor
    // after the inner group has mirrored the member.
    nested.groups = {{{0, 0, 1, 1}, {0, 0, 10, 10}, 0, false, false},
                     {{0, 0, 10, 10}, {0, 0, 10, 10}, 0, true, false}};
    const SourceDrawing drawings[] = {member, flatChildBox, nested};

    const ExcelScene scene = drawn.of(drawings);
    ASSERT_EQ(scene.shapes.size(), 3U);
    const excelmodel::ExcelSceneShape &turned = scene.shapes[0];
    // The rectangle stays in the member's own coordinates, and the placement takes it to the
    // sheet. The two must be used together.
    expectRect(turned.rect, {10, 20, 20, 10});
    // The child box's corner lands on the group's top-left corner, then turns clockwise.
    expectPoint(turned.placement.apply({10, 20}), {175, 75});
    // The far corner of the child box is scaled by 0.5 to 200, 150, which is 50, 25 from the
    // centre. The clockwise quarter turn makes that -25, 50 and so 125, 175. The middle of the box
    // stays on the centre.
    expectPoint(turned.placement.apply({210, 120}), {125, 175});
    expectPoint(turned.placement.apply({110, 70}), {150, 125});

    expectRect(scene.shapes[1].rect, {100, 100, 100, 50});
    EXPECT_EQ(scene.shapes[1].placement, excelmodel::ExcelTransform::identity());

    // The mirroring turns the left corner 0, 0 into 10, 0, and the outer group scales it by 10 to
    // 100, 0.
    expectPoint(scene.shapes[2].placement.apply({0, 0}), {100, 0});
    expectPoint(scene.shapes[2].placement.apply({10, 10}), {0, 100});
}

TEST(ShapeLayout, SourceDrawingsKeepTheirLookAndHideModelShapes) {
    // This shape would be laid out if no source drawings were given.
    Drawn drawn([](Sheet &sheet) { sheet.shapes.write().push_back(zedaridev::Shape({"cloud"})); });
    // From the start of column 2, row 2 to the start of column 4, row 6: two columns by four rows.
    SourceDrawing styled = drawing(Anchor::cells({2, 2, 0, 0}, {4, 6, 0, 0}));
    styled.geometry = "wedgeRectCallout";
    styled.rotation = 30;
    styled.flipV = true;
    styled.fill = zedaridev::Color::rgb("FF00FF00");
    styled.outline = zedaridev::Shape::Outline{zedaridev::Color::rgb("FFFF0000"), 2};
    styled.dash = "sysDash";
    styled.head = "triangle";
    styled.text = "AB";
    zedaridev::Font bold;
    bold.bold = true;
    bold.size = 14;
    // The first run is bold at 14 points and the second has a default font, so it is clear whether
    // a run's font leaks into the other and which of them the shape as a whole reports.
    styled.runs = {{"A", bold}, {"B", zedaridev::Font()}};
    styled.horizontal = "ctr";
    styled.vertical = "b";
    styled.insets = {1, 2, 3, 4};
    // The fill colour is set as well. Both are passed on side by side, and neither replaces the
    // other.
    styled.gradient = {{0, zedaridev::Color::rgb("FF000000")},
                       {1, zedaridev::Color::rgb("FFFFFFFF")}};
    styled.gradientAngle = 45;
    styled.diagnostic = "Shape 'Callout' is displayed with an approximate outline.";
    const SourceDrawing drawings[] = {styled};

    const ExcelScene scene = drawn.of(drawings);
    ASSERT_EQ(scene.shapes.size(), 1U) << "the model's cloud is not laid out";
    const excelmodel::ExcelSceneShape &shape = scene.shapes[0];
    expectRect(shape.rect, {columnWidth, rowHeight, 2 * columnWidth, 4 * rowHeight});
    EXPECT_EQ(shape.geometry, "wedgeRectCallout");
    EXPECT_EQ(shape.rotation, 30);
    EXPECT_TRUE(shape.flipV);
    EXPECT_FALSE(shape.flipH);
    // Source colours go through the same resolution as cell colours, which drops the leading alpha
    // digits.
    EXPECT_EQ(shape.fill, ExcelColor::fromHex("00FF00"));
    EXPECT_EQ(shape.outline.width, 2);
    EXPECT_EQ(shape.outline.color, ExcelColor::fromHex("FF0000"));
    EXPECT_TRUE(shape.outline.dash.empty()) << "a system dash is drawn solid";
    EXPECT_FALSE(shape.outline.doubleLine);
    EXPECT_EQ(shape.head, "triangle");
    EXPECT_EQ(shape.tail, "");
    EXPECT_EQ(shape.text, "AB");
    // The font of the whole shape agrees with that of the first run.
    EXPECT_TRUE(shape.font.bold);
    EXPECT_EQ(shape.font.size, 14);
    ASSERT_EQ(shape.runs.size(), 2U);
    EXPECT_FALSE(shape.runs[1].font.bold);
    EXPECT_EQ(shape.horizontal, excelmodel::ExcelHorizontalAlignment::center);
    EXPECT_EQ(shape.vertical, excelmodel::ExcelVerticalAlignment::bottom);
    EXPECT_EQ(shape.insets, (std::vector<double>{1, 2, 3, 4}));
    const auto *gradient = shape.gradient.asGradient();
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->angle, 45);
    EXPECT_FALSE(gradient->radial);
    ASSERT_EQ(gradient->stops.size(), 2U);
    EXPECT_EQ(gradient->stops[1].color, ExcelColor::white());
    // The drawing's own diagnostic is passed on unchanged, and nothing is added for the hidden
    // model shape.
    EXPECT_EQ(scene.diagnostics, (std::vector<std::string>{*styled.diagnostic}));
}

// Outlines as the drawing part states them, read and laid out: a text box written by
// XlsxWriter keeps its grey line of 0.75 points (white shaded by half), a stated line its
// width, colour and dash, and "no line", in the shape or through a style reference of index 0,
// leaves none.
TEST(ShapeLayout, TextBoxAndShapeOutlinesFromTheirLines) {
    // The properties and the style are XML fragments put into the shape below. The colour is left
    // out where no line is drawn.
    struct Case {
        std::string_view name;
        std::string properties;
        std::string style;
        double width;
        std::optional<ExcelColor> color;
        std::vector<double> dash;
    };
    // Index 0 in a line reference means no line. Together with a line stated in the shape it shows
    // that the shape's own line wins over the style.
    const std::string zeroStyle =
        "<xdr:style><a:lnRef idx=\"0\"><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:lnRef>"
        "<a:fillRef idx=\"0\"><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:fillRef><a:fontRef "
        "idx=\"minor\"><a:schemeClr val=\"dk1\"/></a:fontRef></xdr:style>";
    const std::string accentStyle = "<xdr:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"/>"
                                    "</a:lnRef></xdr:style>";
    // Names a colour in spite of index 0. The colour alone must not bring the line back.
    const std::string zeroAccentStyle =
        "<xdr:style><a:lnRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:lnRef></xdr:style>";
    // Line widths are in EMU, 12,700 to the point: 9525 gives 0.75 and 25400 gives 2. An explicit
    // noFill removes a line that the style would draw.
    const Case cases[] = {
        {"XlsxWriter text box",
         "<a:solidFill><a:schemeClr val=\"lt1\"/></a:solidFill><a:ln w=\"9525\" cmpd=\"sng\">"
         "<a:solidFill><a:schemeClr val=\"lt1\"><a:shade val=\"50000\"/></a:schemeClr>"
         "</a:solidFill></a:ln>",
         zeroStyle,
         0.75,
         ExcelColor::fromHex("BCBCBC"),
         {}},
        {"dashed red line",
         "<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
         "<a:prstDash val=\"dash\"/></a:ln>",
         zeroStyle,
         2,
         ExcelColor::fromHex("FF0000"),
         {4, 3}},
        {"style line", "", accentStyle, 0.75, ExcelColor::fromHex("4472C4"), {}},
        {"no line over the style's",
         "<a:ln w=\"9525\"><a:noFill/></a:ln>",
         accentStyle,
         0,
         std::nullopt,
         {}},
        {"style line of index 0", "", zeroAccentStyle, 0, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fragment follows the order of a drawing part: properties, then style, then text. It
        // carries no namespace declarations, so the reader has to go by the prefixed names.
        const std::string xml =
            "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"TextBox 1\"/><xdr:cNvSpPr "
            "txBox=\"1\"/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"rect\"/>"
            + c.properties + "</xdr:spPr>" + c.style
            + "<xdr:txBody><a:bodyPr anchor=\"t\"/><a:p><a:r><a:t>Text</a:t></a:r></a:p>"
              "</xdr:txBody></xdr:sp>";
        const excelengine::PreservingXML tree(zedaridev::ByteBuffer::copyOf(xml));
        const SourceDrawing drawings[] = {excelengine::readSourceShape(
            tree.root.child(0), Anchor::cells({5, 9, 0, 0}, {8, 15, 0, 0}))};
        // The temporary helper and its workbook are gone after this statement; the checks below
        // use nothing but the scene.
        const ExcelScene scene = Drawn(noSheetContent).of(drawings);
        ASSERT_EQ(scene.shapes.size(), 1U);
        const excelmodel::ExcelBorderSide &outline = scene.shapes[0].outline;
        // The preset geometry is a rectangle. The txBox mark in the XML is what turns it into a
        // text box.
        EXPECT_EQ(scene.shapes[0].geometry, "textBox");
        EXPECT_EQ(outline.width, c.width);
        if (c.color) {
            // Shading gives fractions that need not fall on a whole step of 1/255. Half a step of
            // tolerance accepts what rounds to the same byte.
            EXPECT_NEAR(outline.color.red, c.color->red, 0.5 / 255);
            EXPECT_NEAR(outline.color.green, c.color->green, 0.5 / 255);
            EXPECT_NEAR(outline.color.blue, c.color->blue, 0.5 / 255);
        }
        EXPECT_EQ(outline.dash, c.dash);
    }
}

TEST(ShapeLayout, DashNamesAlignmentAndOverflowTexts) {
    struct Case {
        std::string_view dash;
        std::vector<double> pattern;
        std::string_view horizontal;
        excelmodel::ExcelHorizontalAlignment alignment;
        std::string_view vertical;
        excelmodel::ExcelVerticalAlignment anchoring;
        std::string_view overflow;
        bool clips;
    };
    using H = excelmodel::ExcelHorizontalAlignment;
    using V = excelmodel::ExcelVerticalAlignment;
    // The names are compared exactly, so Dash, B and Clip count as unknown. Unknown texts mean a
    // solid line, left, top and no clipping; the long dash and dist also end up in these defaults.
    // Both clip and ellipsis cut the text.
    const Case cases[] = {
        {"dash", {4, 3}, "r", H::right, "ctr", V::center, "clip", true},
        {"dot", {1, 2}, "just", H::justified, "t", V::top, "ellipsis", true},
        {"dashDot", {4, 2, 1, 2}, "l", H::left, "b", V::bottom, "overflow", false},
        {"lgDashDotDot", {}, "dist", H::left, "B", V::top, "Clip", false},
        {"Dash", {}, "", H::left, "", V::top, "", false},
    };
    Drawn drawn(noSheetContent);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dash);
        SourceDrawing line = drawing(Anchor::absolute(10, 10, 50, 50));
        line.dash = c.dash;
        line.horizontal = c.horizontal;
        line.vertical = c.vertical;
        line.verticalOverflow = c.overflow;
        const ExcelScene scene = drawn.of({&line, 1});
        ASSERT_EQ(scene.shapes.size(), 1U);
        // The dash pattern is resolved even though the drawing has no outline; the width of 0 is
        // what keeps the line from being drawn.
        EXPECT_EQ(scene.shapes[0].outline.dash, c.pattern);
        EXPECT_EQ(scene.shapes[0].outline.width, 0) << "no outline";
        EXPECT_EQ(scene.shapes[0].horizontal, c.alignment);
        EXPECT_EQ(scene.shapes[0].vertical, c.anchoring);
        EXPECT_EQ(scene.shapes[0].clipsTextVertically, c.clips);
        EXPECT_TRUE(scene.shapes[0].gradient.isNone());
    }
}

TEST(ShapeLayout, VisibilityAllowsForRotationAndSkipsFramesThatAreNotFinite) {
    Drawn drawn(noSheetContent);
    const Rect clip{0, 0, 600, 600};
    // 100 wide, 40 short of the clip: the 50-point allowance for rotation reaches into it.
    const SourceDrawing near = drawing(Anchor::absolute(640, 0, 100, 20));
    // Starts 20 points further out. The same allowance reaches back to 610, still outside the clip
    // that ends at 600.
    const SourceDrawing far = drawing(Anchor::absolute(660, 0, 100, 20));
    const SourceDrawing endless = drawing(Anchor::absolute(0, 0, infinity, 20));
    // These sizes are finite themselves, but the drawing must be left out all the same.
    const SourceDrawing huge = drawing(Anchor::absolute(0, 0, 1e308, 1e308));
    SourceDrawing badGroup = drawing(Anchor::absolute(0, 0, 100, 100));
    badGroup.localFrame = SourceDrawing::Frame{0, 0, 10, 10};
    // A tiny child box and a NaN angle give a placement that cannot be used. The anchor itself is
    // ordinary and inside the clip, so the group is the reason for leaving the drawing out.
    badGroup.groups = {{{0, 0, 1, 1}, {0, 0, 1e-300, 1e-300}, nan, false, false}};
    const SourceDrawing drawings[] = {near, far, endless, huge, badGroup};
    const ExcelScene scene = drawn.of(clip, drawings);
    ASSERT_EQ(scene.shapes.size(), 1U);
    expectRect(scene.shapes[0].rect, {640, 0, 100, 20});
}

TEST(ShapeLayout, ModelShapesWithExactOrApproximateOutlines) {
    Drawn drawn([](Sheet &sheet) {
        // The outline of a cloud is only approximated, which is what brings up the note. The name
        // serves as the label there.
        zedaridev::Shape named({"cloud"}, "Hello");
        named.name = "Thought";
        named.fill = zedaridev::Color::rgb("FF0000FF");
        named.outline = zedaridev::Shape::Outline{zedaridev::Color::rgb("FF00FF00"), 1.5};
        // The cell is given as row 2, column 3. A shape has no pixel size of its own, so its
        // original size comes out as one cell, 48 by 15.
        named.setAnchor(
            zedaridev::SheetImage::Anchor::cell({2, 3}, zedaridev::SheetImage::Sizing::original()));
        sheet.shapes.write().push_back(named);
        zedaridev::Shape unnamed({"cloud"});
        unnamed.setAnchor(zedaridev::SheetImage::Anchor::absolute({{10, 10}, 30, 30}));
        sheet.shapes.write().push_back(unnamed);
        // Has no anchor. Unlike a chart in that state, it is still drawn, in the first cell of the
        // sheet, and its arrow needs no note.
        sheet.shapes.write().push_back(zedaridev::Shape(zedaridev::Shape::Geometry::rightArrow()));
        zedaridev::Shape outside(zedaridev::Shape::Geometry::ellipse());
        // Row 0 lies outside the sheet, so this shape is skipped and three of the four remain.
        outside.setAnchor(
            zedaridev::SheetImage::Anchor::cell({0, 3}, zedaridev::SheetImage::Sizing::original()));
        sheet.shapes.write().push_back(outside);
    });
    const ExcelScene scene = drawn.of();
    ASSERT_EQ(scene.shapes.size(), 3U);
    const excelmodel::ExcelSceneShape &cloud = scene.shapes[0];
    expectRect(cloud.rect, {2 * columnWidth, rowHeight, columnWidth, rowHeight});
    EXPECT_EQ(cloud.geometry, "cloud");
    EXPECT_EQ(cloud.text, "Hello");
    EXPECT_EQ(cloud.fill, ExcelColor::fromHex("0000FF"));
    EXPECT_EQ(cloud.outline.width, 1.5);
    EXPECT_EQ(cloud.outline.color, ExcelColor::fromHex("00FF00"));
    // The shape sets no text properties, so these are the defaults for model shapes: Calibri,
    // centred, with insets of 5 and 3 points and no line end.
    EXPECT_EQ(cloud.font.name, "Calibri");
    EXPECT_EQ(cloud.horizontal, excelmodel::ExcelHorizontalAlignment::center);
    EXPECT_EQ(cloud.insets, (std::vector<double>{5, 3, 5, 3}));
    EXPECT_EQ(cloud.head, "none");

    expectRect(scene.shapes[1].rect, {10, 10, 30, 30});
    EXPECT_EQ(scene.shapes[1].text, "");
    // A shape without a fill leaves it empty instead of getting a default colour, and a missing
    // outline has width 0.
    EXPECT_FALSE(scene.shapes[1].fill);
    EXPECT_EQ(scene.shapes[1].outline.width, 0);
    EXPECT_EQ(scene.shapes[2].geometry, "rightArrow");
    expectRect(scene.shapes[2].rect, {0, 0, columnWidth, rowHeight});
    // A shape without a name is labelled by its geometry, which is why the second note speaks of
    // 'cloud'.
    EXPECT_EQ(scene.diagnostics,
              (std::vector<std::string>{
                  "Shape 'Thought' is displayed with an approximate outline; source geometry is "
                  "preserved.",
                  "Shape 'cloud' is displayed with an approximate outline; source geometry is "
                  "preserved."}));
}

} // namespace drawinglayouttest
