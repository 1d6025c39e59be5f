/*
 * Tests how clicks on cells and switches of sheet become references in the formula being edited. A
 * test types a draft into H8 of the first sheet, points at cells through insertReference or at
 * sheets through pointToSheet, and reads the draft, the caret and the remembered reference back
 * from the EditorState these calls share. A click with extend set widens the reference remembered
 * from an earlier click, so the order of clicks matters. The second test also commits through a
 * WorkbookBinding and checks that the formula lands on the sheet where editing began.
 */
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/preservation/ForeignSheet.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

namespace {

using excelengine::ExcelDocument;
using tavelle::EditorState;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using zedaridev::CellRef;
using zedaridev::Point;

/// Sheets "Data", "Q1 Sales", "It's", a hidden "Secret" and "Foreign" without a cell grid.
zedaridev::Workbook pointingWorkbook() {
    zedaridev::Sheet secret("Secret");
    secret.state = zedaridev::SheetState::hidden;
    zedaridev::Sheet foreign("Foreign");
    foreign.preserved.write().foreignSheet = zedaridev::ForeignSheet();
    // The order fixes the indices used below: 1 is "Q1 Sales", 2 is "It's", 3 is the hidden sheet
    // and 4 the one without a grid, so 5 is the first index past the list.
    return zedaridev::Workbook({zedaridev::Sheet("Data"), zedaridev::Sheet("Q1 Sales"),
                                zedaridev::Sheet("It's"), std::move(secret), std::move(foreign)});
}

/// Editing H8 of sheet 0 with `draft` and the caret `caret` UTF-16 units in.
void typeIntoH8(EditorState &state, const std::string &draft, std::int64_t caret) {
    // CellRef takes the row before the column, which H8 hides because both are 8: CellRef(2, 3) is
    // C2.
    select(state, CellRef(8, 8), false);
    state.cellDraft().setEditSheet(0);
    state.cellDraft().setDraft(draft);
    // A text range of length 0 is a bare caret.
    state.cellDraft().setTextSelection(tavelle::TextRange{caret, 0});
    state.cellDraft().setEditing(true);
}

TEST(EditorPointing, ClicksWriteReferencesIntoTheFormula) {
    const auto workbook = pointingWorkbook();
    struct Click {
        CellRef cell;
        bool extend;
        // The expected return value. It can be true while the draft stays the same: a plain click
        // on the edited cell is taken but writes no reference to itself.
        bool taken;
        const char *draft;
    };
    const struct {
        const char *name;
        const char *draft;
        // In the emoji case the text before the caret is = " 😀 " &, and the emoji counts as two
        // units, giving 6. Counting characters would give 5 and counting UTF-8 bytes 8, so a wrong
        // unit puts the reference in the wrong place.
        std::int64_t caret;
        std::vector<Click> clicks;
    } cases[] = {
        {"a click, a Shift-click and a drag",
         "=SUM(",
         5,
         {{CellRef(2, 3), false, true, "=SUM(C2"},
          {CellRef(5, 3), true, true, "=SUM(C2:C5"},
          {CellRef(1, 1), true, true, "=SUM(A1:C2"},
          {CellRef(1, 1), true, true, "=SUM(A1:C2"}}},
        {"a click replacing an anchored cell",
         "=$B$3+1",
         3,
         {{CellRef(4, 4), false, true, "=$D$4+1"}}},
        {"a click replacing a range gives its start markers",
         "=A$1:$C2",
         2,
         {{CellRef(2, 2), false, true, "=B$2"}}},
        {"a range widened from a replaced anchored cell",
         "=$B$3",
         2,
         {{CellRef(3, 2), false, true, "=$B$3"}, {CellRef(5, 4), true, true, "=$B$3:$D$5"}}},
        {"the edited cell itself", "=1+", 3, {{CellRef(8, 8), false, true, "=1+"}}},
        {"the edited cell with Shift", "=1+", 3, {{CellRef(8, 8), true, true, "=1+H8"}}},
        {"after a function name", "=SUM", 4, {{CellRef(3, 3), false, false, "=SUM"}}},
        {"between = and (", "=(1)", 1, {{CellRef(3, 3), false, false, "=(1)"}}},
        {"no formula", "12+", 3, {{CellRef(3, 3), false, false, "12+"}}},
        {"after an emoji",
         "=\"😀\"&",
         6,
         {{CellRef(1, 1), false, true, "=\"😀\"&A1"}, {CellRef(2, 2), true, true, "=\"😀\"&A1:B2"}}},
        {"after a combining mark",
         "=\"e\u0301\"&",
         6,
         {{CellRef(3, 3), false, true, "=\"e\u0301\"&C3"},
          {CellRef(4, 3), true, true, "=\"e\u0301\"&C3:C4"}}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EditorState state;
        typeIntoH8(state, testCase.draft, testCase.caret);
        // The clicks of a case share one state, since widening depends on the click before. In the
        // first case C2 stays the fixed corner: C5 gives C2:C5, then A1 gives A1:C2, with the
        // corners put in order.
        for (const Click &click : testCase.clicks) {
            const auto caret = state.cellDraft().caret().get();
            const auto before = state.cellDraft().draft().get();
            EXPECT_EQ(
                insertReference(state, click.cell.row, click.cell.column, click.extend, workbook),
                click.taken);
            EXPECT_EQ(state.cellDraft().draft().get(), click.draft);
            // Refused clicks, a plain click on the edited cell and a repeated drag cell leave the
            // draft alone, so there is no new reference to check.
            if (state.cellDraft().draft().get() == before)
                continue;
            // The caret goes after the reference, which is remembered where it stands.
            ASSERT_TRUE(state.cellDraft().formulaPoint().get());
            // After the first click of the first case the draft is =SUM(C2, the token starts at 5
            // with length 2, and the caret belongs at 7.
            const auto token = state.cellDraft().formulaPoint().get()->token;
            EXPECT_EQ(state.cellDraft().textSelection().get(),
                      (tavelle::TextRange{token.location + token.length, 0}));
            EXPECT_EQ(state.cellDraft().caret().get()->range,
                      state.cellDraft().textSelection().get());
            // The caret value itself must be a new one, as the editor is being asked to move its
            // caret.
            EXPECT_NE(state.cellDraft().caret().get(), caret);
        }
        // Nothing pointed at moves the selection.
        EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(8, 8));
        EXPECT_EQ(state.sheetSelection().anchor().get(), CellRef(8, 8));
    }

    // The same cell again under a drag asks nothing of the editor.
    EditorState state;
    typeIntoH8(state, "=", 1);
    ASSERT_TRUE(insertReference(state, 7, 1, false, workbook));
    const auto caret = state.cellDraft().caret().get();
    const auto selection = state.cellDraft().textSelection().get();
    EXPECT_TRUE(insertReference(state, 7, 1, true, workbook));
    // A drag reports the same cell repeatedly; an equal caret value shows that no second request
    // was made.
    EXPECT_EQ(state.cellDraft().caret().get(), caret);
    EXPECT_EQ(state.cellDraft().textSelection().get(), selection);

    // Once the pointed reference is typed over, Shift no longer widens it: the click writes a
    // new reference at the caret.
    replaceDraftText(state, 1, 2, "SUM(");
    // Replacing two units from 1 turned =A7 into =SUM( and so removed the token that Shift would
    // have widened.
    EXPECT_TRUE(insertReference(state, 9, 1, true, workbook));
    EXPECT_EQ(state.cellDraft().draft().get(), "=SUM(A9");
    // A click outside editing, or on a sheet past the list, is a selection.
    state.sheetSelection().setSheetIndex(5);
    EXPECT_FALSE(insertReference(state, 1, 1, false, workbook));
    // Back on a valid sheet, so that the next refusal can come from the ended edit alone.
    state.sheetSelection().setSheetIndex(0);
    state.cellDraft().setEditing(false);
    EXPECT_FALSE(insertReference(state, 1, 1, false, workbook));
}

TEST(EditorPointing, PointsIntoOtherSheetsAndReturnsToTheEditedCell) {
    WorkbookFile file{ExcelDocument::initFromWorkbook(pointingWorkbook()), std::nullopt, false};
    const WorkbookBinding binding = WorkbookBinding::to(file);
    const zedaridev::Workbook &workbook = file.document.workbook();
    EditorState state;
    state.display().setIsEditMode(true);
    typeIntoH8(state, "=SUM(", 5);
    // This scroll position of the edited sheet must come back after the commit.
    state.viewportState().setOrigin({state.viewportState().viewport().x, 300});

    // Sheets that cannot be pointed at.
    for (const std::int64_t index : {3, 4, 5, -1})
        EXPECT_FALSE(pointToSheet(state, index, workbook)) << index;
    // A refused sheet must leave the shown sheet as it was, not merely return false.
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 0);
    EXPECT_TRUE(editIsOnCurrentSheet(state));

    ASSERT_TRUE(pointToSheet(state, 1, workbook));
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 1);
    EXPECT_FALSE(editIsOnCurrentSheet(state));
    // A sheet shown for the first time starts at its top, whatever the edited sheet's scroll
    // position.
    EXPECT_EQ(state.viewportState().viewport().y, 0);
    // Changing the sheet asks for the caret again at its old place, 5, so typing can go on in the
    // same formula.
    EXPECT_EQ(state.cellDraft().caret().get()->range, (tavelle::TextRange{5, 0}));
    EXPECT_TRUE(insertReference(state, 1, 1, false, workbook));
    EXPECT_TRUE(insertReference(state, 2, 2, true, workbook));
    // The name is quoted because of its space, and the widened range carries the sheet name once,
    // before its first corner.
    EXPECT_EQ(state.cellDraft().draft().get(), "=SUM('Q1 Sales'!A1:B2");
    // H8 of another sheet is no click on the edited cell.
    replaceDraftText(state, 21, 0, ",");
    // The comma went in at 21, the end of the draft: 5 units for =SUM(, 11 for the quoted name
    // with its exclamation mark and 5 for A1:B2.
    EXPECT_TRUE(insertReference(state, 8, 8, false, workbook));
    EXPECT_EQ(state.cellDraft().draft().get(), "=SUM('Q1 Sales'!A1:B2,'Q1 Sales'!H8");
    state.viewportState().setOrigin({state.viewportState().viewport().x, 80});

    replaceDraftText(state, 35, 0, ",");
    ASSERT_TRUE(pointToSheet(state, 2, workbook));
    EXPECT_TRUE(insertReference(state, 3, 1, false, workbook));
    // An apostrophe inside a quoted sheet name is doubled, so It's is written 'It''s'.
    EXPECT_EQ(state.cellDraft().draft().get(), "=SUM('Q1 Sales'!A1:B2,'Q1 Sales'!H8,'It''s'!A3");
    // A Shift-click after a change of sheet starts a new reference.
    ASSERT_TRUE(pointToSheet(state, 1, workbook));
    // Each sheet visited while pointing keeps its own scroll position: 80 was set here before
    // sheet 2 was shown.
    EXPECT_EQ(state.viewportState().viewport().y, 80);
    replaceDraftText(state, 46, 0, ",");
    EXPECT_TRUE(insertReference(state, 4, 4, true, workbook));
    EXPECT_EQ(state.cellDraft().draft().get(),
              "=SUM('Q1 Sales'!A1:B2,'Q1 Sales'!H8,'It''s'!A3,'Q1 Sales'!D4");

    // With the caret in a function name no sheet is shown for pointing.
    state.cellDraft().setTextSelection(tavelle::TextRange{4, 0});
    // Position 4 lies between =SUM and its parenthesis, where a reference would run into the name.
    EXPECT_FALSE(pointToSheet(state, 2, workbook));
    // size() counts bytes while the position counts UTF-16 units; they agree here because the
    // draft is plain ASCII.
    replaceDraftText(state, state.cellDraft().draft().get().size(), 0, ")");

    // Ending the edit on another sheet commits to the edited cell and shows its sheet again,
    // scrolled where it was left.
    commitDraft(state, binding);
    EXPECT_FALSE(state.cellDraft().editing().get());
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 0);
    EXPECT_EQ(state.viewportState().viewport().y, 300);
    EXPECT_FALSE(state.cellDraft().formulaPoint().get());
    EXPECT_FALSE(state.cellDraft().editSheet().get());
    // With the edit sheet cleared, the current sheet counts as the edit's sheet again.
    EXPECT_TRUE(editIsOnCurrentSheet(state));
    const auto *edited = file.document.workbook().sheets[0].primaryTable().storedCell(8, 8);
    ASSERT_TRUE(edited && edited->value());
    EXPECT_EQ(edited->value()->editText(),
              "=SUM('Q1 Sales'!A1:B2,'Q1 Sales'!H8,'It''s'!A3,'Q1 Sales'!D4)");
    // This sheet was shown when the commit ran, so a commit to the visible sheet instead of the
    // edited one would leave a value here.
    EXPECT_FALSE(file.document.workbook().sheets[1].primaryTable().storedCell(8, 8));

    // A draft that is no formula has no place for a reference, so the sheet is refused although
    // editing is on.
    typeIntoH8(state, "12", 2);
    EXPECT_FALSE(pointToSheet(state, 1, workbook));
}

} // namespace
