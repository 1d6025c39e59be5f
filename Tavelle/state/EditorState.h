#pragma once

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelLayout/ExcelLayoutCache.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelModel/ExcelScene.h"
#include "Tavelle/commands/FillCells.h"
#include "Tavelle/commands/GridStructureCommand.h"
#include "Tavelle/commands/GridTransfer.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/grid/GridPane.h"
#include "Tavelle/state/CellDraft.h"
#include "Tavelle/state/DisplayCaches.h"
#include "Tavelle/state/DisplayState.h"
#include "Tavelle/state/EditHistory.h"
#include "Tavelle/state/Observation.h"
#include "Tavelle/state/PanelState.h"
#include "Tavelle/state/PictureSelection.h"
#include "Tavelle/state/SelectionSets.h"
#include "Tavelle/state/SheetSelection.h"
#include "Tavelle/state/ViewportState.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavelle {

class Scheduler;

/// The editing state of one document window, kept in records: the shown sheet and its
/// selection (`sheetSelection`), the in-cell edit (`cellDraft`), the open panels (`panels`), the
/// mode, flags, filters and view-only sizes (`display`), the zoom and viewport (`viewportState`),
/// the selected picture (`pictureSelection`), the history with the last error (`history`) and
/// the caches of calculation, pictures and tile scenes (`caches`). It never owns the window's
/// document; the operations that change it are given the document.
///
/// The operations over the state are free functions taking it, grouped by what they change:
/// the document's undoable edits (EditorHistory.h), selection and in-cell editing
/// (EditorEditing.h, EditorNavigation.h), flags and view-only display (EditorFlags.h), and
/// what the display caches compute (EditorCaches.h). A widget or helper that needs only some
/// records takes those.
///
/// A record's fields are private. A tracked field is read through its accessor, with `get()`
/// recording the reader (see Observation.h) or `peek()` not, and changed through the record's
/// setter, which notifies its readers unless an equal value is stored; plain fields notify no
/// one. Three stores have side effects, run after the value is stored, notified or not: `anchor`
/// and `focus` clear `axisSelection` (so whole-row or whole-column selections set it last);
/// `editing` turning from true to false ends the editing session (`formulaPoint` cleared, the
/// edit sheet shown again when a formula pointed elsewhere, `editSheet` cleared);
/// `pictureDraft` raises `pictureDraftGeneration`.
///
/// Belongs to the main thread; nothing here is locked. Neither copied nor moved, since its
/// records' hooks refer to it.
class EditorState {
public:
    EditorState();
    EditorState(const EditorState &) = delete;
    EditorState &operator=(const EditorState &) = delete;

    /// The shown sheet and its selection.
    SheetSelection &sheetSelection() { return m_selection; }
    const SheetSelection &sheetSelection() const { return m_selection; }

    /// The in-cell edit.
    CellDraft &cellDraft() { return m_cellDraft; }
    const CellDraft &cellDraft() const { return m_cellDraft; }

    /// The open panels and sheets and their texts.
    PanelState &panels() { return m_panels; }
    const PanelState &panels() const { return m_panels; }

    /// The mode, flags, filters and view-only sizes.
    DisplayState &display() { return m_display; }
    const DisplayState &display() const { return m_display; }

    /// The zoom and the visible rectangle.
    ViewportState &viewportState() { return m_viewport; }
    const ViewportState &viewportState() const { return m_viewport; }

    /// The selected picture and its unsaved change.
    PictureSelection &pictureSelection() { return m_pictures; }
    const PictureSelection &pictureSelection() const { return m_pictures; }

    /// The revision, the undo and redo stacks and what a refused edit left.
    EditHistory &history() { return m_history; }
    const EditHistory &history() const { return m_history; }

    /// The caches of calculation, pictures and tiles, and the readers and scheduler they use.
    DisplayCaches &caches() { return m_caches; }
    const DisplayCaches &caches() const { return m_caches; }

private:
    PanelState m_panels;
    EditHistory m_history;
    DisplayCaches m_caches;
    ViewportState m_viewport;
    DisplayState m_display;
    SheetSelection m_selection;
    CellDraft m_cellDraft;
    PictureSelection m_pictures;
};

} // namespace tavelle
