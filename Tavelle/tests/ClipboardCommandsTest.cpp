/*
 * Runs the copy, paste, move, style and clear commands against an in-memory document and
 * clipboard. Each test builds a Window joining a workbook file, its binding, the editor state and
 * a MemoryPasteboard; edits reach the document through the binding, and refusals show up as the
 * history's error. An unchanged history revision shows that a refused or needless command recorded
 * no edit. Moves also depend on the clipboard's change count: a pending move stores the count at
 * its start, and paste completes it only while that count still holds.
 */
#include "Tavelle/commands/ClipboardCommands.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/panels/FormatChanges.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace clipboardCommandsTest {
namespace {

namespace commands = tavelle::ClipboardCommands;
using excelengine::ExcelDocument;
using tavelle::EditorError;
using tavelle::EditorState;
using tavelle::PendingMove;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;
using Axis = tavelle::GridTransfer::Axis;

/// A clipboard in memory that can be told to refuse the record, as a system clipboard may.
class MemoryPasteboard : public tavelle::Pasteboard {
public:
    std::int64_t changeCount() const override { return count; }
    void clearContents() override {
        record.reset();
        text.reset();
        // Clearing counts as a change as well, so a pending move that stored the earlier count no
        // longer matches.
        ++count;
    }
    bool writeCells(const std::string &json, const std::string &plain) override {
        // The count rises before the refusal check, so a refused write is still a change. A
        // refusal leaves the old contents in place; only a caller that cleared first ends up with
        // an empty clipboard.
        ++count;
        if (refusesRecord)
            return false;
        record = json;
        text = plain;
        return true;
    }
    std::optional<std::string> cellsRecord() const override { return record; }
    std::optional<std::string> plainText() const override { return text; }
    /// Another program's write.
    void writeText(std::string plain) {
        // Without this, an older record would stay beside the new text and paste would prefer it.
        record.reset();
        text = std::move(plain);
        ++count;
    }

    // Tests read these fields, and sometimes set them, directly. Doing so bypasses the count,
    // which lets a test alter the contents without signalling a change.
    std::optional<std::string> record;
    std::optional<std::string> text;
    std::int64_t count = 0;
    bool refusesRecord = false;
};

/// A window on a one-sheet document (sheet "Data") in editing mode.
struct Window {
    WorkbookFile file{ExcelDocument::initFromWorkbook(zedaridev::Workbook(
                          {zedaridev::Sheet("Data"), zedaridev::Sheet("Other")})),
                      std::nullopt, false};
    // Members are initialised in the order they are declared, and the binding is built from file,
    // so file must stay above it.
    WorkbookBinding binding = WorkbookBinding::to(file);
    EditorState state;
    MemoryPasteboard pasteboard;

    Window() { state.display().setIsEditMode(true); }

    // The text is treated as cell input on the first sheet, so "=B1*2" becomes a formula whose
    // references can shift when it is pasted.
    void enter(CellRef cell, std::string text) {
        performSetCellInputs(state, binding, 0, {{cell, std::move(text)}});
    }
    // The anchor takes the top left corner and the focus the bottom right one, so the selection
    // spans the whole range.
    void select(const CellRange &range) {
        state.sheetSelection().setAnchor(CellRef(range.minRow, range.minColumn));
        state.sheetSelection().setFocus(range.bottomRight());
    }
    // A cell without a value gives an empty string, the same as a cell holding empty text. The
    // sheet index is not checked and must exist.
    std::string text(std::int64_t row, std::int64_t column, std::int64_t sheet = 0) const {
        const auto value = file.document.workbook().sheets[sheet].value(row, column);
        return value ? value->displayText() : std::string();
    }
    // No error reads as an empty string, so tests can compare against "" to require success.
    std::string error() const { return state.history().error().peek().value_or(""); }
};

TEST(ClipboardCommandsCopy, WritesTheRecordAndThenItsText) {
    Window window;
    window.enter(CellRef(1, 1), "a");
    window.enter(CellRef(1, 2), "b\tc");
    window.select(CellRange(1, 1, 1, 2));
    // Set before copying to show that a successful copy drops a move that was waiting.
    window.state.sheetSelection().setPendingMove(
        PendingMove{"Data", CellRange(1, 1, 1, 1), std::nullopt, 0});
    EXPECT_TRUE(commands::copySelection(window.state, window.binding, window.pasteboard));
    EXPECT_FALSE(window.state.sheetSelection().pendingMove().peek());
    ASSERT_TRUE(window.pasteboard.record);
    EXPECT_EQ(tavelle::GridTransfer::fromJSON(*window.pasteboard.record).sourceColumns,
              (std::vector<std::int64_t>{1, 2}));
    // A tab separates columns in the plain text, so the cell holding a tab is put in quotes to
    // remain one cell.
    EXPECT_EQ(window.pasteboard.text, "a\t\"b\tc\"");

    // A refused record leaves no text behind and reports false.
    window.pasteboard.refusesRecord = true;
    // The first copy is still on the clipboard at this point, and a refusing pasteboard does not
    // erase it. The empty fields afterwards therefore show that copySelection clears before it
    // writes.
    EXPECT_FALSE(commands::copySelection(window.state, window.binding, window.pasteboard));
    EXPECT_FALSE(window.pasteboard.record);
    EXPECT_FALSE(window.pasteboard.text);

    // Too large a block is shown and leaves the clipboard alone.
    window.pasteboard.refusesRecord = false;
    window.pasteboard.writeText("kept");
    // One column of 100,001 rows is one cell over the limit.
    window.select(CellRange(1, 1, 100'001, 1));
    EXPECT_FALSE(commands::copySelection(window.state, window.binding, window.pasteboard));
    EXPECT_EQ(window.error(), "Select up to 100,000 cells for this operation.");
    EXPECT_EQ(window.pasteboard.text, "kept");
}

TEST(ClipboardCommandsPaste, PrefersTheRecordOverText) {
    Window window;
    window.enter(CellRef(1, 1), "=B1*2");
    window.select(CellRange(1, 1, 1, 1));
    ASSERT_TRUE(commands::copySelection(window.state, window.binding, window.pasteboard));
    // Replaces the text but not the record, so the two disagree and the pasted result reveals
    // which one was read.
    window.pasteboard.text = "ignored";
    window.select(CellRange(3, 2, 3, 2));
    commands::paste(window.state, window.binding, window.pasteboard, false, false);
    // Pasting from A1 to B3 moves the formula two rows down and one column right, so its reference
    // B1 becomes C3.
    EXPECT_EQ(window.text(3, 2), "=C3*2");
    EXPECT_EQ(window.state.sheetSelection().selection(), CellRange(3, 2, 3, 2));

    // Text from another program, ragged, goes in cell by cell from the selection.
    window.pasteboard.writeText("1\t2\t3\r\nx\r\n\"q\"\t=1+1");
    // The three lines hold three, one and two cells. The paste starts at C5 and does not stop at
    // the two selected rows; the new selection takes the widest line and all three rows, giving
    // C5:E7. The short second line leaves D6 empty.
    window.select(CellRange(5, 3, 6, 3));
    commands::paste(window.state, window.binding, window.pasteboard, false, false);
    EXPECT_EQ(window.text(5, 5), "3");
    EXPECT_EQ(window.text(6, 3), "x");
    EXPECT_EQ(window.text(6, 4), "");
    EXPECT_EQ(window.text(7, 4), "=1+1");
    EXPECT_EQ(window.state.sheetSelection().selection(), CellRange(5, 3, 7, 5));

    struct Case {
        std::string_view name;
        std::string text;
        bool insert;
        std::string error;
    };
    const Case refusals[] = {
        {"insert of text", "1", true,
         "Select matching rows or columns and leave flag focus before inserting clipboard "
         "contents."},
        {"broken quotes", "\"open", false, "The clipboard contains an incomplete quoted cell."},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.name);
        // Removes the error left by the previous case, so that each refusal has to set its own.
        window.state.history().setError(std::nullopt);
        const std::int64_t revision = window.state.history().revision().peek();
        window.pasteboard.writeText(c.text);
        commands::paste(window.state, window.binding, window.pasteboard, false, c.insert);
        EXPECT_EQ(window.error(), c.error);
        EXPECT_EQ(window.state.history().revision().peek(), revision);
    }
}

TEST(ClipboardCommandsMove, CompletesOnlyWhileTheClipboardIsUnchanged) {
    Window window;
    window.enter(CellRef(1, 1), "moved");
    window.pasteboard.writeText("copied");
    // Stores the current count, so the paste below sees an unchanged clipboard and carries out the
    // move instead of pasting "copied".
    window.state.sheetSelection().setPendingMove(
        PendingMove{"Data", CellRange(1, 1, 1, 1), std::nullopt, window.pasteboard.count});
    window.select(CellRange(4, 4, 4, 4));
    commands::paste(window.state, window.binding, window.pasteboard, false, false);
    EXPECT_EQ(window.text(4, 4), "moved");
    EXPECT_EQ(window.text(1, 1), "");
    EXPECT_FALSE(window.pasteboard.text); // cleared: nothing was copied since the Move
    EXPECT_FALSE(window.state.sheetSelection().pendingMove().peek());

    // Another program wrote in between: the move is forgotten and its text is pasted.
    window.state.sheetSelection().setPendingMove(
        PendingMove{"Data", CellRange(4, 4, 4, 4), std::nullopt, window.pasteboard.count});
    // Raises the count past the one just stored in the move.
    window.pasteboard.writeText("foreign");
    window.select(CellRange(6, 6, 6, 6));
    commands::paste(window.state, window.binding, window.pasteboard, false, false);
    EXPECT_EQ(window.text(4, 4), "moved");
    EXPECT_EQ(window.text(6, 6), "foreign");
    EXPECT_FALSE(window.state.sheetSelection().pendingMove().peek());
}

TEST(ClipboardCommandsMove, ChecksTheTargetShape) {
    struct Case {
        std::string_view name;
        CellRange source;
        std::optional<Axis> axis;
        CellRange target;
        bool insert;
        std::optional<EditorError::Case> refusal;
    };
    // A block may go to a single cell, which then gives its top left corner, but not to a larger
    // target of another shape. Whole rows need a target starting in column A, and whole columns
    // one starting in row 1. The bounds 16384 and 1048576 make those sources span the full sheet.
    // Inserting needs an axis even where source and target have the same size.
    const Case cases[] = {
        {"3 x 2 onto 2 x 2", CellRange(1, 1, 3, 2), std::nullopt, CellRange(5, 5, 6, 6), false,
         EditorError::Case::moveSizeMismatch},
        {"3 x 2 onto one cell", CellRange(1, 1, 3, 2), std::nullopt, CellRange(5, 5, 5, 5), false,
         std::nullopt},
        {"rows onto column B", CellRange(1, 1, 2, 16384), Axis::rows, CellRange(5, 2, 5, 2), false,
         EditorError::Case::moveRowsNeedColumnA},
        {"columns onto row 2", CellRange(1, 1, 1048576, 1), Axis::columns, CellRange(2, 3, 2, 3),
         false, EditorError::Case::moveColumnsNeedRowOne},
        {"insert of a block", CellRange(1, 1, 1, 1), std::nullopt, CellRange(5, 5, 5, 5), true,
         EditorError::Case::moveInsertNeedsAxis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        window.enter(CellRef(1, 1), "x");
        // The axis is unset for a plain block, and the stored count matches the clipboard, which
        // nothing touches before completeMove runs.
        const PendingMove move{"Data", c.source, c.axis, window.pasteboard.count};
        window.state.sheetSelection().setPendingMove(move);
        window.select(c.target);
        commands::completeMove(window.state, window.binding, window.pasteboard, move, c.insert);
        if (c.refusal) {
            EXPECT_EQ(window.error(), EditorError::message(*c.refusal));
            EXPECT_EQ(window.text(1, 1), "x");
            EXPECT_TRUE(window.state.sheetSelection().pendingMove().peek()); // kept for another try
        } else {
            EXPECT_EQ(window.error(), "");
            EXPECT_EQ(window.text(c.target.minRow, c.target.minColumn), "x");
        }
    }
}

// Rows 5 to 7 are to be inserted before row `at`. Rows 6 and 7 lie inside the source and row 8
// directly follows it, so the order would not change: the move is dropped without an edit. Before
// row 10, old rows 8 and 9 close up to 5 and 6, and the moved rows land on 7 to 9.
TEST(ClipboardCommandsMove, InsertsMovedRowsElsewhereOnly) {
    for (const std::int64_t at : {6, 7, 8, 10}) {
        SCOPED_TRACE(at);
        Window window;
        for (std::int64_t row = 1; row <= 10; ++row)
            window.enter(CellRef(row, 1), "r" + std::to_string(row));
        const PendingMove move{"Data", CellRange(5, 1, 7, 16384), Axis::rows,
                               window.pasteboard.count};
        window.state.sheetSelection().setPendingMove(move);
        window.state.sheetSelection().setAxisSelection(CellRange(at, 1, at, 16384));
        const std::int64_t revision = window.state.history().revision().peek();
        commands::completeMove(window.state, window.binding, window.pasteboard, move, true);
        EXPECT_FALSE(window.state.sheetSelection().pendingMove().peek());
        if (at != 10) {
            EXPECT_EQ(window.state.history().revision().peek(), revision);
            continue;
        }
        // Rows 5-7 now stand before old row 10: at 7-9, selected.
        EXPECT_EQ(window.text(7, 1), "r5");
        EXPECT_EQ(window.text(9, 1), "r7");
        EXPECT_EQ(window.text(5, 1), "r8");
        EXPECT_EQ(window.state.sheetSelection().axisSelection().peek(), CellRange(7, 1, 9, 16384));
    }
}

TEST(ClipboardCommandsStyle, WholeLinesUnderFlagFocusAreRefusedOnlyFromTheToolbar) {
    Window window;
    window.enter(CellRef(2, 2), "a");
    window.enter(CellRef(4, 2), "b");
    window.state.display().setFocusFlags(true);
    // Rows 2 and 4 are flagged, leaving row 3 between them as the one that formatting must skip.
    window.state.display().setRowFlags({{"Data", {2, 4}}});
    const commands::FocusedFlags flags = commands::focusedFlags(window.state.display(), "Data");
    const CellRange columns(1, 2, 1048576, 2);
    const auto bold = tavelle::FormatChanges::toggleBold();

    // The whole of column B is refused while flag focus is on. The refusal raised inside the edit
    // surfaces as the window's error, which is where the test looks for it.
    performEdit(window.state, window.binding, false, [&](ExcelDocument &document) {
        commands::applyQuickStyle(document, Axis::columns, 0, columns, true, flags, bold);
    });
    EXPECT_EQ(window.error(), EditorError::message(EditorError::Case::clipboardAxisMismatch));

    // The same flags and change are accepted for the cells B2:B4 through the inspector, but they
    // reach flagged rows only, so B3 stays plain.
    performEdit(window.state, window.binding, false, [&](ExcelDocument &document) {
        commands::applyInspectorStyle(document, tavelle::InspectorScope::cells, 0,
                                      CellRange(2, 2, 4, 2), true, flags, bold);
    });
    const auto &sheet = window.file.document.workbook().sheets[0];
    EXPECT_TRUE(sheet.style(2, 2).font.bold);
    EXPECT_FALSE(sheet.style(3, 2).font.bold);
    EXPECT_TRUE(sheet.style(4, 2).font.bold);
}

TEST(ClipboardCommandsStyle, ARefusedBlockDiscardsTheWholeEdit) {
    Window window;
    const std::int64_t revision = window.state.history().revision().peek();
    window.state.display().setFocusFlags(true);
    window.state.display().setRowFlags({{"Data", {1, 3}}});
    const commands::FocusedFlags flags = commands::focusedFlags(window.state.display(), "Data");
    // The second block is refused for its font size after the first was formatted.
    int calls = 0;
    // Flagged rows 1 and 3 split A1:A3 into separate blocks, so the change runs more than once:
    // the first call sets size 20, later ones 1000. Capturing the counter by reference keeps one
    // count even if the function object is copied.
    const tavelle::StyleChange change = [&calls](zedaridev::CellStyle &style) {
        style.font.size = ++calls == 1 ? 20 : 1000;
    };
    performEdit(window.state, window.binding, false, [&](ExcelDocument &document) {
        commands::applyQuickStyle(document, std::nullopt, 0, CellRange(1, 1, 3, 1), true, flags,
                                  change);
    });
    EXPECT_NE(window.error(), "");
    EXPECT_EQ(window.state.history().revision().peek(), revision);
    // Row 1 had already been given size 20 when the refusal came. Finding another size there shows
    // that the edit is dropped as a whole and not block by block.
    EXPECT_NE(window.file.document.workbook().sheets[0].style(1, 1).font.size, 20);
}

// A1 and A3 are passed as separate cells. A2 must keep its text, which shows that the list is not
// widened to the range around it.
TEST(ClipboardCommandsClear, EmptiesEveryGivenCell) {
    Window window;
    window.enter(CellRef(1, 1), "a");
    window.enter(CellRef(2, 1), "b");
    window.enter(CellRef(3, 1), "c");
    performEdit(window.state, window.binding, false, [&](ExcelDocument &document) {
        commands::applyCellTexts(document, 0, {CellRef(1, 1), CellRef(3, 1)});
    });
    EXPECT_EQ(window.text(1, 1), "");
    EXPECT_EQ(window.text(2, 1), "b");
    EXPECT_EQ(window.text(3, 1), "");
}

} // namespace
} // namespace clipboardCommandsTest
