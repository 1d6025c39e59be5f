/*
 * Drives the commands behind the row and column headers: their menu, resizing, selection by header
 * and the strips drawn over frozen rows. A test sets up a HeaderWindow, acts through its headers
 * member and reads the outcome from the view state or from the stored sheet. Resizing takes two
 * steps that share the preview in the view's layout: calls with a size replace the preview, and
 * the release writes it to the document and clears it. Flags, selection and pending moves live in
 * the editor state, where the menu picks them up when it is built.
 */
#include "Tavelle/grid/HeaderCommands.h"

#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorNavigation.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using excelengine::ExcelDocument;
using excellayout::SheetGeometry;
using tavelle::HeaderCommands;
using tavelle::HeaderMenuItem;
using tavelle::PendingMove;
using tavelle::WindowCommands;
using tavelle::WindowLayoutState;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookViewState;
using zedaridev::CellRange;
using zedaridev::CellRef;

/// One window over its own document, in editing mode unless asked otherwise.
struct HeaderWindow {
    // Declared first because the preferences open a file inside it. Members are destroyed in
    // reverse order, so the settings are gone before the folder is removed.
    QTemporaryDir folder;
    tavelle::Preferences preferences{std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat)};
    WorkbookFile file;
    WorkbookViewState view;
    WindowCommands::HeldKeys keys;
    // The held keys are read through the lambda at the moment of a command, so a test can change
    // keys between two presses. The lambda captures this, so the window must stay where it was
    // built.
    WindowCommands commands{view, {{}, [this] { return keys; }, nullptr}};
    bool pinching = false;
    /// Counts the window's copies, which the platform makes.
    struct CopyCounter : tavelle::CommandHost {
        using CommandHost::CommandHost;
        int copies = 0;
        void copy() override { ++copies; }
    } host{view, commands};
    int &copies = host.copies;
    // The pinch state is asked for through a callback too, so setting pinching takes effect on the
    // next call.
    HeaderCommands headers{view, commands,
                           HeaderCommands::Platform{&host, [this] { return pinching; }}};

    explicit HeaderWindow(bool editMode = true, zedaridev::Sheet sheet = zedaridev::Sheet("Sheet1"))
        : file(ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(sheet)})),
               std::nullopt, false)
        , view(WorkbookBinding::to(file), editMode, "Book", preferences,
               [](std::string_view text, const excelmodel::ExcelFont &font, std::optional<double>) {
                   // Measures text as its byte count times the font size, so that the layout does
                   // not depend on the fonts installed on the machine.
                   return zedaridev::Size{static_cast<double>(text.size()) * font.size, font.size};
               }) {
        view.appear();
    }

    tavelle::EditorState &state() { return view.state(); }
    // Reads the document itself, so a change that exists only as a preview does not show here.
    const zedaridev::Sheet &stored() const { return file.document.workbook().sheets[0]; }
    // The menu is built anew on each call and so reflects the state at that moment. True for
    // columns asks for a column header, false for a row header.
    std::vector<std::string> titles(std::int64_t index, bool columns) {
        std::vector<std::string> titles;
        for (const HeaderMenuItem &item : headers.headerMenu(index, columns, "Sheet1"))
            titles.push_back(item.title);
        return titles;
    }
};

TEST(HeaderCommands, MenuHoldsTwelveItemsInEditingModeAndTwoInViewingMode) {
    HeaderWindow editing;
    EXPECT_EQ(editing.titles(3, true),
              (std::vector<std::string>{"Flag Column", "Copy", "Cut", "Move Cells", "Paste",
                                        "Paste Values Only", "Insert Copied Rows or Columns",
                                        "Insert Columns Before", "Delete Columns", "Format",
                                        "Group Columns", "Freeze Through Here"}));
    // Checks the positions whose titles name the header's own axis.
    const auto rows = editing.titles(3, false);
    EXPECT_EQ(rows[0], "Flag Row");
    EXPECT_EQ(rows[7], "Insert Rows Above");
    EXPECT_EQ(rows[8], "Delete Rows");
    EXPECT_EQ(rows[10], "Group Rows");

    HeaderWindow viewing(false);
    EXPECT_EQ(viewing.titles(3, true), (std::vector<std::string>{"Flag Column", "Copy"}));
    toggleAxisFlags(viewing.state(), "Sheet1", 3, true);
    const auto flagged = viewing.headers.headerMenu(3, true, "Sheet1");
    EXPECT_EQ(flagged[0].title, "Unflag Column");
    EXPECT_EQ(flagged[0].systemImage, "flag.slash");
    // The flag item acts on the header's own index, under the given sheet name.
    flagged[0].action();
    // The sheet's entry must remain with an empty set, as at would throw if the key were gone.
    EXPECT_TRUE(viewing.state().display().columnFlags().peek().at("Sheet1").empty());
    viewing.headers.headerMenu(3, true, "Sheet1")[1].action();
    // Copying is passed on to the host, which counts this as its first call.
    EXPECT_EQ(viewing.copies, 1);
}

// While the view shows flagged lines only, the items at positions 3, 4, 7, 8, 9, 11 and 12 are
// disabled: cut, move, both inserts, delete, group and freeze. Flagging, copying, the two pastes
// and the format item stay enabled.
TEST(HeaderCommands, FlagFocusDisablesTheItemsThatChangeStructure) {
    HeaderWindow window;
    // A flag is set before the focus is switched on, so that the focus has a row to show.
    toggleAxisFlags(window.state(), "Sheet1", 2, false);
    window.state().display().setFocusFlags(true);
    const auto items = window.headers.headerMenu(2, false, "Sheet1");
    ASSERT_EQ(items.size(), 12u);
    std::vector<int> disabled;
    for (std::size_t k = 0; k < items.size(); ++k)
        if (!items[k].enabled)
            disabled.push_back(static_cast<int>(k) + 1);
    EXPECT_EQ(disabled, (std::vector<int>{3, 4, 7, 8, 9, 11, 12}));
}

// The seventh title depends on the pending move and not on the header clicked: a move of whole
// rows changes it even on a column header. A pending block has no axis and leaves the title as it
// is for copied cells.
TEST(HeaderCommands, InsertItemNamesAPendingMoveOfWholeRows) {
    HeaderWindow window;
    window.state().sheetSelection().setPendingMove(PendingMove{
        "Sheet1", CellRange(2, 1, 3, CellRef::columnLimit), tavelle::GridTransfer::Axis::rows, 7});
    EXPECT_EQ(window.titles(1, true)[6], "Insert Moved Rows or Columns");
    window.state().sheetSelection().setPendingMove(
        PendingMove{"Sheet1", CellRange(2, 1, 3, 3), {}, 7});
    EXPECT_EQ(window.titles(1, true)[6], "Insert Copied Rows or Columns");
}

// The stored cell is the first one that still scrolls, so freezing through column 3 gives column
// 4. On the last column or row there is no next one, and the position stays at the limit.
TEST(HeaderCommands, FreezeThroughHereStopsAtTheSheetsLastColumnAndRow) {
    struct Case {
        std::int64_t index;
        bool columns;
        CellRef expected;
    };
    const Case cases[] = {
        {3, true, CellRef(1, 4)},
        {CellRef::columnLimit, true, CellRef(1, CellRef::columnLimit)},
        {5, false, CellRef(6, 1)},
        {CellRef::rowLimit, false, CellRef(CellRef::rowLimit, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        HeaderWindow window;
        window.headers.headerMenu(c.index, c.columns, "Sheet1")[11].action();
        EXPECT_EQ(window.stored().freezePanes(), c.expected);
    }
}

// Sizes come in points, while a column's width is stored in characters. 66 points are 88 pixels,
// and (88 - 5) / 7 gives about 11.86. Widths are held between 1 and 255 and heights between 8 and
// 409, so 2000 points end at 255 and a height of 3 at 8.
TEST(HeaderCommands, StripResizeClampsPreviewsAndCommitsOnceForItsOwnHeader) {
    struct Case {
        bool columns;
        double size;
        double stored;
    };
    const Case cases[] = {
        {true, 2, 1},      {true, 2000, 255}, {false, 3, 8},
        {false, 600, 409}, {false, 30, 30},   {true, 66, (88.0 - 5) / 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        HeaderWindow window;
        window.headers.resizeHeader(4, c.size, c.columns);
        ASSERT_TRUE(window.view.layout().resizePreview());
        // The preview keeps the size as it was passed in next to the clamped value that a release
        // would store.
        EXPECT_EQ(*window.view.layout().resizePreview(),
                  (WindowLayoutState::ResizePreview{c.columns, 4, c.size, c.stored}));
        // The document is written only when the drag ends.
        EXPECT_TRUE(c.columns ? window.stored().columnDimensions().empty()
                              : window.stored().rowDimensions().empty());
        // No size means that the drag has ended. The preview is then written to the document and
        // removed.
        window.headers.resizeHeader(4, std::nullopt, c.columns);
        EXPECT_FALSE(window.view.layout().resizePreview());
        if (c.columns)
            EXPECT_NEAR(*window.stored().columnDimensions().at(4).width, c.stored, 1e-9);
        else
            EXPECT_NEAR(*window.stored().rowDimensions().at(4).height, c.stored, 1e-9);
    }

    HeaderWindow window;
    // The preview belongs to column 4, and a release has to name both that index and that axis to
    // commit it.
    window.headers.resizeHeader(4, 40, true);
    // Another header's or axis's release commits nothing and keeps the preview.
    window.headers.resizeHeader(5, std::nullopt, true);
    window.headers.resizeHeader(4, std::nullopt, false);
    EXPECT_TRUE(window.view.layout().resizePreview());
    EXPECT_TRUE(window.stored().columnDimensions().empty());
}

TEST(HeaderCommands, PinchAndUncommittedDraftsStopAResize) {
    HeaderWindow window;
    window.headers.resizeHeader(2, 100, true);
    window.pinching = true;
    // A size that arrives during a pinch drops the preview already shown, so the release that
    // follows has nothing to write.
    window.headers.resizeHeader(2, 120, true);
    EXPECT_FALSE(window.view.layout().resizePreview());
    window.headers.resizeHeader(2, std::nullopt, true);
    EXPECT_TRUE(window.stored().columnDimensions().empty());

    // A draft whose commit is refused (too many cells) keeps the cell editing: no preview.
    HeaderWindow editing;
    select(editing.state(), CellRef(1, 1), false);
    // Extends the selection to 100,001 cells, which is what makes the commit of the draft fail.
    select(editing.state(), CellRef(100001, 1), true);
    beginEditing(editing.state(), editing.view.workbook(), "x");
    editing.headers.resizeHeader(2, 100, true);
    // The resize tries to commit the draft first. If that is refused the draft stays open, and the
    // resize must not start.
    ASSERT_TRUE(editing.state().cellDraft().editing().peek());
    EXPECT_FALSE(editing.view.layout().resizePreview());
}

TEST(HeaderCommands, HandleDragMeasuresFromThePreviewsBase) {
    HeaderWindow window;
    // A column of 48 points dragged 36 view points at zoom 2: 66 points, 11.857... characters.
    window.headers.dragHandle(3, true, 36, 48, 2);
    EXPECT_EQ(*window.view.layout().resizePreview(),
              (WindowLayoutState::ResizePreview{true, 3, 48, (88.0 - 5) / 7}));
    // Later movements measure from the same base, not from the previewed size.
    window.headers.dragHandle(3, true, 20, 70, 2);
    EXPECT_EQ(window.view.layout().resizePreview()->base, 48);
    // Dragging another header replaces the preview. 20 - 100 would be negative, so the stored
    // height is held at 8.
    window.headers.dragHandle(2, false, -100, 20, 1);
    EXPECT_EQ(*window.view.layout().resizePreview(),
              (WindowLayoutState::ResizePreview{false, 2, 20, 8}));
    window.headers.endHandleDrag(2, false);
    EXPECT_FALSE(window.view.layout().resizePreview());
    EXPECT_EQ(*window.stored().rowDimensions().at(2).height, 8);
}

// The first plain press fixes the starting header. After 3, a shift press on 5 and then one on 2
// gives columns 2 to 3 and not 2 to 5, because both extend from 3.
TEST(HeaderCommands, ShiftPressExtendsFromTheFirstHeaderAndAPlainPressReplaces) {
    HeaderWindow window;
    window.headers.selectWholeAxis(3, true);
    window.keys.shift = true;
    window.headers.selectWholeAxis(5, true);
    window.headers.selectWholeAxis(2, true);
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 2, CellRef::rowLimit, 3));
    window.keys.shift = false;
    window.headers.selectWholeAxis(7, true);
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 7, CellRef::rowLimit, 7));
}

TEST(HeaderCommands, ExtendNeedsAWholeAxisSelectionAndSelectAllTakesTheUsedRange) {
    HeaderWindow window;
    // With no whole row or column selected there is nothing to extend from, so the call leaves the
    // selection alone.
    window.headers.extendHeaderSelection(5, true);
    EXPECT_FALSE(window.state().sheetSelection().axisSelection().peek());
    selectHeader(window.state(), 3, true, false);
    window.headers.extendHeaderSelection(5, true);
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 3, CellRef::rowLimit, 5));

    HeaderWindow empty;
    empty.headers.selectAllFromCorner(empty.view.sheet());
    // An empty sheet has no used range, so the first cell is selected instead.
    EXPECT_EQ(empty.state().sheetSelection().selection(), CellRange(1, 1, 1, 1));
    zedaridev::Sheet used("Sheet1");
    used.setValue(zedaridev::CellValue::number(zedaridev::Decimal(1)), 20, 4);
    HeaderWindow filled(true, used);
    // Selects a row header beforehand, so that the last check shows that selecting from the corner
    // drops the axis selection.
    selectHeader(filled.state(), 2, false, false);
    filled.headers.selectAllFromCorner(filled.view.sheet());
    EXPECT_EQ(filled.state().sheetSelection().selection(), CellRange(1, 1, 20, 4));
    EXPECT_FALSE(filled.state().sheetSelection().axisSelection().peek());
}

TEST(HeaderCommands, OverlayHasTheFrozenRowsAndTheCorner) {
    zedaridev::Sheet sheet("Sheet1");
    // Freezing at row 4, column 1 holds rows 1 to 3 and no column, which is why the overlay has
    // three row headers and no column headers.
    sheet.setFreezePanes(CellRef(4, 1));
    HeaderWindow window(true, sheet);
    toggleAxisFlags(window.state(), "Sheet1", 2, false);
    selectHeader(window.state(), 3, false, false);
    const SheetGeometry geometry = window.view.geometry();
    const auto overlay = window.headers.headerStrips(CellRef(4, 1), geometry, 1, "Sheet1");
    EXPECT_TRUE(overlay.columns.empty());
    ASSERT_EQ(overlay.rows.size(), 3u);
    // The strips count from zero and the rows from one, so entry 2 is the selected row 3 and entry
    // 1 the flagged row 2.
    EXPECT_EQ(overlay.rows[2].title, QStringLiteral("3"));
    EXPECT_TRUE(overlay.rows[2].selected);
    EXPECT_FALSE(overlay.rows[1].selected);
    EXPECT_TRUE(overlay.rows[1].flagged);
    // The offset at index 3 is where the fourth row begins, which equals the height of the three
    // frozen rows.
    const double frozen = geometry.rowOffsets()[3];
    EXPECT_EQ(overlay.box, QSizeF(52, 32 + frozen));
    // Without frozen panes only the corner remains. Its 52 by 32 at zoom 1 is divided by the zoom,
    // giving 26 by 16 at zoom 2.
    EXPECT_EQ(window.headers.headerStrips(std::nullopt, geometry, 2, "Sheet1").box, QSizeF(26, 16));
}

} // namespace
