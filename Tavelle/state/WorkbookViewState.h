#pragma once

#include "ExcelLayout/SheetGeometry.h"
#include "ExcelModel/ExcelFont.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/panels/FormatInspectorState.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/Preferences.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QKeyEvent;

namespace tavelle {

/// Whether `text` holds a scalar in U+F700...U+F8FF, where key events put arrow, function and
/// navigation keys: such a text is a navigation key, not a typed character. False for the empty
/// text.
bool containsFunctionKeyCharacter(std::string_view text);

/// Copies of key presses waiting for a text editor, oldest first.
using QueuedKeys = std::vector<std::shared_ptr<const QKeyEvent>>;

/// The state of one document window apart from its widgets: the window-local record (settings,
/// the document binding, the flags of its dialogs and panels, the cached sheet layout, a header
/// resize in progress, gesture and focus bookkeeping) and what the window derives from it on
/// every update: the shown sheet, its flagged rows and columns, its layout, the focused cell's
/// style and text, the room a cell's text takes, and the size operations with auto-fit.
///
/// The record owns the window's `EditorState`, made once with it, and reaches the document only
/// through `file`. The three user settings are read from the shared `Preferences`, so every
/// window sees a change at once. Its reactions to editor-state changes run from `handleChanges`,
/// which the window calls once per coalesced update; nothing here runs inside an editor-state
/// operation. Belongs to the main thread; neither copied nor moved.
class WorkbookViewState {
public:
    /// A header resize in progress: the column or row, the size the drag measures from (points)
    /// and the size to apply (characters for a column, points for a row).
    struct ResizePreview {
        bool columns = true;
        std::int64_t index = 1;
        double base = 0;
        double value = 0;
        friend bool operator==(const ResizePreview &, const ResizePreview &) = default;
    };

    /// The hook through which the window scrolls its grid: the new top-left of the visible area
    /// in the grid's document coordinates. Absent until the grid exists.
    struct GridScrollController {
        std::function<void(zedaridev::Point)> scrollTo;
    };

    /// Measures a text in a font, unwrapped or wrapped to a width, in sheet points. The window
    /// passes the renderer's text engine, so that what is measured is what the grid draws.
    using TextMeasure = std::function<zedaridev::Size(
        std::string_view text, const excelmodel::ExcelFont &font, std::optional<double> wrapWidth)>;

    /// The most any one character of a font advances, in points, or infinity when unknown.
    /// Given, it lets auto-fit skip the texts that cannot be the widest of a column.
    using CharacterBound = std::function<double(const excelmodel::ExcelFont &font)>;

    enum class ColorScheme { light, dark };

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
    /// Auto-fit never goes below or above these widths, in characters; a row never above 409
    /// points.
    static constexpr double minimumAutofitWidth = 4;
    static constexpr double maximumAutofitWidth = 255;
    static constexpr double maximumAutofitHeight = 409;

    /// `fileName` without extension, absent for an unsaved document; `startsInEditMode` for a
    /// new document that was not read from a file.
    WorkbookViewState(WorkbookBinding file, bool startsInEditMode,
                      std::optional<std::string> fileName, Preferences &preferences,
                      TextMeasure measure, CharacterBound characterBound = {});
    WorkbookViewState(const WorkbookViewState &) = delete;
    WorkbookViewState &operator=(const WorkbookViewState &) = delete;

    // ---- Conversions between a column's characters and points ----

    /// Characters as points: below one character 12 pixels a character, else 7 and 5 of
    /// padding, rounded half away from zero; a pixel is 0.75 pt.
    static double pointsForCharacters(double characters) noexcept;
    /// Points as characters, the inverse above: below 12 pixels pixels / 12, else
    /// (pixels − 5) / 7.
    static double charactersForPoints(double points) noexcept;

    // ---- The record ----

    ColorScheme colorScheme = ColorScheme::light;
    double displayScale = 1;
    /// "open-workbooks-for-editing", "swap-cut-and-move" and "workbook-appearance", shared by
    /// every window and the settings window.
    bool opensForEditing() const { return m_preferences.opensForEditing(); }
    bool swapsCutAndMove() const { return m_preferences.swapsCutAndMove(); }
    WorkbookAppearance appearance() const { return m_preferences.appearance(); }
    Preferences &preferences() const { return m_preferences; }

    const WorkbookBinding &file() const { return m_file; }
    bool startsInEditMode() const { return m_startsInEditMode; }
    const std::optional<std::string> &fileName() const { return m_fileName; }
    /// Opens a saved copy in a window of its own, true when it opened; set by the application.
    std::function<bool(const std::string &path)> openDocument;

    std::optional<WorkbookFile> exportedWorkbook;
    std::optional<std::string> savedWorkbookName;
    EditorState &state() const { return *m_state; }
    /// What the format inspector applies to.
    InspectorScope inspectorScope = InspectorScope::cells;
    GridScrollController scroller;
    bool gridFocused = false;
    /// Raised by one whenever the grid must take the keys, even when it already has them.
    std::int64_t focusRequest = 0;
    /// The layout of the shown sheet, replaced only by `buildGeometry`; never cleared.
    std::optional<excellayout::SheetGeometry> cachedGeometry;
    std::optional<ResizePreview> resizePreview;
    bool editsInFormulaBar = false;
    /// Decided once per drag on the grid: whether it points a reference into the formula.
    std::optional<bool> formulaDrag;
    /// The window's display notes: those of the shown sheet's tiles laid out so far.
    const std::vector<std::string> &renderingDiagnostics() const {
        return m_state->caches().tileNotes().get();
    }
    bool showDetails = false;
    bool showImageImporter = false;
    bool showShapePicker = false;
    bool showCellContextMenu = false;
    std::optional<std::int64_t> renameSheetIndex;
    std::string sheetNameDraft;
    std::optional<std::int64_t> deleteSheetIndex;
    bool showSettings = false;
    bool showFilter = false;
    /// When the last pinch ended, in seconds of the gesture handling's clock.
    double lastPinchEnded = 0;
    /// What a pinch captured when it started: its time and two points of the gesture handling.
    struct PinchStart {
        double time = 0;
        zedaridev::Point first;
        zedaridev::Point second;
    };
    std::optional<PinchStart> pinchStart;
    /// The last tapped cell and when, for double taps.
    std::optional<std::pair<zedaridev::CellRef, double>> lastCellTap;
    bool didInitialize = false;
    bool compactLayout = true;
    bool wideToolbar = false;
    bool keepsPictureAspect = true;
    /// A picture recolouring being edited: the colour it had and the one chosen, and the
    /// picture it belongs to.
    struct PictureColor {
        std::string original;
        std::string current;
        excelengine::SourcePicture::ID picture;
    };
    std::optional<PictureColor> pendingPictureColor;
    /// Cancels the debounced commit of that recolouring; absent when none is pending.
    std::function<void()> pictureColorCommit;
    /// Copies of the key presses that reached the grid before the cell editor took the keys,
    /// replayed by it in order. Made and read by the window's widgets only.
    QueuedKeys initialEvents;

    // ---- Derived values ----

    /// The workbook as the window shows it now.
    const zedaridev::Workbook &workbook() const;
    /// The shown sheet: the sheet at `sheetIndex`, the last one past the end, as the editor
    /// state displays it (temporary filter, view-only sizes).
    zedaridev::Sheet sheet() const;
    /// The flagged rows (columns) of the shown sheet under flag focus; none without flag focus
    /// or when the sheet has none flagged.
    std::optional<FlagSet> flaggedRows() const;
    std::optional<FlagSet> flaggedColumns() const;
    /// The layout: the preview's while a header is dragged (built on every read), else the
    /// cached one, else a fresh one that is not stored.
    excellayout::SheetGeometry geometry() const;
    /// A fresh layout with 40 rows and 10 columns past the focus, at least 200 × 30, and every
    /// dynamic-array result of the sheet, capped at the sheet's limits.
    excellayout::SheetGeometry buildGeometry() const;
    /// The focused cell's own style, else its row's, else its column's, else the workbook's
    /// normal style (built-in 0 or named "Normal"), else the default.
    zedaridev::CellStyle focusedCellStyle() const;
    /// The focused cell's calculated value under the style's number format.
    std::string focusedDisplayText() const;
    /// The room the cell's text takes as the grid shows it, in unscaled sheet points: the draft
    /// while the cell is edited, the input while formulas are shown, else the formatted value;
    /// in the style's font (a scheme font through the theme), stacked for rotation 255 and
    /// turned as the rotation says.
    zedaridev::Size cellTextSize(std::int64_t row, std::int64_t column, const zedaridev::Cell &cell,
                                 std::optional<double> wrapWidth) const;

    /// A cell's text as measured: the shown text (stacked for rotation 255), its font and
    /// its rotation.
    struct CellText {
        std::string text;
        excelmodel::ExcelFont font;
        std::int64_t rotation = 0;
    };

    // ---- Sizes ----

    /// In editing mode an undoable document edit (whose refusals go to the editor's `error`);
    /// in viewing mode a view-only size of the shown sheet. No index means the focus column
    /// (row). A width is in characters, a height in points.
    void setColumnWidth(std::optional<std::int64_t> index, double width);
    void setRowHeight(std::optional<std::int64_t> index, double height);
    /// Commits the draft (nothing more when it is refused), then sets the width (4 to 255
    /// characters) that fits the column's stored cells, or the sheet's default width when it
    /// has none.
    void autofitColumn(std::optional<std::int64_t> index = std::nullopt);
    /// The same for a row's height: the tallest cell (wrapped cells to their rectangle's width)
    /// plus 6 points, rounded up, between the sheet's default row height and 409 points.
    void autofitRow(std::optional<std::int64_t> index = std::nullopt);
    /// The width one cell asks for: its unwrapped text, 8 points and its indent.
    double autofitColumnMeasure(std::int64_t row, std::int64_t column,
                                const zedaridev::Cell &cell) const;
    /// The height one cell asks for in `geometry`: its text, wrapped to its rectangle when the
    /// style wraps, and 6 points.
    double autofitRowMeasure(std::int64_t row, std::int64_t column, const zedaridev::Cell &cell,
                             const excellayout::SheetGeometry &geometry) const;

    // ---- Lifecycle and focus ----

    /// Each time the window's content appears: the first time chooses the shown sheet and
    /// enters editing mode for a new document or when the setting asks; every time rebuilds the
    /// layout and gives the grid the keys.
    void appear();
    /// Runs the reactions to every watched field that changed since the last call (or since
    /// `appear`), in the order the fields are listed. The first call only records the values.
    void handleChanges();
    /// The same with the reactions in the given order. Reactions collect what is to be done and
    /// it is done once, in one fixed order, so every order ends in the same state: the layout
    /// is built at most once, the scroll position set at most once and the grid asked once.
    /// Scrolling also grows the layout: when the settled viewport comes within half a screen of
    /// the laid-out rows' or columns' end, more are laid out, so the grid scrolls on past what
    /// the focus alone lays out (kept until another sheet is shown).
    void handleChanges(std::span<const WatchedField> order);
    /// Asks the grid to scroll the focused cell into view, past the frozen panes and header
    /// strips, with an 8-point margin on the far sides; nothing when it is visible or without a
    /// scroller.
    void scrollFocusIntoView();
    /// Commits the draft (nothing more when refused), ends flag focus for a cell outside the
    /// flagged lines, selects the cell and gives the grid the keys.
    void selectCell(zedaridev::CellRef cell, bool extending);
    /// Points the formula being typed into the sheet at `index` when its caret takes a
    /// reference (the draft then goes on in the formula bar); otherwise commits the draft and
    /// shows that sheet. False when the commit was refused.
    bool switchSheet(std::int64_t index);
    /// The keys go to the grid: `focusRequest` rises and `gridFocused` is set.
    void requestGridFocus();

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
    void setViewingSize(std::int64_t index, bool columns, double size);
    std::optional<FlagSet> flaggedLines(bool columns) const;
    /// `sheetIndex`, or the last sheet's index past the end.
    std::int64_t shownSheetIndex() const;
    const zedaridev::Sheet &storedSheet() const;
    CellText cellText(std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) const;
    /// The measure of a prepared text, turned by its rotation.
    zedaridev::Size measured(const CellText &text, std::optional<double> wrapWidth) const;
    /// The widest of texts with their padding, none without texts.
    std::optional<double> widestText(const std::vector<std::pair<CellText, double>> &texts) const;
    excelmodel::ExcelFont measuringFont(const zedaridev::CellStyle &style) const;
    std::string shownText(std::int64_t row, std::int64_t column, const zedaridev::Cell &cell,
                          const zedaridev::CellStyle &style) const;

    WorkbookBinding m_file;
    bool m_startsInEditMode = false;
    std::optional<std::string> m_fileName;
    Preferences &m_preferences;
    TextMeasure m_measure;
    CharacterBound m_characterBound;
    std::unique_ptr<EditorState> m_state;
    std::optional<Snapshot> m_seen;
    /// The least rows and columns the layout of the shown sheet keeps, raised by scrolling.
    std::int64_t m_scrolledRows = 0;
    std::int64_t m_scrolledColumns = 0;
    /// The document read once per revision, so that a derived value never copies it again.
    mutable std::optional<std::pair<std::int64_t, WorkbookFile>> m_document;
};

} // namespace tavelle
