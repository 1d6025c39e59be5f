/*
 * Takes picture edits from preview to stored change. Previews only write a draft into the picture
 * selection state; commits drop that draft and hand the result to the editor's own edit functions,
 * working from the stored picture, which is looked up by its ID. A recolour sits between the two:
 * a draft, a record of the pending colour and a cancel function wait together until a scheduled
 * task, a change of another colour or a different selection ends them. Selecting the focused cell
 * is the way out of picture editing. The click areas are computed separately, from arguments
 * alone.
 */
#include "Tavelle/commands/PictureCommands.h"

#include "Tavelle/grid/PictureInsertion.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/Scheduler.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <QCoreApplication>

#include <algorithm>

namespace tavelle::PictureCommands {

namespace {

using excelengine::SourcePicture;
using excelengine::SVGGraphic;

zedaridev::CanvasRect canvasRect(const Rect &rect) {
    return {{rect.x, rect.y}, rect.width, rect.height};
}

/// The anchor of `picture`'s kind that places it at the clamped `frame`.
excelengine::SourceDrawing::Anchor anchorFor(WorkbookViewState &view, const SourcePicture &picture,
                                             const Rect &frame) {
    return view.geometry().pictureAnchor(frame, picture.anchor);
}

/// Stores a recoloured or path-edited SVG with a PNG fallback at the picture's frame. The draft
/// goes whatever happens.
void commitSVG(WorkbookViewState &view, const SourcePicture &picture, const SVGGraphic &svg) {
    EditorState &state = view.state();
    const Rect frame = view.geometry().pictureFrame(picture);
    zedaridev::ByteBuffer png;
    try {
        // The fallback is rendered before anything is stored, so a graphic that cannot be rendered
        // leaves the document as it was and only sets the error.
        png = PictureInsertion::renderPictureFallback(svg, frame.width, frame.height);
    } catch (const std::exception &refusal) {
        state.pictureSelection().setPictureDraft(std::nullopt);
        state.history().setError(localizedErrorSentence(refusal));
        return;
    }
    state.pictureSelection().setPictureDraft(std::nullopt);
    performPictureReplace(state, view.file(), state.sheetSelection().sheetIndex().peek(),
                          picture.id, svg, png);
}

/// Stores the pending recolour now: its task is cancelled and the drafted SVG committed.
void commitPendingColor(WorkbookViewState &view) {
    // What is kept under this name is a function that cancels the scheduled task, not one that
    // commits. Calling it sets the flag that makes the task return early.
    if (view.pictures().pictureColorCommit())
        view.pictures().pictureColorCommit()();
    view.pictures().setPictureColorCommit(nullptr);
    // This is a copy, because the next line clears the stored record.
    const auto pending = view.pictures().pendingPictureColor();
    view.pictures().setPendingPictureColor(std::nullopt);
    const auto &draft = view.state().pictureSelection().pictureDraft().peek();
    // Nothing is stored unless the draft still holds an SVG of the very picture the colour was
    // pending for.
    if (!pending || !draft || !draft->svg || !(draft->id == pending->picture))
        return;
    // The SVG is copied out first because commitSVG clears the draft that this reference points
    // into.
    const SVGGraphic svg = *draft->svg;
    if (const auto picture = selectedPicture(view); picture && picture->id == pending->picture)
        commitSVG(view, *picture, svg);
}

/// The selected picture's SVG with one element's outline replaced, or the SVG's refusal.
struct PathEdit {
    SourcePicture picture;
    std::optional<SVGGraphic> svg;
    std::string refusal;
};

/// None without a selected SVG picture.
std::optional<PathEdit> editedPath(WorkbookViewState &view, const std::vector<Segment> &segments,
                                   int element) {
    auto picture = selectedPicture(view);
    if (!picture || !picture->svg)
        return std::nullopt;
    PathEdit edit{std::move(*picture), std::nullopt, {}};
    // The replacement works on a copy, so a refusal leaves edit.svg empty and the picture's own
    // graphic unchanged. Callers tell success from refusal by whether edit.svg is set.
    SVGGraphic svg = *edit.picture.svg;
    try {
        svg.replacePath(segments, element);
        edit.svg = std::move(svg);
    } catch (const std::exception &refusal) {
        edit.refusal = localizedErrorSentence(refusal);
    }
    return edit;
}

} // namespace

std::optional<SourcePicture> selectedPicture(WorkbookViewState &view) {
    EditorState &state = view.state();
    const auto &selected = state.pictureSelection().selectedPicture().peek();
    if (!selected)
        return std::nullopt;
    const auto pictures =
        selectableDrawings(state, view.file().get().document, /*withDraft=*/false);
    const auto found = std::find_if(pictures.begin(), pictures.end(),
                                    [&](const SourcePicture &p) { return p.id == *selected; });
    // An ID that matches no drawing of the sheet counts as no selection, so callers need a single
    // test for both cases.
    if (found == pictures.end())
        return std::nullopt;
    return *found;
}

void selectPicture(WorkbookViewState &view, const SourcePicture::ID &picture) {
    EditorState &state = view.state();
    commitDraft(state, view.file());
    if (state.cellDraft().editing().peek())
        return;
    // The previous picture's path mode, element and draft are cleared before the new ID is set, so
    // the new selection does not start out with them.
    state.pictureSelection().setPathEditing(false);
    state.pictureSelection().setSelectedPathElement(std::nullopt);
    state.pictureSelection().setPictureDraft(std::nullopt);
    state.pictureSelection().setSelectedPicture(picture);
}

Rect clampedFrame(Rect frame) {
    frame.x = std::max(frame.x, 0.0);
    frame.y = std::max(frame.y, 0.0);
    frame.width = std::max(frame.width, 1.0);
    frame.height = std::max(frame.height, 1.0);
    return frame;
}

void previewFrame(WorkbookViewState &view, Rect frame) {
    const auto picture = selectedPicture(view);
    if (!picture)
        return;
    frame = clampedFrame(frame);
    view.state().pictureSelection().setPictureDraft(
        PictureDraft{picture->id, anchorFor(view, *picture, frame), frame, std::nullopt});
}

void commitFrame(WorkbookViewState &view, Rect frame) {
    const auto picture = selectedPicture(view);
    if (!picture)
        return;
    frame = clampedFrame(frame);
    const auto anchor = anchorFor(view, *picture, frame);
    EditorState &state = view.state();
    // The draft goes before the edit is attempted, so if the edit is refused the picture shows at
    // its stored place again.
    state.pictureSelection().setPictureDraft(std::nullopt);
    performPictureResize(state, view.file(), state.sheetSelection().sheetIndex().peek(),
                         picture->id, anchor, canvasRect(frame));
}

void previewSegments(WorkbookViewState &view, const std::vector<Segment> &segments, int element) {
    // Every preview starts from the stored SVG, since the lookup leaves the draft out, so the
    // steps of one drag do not add up.
    auto edit = editedPath(view, segments, element);
    // A refusal leaves the previous preview while the drag goes on.
    if (edit && edit->svg)
        view.state().pictureSelection().setPictureDraft(
            PictureDraft{edit->picture.id, std::nullopt, std::nullopt, std::move(edit->svg)});
}

void commitSegments(WorkbookViewState &view, const std::vector<Segment> &segments, int element) {
    const auto edit = editedPath(view, segments, element);
    if (!edit)
        return;
    if (!edit->svg) {
        view.state().pictureSelection().setPictureDraft(std::nullopt);
        view.state().history().setError(edit->refusal);
        return;
    }
    commitSVG(view, edit->picture, *edit->svg);
}

void togglePathEditing(WorkbookViewState &view) {
    EditorState &state = view.state();
    const bool on = !state.pictureSelection().pathEditing().peek();
    state.pictureSelection().setPathEditing(on);
    // Turning the mode off yields no picture here, which leads to the branch that clears the
    // selected element.
    const auto picture = on ? selectedPicture(view) : std::nullopt;
    if (picture && picture->svg && picture->svg->elements.size() == 1)
        state.pictureSelection().setSelectedPathElement(0);
    else
        state.pictureSelection().setSelectedPathElement(std::nullopt);
}

void changeColor(WorkbookViewState &view, std::weak_ptr<const void> window,
                 const std::string &oldColor, const std::string &newColor) {
    auto picture = selectedPicture(view);
    if (!picture || !picture->svg || oldColor == newColor)
        return;
    if (view.pictures().pendingPictureColor()
        && view.pictures().pendingPictureColor()->original != oldColor) {
        // Committing replaces the stored picture, so it is read again; the older copy lacks the
        // first colour. With red to blue pending and green to black requested, the second change
        // then starts from an SVG that already has the blue.
        commitPendingColor(view);
        picture = selectedPicture(view);
        if (!picture || !picture->svg)
            return;
    }
    EditorState &state = view.state();
    // Red to blue followed by red to green finds red both times, because the first change exists
    // only in the draft.
    SVGGraphic svg = *picture->svg;
    try {
        svg.replaceColor(oldColor, newColor);
    } catch (const std::exception &refusal) {
        state.history().setError(localizedErrorSentence(refusal));
        return;
    }
    view.pictures().setPendingPictureColor(
        PictureChoices::PictureColor{oldColor, newColor, picture->id});
    state.pictureSelection().setPictureDraft(
        PictureDraft{picture->id, std::nullopt, std::nullopt, svg});
    if (view.pictures().pictureColorCommit())
        view.pictures().pictureColorCommit()();
    view.pictures().setPictureColorCommit(nullptr);
    // The pending record and the draft must both be set by now, since the commit reads them.
    if (!state.caches().scheduler()) {
        commitPendingColor(view);
        return;
    }
    // The task and its cancel function share this flag. Each change gets a fresh one, so
    // cancelling the earlier task does not stop the new one.
    auto cancelled = std::make_shared<bool>(false);
    view.pictures().setPictureColorCommit([cancelled] { *cancelled = true; });
    // The task holds the view by reference, so the window passed along must expire no later than
    // the view does.
    state.caches().scheduler()->postAfter(
        recolorDelay, std::move(window), [&view, cancelled, id = picture->id] {
            if (*cancelled)
                return;
            view.pictures().setPictureColorCommit(nullptr);
            // An empty selection also differs from the ID, so having nothing selected ends the
            // task here too.
            if (view.state().pictureSelection().selectedPicture().peek() != id)
                return;
            commitPendingColor(view);
        });
}

std::string displayedColor(const PictureChoices &pictures, const std::string &color) {
    const auto &pending = pictures.pendingPictureColor();
    if (pending && pending->original == color)
        return pending->current;
    return color;
}

void followSelection(WorkbookViewState &view) {
    const auto &pending = view.pictures().pendingPictureColor();
    if (!pending || view.state().pictureSelection().selectedPicture().peek() == pending->picture)
        return;
    // The recolour is dropped, not stored. Cancelling comes first so that its task cannot act
    // later.
    if (view.pictures().pictureColorCommit())
        view.pictures().pictureColorCommit()();
    view.pictures().setPictureColorCommit(nullptr);
    view.pictures().setPendingPictureColor(std::nullopt);
}

void deleteSelectedPicture(WorkbookViewState &view) {
    EditorState &state = view.state();
    const auto selected = state.pictureSelection().selectedPicture().peek();
    if (!selected)
        return;
    // The revision tells whether the deletion took place: if it is unchanged, the picture stays
    // selected.
    const std::int64_t before = state.history().revision().peek();
    performDeleteDrawing(state, view.file(), state.sheetSelection().sheetIndex().peek(), *selected);
    if (state.history().revision().peek() != before)
        select(state, state.sheetSelection().focus().peek(), false);
}

void endPictureEditing(WorkbookViewState &view) {
    EditorState &state = view.state();
    select(state, state.sheetSelection().focus().peek(), false);
    view.gridFocus().requestGridFocus();
}

std::vector<HitTarget> pictureHitTargets(const std::vector<SourcePicture> &pictures,
                                         const excellayout::SheetGeometry &geometry,
                                         const Rect &visible, zedaridev::Point origin,
                                         const std::optional<SourcePicture::ID> &selected,
                                         const std::optional<FrozenSplit> &split) {
    std::vector<HitTarget> targets;
    for (const SourcePicture &picture : pictures) {
        if (selected && picture.id == *selected)
            continue;
        const Rect frame = geometry.pictureFrame(picture);
        // Only the starting edge counts, and each axis is judged alone. With a split width of 100,
        // a picture at x 40 that is 200 wide counts as frozen sideways in full, yet may still
        // scroll vertically.
        const bool frozenX = split && frame.minX() < split->width;
        const bool frozenY = split && frame.minY() < split->height;
        // The comparisons are strict, so a picture that merely touches the edge of the visible
        // area is left out.
        const bool visibleX =
            frozenX || (frame.minX() < visible.maxX() && frame.maxX() > visible.minX());
        const bool visibleY =
            frozenY || (frame.minY() < visible.maxY() && frame.maxY() > visible.minY());
        if (!visibleX || !visibleY)
            continue;
        HitTarget target;
        target.id = picture.id;
        // Adding the scroll position cancels the scrolling on a frozen axis. With origin 0, frame
        // x 40 and a scroll of 300, the target lies at 340, still 40 from the visible left edge.
        target.rect = {origin.x + (frozenX ? visible.x : 0) + frame.x,
                       origin.y + (frozenY ? visible.y : 0) + frame.y, std::max(frame.width, 1.0),
                       std::max(frame.height, 1.0)};
        target.label = picture.name.empty()
                           ? QCoreApplication::translate("PictureCommands", "Picture").toStdString()
                           : picture.name;
        target.identifier = "picture-" + std::to_string(picture.id.index);
        targets.push_back(std::move(target));
    }
    return targets;
}

} // namespace tavelle::PictureCommands
