/*
 * Drives the window-level edit commands (cut, paste, move, fill, select, structure, flags) against
 * a real document and checks the cells, selection, error text and pasteboard they leave behind. A
 * test builds a fresh window fixture, enters cells, sets a selection, calls a command and then
 * reads the result back from the document itself. The commands, the view and the assertions share
 * one editor state, so the order matters: selection and flag focus must be in place before the
 * command runs. Refusals are checked by their exact sentence in the history's error slot, often
 * with proof that nothing was edited or copied.
 */
#include "Tavelle/commands/WindowCommands.h"

#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/GridActionsMenu.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorNavigation.h"
#include "Tavelle/tests/support/RecordingPasteboard.h"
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
using tavelle::EditorState;
using tavelle::FillDirection;
using tavelle::PendingMove;
using tavelle::Preferences;
using tavelle::WindowCommands;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookViewState;
using tavelle::tavelletest::RecordingPasteboard;
using zedaridev::CellRange;
using zedaridev::CellRef;

// Clearing values and filling both report this sentence, and the tests compare it word for word,
// so a change of wording in the commands must be repeated here.
constexpr const char *tooLarge = "Select up to 100,000 cells for this operation.";

/// One window in editing mode over its own document, with a clipboard in memory and a platform
/// that records the text commands a focused field takes (when `textFocused`).
struct CommandWindow {
    // Declared first so that it is destroyed last: the settings below keep their file in this
    // folder and are gone before the folder is removed.
    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat)};
    // The view binds to this object rather than owning a document, so it must be declared before
    // the view. Edits made through the view show up here, which is where stored() reads them.
    WorkbookFile file{
        ExcelDocument::initFromWorkbook(zedaridev::Workbook({zedaridev::Sheet("Sheet1")})),
        std::nullopt, false};
    // Text is measured without a real font: width is the byte count times the font size, so 16
    // characters at size 10 measure 160 wide and 10 high. Column sizing therefore does not depend
    // on the fonts installed.
    WorkbookViewState view{
        WorkbookBinding::to(file), true, "Book", preferences,
        [](std::string_view text, const excelmodel::ExcelFont &font, std::optional<double>) {
            return zedaridev::Size{static_cast<double>(text.size()) * font.size, font.size};
        }};
    bool textFocused = false;
    WindowCommands::HeldKeys keys;
    RecordingPasteboard pasteboard;
    std::vector<std::string> log;
    // Stays the last member: platform() runs during construction and hands out the address of the
    // pasteboard and callbacks that use the keys and the log, so these have to be declared above
    // it.
    WindowCommands commands{view, platform()};

    CommandWindow() { view.appear(); }

    WindowCommands::Platform platform() {
        WindowCommands::Platform platform;
        // The return value tells the commands whether a text field took the command. True means
        // the grid must be left alone; false lets the command go on to the cells, and nothing is
        // logged.
        platform.textCommand = [this](WindowCommands::TextCommand command) {
            if (textFocused)
                log.push_back("text " + std::to_string(static_cast<int>(command)));
            return textFocused;
        };
        // Keys are fetched through a callback instead of being copied in, so a test can change
        // them between two commands on the same window.
        platform.heldKeys = [this] { return keys; };
        platform.pasteboard = &pasteboard;
        return platform;
    }

    EditorState &state() { return view.state(); }
    const zedaridev::Sheet &stored() const { return file.document.workbook().sheets[0]; }
    // Gives the stored text, not a calculated result: a formula cell comes back as its formula,
    // such as "=B4*2". A missing cell and a cell without a value both read as "", so an empty
    // string cannot tell the two apart.
    std::string value(CellRef cell) const {
        const auto stored = this->stored().storedCell(cell.row, cell.column);
        return stored && stored->value() ? stored->value()->displayText() : "";
    }
    void enter(std::vector<ExcelDocument::CellEntry> entries) {
        performSetCellInputs(state(), view.file(), 0, entries);
    }
    // Places the anchor with a plain selection and then extends to the focus, so the second
    // argument ends up as the active end. Commands that act on one line only, such as autofit and
    // moving a row, depend on which end that is. The namespace is spelled out because this member
    // hides the free function of the same name.
    void select(CellRef anchor, CellRef focus) {
        tavelle::select(state(), anchor, false);
        tavelle::select(state(), focus, true);
    }
    // Goes through the row headers, which makes this a whole-row selection reaching column
    // CellRef::columnLimit. Commands treat that differently from a block of cells: a cut deletes
    // such lines instead of clearing them.
    void selectRows(std::int64_t first, std::int64_t last) {
        selectHeader(state(), first, /*columns=*/false, false);
        selectHeader(state(), last, /*columns=*/false, true);
    }
    // Flags are set before focus is switched on, so focus already has its rows when it starts.
    // Calling select() afterwards can interact with the focus, as the fill test under flag focus
    // shows.
    void flagFocusOnRows(std::initializer_list<std::int64_t> rows) {
        for (const std::int64_t row : rows)
            toggleAxisFlags(state(), "Sheet1", row, /*columns=*/false);
        state().display().setFocusFlags(true);
    }
};

// With a text field focused, each command must end at the field. The logged number is the enum
// value of the text command, so reordering that enum changes the expected strings.
TEST(WindowCommandsText, FocusedTextFieldTakesTheTextCommands) {
    struct Case {
        const char *name;
        std::function<void(WindowCommands &)> command;
        std::string expected;
    };
    const Case cases[] = {
        {"Cut", [](WindowCommands &c) { c.cut(); }, "text 0"},
        {"Paste", [](WindowCommands &c) { c.pasteSpecial(false, false); }, "text 1"},
        {"Paste Values Only", [](WindowCommands &c) { c.pasteSpecial(true, false); }, "text 2"},
        {"Select All", [](WindowCommands &c) { c.selectAll(); }, "text 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandWindow window;
        window.enter({{CellRef(1, 1), "1"}});
        // The move carries 7, the change count a new pasteboard starts with, so it counts as
        // current. A cut or paste that slipped through to the grid could then replace or finish
        // it, which the last expectation would catch.
        window.state().sheetSelection().setPendingMove(
            PendingMove{"Sheet1", CellRange(1, 1, 1, 1), {}, 7});
        window.textFocused = true;
        c.command(window.commands);
        EXPECT_EQ(window.log, std::vector<std::string>{c.expected});
        EXPECT_EQ(window.value(CellRef(1, 1)), "1");
        EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 1, 1, 1));
        EXPECT_TRUE(window.state().sheetSelection().pendingMove().peek());
    }
}

// B2 and C3 are cut while D4, outside the block, must survive. Pasting at H8 keeps the layout: B2
// lands in H8 and C3, one row and one column further, in I9.
TEST(WindowCommandsClipboard, CutCopiesThenClearsCells) {
    CommandWindow window;
    window.enter({{CellRef(2, 2), "1"}, {CellRef(3, 3), "2"}, {CellRef(4, 4), "3"}});
    window.select(CellRef(2, 2), CellRef(3, 3));
    window.commands.cut();
    EXPECT_EQ(window.value(CellRef(2, 2)), "");
    EXPECT_EQ(window.value(CellRef(3, 3)), "");
    EXPECT_EQ(window.value(CellRef(4, 4)), "3");
    window.select(CellRef(8, 8), CellRef(8, 8));
    window.commands.paste();
    EXPECT_EQ(window.value(CellRef(8, 8)), "1");
    EXPECT_EQ(window.value(CellRef(9, 9)), "2");

    // A copy the clipboard refused stops the cut.
    window.select(CellRef(4, 4), CellRef(4, 4));
    window.pasteboard.refusesWrites = true;
    window.commands.cut();
    EXPECT_EQ(window.value(CellRef(4, 4)), "3");
}

// The refusal has to come before the copy. The change count still being 7 shows that the clipboard
// was not overwritten by a cut that did not happen.
TEST(WindowCommandsClipboard, CutOfWholeRowsUnderFlagFocusIsRefused) {
    CommandWindow window;
    window.flagFocusOnRows({3});
    window.selectRows(3, 4);
    window.commands.cut();
    EXPECT_EQ(window.pasteboard.changeCount(), 7);
    EXPECT_EQ(window.state().history().error().peek(),
              "Leave focus before inserting or deleting rows and columns.");
}

// The axis separates a move of whole rows or columns from a move of a cell block, which has none.
// The range alone is not enough for later steps, since only an axis move may be inserted
// elsewhere.
TEST(WindowCommandsClipboard, MoveRecordsThePendingMove) {
    struct Case {
        const char *name;
        std::function<void(CommandWindow &)> select;
        CellRange range;
        std::optional<tavelle::GridTransfer::Axis> axis;
    };
    const Case cases[] = {
        {"cells", [](CommandWindow &w) { w.select(CellRef(2, 2), CellRef(3, 3)); },
         CellRange(2, 2, 3, 3), std::nullopt},
        {"whole rows", [](CommandWindow &w) { w.selectRows(3, 5); },
         CellRange(3, 1, 5, CellRef::columnLimit), tavelle::GridTransfer::Axis::rows},
        {"whole columns",
         [](CommandWindow &w) { selectHeader(w.state(), 2, /*columns=*/true, false); },
         CellRange(1, 2, CellRef::rowLimit, 2), tavelle::GridTransfer::Axis::columns},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandWindow window;
        c.select(window);
        window.commands.moveCells();
        // The change count is the one the copy left.
        EXPECT_GT(window.pasteboard.changeCount(), 7);
        // The stored change count ties the move to its own copy. If something else is copied later
        // the counts differ, and a paste can tell that the move is stale.
        EXPECT_EQ(window.state().sheetSelection().pendingMove().peek(),
                  (PendingMove{"Sheet1", c.range, c.axis, window.pasteboard.changeCount()}));
        EXPECT_EQ(tavelle::CommandSnapshot::of(window.state()).pendingAxisMove, c.axis.has_value());
    }
}

TEST(WindowCommandsClipboard, MoveUnderFlagFocusIsRefused) {
    CommandWindow window;
    window.flagFocusOnRows({1});
    window.commands.moveCells();
    EXPECT_FALSE(window.state().sheetSelection().pendingMove().peek());
    EXPECT_EQ(window.pasteboard.changeCount(), 7);
    EXPECT_EQ(window.state().history().error().peek(), "Leave flag focus before moving cells.");
}

// A plain paste finishes the move and empties B2. After a foreign copy, or with values only, the
// paste works as an ordinary one: B2 keeps its "1" and the pending move is dropped. A refused
// insert changes no cells and keeps the move, so the user can still paste it normally.
TEST(WindowCommandsClipboard, PasteCompletesOrDropsThePendingMove) {
    struct Case {
        const char *name;
        bool foreignCopy;
        bool valuesOnly;
        bool insert;
        // B2 and H8 after the paste; the sentence shown, if any.
        std::string source;
        std::string target;
        std::optional<std::string> error;
        bool keepsMove;
    };
    const Case cases[] = {
        {"paste moves the block", false, false, false, "", "1", std::nullopt, false},
        {"a copy elsewhere in between pastes that copy", true, false, false, "1", "elsewhere",
         std::nullopt, false},
        {"values only pastes a copy", false, true, false, "1", "1", std::nullopt, false},
        {"inserting a moved block of cells is refused", false, false, true, "1", "",
         "Select whole rows or columns before choosing Move to insert them elsewhere.", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandWindow window;
        window.enter({{CellRef(2, 2), "1"}, {CellRef(3, 3), "2"}});
        window.select(CellRef(2, 2), CellRef(3, 3));
        window.commands.moveCells();
        // Copying from elsewhere after the move was recorded makes its change count out of date,
        // so the paste must take the new clipboard text instead of moving B2:C3.
        if (c.foreignCopy)
            window.pasteboard.foreignCopy("elsewhere");
        window.select(CellRef(8, 8), CellRef(8, 8));
        window.commands.pasteSpecial(c.valuesOnly, c.insert);
        EXPECT_EQ(window.value(CellRef(2, 2)), c.source);
        EXPECT_EQ(window.value(CellRef(8, 8)), c.target);
        EXPECT_EQ(window.state().history().error().peek(), c.error);
        EXPECT_EQ(window.state().sheetSelection().pendingMove().peek().has_value(), c.keepsMove);
    }
}

TEST(WindowCommandsClipboard, PasteReadsTheKeysHeldNow) {
    CommandWindow window;
    window.pasteboard.foreignCopy("x\ty");
    // Shift and Alt together turn the paste into an insert. That needs matching whole rows or
    // columns, and here only a cell is selected, so it is refused and A1 stays empty.
    window.keys = {.shift = true, .alt = true};
    window.commands.paste();
    EXPECT_EQ(window.state().history().error().peek(),
              "Select matching rows or columns and leave flag focus before inserting clipboard "
              "contents.");
    EXPECT_EQ(window.value(CellRef(1, 1)), "");
    // Releasing the keys is enough to make the same command a plain paste. The tab splits the text
    // into two columns, so "x" goes to A1 and "y" to B1.
    window.keys = {};
    window.commands.paste();
    EXPECT_EQ(window.value(CellRef(1, 1)), "x");
    EXPECT_EQ(window.value(CellRef(1, 2)), "y");
    // The selection is the pasted block.
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 1, 1, 2));
}

TEST(WindowCommandsClipboard, PasteInViewingModeDoesNothing) {
    CommandWindow window;
    window.pasteboard.foreignCopy("x");
    window.state().display().setIsEditMode(false);
    window.commands.pasteSpecial(false, false);
    EXPECT_EQ(window.value(CellRef(1, 1)), "");
}

// An empty sheet selects just A1, not the whole grid. Otherwise the range runs from A1 to the
// largest used row and the largest used column, which may come from different cells: B20 gives row
// 20 and F3 gives column 6, hence A1:F20.
TEST(WindowCommandsSelection, SelectAllReachesTheLastUsedCell) {
    CommandWindow window;
    select(window.state(), CellRef(5, 5), false);
    window.commands.selectAll();
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 1, 1, 1));

    window.enter({{CellRef(20, 2), "x"}, {CellRef(3, 6), "y"}});
    window.commands.selectAll();
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 1, 20, 6));

    // A spilled result past the stored cells widens it.
    window.enter({{CellRef(19, 7), "=SEQUENCE(4,2)"}});
    window.commands.selectAll();
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 1, 22, 8));
    EXPECT_FALSE(window.state().sheetSelection().axisSelection().peek());
}

// Extending adds one row and one column at the far end. Each direction is capped on its own: at
// the last row the range can still widen from column 3 to column 4.
TEST(WindowCommandsSelection, ExtendSelectionStopsAtTheSheetEdge) {
    CommandWindow window;
    window.select(CellRef(1, 1), CellRef(2, 2));
    window.commands.extendSelection();
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 1, 3, 3));

    window.select(CellRef(CellRef::rowLimit - 1, 3), CellRef(CellRef::rowLimit, 3));
    window.commands.extendSelection();
    EXPECT_EQ(window.state().sheetSelection().selection(),
              CellRange(CellRef::rowLimit - 1, 3, CellRef::rowLimit, 4));
}

TEST(WindowCommandsCells, ClearValuesHoldsTheCellLimit) {
    CommandWindow window;
    window.enter({{CellRef(3, 1), "1"}, {CellRef(9, 5), "2"}});
    // Seven whole rows of 16,384 columns make 114,688 cells, over the limit of 100,000, although
    // only two of them hold values. The limit counts selected cells, not filled ones.
    window.selectRows(3, 9);
    const std::int64_t revision = window.state().history().revision().peek();
    window.commands.clearValues();
    EXPECT_EQ(window.state().history().error().peek(), tooLarge);
    // An unchanged revision shows that the refusal left no edit behind, not even an empty one.
    EXPECT_EQ(window.state().history().revision().peek(), revision);
    EXPECT_EQ(window.value(CellRef(3, 1)), "1");
    EXPECT_EQ(window.state().sheetSelection().selection(),
              CellRange(3, 1, 9, CellRef::columnLimit));

    // The old error is removed by hand so that the check after the second clear speaks for that
    // clear alone.
    window.state().history().setError(std::nullopt);
    // Six whole rows make 98,304 cells, just under the limit, so the clear goes through. E9 is
    // inside the range and A3 is just above it.
    window.selectRows(4, 9);
    window.commands.clearValues();
    EXPECT_FALSE(window.state().history().error().peek());
    EXPECT_EQ(window.value(CellRef(9, 5)), "");
    EXPECT_EQ(window.value(CellRef(3, 1)), "1");
}

// Under flag focus the fill sees only rows 2 and 4 of A1:A5. Row 2 becomes the source in place of
// row 1, and its formula moves down two rows, turning =B2*2 into =B4*2. Rows 1, 3 and 5 must stay
// as they were.
TEST(WindowCommandsCells, FillUnderFlagFocusStartsAtTheFirstFlaggedRow) {
    CommandWindow window;
    window.enter({{CellRef(1, 1), "top"}, {CellRef(2, 1), "=B2*2"}, {CellRef(3, 1), "keep"}});
    window.flagFocusOnRows({2, 4});
    window.select(CellRef(1, 1), CellRef(5, 1));
    window.state().display().setFocusFlags(true);
    // The focus kept on the flags collapses the selection; select again within them.
    window.state().sheetSelection().setAnchor(CellRef(1, 1));
    window.state().sheetSelection().setFocus(CellRef(5, 1));
    window.commands.fillSelection(FillDirection::down);
    EXPECT_EQ(window.value(CellRef(1, 1)), "top");
    EXPECT_EQ(window.value(CellRef(3, 1)), "keep");
    EXPECT_EQ(window.value(CellRef(4, 1)), "=B4*2");
    EXPECT_EQ(window.value(CellRef(5, 1)), "");
}

// A filter, unlike flag focus, does not shield the rows it hides: filling B2:B4 writes B3 too.
TEST(WindowCommandsCells, FillReachesRowsAFilterHides) {
    CommandWindow window;
    window.enter({{CellRef(1, 1), "kind"},
                  {CellRef(2, 1), "x"},
                  {CellRef(3, 1), "y"},
                  {CellRef(4, 1), "x"},
                  {CellRef(2, 2), "source"}});
    tavelle::TemporaryFilter filter;
    filter.range = CellRange(1, 1, 4, 2);
    filter.columns = {{1, {"x"}}};
    window.state().display().setTemporaryFilters({{"Sheet1", filter}});
    applyTemporaryFilter(window.state(), window.file.document.workbook());
    // The test proves nothing unless row 3 is really hidden, so it stops here if the filter did
    // not take effect.
    ASSERT_TRUE(
        window.state().display().temporaryFilters().peek().at("Sheet1").hiddenRows.contains(3));
    window.select(CellRef(2, 2), CellRef(4, 2));
    window.commands.fillSelection(FillDirection::down);
    EXPECT_EQ(window.value(CellRef(3, 2)), "source");
    EXPECT_EQ(window.value(CellRef(4, 2)), "source");
}

TEST(WindowCommandsCells, FillRefusalReachesTheAlert) {
    CommandWindow window;
    window.enter({{CellRef(1, 1), "1"}});
    // A whole column runs to CellRef::rowLimit, which is more cells than a fill accepts. The
    // refusal must reach the error slot and leave the revision alone.
    selectHeader(window.state(), 1, /*columns=*/true, false);
    const std::int64_t revision = window.state().history().revision().peek();
    window.commands.fillSelection(FillDirection::down);
    EXPECT_EQ(window.state().history().error().peek(), tooLarge);
    EXPECT_EQ(window.state().history().revision().peek(), revision);
}

TEST(WindowCommandsCells, GroupRowsRaisesTheSelectedRowsOnly) {
    CommandWindow window;
    window.select(CellRef(4, 2), CellRef(9, 3));
    tavelle::CommandHost host(window.view, window.commands);
    tavelle::runCommand(tavelle::CommandId::groupRows, host);
    // Starts one row before the selection and ends one row after it, so a range that is off by one
    // at either end is caught.
    for (std::int64_t row = 3; row <= 10; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(window.stored().rowDimension(row).outlineLevel, row >= 4 && row <= 9 ? 1 : 0);
    }
}

// The focus is E5, so only column E gets a width. C also holds long text and would be sized if the
// command covered the whole selection; a column that was not touched has no entry in the map at
// all.
TEST(WindowCommandsCells, AutofitSizesTheFocusColumnOnly) {
    CommandWindow window;
    window.enter({{CellRef(2, 3), "a long text in C"}, {CellRef(5, 5), "a long text in E"}});
    window.select(CellRef(2, 3), CellRef(5, 5));
    tavelle::CommandHost host(window.view, window.commands);
    tavelle::runCommand(tavelle::CommandId::autofitColumnWidth, host);
    const auto &columns = window.stored().columnDimensions();
    EXPECT_FALSE(columns.contains(3));
    EXPECT_FALSE(columns.contains(4));
    ASSERT_TRUE(columns.contains(5));
    EXPECT_TRUE(columns.at(5).width.has_value());
}

// Cutting a whole column copies it and then removes the column, so "d" shifts from D to C.
// Clearing the cells alone would have left C empty and "d" in place.
TEST(WindowCommandsStructure, CutOfWholeColumnsDeletesThem) {
    CommandWindow window;
    window.enter({{CellRef(1, 2), "b"}, {CellRef(1, 3), "c"}, {CellRef(1, 4), "d"}});
    selectHeader(window.state(), 3, /*columns=*/true, false);
    window.commands.cut();
    EXPECT_TRUE(window.pasteboard.cellsRecord());
    EXPECT_EQ(window.value(CellRef(1, 2)), "b");
    EXPECT_EQ(window.value(CellRef(1, 3)), "d");
    EXPECT_EQ(window.value(CellRef(1, 4)), "");
}

// Only the line holding the focus moves, even when the selection spans several. With B4:B6
// selected and the focus in row 6, moving up by one swaps rows 5 and 6, so column A reads 4, 6, 5.
TEST(WindowCommandsStructure, MoveAxisMovesTheFocusLineOnly) {
    struct Case {
        const char *name;
        CellRef anchor;
        CellRef focus;
        bool columns;
        std::int64_t delta;
        std::vector<std::pair<CellRef, std::string>> expected;
    };
    const Case cases[] = {
        {"row 6 of B4:B6 up",
         CellRef(4, 2),
         CellRef(6, 2),
         false,
         -1,
         {{CellRef(4, 1), "4"}, {CellRef(5, 1), "6"}, {CellRef(6, 1), "5"}}},
        {"row 1 up", CellRef(1, 1), CellRef(1, 1), false, -1, {{CellRef(1, 1), "1"}}},
        {"column 16,384 right",
         CellRef(1, CellRef::columnLimit),
         CellRef(1, CellRef::columnLimit),
         true,
         1,
         {{CellRef(1, CellRef::columnLimit), "last"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandWindow window;
        window.enter({{CellRef(1, 1), "1"},
                      {CellRef(4, 1), "4"},
                      {CellRef(5, 1), "5"},
                      {CellRef(6, 1), "6"},
                      {CellRef(1, CellRef::columnLimit), "last"}});
        window.select(c.anchor, c.focus);
        const std::int64_t request = window.view.gridFocus().focusRequest();
        window.commands.moveAxis(c.columns, c.delta);
        for (const auto &[cell, text] : c.expected)
            EXPECT_EQ(window.value(cell), text) << cell.description();
        EXPECT_FALSE(window.state().history().error().peek());
        // The grid asks for keyboard focus exactly once per call, also when the line is already at
        // the edge and nothing moves. Such a call is not an error either.
        EXPECT_EQ(window.view.gridFocus().focusRequest(), request + 1);
    }
}

TEST(WindowCommandsStructure, StructureAndInsertCellsEditAtTheSelection) {
    CommandWindow window;
    window.enter({{CellRef(2, 1), "a"}, {CellRef(2, 2), "b"}});
    window.select(CellRef(2, 2), CellRef(2, 2));
    // Shifts cells down in column B only: "b" goes from B2 to B3 while "a" stays in A2. The row
    // insert further down moves the entire row instead.
    window.commands.insertCells(/*down=*/true);
    EXPECT_EQ(window.value(CellRef(2, 2)), "");
    EXPECT_EQ(window.value(CellRef(3, 2)), "b");
    EXPECT_EQ(window.value(CellRef(2, 1)), "a");

    window.select(CellRef(2, 1), CellRef(2, 1));
    window.commands.changeStructure(tavelle::GridStructureCommand::insertRows);
    EXPECT_EQ(window.value(CellRef(2, 1)), "");
    EXPECT_EQ(window.value(CellRef(3, 1)), "a");

    // Row 3 now holds "a". Deleting rows under flag focus is refused, so the value must still be
    // there afterwards.
    window.flagFocusOnRows({3});
    window.commands.changeStructure(tavelle::GridStructureCommand::deleteRows);
    EXPECT_EQ(window.state().history().error().peek(),
              "Leave focus before inserting or deleting rows and columns.");
    EXPECT_EQ(window.value(CellRef(3, 1)), "a");
}

TEST(WindowCommandsFlags, FlagRowTogglesTheMenuItem) {
    CommandWindow window;
    select(window.state(), CellRef(7, 2), false);
    tavelle::CommandHost host(window.view, window.commands);
    // Builds the menu anew on each call, because the title and image are taken from the flag state
    // at that moment; an item kept from before the toggle would still show the old title.
    const auto rowItem = [&] {
        return tavelle::gridActionsMenu(tavelle::GridMenuState::of(window.view), host)[0];
    };
    EXPECT_EQ(rowItem().title, "Flag Row");
    rowItem().action();
    EXPECT_EQ(rowItem().title, "Unflag Row");
    EXPECT_EQ(rowItem().image, "flag.slash");
    EXPECT_EQ(window.state().display().rowFlags().peek().at("Sheet1"), tavelle::FlagSet{7});
    rowItem().action();
    EXPECT_EQ(rowItem().title, "Flag Row");
    // Unflagging the last row leaves an empty set under the sheet's name rather than removing the
    // entry, so at() still finds it.
    EXPECT_TRUE(window.state().display().rowFlags().peek().at("Sheet1").empty());
}

} // namespace
