#pragma once

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/grid/FrozenStrips.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavelle {

class PictureChoices;
class WorkbookViewState;

/// The window's side of picture editing: which stored picture is selected, the draft that
/// previews a move, resize, recolour or path edit before it is stored, and the commits that
/// store each as one undoable edit of the editor state. The overlay and the picture bar call
/// these; refusals become the editor state's `error` and leave the document unchanged.
/// Main thread only.
namespace PictureCommands {

using Rect = zedaridev::Rect;
using Segment = excelengine::SVGGraphic::Segment;

/// How long a recolour waits for a further change before it is stored.
inline constexpr std::chrono::milliseconds recolorDelay{600};

/// The stored picture or shape (draft not applied, from `selectableDrawings`) of the shown
/// sheet whose ID is the editor state's `selectedPicture`; none without one.
std::optional<excelengine::SourcePicture> selectedPicture(WorkbookViewState &view);

/// Selects a picture: commits the cell draft (nothing more when it is refused), ends path
/// editing and drops any draft.
void selectPicture(WorkbookViewState &view, const excelengine::SourcePicture::ID &picture);

/// `frame` with its origin moved to no less than (0, 0) and each side at least 1.
Rect clampedFrame(Rect frame);

/// A move or resize in progress: the draft takes the clamped frame and the anchor of the
/// picture's kind that places it. Nothing without a selected picture.
void previewFrame(WorkbookViewState &view, Rect frame);
/// Stores the clamped frame and its anchor as one edit; the draft goes.
void commitFrame(WorkbookViewState &view, Rect frame);

/// The selected picture's SVG with element `element`'s outline replaced, as the draft. A
/// replacement the SVG refuses leaves the previous preview, silently.
void previewSegments(WorkbookViewState &view, const std::vector<Segment> &segments, int element);
/// Stores that replacement at once (with a new PNG fallback); a refusal drops the draft and is
/// shown.
void commitSegments(WorkbookViewState &view, const std::vector<Segment> &segments, int element);

/// Turns path editing on or off; turned on for an SVG of exactly one element, that element is
/// selected, else none is.
void togglePathEditing(WorkbookViewState &view);

/// Replaces `oldColor` (a key of the stored SVG's colours) by `newColor` in the draft at once,
/// and stores it once `recolorDelay` passes without another change, on the editor state's
/// scheduler (at once without one). Each change of one colour starts again from the stored
/// SVG, so a quick series stores one edit with the last colour; a change of another colour
/// first stores the pending one, so neither is lost. The delayed task does nothing once
/// `window` is gone or the picture is no longer selected.
void changeColor(WorkbookViewState &view, std::weak_ptr<const void> window,
                 const std::string &oldColor, const std::string &newColor);

/// The colour the bar shows for a colour key: the pending new colour of that key while one
/// waits to be stored, else the key itself.
std::string displayedColor(const PictureChoices &pictures, const std::string &color);

/// Forgets a pending recolour whose picture is no longer selected (its draft went with the
/// selection), so no other picture shows its colour; the window calls it on every update.
void followSelection(WorkbookViewState &view);

/// Delete or Backspace with a picture or shape selected: deletes it as one edit, after which the
/// focused cell is selected again. The cells stay as they are; a refusal keeps the selection.
void deleteSelectedPicture(WorkbookViewState &view);

/// "Done": selects the focused cell again, which ends picture editing, and gives the grid the
/// keys.
void endPictureEditing(WorkbookViewState &view);

/// A picture of the sheet that takes a click to select it.
struct HitTarget {
    excelengine::SourcePicture::ID id;
    /// In sheet points relative to the layer origin, each side at least 1.
    Rect rect;
    /// The picture's name, or "Picture" when it has none.
    std::string label;
    /// "picture-" and the index of its ID.
    std::string identifier;
};

/// The hit targets of `pictures` (with the draft applied), every picture but the selected one,
/// placed at `origin` plus their frame in `geometry`; those whose frame misses `visible` (in
/// sheet points; its corner is the scroll position) are left out. A picture that starts in the
/// frozen rows or columns of `split` is drawn with them, which do not scroll on that axis: its
/// target lies at `origin` plus the scroll position there, and shows whatever the scroll.
std::vector<HitTarget>
pictureHitTargets(const std::vector<excelengine::SourcePicture> &pictures,
                  const excellayout::SheetGeometry &geometry, const Rect &visible,
                  zedaridev::Point origin,
                  const std::optional<excelengine::SourcePicture::ID> &selected,
                  const std::optional<FrozenSplit> &split = std::nullopt);

} // namespace PictureCommands

} // namespace tavelle
