#include "Tavelle/app/PictureOverlay.h"

#include "Tavelle/app/tests/support/Appearance.h"
#include "Tavelle/app/tests/support/PanelGolden.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::PictureOverlay;
using Rect = PictureOverlay::Rect;
using Point = PictureOverlay::Point;
using Segment = PictureOverlay::Segment;

/// A 100 × 100 view box holding one element: a move, a cubic and a line.
excelengine::SVGGraphic overlayTestSVG() {
    return excelengine::SVGGraphic::parse(zedaridev::ByteBuffer::copyOf(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
        "<path fill='none' stroke='black' d='M10 50 C20 20 40 20 50 50 L90 50'/></svg>"));
}

/// An overlay 1200 × 900 over a picture at (20, 20) of 200 × 100 sheet points, recording what
/// its closures receive.
struct OverlayProbe {
    std::vector<Rect> previews;
    std::vector<Rect> commits;
    std::vector<std::vector<Segment>> previewedSegments;
    std::vector<std::vector<Segment>> committedSegments;
    PictureOverlay overlay;

    explicit OverlayProbe(double zoom, bool pathEditing = false, bool keepsAspect = false,
                          Rect rect = {20, 20, 200, 100}) {
        PictureOverlay::Inputs inputs;
        inputs.picture.name = "Logo";
        inputs.picture.svg = overlayTestSVG();
        inputs.rect = rect;
        inputs.zoom = zoom;
        inputs.keepsAspect = keepsAspect;
        inputs.pathEditing = pathEditing;
        inputs.selectedElement = 0;
        inputs.preview = [this](Rect r) { previews.push_back(r); };
        inputs.commit = [this](Rect r) { commits.push_back(r); };
        inputs.previewSegments = [this](std::vector<Segment> s, int index) {
            EXPECT_EQ(index, 0);
            previewedSegments.push_back(std::move(s));
        };
        inputs.commitSegments = [this](std::vector<Segment> s, int index) {
            EXPECT_EQ(index, 0);
            committedSegments.push_back(std::move(s));
        };
        overlay.setInputs(std::move(inputs));
        overlay.resize(1200, 900);
    }

    bool send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, overlay.mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&overlay, &event);
        return event.isAccepted();
    }

    /// Presses at `from` (screen points), moves in two steps and releases at `to`.
    bool drag(QPointF from, QPointF to) {
        const bool taken = send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        return taken;
    }
};

void expectRect(const Rect &got, const Rect &expected) {
    EXPECT_NEAR(got.x, expected.x, 1e-9);
    EXPECT_NEAR(got.y, expected.y, 1e-9);
    EXPECT_NEAR(got.width, expected.width, 1e-9);
    EXPECT_NEAR(got.height, expected.height, 1e-9);
}

TEST(PictureOverlayDrag, FrameAndHandlesAtEachZoom) {
    for (const double zoom : {0.25, 1.0, 2.0, 4.0}) {
        SCOPED_TRACE(zoom);
        {
            // 100 screen points right and 40 down move the picture by those over the zoom.
            OverlayProbe probe(zoom);
            const QPointF inside = probe.overlay.screenPoint({120, 70});
            ASSERT_TRUE(probe.drag(inside, inside + QPointF(100, 40)));
            ASSERT_EQ(probe.commits.size(), 1U);
            ASSERT_EQ(probe.previews.size(), 2U);
            expectRect(probe.previews[0], {20 + 50 / zoom, 20 + 20 / zoom, 200, 100});
            expectRect(probe.commits[0], {20 + 100 / zoom, 20 + 40 / zoom, 200, 100});
        }
        {
            // The bottom-right handle, grabbed 15 screen points off its corner (inside the
            // 44-point hit square at every zoom), keeping the aspect ratio.
            OverlayProbe probe(zoom, /*pathEditing=*/false, /*keepsAspect=*/true);
            const QPointF corner = probe.overlay.screenPoint({220, 120}) + QPointF(15, 15);
            ASSERT_TRUE(probe.drag(corner, corner + QPointF(50 * zoom, 5 * zoom)));
            ASSERT_EQ(probe.commits.size(), 1U);
            expectRect(probe.commits[0], {20, 20, 250, 125});
        }
        {
            // The top-left handle dragged past the opposite corner.
            OverlayProbe probe(zoom);
            const QPointF corner = probe.overlay.screenPoint({20, 20});
            ASSERT_TRUE(probe.drag(corner, corner + QPointF(400 * zoom, 400 * zoom)));
            ASSERT_EQ(probe.commits.size(), 1U);
            expectRect(probe.commits[0], {216, 116, 4, 4});
        }
    }
}

TEST(PictureOverlayDrag, ShortMovesAndOtherPlacesAreNotDrags) {
    OverlayProbe probe(1);
    // Under the frame's three-point minimum: a click, nothing reported.
    const QPointF inside = probe.overlay.screenPoint({120, 70});
    EXPECT_TRUE(probe.drag(inside, inside + QPointF(2, 0)));
    EXPECT_TRUE(probe.previews.empty());
    EXPECT_TRUE(probe.commits.empty());
    // Away from the picture the press goes on to the sheet beneath.
    EXPECT_FALSE(probe.drag(probe.overlay.screenPoint({400, 400}), {600, 600}));
    EXPECT_TRUE(probe.commits.empty());
}

TEST(PictureOverlayDrag, PathEditingDragsNodesNotTheFrame) {
    for (const double zoom : {0.25, 1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        // The 100-unit view box is fitted into an 800 × 400 frame at scale 4, 200 points in, so
        // the nodes stand apart even at the smallest zoom.
        OverlayProbe probe(zoom, /*pathEditing=*/true, /*keepsAspect=*/false, {20, 20, 800, 400});
        // Inside the picture but on no node: not taken, so the window can pick an element.
        EXPECT_FALSE(probe.drag(probe.overlay.screenPoint({700, 400}), {900, 800}));
        EXPECT_TRUE(probe.previews.empty());
        EXPECT_TRUE(probe.commits.empty());

        // The cubic's end anchor (50, 50) shows at (420, 220); dragging it 10 sheet points
        // right moves it 2.5 units and carries the cubic's second control point along.
        const QPointF anchor = probe.overlay.screenPoint({420, 220});
        ASSERT_TRUE(probe.drag(anchor, anchor + QPointF(10 * zoom, 0)));
        ASSERT_EQ(probe.committedSegments.size(), 1U);
        const std::vector<Segment> expected{Segment::move({10, 50}),
                                            Segment::cubic({20, 20}, {42.5, 20}, {52.5, 50}),
                                            Segment::line({90, 50})};
        EXPECT_EQ(probe.committedSegments[0], expected);
        EXPECT_FALSE(probe.previewedSegments.empty());
        // A handle's place does not resize while path editing.
        EXPECT_FALSE(probe.drag(probe.overlay.screenPoint({820, 420}), {1000, 800}));
        EXPECT_TRUE(probe.commits.empty());
    }
}

TEST(PictureOverlayDrag, NodeDragStartsFromTheOutlineAtPress) {
    // The window redraws with each preview; the drag must keep measuring from its start.
    OverlayProbe probe(1, /*pathEditing=*/true);
    const QPointF control = probe.overlay.screenPoint({90, 40}); // first control point (20, 20)
    ASSERT_TRUE(probe.send(QEvent::MouseButtonPress, control, Qt::LeftButton));
    probe.send(QEvent::MouseMove, control + QPointF(5, 0), Qt::LeftButton);
    ASSERT_EQ(probe.previewedSegments.size(), 1U);
    PictureOverlay::Inputs redrawn = probe.overlay.inputs();
    redrawn.picture.svg->elements[0].segments = probe.previewedSegments.back();
    probe.overlay.setInputs(std::move(redrawn));
    probe.send(QEvent::MouseMove, control + QPointF(8, 0), Qt::LeftButton);
    probe.send(QEvent::MouseButtonRelease, control + QPointF(8, 0), Qt::NoButton);
    ASSERT_EQ(probe.committedSegments.size(), 1U);
    EXPECT_EQ(probe.committedSegments[0][1], Segment::cubic({28, 20}, {40, 20}, {50, 50}));
}

/// The overlay's elements as assistive technologies list them: role, name and screen frame.
struct SeenElement {
    QAccessible::Role role;
    QString name;
    QRect frame;
};

std::vector<SeenElement> seenElements(PictureOverlay &overlay) {
    QAccessibleInterface *layer = QAccessible::queryAccessibleInterface(&overlay);
    std::vector<SeenElement> seen;
    for (int i = 0; i < layer->childCount(); ++i) {
        QAccessibleInterface *element = layer->child(i);
        EXPECT_EQ(layer->indexOfChild(element), i);
        EXPECT_EQ(element->parent(), layer);
        seen.push_back({element->role(), element->text(QAccessible::Name), element->rect()});
    }
    return seen;
}

/// The square of `side` screen points centred on a sheet point, on the screen.
QRect squareOn(const PictureOverlay &overlay, Point sheetPoint, double side) {
    const QPointF centre = overlay.mapToGlobal(overlay.screenPoint(sheetPoint));
    return QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)).toAlignedRect();
}

TEST(PictureOverlayAccessibility, FrameAndHandlesAtEachZoom) {
    // The zoom is in screen pixels per sheet point: at a point scale of 4/3 the user's zoom 1
    // is 4/3 of them, and handles grow by 4/3 too.
    const struct {
        double zoom, pointScale;
    } cases[] = {{0.25, 1}, {1, 1}, {4, 1}, {4.0 / 3, 4.0 / 3}, {1.0 / 3, 4.0 / 3}};
    for (const auto &[zoom, pointScale] : cases) {
        SCOPED_TRACE(std::to_string(zoom) + " at point scale " + std::to_string(pointScale));
        OverlayProbe probe(zoom);
        PictureOverlay::Inputs scaled = probe.overlay.inputs();
        scaled.pointScale = pointScale;
        probe.overlay.setInputs(std::move(scaled));
        const std::vector<SeenElement> seen = seenElements(probe.overlay);
        ASSERT_EQ(seen.size(), 5U);
        EXPECT_EQ(seen[0].role, QAccessible::Graphic);
        EXPECT_EQ(seen[0].name, QStringLiteral("Logo"));
        EXPECT_EQ(seen[0].frame,
                  QRectF(probe.overlay.mapToGlobal(probe.overlay.screenPoint({20, 20})),
                         QSizeF(200 * zoom, 100 * zoom))
                      .toAlignedRect());
        // Handles take drags 44 points wide at every zoom.
        const Point corners[] = {{20, 20}, {220, 20}, {20, 120}, {220, 120}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(seen[i + 1].role, QAccessible::Grip);
            EXPECT_EQ(seen[i + 1].name, QStringLiteral("Resize Picture"));
            EXPECT_EQ(seen[i + 1].frame, squareOn(probe.overlay, corners[i], 44 * pointScale));
        }
    }

    OverlayProbe probe(1);
    QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(&probe.overlay)->child(0);
    EXPECT_TRUE(picture->state().selected);
    EXPECT_EQ(picture->text(QAccessible::UserText), QStringLiteral("selected-picture"));
    PictureOverlay::Inputs unnamed = probe.overlay.inputs();
    unnamed.picture.name.clear();
    probe.overlay.setInputs(std::move(unnamed));
    EXPECT_EQ(picture->text(QAccessible::Name), QStringLiteral("Picture"));
}

TEST(PictureOverlayAccessibility, NodesWhilePathEditingAndTheTopmostAtAPoint) {
    OverlayProbe probe(1, /*pathEditing=*/true, /*keepsAspect=*/false, {20, 20, 800, 400});
    const std::vector<SeenElement> seen = seenElements(probe.overlay);
    // The frame, then move (10, 50), the cubic's two control points and end, the line's end;
    // no handles.
    ASSERT_EQ(seen.size(), 6U);
    EXPECT_EQ(seen[0].name, QStringLiteral("Logo"));
    const char *names[] = {"Anchor Point", "Control Point", "Control Point", "Anchor Point",
                           "Anchor Point"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i + 1].role, QAccessible::Grip);
        EXPECT_EQ(seen[i + 1].name, QString::fromLatin1(names[i]));
    }
    // The view box is fitted at scale 4, 200 points in: the cubic's end (50, 50) lies at
    // (420, 220), with a node square 34 points wide.
    EXPECT_EQ(seen[4].frame, squareOn(probe.overlay, {420, 220}, 34));

    QAccessibleInterface *layer = QAccessible::queryAccessibleInterface(&probe.overlay);
    const QPoint onEnd = probe.overlay.mapToGlobal(probe.overlay.screenPoint({420, 220})).toPoint();
    EXPECT_EQ(layer->childAt(onEnd.x(), onEnd.y()), layer->child(4));
    const QPoint inside =
        probe.overlay.mapToGlobal(probe.overlay.screenPoint({700, 400})).toPoint();
    EXPECT_EQ(layer->childAt(inside.x(), inside.y()), layer->child(0));
    const QPoint away = probe.overlay.mapToGlobal(probe.overlay.screenPoint({900, 600})).toPoint();
    EXPECT_EQ(layer->childAt(away.x(), away.y()), nullptr);
}

TEST(PictureOverlayAccessibility, ElementsFollowPreviewsAndGoWhenTheirKindChanges) {
    OverlayProbe probe(1);
    QAccessibleInterface *layer = QAccessible::queryAccessibleInterface(&probe.overlay);
    QAccessibleInterface *handle = layer->child(1);
    const QAccessible::Id handleId = QAccessible::uniqueId(handle);

    // A previewed frame keeps the elements, which report where they now are.
    PictureOverlay::Inputs moved = probe.overlay.inputs();
    moved.rect = {60, 20, 200, 100};
    probe.overlay.setInputs(std::move(moved));
    EXPECT_EQ(layer->child(1), handle);
    EXPECT_EQ(handle->rect(), squareOn(probe.overlay, {60, 20}, 44));

    // Path editing puts nodes where the handles were: the handle elements are dropped.
    PictureOverlay::Inputs editing = probe.overlay.inputs();
    editing.pathEditing = true;
    probe.overlay.setInputs(std::move(editing));
    EXPECT_EQ(QAccessible::accessibleInterface(handleId), nullptr);
    EXPECT_EQ(layer->childCount(), 6);
    EXPECT_EQ(layer->child(1)->text(QAccessible::Name), QStringLiteral("Anchor Point"));

    // No element chosen: only the frame is left.
    PictureOverlay::Inputs none = probe.overlay.inputs();
    none.selectedElement.reset();
    probe.overlay.setInputs(std::move(none));
    EXPECT_EQ(layer->childCount(), 1);
    EXPECT_EQ(layer->child(1), nullptr);
}

TEST(PictureOverlayGolden, FrameAndPathLayer) {
    tavelle::paneltest::GoldenFontScope font;
    struct Case {
        const char *golden;
        double zoom;
        bool pathEditing;
        Rect rect;
    };
    // The same 200 × 100 screen-point frame at three zooms: handles, rings and borders keep
    // their screen size.
    const Case cases[] = {
        {"picture-overlay", 1, false, {20, 20, 200, 100}},
        {"picture-overlay-path-editing", 1, true, {20, 20, 200, 100}},
        {"picture-overlay-zoom-quarter", 0.25, false, {80, 80, 800, 400}},
        {"picture-overlay-zoom-4", 4, false, {5, 5, 50, 25}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        OverlayProbe probe(c.zoom, c.pathEditing, /*keepsAspect=*/false, c.rect);
        tavelle::paneltest::useAppearance(probe.overlay, /*dark=*/false);
        // Shown alone the overlay is a window: give it the window colour beneath.
        probe.overlay.setAutoFillBackground(true);
        tavelle::paneltest::showForGolden(probe.overlay, 260, 160);
        tavelle::paneltest::expectPanelGolden(probe.overlay, c.golden);
    }
}

} // namespace
