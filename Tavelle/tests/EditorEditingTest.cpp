/*
 * Drives cell editing and selection the way a window does: begin a draft, type into it, mirror it
 * in the file as a pending edit, then commit, undo or switch sheets. A draft keeps the cells it
 * was started over, so the tests move the selection in between and check where the text lands.
 * Revision counts, the undo stack and a count of file writes show whether a step was recorded or
 * skipped. One test checks that typing reuses the calculation and the laid-out tiles, and a last
 * one runs thousands of random steps and checks the same rules after each.
 */
#include "Tavelle/state/EditorEditing.h"

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorNavigation.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using excelengine::ExcelDocument;
using tavelle::EditorState;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookPendingEdit;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::SheetState;

// Names the sheets Sheet1, Sheet2 and so on in the order of the states; tests that flag a sheet or
// its rows rely on these names.
zedaridev::Workbook workbookWithStates(const std::vector<SheetState> &states) {
    std::vector<zedaridev::Sheet> sheets;
    for (std::size_t index = 0; index < states.size(); ++index) {
        sheets.emplace_back("Sheet" + std::to_string(index + 1));
        sheets.back().state = states[index];
    }
    return zedaridev::Workbook(std::move(sheets));
}

/// A window in editing mode on sheets "First" and "Second"; counts the writes of its file.
struct EditingWindow {
    WorkbookFile file{ExcelDocument::initFromWorkbook(zedaridev::Workbook(
                          {zedaridev::Sheet("First"), zedaridev::Sheet("Second")})),
                      std::nullopt, false};
    // Counts what is stored through the binding only. A test that assigns to file directly does
    // not raise it.
    int writes = 0;
    // Both functions hold the address of this window, so the struct must not be copied or moved: a
    // copy's binding would still read and write the first one's file. The reader hands out a copy,
    // and a change counts only once the writer has stored it.
    WorkbookBinding binding{[this] { return file; },
                            [this](WorkbookFile value) {
                                ++writes;
                                file = std::move(value);
                            }};
    EditorState state;

    EditingWindow() { enterEditMode(state); }

    const zedaridev::Workbook &workbook() const { return file.document.workbook(); }
    // Writes straight into sheet 0 without a draft. Like a commit it records a step in the
    // history, so tests that compare revisions take their starting value after it.
    void enter(CellRef cell, std::string text) {
        performSetCellInputs(state, binding, 0, {{cell, std::move(text)}});
    }
    // Gives the text an editor would show, so a formula comes back as its formula and not as its
    // result. A cell without a value gives the same empty string as a cell holding empty text.
    std::string text(CellRef cell) const {
        const auto value = workbook().sheets[0].value(cell.row, cell.column);
        return value ? value->editText() : std::string();
    }
    // The second call extends from the first, so the focus is the second argument. Editing starts
    // at the focus, which makes the order of the two corners matter to the callers.
    void selectRange(CellRef anchor, CellRef focus) {
        select(state, anchor, false);
        select(state, focus, true);
    }
    /// Begins editing, types `typed` over the whole draft when given, and commits.
    void edit(const std::optional<std::string> &initial, const std::optional<std::string> &typed) {
        // Without an initial text the draft starts from the cell's own text; with one, even an
        // empty one, it replaces that text. The length of 1000 below is cut to the end of the
        // draft, so the typed text takes the place of all of it.
        beginEditing(state, workbook(), initial);
        if (typed)
            replaceDraftText(state, 0, 1000, *typed);
        commitDraft(state, binding);
    }
};

TEST(EditorEditing, ChoosesTheFirstVisibleSheet) {
    const auto H = SheetState::hidden, V = SheetState::visible, VH = SheetState::veryHidden;
    const struct {
        std::vector<SheetState> states;
        std::int64_t expected;
    } cases[] = {{{V, V}, 0}, {{H, H, V}, 2}, {{H, VH}, 0}, {{VH, V, V}, 1}, {{H, H, H, V}, 3}};
    for (const auto &testCase : cases) {
        EditorState state;
        // Starting from index 1 shows that an expected 0 was really set. With no visible sheet at
        // all, as in the case of one hidden and one very hidden sheet, the choice falls back to 0.
        state.sheetSelection().setSheetIndex(1);
        chooseInitialSheet(state, workbookWithStates(testCase.states));
        EXPECT_EQ(state.sheetSelection().initialSheetIndex(), testCase.expected);
        EXPECT_EQ(state.sheetSelection().sheetIndex().get(), testCase.expected);
    }
}

TEST(EditorEditing, EnteringEditModeDropsViewOnlySizesOnce) {
    EditorState state;
    state.display().setViewingColumnWidths({{"First", {{2, 30.0}}}});
    state.display().setViewingRowHeights({{"First", {{4, 40.0}}}});
    enterEditMode(state);
    EXPECT_TRUE(state.display().isEditMode().get());
    EXPECT_TRUE(state.display().viewingColumnWidths().get().empty());
    EXPECT_TRUE(state.display().viewingRowHeights().get().empty());
    EXPECT_EQ(state.display().displayRevision().get(), 1);
    // Already in editing mode, the second call does nothing: the height set here survives and the
    // revision stays at 1.
    state.display().setViewingRowHeights({{"First", {{4, 40.0}}}});
    enterEditMode(state);
    EXPECT_EQ(state.display().displayRevision().get(), 1);
    EXPECT_FALSE(state.display().viewingRowHeights().get().empty());
}

TEST(EditorEditing, LeavingEditModeWaitsForARefusedDraft) {
    EditingWindow window;
    // A1:A100001 is 100,001 cells, one more than an operation takes. Leaving commits the draft
    // first, and since that is refused the mode, the draft and the inspector all stay as they
    // were.
    window.selectRange(CellRef(1, 1), CellRef(100001, 1));
    window.state.panels().setShowInspector(true);
    beginEditing(window.state, window.workbook(), "x");
    leaveEditMode(window.state, window.binding);
    EXPECT_TRUE(window.state.display().isEditMode().get());
    EXPECT_TRUE(window.state.cellDraft().editing().get());
    EXPECT_EQ(window.state.cellDraft().draft().get(), "x");
    EXPECT_TRUE(window.state.panels().showInspector().get());
    ASSERT_TRUE(window.state.history().error().get());
    EXPECT_EQ(*window.state.history().error().get(),
              "Select up to 100,000 cells for this operation.");

    // The draft stays with the selection it was typed over: selecting A1 alone retargets
    // nothing. Typed again over A1 alone, it is written and the window leaves editing mode.
    select(window.state, CellRef(1, 1), false);
    leaveEditMode(window.state, window.binding);
    EXPECT_TRUE(window.state.cellDraft().editing().get());
    EXPECT_EQ(window.text(CellRef(1, 1)), "");
    // Ending the edit by hand gives up the draft that was tied to the large range. The next
    // beginEditing takes the selection as it is now, A1 alone, and can be committed.
    window.state.cellDraft().setEditing(false);
    beginEditing(window.state, window.workbook(), "x");
    leaveEditMode(window.state, window.binding);
    EXPECT_FALSE(window.state.display().isEditMode().get());
    EXPECT_FALSE(window.state.cellDraft().editing().get());
    EXPECT_FALSE(window.state.panels().showInspector().get());
    EXPECT_EQ(window.text(CellRef(1, 1)), "x");
    // The refused attempts left nothing on the undo stack; only the commit that succeeded is
    // there.
    EXPECT_EQ(window.state.history().undoStack().get().size(), 1u);
    EXPECT_EQ(window.state.display().displayRevision().get(), 2);
}

// The selection may move while a cell is edited (a command that forgets to commit first);
// the draft and the pending edit still belong to the cell and the selection it was typed for.
TEST(EditorEditing, ADraftGoesToTheCellsItWasStartedOver) {
    EditingWindow window;
    select(window.state, CellRef(1, 1), false);
    beginEditing(window.state, window.workbook(), "hello");
    // Moves the focus to E4 while the draft for A1 is open. The pending edit has to name A1 even
    // though it is synchronised only after the move.
    select(window.state, CellRef(4, 5), false);
    syncPendingEdit(window.state, window.binding);
    ASSERT_TRUE(window.file.pendingEdit);
    EXPECT_EQ(window.file.pendingEdit->ref, CellRef(1, 1));
    commitDraft(window.state, window.binding);
    EXPECT_FALSE(window.state.cellDraft().editing().get());
    EXPECT_EQ(window.text(CellRef(1, 1)), "hello");
    EXPECT_EQ(window.text(CellRef(4, 5)), "");

    // A draft typed over a block fills that block, not the block selected since.
    window.selectRange(CellRef(2, 1), CellRef(3, 1));
    beginEditing(window.state, window.workbook(), "both");
    // F6:G7 takes over the selection before the commit, yet the text has to fill A2:A3.
    window.selectRange(CellRef(6, 6), CellRef(7, 7));
    commitDraft(window.state, window.binding);
    EXPECT_EQ(window.text(CellRef(2, 1)), "both");
    EXPECT_EQ(window.text(CellRef(3, 1)), "both");
    EXPECT_EQ(window.text(CellRef(6, 6)), "");
    EXPECT_EQ(window.text(CellRef(7, 7)), "");
}

TEST(EditorEditing, EditingASpillResultEditsItsOrigin) {
    EditingWindow window;
    // The formula spills 1, 2 and 3 into B2:B4. The selected B4 has no input of its own, so
    // editing it means editing B2.
    window.enter(CellRef(2, 2), "=SEQUENCE(3)");
    select(window.state, CellRef(4, 2), false);

    // Under flag focus whose rows leave the origin out, editing does not begin.
    window.state.display().setFocusFlags(true);
    // Rows 3 and 4 show the selected cell but not row 2, where the formula stands. Moving there
    // would put the focus on a row that is left out, so the edit is refused with a message and the
    // focus stays.
    window.state.display().setRowFlags({{"First", {3, 4}}});
    beginEditing(window.state, window.workbook());
    EXPECT_FALSE(window.state.cellDraft().editing().get());
    EXPECT_EQ(window.state.sheetSelection().focus().get(), CellRef(4, 2));
    ASSERT_TRUE(window.state.history().error().get());
    EXPECT_EQ(*window.state.history().error().get(),
              "Leave focus to edit the source formula of this spill result.");

    // With row 2 among the flags the origin is shown, and both focus and anchor move to B2 as the
    // edit begins.
    window.state.display().setRowFlags({{"First", {2, 4}}});
    beginEditing(window.state, window.workbook());
    EXPECT_TRUE(window.state.cellDraft().editing().get());
    EXPECT_EQ(window.state.sheetSelection().focus().get(), CellRef(2, 2));
    EXPECT_EQ(window.state.sheetSelection().anchor().get(), CellRef(2, 2));
    // The draft is the origin's input text, whatever prefix storage gives the function.
    EXPECT_EQ(window.state.cellDraft().draft().get(), window.text(CellRef(2, 2)));
    EXPECT_TRUE(window.state.cellDraft().draft().get().starts_with("="));
    EXPECT_TRUE(window.state.cellDraft().draft().get().ends_with("SEQUENCE(3)"));
}

TEST(EditorEditing, BeginningSetsTheDraftAndItsRuns) {
    EditingWindow window;
    window.enter(CellRef(1, 1), "3");
    // A leftover caret and a missing edit sheet are planted first, so the checks below show that
    // beginning an edit sets both anew and does not merely find them right.
    window.state.cellDraft().setCaret(tavelle::DraftCaret{4, {1, 0}});
    window.state.cellDraft().setEditSheet(std::nullopt);
    beginEditing(window.state, window.workbook());
    EXPECT_EQ(window.state.cellDraft().draft().get(), "3");
    // Plain cell text becomes a single run without any formatting of its own.
    ASSERT_EQ(window.state.cellDraft().inputRuns().get().size(), 1u);
    EXPECT_EQ(window.state.cellDraft().inputRuns().get()[0],
              (zedaridev::TextRun{"3", std::nullopt, std::nullopt}));
    EXPECT_FALSE(window.state.cellDraft().replacementEditing().get());
    EXPECT_FALSE(window.state.cellDraft().draftWasModified().get());
    EXPECT_EQ(window.state.cellDraft().editSheet().get(), 0);
    EXPECT_FALSE(window.state.cellDraft().caret().get());
    EXPECT_EQ(window.state.cellDraft().richRevision().get(), 1);

    // Outside editing mode nothing begins.
    EditorState viewing;
    beginEditing(viewing, window.workbook(), "typed");
    EXPECT_FALSE(viewing.cellDraft().editing().get());
    EXPECT_EQ(viewing.cellDraft().draft().get(), "");
}

TEST(EditorEditing, CommitsRecordOrSkipTheEdit) {
    // (stored before, initial text, typed text, expected text, whether an edit is recorded)
    const struct {
        const char *before;
        std::optional<std::string> initial;
        std::optional<std::string> typed;
        const char *after;
        bool recorded;
    } cases[] = {
        {"3", std::nullopt, std::nullopt, "3", false},
        {"TRUE", std::nullopt, std::nullopt, "TRUE", false},
        {"=1+2", std::nullopt, std::nullopt, "=1+2", false},
        {"3", std::nullopt, "4", "4", true},
        {"3", std::nullopt, "3", "3", false},
        {"3", "", "3", "3", true},
        {"", "", std::nullopt, "", true},
        {"abc", "", std::nullopt, "", true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.before);
        EditingWindow window;
        // Tests the first character: an empty string means that nothing is entered beforehand and
        // the cell has no value.
        if (*testCase.before)
            window.enter(CellRef(1, 1), testCase.before);
        // A leftover pending edit is planted so that the commit is seen to clear it also where no
        // edit is recorded.
        window.file.pendingEdit = WorkbookPendingEdit{
            0, CellRef(1, 1), "stale", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        // Taken after the cell was filled, because that entry raises the revision and the undo
        // stack as well.
        const auto revision = window.state.history().revision().get();
        const auto undo = window.state.history().undoStack().get().size();
        window.edit(testCase.initial, testCase.typed);
        EXPECT_FALSE(window.state.cellDraft().editing().get());
        EXPECT_FALSE(window.file.pendingEdit);
        EXPECT_EQ(window.text(CellRef(1, 1)), testCase.after);
        EXPECT_EQ(window.state.history().revision().get(), revision + (testCase.recorded ? 1 : 0));
        EXPECT_EQ(window.state.history().undoStack().get().size(),
                  undo + (testCase.recorded ? 1 : 0));
    }
}

TEST(EditorEditing, ACommitFillsTheSelection) {
    const CellRef cells[] = {CellRef(2, 2), CellRef(2, 3), CellRef(3, 2), CellRef(3, 3)};
    {
        EditingWindow window;
        // Anchor C3 and focus B2: the range is given from its lower right corner and still fills
        // B2:C3, while D4 outside it stays empty.
        window.selectRange(CellRef(3, 3), CellRef(2, 2));
        window.edit("7", std::nullopt);
        for (const auto cell : cells)
            EXPECT_EQ(window.text(cell), "7");
        EXPECT_EQ(window.text(CellRef(4, 4)), "");
    }
    {
        EditingWindow window;
        // Under flag focus a commit writes only to the cells that are shown. Row 2 is flagged, so
        // B2 and C2 receive the 7 and row 3 is passed over.
        window.state.display().setFocusFlags(true);
        window.state.display().setRowFlags({{"First", {2}}});
        // Flags are kept by sheet name, so these for Second must not narrow the columns written on
        // First.
        window.state.display().setColumnFlags({{"Second", {9}}});
        window.selectRange(CellRef(3, 3), CellRef(2, 2));
        window.edit("7", std::nullopt);
        EXPECT_EQ(window.text(CellRef(2, 2)), "7");
        EXPECT_EQ(window.text(CellRef(2, 3)), "7");
        EXPECT_EQ(window.text(CellRef(3, 2)), "");
        EXPECT_EQ(window.text(CellRef(3, 3)), "");
    }
    {
        // An unchanged focused cell writes nothing into the rest of the selection.
        EditingWindow window;
        window.enter(CellRef(2, 2), "5");
        window.selectRange(CellRef(3, 3), CellRef(2, 2));
        const auto revision = window.state.history().revision().get();
        window.edit(std::nullopt, std::nullopt);
        EXPECT_EQ(window.state.history().revision().get(), revision);
        EXPECT_EQ(window.text(CellRef(3, 3)), "");
    }
}

TEST(EditorEditing, ACommitToAMissingSheetKeepsEditing) {
    EditingWindow window;
    beginEditing(window.state, window.workbook(), "x");
    // The window has two sheets, so index 5 names none. The commit writes and records nothing and
    // leaves the draft open, so the typed text is not lost.
    window.state.cellDraft().setEditSheet(5);
    commitDraft(window.state, window.binding);
    EXPECT_TRUE(window.state.cellDraft().editing().get());
    EXPECT_EQ(window.state.history().revision().get(), 0);
}

TEST(EditorEditing, ReplacesDraftTextInUTF16Units) {
    // "a😀b" is four UTF-16 units: a, the two halves of the pair, b.
    const struct {
        const char *draft;
        std::int64_t location, length;
        const char *replacement;
        const char *expected;
        std::int64_t caret;
    } cases[] = {
        {"abc", 1, 1, "Z", "aZc", 2}, {"abc", 9, 2, "XY", "abcXY", 5},
        {"abc", 0, 99, "", "", 0},    {"", 0, 0, "é", "é", 1},
        {"a😀b", 3, 1, "", "a😀", 3},   {"a😀b", 2, 0, "X", "aX😀b", 2},
        {"a😀b", 1, 1, "", "ab", 1},   {"a😀b", 2, 1, "-", "a-b", 2},
        {"ab", 1, 0, "😀", "a😀b", 3},
    };
    // One state serves all the cases, because the caret's id has to grow by one with each
    // replacement; that lets two carets at the same place be told apart.
    EditorState state;
    std::int64_t id = 0;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.draft);
        state.cellDraft().setDraft(testCase.draft);
        replaceDraftText(state, testCase.location, testCase.length, testCase.replacement);
        EXPECT_EQ(state.cellDraft().draft().get(), testCase.expected);
        EXPECT_EQ(state.cellDraft().textSelection().get(), (tavelle::TextRange{testCase.caret, 0}));
        ASSERT_TRUE(state.cellDraft().caret().get());
        EXPECT_EQ(state.cellDraft().caret().get()->id, ++id);
        EXPECT_EQ(state.cellDraft().caret().get()->range, state.cellDraft().textSelection().get());
    }
}

TEST(EditorEditing, ThePendingEditFollowsTheDraft) {
    EditingWindow window;
    window.enter(CellRef(1, 1), "3");
    beginEditing(window.state, window.workbook());
    const int writes = window.writes;
    // The draft still equals the cell's text, so there is nothing to mirror: no pending edit
    // appears and the file is not written at all.
    syncPendingEdit(window.state, window.binding);
    EXPECT_FALSE(window.file.pendingEdit);
    EXPECT_FALSE(window.state.cellDraft().draftWasModified().get());
    EXPECT_EQ(window.writes, writes);

    // Inserts 4 after the first unit, making 34. The first synchronisation writes the file once;
    // the second finds the same pending edit in place and writes nothing.
    replaceDraftText(window.state, 1, 0, "4");
    syncPendingEdit(window.state, window.binding);
    EXPECT_TRUE(window.state.cellDraft().draftWasModified().get());
    EXPECT_EQ(window.file.pendingEdit,
              (WorkbookPendingEdit{0, CellRef(1, 1), "34", std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt}));
    EXPECT_EQ(window.writes, writes + 1);
    syncPendingEdit(window.state, window.binding);
    EXPECT_EQ(window.writes, writes + 1);

    // Typing back the cell's text keeps the draft marked as modified.
    replaceDraftText(window.state, 1, 1, "");
    syncPendingEdit(window.state, window.binding);
    ASSERT_TRUE(window.file.pendingEdit);
    EXPECT_EQ(window.file.pendingEdit->input, "3");

    commitDraft(window.state, window.binding);
    EXPECT_FALSE(window.file.pendingEdit);

    // Over a selection under flag focus the range and the flag sets are recorded; undo clears.
    window.state.display().setFocusFlags(true);
    window.state.display().setColumnFlags({{"First", {1}}});
    // Anchor A2 and focus A1: the pending edit names the focus as its cell and A1:A2 as its range.
    window.selectRange(CellRef(2, 1), CellRef(1, 1));
    beginEditing(window.state, window.workbook(), "9");
    syncPendingEdit(window.state, window.binding);
    EXPECT_EQ(window.file.pendingEdit,
              (WorkbookPendingEdit{0, CellRef(1, 1), "9", std::nullopt, std::nullopt,
                                   tavelle::FlagSet{1}, CellRange(1, 1, 2, 1)}));
    // Undo during an open edit gives up the draft together with its pending edit, and a later
    // synchronisation must not bring the pending edit back.
    undo(window.state, window.binding);
    EXPECT_FALSE(window.file.pendingEdit);
    EXPECT_FALSE(window.state.cellDraft().editing().get());
    syncPendingEdit(window.state, window.binding);
    EXPECT_FALSE(window.file.pendingEdit);
}

// Typing into a cell is a draft change and a pending edit: the frame after it finds the same
// calculation session, the same tile generation and the tiles already laid out. The commit
// that ends the typing then does start over.
TEST(EditorEditing, AKeystrokeNeitherCalculatesNorLaysOutAgain) {
    EditingWindow window;
    window.enter(CellRef(1, 1), "3");
    window.enter(CellRef(2, 1), "=A1*2");
    auto &state = window.state;
    // Does what one drawn frame needs: a new geometry, the generation key, one tile and the scene
    // of the viewport. The tile is returned as a copy, so it can be examined after later frames
    // have changed the stored one.
    const auto frame = [&] {
        const excellayout::SheetGeometry geometry(window.workbook().sheets[0], 200, 30);
        updateTileGeneration(state, geometry, std::nullopt, 1.0);
        const auto tile = tileScene(state, 0, 0, tavelle::GridPane::main, window.file.document,
                                    geometry, std::nullopt, 1.0);
        (void)viewportScene(state, window.file.document, geometry, zedaridev::Rect{0, 0, 600, 400});
        return tile;
    };
    (void)frame();
    ASSERT_TRUE(state.caches().calculation());
    const auto *session = &*state.caches().calculation();
    const auto evaluated = session->evaluatedCells();
    // Without an evaluated formula the later comparison of this count would prove nothing.
    ASSERT_GT(evaluated, 0);
    const auto layouts = state.caches().layoutCache().generationCount();
    const auto tiles = state.caches().tileGeneration();
    // A mark on the laid-out tile, which a tile laid out again would not carry.
    const tavelle::PaneTile origin{tavelle::GridPane::main, tavelle::TileKey{0, 0}};
    ASSERT_TRUE(state.caches().tileScenes().contains(origin));
    // The mark is set on the scene in the map itself. A frame that reuses the scene returns the
    // mark with it.
    state.caches().tileScenes().at(origin).diagnostics.push_back("laid out before typing");

    // A3 is empty, so the draft starts without text and the three inputs build it up to 45😀.
    state.sheetSelection().setFocus(CellRef(3, 1));
    beginEditing(state, window.workbook());
    syncPendingEdit(state, window.binding);
    for (const char *typed : {"4", "5", "😀"}) {
        // Location 99 lies past the end, so each text is appended.
        replaceDraftText(state, 99, 0, typed);
        syncPendingEdit(state, window.binding);
        const auto tile = frame();
        ASSERT_EQ(tile.diagnostics.size(), 1u);
        EXPECT_EQ(tile.diagnostics[0], "laid out before typing");
    }
    EXPECT_EQ(window.file.pendingEdit->input, "45😀");
    EXPECT_EQ(&*state.caches().calculation(), session);
    EXPECT_EQ(state.caches().calculation()->evaluatedCells(), evaluated);
    EXPECT_EQ(state.caches().layoutCache().generationCount(), layouts);
    EXPECT_EQ(state.caches().tileGeneration(), tiles);
    // Only the two entries made before typing count; three keystrokes and their pending edits
    // raise nothing.
    EXPECT_EQ(state.history().revision().get(), 2);

    commitDraft(state, window.binding);
    const auto committed = frame();
    EXPECT_NE(state.caches().tileGeneration(), tiles);
    EXPECT_TRUE(committed.diagnostics.empty());
    // The frame lays out both a tile and the viewport, yet the commit costs a single new layout
    // generation.
    EXPECT_EQ(state.caches().layoutCache().generationCount(), layouts + 1);
    EXPECT_EQ(state.history().revision().get(), 3);
}

TEST(EditorSelection, SelectsCellsAndSwitchesSheets) {
    EditorState state;
    // A whole-column selection is set first to show that selecting a cell ends it.
    state.sheetSelection().setAxisSelection(CellRange(1, 3, 1048576, 3));
    select(state, CellRef(4, 2), false);
    EXPECT_FALSE(state.sheetSelection().axisSelection().get());
    select(state, CellRef(6, 5), true);
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(4, 2, 6, 5));

    const auto workbook =
        workbookWithStates({SheetState::visible, SheetState::hidden, SheetState::visible});
    state.viewportState().setOrigin({50, state.viewportState().viewport().y});
    // None of these changes the sheet: -1 and 3 lie outside the workbook, 1 is hidden and 0 is
    // already shown.
    for (const std::int64_t refused : {-1, 1, 3, 0})
        selectSheet(state, refused, workbook);
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 0);
    selectSheet(state, 2, workbook);
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 2);
    // A sheet shown for the first time starts at A1 with the view at its left edge. Going back to
    // sheet 0 restores the range B4:E6 and the horizontal position of 50, so both are kept for
    // each sheet.
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(1, 1, 1, 1));
    EXPECT_EQ(state.viewportState().viewport().x, 0);
    selectSheet(state, 0, workbook);
    EXPECT_EQ(state.sheetSelection().anchor().get(), CellRef(4, 2));
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(6, 5));
    EXPECT_EQ(state.viewportState().viewport().x, 50);

    // A sheet left out by flag focus can still be shown, and flag focus then ends.
    state.display().setFocusFlags(true);
    state.display().setSheetFlags({"Sheet1"});
    EXPECT_TRUE(state.display().isSheetListed(workbook.sheets[0]));
    EXPECT_FALSE(state.display().isSheetListed(workbook.sheets[2]));
    // Sheet2 is hidden and stays off the list whether or not flag focus is on.
    EXPECT_FALSE(state.display().isSheetListed(workbook.sheets[1]));
    selectSheet(state, 2, workbook);
    EXPECT_FALSE(state.display().focusFlags().get());
    EXPECT_TRUE(state.display().isSheetListed(workbook.sheets[2]));

    // Back on a flagged sheet, the restored focus moves onto its flags and the range collapses.
    state.display().setFocusFlags(true);
    // The focus restored on Sheet1 is E6. Row 6 is not flagged, so it moves to row 7; column 5 is
    // flagged and stays, which gives E7 alone.
    state.display().setRowFlags({{"Sheet1", {7}}});
    state.display().setColumnFlags({{"Sheet1", {5, 9}}});
    selectSheet(state, 0, workbook);
    EXPECT_TRUE(state.display().focusFlags().get());
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(7, 5, 7, 5));
}

} // namespace

namespace {

TEST(EditorEditing, RandomSequencesKeepTheInvariants) {
    zedaridev::Sheet first("First");
    first.setValue(zedaridev::CellValue::integer(1), 1, 1);
    first.setValue(zedaridev::CellValue::integer(2), 2, 1);
    // Rows 3 and 4 are hidden and B6:C7 is merged, so that moves within the small area used below
    // run into both.
    std::map<std::int64_t, zedaridev::RowDimension> hiddenRows;
    hiddenRows[3].hidden = true;
    hiddenRows[4].hidden = true;
    first.setRowDimensions(std::move(hiddenRows));
    first.merge(CellRange(6, 2, 7, 3));
    zedaridev::Sheet secret("Secret");
    secret.state = SheetState::hidden;
    EditingWindow window;
    window.file.document = ExcelDocument::initFromWorkbook(
        zedaridev::Workbook({std::move(first), std::move(secret), zedaridev::Sheet("Third")}));
    auto &state = window.state;

    // Mixes plain addresses with ones that strain the parser: spaces and lower case, a hidden
    // sheet, row 0, the last cell of a sheet, an unknown sheet, and a range that runs one column
    // past XFD.
    const char *addresses[] = {"B4", " c2:d9 ",    "Third!A1",   "secret!A1",
                               "A0", "XFD1048576", "Nowhere!B2", "A1:XFE1"};
    // The seed is fixed, so a build repeats the same steps on every run and the step number
    // printed by a failed check can be reached again.
    std::mt19937 random(124);
    // Gives a number from 0 to count - 1; count must be above zero.
    const auto pick = [&](int count) { return static_cast<int>(random() % count); };
    for (int step = 0; step < 10000; ++step) {
        const int operation = pick(9);
        // Selecting, moving, going to a cell and switching sheets commit an open draft first, as
        // the window's commands do. Typing, undo and redo do not, so they also meet a draft that
        // is still open.
        if (operation <= 4 && operation != 3)
            commitDraft(state, window.binding);
        switch (operation) {
        case 0:
            select(state, CellRef(1 + pick(12), 1 + pick(6)), pick(2) == 0);
            break;
        case 1:
            moveFocus(state, pick(3) - 1, pick(3) - 1, pick(2) == 0, pick(3) == 0,
                      window.workbook());
            break;
        case 2:
            try {
                // Some of the addresses are refused with an exception. That is an expected
                // outcome, and the checks after the switch then show that the refusal left a valid
                // state.
                goToCell(state, addresses[pick(8)], window.workbook());
            } catch (const std::exception &) {
            }
            break;
        case 3:
            beginEditing(state, window.workbook(),
                         pick(2) == 0 ? std::optional<std::string>("7") : std::nullopt);
            syncPendingEdit(state, window.binding);
            break;
        case 4:
            // Of the indexes 0 to 3, 1 is the hidden sheet and 3 lies outside the workbook, so
            // both must be refused.
            selectSheet(state, pick(4), window.workbook());
            break;
        case 5:
            if (state.cellDraft().editing().get()) {
                // The draft is often just a few units long, so these locations and lengths fall at
                // its end, beyond it or inside a pair.
                replaceDraftText(state, pick(4), pick(3), pick(2) == 0 ? "x" : "😀");
                syncPendingEdit(state, window.binding);
            }
            break;
        case 6:
            commitDraft(state, window.binding);
            break;
        case 7:
            undo(state, window.binding);
            break;
        case 8:
            redo(state, window.binding);
            break;
        }
        // Checked after each step and not once at the end, so the reported step is the one that
        // broke the rule. The bounds are those of a sheet: 1,048,576 rows and 16,384 columns.
        const auto focus = state.sheetSelection().focus().get(),
                   anchor = state.sheetSelection().anchor().get();
        for (const auto cell : {focus, anchor}) {
            ASSERT_GE(cell.row, 1) << step;
            ASSERT_LE(cell.row, 1048576) << step;
            ASSERT_GE(cell.column, 1) << step;
            ASSERT_LE(cell.column, 16384) << step;
        }
        ASSERT_NE(state.sheetSelection().sheetIndex().get(), 1) << step;
        // A pending edit may exist only while a draft is open; one left behind after a commit or
        // undo would stand for text that nobody is typing.
        ASSERT_TRUE(state.cellDraft().editing().get() || !window.file.pendingEdit) << step;
        // Replacements never split a pair: no lone surrogate, nor a replacement character.
        const std::string draft = state.cellDraft().draft().get();
        ASSERT_EQ(draft.find("\xEF\xBF\xBD"), std::string::npos) << step;
        // A lone half of a pair would be encoded as ED followed by a byte from A0 to BF, for
        // instance ED A0 BD; masking with E0 finds that whole span. Writing the bound as index + 1
        // keeps an empty draft from wrapping the unsigned size.
        for (std::size_t index = 0; index + 1 < draft.size(); ++index)
            ASSERT_FALSE(static_cast<unsigned char>(draft[index]) == 0xED
                         && (static_cast<unsigned char>(draft[index + 1]) & 0xE0) == 0xA0)
                << step;
    }
    // The sequence reached the paths it is meant to cover.
    EXPECT_GT(state.history().revision().get(), 100);
}

} // namespace
