#pragma once

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/state/CellMeasure.h"
#include "Tavelle/state/DialogState.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/GridFocus.h"
#include "Tavelle/state/PictureChoices.h"
#include "Tavelle/state/PointerGestures.h"
#include "Tavelle/state/Preferences.h"
#include "Tavelle/state/WindowLayoutState.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tavelle {

/// Whether `text` holds a scalar in U+F700...U+F8FF, where key events put arrow, function and
/// navigation keys: such a text is a navigation key, not a typed character. False for the empty
/// text.
bool containsFunctionKeyCharacter(std::string_view text);

/// The state of one document window apart from its widgets: the settings, the document binding,
/// the editor state and the window's own records (dialogs, pointer gestures, layout, the grid's
/// keys, pictures), and what the window derives from them on every update: the shown workbook
/// and sheet and its layout. What is derived from one sheet's cells (ShownSheet.h), their sizes
/// with auto-fit (SheetSizes.h) and the moves between cells and sheets (WindowNavigation.h) are
/// functions over this record.
///
/// The record owns the window's `EditorState`, made once with it, and reaches the document only
/// through `file`. The three user settings are read from the shared `Preferences`, so every
/// window sees a change at once. Its reactions to editor-state changes run from `handleChanges`,
/// which the window calls once per coalesced update; nothing here runs inside an editor-state
/// operation. Belongs to the main thread; neither copied nor moved.
class WorkbookViewState {
public:
    /// The window passes the renderer's text engine, so that what is measured is what the grid
    /// draws; a character bound lets auto-fit skip the texts that cannot be a column's widest.
    using TextMeasure = CellMeasure::TextMeasure;
    using CharacterBound = CellMeasure::CharacterBound;

    /// The editor-state fields whose changes the window reacts to.
    enum class WatchedField {
        viewportSize,
        editing,
        draft,
        focus,
        revision,
        displayRevision,
        sheetIndex,
    };
    static constexpr std::array<WatchedField, 7> allWatchedFields = {
        WatchedField::viewportSize, WatchedField::editing,  WatchedField::draft,
        WatchedField::focus,        WatchedField::revision, WatchedField::displayRevision,
        WatchedField::sheetIndex};

    /// The margin a cell brought into view from the right or below keeps, in points of chrome
    /// (`GridChrome`).
    static constexpr double scrollMargin = 8;
    /// Rows and columns laid out beyond the focus, and the least laid out.
    static constexpr std::int64_t rowsPastFocus = 40;
    static constexpr std::int64_t columnsPastFocus = 10;
    static constexpr std::int64_t minimumLaidOutRows = 200;
    static constexpr std::int64_t minimumLaidOutColumns = 30;

    /// `fileName` without extension, absent for an unsaved document; `startsInEditMode` for a
    /// new document that was not read from a file.
    WorkbookViewState(WorkbookBinding file, bool startsInEditMode,
                      std::optional<std::string> fileName, Preferences &preferences,
                      TextMeasure measure, CharacterBound characterBound = {});
    WorkbookViewState(const WorkbookViewState &) = delete;
    WorkbookViewState &operator=(const WorkbookViewState &) = delete;

    // ---- The record ----

    /// "open-workbooks-for-editing", "swap-cut-and-move" and "workbook-appearance", shared by
    /// every window and the settings window.
    Preferences &preferences() const { return m_preferences; }
    const WorkbookBinding &file() const { return m_file; }
    /// The document can only be viewed, whatever the user asks (`WorkbookFile::editingRefused`):
    /// no Edit is offered and editing mode never starts.
    bool editingRefused() const { return m_editingRefused; }
    EditorState &state() const { return *m_state; }
    /// The window's own records. Like the editor state they are the window's, not this
    /// object's value: a const view hands them out as well.
    DialogState &dialogs() const { return m_dialogs; }
    PointerGestures &gestures() const { return m_gestures; }
    WindowLayoutState &layout() const { return m_layout; }
    GridFocus &gridFocus() const { return m_gridFocus; }
    PictureChoices &pictures() const { return m_pictures; }
    const CellMeasure &measure() const { return m_measure; }

    // ---- Derived values ----

    /// The workbook as the window shows it now.
    const zedaridev::Workbook &workbook() const;
    /// The shown sheet: the sheet at `sheetIndex`, the last one past the end, as the editor
    /// state displays it (temporary filter, view-only sizes).
    zedaridev::Sheet sheet() const;
    /// The layout: the preview's while a header is dragged (built on every read), else the
    /// cached one, else a fresh one that is not stored.
    excellayout::SheetGeometry geometry() const;
    /// A fresh layout with 40 rows and 10 columns past the focus, at least 200 × 30, and every
    /// dynamic-array result of the sheet, capped at the sheet's limits.
    excellayout::SheetGeometry buildGeometry() const;

    // ---- Lifecycle and focus ----

    /// Each time the window's content appears: the first time chooses the shown sheet and
    /// enters editing mode for a new document or when the setting asks, unless the document
    /// can only be viewed, whose reason it hands to the window's notice instead; every time
    /// rebuilds the layout and gives the grid the keys.
    void appear();
    /// The mode the first appearance enters, in place of the new-document rule and the
    /// preference: a file that cannot be edited here opens for viewing, one the user chose to
    /// edit anyway for editing.
    void setFirstMode(bool editing) { m_firstMode = editing; }
    /// Runs the reactions to every watched field that changed since the last call (or since
    /// `appear`). The first call only records the values.
    ///
    /// The reactions run in the given order, by default the order the fields are listed; they
    /// collect what is to be done and it is done once, in one fixed order, so every order ends
    /// in the same state: the layout is built at most once, the scroll position set at most once
    /// and the grid asked once. Scrolling also grows the layout: when the settled viewport comes
    /// within half a screen of the laid-out rows' or columns' end, more are laid out, so the grid
    /// scrolls on past what the focus alone lays out (kept until another sheet is shown).
    void handleChanges(std::span<const WatchedField> order = allWatchedFields);
    /// Asks the grid to scroll the focused cell into view, past the frozen panes and header
    /// strips, with an 8-point margin on the far sides; nothing when it is visible or without a
    /// scroller. A focus in the frozen rows (columns) leaves the body where it is, unless the
    /// keys put it there (`focusMovesByKeys`): then the body goes back to its first row
    /// (column) under them.
    void scrollFocusIntoView();
    /// Says that the focus move about to be made comes from the keys or Go to Cell, so that the
    /// next scroll of the focus into view brings the body back to its start along an axis on
    /// which the focus lands in the frozen panes (Ctrl+Home shows the sheet as it opened); a
    /// click on a frozen cell leaves the body alone. Lasts until that scroll or the next
    /// `handleChanges`, whichever is first.
    void focusMovesByKeys() { m_keyedFocus = true; }

private:
    struct Snapshot {
        zedaridev::Size viewportSize;
        bool editing = false;
        std::string draft;
        zedaridev::CellRef focus;
        std::int64_t revision = 0;
        std::int64_t displayRevision = 0;
        std::int64_t sheetIndex = 0;
    };
    Snapshot snapshot() const;
    /// Raises the scrolled extents when the settled viewport nears the cached layout's end;
    /// true when one rose.
    bool growToSettledViewport();
    bool changed(const Snapshot &before, const Snapshot &after, WatchedField field) const;

    WorkbookBinding m_file;
    bool m_startsInEditMode = false;
    std::optional<bool> m_firstMode;
    bool m_didInitialize = false;
    bool m_editingRefused = false;
    Preferences &m_preferences;
    CellMeasure m_measure;
    std::unique_ptr<EditorState> m_state;
    mutable DialogState m_dialogs;
    mutable PointerGestures m_gestures;
    mutable WindowLayoutState m_layout;
    mutable GridFocus m_gridFocus;
    mutable PictureChoices m_pictures;
    std::optional<Snapshot> m_seen;
    /// The least rows and columns the layout of the shown sheet keeps, raised by scrolling.
    std::int64_t m_scrolledRows = 0;
    std::int64_t m_scrolledColumns = 0;
    /// Set by `focusMovesByKeys`.
    bool m_keyedFocus = false;
    /// The document read once per revision, so that a derived value never copies it again.
    mutable std::optional<std::pair<std::int64_t, WorkbookFile>> m_document;
};

} // namespace tavelle
