/*
 * Sends key presses to a grid over an in-memory workbook and checks the outcome returned together
 * with what changed: selection, cells, scrolling, clipboard, drafts and undo stack. KeyboardWindow
 * joins document, view, commands and a recording clipboard, and its press hands each key to
 * GridKeyboard. Most tables open a new window per case, while the structure test runs its steps
 * through one window, each on the result of the step before. Where a reaction follows a state
 * change later, the test calls handleChanges to let it happen.
 */
#include "Tavelle/grid/GridKeyboard.h"

#include "ExcelEngine/tests/document/PictureFixture.h"
#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/PictureCommands.h"
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/grid/PictureInsertion.h"
#include "Tavelle/panels/WindowPanels.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/ShownSheet.h"
#include "Tavelle/state/WindowNavigation.h"
#include "Tavelle/tests/support/RecordingPasteboard.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavelle::GridKey;
using tavelle::GridKeyboard;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using zedaridev::CellRange;
using zedaridev::CellRef;
using Outcome = tavelle::GridKeyboard::Outcome;

// These are bit flags, so the tables can join them with |, as in altKey | shiftKey.
constexpr std::uint8_t shiftKey = tavelle::KeyModifier::shift;
constexpr std::uint8_t ctrlKey = tavelle::KeyModifier::ctrl;
constexpr std::uint8_t altKey = tavelle::KeyModifier::alt;
constexpr std::uint8_t metaKey = tavelle::KeyModifier::meta;

/// Texts in A1, A5 and A9 and the number 2 in B1 of "Keys", rows 1 to 60 20 points high, frozen
/// at `frozen`, then a hidden sheet and two visible ones.
zedaridev::Workbook keysWorkbook(std::optional<CellRef> frozen = std::nullopt) {
    zedaridev::Sheet keys("Keys");
    // Without a value no panes are frozen. CellRef(2, 2) is the first cell that scrolls, which
    // freezes row 1 and column A.
    keys.setFreezePanes(frozen);
    // Each text names the cell it starts in, so a shifted row or column can be read from the
    // contents. The empty rows between them give Ctrl+Down its stops.
    for (const std::int64_t row : {1, 5, 9})
        keys.setValue(zedaridev::CellValue::text("A" + std::to_string(row)), row, 1);
    keys.setValue(zedaridev::CellValue::integer(2), 1, 2);
    // Explicit heights fix the page arithmetic at 20 points a row for every row the page tests
    // touch.
    std::map<std::int64_t, zedaridev::RowDimension> rows;
    for (std::int64_t row = 1; row <= 60; ++row)
        rows[row].height = 20;
    keys.setRowDimensions(std::move(rows));
    zedaridev::Sheet hidden("Hidden");
    // The hidden sheet has index 1, so the tabs are the sheets 0, 2 and 3.
    hidden.state = zedaridev::SheetState::hidden;
    return zedaridev::Workbook({std::move(keys), std::move(hidden), zedaridev::Sheet("Third"),
                                zedaridev::Sheet("Fourth")});
}

/// A window over the keys workbook, in editing mode unless `viewing`, with a clipboard in memory
/// and the Shift key held as `shiftHeld` says.
struct KeyboardWindow {
    // Members are built in the order they are declared, and the order matters: the settings file
    // lies in this folder, the view takes the preferences and the file, and the commands take the
    // view and the clipboard. Destruction runs backwards, so the folder goes last.
    QTemporaryDir folder;
    tavelle::Preferences preferences{std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat)};
    WorkbookFile file;
    tavelle::WorkbookViewState view;
    tavelle::tavelletest::RecordingPasteboard pasteboard;
    bool shiftHeld = false;
    // platform() runs while the window is still being built. It may use the clipboard and
    // shiftHeld because both are declared above.
    tavelle::WindowCommands commands{view, platform()};
    tavelle::CommandHost host{view, commands};

    // `viewing` is handed to the file as it is and to the view negated, as the view asks whether
    // it is editing.
    explicit KeyboardWindow(bool viewing = false, std::optional<CellRef> frozen = std::nullopt)
        : file{excelengine::ExcelDocument::initFromWorkbook(keysWorkbook(frozen)), std::nullopt,
               viewing}
        , view{WorkbookBinding::to(file), !viewing, "Keys", preferences,
               [](std::string_view text, const excelmodel::ExcelFont &font, std::optional<double>) {
                   // Text is measured as bytes times font size, so no result depends on the fonts
                   // installed.
                   return zedaridev::Size{static_cast<double>(text.size()) * font.size, font.size};
               }} {
        view.appear();
    }

    tavelle::WindowCommands::Platform platform() {
        tavelle::WindowCommands::Platform platform;
        // Returning false reports that no text field took the command, which leaves it to the
        // grid.
        platform.textCommand = [](tavelle::WindowCommands::TextCommand) { return false; };
        // The lambda reads shiftHeld when it is called, so a test can press and release Shift
        // later. It holds `this`, so a window must stay where it was built.
        platform.heldKeys = [this] { return tavelle::WindowCommands::HeldKeys{shiftHeld, false}; };
        platform.pasteboard = &pasteboard;
        return platform;
    }

    tavelle::EditorState &state() { return view.state(); }
    Outcome press(GridKey key, std::uint8_t modifiers = 0, std::string text = {}) {
        // A new GridKeyboard for each press means that whatever lasts between keys has to live in
        // the view or the host.
        return GridKeyboard(view, host).dispatchGridKey({key, modifiers, std::move(text)});
    }
    void select(CellRef anchor, CellRef focus) {
        // Sets the anchor first and then extends, so the second cell becomes the focus.
        tavelle::select(state(), anchor, false);
        tavelle::select(state(), focus, true);
    }
    std::string text(CellRef cell) const {
        // Reads from the document and not from a draft, so text still being typed does not show.
        // Index 0 is "Keys", and an empty cell gives an empty string.
        const auto value = file.document.workbook().sheets[0].value(cell.row, cell.column);
        return value ? value->editText() : std::string();
    }
};

TEST(GridKeyboardPage, MovesByTheRowsTheViewportShows) {
    struct Case {
        std::string_view name;
        double viewportHeight;
        double zoom;
        CellRef from;
        GridKey key;
        std::uint8_t modifiers;
        CellRange selection;
    };
    const Case cases[] = {
        // (600 - 32) / 20 = 28.4 rows of 20 points.
        {"Page Down", 600, 1, {1, 1}, GridKey::pageDown, 0, {29, 1, 29, 1}},
        {"Page Up", 600, 1, {40, 1}, GridKey::pageUp, 0, {12, 1, 12, 1}},
        {"Shift extends", 600, 1, {1, 1}, GridKey::pageDown, shiftKey, {1, 1, 29, 1}},
        {"rows twice as tall at zoom 2", 600, 2, {1, 1}, GridKey::pageDown, 0, {15, 1, 15, 1}},
        {"a viewport shorter than the row", 40, 1, {1, 1}, GridKey::pageDown, 0, {2, 1, 2, 1}},
        {"a viewport without height", 0, 1, {3, 1}, GridKey::pageUp, 0, {2, 1, 2, 1}},
    };
    // The step is the number of whole rows below the 32-point header, and at least one. 28.4 gives
    // 28, so row 1 goes to 29 and row 40 to 12; at zoom 2 a row takes 40 points and 568 / 40 gives
    // 14. A height of 40 leaves 0.4 of a row and a height of 0 none at all, and both still move by
    // one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardWindow window;
        window.state().viewportState().setViewport({0, 0, 1100, c.viewportHeight});
        window.state().viewportState().setZoom(c.zoom);
        window.select(c.from, c.from);
        EXPECT_EQ(window.press(c.key, c.modifiers), Outcome::handled);
        EXPECT_EQ(window.state().sheetSelection().selection(), c.selection);
    }
}

TEST(GridKeyboardHomeEnd, BringTheFocusBackIntoViewWhenItStays) {
    struct Case {
        std::string_view name;
        zedaridev::Rect viewport;
        GridKey key;
        std::uint8_t modifiers;
        // The exact scroll requests expected; an empty list means that the grid must not scroll.
        std::vector<zedaridev::Point> scrolls;
    };
    const Case cases[] = {
        {"Ctrl+Home scrolled down", {0, 800, 800, 600}, GridKey::home, ctrlKey, {{0, 0}}},
        {"Home scrolled down", {0, 800, 800, 600}, GridKey::home, 0, {{0, 0}}},
        {"Home in view", {0, 0, 800, 600}, GridKey::home, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardWindow window;
        std::vector<zedaridev::Point> scrolls;
        window.view.gridFocus().setScroller({[&](zedaridev::Point to) { scrolls.push_back(to); }});
        window.select(CellRef(1, 1), CellRef(1, 1));
        // The viewport is set after the selection, so A1 is already the focus and lies out of view
        // when the key arrives. The key then changes no cell, yet has to scroll.
        window.state().viewportState().setViewport(c.viewport);
        EXPECT_EQ(window.press(c.key, c.modifiers), Outcome::handled);
        EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(1, 1));
        EXPECT_EQ(scrolls, c.scrolls);
    }
}

TEST(GridKeyboardFrozen, KeysIntoTheFrozenPanesBringTheBodyBackAndClicksLeaveIt) {
    // Row 1 and column A frozen; the body scrolled away from its start. Before the fix a focus
    // put in the frozen panes by the keys left the body where it was, as a click does.
    struct Case {
        std::string_view name;
        CellRef from;
        zedaridev::Rect viewport;
        // What the user does, as a function, because the table mixes keys, Go to Cell and clicks.
        std::function<void(KeyboardWindow &)> act;
        CellRef focus;
        std::vector<zedaridev::Point> scrolls;
    };
    const auto key = [](GridKey key, std::uint8_t modifiers = 0) {
        // Captures by copy, since the inner function runs long after the parameters of the outer
        // one are gone.
        return [=](KeyboardWindow &window) { window.press(key, modifiers); };
    };
    const Case cases[] = {
        {"Ctrl+Home",
         {100, 5},
         {300, 2000, 800, 600},
         key(GridKey::home, ctrlKey),
         {1, 1},
         {{0, 0}}},
        {"Ctrl+Up to row 1",
         {40, 3},
         {0, 1000, 800, 600},
         key(GridKey::up, ctrlKey),
         {1, 3},
         {{0, 0}}},
        {"Up from row 2 scrolled away",
         {2, 3},
         {0, 1000, 800, 600},
         key(GridKey::up),
         {1, 3},
         {{0, 0}}},
        {"Home into the frozen column",
         {2, 6},
         {900, 0, 800, 600},
         key(GridKey::home),
         {2, 1},
         {{0, 0}}},
        {"Ctrl+Left into the frozen column",
         {2, 6},
         {900, 0, 800, 600},
         key(GridKey::left, ctrlKey),
         {2, 1},
         {{0, 0}}},
        {"Go to Cell A1",
         {100, 5},
         {300, 2000, 800, 600},
         [](KeyboardWindow &window) {
             // Go to Cell does not pass through the keyboard, but it brings the body back as the
             // keys do.
             window.state().panels().setGoToText("A1");
             tavelle::submitGoTo(window.view);
         },
         {1, 1},
         {{0, 0}}},
        {"a click on A1",
         {100, 5},
         {300, 2000, 800, 600},
         [](KeyboardWindow &window) { tavelle::selectCell(window.view, CellRef(1, 1), false); },
         {1, 1},
         {}},
        // The key moves nothing; the click after it is a click.
        {"Up on row 1, then a click on A1",
         {1, 3},
         {300, 2000, 800, 600},
         [](KeyboardWindow &window) {
             // The focus is already in row 1, so this key leaves it there. Handling the changes
             // before the click shows whether anything of the key's wish to scroll is left over
             // and wrongly applied to the click.
             window.press(GridKey::up);
             window.view.handleChanges();
             tavelle::selectCell(window.view, CellRef(1, 1), false);
         },
         {1, 1},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardWindow window(false, CellRef(2, 2));
        std::vector<zedaridev::Point> scrolls;
        window.view.gridFocus().setScroller({[&](zedaridev::Point to) { scrolls.push_back(to); }});
        window.select(c.from, c.from);
        // Set after the selection, so that the body is scrolled away whatever selecting did to it.
        window.state().viewportState().setViewport(c.viewport);
        // Lets the reactions to the setup happen now and then forgets their scrolls; otherwise
        // they would be counted as results of the action.
        window.view.handleChanges();
        scrolls.clear();
        c.act(window);
        // The reaction to a changed focus comes with this call, so the scrolls can be compared
        // only after it.
        window.view.handleChanges();
        EXPECT_EQ(window.state().sheetSelection().focus().get(), c.focus);
        EXPECT_EQ(scrolls, c.scrolls);
    }
}

TEST(GridKeyboardSheets, AltPageKeysStepThroughTheTabsOnly) {
    KeyboardWindow window;
    auto &state = window.state();
    const auto &book = window.file.document.workbook();
    EXPECT_EQ(tavelle::tabSheetIndices(state.display(), book),
              (std::vector<std::int64_t>{0, 2, 3}));
    // The hidden sheet is skipped; past the last tab the key is taken and nothing changes.
    for (const std::int64_t expected : {2, 3, 3}) {
        // From sheet 0 the presses lead to 2, to 3 and to 3 again. The last one is still handled,
        // so no other part of the window gets the key.
        EXPECT_EQ(window.press(GridKey::pageDown, altKey), Outcome::handled);
        EXPECT_EQ(state.sheetSelection().sheetIndex().get(), expected);
    }
    EXPECT_EQ(window.press(GridKey::pageUp, altKey), Outcome::handled);
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 2);

    // Under flag focus only the flagged sheets are tabs; from another one nothing happens.
    state.display().setSheetFlags({"Keys", "Fourth"});
    state.display().setFocusFlags(true);
    EXPECT_EQ(tavelle::tabSheetIndices(state.display(), book), (std::vector<std::int64_t>{0, 3}));
    EXPECT_EQ(window.press(GridKey::pageUp, altKey), Outcome::handled);
    // "Third" is not flagged and so has no place among the tabs from which to step; the key is
    // taken without a change.
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 2);
    selectSheet(state, 3, book);
    // Choosing a flagged sheet leaves flag focus on, which the next press needs.
    EXPECT_TRUE(state.display().focusFlags().get());
    EXPECT_EQ(window.press(GridKey::pageUp, altKey), Outcome::handled);
    // With two tabs left, the one before sheet 3 is sheet 0.
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 0);

    // The flags set above name sheets that an empty workbook lacks, and the result is simply
    // empty.
    EXPECT_TRUE(tavelle::tabSheetIndices(state.display(), zedaridev::Workbook()).empty());
}

TEST(GridKeyboardGeometry, TheDrawnSheetRectCoversTheVisibleSheet) {
    KeyboardWindow window;
    auto &state = window.state();
    for (const double zoom : {0.5, 2.0}) {
        SCOPED_TRACE(zoom);
        state.viewportState().setZoom(zoom);
        // The viewport in view points, headers included, scrolled well into the sheet.
        updateViewport(state, {3000, 5000, 1100, 700}, 52, 32);
        const zedaridev::Rect drawn = tavelle::drawnSheetRect(state.viewportState());
        // A view point becomes a sheet point by taking off the header and dividing by the zoom: at
        // zoom 2 the left edge is (3000 - 52) / 2 = 1474. The drawn rectangle may be larger than
        // the visible one but not smaller, hence the inequalities.
        EXPECT_LE(drawn.minX(), (3000 - 52) / zoom);
        EXPECT_LE(drawn.minY(), (5000 - 32) / zoom);
        EXPECT_GE(drawn.maxX(), (3000 - 52 + 1100) / zoom);
        EXPECT_GE(drawn.maxY(), (5000 - 32 + 700) / zoom);
    }
}

TEST(GridKeyboardStructure, KeysRunTheUndoableEdits) {
    struct Step {
        std::string_view name;
        CellRef focus;
        GridKey key;
        std::uint8_t modifiers;
        /// A1, B1, A5 and A6 afterwards.
        std::vector<std::string> texts;
    };
    // Joined once here to keep the table short.
    constexpr std::uint8_t altShift = altKey | shiftKey, ctrlShift = ctrlKey | shiftKey;
    // The steps form a chain and cannot be reordered. The first inserts an empty row 5, which
    // pushes "A5" into row 6; the second deletes it again. Moving column B to the left swaps A and
    // B, so "2" stands in A1 and "A5" leaves column A, which is why the last two texts stay empty
    // from then on.
    const Step steps[] = {
        {"Alt+Up inserts a row above", {5, 1}, GridKey::up, altKey, {"A1", "2", "", "A5"}},
        {"Ctrl+Backspace deletes it", {5, 1}, GridKey::deleteKey, ctrlKey, {"A1", "2", "A5", ""}},
        {"Alt+Down inserts a row below", {4, 1}, GridKey::down, altKey, {"A1", "2", "", "A5"}},
        {"Alt+Shift+Up moves a row up", {6, 1}, GridKey::up, altShift, {"A1", "2", "A5", ""}},
        {"Alt+Shift+Down moves it back", {5, 1}, GridKey::down, altShift, {"A1", "2", "", "A5"}},
        {"Meta+Ctrl+Up moves it up", {6, 1}, GridKey::up, metaKey | ctrlKey, {"A1", "2", "A5", ""}},
        {"Alt+Shift+Left moves B", {1, 2}, GridKey::left, altShift, {"2", "A1", "", ""}},
        {"Alt+Left inserts a column", {1, 1}, GridKey::left, altKey, {"", "2", "", ""}},
        {"Ctrl+Shift+Backspace", {1, 1}, GridKey::deleteKey, ctrlShift, {"2", "A1", "", ""}},
        {"Delete clears", {1, 1}, GridKey::deleteKey, 0, {"", "A1", "", ""}},
    };
    KeyboardWindow window;
    // Counts the edits across all steps, as the undo stack grows through the whole test.
    std::size_t edits = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Each step chooses its own cell, so it does not depend on where the edit before it left
        // the selection.
        window.select(step.focus, step.focus);
        EXPECT_EQ(window.press(step.key, step.modifiers), Outcome::handled);
        // A refused edit is recorded here, so an empty error shows that the step was accepted.
        EXPECT_FALSE(window.state().history().error().get());
        const std::vector<std::string> texts{window.text({1, 1}), window.text({1, 2}),
                                             window.text({5, 1}), window.text({6, 1})};
        EXPECT_EQ(texts, step.texts);
        // Each key is one undoable edit.
        EXPECT_EQ(window.state().history().undoStack().get().size(), ++edits);
    }
    // The moves decline the page keys, whose Alt would otherwise switch sheets.
    EXPECT_EQ(window.press(GridKey::pageUp, altShift), Outcome::declined);
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 0);
}

// Before the fix Delete with a picture selected emptied the cells of the last cell selection
// and left the picture, and an inserted shape could not be selected at all.
TEST(GridKeyboardPictures, DeleteTakesTheSelectedPictureAndLeavesTheCells) {
    namespace pictures = excelengine::testsupport::pictures;
    struct Case {
        std::string_view name;
        // Puts one drawing into the window. The rest of the test is the same for both kinds.
        std::function<void(KeyboardWindow &)> insert;
    };
    const std::vector<Case> cases = {
        {"a picture",
         [](KeyboardWindow &window) {
             // Places the picture at C3 on sheet 0, away from the selected cells, with both SVG
             // and PNG bytes.
             tavelle::performInsertPicture(window.state(), window.view.file(), 0,
                                           zedaridev::ByteBuffer::copyOf(pictures::svgBytes),
                                           zedaridev::ByteBuffer::copyOf(pictures::pngBytes), 75,
                                           30, CellRef(3, 3));
         }},
        {"an inserted shape",
         [](KeyboardWindow &window) {
             tavelle::PictureInsertion::insertShape(window.view, "rect");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardWindow window;
        // Both selected cells have contents, so a Delete that reached the cells would show in the
        // texts checked below.
        window.select({1, 1}, {1, 2});
        c.insert(window);
        const auto inserted =
            tavelle::selectableDrawings(window.state(), window.file.document, /*withDraft=*/false);
        // Stops the test unless there is exactly one drawing, as inserted[0] is used next.
        ASSERT_EQ(inserted.size(), 1u);
        tavelle::PictureCommands::selectPicture(window.view, inserted[0].id);
        // The picture bar and the handles find what is selected.
        ASSERT_TRUE(tavelle::PictureCommands::selectedPicture(window.view));

        EXPECT_EQ(window.press(GridKey::deleteKey), Outcome::handled);
        EXPECT_FALSE(window.state().history().error().get());
        // The document is asked through two lists, so that neither a picture nor a shape can be
        // left behind in one of them.
        EXPECT_TRUE(window.file.document.pictures(0).empty());
        EXPECT_TRUE(window.file.document.sourceDrawings(0).empty());
        EXPECT_FALSE(window.state().pictureSelection().selectedPicture().get());
        EXPECT_EQ(window.text({1, 1}), "A1");
        EXPECT_EQ(window.text({1, 2}), "2");
        // One undoable edit, and the cells are selected again.
        EXPECT_EQ(window.state().history().undoStack().get().size(), 2u);
        // The selection at the end is B1 alone, the focus of the earlier range A1:B1.
        EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 2, 1, 2));
        // One undo takes back the deletion but not the insertion, so exactly one drawing is there
        // again.
        tavelle::undo(window.state(), window.view.file());
        EXPECT_EQ(tavelle::selectableDrawings(window.state(), window.file.document, false).size(),
                  1u);
    }
}

TEST(GridKeyboardFormat, CtrlLettersToggleTheSelectionsStyleAsOneUndoableEdit) {
    struct Case {
        std::string_view name;
        GridKey key;
        // Tells from a cell's style whether the attribute of this case is set.
        std::function<bool(const zedaridev::CellStyle &)> on;
    };
    const Case cases[] = {
        {"Ctrl+B", GridKey::b, [](const auto &style) { return style.font.bold; }},
        {"Ctrl+I", GridKey::i, [](const auto &style) { return style.font.italic; }},
        {"Ctrl+U", GridKey::u,
         [](const auto &style) {
             return style.font.underline == zedaridev::Font::Underline::single;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardWindow window;
        window.select({1, 1}, {1, 2});
        const auto styleOf = [&](CellRef cell) {
            // focusedCellStyle reads the focused cell, so asking for a style moves the selection.
            // The range has to be selected again before the next key.
            window.select(cell, cell);
            return tavelle::focusedCellStyle(window.view);
        };
        EXPECT_EQ(window.press(c.key, ctrlKey), Outcome::handled);
        EXPECT_EQ(window.state().history().undoStack().get().size(), 1u);
        EXPECT_TRUE(c.on(styleOf({1, 1})));
        EXPECT_TRUE(c.on(styleOf({1, 2})));
        // A2 lies outside the selection and must stay as it was.
        EXPECT_FALSE(c.on(styleOf({2, 1})));
        // Pressed again it takes the style off, as the inspector's button does.
        window.select({1, 1}, {1, 2});
        EXPECT_EQ(window.press(c.key, ctrlKey), Outcome::handled);
        EXPECT_FALSE(c.on(styleOf({1, 2})));
        EXPECT_EQ(window.state().history().undoStack().get().size(), 2u);
        // The first undo takes back the second press, so the style is on again; the next one takes
        // back the first press.
        undo(window.state(), WorkbookBinding::to(window.file));
        EXPECT_TRUE(c.on(styleOf({1, 2})));
        undo(window.state(), WorkbookBinding::to(window.file));
        EXPECT_FALSE(c.on(styleOf({1, 1})));

        // Nothing in viewing mode.
        KeyboardWindow viewing(/*viewing=*/true);
        // The outcome is not checked here; what counts is that neither the style nor the undo
        // stack changes.
        viewing.press(c.key, ctrlKey);
        viewing.select({1, 1}, {1, 1});
        EXPECT_FALSE(c.on(tavelle::focusedCellStyle(viewing.view)));
        EXPECT_TRUE(viewing.state().history().undoStack().get().empty());
    }
}

TEST(GridKeyboardFill, CtrlDFillsTheFirstRowDown) {
    KeyboardWindow window;
    // Row 1 of the range is the source and rows 2 to 5 are the targets, including A5, which
    // already holds a text.
    window.select({1, 1}, {5, 2});
    // With Ctrl held the text that comes with the key is a control character, here "\x04" for D.
    // The key decides, not the text.
    EXPECT_EQ(window.press(GridKey::d, ctrlKey, "\x04"), Outcome::handled);
    for (const std::int64_t row : {2, 3, 4, 5}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(window.text({row, 1}), "A1");
        EXPECT_EQ(window.text({row, 2}), "2");
    }
    // Eight cells are filled in a single edit, so one undo restores both the overwritten A5 and
    // the empty A2.
    EXPECT_EQ(window.state().history().undoStack().get().size(), 1u);
    undo(window.state(), WorkbookBinding::to(window.file));
    EXPECT_EQ(window.text({5, 1}), "A5");
    EXPECT_EQ(window.text({2, 1}), "");
}

TEST(GridKeyboardClipboard, CtrlXCutsOrWithTheSwapRecordsAMove) {
    KeyboardWindow window;
    window.select({1, 1}, {1, 1});
    // An ordinary cut empties the cell at once and leaves no pending move behind.
    EXPECT_EQ(window.press(GridKey::x, ctrlKey, "\x18"), Outcome::handled);
    EXPECT_EQ(window.text({1, 1}), "");
    EXPECT_EQ(window.pasteboard.plainText(), "A1");
    EXPECT_FALSE(window.state().sheetSelection().pendingMove().get());

    // The same window goes on, so the preference takes effect without reopening it.
    window.preferences.swapsCutAndMove.set(true);
    window.select({5, 1}, {5, 1});
    EXPECT_EQ(window.press(GridKey::x, ctrlKey, "\x18"), Outcome::handled);
    // The move has to exist before its range is read through the pointer below.
    ASSERT_TRUE(window.state().sheetSelection().pendingMove().get());
    EXPECT_EQ(window.state().sheetSelection().pendingMove().get()->range, CellRange(5, 1, 5, 1));
    // Recording a move leaves the cell filled, while its text goes to the clipboard just as with a
    // cut.
    EXPECT_EQ(window.text({5, 1}), "A5");
    EXPECT_EQ(window.pasteboard.plainText(), "A5");
}

TEST(GridKeyboardSelection, ShiftSpaceSelectsTheRowAndCtrlSpaceTheColumn) {
    KeyboardWindow window;
    window.select({5, 2}, {5, 2});
    // The counter is compared by its increase, because opening the window may already have asked
    // for the focus.
    const std::int64_t requests = window.view.gridFocus().focusRequest();
    // The Shift key reaches the code in two ways, as a modifier of the press and through heldKeys,
    // so the test sets both alike and releases it before Ctrl+Space.
    window.shiftHeld = true;
    EXPECT_EQ(window.press(GridKey::space, shiftKey, " "), Outcome::handled);
    EXPECT_EQ(window.state().sheetSelection().selection(),
              CellRange(5, 1, 5, CellRef::columnLimit));
    window.shiftHeld = false;
    EXPECT_EQ(window.press(GridKey::space, ctrlKey, " "), Outcome::handled);
    // The whole of row 5 is selected at this point, yet only column B is taken: the column comes
    // from the cell the selection started at, not from the width of the range.
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(1, 2, CellRef::rowLimit, 2));
    // Each gives the grid the keys.
    EXPECT_EQ(window.view.gridFocus().focusRequest(), requests + 2);
}

TEST(GridKeyboardDispatch, FollowsTheKeyPath) {
    struct Case {
        std::string_view name;
        CellRef anchor;
        CellRef focus;
        // Key, modifiers and text together, as some cases differ in the text alone.
        tavelle::GridKeyPress press;
        Outcome outcome;
        CellRange selection;
    };
    constexpr Outcome handled = Outcome::handled, declined = Outcome::declined,
                      editCell = Outcome::editCell;
    const CellRef a1(1, 1), b2(2, 2), a5(5, 1), a9(9, 1);
    // onA1 stands for a selection left as it was. lastA is the last row of the sheet, where
    // Ctrl+Down ends once no filled cell follows A9.
    const CellRange onA1(1, 1, 1, 1), lastA(CellRef::rowLimit, 1, CellRef::rowLimit, 1);
    // Movement starts from the focus and not from the edge of the block: with A1:B2 selected Tab
    // goes from B2 to C2 and Shift+Tab to A2. Ctrl+Down crosses the empty cells A2 to A4 and stops
    // at the next filled one.
    const Case cases[] = {
        {"Tab leaves a block", a1, b2, {GridKey::tab, 0, "\t"}, handled, {2, 3, 2, 3}},
        {"Shift+Tab", a1, b2, {GridKey::tab, shiftKey, ""}, handled, {2, 1, 2, 1}},
        {"Shift+Right extends", a1, a1, {GridKey::right, shiftKey, ""}, handled, {1, 1, 1, 2}},
        {"Shift+Down extends", a1, b2, {GridKey::down, shiftKey, ""}, handled, {1, 1, 3, 2}},
        {"Up", b2, b2, {GridKey::up, 0, ""}, handled, {1, 2, 1, 2}},
        {"Ctrl+Down from A1 to A5", a1, a1, {GridKey::down, ctrlKey, ""}, handled, {5, 1, 5, 1}},
        {"Ctrl+Down from A5 to A9", a5, a5, {GridKey::down, ctrlKey, ""}, handled, {9, 1, 9, 1}},
        {"Ctrl+Down from A9 to the end", a9, a9, {GridKey::down, ctrlKey, ""}, handled, lastA},
        {"Escape collapses a block", a1, b2, {GridKey::escape, 0, "\x1b"}, handled, {2, 2, 2, 2}},
        {"Return edits", a1, a1, {GridKey::returnKey, 0, "\r"}, editCell, onA1},
        {"Shift+Return edits", a1, a1, {GridKey::returnKey, shiftKey, "\r"}, editCell, onA1},
        {"F2 edits", a1, a1, {GridKey::f2, 0, ""}, editCell, onA1},
        {"Ctrl+A is the menus'", a1, a1, {GridKey::other, ctrlKey, "\x01"}, declined, onA1},
        {"Meta+A is the menus'", a1, a1, {GridKey::other, metaKey, "a"}, declined, onA1},
        {"Ctrl+Shift+X", a1, a1, {GridKey::x, ctrlKey | shiftKey, "\x18"}, declined, onA1},
        {"F3 types nothing", a1, a1, {GridKey::other, 0, ""}, declined, onA1},
        {"a function-key character", a1, a1, {GridKey::other, 0, "\xef\x9c\x86"}, declined, onA1},
        {"a control character", a1, a1, {GridKey::other, 0, "\x7f"}, declined, onA1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardWindow window;
        window.select(c.anchor, c.focus);
        EXPECT_EQ(window.press(c.press.key, c.press.modifiers, c.press.text), c.outcome);
        EXPECT_EQ(window.state().sheetSelection().selection(), c.selection);
        // This holds for Return and F2 too: dispatch only reports editCell, and starting the edit
        // is left to its caller.
        EXPECT_FALSE(window.state().cellDraft().editing().get());
    }
}

TEST(GridKeyboardTyping, ACharacterReplacesTheCellAndLaterKeysAreQueued) {
    struct Case {
        std::string_view name;
        GridKey key;
        std::uint8_t modifiers;
        std::string text;
    };
    // The keys with their own GridKey value, x, b and space, must type like any other when no
    // command modifier is held. An Alt character counts as text as well.
    const Case cases[] = {
        {"a letter", GridKey::other, 0, "q"},
        {"an equals sign", GridKey::other, 0, "="},
        {"a plain x", GridKey::x, 0, "x"},
        {"a capital B", GridKey::b, shiftKey, "B"},
        {"a space", GridKey::space, 0, " "},
        {"an Alt character", GridKey::other, altKey, "\xc3\xa6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardWindow window;
        // Set beforehand so that the check below can show typing moves the edit back into the
        // cell.
        window.view.gridFocus().setEditsInFormulaBar(true);
        EXPECT_EQ(window.press(c.key, c.modifiers, c.text), Outcome::typed);
        EXPECT_TRUE(window.state().cellDraft().editing().get());
        EXPECT_TRUE(window.state().cellDraft().replacementEditing().get());
        // The draft is still empty: dispatch opens the edit, but the character itself is not
        // written by it.
        EXPECT_EQ(window.state().cellDraft().draft().get(), "");
        EXPECT_FALSE(window.view.gridFocus().editsInFormulaBar());
        // While the cell is edited every key is the editor's.
        EXPECT_EQ(window.press(GridKey::down, 0), Outcome::queue);
        // On an idle grid these keys would cut and set bold. During an edit they are queued
        // instead and must not touch the cell.
        EXPECT_EQ(window.press(GridKey::x, ctrlKey, "\x18"), Outcome::queue);
        EXPECT_EQ(window.press(GridKey::b, ctrlKey, "\x02"), Outcome::queue);
        EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(1, 1));
        // The document keeps the old text, as nothing has been committed yet.
        EXPECT_EQ(window.text({1, 1}), "A1");
    }

    // In viewing mode a character is taken and starts nothing.
    KeyboardWindow viewing(/*viewing=*/true);
    // Confirms the mode first, since the outcome below is the same as in editing mode.
    EXPECT_FALSE(viewing.state().display().isEditMode().get());
    EXPECT_EQ(viewing.press(GridKey::other, 0, "q"), Outcome::typed);
    EXPECT_FALSE(viewing.state().cellDraft().editing().get());
    // Typing in viewing mode is ignored quietly and leaves no error to show.
    EXPECT_FALSE(viewing.state().history().error().get());
}

} // namespace
