#include "ExcelEngine/document/SheetEdit.h"
#include "Tavelle/EditorError.h"
#include "Tavelle/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

namespace {

using excelengine::ExcelDocument;
using excelengine::SheetEdit;
using tavelle::EditorState;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookPendingEdit;
using zedaridev::CellRef;

/// A window's file with sheets "First" and "Second", and an editor state in editing mode.
struct Window {
    WorkbookFile file{ExcelDocument::initFromWorkbook(zedaridev::Workbook(
                          {zedaridev::Sheet("First"), zedaridev::Sheet("Second")})),
                      std::nullopt, false};
    WorkbookBinding binding = WorkbookBinding::to(file);
    EditorState state;

    Window() { state.isEditMode.set(true); }

    void enter(std::int64_t sheet, CellRef cell, std::string text) {
        state.performSetCellInputs(binding, sheet, {{cell, std::move(text)}});
    }
    std::string text(std::int64_t sheet, CellRef cell) const {
        const auto *stored =
            file.document.workbook().sheets[sheet].primaryTable().storedCell(cell.row, cell.column);
        return stored && stored->value() ? stored->value()->displayText() : std::string();
    }
};

TEST(EditorHistory, DoesNothingInViewingMode) {
    Window window;
    window.enter(0, CellRef(1, 1), "before");
    window.state.isEditMode.set(false);
    const auto operations = std::vector<std::function<void()>>{
        [&] { window.enter(0, CellRef(1, 1), "after"); },
        [&] { window.state.setColumnWidths(window.binding, 0, 1, 30); },
        [&] {
            window.state.performEdit(window.binding, false, [](ExcelDocument &) {
                throw tavelle::EditorError(tavelle::EditorError::Case::invalidAddress);
            });
        },
        [&] { window.state.undo(window.binding); },
        [&] { window.state.redo(window.binding); },
    };
    for (const auto &operation : operations) {
        operation();
        EXPECT_EQ(window.text(0, CellRef(1, 1)), "before");
        EXPECT_EQ(window.state.revision(), 1);
        EXPECT_EQ(window.state.undoStack().size(), 1u);
        EXPECT_FALSE(window.state.error());
    }
}

TEST(EditorHistory, ARefusalSetsOnlyTheError) {
    Window window;
    window.enter(0, CellRef(1, 1), "kept");
    window.state.pendingMove.set(
        tavelle::PendingMove{"First", zedaridev::CellRange(1, 1, 1, 1), std::nullopt, 0});
    window.enter(9, CellRef(1, 1), "nowhere");
    ASSERT_TRUE(window.state.error());
    EXPECT_EQ(*window.state.error(), excelengine::missingSheetSentence);
    EXPECT_EQ(window.state.revision(), 1);
    EXPECT_EQ(window.state.undoStack().size(), 1u);
    EXPECT_TRUE(window.state.pendingMove());
    EXPECT_EQ(window.text(0, CellRef(1, 1)), "kept");

    // The draft over too large a selection is refused before the document is touched.
    window.state.applyDraftInput(window.binding, 0, true, zedaridev::CellRange(1, 1, 100001, 1),
                                 nullptr, nullptr, "x", CellRef(1, 1));
    EXPECT_EQ(*window.state.error(), "Select up to 100,000 cells for this operation.");
    EXPECT_EQ(window.state.revision(), 1);
}

TEST(EditorHistory, KeepsAHundredUndosAndEmptiesRedoOnANewEdit) {
    Window window;
    for (int index = 1; index <= 101; ++index)
        window.enter(0, CellRef(1, 1), std::to_string(index));
    EXPECT_EQ(window.state.revision(), 101);
    EXPECT_EQ(window.state.undoStack().size(), 100u);
    EXPECT_EQ(window.state.calculationRevision, 101);
    for (int index = 0; index < 100; ++index)
        window.state.undo(window.binding);
    // The document before the first edit is gone: the oldest left is after the first.
    EXPECT_EQ(window.text(0, CellRef(1, 1)), "1");
    EXPECT_TRUE(window.state.undoStack().empty());
    EXPECT_EQ(window.state.redoStack().size(), 100u);
    window.state.undo(window.binding);
    EXPECT_EQ(window.state.revision(), 201);

    window.state.redo(window.binding);
    EXPECT_EQ(window.text(0, CellRef(1, 1)), "2");
    EXPECT_EQ(window.state.redoStack().size(), 99u);
    window.enter(0, CellRef(2, 2), "new");
    EXPECT_TRUE(window.state.redoStack().empty());
    EXPECT_EQ(window.state.undoStack().size(), 2u);
    EXPECT_EQ(window.state.calculationRevision, window.state.revision());
}

TEST(EditorHistory, DivertsACSVDocumentThatNoLongerFitsCSV) {
    Window window;
    window.file = WorkbookFile::read(zedaridev::ByteBuffer::copyOf("a,b\n1,2\n"), "d.csv",
                                     tavelle::WorkbookContentType::csv);
    window.state.performEdit(window.binding, false, [](ExcelDocument &document) {
        document.updateCellStyles(0, zedaridev::CellRange(1, 1, 1, 1),
                                  [](zedaridev::CellStyle &style) { style.font.bold = true; });
    });
    ASSERT_TRUE(window.state.csvConversion());
    EXPECT_FALSE(window.state.csvConversion()->fitsCSV());
    EXPECT_FALSE(window.file.document.isChanged());
    EXPECT_TRUE(window.state.undoStack().empty());
    EXPECT_EQ(window.state.revision(), 0);
    EXPECT_FALSE(window.state.error());
    // Text still fits.
    window.enter(0, CellRef(3, 1), "plain");
    EXPECT_EQ(window.state.revision(), 1);
}

TEST(EditorHistory, KeepsAVisibleSheetShownAfterAnEdit) {
    Window window;
    window.state.sheetIndex.set(1);
    window.state.applySheetEdit(window.binding, SheetEdit::visibility({1}, false));
    EXPECT_EQ(window.state.sheetIndex(), 0);

    window.state.sheetIndex.set(1);
    window.state.applySheetEdit(window.binding, SheetEdit::visibility({1}, true));
    window.state.applySheetEdit(window.binding, SheetEdit::remove({1}));
    EXPECT_EQ(window.state.revision(), 3);
    EXPECT_EQ(window.state.sheetIndex(), 0);
}

// Sheet-list edits used to keep the shown sheet by position, so moving "First" after "Second"
// showed "Second", and flags stayed under names that no longer existed.
TEST(EditorHistory, SheetListEditsFollowTheShownSheetAndItsFlagsByName) {
    Window window;
    window.state.rowFlags.modify([](auto &flags) { flags["Second"] = {2, 5}; });
    window.state.columnFlags.modify([](auto &flags) { flags["First"] = {3}; });
    window.state.sheetFlags.set({"First", "Second"});
    window.state.select(CellRef(4, 4), false);
    window.state.sheetPositions[1] = tavelle::SheetPosition{};
    window.state.viewport.x = 300;

    window.state.applySheetEdit(window.binding, SheetEdit::reorder({1, 0}));
    EXPECT_EQ(window.state.sheetIndex(), 1) << "First moved to the end and stays shown";
    EXPECT_EQ(window.state.focus(), CellRef(1, 1));
    EXPECT_EQ(window.state.viewport.x, 0);
    EXPECT_TRUE(window.state.sheetPositions.empty());

    // Renaming another sheet keeps the shown one; the flags follow the new name.
    window.state.applySheetEdit(window.binding, SheetEdit::rename(0, "Renamed"));
    EXPECT_EQ(window.state.sheetIndex(), 1);
    EXPECT_EQ(window.state.rowFlags().at("Renamed"), (tavelle::FlagSet{2, 5}));
    EXPECT_FALSE(window.state.rowFlags().contains("Second"));
    EXPECT_EQ(window.state.sheetFlags(), (std::unordered_set<std::string>{"First", "Renamed"}));

    // A new sheet is shown; a deleted one loses its flags.
    window.state.applySheetEdit(window.binding, SheetEdit::add("Added", 0));
    EXPECT_EQ(window.state.sheetIndex(), 0);
    window.state.applySheetEdit(window.binding, SheetEdit::remove({2}));
    EXPECT_EQ(window.state.sheetIndex(), 0);
    EXPECT_TRUE(window.state.columnFlags().empty());
    EXPECT_EQ(window.state.sheetFlags(), std::unordered_set<std::string>{"Renamed"});

    // A refused edit changes nothing.
    const std::int64_t displayRevision = window.state.displayRevision();
    window.state.applySheetEdit(window.binding, SheetEdit::rename(0, "Renamed"));
    EXPECT_TRUE(window.state.error());
    EXPECT_EQ(window.state.displayRevision(), displayRevision);
    EXPECT_EQ(window.state.rowFlags().size(), 1u);
}

TEST(EditorHistory, UndoChoosesTheShownSheetAndEndsEditingUncommitted) {
    Window window;
    window.state.sheetIndex.set(1);
    window.enter(1, CellRef(1, 1), "edited");
    window.state.sheetPositions[0] = tavelle::SheetPosition{};
    window.state.editing.set(true);
    window.state.draft.set("typing");
    window.file.pendingEdit = WorkbookPendingEdit{1, CellRef(2, 1), "typing", {}, {}, {}, {}};
    const std::int64_t displayRevision = window.state.displayRevision();
    window.state.undo(window.binding);
    // A cell edit keeps the shown sheet.
    EXPECT_EQ(window.state.sheetIndex(), 1);
    EXPECT_EQ(window.text(1, CellRef(1, 1)), "");
    EXPECT_TRUE(window.state.sheetPositions.empty());
    EXPECT_EQ(window.state.displayRevision(), displayRevision + 1);
    EXPECT_FALSE(window.state.editing());
    EXPECT_FALSE(window.file.pendingEdit);
    EXPECT_EQ(window.state.draft(), "typing");

    // Undoing a rename of the shown sheet finds no sheet of that name: the first visible one.
    window.state.applySheetEdit(window.binding, SheetEdit::rename(1, "Renamed"));
    window.state.undo(window.binding);
    EXPECT_EQ(window.state.sheetIndex(), 0);

    // Undoing the addition of the shown sheet.
    window.state.applySheetEdit(window.binding, SheetEdit::add("Added", 2));
    window.state.sheetIndex.set(2);
    window.state.undo(window.binding);
    EXPECT_EQ(window.state.sheetIndex(), 0);
    EXPECT_EQ(window.file.document.workbook().sheets.size(), 2u);
    window.state.redo(window.binding);
    EXPECT_EQ(window.file.document.workbook().sheets.size(), 3u);
}

TEST(EditorHistory, ClearsThePendingEditOnlyWhenTheDraftIsCommitted) {
    Window window;
    window.file.pendingEdit = WorkbookPendingEdit{0, CellRef(1, 1), "12", {}, {}, {}, {}};
    window.state.setRowHeights(window.binding, 0, 1, 40);
    EXPECT_TRUE(window.file.pendingEdit);
    tavelle::FlagSet rows{2, 4};
    window.state.applyDraftInput(window.binding, 0, true, zedaridev::CellRange(2, 1, 4, 2), &rows,
                                 nullptr, "12", CellRef(2, 1));
    EXPECT_FALSE(window.file.pendingEdit);
    EXPECT_EQ(window.text(0, CellRef(4, 2)), "12");
    EXPECT_EQ(window.text(0, CellRef(3, 1)), "");
}

} // namespace
