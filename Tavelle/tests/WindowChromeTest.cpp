/*
 * Checks what surrounds the grid: width classes and inspector placement, the toolbar, sheet tabs,
 * status bar and More menu. These are tested as plain models computed from the editor and view
 * state, so no widget is created; a test changes the state, builds the model again and compares
 * it. ChromeWindow supplies that state over a real document with private preferences. Several
 * tests leave typed text uncommitted on purpose, because an action that changes sheet or mode has
 * to commit it first. Some tests also change the process-wide default locale.
 */
#include "Tavelle/panels/WindowChrome.h"

#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/MoreMenu.h"
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/panels/SheetTabBarModel.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using excelengine::ExcelDocument;
using tavelle::EditorState;
using tavelle::GridMenuItem;
using tavelle::InspectorPlacement;
using tavelle::Preferences;
using tavelle::WindowLayoutState;
using tavelle::WorkbookAppearance;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookViewState;
using zedaridev::CellRange;
using zedaridev::CellRef;
using ColorScheme = WindowLayoutState::ColorScheme;

// Makes one sheet for each name, in the given order; tests then set hidden states or tab colours
// on the result.
std::vector<zedaridev::Sheet> sheetsNamed(std::initializer_list<const char *> names) {
    std::vector<zedaridev::Sheet> sheets;
    for (const char *name : names)
        sheets.emplace_back(name);
    return sheets;
}

/// One window's record over its own document and preferences, shown once, in editing mode
/// unless asked otherwise.
struct ChromeWindow {
    // Holds the preferences file, which keeps tests away from the user's own settings and from one
    // another.
    QTemporaryDir folder;
    std::shared_ptr<Preferences> preferences =
        std::make_shared<Preferences>(std::make_unique<QSettings>(
            folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat));
    WorkbookFile file;
    // Built from the file and preferences above, and used in turn by the commands and host below.
    // Members are initialised in the order they are declared, so this order must stay.
    WorkbookViewState view;
    tavelle::WindowCommands commands{view, {}};
    tavelle::CommandHost host{view, commands};

    explicit ChromeWindow(std::vector<zedaridev::Sheet> sheets = sheetsNamed({"Sheet1"}),
                          bool editing = true)
        : file{ExcelDocument::initFromWorkbook(zedaridev::Workbook(std::move(sheets))),
               std::nullopt, false}
        , view(WorkbookBinding::to(file), editing, "Book", *preferences,
               [](std::string_view text, const excelmodel::ExcelFont &font, std::optional<double>) {
                   // Width is the byte count times the font size, and height is the size itself:
                   // "abc" at size 10 measures 30 by 10. No installed font is consulted, so
                   // measurements are the same on any machine.
                   return zedaridev::Size{static_cast<double>(text.size()) * font.size, font.size};
               }) {
        view.appear();
    }
    // Takes a file that has already been read, so whatever was found while reading it, such as a
    // refusal to edit, reaches the view.
    ChromeWindow(WorkbookFile given, bool editing)
        : file(std::move(given))
        , view(WorkbookBinding::to(file), editing, "Book", *preferences,
               [](std::string_view text, const excelmodel::ExcelFont &font, std::optional<double>) {
                   return zedaridev::Size{static_cast<double>(text.size()) * font.size, font.size};
               }) {
        view.appear();
    }

    EditorState &state() { return view.state(); }
    const zedaridev::Workbook &workbook() const { return file.document.workbook(); }
    // Enters the values through the editor's own function on the shown sheet, so they can be
    // undone like typed ones.
    void enter(std::vector<ExcelDocument::CellEntry> entries) {
        performSetCellInputs(state(), view.file(), state().sheetSelection().sheetIndex().peek(),
                             entries);
    }
    // Places the anchor with the first call and extends the selection to the focus with the
    // second, as a click followed by a click with Shift would.
    void select(CellRef anchor, CellRef focus) {
        tavelle::select(state(), anchor, false);
        tavelle::select(state(), focus, true);
    }
    // Starts an edit in the selected cell and replaces its draft, but does not commit it. The
    // workbook stays unchanged until some later action commits the text.
    void type(const std::string &text) {
        beginEditing(state(), view.workbook(), std::string());
        state().cellDraft().setDraft(text);
    }
};

// ---- Window layout ----

TEST(WindowLayoutModel, WidthClassesSwitchExactlyAtTheirThresholds) {
    // The compact class ends exactly at 760 and the wide one begins exactly at 1100, so widths
    // from 760 up to 1100 are neither. The half points show that widths are not rounded first:
    // 759.5 is still compact and 1099.5 is not yet wide.
    const struct {
        double width;
        bool compact;
        bool wide;
    } cases[] = {
        {400, true, false},     {759.5, true, false}, {760, false, false},
        {1099.5, false, false}, {1100, false, true},  {1600, false, true},
    };
    // One window takes all the widths in turn, so the classes must change on a live window and not
    // just at construction.
    ChromeWindow window;
    for (const auto &row : cases) {
        tavelle::updateWidthClasses(window.view, row.width);
        EXPECT_EQ(window.view.layout().compactLayout(), row.compact) << row.width;
        EXPECT_EQ(window.view.layout().wideToolbar(), row.wide) << row.width;
    }
}

TEST(WindowLayoutModel, TheInspectorMovesBetweenSideAndSheetWithItsScope) {
    ChromeWindow window;
    // Resizes the window and then reads where the inspector goes, so calling this also changes the
    // state that later lines depend on.
    auto placement = [&](double width) {
        tavelle::updateWidthClasses(window.view, width);
        return tavelle::windowRows(window.state(), window.view, false, false).inspector;
    };
    EXPECT_EQ(placement(1200), InspectorPlacement::hidden);
    window.state().panels().setShowInspector(true);
    // A chosen scope gives the moves below something to lose; it must still be there after the
    // inspector has gone from side to sheet and back.
    window.view.dialogs().setInspectorScope(tavelle::InspectorScope::rows);
    EXPECT_EQ(placement(1200), InspectorPlacement::side);
    // Below 760 there is no room at the side, so the same open inspector becomes a sheet.
    EXPECT_EQ(placement(759.5), InspectorPlacement::sheet);
    EXPECT_EQ(placement(760), InspectorPlacement::side);
    // Changing place must not touch the open flag or the scope, or the inspector would close or
    // lose its page on resizing.
    EXPECT_TRUE(window.state().panels().showInspector().get());
    EXPECT_EQ(window.view.dialogs().inspectorScope(), tavelle::InspectorScope::rows);

    // The sheet closing while the window grew wide leaves the inspector open at the side.
    tavelle::inspectorSheetDismissed(window.view);
    EXPECT_EQ(placement(760), InspectorPlacement::side);
    // Dismissed while compact, it closes and stays closed after widening.
    placement(700);
    // The same call as before, but in a compact window it counts as the user closing the
    // inspector.
    tavelle::inspectorSheetDismissed(window.view);
    EXPECT_FALSE(window.state().panels().showInspector().get());
    // Widening must not bring a dismissed inspector back.
    EXPECT_EQ(placement(1200), InspectorPlacement::hidden);
    // "Done" closes it too.
    window.state().panels().setShowInspector(true);
    tavelle::closeInspector(window.state().panels());
    EXPECT_FALSE(window.state().panels().showInspector().get());
}

TEST(WindowLayoutModel, OutlineAndPictureBarsOnlyInEditingMode) {
    const struct {
        bool editing;
        bool groups;
        bool picture;
        bool outlineBar;
        bool pictureBar;
    } cases[] = {
        {true, true, true, true, true},
        {true, false, true, false, true},
        {true, true, false, true, false},
        {false, true, true, false, false},
    };
    for (const auto &row : cases) {
        // The mode is given at construction, so each row needs its own window.
        ChromeWindow window(sheetsNamed({"Sheet1"}), row.editing);
        const auto rows = tavelle::windowRows(window.state(), window.view, row.groups, row.picture);
        EXPECT_EQ(rows.outlineBar, row.outlineBar) << row.editing << row.groups;
        EXPECT_EQ(rows.pictureBar, row.pictureBar) << row.editing << row.picture;
    }
}

TEST(WindowLayoutModel, ToolbarColourFollowsModeAndScheme) {
    const struct {
        bool edit;
        bool dark;
        tavelle::ChromeColor color;
    } cases[] = {
        {true, true, {27 / 255.0, 33 / 255.0, 40 / 255.0}},
        {true, false, {0.98, 0.98, 0.98}},
        {false, true, {1.0, 0.78, 0.28}},
        {false, false, {1.0, 0.78, 0.28}},
    };
    for (const auto &row : cases)
        EXPECT_EQ(tavelle::toolbarColor(row.edit, row.dark), row.color) << row.edit << row.dark;
}

TEST(WindowLayoutModel, AppearancePreferenceDecidesTheScheme) {
    const struct {
        const char *stored;
        std::optional<ColorScheme> scheme;
    } cases[] = {
        {"system", std::nullopt}, {"light", ColorScheme::light}, {"dark", ColorScheme::dark},
        {"Dark", std::nullopt},   {"sepia", std::nullopt},       {"", std::nullopt},
    };
    for (const auto &row : cases)
        EXPECT_EQ(tavelle::preferredColorScheme(tavelle::appearanceFromStored(row.stored)),
                  row.scheme)
            << row.stored;
}

TEST(WindowLayoutModel, FlagChangeSwitchesToTheFirstVisibleFlaggedSheet) {
    // A, B, C visible and D hidden; flag focus on with B and C flagged, B shown.
    auto sheets = sheetsNamed({"A", "B", "C", "D"});
    sheets[3].state = zedaridev::SheetState::hidden;
    ChromeWindow window(std::move(sheets));
    EditorState &state = window.state();
    state.display().setSheetFlags({"B", "C"});
    state.display().setFocusFlags(true);
    selectSheet(state, 1, window.workbook());
    // The shown sheet B is itself flagged, so there is no reason to leave it.
    EXPECT_EQ(tavelle::sheetAfterFlagChange(state, window.workbook()), std::nullopt);

    // B loses its flag and is no longer listed, so the window goes to C, the first sheet both
    // visible and flagged.
    state.display().setSheetFlags({"C"});
    tavelle::followSheetFlags(window.view);
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 2);

    // A flagged hidden sheet is never chosen: with only D flagged the window stays.
    state.display().setSheetFlags({"D"});
    // An empty result means staying put, even though the shown sheet C is not flagged; moving to D
    // would show a hidden sheet.
    EXPECT_EQ(tavelle::sheetAfterFlagChange(state, window.workbook()), std::nullopt);
    tavelle::followSheetFlags(window.view);
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 2);

    // Without flag focus every visible sheet is listed, so nothing moves.
    state.display().setFocusFlags(false);
    state.display().setSheetFlags({});
    EXPECT_EQ(tavelle::sheetAfterFlagChange(state, window.workbook()), std::nullopt);
}

TEST(WindowLayoutModel, FlagFollowUpCommitsTheDraftFirst) {
    ChromeWindow window(sheetsNamed({"A", "B"}));
    EditorState &state = window.state();
    state.display().setSheetFlags({"A"});
    state.display().setFocusFlags(true);
    // The draft belongs to cell A1 of sheet A, the sheet shown at this point.
    window.type("42");
    // Moving the flag from A to B makes the follow-up switch sheets while the draft is still open.
    state.display().setSheetFlags({"B"});
    tavelle::followSheetFlags(window.view);
    EXPECT_FALSE(state.cellDraft().editing().get());
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 1);
    // The text must arrive in sheet A, where it was typed. Switching sheets before committing
    // would put it into B.
    EXPECT_EQ(window.workbook().sheets[0].value(1, 1)->displayText(), "42");
}

// ---- Toolbar ----

TEST(WindowToolbarModel, ItemsFollowModeAndWidth) {
    const struct {
        bool editing;
        double width;
        bool banner;
        bool quickFormat;
        bool undo;
    } cases[] = {
        {true, 1099, false, false, true},
        {true, 1100, false, true, true},
        {false, 1600, true, false, false},
        {false, 700, true, false, false},
    };
    for (const auto &row : cases) {
        ChromeWindow window(sheetsNamed({"Sheet1"}), row.editing);
        tavelle::updateWidthClasses(window.view, row.width);
        const auto model = tavelle::toolbarModel(window.state(), window.view, true);
        EXPECT_EQ(model.banner, row.banner) << row.editing << row.width;
        EXPECT_EQ(model.quickFormat, row.quickFormat) << row.editing << row.width;
        EXPECT_EQ(model.undoShown, row.undo) << row.editing << row.width;
        if (!row.editing) {
            EXPECT_EQ(model.background, (tavelle::ChromeColor{1.0, 0.78, 0.28}));
        }
    }
}

// Declared ahead of its definition among the More menu tests, because the next test needs it.
std::vector<GridMenuItem> windowMoreMenu(ChromeWindow &window);

// A workbook every edit would refuse (here, a signed one) says why once and offers no way into
// editing mode; one opened for viewing for another reason keeps Edit.
TEST(WindowToolbarModel, AWorkbookThatCannotBeEditedOffersNoEdit) {
    // The workbook's package as a map from part names to their text, which the test can extend
    // before packing.
    excelengine::testsupport::Parts parts = excelengine::testsupport::workbookParts({""});
    // Read before the signature part is added, so the two files differ in that part alone.
    const WorkbookFile plain = WorkbookFile::read(excelengine::testsupport::packed(parts),
                                                  "book.xlsx", tavelle::WorkbookContentType::xlsx);
    parts["_xmlsignatures/sig1.xml"] = "<x/>";
    const WorkbookFile signedBook = WorkbookFile::read(
        excelengine::testsupport::packed(parts), "book.xlsx", tavelle::WorkbookContentType::xlsx);
    // Both facts must hold before the comparison means anything: the signed book is refused, the
    // plain one is not.
    ASSERT_TRUE(signedBook.editingRefused);
    ASSERT_FALSE(plain.editingRefused);
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "cannot be edited" : "opened for viewing");
        // The refused one even with the preference to open for editing.
        ChromeWindow window(refused ? signedBook : plain, /*editing=*/refused);
        // Both windows start in viewing mode for different reasons: the signed book in spite of
        // being asked to edit, the plain one because editing was not asked for.
        EXPECT_FALSE(window.state().display().isEditMode().peek());
        // The notice explaining why is there just for the workbook that cannot be edited.
        EXPECT_EQ(window.view.dialogs().viewingNotice().has_value(), refused);
        EXPECT_EQ(tavelle::toolbarModel(window.state(), window.view, false).editShown, !refused);
        bool offered = false;
        // Looks for the entry by identifier, so its title can change without affecting the test.
        for (const GridMenuItem &item : windowMoreMenu(window))
            offered = offered || item.identifier == "enter-edit-mode-menu";
        EXPECT_EQ(offered, !refused);
        // Hiding the button is not enough, since the mode can be toggled by other routes: the call
        // itself must leave a refused workbook in viewing mode, while the plain one enters
        // editing.
        tavelle::toggleEditMode(window.view);
        EXPECT_EQ(window.state().display().isEditMode().peek(), !refused);
    }
}

TEST(WindowToolbarModel, UndoFollowsTheStackAndFlagFocusCommitsFirst) {
    ChromeWindow window;
    // Builds the model again on each call, so each expectation sees the state as it is at that
    // moment.
    const auto model = [&] { return tavelle::toolbarModel(window.state(), window.view, false); };
    EXPECT_FALSE(model().undoEnabled);
    window.enter({{CellRef(1, 1), "5"}});
    EXPECT_TRUE(model().undoEnabled);
    // The one entry was the only thing to undo, so undoing it disables the button again.
    undo(window.state(), window.view.file());
    EXPECT_FALSE(model().undoEnabled);

    EXPECT_EQ(model().flagValue, "Off");
    EXPECT_EQ(model().flagImage, "flag");
    // Leaves a draft open so that the toggle below has something to commit before the list of
    // sheets can change.
    window.type("7");
    tavelle::toggleFlagFocus(window.view);
    EXPECT_FALSE(window.state().cellDraft().editing().get());
    EXPECT_EQ(window.workbook().sheets[0].value(1, 1)->displayText(), "7");
    EXPECT_EQ(model().flagValue, "On");
    EXPECT_EQ(model().flagImage, "flag.fill");

    // Format opens and closes the inspector; Filter opens its panel.
    tavelle::toggleInspector(window.state().panels());
    EXPECT_TRUE(window.state().panels().showInspector().get());
    tavelle::toggleInspector(window.state().panels());
    EXPECT_FALSE(window.state().panels().showInspector().get());
    tavelle::openFilter(window.view);
    EXPECT_TRUE(window.view.dialogs().showFilter());
}

TEST(WindowToolbarModel, FilterImageFollowsTheShownSheetOnly) {
    ChromeWindow window(sheetsNamed({"A", "B"}));
    // Filters are kept by sheet name. The entry for B holds nothing but defaults, yet its presence
    // is enough to fill the image.
    window.state().display().modifyTemporaryFilters(
        [](auto &filters) { filters["B"] = tavelle::TemporaryFilter{}; });
    const auto image = [&] {
        return tavelle::toolbarModel(window.state(), window.view, false).filterImage;
    };
    // Sheet A is shown, so the filter on B must not affect the image yet.
    EXPECT_EQ(image(), "line.3.horizontal.decrease.circle");
    selectSheet(window.state(), 1, window.workbook());
    EXPECT_EQ(image(), "line.3.horizontal.decrease.circle.fill");
}

TEST(WindowToolbarModel, QuickFormatIsOneUndoableEditOfTheSelection) {
    ChromeWindow window;
    window.select(CellRef(1, 1), CellRef(2, 2));
    // Applied to A1:B2, the block selected above. Cell B2 shows that the far corner is reached,
    // and C3 that the change stops there.
    tavelle::applyQuickFormat(window.view, tavelle::FormatChanges::toggleBold());
    const auto bold = [&](CellRef cell) {
        return window.workbook().sheets[0].style(cell.row, cell.column).font.bold;
    };
    EXPECT_TRUE(bold(CellRef(2, 2)));
    EXPECT_FALSE(bold(CellRef(3, 3)));
    // Four cells change, but one undo must take it all back, so the stack holds a single entry.
    EXPECT_EQ(window.state().history().undoStack().get().size(), 1U);
}

// ---- Sheet tab bar ----

TEST(SheetTabBarModel, NewSheetNamesSkipTakenNamesIgnoringCase) {
    const struct {
        std::vector<std::string> names;
        std::vector<bool> hidden;
        std::string expected;
    } cases[] = {
        {{"Sheet1", "sheet2"}, {false, false}, "Sheet3"},
        {{"Sheet2"}, {false}, "Sheet1"},
        {{"Sheet1", "Data"}, {true, false}, "Sheet2"},
        {{"SHEET1", "Sheet3"}, {false, false}, "Sheet2"},
    };
    for (const auto &row : cases) {
        std::vector<zedaridev::Sheet> sheets;
        for (std::size_t index = 0; index < row.names.size(); ++index) {
            sheets.emplace_back(row.names[index]);
            // A hidden name has to be avoided like a visible one, or the workbook would end up
            // with two sheets of the same name.
            sheets.back().setHidden(row.hidden[index]);
        }
        EXPECT_EQ(tavelle::newSheetName(zedaridev::Workbook(std::move(sheets))), row.expected)
            << row.names.front();
    }
}

TEST(SheetTabBarModel, AddSheetAppendsAnUndoableSheet) {
    ChromeWindow window(sheetsNamed({"Sheet1", "sheet2"}));
    // "sheet2" blocks Sheet2 in spite of its case, so the sheet appended at the end is Sheet3.
    tavelle::addSheet(window.view);
    ASSERT_EQ(window.workbook().sheets.size(), 3U);
    EXPECT_EQ(window.workbook().sheets[2].name, "Sheet3");
    undo(window.state(), window.view.file());
    EXPECT_EQ(window.workbook().sheets.size(), 2U);
}

TEST(SheetTabBarModel, TabsKeepWorkbookIndicesAndFollowFlagFocus) {
    auto sheets = sheetsNamed({"One", "Two", "Three", "Four", "Five"});
    // Hiding the second sheet opens a gap, so that workbook indices and tab positions differ from
    // there on.
    sheets[1].setHidden(true);
    sheets[2].setTabColor(zedaridev::Color::rgb("FF00FF00"));
    sheets[3].setTabColor(zedaridev::Color::rgb("not a colour"));
    ChromeWindow window(std::move(sheets));
    // Collects the identifiers from a newly built model, so it follows the flag changes made
    // below.
    const auto identifiers = [&] {
        std::vector<std::string> ids;
        for (const auto &tab : tavelle::sheetTabBarModel(window.state(), window.workbook()).tabs)
            ids.push_back(tab.identifier);
        return ids;
    };
    // The numbers are workbook indices: the second tab is sheet-tab-2 because hidden sheet 1 is
    // left out. Numbering by tab position would make a tab act on the wrong sheet.
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"sheet-tab-0", "sheet-tab-2", "sheet-tab-3",
                                                       "sheet-tab-4"}));
    auto model = tavelle::sheetTabBarModel(window.state(), window.workbook());
    EXPECT_TRUE(model.addSheet);
    EXPECT_TRUE(model.tabs[0].selected);
    // A dot for a tab colour, in its colour; the accent (no colour) for one not readable.
    EXPECT_FALSE(model.tabs[0].dot);
    EXPECT_TRUE(model.tabs[1].dot);
    // Checked before the colour's components are read, so a missing colour ends the test here.
    ASSERT_TRUE(model.tabs[1].dotColor);
    // FF00FF00 has its alpha digits first, so the colour is pure green: full green and no red.
    EXPECT_EQ(model.tabs[1].dotColor->green, 1.0);
    EXPECT_EQ(model.tabs[1].dotColor->red, 0.0);
    EXPECT_TRUE(model.tabs[2].dot);
    EXPECT_FALSE(model.tabs[2].dotColor);

    // Two of five flagged under flag focus: only their tabs, no Add Sheet.
    window.state().display().setSheetFlags({"Three", "Five"});
    window.state().display().setFocusFlags(true);
    model = tavelle::sheetTabBarModel(window.state(), window.workbook());
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"sheet-tab-2", "sheet-tab-4"}));
    EXPECT_TRUE(model.tabs[0].flagged);
    EXPECT_FALSE(model.addSheet);
    // With none flagged every visible sheet has its tab again.
    window.state().display().setSheetFlags({});
    // Five sheets less the hidden one leave four tabs. Flag focus is still on, but with no flags
    // it must not empty the bar.
    EXPECT_EQ(identifiers().size(), 4U);
}

TEST(SheetTabBarModel, TabMenuPerModeAndVisibleSheets) {
    // Joins the shown entries into one text and marks the disabled ones, so a comparison covers
    // order, visibility and state at once.
    const auto titles = [](const std::vector<GridMenuItem> &items) {
        std::string text;
        for (const auto &item : items)
            if (item.shown)
                text += item.title + (item.enabled ? "" : " (disabled)") + ";";
        return text;
    };
    auto sheets = sheetsNamed({"Main", "Old", "Older"});
    sheets[1].setHidden(true);
    sheets[2].setHidden(true);
    {
        ChromeWindow window(sheets);
        // Deleting is disabled because Main is the only visible sheet; the two hidden ones do not
        // count as a remainder.
        EXPECT_EQ(titles(tavelle::sheetTabMenu(window.view, 0, {})),
                  "Flag Sheet;Rename Sheet;Delete Sheets (disabled);");
    }
    {
        ChromeWindow window(sheets, /*editing=*/false);
        std::string flagged;
        auto items =
            tavelle::sheetTabMenu(window.view, 0, [&](const std::string &name) { flagged = name; });
        // Viewing mode still allows flagging, but renaming and deleting would change the workbook
        // and are not shown.
        EXPECT_EQ(titles(items), "Flag Sheet;");
        EXPECT_EQ(items[0].identifier, "flag-sheet");
        // The menu does not flag the sheet itself: it passes the sheet's name to the callback it
        // was given.
        items[0].action();
        EXPECT_EQ(flagged, "Main");
    }
    ChromeWindow window(sheetsNamed({"A", "B"}));
    window.state().display().setSheetFlags({"B"});
    auto items = tavelle::sheetTabMenu(window.view, 1, {});
    EXPECT_EQ(titles(items), "Unflag Sheet;Rename Sheet;Delete Sheets;");
    // Opens the rename dialog by storing the workbook index and filling in the current name; the
    // sheet itself is not changed yet.
    items[1].action();
    EXPECT_EQ(window.view.dialogs().renameSheetIndex(), 1);
    EXPECT_EQ(window.view.dialogs().sheetNameDraft(), "B");
    // Stores the index for the delete dialog, so the sheet is not removed by choosing the entry.
    items[2].action();
    EXPECT_EQ(window.view.dialogs().deleteSheetIndex(), 1);
}

// ---- Status bar ----

TEST(WindowStatusModel, ZoomStepsClampAndTruncate) {
    const struct {
        double current;
        double requested;
        double zoom;
        const char *text;
    } cases[] = {
        {0.25, 0.25 - 0.1, 0.25, "25% "}, {4, 4 + 0.1, 4, "400% "},
        {0.25, 0.25 + 0.1, 0.35, "35% "}, {1, 1.236, 1.236, "123% "},
        {1.5, 1.0, 1.0, "100% "},
    };
    for (const auto &row : cases) {
        const auto change = tavelle::zoomChange(row.current, {0, 0, 800, 600}, row.requested);
        EXPECT_DOUBLE_EQ(change.zoom, row.zoom) << row.requested;
        EXPECT_EQ(tavelle::zoomLevelText(change.zoom), row.text) << row.requested;
    }
    // The same percentage without the trailing space that the visible text carries.
    EXPECT_EQ(tavelle::zoomLevelValue(1.236), "123%");
}

TEST(WindowStatusModel, ZoomKeepsTheVisibleCentreAndNeverScrollsNegative) {
    const zedaridev::Rect viewport{1000, 800, 400, 300};
    // The viewport is measured at the current zoom. At zoom 2 its centre is (1000 + 200) / 2 = 600
    // across and (800 + 150) / 2 = 475 down; at zoom 1 the origin is then 600 - 200 = 400 and 475
    // - 150 = 325.
    const auto reset = tavelle::zoomChange(2, viewport, 1);
    // The centre (600, 475) in sheet points stays in the middle.
    EXPECT_DOUBLE_EQ(reset.origin.x, 400);
    EXPECT_DOUBLE_EQ(reset.origin.y, 325);
    // Keeping the centre would need an origin of 210 × 0.5 - 200 = -95 across and 155 × 0.5 - 150
    // = -72.5 down. Both lie outside the sheet, so both become 0.
    const auto zoomedOut = tavelle::zoomChange(1, {10, 5, 400, 300}, 0.5);
    EXPECT_EQ(zoomedOut.origin.x, 0);
    EXPECT_EQ(zoomedOut.origin.y, 0);

    ChromeWindow window;
    std::optional<zedaridev::Point> scrolled;
    // Stands in for the grid and remembers where it was told to scroll.
    window.view.gridFocus().setScroller({[&](zedaridev::Point origin) { scrolled = origin; }});
    window.state().viewportState().setZoom(2);
    window.state().viewportState().setViewport(viewport);
    // Must both store the new zoom and scroll the grid. Changing the zoom alone would move the
    // content away from the middle of the window.
    tavelle::setZoom(window.view, 1);
    EXPECT_EQ(window.state().viewportState().zoom().get(), 1.0);
    ASSERT_TRUE(scrolled);
    EXPECT_DOUBLE_EQ(scrolled->x, 400);
}

TEST(WindowStatusModel, CountAndSumReadCalculatedNumbersOnly) {
    // The sums are written with the locale's separators, so the default is pinned for the expected
    // texts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        std::vector<ExcelDocument::CellEntry> cells;
        CellRange selection;
        const char *summary;
    } cases[] = {
        {{{CellRef(1, 1), "1"}, {CellRef(2, 1), "2"}, {CellRef(3, 1), "text"}},
         CellRange(1, 1, 4, 1),
         "Count: 2    Sum: 3"},
        {{{CellRef(1, 1), "=2+3"}, {CellRef(2, 1), "2020-01-31"}, {CellRef(3, 1), "TRUE"}},
         CellRange(1, 1, 3, 1),
         "Count: 1    Sum: 5"},
        {{{CellRef(1, 1), "1234.5"}, {CellRef(2, 1), "0.25"}},
         CellRange(1, 1, 2, 1),
         "Count: 2    Sum: 1,234.75"},
        // The sum shows at most 15 significant digits; its doubles add up to 0.30000000000000004
        // and 1995359688.5700002.
        {{{CellRef(1, 1), "0.1"}, {CellRef(2, 1), "0.2"}},
         CellRange(1, 1, 2, 1),
         "Count: 2    Sum: 0.3"},
        {{{CellRef(1, 1), "1041326665.47"}, {CellRef(2, 1), "954033023.1"}},
         CellRange(1, 1, 2, 1),
         "Count: 2    Sum: 1,995,359,688.57"},
        // Past 15 digits before the point the sum takes exponent form, as a wide cell shows it
        // under General; 2^53 was written out as 9,007,199,254,740,990 and the largest one as
        // 308 digits.
        {{{CellRef(1, 1), "=2^53"}},
         CellRange(1, 1, 1, 1),
         "Count: 1    Sum: 9.00719925474099E+15"},
        {{{CellRef(1, 1), "1E+20"}}, CellRange(1, 1, 1, 1), "Count: 1    Sum: 1E+20"},
        {{{CellRef(1, 1), "9.99999999999999E+307"}},
         CellRange(1, 1, 1, 1),
         "Count: 1    Sum: 9.99999999999999E+307"},
        {{{CellRef(1, 1), "-0.00001"}, {CellRef(2, 1), "0.000002"}},
         CellRange(1, 1, 2, 1),
         "Count: 2    Sum: -8E-06"},
        // A whole column counts stored and spilled cells.
        {{{CellRef(1, 2), "=SEQUENCE(3)"}, {CellRef(9, 2), "4"}},
         CellRange(1, 2, CellRef::rowLimit, 2),
         "Count: 4    Sum: 10"},
    };
    for (const auto &row : cases) {
        ChromeWindow window;
        window.enter(row.cells);
        // Selects from the top left to the bottom right corner of the expected range, so the
        // address can be compared with that range's own description.
        window.select(CellRef(row.selection.minRow, row.selection.minColumn),
                      CellRef(row.selection.maxRow, row.selection.maxColumn));
        // Wide enough not to be compact, since a compact window shows no summary at all.
        tavelle::updateWidthClasses(window.view, 1280);
        const auto model = tavelle::statusBarModel(window.view, false);
        EXPECT_EQ(model.summary, std::optional<std::string>(row.summary)) << row.summary;
        EXPECT_EQ(model.address, row.selection.description());
    }
    // Both forms take the locale's decimal point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Calls the formatter directly with a count and a sum. German uses a point between thousands
    // and a comma for decimals, in the exponent form as well.
    EXPECT_EQ(tavelle::summaryText({1, 1234.75}), "Count: 1    Sum: 1.234,75");
    EXPECT_EQ(tavelle::summaryText({1, 0x1p53}), "Count: 1    Sum: 9,00719925474099E+15");
    // Leaves the process with the neutral locale, so German number forms do not reach later tests.
    QLocale::setDefault(QLocale::c());
}

TEST(WindowStatusModel, CompactLayoutHidesTheSummaryAndNarrowsTheValue) {
    ChromeWindow window;
    window.enter({{CellRef(1, 1), "12.5"}});
    // Just below the compact limit, so the summary disappears and the value gets less room, while
    // the value's own text stays complete.
    tavelle::updateWidthClasses(window.view, 759.5);
    auto model = tavelle::statusBarModel(window.view, false);
    EXPECT_FALSE(model.summary);
    EXPECT_EQ(model.valueWidth, 72);
    EXPECT_EQ(model.value, "12.5");
    EXPECT_FALSE(model.details);
    EXPECT_EQ(model.zoomText, "100% ");
    // At exactly 760 the layout is no longer compact: the summary returns and the value widens
    // from 72 to 160.
    tavelle::updateWidthClasses(window.view, 760);
    model = tavelle::statusBarModel(window.view, true);
    EXPECT_TRUE(model.summary);
    EXPECT_EQ(model.valueWidth, 160);
    EXPECT_TRUE(model.details);
    // The display notes of the tiles laid out show Details too.
    window.state().caches().setTileNotes({"Sparklines are preserved but not rendered."});
    // The flag passed in is false here, so the tile note alone brings Details up.
    EXPECT_TRUE(tavelle::statusBarModel(window.view, false).details);
}

TEST(WindowStatusModel, ToggleEditModeCommitsAndRequestsGridFocus) {
    ChromeWindow window;
    window.type("9");
    // Focus requests are counted, so the earlier number is kept and the test expects exactly one
    // more.
    const auto request = window.view.gridFocus().focusRequest();
    tavelle::toggleEditMode(window.view);
    EXPECT_FALSE(window.state().display().isEditMode().get());
    // The draft is committed before the mode changes. Leaving editing mode with the draft still
    // open could lose the typed 9.
    EXPECT_EQ(window.workbook().sheets[0].value(1, 1)->displayText(), "9");
    EXPECT_EQ(window.view.gridFocus().focusRequest(), request + 1);
    EXPECT_TRUE(window.view.gridFocus().gridFocused());
    tavelle::toggleEditMode(window.view);
    EXPECT_TRUE(window.state().display().isEditMode().get());
}

// ---- More menu ----

/// The shown entries as "title" lines, submenus indented by "/" and headings as "#title".
std::vector<std::string> outline(const std::vector<GridMenuItem> &items,
                                 const std::string &prefix = {}) {
    std::vector<std::string> lines;
    for (const GridMenuItem &item : items) {
        // A hidden entry is left out together with its whole submenu.
        if (!item.shown)
            continue;
        if (item.isSeparator()) {
            lines.push_back(prefix + "-");
            continue;
        }
        std::string line = prefix + (item.header ? "#" : "") + item.title;
        if (!item.identifier.empty())
            line += " [" + item.identifier + "]";
        if (!item.enabled)
            line += " (disabled)";
        // An entry without a value is not a choice and gets no mark; one with a value shows
        // whether it is on.
        if (item.checked)
            line += *item.checked ? " (on)" : " (off)";
        lines.push_back(line);
        // This entry keeps its own line, but its submenu is not listed, so expected outlines need
        // not repeat the row and column commands.
        if (item.title != "Edit Rows and Columns")
            for (std::string &inner : outline(item.submenu, prefix + item.title + "/"))
                lines.push_back(std::move(inner));
    }
    return lines;
}

std::vector<GridMenuItem> windowMoreMenu(ChromeWindow &window) {
    // A single item stands for the clipboard commands that the caller supplies. Its place in the
    // outline shows where the menu puts them.
    GridMenuItem copy;
    copy.title = "Copy";
    return tavelle::moreMenu(window.view, window.host, {copy});
}

TEST(MoreMenuModel, ViewingModeMenuReadsTopToBottom) {
    ChromeWindow window(sheetsNamed({"Sheet1"}), /*editing=*/false);
    // The whole menu is compared, so a new, moved or lost entry or separator fails here. System is
    // marked because a new preferences file has no stored appearance.
    const std::vector<std::string> expected = {
        "Edit [enter-edit-mode-menu]",
        "-",
        "Copy",
        "Flag Row",
        "Flag Column",
        "-",
        "Navigate",
        "Navigate/Find",
        "Navigate/Go to Cell",
        "Navigate/Data Map",
        "Navigate/Command Palette",
        "View [view-options]",
        "View/Show Formulas (off)",
        "View/Reset Zoom",
        "View/Appearance",
        "View/Appearance/System (on)",
        "View/Appearance/Light (off)",
        "View/Appearance/Dark (off)",
        "Sheets",
        "Sheets/All Sheets",
        "-",
        "Settings [workbook-settings]",
        "Keyboard Shortcuts",
        "Details",
    };
    EXPECT_EQ(outline(windowMoreMenu(window)), expected);
}

TEST(MoreMenuModel, EditModeMenuHasTheEditSectionAndFreezePanes) {
    ChromeWindow window;
    const auto lines = outline(windowMoreMenu(window));
    // Eight lines are copied and index 7 is read below, so a shorter menu has to end the test
    // first.
    ASSERT_GE(lines.size(), 8U);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 8),
        (std::vector<std::string>{"Viewing Mode [enter-viewing-mode]", "-", "#Edit",
                                  "Edit Rows and Columns [grid-actions]", "Format",
                                  "Edit This Row [edit-row]", "Functions", "Redo (disabled)"}));
    // Searched for anywhere in the menu, so this does not depend on where the View submenu stands.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "View/Freeze Panes/Freeze at Selection"),
              lines.end());

    // Redo follows the redo stack.
    window.enter({{CellRef(1, 1), "1"}});
    // Entering a value and undoing it leaves one step to redo, which enables the entry that was
    // disabled above.
    undo(window.state(), window.view.file());
    EXPECT_EQ(outline(windowMoreMenu(window))[7], "Redo");
}

/// The item at a path of titles.
const GridMenuItem &itemAt(const std::vector<GridMenuItem> &items,
                           std::initializer_list<std::string> path) {
    // Follows the titles one level at a time and returns a reference into the given items, so they
    // must outlive its use. The path needs at least one title. Hidden entries are found too, and
    // the last of several equal titles wins.
    const std::vector<GridMenuItem> *level = &items;
    const GridMenuItem *found = nullptr;
    for (const std::string &title : path) {
        found = nullptr;
        for (const GridMenuItem &item : *level)
            if (item.title == title)
                found = &item;
        // Fails the test with the missing title instead of going on with a null pointer.
        if (!found)
            throw std::runtime_error("no item " + title);
        level = &found->submenu;
    }
    return *found;
}

TEST(MoreMenuModel, FreezeItemsSetTheFirstUnfrozenCell) {
    ChromeWindow window;
    // Selects C5:E9. Freezing must use its top left corner, row 5 and column 3, and not the far
    // end.
    window.select(CellRef(5, 3), CellRef(9, 5));
    const auto frozen = [&] { return window.workbook().sheets[0].freezePanes(); };
    const struct {
        const char *title;
        // The first cell that still scrolls, by row and column. CellRef(2, 1) therefore freezes
        // one row and no columns, and CellRef(1, 2) one column and no rows.
        std::optional<CellRef> expected;
    } cases[] = {
        {"Freeze at Selection", CellRef(5, 3)},
        {"Freeze Top Row", CellRef(2, 1)},
        {"Freeze First Column", CellRef(1, 2)},
        {"Unfreeze Panes", std::nullopt},
    };
    // The cases share one window and build on each other: each freeze replaces the one before, and
    // the last entry has a real freeze to remove.
    for (const auto &row : cases) {
        const auto items = windowMoreMenu(window);
        itemAt(items, {"View", "Freeze Panes", row.title}).action();
        EXPECT_EQ(frozen(), row.expected) << row.title;
    }
}

TEST(MoreMenuModel, FlagItemsAndPanelsAndAppearance) {
    ChromeWindow window(sheetsNamed({"Sheet1"}), /*editing=*/false);
    window.select(CellRef(4, 2), CellRef(4, 2));
    // The menu is a temporary that lives until the end of this statement, long enough for the
    // action to run.
    itemAt(windowMoreMenu(window), {"Flag Row"}).action();
    // Copied, because the menu it comes from is gone after this line. The title has changed from
    // Flag Row, which also shows that the first action took effect.
    const GridMenuItem unflag = itemAt(windowMoreMenu(window), {"Unflag Row"});
    EXPECT_EQ(unflag.image, "flag.slash");
    unflag.action();
    // Accepts either form of having no flags: no entries at all, or an empty entry left for the
    // sheet.
    EXPECT_TRUE(window.state().display().rowFlags().get().empty()
                || window.state().display().rowFlags().get().at("Sheet1").empty());

    // Data Map commits the typed text before it opens.
    ChromeWindow editing;
    editing.type("12");
    itemAt(windowMoreMenu(editing), {"Navigate", "Data Map"}).action();
    // The draft must be in the workbook before the map opens, or the map would be drawn without
    // the 12.
    EXPECT_FALSE(editing.state().cellDraft().editing().get());
    EXPECT_TRUE(editing.state().panels().showDataMap().get());
    itemAt(windowMoreMenu(editing), {"Settings"}).action();
    EXPECT_TRUE(editing.view.dialogs().showSettings());

    // Light is stored and marked in every window over the same preferences.
    itemAt(windowMoreMenu(editing), {"View", "Appearance", "Light"}).action();
    EXPECT_EQ(editing.preferences->appearance(), WorkbookAppearance::light);
    // Reads the value under its own key through separate settings over the same file, so the
    // stored key and word are checked, not just what the preferences object reports.
    QSettings stored(editing.folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("workbook-appearance")).toString(),
              QStringLiteral("light"));
    WorkbookFile other{ExcelDocument::initFromWorkbook(zedaridev::Workbook(sheetsNamed({"X"}))),
                       std::nullopt, false};
    // A second window over another document, sharing nothing with the first but the preferences.
    WorkbookViewState second(
        WorkbookBinding::to(other), true, "Other", *editing.preferences,
        [](std::string_view, const excelmodel::ExcelFont &, std::optional<double>) {
            // A constant size is enough, because the menu does not depend on measured text.
            return zedaridev::Size{1, 1};
        });
    second.appear();
    // A host built without a view or commands; the menu can still be put together and its marks
    // read.
    tavelle::CommandHost windowless;
    const auto choices = tavelle::moreMenu(second, windowless, {});
    // Both marks are checked: the choice made in the first window is on here, and the default it
    // replaced is off.
    EXPECT_EQ(itemAt(choices, {"View", "Appearance", "Light"}).checked, true);
    EXPECT_EQ(itemAt(choices, {"View", "Appearance", "System"}).checked, false);
}

} // namespace
