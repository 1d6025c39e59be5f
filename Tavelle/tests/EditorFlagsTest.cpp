/*
 * Checks what a window shows differently from its document: flags, the flag focus, view-only sizes
 * and temporary filters. FlagsWindow holds a document, its binding and an EditorState; commands
 * change the state, and edits reach the document through the binding. A filter takes effect in two
 * steps: it is stored under a sheet name, then applyTemporaryFilter works out its hidden rows and
 * a display copy, which displaySheet and moveFocus follow. That second step has to be repeated
 * after each edit, because the stored result describes the document as it was. The last test mixes
 * all these commands at random and checks the rules that must hold after each step.
 */
#include "Tavelle/state/EditorFlags.h"

#include "ExcelEngine/document/SheetEdit.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorNavigation.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

namespace {

using excelengine::ExcelDocument;
using excelengine::SheetEdit;
using tavelle::EditorState;
using tavelle::FlagSet;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;

/// "Data" with a filterable block A1:C10: the texts of column B decide, column C holds numbers
/// shown with two decimals, row 4 and row 12 are hidden in the file and column D is hidden.
/// Then "Other", and "Third" with 1 in A2:A4, shown with two decimals but in A3.
zedaridev::Workbook flagsWorkbook() {
    zedaridev::Sheet data("Data");
    // Entry n is the input for row n + 1 of column B. A nullptr leaves the cell unset, so B6 and
    // B11 are empty, and B7 is a formula whose result is "Yes".
    const char *texts[] = {"Keep?",         "Yes",  "yes", "Yes", "No",    nullptr,
                           "=\"Y\"&\"es\"", "Yes ", "Yes", "YES", nullptr, "Yes"};
    for (std::int64_t row = 1; row <= 12; ++row)
        if (const char *text = texts[row - 1])
            data.setValue(CellValue::fromInputText(text), row, 2);
    // C2 shows "1.00" and C9 shows "2.00"; the rest of column C is empty. Row 9 therefore passes a
    // filter on column B and fails only on column C.
    for (const auto &[row, number] : {std::pair{2, 1}, std::pair{9, 2}}) {
        data.setValue(CellValue::integer(number), row, 3);
        data.setStyle(row, 3, [](zedaridev::CellStyle &style) { style.numberFormat = "0.00"; });
    }
    // Row 4 lies inside the filter range A1:C10 and row 12 below it, so the tests can tell a
    // hidden row the filter takes over from one it leaves alone.
    data.updateRowDimension(4, [](auto &dimension) { dimension.hidden = true; });
    data.updateRowDimension(12, [](auto &dimension) { dimension.hidden = true; });
    data.updateColumnDimension(4, [](auto &dimension) { dimension.hidden = true; });
    // One number under alternating formats.
    zedaridev::Sheet third("Third");
    for (std::int64_t row = 2; row <= 4; ++row)
        third.setValue(CellValue::integer(1), row, 1);
    // A2 and A4 show "1.00", while A3 holds the same 1 without the format.
    for (const std::int64_t row : {2, 4})
        third.setStyle(row, 1, [](zedaridev::CellStyle &style) { style.numberFormat = "0.00"; });
    return zedaridev::Workbook({std::move(data), zedaridev::Sheet("Other"), std::move(third)});
}

// The parts of an editor window the commands need. The file must stay declared before the binding,
// since members are initialised in that order and the binding is made from it.
struct FlagsWindow {
    WorkbookFile file{ExcelDocument::initFromWorkbook(flagsWorkbook()), std::nullopt, false};
    WorkbookBinding binding = WorkbookBinding::to(file);
    EditorState state;

    const zedaridev::Workbook &workbook() const { return file.document.workbook(); }
    // Reads index 0 afresh, so after a sheet edit this is whichever sheet then comes first,
    // whatever its name.
    const zedaridev::Sheet &data() const { return workbook().sheets[0]; }
};

/// Keeps the texts of column B equal to "Yes" and of column C equal to "1.00" or empty.
tavelle::TemporaryFilter yesFilter() {
    tavelle::TemporaryFilter filter;
    // Row 1 is the header and is never hidden; rows 2 to 10 are tested. A row stays only if both
    // columns match, and the empty text for column C is what keeps rows 4 and 7.
    filter.range = CellRange(1, 1, 10, 3);
    filter.columns = {{2, {"Yes"}}, {3, {"1.00", ""}}};
    return filter;
}

// Lists the hidden rows from 1 to last in ascending order, so the result compares directly with a
// written list. Hidden rows beyond last go unreported.
std::vector<std::int64_t> hiddenRowsOf(const zedaridev::Sheet &sheet, std::int64_t last) {
    std::vector<std::int64_t> hidden;
    for (std::int64_t row = 1; row <= last; ++row)
        if (sheet.rowDimension(row).hidden)
            hidden.push_back(row);
    return hidden;
}

TEST(EditorFlags, TogglesFlagsAndRaisesTheHintOncePerProcess) {
    // The hint marker belongs to the process, not to a state, so a test that ran earlier may have
    // set it.
    tavelle::DisplayState::setFlagHintShown(false);
    EditorState first;
    toggleAxisFlags(first, "Data", 5, false);
    toggleAxisFlags(first, "Data", 5, false);
    // Clearing the last flag leaves an empty set under the sheet's name; at() would throw if the
    // entry were gone.
    EXPECT_EQ(first.display().rowFlags().get().at("Data"), FlagSet{});
    // Setting and clearing each count as a change of what is shown.
    EXPECT_EQ(first.display().displayRevision().get(), 2);
    EXPECT_TRUE(first.display().showFlagHint().get());
    toggleAxisFlags(first, "Data", 2, true);
    toggleAxisFlags(first, "Data", 9, true);
    toggleAxisFlags(first, "Other", 2, true);
    EXPECT_EQ(first.display().columnFlags().get().at("Data"), (FlagSet{2, 9}));
    EXPECT_EQ(first.display().columnFlags().get().at("Other"), FlagSet{2});
    EXPECT_TRUE(first.display().rowFlags().get().at("Data").empty());

    // A second window's flags raise no hint: the process has shown it.
    EditorState second;
    toggleAxisFlags(second, "Data", 1, false);
    toggleSheetFlag(second, "Data");
    toggleSheetFlag(second, "Other");
    toggleSheetFlag(second, "Data");
    EXPECT_FALSE(second.display().showFlagHint().get());
    EXPECT_EQ(second.display().sheetFlags().get(), std::unordered_set<std::string>{"Other"});
    // One row toggle and three sheet toggles make four, although "Data" ends as it began.
    EXPECT_EQ(second.display().displayRevision().get(), 4);

    // A sheet flag is a first flag as well.
    tavelle::DisplayState::setFlagHintShown(false);
    EditorState third;
    toggleSheetFlag(third, "Data");
    EXPECT_TRUE(third.display().showFlagHint().get());
    EXPECT_TRUE(tavelle::DisplayState::flagHintShown());
}

TEST(EditorFlags, FlagFocusKeepsTheFocusOnFlaggedLinesAndSheets) {
    FlagsWindow window;
    auto &state = window.state;
    // Setting the mode directly moves nothing, so the focus can start on an unflagged row and the
    // next toggle has to correct it.
    state.display().setFocusFlags(true);
    state.display().setRowFlags({{"Data", {3, 7}}});
    state.sheetSelection().setAnchor(CellRef(9, 1));
    state.sheetSelection().setFocus(CellRef(2, 4));
    // The flagged rows are now 3, 7 and 10. The focus in row 2 goes to row 3 and keeps column 4,
    // as no column is flagged yet; the anchor joins it, so no range reaches over unflagged rows.
    toggleAxisFlags(state, "Data", 10, false);
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(3, 4));
    EXPECT_EQ(state.sheetSelection().anchor().get(), CellRef(3, 4));
    // A column flag pulls the column too.
    toggleAxisFlags(state, "Data", 6, true);
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(3, 6));

    // Turning Show Only Flagged on while the shown sheet is not flagged shows the first visible
    // flagged sheet; a hidden flagged one is passed over.
    state.display().setFocusFlags(false);
    // This goes straight to the document, so only the workbook passed to toggleFlagFocus can tell
    // it that "Other" is hidden.
    window.file.document.applySheetEdit(SheetEdit::visibility({1}, false));
    state.display().setSheetFlags({"Other", "Third"});
    state.viewportState().setOrigin({state.viewportState().viewport().x, 500});
    // Read after the setters, so that the difference below comes from the toggle alone.
    const std::int64_t displayRevision = state.display().displayRevision().get();
    toggleFlagFocus(state, "Data", &window.workbook());
    EXPECT_TRUE(state.display().focusFlags().get());
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 2);
    EXPECT_EQ(state.viewportState().viewport().y, 0);
    // Changing the mode, the sheet and the scroll point together costs a single revision.
    EXPECT_EQ(state.display().displayRevision().get(), displayRevision + 1);
    // Off again, the shown sheet stays.
    toggleFlagFocus(state, "Third", &window.workbook());
    EXPECT_FALSE(state.display().focusFlags().get());
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 2);

    // Without any flags only the mode and the scroll point change.
    FlagsWindow bare;
    select(bare.state, CellRef(8, 3), false);
    // Only x is set here; y keeps the value that select left.
    bare.state.viewportState().setOrigin({120, bare.state.viewportState().viewport().y});
    toggleFlagFocus(bare.state, "Data", &bare.workbook());
    EXPECT_TRUE(bare.state.display().focusFlags().get());
    EXPECT_EQ(bare.state.sheetSelection().sheetIndex().get(), 0);
    // An axis without flags restricts nothing, so C8 remains a valid focus.
    EXPECT_EQ(bare.state.sheetSelection().focus().get(), CellRef(8, 3));
    EXPECT_EQ(bare.state.viewportState().viewport().x, 0);
    EXPECT_EQ(bare.state.display().displayRevision().get(), 1);
}

// Sizes set while viewing live in the view only: they show what the file hides until editing
// begins, and in editing mode they are not taken at all.
TEST(EditorFlags, ViewOnlySizesLastUntilEditingMode) {
    FlagsWindow window;
    auto &state = window.state;
    // The fourth argument chooses the axis: true is a column, false a row.
    setViewingSize(state, "Data", 4, true, 18);
    setViewingSize(state, "Data", 12, false, 30);
    // Replaces the 18 set above, and still counts as a revision: three calls, three revisions.
    setViewingSize(state, "Data", 4, true, 22);
    EXPECT_EQ(state.display().displayRevision().get(), 3);
    auto shown = displaySheet(state, window.data());
    // Giving a hidden line a size in the view also makes it visible there, while the stored sheet
    // keeps it hidden.
    EXPECT_FALSE(shown.columnDimension(4).hidden);
    EXPECT_EQ(shown.columnDimension(4).width, 22);
    EXPECT_FALSE(shown.rowDimension(12).hidden);
    EXPECT_EQ(shown.rowDimension(12).height, 30);
    EXPECT_TRUE(window.data().columnDimension(4).hidden);

    enterEditMode(state);
    EXPECT_TRUE(state.display().viewingColumnWidths().get().empty());
    EXPECT_TRUE(state.display().viewingRowHeights().get().empty());
    // The shown sheet is a value worked out at the time of the call, so it has to be derived again
    // after the mode changes.
    shown = displaySheet(state, window.data());
    EXPECT_TRUE(shown.columnDimension(4).hidden);
    EXPECT_TRUE(shown.rowDimension(12).hidden);
    // A refused size must leave the revision alone too, or the window would lay out again for
    // nothing.
    const std::int64_t displayRevision = state.display().displayRevision().get();
    setViewingSize(state, "Data", 4, true, 18);
    EXPECT_TRUE(state.display().viewingColumnWidths().get().empty());
    EXPECT_EQ(state.display().displayRevision().get(), displayRevision);
}

TEST(EditorFlags, TemporaryFiltersHideRowsByTheirShownTexts) {
    FlagsWindow window;
    auto &state = window.state;
    // Nothing to filter: nothing shown changes.
    applyTemporaryFilter(state, window.workbook());
    EXPECT_EQ(state.display().displayRevision().get(), 0);

    // An empty set of texts differs from having no filter: it matches no row, not even an empty
    // one.
    tavelle::TemporaryFilter none;
    none.range = CellRange(1, 1, 4, 1);
    none.columns = {{1, {}}};
    // A2 and A4 show "1.00" and stay. A3 shows the bare number and A5 is empty, so rows 3 and 5
    // go.
    tavelle::TemporaryFilter formats;
    formats.range = CellRange(1, 1, 5, 1);
    formats.columns = {{1, {"1.00"}}};
    state.display().setTemporaryFilters(
        {{"Data", yesFilter()}, {"Other", none}, {"Third", formats}, {"Gone", yesFilter()}});
    applyTemporaryFilter(state, window.workbook());
    // Four filters are worked out in one pass and raise the revision once, not once each.
    EXPECT_EQ(state.display().displayRevision().get(), 1);
    const auto &filters = state.display().temporaryFilters().get();
    // Exact texts: "yes", "Yes " and "YES" go, the calculated "Yes" stays, 1 under "0.00" is
    // "1.00" and stays, 2 is "2.00" and goes; the empty B6 goes.
    const auto &data = filters.at("Data");
    EXPECT_EQ(data.hiddenRows, (std::unordered_set<std::int64_t>{3, 5, 6, 8, 9, 10}));
    // Row 4, hidden in the file, is kept by the filter and shows; row 12 lies outside.
    ASSERT_TRUE(data.displaySheet);
    EXPECT_EQ(hiddenRowsOf(*data.displaySheet, 12),
              (std::vector<std::int64_t>{3, 5, 6, 8, 9, 10, 12}));
    // Filtering works on a copy; the stored sheet still hides exactly rows 4 and 12.
    EXPECT_EQ(hiddenRowsOf(window.data(), 12), (std::vector<std::int64_t>{4, 12}));
    // An empty set of texts keeps no row; the header stays.
    EXPECT_EQ(filters.at("Other").hiddenRows, (std::unordered_set<std::int64_t>{2, 3, 4}));
    // The same number shows differently under another format.
    EXPECT_EQ(filters.at("Third").hiddenRows, (std::unordered_set<std::int64_t>{3, 5}));
    // A filter for a name the workbook lacks stays in the map but gets no display sheet, so
    // readers have to check the pointer before using it.
    EXPECT_FALSE(filters.at("Gone").displaySheet);

    EXPECT_EQ(hiddenRowsOf(displaySheet(state, window.data()), 12),
              (std::vector<std::int64_t>{3, 5, 6, 8, 9, 10, 12}));
    EXPECT_EQ(displayedText(state, CellRef(7, 2), window.data(), window.workbook()), "Yes");
    EXPECT_EQ(displayedText(state, CellRef(9, 3), window.data(), window.workbook()), "2.00");
    EXPECT_EQ(displayedText(state, CellRef(6, 2), window.data(), window.workbook()), "");
    // A sheet by a name the workbook lacks is read at the shown index.
    zedaridev::Sheet renamed = window.data();
    renamed.name = "Elsewhere";
    EXPECT_EQ(displayedText(state, CellRef(9, 3), renamed, window.workbook()), "2.00");

    // Keys skip the filtered rows.
    select(state, CellRef(2, 2), false);
    moveFocus(state, 1, 0, false, false, window.workbook());
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(4, 2));
    moveFocus(state, 1, 0, false, false, window.workbook());
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(7, 2));
    moveFocus(state, 1, 0, false, false, window.workbook());
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(11, 2));
}

// The window filters again after every revision: an edit changes what the filter hides and is
// shown once more, and without any filter it costs no second layout.
TEST(EditorFlags, EditsAreFilteredAgainAfterEachRevision) {
    FlagsWindow window;
    auto &state = window.state;
    enterEditMode(state);
    std::int64_t displayRevision = state.display().displayRevision().get();
    // B5 becomes "Yes" before a filter exists. Neither the edit nor the filter pass raises the
    // display revision.
    performSetCellInputs(state, window.binding, 0, {{CellRef(5, 2), "Yes"}});
    applyTemporaryFilter(state, window.workbook());
    EXPECT_EQ(state.display().displayRevision().get(), displayRevision);

    state.display().setTemporaryFilters({{"Data", yesFilter()}});
    applyTemporaryFilter(state, window.workbook());
    // The filter reads the edited text: B5 now matches and C5 is empty, so row 5 stays.
    EXPECT_FALSE(state.display().temporaryFilters().get().at("Data").hiddenRows.contains(5));
    // Taken again because the first filter pass may have raised it; the next check must count only
    // the pass after the second edit.
    displayRevision = state.display().displayRevision().get();
    // A filter restricts no edit: a hidden row is written as any other.
    performSetCellInputs(state, window.binding, 0, {{CellRef(5, 2), "No"}, {CellRef(3, 2), "Yes"}});
    applyTemporaryFilter(state, window.workbook());
    EXPECT_EQ(state.display().displayRevision().get(), displayRevision + 1);
    const auto &hidden = state.display().temporaryFilters().get().at("Data").hiddenRows;
    EXPECT_TRUE(hidden.contains(5));
    EXPECT_FALSE(hidden.contains(3));
}

// The window derives the shown sheet on every update; the copy shares the stored cells.
TEST(EditorFlags, TheShownSheetSharesTheStoredCells) {
    FlagsWindow window;
    auto &state = window.state;
    const zedaridev::Sheet &stored = window.data();
    const struct {
        const char *name;
        bool filter;
        bool sizes;
        bool editMode;
    } cases[] = {
        {"plain", false, false, false},
        {"filtered", true, false, false},
        {"with view-only sizes", false, true, false},
        {"filtered with view-only sizes", true, true, false},
        {"filtered while editing", true, false, true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // One state serves all the cases, so each round sets the mode, the filters and the widths
        // anew; otherwise a filter or width from the round before would leak into this one. The
        // mode is set directly, without the clearing that enterEditMode does.
        state.display().setIsEditMode(testCase.editMode);
        state.display().setTemporaryFilters({});
        if (testCase.filter)
            state.display().setTemporaryFilters({{"Data", yesFilter()}});
        applyTemporaryFilter(state, window.workbook());
        state.display().setViewingColumnWidths({});
        // Column 4 is hidden in the file, so a width for it shows at once in the hidden flag
        // checked below.
        if (testCase.sizes)
            state.display().setViewingColumnWidths({{"Data", {{4, 12.0}}}});
        const auto shown = displaySheet(state, stored);
        // This holds for the filtered copy and for the one with sizes alike. A copy with cells of
        // its own would duplicate the whole table at every update.
        EXPECT_TRUE(shown.primaryTable().sharesCellsWith(stored.primaryTable()));
        // B3 is "yes", so only the filter hides row 3.
        EXPECT_EQ(shown.rowDimension(3).hidden, testCase.filter);
        EXPECT_EQ(shown.columnDimension(4).hidden, !testCase.sizes);
    }
}

// Flags follow a sheet's name through the sheet list's edits; filters stay with the name they
// were made for.
TEST(EditorFlags, SheetEditsCarryFlagsButNotFilters) {
    FlagsWindow window;
    auto &state = window.state;
    enterEditMode(state);
    state.display().setRowFlags({{"Data", {2}}});
    state.display().setColumnFlags({{"Data", {3}}});
    state.display().setSheetFlags({"Data"});
    state.display().setTemporaryFilters({{"Data", yesFilter()}});
    // Starting away from A1 makes the return to A1 after the rename visible.
    select(state, CellRef(5, 5), false);

    // The flags move from the old key to the new one, while the filter stays under "Data", which
    // for now names no sheet.
    applySheetEdit(state, window.binding, SheetEdit::rename(0, "Data 2"));
    EXPECT_EQ(state.display().rowFlags().get(), (tavelle::ByName<FlagSet>{{"Data 2", {2}}}));
    EXPECT_EQ(state.display().columnFlags().get(), (tavelle::ByName<FlagSet>{{"Data 2", {3}}}));
    EXPECT_EQ(state.display().sheetFlags().get(), std::unordered_set<std::string>{"Data 2"});
    EXPECT_TRUE(state.display().temporaryFilters().get().contains("Data"));
    EXPECT_FALSE(state.display().temporaryFilters().get().contains("Data 2"));
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(1, 1));
    // The filter applies again to a sheet that takes the name.
    applySheetEdit(state, window.binding, SheetEdit::add("Data", 3));
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 3);
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(1, 1));
    applyTemporaryFilter(state, window.workbook());
    // The added sheet is empty and the filter wants "Yes" in column B, so all rows under the
    // header go: 2 to 10, nine of them.
    EXPECT_EQ(state.display().temporaryFilters().get().at("Data").hiddenRows.size(), 9u);

    state.sheetSelection().setSheetIndex(0);
    // "Data 2" carried all the flags, so they go with it. The filter belongs to "Data", which is
    // still there.
    applySheetEdit(state, window.binding, SheetEdit::remove({0}));
    EXPECT_TRUE(state.display().rowFlags().get().empty());
    EXPECT_TRUE(state.display().columnFlags().get().empty());
    EXPECT_TRUE(state.display().sheetFlags().get().empty());
    EXPECT_TRUE(state.display().temporaryFilters().get().contains("Data"));

    // Hiding the shown sheet shows the first visible one.
    state.sheetSelection().setSheetIndex(1);
    applySheetEdit(state, window.binding, SheetEdit::visibility({1}, false));
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 0);
}

TEST(EditorFlags, RandomSequencesKeepViewStateOutOfTheDocument) {
    FlagsWindow window;
    auto &state = window.state;
    // "Data 2" is no sheet at first, and the others can be renamed or removed, so commands meet
    // names that exist, are missing or are already taken.
    const char *names[] = {"Data", "Other", "Third", "Data 2"};
    // With a fixed seed a failure comes back at the same step in the same build, and the
    // assertions print that step.
    std::mt19937 random(126);
    // Gives 0 to count - 1. The count must not be zero; for sheet counts the bounds checks at the
    // end of each step ensure that, as they fail on an empty workbook.
    const auto pick = [&](int count) { return static_cast<int>(random() % count); };
    // Comparing whole files relies on save giving the same bytes for an unchanged document.
    const auto savedBytes = [&] { return window.file.document.save(); };
    for (int step = 0; step < 3000; ++step) {
        const auto &sheets = window.workbook().sheets;
        // A copy of the name, because the operation below may rename or remove the sheet it came
        // from.
        const std::string shownName =
            sheets[static_cast<std::size_t>(state.sheetSelection().sheetIndex().get())].name;
        // The tuple holds copies, so the later comparison sees the flags as they were before the
        // operation.
        const auto flagsBefore =
            std::tuple(state.display().rowFlags().get(), state.display().columnFlags().get(),
                       state.display().sheetFlags().get());
        // Only the names are collected: applyTemporaryFilter rewrites the hidden rows and the
        // display sheet of the entries, so whole filters would differ without any command touching
        // them.
        const auto filterNames = [&] {
            std::set<std::string> found;
            for (const auto &entry : state.display().temporaryFilters().get())
                found.insert(entry.first);
            return found;
        };
        const auto filtersBefore = filterNames();
        const int operation = pick(12);
        bool keepsFlags = true;
        switch (operation) {
        case 0:
            toggleAxisFlags(state, names[pick(4)], 1 + pick(8), pick(2) == 0);
            keepsFlags = false;
            break;
        case 1:
            toggleSheetFlag(state, names[pick(4)]);
            keepsFlags = false;
            break;
        case 2:
            toggleFlagFocus(state, shownName, &window.workbook());
            break;
        case 3: {
            auto filter = yesFilter();
            // The first row is 1 to 3 and the last 4 to 11, so there is always at least one row
            // below the header.
            filter.range = CellRange(1 + pick(3), 1, 4 + pick(8), 3);
            state.display().modifyTemporaryFilters(
                [&](auto &filters) { filters[names[pick(4)]] = std::move(filter); });
            break;
        }
        case 4: {
            // View-only sizes never reach the document.
            const auto bytes = savedBytes();
            // This runs in both modes. While viewing, the size is taken into the view; while
            // editing, it is refused. The saved bytes must stay the same in either case.
            setViewingSize(state, shownName, 1 + pick(12), pick(2) == 0, 5 + pick(40));
            (void)displaySheet(
                state, sheets[static_cast<std::size_t>(state.sheetSelection().sheetIndex().get())]);
            ASSERT_EQ(window.file.document.save(), bytes) << step;
            break;
        }
        case 5:
            if (state.display().isEditMode().get())
                leaveEditMode(state, window.binding);
            else
                enterEditMode(state);
            break;
        case 6:
            // Writes to rows 2 to 9 of the first sheet, whichever sheet is shown, so the cell may
            // be hidden by a filter or off screen.
            performSetCellInputs(state, window.binding, 0,
                                 {{CellRef(2 + pick(8), 2), pick(2) == 0 ? "Yes" : "No"}});
            break;
        case 7:
            // Undo and redo leave keepsFlags true: stepping through the history must not alter any
            // flag.
            undo(state, window.binding);
            break;
        case 8:
            redo(state, window.binding);
            break;
        case 9: {
            const auto count = static_cast<int>(window.workbook().sheets.size());
            // All four edits are built and one is used, so every visit draws the same number of
            // random values. The insert position may equal the count, which appends. A name may be
            // taken, and the sheet hidden or removed may be the only visible one; the checks below
            // must hold even then.
            const SheetEdit edits[] = {
                SheetEdit::rename(pick(count), names[pick(4)]),
                SheetEdit::add(names[pick(4)], pick(count + 1)),
                SheetEdit::visibility({pick(count)}, pick(2) == 0),
                SheetEdit::remove({pick(count)}),
            };
            applySheetEdit(state, window.binding, edits[pick(4)]);
            keepsFlags = false;
            break;
        }
        case 10:
            moveFocus(state, pick(3) - 1, pick(3) - 1, false, false, window.workbook());
            break;
        case 11:
            // The index may lie past the last sheet or name a hidden one, and the shown sheet must
            // still be valid afterwards.
            selectSheet(state, pick(4), window.workbook());
            break;
        }
        // Runs after every operation, as the window does, since an edit, an undo or a new sheet
        // can make the stored hidden rows out of date.
        applyTemporaryFilter(state, window.workbook());

        // Fetched again instead of reusing the reference from before the operation, which may have
        // changed the list of sheets.
        const auto &now = window.workbook().sheets;
        const auto shown = state.sheetSelection().sheetIndex().get();
        // The index must point at an existing, visible sheet whatever was removed, hidden or
        // undone.
        ASSERT_GE(shown, 0) << step;
        ASSERT_LT(shown, static_cast<std::int64_t>(now.size())) << step;
        ASSERT_FALSE(now[static_cast<std::size_t>(shown)].isHidden()) << step;
        // Only flag commands and sheet-list edits change flags; nothing but a new filter
        // changes which filters exist.
        if (keepsFlags) {
            ASSERT_EQ(std::tuple(state.display().rowFlags().get(),
                                 state.display().columnFlags().get(),
                                 state.display().sheetFlags().get()),
                      flagsBefore)
                << step;
        }
        if (operation != 3) {
            ASSERT_EQ(filterNames(), filtersBefore) << step;
        }
        // Sizes are cleared on entering editing mode and refused during it, so both maps stay
        // empty for as long as it lasts.
        if (state.display().isEditMode().get()) {
            ASSERT_TRUE(state.display().viewingColumnWidths().get().empty()
                        && state.display().viewingRowHeights().get().empty())
                << step;
        }
        // Every filter over an existing sheet describes the current document.
        for (const auto &entry : state.display().temporaryFilters().get()) {
            const auto found = std::find_if(now.begin(), now.end(), [&](const auto &sheet) {
                return sheet.name == entry.first;
            });
            // A filter may outlive its sheet or be made for a name not yet in use; there is then
            // nothing to compare it with.
            if (found == now.end())
                continue;
            ASSERT_TRUE(entry.second.displaySheet) << step;
            // Starts below the header, which a filter never hides. Within the range the filter
            // alone decides, so the two must agree in both directions: a row hidden in the file
            // but kept by the filter has to show.
            for (std::int64_t row = entry.second.range.minRow + 1; row <= entry.second.range.maxRow;
                 ++row)
                ASSERT_EQ(entry.second.displaySheet->rowDimension(row).hidden,
                          entry.second.hiddenRows.contains(row))
                    << step;
        }
    }
    // Guards against a run in which nearly every command did nothing and the checks above passed
    // without testing much.
    EXPECT_GT(state.history().revision().get(), 100);
}

} // namespace
