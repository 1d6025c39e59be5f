/*
 * Drives the sheet manager's state against two kinds of window. RecordingWindow turns each
 * callback into a line of text, so tests can compare the exact calls and their order;
 * ManagedDocumentWindow wires the same callbacks to a real document and editor state, so tests can
 * read the resulting workbook, shown sheet and error. The manager keeps the search text, selection
 * and open dialogs, while names, counts and the window are passed in with each call. An accepted
 * edit is sent after the old error is cleared, so a message seen afterwards belongs to that edit.
 */
#include "Tavelle/panels/SheetManagerState.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/tests/support/SheetEditText.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using excelengine::ExcelDocument;
using excelengine::SheetEdit;
using tavelle::SheetManagerState;
using tavelle::SheetManagerWindow;
using zedaridev::Sheet;
using zedaridev::SheetState;
using zedaridev::Workbook;

/// A window that records what the manager asks of it, in order; its error starts set so that
/// clearing it shows.
struct RecordingWindow {
    // One line for each callback, in call order. Comparing the whole list also proves that nothing
    // extra was sent.
    std::vector<std::string> calls;
    // The callbacks capture this object's address, so a recorder must stay where it was built; a
    // copy would still write into the first one's list.
    SheetManagerWindow window{
        [this](std::optional<std::string> error) {
            // An empty error is written as "none", so clearing the message leaves a line that
            // tests can compare.
            calls.push_back("error " + error.value_or("none"));
        },
        [this](const std::string &name) { calls.push_back("flag " + name); },
        [this](std::int64_t index) { calls.push_back("select " + std::to_string(index)); },
        [this](const SheetEdit &edit) {
            calls.push_back(tavelle::tavelletest::sheetEditText(edit));
        },
        [this] { calls.push_back("done"); },
    };
};

Workbook managerWorkbook(const std::vector<std::string> &names) {
    std::vector<Sheet> sheets;
    for (const auto &name : names)
        sheets.emplace_back(name);
    return Workbook(std::move(sheets));
}

TEST(SheetManagerState, EveryActionSendsOneEditAfterClearingTheError) {
    // The two sort cases compare names by locale, so the default is pinned before they run.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Plain "Sheet" is free here, so adding to this list needs no counter. Sorted, the names run
    // alpha, Budget, sheet 2, Sheet2, Sheet10, which is the order 2,4,3,1,0 expected of A-Z.
    const std::vector<std::string> names = {"Sheet10", "Sheet2", "alpha", "sheet 2", "Budget"};
    const std::int64_t count = 5;
    using Action = std::function<void(SheetManagerState &, const SheetManagerWindow &)>;
    struct Case {
        const char *name;
        Action action;
        // The single expected edit in the words of sheetEditText, with sheet indices separated by
        // commas.
        std::string edit;
    };
    // Adding at the beginning gives index 0, and adding at the end gives the number of names
    // passed in, 5 for the full list and 2 for the short one. The actions take their names or
    // count as arguments, so a case may use a list of its own.
    const std::vector<Case> cases = {
        {"add at beginning",
         [&](auto &state, auto &window) { state.addSheet({"Budget"}, false, window); },
         "add Sheet at 0"},
        {"add at end", [&](auto &state, auto &window) { state.addSheet(names, true, window); },
         "add Sheet at 5"},
        {"add after Sheet and sheet 2",
         [&](auto &state, auto &window) {
             // "Sheet" is taken and "sheet 2" blocks the next candidate despite its case, so the
             // new sheet is "Sheet 3".
             state.addSheet({"Sheet", "sheet 2"}, true, window);
         },
         "add Sheet 3 at 2"},
        {"duplicate",
         [&](auto &state, auto &window) {
             // The copy would be called "Budget Copy", which is taken, so the counter starts at 2.
             state.duplicateSheet({"Budget", "Budget Copy"}, 0, window);
         },
         "duplicate 0 as Budget Copy 2"},
        {"red for three",
         [&](auto &state, auto &window) {
             // One edit carries all three indices, so the colouring does not become three separate
             // edits.
             state.colorSheets({0, 2, 4}, "DC4C4C", window);
         },
         "color 0,2,4 DC4C4C"},
        {"no colour",
         [&](auto &state, auto &window) { state.colorSheets({1}, std::nullopt, window); },
         "color 1 none"},
        {"show",
         [&](auto &state, auto &window) {
             state.setSheetsVisible({1, 3}, true, window);
         },
         "show 1,3"},
        {"hide", [&](auto &state, auto &window) { state.setSheetsVisible({2}, false, window); },
         "hide 2"},
        {"move to beginning",
         [&](auto &state, auto &window) {
             // Sheets 3 and 1 are sent to the front in workbook order, 1 before 3.
             state.moveSheets(count, {3, 1}, false, window);
         },
         "reorder 1,3,0,2,4"},
        {"move to end",
         [&](auto &state, auto &window) {
             state.moveSheets(4, {0, 2}, true, window);
         },
         "reorder 1,3,0,2"},
        {"show all", [&](auto &state, auto &window) { state.showAllSheets(count, window); },
         "show 0,1,2,3,4"},
        {"sort A-Z", [&](auto &state, auto &window) { state.sortByName(names, false, window); },
         "reorder 2,4,3,1,0"},
        {"sort Z-A", [&](auto &state, auto &window) { state.sortByName(names, true, window); },
         "reorder 0,1,3,4,2"},
        {"row move",
         [&](auto &state, auto &window) {
             // Row 4 is dropped in the gap before row 1. The true result tells the caller that the
             // move was accepted and an edit sent.
             EXPECT_TRUE(state.moveRows(count, {4}, 1, true, window));
         },
         "reorder 0,4,1,2,3"},
        {"drop",
         [&](auto &state, auto &window) {
             // The text names sheet 1, which lands before sheet 3: 0, 2, 1, 3, 4.
             EXPECT_TRUE(state.dropText(names, {"Sheet2"}, 3, true, window));
         },
         "reorder 0,2,1,3,4"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // A new recorder and state for each case keep one action's calls and selection out of the
        // next.
        RecordingWindow recorder;
        SheetManagerState state;
        row.action(state, recorder.window);
        // Exactly two calls are allowed, with the clearing first. In the other order a refusal
        // reported by the edit would be wiped out at once.
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"error none", row.edit}));
    }
}

TEST(SheetManagerState, SearchAndEditModeStopMovesAndDrops) {
    const std::vector<std::string> names = {"S0", "S1", "S2"};
    RecordingWindow recorder;
    SheetManagerState state;
    // The flag before the window is false here, as outside edit mode, and it alone stops this move
    // and the following drop.
    EXPECT_FALSE(state.moveRows(3, {0}, 2, false, recorder.window));
    EXPECT_FALSE(state.dropText(names, {"S0"}, 2, false, recorder.window));
    // A drop that carries no text has no sheet to move.
    EXPECT_FALSE(state.dropText(names, {}, 2, true, recorder.window));
    // "S0" would be a valid sheet, but it does not rescue a drop whose first text names none.
    EXPECT_FALSE(state.dropText(names, {"Elsewhere", "S0"}, 2, true, recorder.window));
    // Sheet S2 is already the target, so there is nothing to move.
    EXPECT_FALSE(state.dropText(names, {"S2"}, 2, true, recorder.window));
    // Under a search the listed rows need not match workbook positions. All three names contain
    // "S", so it is the presence of a query, not a shortened list, that stops the move.
    state.query = "S";
    EXPECT_FALSE(state.moveRows(3, {0}, 2, true, recorder.window));
    EXPECT_FALSE(state.dropText(names, {"S0"}, 2, true, recorder.window));
    // Refused moves do not even clear the error, so an earlier message stays in view.
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(SheetManagerState, RenameAndDeleteResetTheirDialogs) {
    const std::vector<std::string> names = {"First", "Second"};
    RecordingWindow recorder;
    SheetManagerState state;
    // Opening the rename stores the index and fills the draft with the sheet's current name.
    state.beginRename(names, 1);
    EXPECT_EQ(state.renameIndex, 1);
    EXPECT_EQ(state.name, "Second");
    // The manager passes typed text on unchanged, spaces and colon included; judging the name is
    // left to whoever applies the edit.
    state.name = " Typed:as is ";
    state.confirmRename(recorder.window);
    // Confirming closes the dialog by emptying the index. That is also what keeps a second
    // confirmation from sending the rename again.
    EXPECT_FALSE(state.renameIndex);
    state.beginRename(names, 0);
    state.cancelRename();
    EXPECT_FALSE(state.renameIndex);
    // A rename without an open alert sends nothing.
    state.confirmRename(recorder.window);

    // Selection mode and two selected names are set directly, so that the two ways out of the
    // delete dialog can be compared.
    state.selecting = true;
    state.selected = {"First", "Second"};
    state.beginDelete({0, 1});
    state.cancelDelete();
    EXPECT_TRUE(state.deleting.empty());
    // Cancelling forgets what was to be deleted but keeps the user's selection.
    EXPECT_EQ(state.selected.size(), 2u);
    state.beginDelete({0});
    state.confirmDelete(recorder.window);
    EXPECT_TRUE(state.deleting.empty());
    // Confirming empties the whole selection, even "Second", which was not deleted, while
    // selection mode stays on.
    EXPECT_TRUE(state.selected.empty());
    EXPECT_TRUE(state.selecting);
    // The two spaces before "Typed" are one from the edit's wording and one from the typed name.
    // Four entries in all show that the cancelled dialogs and the closed rename sent nothing.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"error none", "rename 1 to  Typed:as is ",
                                                        "error none", "delete 0"}));
}

TEST(SheetManagerState, SelectionFollowsNamesAndTheSearch) {
    Workbook workbook = managerWorkbook({"Sheet1", "Budget", "Hidden", "sheet two"});
    // Sheet 2 is hidden so that the same row can be tapped both outside and inside selection mode.
    workbook.sheets.modify(2, [](Sheet &sheet) { sheet.state = SheetState::hidden; });
    const auto names = SheetManagerState::sheetNames(workbook);
    RecordingWindow recorder;
    SheetManagerState state;

    // Outside selection mode a visible row shows its sheet; a hidden one does nothing.
    state.tapRow(workbook, 1, recorder.window);
    state.tapRow(workbook, 2, recorder.window);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"select 1"}));

    state.toggleSelecting();
    // In selection mode a hidden sheet can be selected, though the same tap did nothing before.
    state.tapRow(workbook, 2, recorder.window);
    // Two taps on row 0 select it and deselect it again, leaving just sheet 2.
    state.tapRow(workbook, 0, recorder.window);
    state.tapRow(workbook, 0, recorder.window);
    EXPECT_EQ(state.selectedIndices(names), (std::set<std::int64_t>{2}));
    // The one call is still the earlier "select 1": tapping in selection mode changes the manager
    // and tells the window nothing.
    EXPECT_EQ(recorder.calls.size(), 1u);

    state.query = "SHEET";
    // Select All takes the sheets that the search lists, 0 and 3. Sheet 2, selected before the
    // search, is no longer in the result.
    state.selectAll(names);
    EXPECT_EQ(state.selectedIndices(names), (std::set<std::int64_t>{0, 3}));
    // A renamed sheet falls out of the selection and counts for nothing.
    auto renamed = names;
    // The selection holds names and is turned into indices against the list passed in. Index 3 now
    // has a name that was never selected, so just 0 remains.
    renamed[3] = "Renamed";
    EXPECT_EQ(state.selectedIndices(renamed), (std::set<std::int64_t>{0}));

    // Leaving selection mode also drops the selection, so it cannot come back the next time the
    // mode is entered.
    state.toggleSelecting();
    EXPECT_FALSE(state.selecting);
    EXPECT_TRUE(state.selected.empty());
}

/// A window over a real document and editor state in editing mode: sheets "Sheet", "sheet 2"
/// and "Budget".
struct ManagedDocumentWindow {
    // The order of these members matters: the binding is made from the file, and the window's
    // callbacks from the state and the binding. Edits sent through the window show up in this
    // file.
    tavelle::WorkbookFile file{
        ExcelDocument::initFromWorkbook(managerWorkbook({"Sheet", "sheet 2", "Budget"})),
        std::nullopt, false};
    tavelle::WorkbookBinding binding = tavelle::WorkbookBinding::to(file);
    tavelle::EditorState state;
    SheetManagerWindow window;

    ManagedDocumentWindow() {
        state.display().setIsEditMode(true);
        // The manager starts open, so that a callback which closes it leaves a visible change.
        state.panels().setShowSheets(true);
        window = tavelle::windowSheetManagerActions(state, binding);
    }
    // Reads the names from the document on each call, so the result follows edits already applied.
    std::vector<std::string> names() const {
        return SheetManagerState::sheetNames(file.document.workbook());
    }
};

TEST(SheetManagerState, WindowAppliesEditsAndShowsRefusals) {
    const std::string nameRefusal(excelengine::sheetNameSentence);
    const std::string visibleRefusal = "Keep at least one visible sheet.";
    struct Case {
        const char *name;
        std::function<void(SheetManagerState &, const std::vector<std::string> &,
                           const SheetManagerWindow &)>
            action;
        // The message expected after the action; empty means that the earlier one must be gone.
        std::optional<std::string> error;
        std::vector<std::string> namesAfter;
        // The window shows a new sheet, and otherwise the one it showed, wherever it moved.
        std::string shownAfter = "Sheet";
    };
    // Builds an action that goes through the whole rename dialog for sheet 2, "Budget". The typed
    // text is captured by value because the action runs long after this call has returned.
    const auto renameTo = [](std::string typed) {
        return [typed](SheetManagerState &state, const std::vector<std::string> &names,
                       const SheetManagerWindow &window) {
            state.beginRename(names, 2);
            state.name = typed;
            state.confirmRename(window);
            // The dialog closes whether or not the document accepts the name; a refusal shows as
            // the window's error.
            EXPECT_FALSE(state.renameIndex);
        };
    };
    const std::vector<std::string> unchanged = {"Sheet", "sheet 2", "Budget"};
    // Renaming "Budget" to itself passes, since a sheet does not clash with its own name, while
    // "SHEET" clashes with "Sheet" in spite of its case. Refused edits must leave all three names
    // as they were.
    const std::vector<Case> cases = {
        {"add at end",
         [](auto &state, auto &names, auto &window) { state.addSheet(names, true, window); },
         std::nullopt,
         {"Sheet", "sheet 2", "Budget", "Sheet 3"},
         "Sheet 3"},
        {"duplicate",
         [](auto &state, auto &names, auto &window) { state.duplicateSheet(names, 2, window); },
         std::nullopt,
         {"Sheet", "sheet 2", "Budget", "Budget Copy"},
         "Budget Copy"},
        {"rename", renameTo("Plan"), std::nullopt, {"Sheet", "sheet 2", "Plan"}},
        {"rename to the same name", renameTo("Budget"), std::nullopt, unchanged},
        {"rename empty", renameTo(""), nameRefusal, unchanged},
        {"rename with a colon", renameTo("a:b"), nameRefusal, unchanged},
        {"rename with a slash", renameTo("a/b"), nameRefusal, unchanged},
        {"rename to another's name in other case", renameTo("SHEET"), nameRefusal, unchanged},
        {"hide every sheet",
         [](auto &state, auto &, auto &window) {
             // Hiding all three would leave nothing visible, so the whole edit is refused rather
             // than applied to some of the sheets.
             state.setSheetsVisible({0, 1, 2}, false, window);
         },
         visibleRefusal, unchanged},
        {"delete every sheet",
         [](auto &state, auto &, auto &window) {
             state.beginDelete({0, 1, 2});
             state.confirmDelete(window);
             // The delete dialog is reset even though the document refused the edit.
             EXPECT_TRUE(state.deleting.empty());
         },
         visibleRefusal, unchanged},
        {"move to end",
         [](auto &state, auto &, auto &window) { state.moveSheets(3, {1}, true, window); },
         std::nullopt,
         {"Sheet", "Budget", "sheet 2"}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        ManagedDocumentWindow window;
        // A message is already showing, so a successful action has to clear it; starting with none
        // could not tell clearing from doing nothing.
        window.state.history().setError("an earlier message");
        SheetManagerState manager;
        row.action(manager, window.names(), window.window);
        EXPECT_EQ(window.state.history().error().get(), row.error);
        EXPECT_EQ(window.names(), row.namesAfter);
        // Looks up the shown sheet's name by its index after the edit. A selection left at the
        // wrong index after an add, duplicate or move would give another name.
        EXPECT_EQ(window.names().at(
                      static_cast<std::size_t>(window.state.sheetSelection().sheetIndex().get())),
                  row.shownAfter);
    }
}

TEST(SheetManagerState, WindowColoursShowsAllAndSelects) {
    ManagedDocumentWindow window;
    SheetManagerState manager;
    manager.colorSheets({0, 2}, "DC4C4C", window.window);
    // Reads the colour back out of the document: DC is 220 and 4C is 76, each divided by 255.
    const auto color = tavelle::sheetTabColor(window.file.document.workbook().sheets[2]);
    // Stops the test if no colour was stored, before the optional is dereferenced.
    ASSERT_TRUE(color);
    EXPECT_DOUBLE_EQ(color->red, 0xDC / 255.0);
    EXPECT_DOUBLE_EQ(color->blue, 0x4C / 255.0);
    manager.colorSheets({2}, std::nullopt, window.window);
    EXPECT_FALSE(tavelle::sheetTabColor(window.file.document.workbook().sheets[2]));
    // Clearing the colour of sheet 2 must leave sheet 0 with the colour from the earlier edit.
    EXPECT_TRUE(tavelle::sheetTabColor(window.file.document.workbook().sheets[0]));

    // Very hidden sheets come back with Show All Sheets.
    manager.setSheetsVisible({1, 2}, false, window.window);
    // Hiding through the manager sets the ordinary hidden state, so the stronger one has to be put
    // in by hand next.
    EXPECT_EQ(window.file.document.workbook().sheets[1].state, SheetState::hidden);
    // Works on a copy of the workbook and then replaces the document with one made from it, so the
    // very hidden state does not pass through the manager.
    auto book = window.file.document.workbook();
    book.sheets.modify(2, [](Sheet &sheet) { sheet.state = SheetState::veryHidden; });
    window.file.document = ExcelDocument::initFromWorkbook(book);
    manager.showAllSheets(3, window.window);
    // The edit must be accepted as well as effective, so no message may remain.
    EXPECT_FALSE(window.state.history().error().get());
    for (const auto &sheet : window.file.document.workbook().sheets)
        EXPECT_EQ(sheet.state, SheetState::visible);

    // The flag follows the name; select shows the sheet and closes the manager.
    window.window.toggleFlag("Budget");
    EXPECT_TRUE(window.state.display().sheetFlags().get().contains("Budget"));
    // A second toggle removes the name again and leaves the set empty.
    window.window.toggleFlag("Budget");
    EXPECT_TRUE(window.state.display().sheetFlags().get().empty());
    // Selecting has two effects, checked below: the sheet index changes, and the panel opened in
    // the constructor closes.
    window.window.select(2);
    EXPECT_EQ(window.state.sheetSelection().sheetIndex().get(), 2);
    EXPECT_FALSE(window.state.panels().showSheets().get());
}

} // namespace
