/*
 * Tests the editor's edit history: how edits, undos, redos and refusals change the workbook, the
 * shown sheet, the selection, the flags and the draft. A test builds a window with its own file
 * and state, drives it through the free editing functions, which take the state and the binding,
 * and reads the result back from the document and the history. An accepted edit, an undo and a
 * redo each raise the revision by one, so an exact revision shows how many steps took effect. A
 * refusal leaves the revision alone and puts a sentence in the history's error, where it stays
 * until it is replaced or cleared.
 */
#include "Tavelle/state/EditorHistory.h"

#include "ExcelEngine/document/CellContentEdits.h"
#include "ExcelEngine/document/SheetEdit.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/tests/document/PictureFixture.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorNavigation.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using excelengine::ExcelDocument;
using excelengine::SheetEdit;
using excelengine::SourceDrawing;
using excelengine::SourcePicture;
using tavelle::EditorState;
using tavelle::GridStructureCommand;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookPendingEdit;
using zedaridev::CellRange;
using zedaridev::CellRef;

/// A window's file with sheets "First" and "Second", and an editor state in editing mode.
struct Window {
    // Sheets are numbered from 0, so First is 0 and Second is 1, while rows and columns count from
    // 1. The file has to be declared before the binding, because members are initialised in the
    // order of declaration and the binding is made from the file.
    WorkbookFile file{ExcelDocument::initFromWorkbook(zedaridev::Workbook(
                          {zedaridev::Sheet("First"), zedaridev::Sheet("Second")})),
                      std::nullopt, false};
    // Edits made through the binding are read back from the file member, even after a test has
    // assigned a whole new file or document to it.
    WorkbookBinding binding = WorkbookBinding::to(file);
    EditorState state;

    // Outside editing mode the editing functions leave the document alone, so a test of viewing
    // mode has to switch the mode off again itself.
    Window() { state.display().setIsEditMode(true); }

    // One call is one edit, with one revision and one undo entry if it is accepted. A refusal is
    // not returned or thrown here; it shows only in the history's error, so a test that depends on
    // the text has to check the error or read the cell.
    void enter(std::int64_t sheet, CellRef cell, std::string text) {
        performSetCellInputs(state, binding, sheet, {{cell, std::move(text)}});
    }
    // The empty string stands for a cell that is not stored, a stored cell without a value and an
    // empty text alike. A formula cell gives its formula, such as "=SUM(Sales[Qty])*2", not its
    // result. The sheet number indexes the vector unchecked, so it must be that of an existing
    // sheet.
    std::string text(std::int64_t sheet, CellRef cell) const {
        const auto *stored =
            file.document.workbook().sheets[sheet].primaryTable().storedCell(cell.row, cell.column);
        return stored && stored->value() ? stored->value()->displayText() : std::string();
    }
};

TEST(EditorHistory, DoesNothingInViewingMode) {
    Window window;
    // Made while editing is still on, this edit leaves revision 1 and one undo entry. The undo in
    // the list below therefore has something to take back, and would empty A1 if viewing mode let
    // it through.
    window.enter(0, CellRef(1, 1), "before");
    window.state.display().setIsEditMode(false);
    const auto operations = std::vector<std::function<void()>>{
        [&] { window.enter(0, CellRef(1, 1), "after"); },
        [&] { setColumnWidths(window.state, window.binding, 0, 1, 30); },
        [&] {
            // The callback throws, so if it were run there would be a refusal to report; the check
            // that the error stays empty covers this too.
            performEdit(window.state, window.binding, false, [](ExcelDocument &) {
                throw tavelle::EditorError(tavelle::EditorError::Case::invalidAddress);
            });
        },
        [&] { undo(window.state, window.binding); },
        [&] { redo(window.state, window.binding); },
        [&] { changeStructure(window.state, window.binding, GridStructureCommand::insertRows); },
        [&] { moveFocusedRowOrColumn(window.state, window.binding, /*columns=*/false, 1); },
        [&] {
            performInsertCells(window.state, window.binding, 0, zedaridev::CellRange(1, 1, 1, 1),
                               /*down=*/true);
        },
    };
    // The checks follow each operation and not the whole list, since a later undo could take back
    // what an earlier operation wrongly did.
    for (const auto &operation : operations) {
        operation();
        EXPECT_EQ(window.text(0, CellRef(1, 1)), "before");
        EXPECT_EQ(window.state.history().revision().get(), 1);
        EXPECT_EQ(window.state.history().undoStack().get().size(), 1u);
        EXPECT_FALSE(window.state.history().error().get());
    }
}

TEST(EditorHistory, ARefusalSetsOnlyTheError) {
    Window window;
    window.enter(0, CellRef(1, 1), "kept");
    // A pending move is state outside the document. It is set here so that the test can tell a
    // refused edit, which must leave it waiting, from one that went through.
    window.state.sheetSelection().setPendingMove(
        tavelle::PendingMove{"First", zedaridev::CellRange(1, 1, 1, 1), std::nullopt, 0});
    // The workbook has only sheets 0 and 1, so sheet 9 is refused.
    window.enter(9, CellRef(1, 1), "nowhere");
    // This has to be an ASSERT, which ends the test, because the next line dereferences the
    // optional.
    ASSERT_TRUE(window.state.history().error().get());
    EXPECT_EQ(*window.state.history().error().get(), excelengine::missingSheetSentence);
    EXPECT_EQ(window.state.history().revision().get(), 1);
    EXPECT_EQ(window.state.history().undoStack().get().size(), 1u);
    EXPECT_TRUE(window.state.sheetSelection().pendingMove().get());
    EXPECT_EQ(window.text(0, CellRef(1, 1)), "kept");

    // The draft over too large a selection is refused before the document is touched.
    applyDraftInput(window.state, window.binding, 0, true, zedaridev::CellRange(1, 1, 100001, 1),
                    nullptr, nullptr, "x", CellRef(1, 1));
    // A1:A100001 is 100,001 cells, one more than the limit. The earlier error was not cleared, so
    // this also shows that a new refusal replaces the old sentence.
    EXPECT_EQ(*window.state.history().error().get(),
              "Select up to 100,000 cells for this operation.");
    EXPECT_EQ(window.state.history().revision().get(), 1);
}

TEST(EditorHistory, KeepsAHundredUndosAndEmptiesRedoOnANewEdit) {
    Window window;
    // Each of the 101 edits writes its own number into A1, so the text of the cell tells which
    // document is the current one.
    for (int index = 1; index <= 101; ++index)
        window.enter(0, CellRef(1, 1), std::to_string(index));
    EXPECT_EQ(window.state.history().revision().get(), 101);
    // The 101 edits would need 101 entries to go back to the empty sheet. The stack holds 100, so
    // the oldest one, the sheet before "1" was typed, has been dropped.
    EXPECT_EQ(window.state.history().undoStack().get().size(), 100u);
    // The calculation's revision moves along with the history's, here and after the undos, the
    // redo and the last edit further down. A lag would mean that values were calculated for an
    // older document.
    EXPECT_EQ(window.state.caches().calculationRevision(), 101);
    for (int index = 0; index < 100; ++index)
        undo(window.state, window.binding);
    // The document before the first edit is gone: the oldest left is after the first.
    EXPECT_EQ(window.text(0, CellRef(1, 1)), "1");
    // Undoing moves entries from one stack to the other: the 100 taken off here are the 100 now
    // waiting to be redone.
    EXPECT_TRUE(window.state.history().undoStack().get().empty());
    EXPECT_EQ(window.state.history().redoStack().get().size(), 100u);
    // With the undo stack empty this does nothing. The revision stays at 201, which is 101 edits
    // and 100 undos; an undo never lowers it.
    undo(window.state, window.binding);
    EXPECT_EQ(window.state.history().revision().get(), 201);

    // One redo leaves one entry to undo and 99 to redo. The new edit in B2 then adds a second undo
    // entry and discards all 99, as they continue from a document that is no longer the current
    // one.
    redo(window.state, window.binding);
    EXPECT_EQ(window.text(0, CellRef(1, 1)), "2");
    EXPECT_EQ(window.state.history().redoStack().get().size(), 99u);
    window.enter(0, CellRef(2, 2), "new");
    EXPECT_TRUE(window.state.history().redoStack().get().empty());
    EXPECT_EQ(window.state.history().undoStack().get().size(), 2u);
    EXPECT_EQ(window.state.caches().calculationRevision(), window.state.history().revision().get());
}

// The document a save began with is the saved one once it is written, wherever the edits,
// undos and redos made meanwhile put it: on the undo stack, on the redo stack, past the oldest
// entry dropped, or nowhere once an edit took its place or dropped it.
TEST(EditorHistory, TheSavedDocumentIsTheOneTheSaveBeganWith) {
    // One run of the test: three strings of steps, and the answers expected from the history along
    // the way. The last string has one letter more than the steps after the save, because its
    // first letter is the answer at the moment the save ended.
    struct Case {
        const char *name;
        /// Steps before the save begins, while it runs and after it ended: "e" an edit, "u" an
        /// undo, "r" a redo, "E" a hundred edits, "U" a hundred undos.
        std::string before;
        std::string during;
        std::string after;
        /// Whether the document is the saved one once the save ended, then after each step.
        std::string saved;
    };
    // In the second case the save begins with "1" in A1 and "2" is typed meanwhile, so the end of
    // the save gives n; undo returns to "1" (y), undo again to the empty sheet (n), redo to "1"
    // (y). In the last case 101 edits drop only the empty sheet, so a hundred undos stop exactly
    // at "1", the saved one, and one more undo has nothing to do and stays there.
    const Case cases[] = {
        {"nothing during the save", "e", "", "ur", "yny"},
        {"an edit during the save, undone", "e", "e", "uur", "nyny"},
        {"on the redo stack", "ee", "u", "ru", "nyn"},
        {"an edit in its place", "e", "ue", "uu", "nnn"},
        {"dropped as the oldest", "", "Ee", "Uu", "nnn"},
        {"past the oldest dropped", "e", "E", "Uu", "nyy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        tavelle::EditHistory &history = window.state.history();
        // Counts up over the whole case, so no two edits write the same text and none of them
        // leaves the cell as it was.
        int entered = 0;
        const auto step = [&](char kind) {
            // An upper-case letter repeats its step 100 times, which is just the depth of the undo
            // stack. Any letter other than e and u, in either case, is taken as a redo.
            for (int times = std::isupper(kind) ? 100 : 1; times > 0; --times) {
                if (std::tolower(kind) == 'e')
                    window.enter(0, CellRef(1, 1), std::to_string(++entered));
                else if (std::tolower(kind) == 'u')
                    undo(window.state, window.binding);
                else
                    redo(window.state, window.binding);
            }
        };
        for (const char kind : c.before)
            step(kind);
        // Fixes which document is being saved. The steps that follow may move away from it before
        // the save ends.
        history.beginSave();
        for (const char kind : c.during)
            step(kind);
        // Ends the save without naming a document: the one current when the save began counts as
        // saved, not the one current now. With "ue" during the save, the new edit cleared the redo
        // stack that held the saved document, so no later step can reach it and every answer is n.
        history.markSaved();
        // This string constructor takes a count and a character, giving a string of one letter to
        // which the loop appends.
        std::string saved(1, history.atSavedDocument() ? 'y' : 'n');
        for (const char kind : c.after) {
            step(kind);
            saved += history.atSavedDocument() ? 'y' : 'n';
        }
        EXPECT_EQ(saved, c.saved);
    }
}

TEST(EditorHistory, DivertsACSVDocumentThatNoLongerFitsCSV) {
    Window window;
    // Replaces the whole file, after the binding was made; the edit below still reaches the new
    // one through that binding.
    window.file = WorkbookFile::read(zedaridev::ByteBuffer::copyOf("a,b\n1,2\n"), "d.csv",
                                     tavelle::WorkbookContentType::csv);
    // CSV has no place for bold text, so the edited document is not taken over. It is handed out
    // through the CSV conversion instead, for a decision elsewhere, while the file keeps the
    // document it had.
    performEdit(window.state, window.binding, false, [](ExcelDocument &document) {
        document.updateCellStyles(0, zedaridev::CellRange(1, 1, 1, 1),
                                  [](zedaridev::CellStyle &style) { style.font.bold = true; });
    });
    ASSERT_TRUE(window.state.history().csvConversion().get());
    EXPECT_FALSE(window.state.history().csvConversion().get()->fitsCSV());
    // A diverted edit counts neither as an edit nor as a refusal: the document is unchanged, there
    // is nothing to undo, the revision stays 0 and no error is set.
    EXPECT_FALSE(window.file.document.isChanged());
    EXPECT_TRUE(window.state.history().undoStack().get().empty());
    EXPECT_EQ(window.state.history().revision().get(), 0);
    EXPECT_FALSE(window.state.history().error().get());
    // Text still fits.
    window.enter(0, CellRef(3, 1), "plain");
    EXPECT_EQ(window.state.history().revision().get(), 1);
}

TEST(EditorHistory, KeepsAVisibleSheetShownAfterAnEdit) {
    Window window;
    window.state.sheetSelection().setSheetIndex(1);
    // Hides the sheet that is being shown. The shown index has to move to a visible sheet, here
    // from 1 to 0.
    applySheetEdit(window.state, window.binding, SheetEdit::visibility({1}, false));
    EXPECT_EQ(window.state.sheetSelection().sheetIndex().get(), 0);

    window.state.sheetSelection().setSheetIndex(1);
    applySheetEdit(window.state, window.binding, SheetEdit::visibility({1}, true));
    // The sheet is made visible again first, so this covers the removal of a visible sheet that is
    // being shown. Index 1 would lie past the end of the remaining list of one sheet.
    applySheetEdit(window.state, window.binding, SheetEdit::remove({1}));
    // Hiding, showing and removing are an edit each. Setting the sheet index by hand is not an
    // edit and adds nothing.
    EXPECT_EQ(window.state.history().revision().get(), 3);
    EXPECT_EQ(window.state.sheetSelection().sheetIndex().get(), 0);
}

// Sheet-list edits used to keep the shown sheet by position, so moving "First" after "Second"
// showed "Second", and flags stayed under names that no longer existed.
TEST(EditorHistory, SheetListEditsFollowTheShownSheetAndItsFlagsByName) {
    Window window;
    // The flags are kept under sheet names, and each sheet gets a different kind here, so a mix-up
    // of the two would show: rows for Second, columns for First.
    window.state.display().modifyRowFlags([](auto &flags) { flags["Second"] = {2, 5}; });
    window.state.display().modifyColumnFlags([](auto &flags) { flags["First"] = {3}; });
    window.state.display().setSheetFlags({"First", "Second"});
    select(window.state, CellRef(4, 4), false);
    // Together with the focus on D4 and the horizontal offset of 300, this remembered position is
    // there to be reset by the reorder. It belongs to sheet number 1, which is Second now and
    // First afterwards.
    window.state.sheetSelection().setSheetPositions({{1, tavelle::SheetPosition{}}});
    window.state.viewportState().setOrigin({300, window.state.viewportState().viewport().y});

    // The list gives the old indexes in their new order, so {1, 0} makes the sheets Second, First.
    // The shown sheet, First, goes from 0 to 1.
    applySheetEdit(window.state, window.binding, SheetEdit::reorder({1, 0}));
    EXPECT_EQ(window.state.sheetSelection().sheetIndex().get(), 1)
        << "First moved to the end and stays shown";
    EXPECT_EQ(window.state.sheetSelection().focus().get(), CellRef(1, 1));
    EXPECT_EQ(window.state.viewportState().viewport().x, 0);
    EXPECT_TRUE(window.state.sheetSelection().sheetPositions().empty());

    // Renaming another sheet keeps the shown one; the flags follow the new name.
    applySheetEdit(window.state, window.binding, SheetEdit::rename(0, "Renamed"));
    // Index 0 was Second after the reorder, so the sheets are now Renamed, First. The row flags
    // {2, 5} move to the new name and must not remain under the old one as well.
    EXPECT_EQ(window.state.sheetSelection().sheetIndex().get(), 1);
    EXPECT_EQ(window.state.display().rowFlags().get().at("Renamed"), (tavelle::FlagSet{2, 5}));
    EXPECT_FALSE(window.state.display().rowFlags().get().contains("Second"));
    EXPECT_EQ(window.state.display().sheetFlags().get(),
              (std::unordered_set<std::string>{"First", "Renamed"}));

    // A new sheet is shown; a deleted one loses its flags.
    applySheetEdit(window.state, window.binding, SheetEdit::add("Added", 0));
    EXPECT_EQ(window.state.sheetSelection().sheetIndex().get(), 0);
    // With Added in front the sheets are Added, Renamed, First, so index 2 is First. The only
    // column flags were its own, which is why the whole map is expected to be empty.
    applySheetEdit(window.state, window.binding, SheetEdit::remove({2}));
    EXPECT_EQ(window.state.sheetSelection().sheetIndex().get(), 0);
    EXPECT_TRUE(window.state.display().columnFlags().get().empty());
    EXPECT_EQ(window.state.display().sheetFlags().get(),
              std::unordered_set<std::string>{"Renamed"});

    // A refused edit changes nothing.
    const std::int64_t displayRevision = window.state.display().displayRevision().get();
    // Sheet 0 is Added, and the name it is to get already belongs to sheet 1, so the rename is
    // refused. The flags under Renamed must not be moved or overwritten by the attempt.
    applySheetEdit(window.state, window.binding, SheetEdit::rename(0, "Renamed"));
    EXPECT_TRUE(window.state.history().error().get());
    EXPECT_EQ(window.state.display().displayRevision().get(), displayRevision);
    EXPECT_EQ(window.state.display().rowFlags().get().size(), 1u);
}

TEST(EditorHistory, UndoChoosesTheShownSheetAndEndsEditingUncommitted) {
    Window window;
    window.state.sheetSelection().setSheetIndex(1);
    window.enter(1, CellRef(1, 1), "edited");
    window.state.sheetSelection().setSheetPositions({{0, tavelle::SheetPosition{}}});
    // Puts the window in the middle of typing: the cell is being edited, the draft holds a text
    // and the file holds a pending edit. Undo has to end all that without writing "typing" into a
    // cell.
    window.state.cellDraft().setEditing(true);
    window.state.cellDraft().setDraft("typing");
    window.file.pendingEdit = WorkbookPendingEdit{1, CellRef(2, 1), "typing", {}, {}, {}, {}};
    const std::int64_t displayRevision = window.state.display().displayRevision().get();
    undo(window.state, window.binding);
    // A cell edit keeps the shown sheet.
    EXPECT_EQ(window.state.sheetSelection().sheetIndex().get(), 1);
    // The undo took back "edited" and committed nothing in its place. Only the draft's text is
    // left behind, as checked below; the editing flag and the pending edit are gone.
    EXPECT_EQ(window.text(1, CellRef(1, 1)), "");
    EXPECT_TRUE(window.state.sheetSelection().sheetPositions().empty());
    EXPECT_EQ(window.state.display().displayRevision().get(), displayRevision + 1);
    EXPECT_FALSE(window.state.cellDraft().editing().get());
    EXPECT_FALSE(window.file.pendingEdit);
    EXPECT_EQ(window.state.cellDraft().draft().get(), "typing");

    // Undoing a rename of the shown sheet finds no sheet of that name: the first visible one.
    applySheetEdit(window.state, window.binding, SheetEdit::rename(1, "Renamed"));
    // The shown sheet is called Renamed at this point, while the restored workbook has First and
    // Second. Index 1 would still exist, but the sheet is looked up by name, so 0 is chosen.
    undo(window.state, window.binding);
    EXPECT_EQ(window.state.sheetSelection().sheetIndex().get(), 0);

    // Undoing the addition of the shown sheet.
    applySheetEdit(window.state, window.binding, SheetEdit::add("Added", 2));
    // Makes sure that the added sheet is the shown one. After the undo only indexes 0 and 1 exist,
    // so keeping 2 would point outside the workbook.
    window.state.sheetSelection().setSheetIndex(2);
    undo(window.state, window.binding);
    EXPECT_EQ(window.state.sheetSelection().sheetIndex().get(), 0);
    EXPECT_EQ(window.file.document.workbook().sheets.size(), 2u);
    redo(window.state, window.binding);
    EXPECT_EQ(window.file.document.workbook().sheets.size(), 3u);
}

TEST(EditorHistory, ClearsThePendingEditOnlyWhenTheDraftIsCommitted) {
    Window window;
    window.file.pendingEdit = WorkbookPendingEdit{0, CellRef(1, 1), "12", {}, {}, {}, {}};
    // An edit that has nothing to do with the draft, here a row height, must leave the pending
    // edit alone, or the text being typed would be lost from it.
    setRowHeights(window.state, window.binding, 0, 1, 40);
    EXPECT_TRUE(window.file.pendingEdit);
    // Limits the fill to these rows: of A2:B4 only rows 2 and 4 get the text. B4 is therefore
    // "12", while A3 lies within the range and stays empty.
    tavelle::FlagSet rows{2, 4};
    applyDraftInput(window.state, window.binding, 0, true, zedaridev::CellRange(2, 1, 4, 2), &rows,
                    nullptr, "12", CellRef(2, 1));
    EXPECT_FALSE(window.file.pendingEdit);
    EXPECT_EQ(window.text(0, CellRef(4, 2)), "12");
    EXPECT_EQ(window.text(0, CellRef(3, 1)), "");
}

// Markers around the selection B3:C5 show where each command inserted or deleted.
TEST(EditorHistory, StructureCommandsEditTheRowsOrColumnsOfTheSelection) {
    // A command with the texts expected after it. An empty text means that the cell must be blank,
    // which shows the place where rows or columns came in or went.
    struct Case {
        GridStructureCommand command;
        std::vector<std::pair<CellRef, std::string>> expected;
    };
    // The selection covers rows 3 to 5 and columns 2 and 3, so a command inserts or deletes three
    // rows or two columns. Inserting above moves "five" from row 5 to 8 and "six" from 6 to 9;
    // inserting below leaves "five" and moves only "six". Deleting the rows brings "six" from 6 up
    // to 3, and deleting the columns brings "D" from column 4 to 2.
    const std::vector<Case> cases = {
        {GridStructureCommand::insertRows,
         {{CellRef(5, 1), ""}, {CellRef(8, 1), "five"}, {CellRef(9, 1), "six"}}},
        {GridStructureCommand::insertRowsBelow,
         {{CellRef(5, 1), "five"}, {CellRef(6, 1), ""}, {CellRef(9, 1), "six"}}},
        {GridStructureCommand::insertColumns,
         {{CellRef(1, 3), ""}, {CellRef(1, 5), "C"}, {CellRef(1, 6), "D"}}},
        {GridStructureCommand::insertColumnsAfter,
         {{CellRef(1, 3), "C"}, {CellRef(1, 4), ""}, {CellRef(1, 6), "D"}}},
        {GridStructureCommand::deleteRows, {{CellRef(3, 1), "six"}, {CellRef(5, 1), ""}}},
        {GridStructureCommand::deleteColumns, {{CellRef(1, 2), "D"}, {CellRef(1, 3), ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        Window window;
        // The four markers are entered in one call and so make one revision; the command makes the
        // second.
        performSetCellInputs(window.state, window.binding, 0,
                             {{CellRef(5, 1), "five"},
                              {CellRef(6, 1), "six"},
                              {CellRef(1, 3), "C"},
                              {CellRef(1, 4), "D"}});
        // The first call sets one corner of the selection, and the second, which extends it, sets
        // the opposite one.
        select(window.state, CellRef(3, 2), false);
        select(window.state, CellRef(5, 3), true);
        changeStructure(window.state, window.binding, c.command);
        // The message after the assertion is evaluated only if the assertion fails, and then the
        // error holds a value to dereference.
        ASSERT_FALSE(window.state.history().error().get()) << *window.state.history().error().get();
        EXPECT_EQ(window.state.history().revision().get(), 2);
        for (const auto &[cell, text] : c.expected)
            EXPECT_EQ(window.text(0, cell), text) << cell.description();
        // The former top-left cell of the selection, alone.
        EXPECT_EQ(window.state.sheetSelection().selection(), CellRange(3, 2, 3, 2));
        undo(window.state, window.binding);
        EXPECT_EQ(window.text(0, CellRef(5, 1)), "five");
        EXPECT_EQ(window.text(0, CellRef(1, 4)), "D");
    }

    // Whole rows selected from their headers.
    Window window;
    window.enter(0, CellRef(6, 1), "six");
    // Rows 3 to 5 again, but selected through their headers. After the deletion "six" has moved
    // from row 6 to row 3, and the header selection gives way to the single cell A3.
    selectHeader(window.state, 3, /*columns=*/false, /*extend=*/false);
    selectHeader(window.state, 5, /*columns=*/false, /*extend=*/true);
    changeStructure(window.state, window.binding, GridStructureCommand::deleteRows);
    EXPECT_EQ(window.text(0, CellRef(3, 1)), "six");
    EXPECT_FALSE(window.state.sheetSelection().axisSelection().get());
    EXPECT_EQ(window.state.sheetSelection().focus().get(), CellRef(3, 1));
}

TEST(EditorHistory, ChangeStructureCommitsTheDraftFirstAndStopsOnARefusal) {
    Window window;
    select(window.state, CellRef(3, 2), false);
    window.state.cellDraft().setEditing(true);
    window.state.cellDraft().setDraft("typed");
    // Marks the text as really typed, so that the command has a draft to commit.
    window.state.cellDraft().setDraftWasModified(true);
    changeStructure(window.state, window.binding, GridStructureCommand::insertRows);
    EXPECT_FALSE(window.state.cellDraft().editing().get());
    // The two revisions are the committed draft and the inserted row. The order shows in the
    // sheet: "typed" went into B3 first and was then pushed down to B4 by the row inserted above
    // it.
    EXPECT_EQ(window.state.history().revision().get(), 2);
    EXPECT_EQ(window.text(0, CellRef(4, 2)), "typed");

    // A draft that cannot be committed keeps the cell editing and stops the command.
    select(window.state, CellRef(100001, 1), true);
    window.state.cellDraft().setEditing(true);
    changeStructure(window.state, window.binding, GridStructureCommand::insertRows);
    EXPECT_TRUE(window.state.cellDraft().editing().get());
    EXPECT_EQ(*window.state.history().error().get(),
              "Select up to 100,000 cells for this operation.");
    EXPECT_EQ(window.state.history().revision().get(), 2);
    // Ends the editing by hand, as the refused commit left it on and the next command would try to
    // commit the same draft again.
    window.state.cellDraft().setEditing(false);

    // The document's refusal keeps the selection: no room for 16,384 more columns.
    window.state.history().setError(std::nullopt);
    selectHeader(window.state, 3, /*columns=*/false, /*extend=*/false);
    changeStructure(window.state, window.binding, GridStructureCommand::insertColumns);
    EXPECT_EQ(window.state.history().error().get(),
              std::optional<std::string>(
                  "Inserting would push existing cells or dimensions beyond Excel's limits."));
    EXPECT_EQ(window.state.history().revision().get(), 2);
    EXPECT_TRUE(window.state.sheetSelection().axisSelection().get());

    window.state.history().setError(std::nullopt);
    // The header selection of row 3 is still there, so the command would have something to delete;
    // the focus on the flagged rows and columns alone has to stop it.
    window.state.display().setFocusFlags(true);
    changeStructure(window.state, window.binding, GridStructureCommand::deleteRows);
    EXPECT_EQ(*window.state.history().error().get(),
              "Leave focus before inserting or deleting rows and columns.");
    EXPECT_EQ(window.state.history().revision().get(), 2);
    EXPECT_EQ(window.text(0, CellRef(4, 2)), "typed");
}

TEST(EditorHistory, MovingTheFocusedRowOrColumnTakesItsFlagAndTheFocusAlong) {
    Window window;
    window.enter(0, CellRef(4, 1), "four");
    // Row 4 is the one to be moved. Row 9 is flagged as well, to show that flags outside the move
    // stay where they are.
    window.state.display().modifyRowFlags([](auto &flags) { flags["First"] = {4, 9}; });
    select(window.state, CellRef(4, 2), false);
    moveFocusedRowOrColumn(window.state, window.binding, /*columns=*/false, +1);
    EXPECT_EQ(window.state.history().revision().get(), 2);
    EXPECT_EQ(window.text(0, CellRef(5, 1)), "four");
    EXPECT_EQ(window.text(0, CellRef(4, 1)), "");
    EXPECT_EQ(window.state.display().rowFlags().get().at("First"), (tavelle::FlagSet{5, 9}));
    EXPECT_EQ(window.state.sheetSelection().selection(), CellRange(5, 2, 5, 2));

    // Two flagged neighbours keep both flags; an unflagged axis gets an empty set.
    window.state.display().modifyColumnFlags([](auto &flags) { flags["First"] = {1, 2}; });
    // Column 2 changes places with column 1, so "four" goes from column 1 to 2 and the focus from
    // 2 to 1. Both columns were flagged, and exchanging 1 and 2 within the set {1, 2} gives the
    // same set.
    moveFocusedRowOrColumn(window.state, window.binding, /*columns=*/true, -1);
    EXPECT_EQ(window.state.display().columnFlags().get().at("First"), (tavelle::FlagSet{1, 2}));
    EXPECT_EQ(window.state.sheetSelection().focus().get(), CellRef(5, 1));
    EXPECT_EQ(window.text(0, CellRef(5, 2)), "four");
    window.state.sheetSelection().setSheetIndex(1);
    moveFocusedRowOrColumn(window.state, window.binding, /*columns=*/false, -1);
    EXPECT_EQ(window.state.history().revision().get(), 4);
    // Second had no row flags before its row was moved. Reading them with at() throws if the name
    // is missing, so the move must have left an entry, though an empty one.
    EXPECT_EQ(window.state.display().rowFlags().get().at("Second"), tavelle::FlagSet{});
}

TEST(EditorHistory, MovingTheFocusedRowOrColumnDoesNothingPastTheEdgesOrOutOfItsMode) {
    // A focus, a direction and a step for which the move must do nothing, with an optional change
    // to the state before it.
    struct Case {
        std::string_view name;
        CellRef focus;
        bool columns;
        std::int64_t delta;
        std::function<void(EditorState &)> setUp;
    };
    // The first three cases would leave the grid, which ends at row 1,048,576 and column 16,384.
    // The others start inside it and are held back by a step other than one or by the editor's
    // mode.
    const std::vector<Case> cases = {
        {"row 1 up", CellRef(1, 3), false, -1, nullptr},
        {"column 16,384 right", CellRef(3, 16384), true, +1, nullptr},
        {"row 1,048,576 down", CellRef(1048576, 3), false, +1, nullptr},
        {"two rows", CellRef(3, 3), false, 2, nullptr},
        {"editing a cell", CellRef(3, 3), false, 1,
         [](EditorState &state) { state.cellDraft().setEditing(true); }},
        {"flag focus", CellRef(3, 3), false, 1,
         [](EditorState &state) { state.display().setFocusFlags(true); }},
        {"viewing mode", CellRef(3, 3), true, 1,
         [](EditorState &state) { state.display().setIsEditMode(false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        select(window.state, c.focus, false);
        // The first four cases have no setup, and calling an empty std::function throws.
        if (c.setUp)
            c.setUp(window.state);
        moveFocusedRowOrColumn(window.state, window.binding, c.columns, c.delta);
        // Unlike a refusal, these cases set no error either: the command ends silently.
        EXPECT_EQ(window.state.history().revision().get(), 0);
        EXPECT_FALSE(window.state.history().error().get());
        EXPECT_EQ(window.state.sheetSelection().focus().get(), c.focus);
    }

    // The document's refusal leaves the focus and the flags where they were.
    Window window;
    zedaridev::Sheet locked("Locked");
    // Giving the sheet a protection, even one with default settings, is enough for the document to
    // refuse the move.
    locked.protection = zedaridev::SheetProtection();
    window.file =
        WorkbookFile{ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(locked)})),
                     std::nullopt, false};
    window.state.display().modifyRowFlags([](auto &flags) { flags["Locked"] = {3}; });
    select(window.state, CellRef(3, 1), false);
    moveFocusedRowOrColumn(window.state, window.binding, /*columns=*/false, +1);
    EXPECT_EQ(*window.state.history().error().get(),
              "Unprotect the sheet before moving rows or columns.");
    EXPECT_EQ(window.state.sheetSelection().focus().get(), CellRef(3, 1));
    EXPECT_EQ(window.state.display().rowFlags().get().at("Locked"), tavelle::FlagSet{3});
}

TEST(EditorHistory, CellInsertionAndMovesAreUndoableEdits) {
    // An edit made through one of the cell or row functions, and the texts expected after it as
    // sheet, cell and text.
    struct Case {
        std::string_view name;
        std::function<void(Window &)> edit;
        std::vector<std::tuple<std::int64_t, CellRef, std::string>> expected;
    };
    // All cases start with "a" in A1 and "b" in B2. Inserting at A1 shifts only its column or its
    // row, so "b" stays in both cases. Moving row 1 before row 3 puts it behind row 2, which moves
    // up: "a" ends in A2 and "b" in B1.
    const std::vector<Case> cases = {
        {"insert cells down",
         [](Window &w) { performInsertCells(w.state, w.binding, 0, CellRange(1, 1, 1, 1), true); },
         {{0, CellRef(1, 1), ""}, {0, CellRef(2, 1), "a"}, {0, CellRef(2, 2), "b"}}},
        {"insert cells right",
         [](Window &w) { performInsertCells(w.state, w.binding, 0, CellRange(1, 1, 1, 1), false); },
         {{0, CellRef(1, 2), "a"}, {0, CellRef(2, 2), "b"}}},
        {"move cells to another sheet",
         [](Window &w) { performMoveCells(w.state, w.binding, 0, CellRange(1, 1, 1, 1), 1, 3, 3); },
         {{0, CellRef(1, 1), ""}, {1, CellRef(3, 3), "a"}}},
        {"move row 1 before row 3",
         [](Window &w) { performInsertMovedRowsOrColumns(w.state, w.binding, 0, 1, 1, false, 3); },
         {{0, CellRef(2, 1), "a"}, {0, CellRef(1, 2), "b"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        performSetCellInputs(window.state, window.binding, 0,
                             {{CellRef(1, 1), "a"}, {CellRef(2, 2), "b"}});
        c.edit(window);
        ASSERT_FALSE(window.state.history().error().get()) << *window.state.history().error().get();
        EXPECT_EQ(window.state.history().revision().get(), 2);
        for (const auto &[sheet, cell, text] : c.expected)
            EXPECT_EQ(window.text(sheet, cell), text) << sheet << " " << cell.description();
        undo(window.state, window.binding);
        EXPECT_EQ(window.text(0, CellRef(1, 1)), "a");
    }

    Window window;
    // The first row is 2 and the last is 1, an empty range of no rows, which is refused before
    // there is any revision.
    performInsertMovedRowsOrColumns(window.state, window.binding, 0, 2, 1, false, 5);
    EXPECT_EQ(*window.state.history().error().get(), "The row count must be positive.");
    EXPECT_EQ(window.state.history().revision().get(), 0);
}

// Before the fix the row editor showed the parser's sentence alone, without the field.
TEST(EditorHistory, SaveRowNamesTheFieldOfARefusedFormula) {
    Window window;
    // The first row holds the headers, and the refusal of a row's formula uses them as the names
    // of its fields.
    window.enter(0, CellRef(1, 1), "Item");
    window.enter(0, CellRef(1, 2), "Price");
    window.enter(0, CellRef(1, 3), "Note");
    window.state.history().setError(std::nullopt);
    // A copy of the sheet taken before the saves; all three calls below are given this same one.
    const zedaridev::Sheet shown = window.file.document.workbook().sheets[0];
    // Gets the expected sentence from the parser itself, so a change of its wording does not break
    // the test. If the formula were accepted, the word returned instead would make the comparison
    // fail.
    const auto parserSentence = [](const std::string &formula) {
        try {
            (void)excelengine::classifyCellInput(formula, false);
        } catch (const std::exception &refusal) {
            return tavelle::localizedDiagnostic(refusal.what());
        }
        return std::string("accepted");
    };
    tavelle::performSaveRow(
        window.state, window.binding, 0,
        {{CellRef(2, 1), "Pen"}, {CellRef(2, 2), "=1+"}, {CellRef(2, 3), "=2*"}}, shown);
    // Both "=1+" and "=2*" are incomplete. Only the first in the order given is reported, with the
    // header of its column, Price.
    EXPECT_EQ(window.state.history().error().get(),
              "The formula in the field Price cannot be saved until it is corrected. "
                  + parserSentence("=1+"));
    // "Pen" was acceptable by itself, but a row is saved whole or not at all.
    EXPECT_EQ(window.text(0, CellRef(2, 1)), "");

    // A refusal that is no formula's comes as it is; a good formula saves.
    window.state.history().setError(std::nullopt);
    // The formula is good this time and the text of 40,000 characters is over the limit, so the
    // sentence comes without the name of a field.
    tavelle::performSaveRow(window.state, window.binding, 0,
                            {{CellRef(2, 2), "=1+1"}, {CellRef(2, 3), std::string(40000, 'x')}},
                            shown);
    EXPECT_EQ(window.state.history().error().get(),
              "Cell text contains invalid characters or exceeds Excel's 32,767-character limit.");
    window.state.history().setError(std::nullopt);
    tavelle::performSaveRow(window.state, window.binding, 0, {{CellRef(2, 2), "=1+1"}}, shown);
    EXPECT_FALSE(window.state.history().error().get());
    EXPECT_NE(window.text(0, CellRef(2, 2)), "");
}

TEST(EditorHistory, PictureEditsAreUndoableEdits) {
    namespace pictures = excelengine::testsupport::pictures;
    using Marker = SourceDrawing::Marker;
    Window window;
    const auto bytes = [](const std::string &text) { return zedaridev::ByteBuffer::copyOf(text); };
    performInsertPicture(window.state, window.binding, 0, bytes(pictures::svgBytes),
                         bytes(pictures::pngBytes), 75, 30, CellRef(2, 2));
    ASSERT_FALSE(window.state.history().error().get()) << *window.state.history().error().get();
    // This list is fetched before the next edits and keeps what it held then, so it has to be
    // fetched again after them.
    std::vector<SourcePicture> shown = window.file.document.pictures(0);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0].svg);
    // The same ID is used for the resize and the replacement below, so it has to stay valid from
    // one edit to the next.
    const SourcePicture::ID id = shown[0].id;

    const auto moved = SourceDrawing::Anchor::cell(Marker(3, 5, 0, 0), 60, 24);
    performPictureResize(window.state, window.binding, 0, id, moved, std::nullopt);
    performPictureReplace(
        window.state, window.binding, 0, id,
        excelengine::SVGGraphic::parse(bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                             "viewBox=\"0 0 10 10\"><rect width=\"5\" "
                                             "height=\"5\" fill=\"#CC0000\"/></svg>")),
        bytes(pictures::pngBytes));
    ASSERT_FALSE(window.state.history().error().get()) << *window.state.history().error().get();
    EXPECT_EQ(window.state.history().revision().get(), 3);
    shown = window.file.document.pictures(0);
    ASSERT_EQ(shown.size(), 1u);
    // The replacement came after the resize and must keep the anchor which that had set.
    EXPECT_EQ(shown[0].anchor, moved);
    ASSERT_TRUE(shown[0].svg);
    // The fill colour occurs in the new graphic and serves to tell it from the first one.
    EXPECT_NE(std::string(shown[0].svg->data.view()).find("#CC0000"), std::string::npos);

    performPictureResize(window.state, window.binding, 0,
                         SourcePicture::ID{"xl/drawings/gone.xml", 1}, moved, std::nullopt);
    EXPECT_EQ(*window.state.history().error().get(), "The picture is no longer on this sheet.");
    EXPECT_EQ(window.state.history().revision().get(), 3);
    // Gives an empty string unless there is exactly one picture and it has an SVG, so a wrong list
    // fails the comparison instead of reading past its end.
    const auto svgText = [&] {
        const auto listed = window.file.document.pictures(0);
        return listed.size() == 1 && listed[0].svg ? std::string(listed[0].svg->data.view())
                                                   : std::string();
    };
    // The undos run backwards through the three edits: first the old graphic returns at the new
    // place, then the old place, then the sheet without a picture. The refused resize left no
    // entry between them.
    undo(window.state, window.binding);
    EXPECT_EQ(svgText(), pictures::svgBytes);
    EXPECT_EQ(window.file.document.pictures(0)[0].anchor, moved);
    undo(window.state, window.binding);
    EXPECT_NE(window.file.document.pictures(0)[0].anchor, moved);
    undo(window.state, window.binding);
    EXPECT_TRUE(window.file.document.pictures(0).empty());
}

// The grid after an edit shows what a save of the document stores: NOW() at the time of the
// edit, and a formula the calculation cannot give without the result it stored before.
TEST(EditorHistory, TheGridShowsWhatASaveStores) {
    // Both formulas come with stored results, 46000.5 and 7. The edit of A1 below makes them
    // outdated, so a value kept by mistake could be recognised.
    excelengine::testsupport::Parts parts = excelengine::testsupport::workbookParts(
        {"<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>NOW()+A1</f><v>46000.5</v></c>"
         "<c r=\"C1\"><f>NOSUCHFUNCTION(A1)</f><v>7</v></c></row>"});
    Window window;
    window.file.document = ExcelDocument::initFromPackage(excelengine::testsupport::packed(parts));
    // Both formulas refer to A1, so this edit calls for a new calculation of each.
    window.enter(0, CellRef(1, 1), "2");
    excelengine::FormulaEvaluator::Session &grid =
        tavelle::calculationSession(window.state, window.file.document.workbook());
    const auto now = grid.value(1, 2, 0);
    const auto unsupported = grid.value(1, 3, 0);
    ASSERT_TRUE(now && unsupported);
    EXPECT_EQ(unsupported->textView(), "#NAME?");
    // The document keeps the grid's date for its save (NOW() counts whole seconds, so the
    // values below seldom tell the dates apart).
    EXPECT_EQ(window.file.document.calculationDate(), grid.context().calculationDate());

    // Writes the file and reads it back, so the checks below see what was stored and not what the
    // window holds in memory.
    const ExcelDocument saved =
        ExcelDocument::initFromPackage(window.file.write(tavelle::WorkbookContentType::xlsx));
    // A reference into the document read back, which therefore has to live as long as the checks
    // use it.
    const auto &table = saved.workbook().sheets[0].primaryTable();
    const zedaridev::CellValue *stored = table.storedCell(1, 2)->value()->cachedValue();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->doubleValue(), now->doubleValue());
    // The grid shows an error for the unknown function. The file gets no result at all for it,
    // neither that error nor the old 7.
    EXPECT_FALSE(table.storedCell(1, 3)->value()->cachedValue());
}

// A header typed over renames its table's column and the formulas naming it in one edit, which
// undo and redo take back and bring again whole; a formula typed in a short form is edited in
// that form after each.
TEST(EditorHistory, RenamingATableColumnIsOneUndoableEdit) {
    Window window;
    window.file.document = ExcelDocument::initFromPackage(
        excelengine::testsupport::packed(excelengine::testsupport::salesTableParts()));
    // Typed in the short form, without the table's name, and before the renaming, so that the
    // rename has to change this formula too.
    window.enter(0, CellRef(2, 4), "=[@Qty]*[@Price]");
    window.enter(0, CellRef(1, 2), "Units");
    // Looks at the four places where the name occurs: the table's column, its header cell, a
    // formula on the other sheet and the short formula in D2. The workbook is taken from the file
    // anew on each call, since undo and redo change the document in between.
    const auto expectNamed = [&](const std::string &column) {
        const zedaridev::Workbook &workbook = window.file.document.workbook();
        EXPECT_EQ(workbook.sheets[0].structuredTables->at(0).columns[1].name, column);
        EXPECT_EQ(window.text(0, CellRef(1, 2)), column);
        EXPECT_EQ(window.text(1, CellRef(1, 1)), "=SUM(Sales[" + column + "])*2");
        tavelle::select(window.state, CellRef(2, 4), false);
        // Opening the cell for editing fills the draft with the formula as the user would see it,
        // which is how its short form can be checked.
        tavelle::beginEditing(window.state, workbook);
        EXPECT_EQ(window.state.cellDraft().draft().get(), "=[@" + column + "]*[@Price]");
        // Leaves the cell without committing, so that the check adds no edit that would clear the
        // redo stack before the redo below.
        window.state.cellDraft().setEditing(false);
    };
    expectNamed("Units");
    // A single undo has to restore all four places together; had the renaming been recorded as
    // several edits, some would still say Units.
    undo(window.state, window.binding);
    expectNamed("Qty");
    redo(window.state, window.binding);
    expectNamed("Units");
}

} // namespace
