/*
 * Works the panels that lie over the grid the way their controls would: a test writes the panel's
 * text or flag into the window state, calls the function behind the panel, and reads the
 * selection, the cell draft and the error back. A panel closes when its command succeeds and stays
 * open with its text when the command is refused. A cell draft that is still open concerns many of
 * these commands, since it has to be written into its own cell before the selection moves. Small
 * tables of cases cover the choices, mostly with a fresh window for each case.
 */
#include "Tavelle/panels/WindowPanels.h"

#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/grid/HeaderCommands.h"
#include "Tavelle/panels/SheetManagerState.h"
#include "Tavelle/panels/WindowDialogs.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/WindowNavigation.h"
#include "Tavelle/tests/ViewStateWindow.h"
#include "ZedarIdev/cells/CellValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::ModalSheet;
using tavelle::PaletteCommand;
using tavelle::testing::ViewStateWindow;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;

// Turns a list of indexes back into titles, in the order listed, so that expectations can be read
// as names. The indexes are not checked, so each must be below commands.size().
std::vector<std::string> titles(const std::vector<PaletteCommand> &commands,
                                const std::vector<std::size_t> &listed) {
    std::vector<std::string> shown;
    for (const std::size_t index : listed)
        shown.push_back(commands[index].title);
    return shown;
}

// Gives 0 to size - 1, the listing of a palette without a filter; no commands give an empty list.
std::vector<std::size_t> all(const std::vector<PaletteCommand> &commands) {
    std::vector<std::size_t> indexes;
    for (std::size_t index = 0; index < commands.size(); ++index)
        indexes.push_back(index);
    return indexes;
}

// Opens one sheet at a time and reads the flags of all of them. Two sheets sharing a flag would
// both report shown, which the comparison with frame.sheet catches.
TEST(WindowPanels, EachSheetHasAFlagOfItsOwn) {
    ViewStateWindow window(zedaridev::Workbook({zedaridev::Sheet("Sheet1")}));
    for (const tavelle::ModalSheetFrame &frame : tavelle::modalSheetFrames()) {
        tavelle::setSheetShown(*window.view, frame.sheet, true);
        for (const tavelle::ModalSheetFrame &other : tavelle::modalSheetFrames())
            EXPECT_EQ(tavelle::isSheetShown(*window.view, other.sheet), other.sheet == frame.sheet)
                << static_cast<int>(frame.sheet) << " shows " << static_cast<int>(other.sheet);
        // Closing has to happen before the next pass, or this sheet would still count as shown
        // there.
        tavelle::setSheetShown(*window.view, frame.sheet, false);
        EXPECT_FALSE(tavelle::isSheetShown(*window.view, frame.sheet));
    }
}

TEST(WindowPanels, PaletteOffersTwoCommandsWhenViewingAndTwelveWhenEditing) {
    ViewStateWindow viewing(zedaridev::Workbook({zedaridev::Sheet("Sheet1")}), "Book", false);
    // This host is given no view. Listing the commands works from the snapshot, so none is needed
    // as long as no action is run.
    tavelle::CommandHost viewingHost;
    const auto few =
        tavelle::paletteCommands(tavelle::CommandSnapshot::of(viewing.state()), viewingHost);
    EXPECT_EQ(titles(few, all(few)), (std::vector<std::string>{"Find", "Go to Cell"}));

    ViewStateWindow editing(zedaridev::Workbook({zedaridev::Sheet("Sheet1")}));
    // Built first because the host takes it; both stay in scope until the actions further down
    // have run.
    tavelle::WindowCommands windowCommands(*editing.view, {});
    tavelle::CommandHost host(*editing.view, windowCommands);
    const auto commands =
        tavelle::paletteCommands(tavelle::CommandSnapshot::of(editing.state()), host);
    // The order matters as well as the set, since the actions below are picked by index: 0 is Edit
    // Cell, 9 is Format and 11 is Go to Cell.
    EXPECT_EQ(titles(commands, all(commands)),
              (std::vector<std::string>{"Edit Cell", "Insert Rows Above", "Insert Columns Before",
                                        "Delete Rows", "Delete Columns", "Fill Down", "Fill Right",
                                        "Auto-fit Column Width", "Auto-fit Row Height", "Format",
                                        "Find", "Go to Cell"}));
    using C = tavelle::CommandId;
    // The identifier is optional, because a palette command can also be made from a title and an
    // action alone.
    std::vector<std::optional<C>> ran;
    for (const PaletteCommand &command : commands)
        ran.push_back(command.command);
    EXPECT_EQ(ran, (std::vector<std::optional<C>>{
                       C::editCell, C::insertRowsAbove, C::insertColumnsBefore, C::deleteRows,
                       C::deleteColumns, C::fillDown, C::fillRight, C::autofitColumnWidth,
                       C::autofitRowHeight, C::formatInspector, C::find, C::goToCell}));
    // Running the actions shows that each entry is wired to the window and does not merely carry
    // the right title.
    commands[9].action();
    EXPECT_TRUE(editing.state().panels().showInspector().get());
    commands[11].action();
    EXPECT_TRUE(editing.state().panels().showGoTo().get());
    commands[0].action();
    EXPECT_TRUE(editing.state().cellDraft().editing().get());

    struct Query {
        std::string text;
        std::vector<std::string> listed;
    };
    // "FILL" finds "Fill Down", so case is ignored, and "zzz" gives an empty list rather than
    // falling back to all commands.
    for (const Query &q :
         std::vector<Query>{{"ins", {"Insert Rows Above", "Insert Columns Before"}},
                            {"FILL", {"Fill Down", "Fill Right"}},
                            {"zzz", {}}}) {
        SCOPED_TRACE(q.text);
        EXPECT_EQ(titles(commands, tavelle::listedPaletteCommands(commands, q.text)), q.listed);
    }
    // An empty query filters nothing out.
    EXPECT_EQ(tavelle::listedPaletteCommands(commands, "").size(), 12u);
}

TEST(WindowPanels, PaletteClosesAndForgetsItsQueryBeforeTheCommandRuns) {
    ViewStateWindow window(zedaridev::Workbook({zedaridev::Sheet("Sheet1")}));
    auto &state = window.state();
    state.panels().setShowPalette(true);
    state.panels().setCommandQuery("fin");
    // Starts as false, so the test also fails if the command is never run.
    bool paletteWasClosed = false;
    // The action looks at the panel state from inside the command, the one moment at which the
    // order can be seen; afterwards the palette would be closed either way.
    tavelle::runPaletteCommand(
        state.panels(), PaletteCommand{"Find", [&] {
                                           paletteWasClosed =
                                               !state.panels().showPalette().peek()
                                               && state.panels().commandQuery().peek().empty();
                                           state.panels().setShowFind(true);
                                       }});
    EXPECT_TRUE(paletteWasClosed);
    EXPECT_TRUE(state.panels().showFind().get());
    EXPECT_FALSE(state.panels().showPalette().get());
}

// Lays out a sheet in which each way of matching has its own cell: "apple" in B2 and D5, the
// numbers 1 to 3 in A7:A9 with their sum in A10, and 0.5 shown as a percentage in A11.
TEST(WindowPanels, FindNextSelectsAndClosesOrReportsNoMatch) {
    zedaridev::Sheet sheet("Sheet1");
    sheet.setValue(CellValue::text("apple"), 2, 2);
    sheet.setValue(CellValue::text("apple"), 5, 4);
    // row - 6 gives 1, 2 and 3, so the formula in A10 comes to 6, a digit that its own text does
    // not contain.
    for (int row = 7; row <= 9; ++row)
        sheet.setValue(CellValue::integer(row - 6), row, 1);
    sheet.setValue(CellValue::fromInputText("=SUM(A7:A9)"), 10, 1);
    sheet.setValue(CellValue::fromDouble(0.5), 11, 1);
    // The cell displays 50% while its value stays 0.5, which separates a search of values from a
    // search of displayed text.
    sheet.setStyle(11, 1, [](zedaridev::CellStyle &style) { style.numberFormat = "0%"; });
    ViewStateWindow window(zedaridev::Workbook({sheet}));
    auto &state = window.state();
    struct Case {
        std::string text;
        CellRef focus;
        std::optional<CellRef> found;
    };
    // From D5 the search wraps round to B2, and from C2 it goes on to D5. A10 is found both by its
    // formula ("sum", ignoring case) and by its result ("6"). A11 is found by "0.5" but not by
    // "50%", and an empty text matches nothing.
    const std::vector<Case> cases = {
        {"apple", CellRef(5, 4), CellRef(2, 2)}, {"apple", CellRef(2, 3), CellRef(5, 4)},
        {"sum", CellRef(1, 1), CellRef(10, 1)},  {"6", CellRef(1, 1), CellRef(10, 1)},
        {"0.5", CellRef(1, 1), CellRef(11, 1)},  {"50%", CellRef(1, 1), std::nullopt},
        {"", CellRef(1, 1), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        select(state, c.focus, false);
        // The window is shared by all cases. Without this reset the message of the "50%" case
        // would still be there for the empty text and could hide a missing report.
        state.history().setError(std::nullopt);
        state.panels().setShowFind(true);
        state.panels().setFindText(c.text);
        tavelle::findNext(*window.view);
        if (c.found) {
            EXPECT_EQ(state.sheetSelection().focus().get(), *c.found);
            // The match becomes a selection of a single cell, not just the focus.
            EXPECT_EQ(state.sheetSelection().selection(),
                      CellRange(c.found->row, c.found->column, c.found->row, c.found->column));
            EXPECT_FALSE(state.panels().showFind().get());
            EXPECT_FALSE(state.history().error().get());
        } else {
            // After a failed search the panel stays open and the focus stays where it was, so the
            // text can be corrected and tried again.
            EXPECT_EQ(state.history().error().get(), "No matching cells.");
            EXPECT_TRUE(state.panels().showFind().get());
            EXPECT_EQ(state.sheetSelection().focus().get(), c.focus);
        }
    }
}

/// Sheets "Numbers" and "Other", each holding row × 10 + column in A1:E10 (A1 = 11, E4 = 45).
zedaridev::Workbook numberedWorkbook() {
    // No value occurs twice within a sheet, so a search for 45 has E4 as its one hit. Both sheets
    // hold the same numbers, which makes a write to the wrong sheet easy to see.
    std::vector<zedaridev::Sheet> sheets;
    for (const char *name : {"Numbers", "Other"}) {
        zedaridev::Sheet sheet(name);
        for (std::int64_t row = 1; row <= 10; ++row)
            for (std::int64_t column = 1; column <= 5; ++column)
                sheet.setValue(CellValue::integer(row * 10 + column), row, column);
        sheets.push_back(std::move(sheet));
    }
    return zedaridev::Workbook(std::move(sheets));
}

// The sheet index counts from 0, while rows and columns count from 1. A cell without a value gives
// an empty string, so a lost draft fails the comparison instead of reading through nothing.
std::string savedText(const zedaridev::Workbook &workbook, std::size_t sheet, CellRef cell) {
    const auto value = workbook.sheets[sheet].value(cell.row, cell.column);
    return value ? value->editText() : std::string();
}

// Before the fix Find selected E4 with the cell still edited, and the draft typed into A1 was
// saved into E4 while A1 kept 11.
TEST(WindowPanels, FindWhileEditingSavesTheDraftInItsOwnCell) {
    // Two outcomes of Find with an open draft: an accepted draft is saved and the match selected,
    // a refused one stops the search.
    ViewStateWindow window(numberedWorkbook());
    auto &state = window.state();
    select(state, CellRef(1, 1), false);
    tavelle::beginEditing(state, window.workbook(), "hello");
    tavelle::syncPendingEdit(state, window.view->file());
    state.panels().setShowFind(true);
    state.panels().setFindText("45");
    tavelle::findNext(*window.view);
    EXPECT_FALSE(state.cellDraft().editing().get());
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(4, 5));
    EXPECT_FALSE(state.panels().showFind().get());

    // The workbook is written and read again, so the checks below concern what reaches the saved
    // file and not only the state in memory.
    const auto saved =
        tavelle::WorkbookFile::read(window.file.write(tavelle::WorkbookContentType::xlsx),
                                    "numbers.xlsx", tavelle::WorkbookContentType::xlsx);
    EXPECT_EQ(savedText(saved.document.workbook(), 0, CellRef(1, 1)), "hello");
    // E4 is row 4, column 5, hence 4 × 10 + 5 = 45. It must keep that number although the focus
    // moved there while "hello" was being typed elsewhere.
    EXPECT_EQ(savedText(saved.document.workbook(), 0, CellRef(4, 5)), "45");

    // A draft the document refuses stays in its cell: no match is selected and Find stays.
    select(state, CellRef(2, 2), false);
    // The closing bracket is missing, so the document does not accept this as a formula.
    tavelle::beginEditing(state, window.workbook(), "=SUM(1 2");
    state.panels().setShowFind(true);
    tavelle::findNext(*window.view);
    EXPECT_TRUE(state.cellDraft().editing().get());
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(2, 2));
    EXPECT_TRUE(state.panels().showFind().get());
    // The refusal is reported and does not just leave the search without effect.
    EXPECT_TRUE(state.history().error().get());
}

// Every command that moves the selection or hides rows while a cell is edited writes the draft
// into that cell first. Before the fix Find, the filter, the corner button and Extend
// Selection moved on with the draft still open.
TEST(WindowPanels, SelectionMovingCommandsCommitTheDraftFirst) {
    // Pairs a command with a name for the failure trace; the function receives the window so that
    // each case can set up its own panel text first.
    struct Case {
        const char *name;
        std::function<void(ViewStateWindow &)> run;
    };
    const std::vector<Case> cases = {
        {"find",
         [](ViewStateWindow &window) {
             window.state().panels().setFindText("45");
             tavelle::findNext(*window.view);
         }},
        {"go to",
         [](ViewStateWindow &window) {
             window.state().panels().setGoToText("E4");
             tavelle::submitGoTo(*window.view);
         }},
        {"filter", [](ViewStateWindow &window) { openPanel(*window.view, ModalSheet::filter); }},
        {"data map", [](ViewStateWindow &window) { openPanel(*window.view, ModalSheet::dataMap); }},
        {"row editor",
         [](ViewStateWindow &window) { openPanel(*window.view, ModalSheet::rowEditor); }},
        {"sheet tab", [](ViewStateWindow &window) { tavelle::switchSheet(*window.view, 1); }},
        {"sheet manager",
         [](ViewStateWindow &window) {
             // Calls the sheet manager's own select action, a different route to the second sheet
             // than the tab above.
             tavelle::windowSheetManagerActions(window.state(), window.view->file()).select(1);
         }},
        {"corner button",
         [](ViewStateWindow &window) {
             tavelle::WindowCommands commands(*window.view, {});
             tavelle::HeaderCommands headers(*window.view, commands, {});
             headers.selectAllFromCorner(window.workbook().sheets[0]);
         }},
        {"extend selection",
         [](ViewStateWindow &window) {
             tavelle::WindowCommands(*window.view, {}).extendSelection();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, because the commands leave panels open, change the sheet or
        // alter the selection.
        ViewStateWindow window(numberedWorkbook());
        auto &state = window.state();
        select(state, CellRef(2, 2), false);
        tavelle::beginEditing(state, window.workbook(), "typed");
        c.run(window);
        EXPECT_FALSE(state.cellDraft().editing().get());
        // Naming sheet 0 here matters for the commands that switch sheets: the draft belongs to
        // the sheet on which it was typed.
        EXPECT_EQ(savedText(window.workbook(), 0, CellRef(2, 2)), "typed");
        // B2 starts as 2 × 10 + 2 = 22 on both sheets. If a command switched sheets before
        // committing, "typed" would land here in place of 22.
        EXPECT_EQ(savedText(window.workbook(), 1, CellRef(2, 2)), "22");
    }
}

TEST(WindowPanels, GoToRefusesWholeColumnsAndReversedCornersAndFindsSheetsIgnoringCase) {
    ViewStateWindow window(
        zedaridev::Workbook({zedaridev::Sheet("Sheet1"), zedaridev::Sheet("Data")}));
    auto &state = window.state();
    // The expected sentence is taken from the error type itself, so a change of its wording does
    // not break the test.
    const std::string invalid =
        tavelle::EditorError(tavelle::EditorError::Case::invalidAddress).description();
    // "A:C" names whole columns, and in "B2:A1" the second corner lies up and to the left of the
    // first.
    for (const std::string text : {"A:C", "B2:A1"}) {
        SCOPED_TRACE(text);
        state.panels().setShowGoTo(true);
        state.panels().setGoToText(text);
        tavelle::submitGoTo(*window.view);
        EXPECT_EQ(state.history().error().get(), invalid);
        // The panel stays open with the text as typed, so the address can be corrected.
        EXPECT_TRUE(state.panels().showGoTo().get());
        EXPECT_EQ(state.panels().goToText().get(), text);
        // The alert is titled after the panel refused, not as a failed edit.
        const auto alert = tavelle::activePresentation(*window.view);
        // Has to be an assertion that stops the test, since the optional is dereferenced on the
        // next line.
        ASSERT_EQ(alert, tavelle::WindowPresentation::editError);
        EXPECT_EQ(tavelle::presentationContent(*window.view, *alert).title, "Go to Cell");
        tavelle::pressPresentationButton(*window.view, *alert, 0);
        // Dismissing the alert also has to clear the title, or the next failed edit would be shown
        // under "Go to Cell".
        EXPECT_FALSE(state.history().errorTitle().get());
    }
    // A refused edit keeps the edit's title.
    state.history().setError("Refused.");
    EXPECT_EQ(
        tavelle::presentationContent(*window.view, tavelle::WindowPresentation::editError).title,
        "Unable to Complete the Edit");
    state.history().setError(std::nullopt);
    // Read before the jump, so that a rise afterwards shows the grid was asked to take the focus
    // back from the panel.
    const std::int64_t focusRequests = window.view->gridFocus().focusRequest();
    // The blanks at both ends are ignored and "data" finds the sheet "Data". The result is sheet
    // index 1 with rows 2 to 3 and columns 2 to 3 selected.
    state.panels().setGoToText(" data!B2:C3 ");
    tavelle::submitGoTo(*window.view);
    EXPECT_FALSE(state.history().error().get());
    EXPECT_FALSE(state.panels().showGoTo().get());
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 1);
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(2, 2, 3, 3));
    EXPECT_GT(window.view->gridFocus().focusRequest(), focusRequests);
}

TEST(WindowPanels, DetailsListWarningsOrSayThereAreNone) {
    using Sections = std::vector<tavelle::DetailsSection>;
    // An empty list of warnings still yields its section, with one sentence saying there are none.
    EXPECT_EQ(tavelle::workbookDetails({}, {}), (Sections{{"Workbook", {"No workbook warnings."}},
                                                          {"Display", {"No display warnings."}}}));
    EXPECT_EQ(tavelle::workbookDetails({"First.", "Second."}, {"Charts are drawn as previews."}),
              (Sections{{"Workbook", {"First.", "Second."}},
                        {"Display", {"Charts are drawn as previews."}}}));
}

TEST(WindowPanels, FilterStartsOnTheFocusColumnHeldInsideTheRange) {
    const CellRange range(3, 2, 7, 5); // B3:E7
    struct Case {
        std::int64_t focus;
        std::int64_t start;
    };
    // The range covers columns 2 to 5: a focus in column 8 is pulled back to 5, one in column 1 is
    // raised to 2, and column 3 lies inside and is kept.
    for (const Case &c : std::vector<Case>{{8, 5}, {1, 2}, {3, 3}}) {
        SCOPED_TRACE(c.focus);
        EXPECT_EQ(tavelle::filterStartColumn(range, c.focus), c.start);
    }
}

TEST(WindowPanels, InsertingAFunctionStartsOrExtendsTheFormula) {
    struct Case {
        std::string name;
        std::optional<std::string> draft;
        std::int64_t caret;
        std::string expected;
        /// What A1 holds afterwards: a text draft is committed to it first, as one edit.
        std::string stored;
    };
    // A caret at the end appends the function. A caret at 0 must not put it before the equals
    // sign, which would spoil the formula, so it goes to the end and "=A1" becomes "=A1SUM(". Text
    // that is no formula is not extended; it is stored in A1 and a new formula is started.
    const std::vector<Case> cases = {
        {"no cell being edited", std::nullopt, 0, "=SUM(", ""},
        {"caret at the end", "=A1+", 4, "=A1+SUM(", ""},
        {"caret before the equals sign", "=A1", 0, "=A1SUM(", ""},
        {"text that is no formula", "DRAFT", 5, "=SUM(", "DRAFT"},
    };
    // Reads the document and not the draft, with an empty string for a cell that has no value.
    const auto storedA1 = [](const ViewStateWindow &window) {
        const auto value = window.workbook().sheets[0].value(1, 1);
        return value ? value->displayText() : std::string();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewStateWindow window(zedaridev::Workbook({zedaridev::Sheet("Sheet1")}));
        auto &state = window.state();
        if (c.draft) {
            beginEditing(state, window.workbook(), *c.draft);
            state.cellDraft().setTextSelection({c.caret, 0});
        }
        state.panels().setShowFunctions(true);
        tavelle::insertFunction(state, window.view->file(), "SUM");
        EXPECT_FALSE(state.panels().showFunctions().get());
        // Editing goes on after the insertion, as the open bracket still needs its arguments.
        EXPECT_TRUE(state.cellDraft().editing().get());
        EXPECT_EQ(state.cellDraft().draft().get(), c.expected);
        EXPECT_EQ(storedA1(window), c.stored);
        // Starting or extending a formula changes only the draft and leaves nothing to undo;
        // committing "DRAFT" adds exactly one step.
        EXPECT_EQ(state.history().undoStack().get().size(), c.stored.empty() ? 0u : 1u);
        if (!c.stored.empty()) {
            // One undo takes the committed draft back out.
            state.cellDraft().setEditing(false);
            tavelle::undo(state, window.view->file());
            EXPECT_EQ(storedA1(window), "");
        }
    }
}

} // namespace
