/*
 * Drives the picture commands against a window fixture and reads the outcome back from the picture
 * draft, the history's revision and error, and the stored pictures. A preview or a colour change
 * fills the draft and leaves the revision alone, and a commit raises the revision by one and
 * clears the draft. Colour changes are stored after a delay, so those tests advance the fixture's
 * scheduler themselves to step through it. The last two tests need no selection: they pass
 * pictures and a geometry straight to the hit target function and compare rectangles.
 */
#include "Tavelle/commands/PictureCommands.h"

#include "Tavelle/grid/PictureInsertion.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/tests/support/PictureWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using excelengine::SourcePicture;
using tavelle::testsupport::PictureWindow;
using tavelle::testsupport::pngHeader;
using tavelle::testsupport::svgText;
using zedaridev::CellRef;
using zedaridev::Rect;
namespace PictureCommands = tavelle::PictureCommands;
namespace PictureInsertion = tavelle::PictureInsertion;

const std::string twoColours = "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
                               "<rect x=\"10\" width=\"10\" height=\"10\" fill=\"#0000ff\"/>";

/// A window holding one SVG picture of two elements in red and blue at B2, selected.
struct SVGWindow : PictureWindow {
    explicit SVGWindow(const std::string &body = twoColours) {
        // The insertion takes no cell, so this selection is what places the picture and has to
        // come first.
        tavelle::select(state(), CellRef(2, 2), false);
        PictureInsertion::insertSVGPicture(view,
                                           zedaridev::ByteBuffer::copyOf(svgText(40, 20, body)));
    }
    // Reads the stored picture, not the draft, so a colour change that is still waiting does not
    // show here. The colours come in the order of the elements, and at(0) throws when the window
    // holds no picture.
    std::vector<std::string> storedColors() { return pictures().at(0).svg->colors; }
};

/// A window holding one rectangle from Insert Shape at B2, selected.
struct ShapeWindow : PictureWindow {
    ShapeWindow() {
        tavelle::select(state(), CellRef(2, 2), false);
        PictureInsertion::insertShape(view, "rect");
        // previewFrame and commitFrame take no object and act on the selected one, so the shape is
        // selected by its ID before a test uses them.
        PictureCommands::selectPicture(view, shapes().at(0).id);
    }
    std::vector<SourcePicture> shapes() {
        // The draft is left out so that a check after a commit sees the stored shape and cannot
        // pass on a preview alone.
        return tavelle::selectableDrawings(state(), file.document, /*withDraft=*/false);
    }
};

TEST(PictureCommandsFrame, PreviewDraftsAndCommitStoresTheClampedFrame) {
    struct Case {
        const char *name;
        Rect frame;
        Rect expected;
    };
    // Clamping moves a frame and does not crop it: x -30 and y -12 become 0 while the size stays
    // 30 x 15. A width of 0 becomes 1, and a frame already within the limits passes unchanged.
    const Case cases[] = {
        {"dragged past the top-left edge", {-30, -12, 30, 15}, {0, 0, 30, 15}},
        {"resized to zero width", {100, 40, 0, 15}, {100, 40, 1, 15}},
        {"moved", {64, 45, 30, 15}, {64, 45, 30, 15}},
    };
    // A shape moves and resizes as a picture does; its frame is read from the shape's anchor.
    const auto check = [](const Case &c, PictureWindow &window, auto storedObject) {
        SCOPED_TRACE(c.name);
        const std::int64_t revision = window.state().history().revision().peek();
        PictureCommands::previewFrame(window.view, c.frame);
        const auto &draft = window.state().pictureSelection().pictureDraft().peek();
        // The optionals are dereferenced below, so this has to stop on failure. ASSERT_TRUE
        // returns from the lambda only, and the remaining cases still run.
        ASSERT_TRUE(draft && draft->bounds && draft->anchor);
        EXPECT_EQ(*draft->bounds, c.expected);
        EXPECT_EQ(window.state().history().revision().peek(), revision);

        // The commit gets the raw frame again, not the draft's bounds, so it has to clamp for
        // itself.
        PictureCommands::commitFrame(window.view, c.frame);
        EXPECT_FALSE(window.state().history().error().peek());
        EXPECT_FALSE(window.state().pictureSelection().pictureDraft().peek());
        EXPECT_EQ(window.state().history().revision().peek(), revision + 1);
        // storedObject is a callable because the object must be fetched after the commit; a copy
        // taken earlier would hold the old anchor. The frame is worked out from that anchor, hence
        // the tolerance of 0.01 instead of an exact comparison.
        const Rect stored = window.view.geometry().pictureFrame(storedObject());
        EXPECT_NEAR(stored.x, c.expected.x, 0.01);
        EXPECT_NEAR(stored.y, c.expected.y, 0.01);
        EXPECT_NEAR(stored.width, c.expected.width, 0.01);
        EXPECT_NEAR(stored.height, c.expected.height, 0.01);
    };
    for (const Case &c : cases) {
        {
            SCOPED_TRACE("an SVG picture");
            // Each case gets a fresh window, so no case starts from the frame or the revision that
            // another one left.
            SVGWindow window;
            check(c, window, [&] { return window.pictures().at(0); });
        }
        {
            SCOPED_TRACE("a shape");
            ShapeWindow window;
            check(c, window, [&] { return window.shapes().at(0); });
        }
    }
}

TEST(PictureCommandsRecolor, QuickChangesOfOneColourStoreOnlyTheLast) {
    SVGWindow window;
    const std::int64_t revision = window.state().history().revision().peek();
    PictureCommands::changeColor(window.view, window.window, "FF0000", "00FF00");
    // The lookup goes by the colour in the stored SVG and answers with the pending replacement. A
    // colour with no pending change is returned as it is.
    EXPECT_EQ(PictureCommands::displayedColor(window.view.pictures(), "FF0000"), "00FF00");
    EXPECT_EQ(PictureCommands::displayedColor(window.view.pictures(), "0000FF"), "0000FF");
    window.scheduler.advance(400ms);
    // The old colour is still FF0000 and not 00FF00, because the first change has not been stored
    // and the stored SVG still has the red.
    PictureCommands::changeColor(window.view, window.window, "FF0000", "FFFF00");
    // This is 800 ms after the first change but only 400 ms after the second. The last check finds
    // the change stored 600 ms after the second, so each change of the same colour must start the
    // wait again; a wait counted from the first would have ended by now.
    window.scheduler.advance(400ms);
    EXPECT_EQ(window.state().history().revision().peek(), revision);
    // The draft shows the change at once.
    ASSERT_TRUE(window.state().pictureSelection().pictureDraft().peek()
                && window.state().pictureSelection().pictureDraft().peek()->svg);
    EXPECT_EQ(window.state().pictureSelection().pictureDraft().peek()->svg->colors,
              (std::vector<std::string>{"FFFF00", "0000FF"}));

    window.scheduler.advance(200ms);
    // One step for two changes: 00FF00 never reaches the history, so a single undo step covers the
    // whole run of quick changes.
    EXPECT_EQ(window.state().history().revision().peek(), revision + 1);
    EXPECT_EQ(window.storedColors(), (std::vector<std::string>{"FFFF00", "0000FF"}));
    EXPECT_FALSE(window.view.pictures().pendingPictureColor());
    EXPECT_FALSE(window.state().pictureSelection().pictureDraft().peek());
    // The new fallback was stored with the SVG.
    EXPECT_TRUE(window.pictures()[0].image);
}

TEST(PictureCommandsRecolor, AChangeOfAnotherColourFirstStoresThePendingOne) {
    // Before, the second change started again from the stored SVG and the first was lost.
    SVGWindow window;
    const std::int64_t revision = window.state().history().revision().peek();
    PictureCommands::changeColor(window.view, window.window, "FF0000", "00FF00");
    window.scheduler.advance(100ms);
    PictureCommands::changeColor(window.view, window.window, "0000FF", "000000");
    // No time has passed since the second change, so the first was stored by that call itself and
    // not by its own delay.
    EXPECT_EQ(window.state().history().revision().peek(), revision + 1);
    window.scheduler.advance(600ms);
    // The second change still waits its full delay and becomes a revision of its own. It was
    // applied to the SVG that already had 00FF00, which is why both colours survive.
    EXPECT_EQ(window.state().history().revision().peek(), revision + 2);
    EXPECT_EQ(window.storedColors(), (std::vector<std::string>{"00FF00", "000000"}));
}

TEST(PictureCommandsRecolor, NothingIsStoredForADeselectedPictureOrAClosedWindow) {
    {
        SVGWindow window;
        const std::int64_t revision = window.state().history().revision().peek();
        PictureCommands::changeColor(window.view, window.window, "FF0000", "00FF00");
        select(window.state(), CellRef(5, 5), false);
        // Before, the pending pair outlived the selection and another picture showed it.
        PictureCommands::followSelection(window.view);
        // followSelection drops the pending pair once the picture is no longer selected, and the
        // lookup below falls back to the colour it was asked for.
        EXPECT_FALSE(window.view.pictures().pendingPictureColor());
        EXPECT_EQ(PictureCommands::displayedColor(window.view.pictures(), "FF0000"), "FF0000");
        // One second is well past the 600 ms after which the tests above find a change stored, so
        // a wait that was still running would show as a new revision.
        window.scheduler.advance(1s);
        EXPECT_EQ(window.state().history().revision().peek(), revision);
        EXPECT_EQ(window.storedColors(), (std::vector<std::string>{"FF0000", "0000FF"}));
    }
    {
        SVGWindow window;
        const std::int64_t revision = window.state().history().revision().peek();
        PictureCommands::changeColor(window.view, window.window, "FF0000", "00FF00");
        // This is the handle that was given to changeColor. The fixture's state outlives it, so
        // the revision can still be read after the delay has passed.
        window.window.reset();
        window.scheduler.advance(1s);
        EXPECT_EQ(window.state().history().revision().peek(), revision);
    }
    {
        // The same colour twice, and a colour the SVG refuses, change nothing.
        SVGWindow window;
        PictureCommands::changeColor(window.view, window.window, "FF0000", "FF0000");
        EXPECT_FALSE(window.view.pictures().pendingPictureColor());
        PictureCommands::changeColor(window.view, window.window, "FF0000", "not a colour");
        // A refused colour is reported at once, before any delay, and leaves no pending pair that
        // could be stored later.
        EXPECT_TRUE(window.state().history().error().peek());
        EXPECT_FALSE(window.view.pictures().pendingPictureColor());
        window.scheduler.advance(1s);
        EXPECT_EQ(window.storedColors(), (std::vector<std::string>{"FF0000", "0000FF"}));
    }
}

TEST(PictureCommandsPaths, ToggleSelectsTheOnlyElementAndCommitStoresTheOutline) {
    struct Case {
        const char *name;
        std::string body;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"one element", "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/>", 0},
        {"two elements", twoColours, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SVGWindow window(c.body);
        PictureCommands::togglePathEditing(window.view);
        EXPECT_TRUE(window.state().pictureSelection().pathEditing().peek());
        // With a single element there is nothing to choose, so it is selected as index 0. With two
        // the choice stays open until one is picked, and switching path editing off clears it
        // again.
        EXPECT_EQ(window.state().pictureSelection().selectedPathElement().peek(), c.expected);
        PictureCommands::togglePathEditing(window.view);
        EXPECT_FALSE(window.state().pictureSelection().pathEditing().peek());
        EXPECT_EQ(window.state().pictureSelection().selectedPathElement().peek(), std::nullopt);
    }

    using Segment = excelengine::SVGGraphic::Segment;
    const std::vector<Segment> triangle = {Segment::move({0, 0}), Segment::line({10, 0}),
                                           Segment::line({5, 8}), Segment::close()};
    SVGWindow window;
    const std::int64_t revision = window.state().history().revision().peek();
    // The last argument is the index of the element whose outline is replaced, here the red one of
    // the two.
    PictureCommands::previewSegments(window.view, triangle, 0);
    ASSERT_TRUE(window.state().pictureSelection().pictureDraft().peek()
                && window.state().pictureSelection().pictureDraft().peek()->svg);
    // A refused preview leaves the previous one, silently.
    PictureCommands::previewSegments(window.view, {}, 0);
    EXPECT_TRUE(window.state().pictureSelection().pictureDraft().peek()->svg);
    EXPECT_FALSE(window.state().history().error().peek());
    EXPECT_EQ(window.state().history().revision().peek(), revision);

    // Both arguments are wrong here: the outline is empty and the SVG has only elements 0 and 1.
    // Unlike a refused preview, a refused commit sets the error and drops the draft, but it too
    // leaves the revision as it was.
    PictureCommands::commitSegments(window.view, {}, 7);
    EXPECT_FALSE(window.state().pictureSelection().pictureDraft().peek());
    EXPECT_EQ(window.state().history().error().peek(),
              std::optional<std::string>("The edited path is not valid."));
    EXPECT_EQ(window.state().history().revision().peek(), revision);

    PictureCommands::commitSegments(window.view, triangle, 0);
    EXPECT_EQ(window.state().history().revision().peek(), revision + 1);
    EXPECT_EQ(window.pictures()[0].svg->elements[0].segments, triangle);
}

TEST(PictureCommandsSelection, DoneSelectsTheFocusAgainAndGivesTheGridTheKeys) {
    SVGWindow window;
    ASSERT_TRUE(PictureCommands::selectedPicture(window.view));
    PictureCommands::togglePathEditing(window.view);
    const std::int64_t request = window.view.gridFocus().focusRequest();
    PictureCommands::endPictureEditing(window.view);
    EXPECT_FALSE(window.state().pictureSelection().selectedPicture().peek());
    EXPECT_FALSE(window.state().pictureSelection().pathEditing().peek());
    EXPECT_FALSE(PictureCommands::selectedPicture(window.view));
    // Focus is asked for through a counter, so the test compares it with the value read before:
    // ending the editing must raise it exactly once.
    EXPECT_EQ(window.view.gridFocus().focusRequest(), request + 1);

    PictureCommands::selectPicture(window.view, window.pictures()[0].id);
    EXPECT_EQ(PictureCommands::selectedPicture(window.view)->id, window.pictures()[0].id);
    // An ID of another part is another picture.
    window.state().pictureSelection().setSelectedPicture(
        SourcePicture::ID{"xl/drawings/drawing9.xml", 0});
    EXPECT_FALSE(PictureCommands::selectedPicture(window.view));
}

TEST(PictureCommandsLayer, HitTargetsLeaveOutTheSelectedAndTheInvisible) {
    PictureWindow window;
    const excellayout::SheetGeometry geometry = window.view.geometry();
    const auto picture = [](std::int64_t index, std::string name, double x, double width) {
        SourcePicture result;
        result.id = {"xl/drawings/drawing1.xml", index};
        result.name = std::move(name);
        result.anchor = excelengine::SourceDrawing::Anchor::absolute(x, 10, width, 20);
        return result;
    };
    // Pictures 4 and 5 share the same place and size, so only the ID passed as selected can tell
    // which one to leave out. Picture 6 starts at 5000, beyond the visible width of 1000.
    const std::vector<SourcePicture> pictures = {
        picture(3, "", 10, 0.2), picture(4, "Logo", 20, 30), picture(5, "Selected", 20, 30),
        picture(6, "Far right", 5000, 30)};
    const auto targets =
        PictureCommands::pictureHitTargets(pictures, geometry, {0, 0, 1000, 600}, {52, 32},
                                           SourcePicture::ID{"xl/drawings/drawing1.xml", 5});
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].label, "Picture");
    EXPECT_EQ(targets[0].identifier, "picture-3");
    // The origin is added to the sheet position: 10 + 52 = 62 and 10 + 32 = 42. The width of 0.2
    // is raised to 1 so that a very thin picture keeps a target.
    EXPECT_EQ(targets[0].rect, (Rect{62, 42, 1, 20}));
    EXPECT_EQ(targets[1].label, "Logo");
    EXPECT_EQ(targets[1].identifier, "picture-4");
    EXPECT_EQ(targets[1].rect, (Rect{72, 42, 30, 20}));
}

TEST(PictureCommandsLayer, HitTargetsOverFrozenPanesStayWithThem) {
    // Before the fix every target followed the scroll, so one over the frozen rows or columns
    // sat away from its picture, or was left out as scrolled away.
    PictureWindow window;
    const excellayout::SheetGeometry geometry = window.view.geometry();
    const auto split = tavelle::frozenSplit(geometry, CellRef(3, 3), false);
    ASSERT_TRUE(split);
    const double w = split->width, h = split->height;
    // The cases rely on these bounds. Pictures at 5 end at 15 and must lie inside the frozen part,
    // and those at 400 and 500 must lie outside it. The last case ends at 110 + h, which stays
    // above the scroll position of 300 only while h is below 190.
    ASSERT_GT(w, 20);
    ASSERT_GT(h, 20);
    ASSERT_LT(w, 390);
    ASSERT_LT(h, 190);
    // Scrolled to (200, 300) at zoom 1: the sheet's corner lies left of and above the headers.
    const Rect visible{200, 300, 1000, 600};
    // A body picture at (400, 500) lands at 400 - 148 = 252 and 500 - 268 = 232. One in the frozen
    // corner ignores the scroll and lands at 5 + 52 = 57 and 5 + 32 = 37; in the frozen rows or
    // columns only one axis scrolls.
    const zedaridev::Point origin{52 - 200, 32 - 300};
    const struct {
        std::string_view name;
        double x, y;
        std::optional<Rect> target;
    } cases[] = {
        {"in the frozen corner", 5, 5, Rect{57, 37, 10, 10}},
        {"in the frozen rows", 400, 5, Rect{252, 37, 10, 10}},
        {"in the frozen columns", 5, 500, Rect{57, 232, 10, 10}},
        {"in the body", 400, 500, Rect{252, 232, 10, 10}},
        {"in the frozen rows, scrolled away", 2000, 5, std::nullopt},
        {"in the frozen columns, scrolled away", 5, 1500, std::nullopt},
        {"in the body, scrolled away", 400, 100 + h, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SourcePicture picture;
        picture.id = {"xl/drawings/drawing1.xml", 1};
        picture.anchor = excelengine::SourceDrawing::Anchor::absolute(c.x, c.y, 10, 10);
        // The empty argument means that no picture is selected, so a missing target can only come
        // from scrolling.
        const auto targets =
            PictureCommands::pictureHitTargets({picture}, geometry, visible, origin, {}, split);
        ASSERT_EQ(targets.size(), c.target ? 1u : 0u);
        if (c.target) {
            EXPECT_EQ(targets[0].rect, *c.target);
        }
    }
    // Without a split the corner's picture scrolls away with the body.
    SourcePicture corner;
    corner.anchor = excelengine::SourceDrawing::Anchor::absolute(5, 5, 10, 10);
    EXPECT_TRUE(
        PictureCommands::pictureHitTargets({corner}, geometry, visible, origin, {}).empty());
}

} // namespace
