/*
 * Drives a real formula bar with mouse and key events over a workbook view and compares its label,
 * buttons and editor with the editor state and the document. BarWindow ties these together: keys
 * change the cell draft in the state, a commit writes the draft to the document, and stored()
 * reads it back from there. Changes made straight on the state, through select or beginEditing,
 * are followed by a bar refresh before the bar's widgets are read. Two tests go beyond the bar:
 * one calls the in-cell editor's callbacks directly, the other draws the window's symbols and
 * compares their pixels.
 */
#include "Tavelle/app/FormulaBar.h"

#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "Tavelle/app/CellEditBinding.h"
#include "Tavelle/app/CellTextInput.h"
#include "Tavelle/app/WindowSymbols.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/ShownSheet.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace {

using tavelle::CellTextEditor;
using tavelle::FormulaBar;
using tavelle::WorkbookViewState;
using zedaridev::CellRef;
using zedaridev::CellValue;
namespace CellEditBinding = tavelle::CellEditBinding;

/// One sheet with A1 = 1, A2 = 2.0, A3 = 0.1, B1 = TRUE, C1 = SUM(A1:A3), D1 = "plain" and
/// D2 = rich text.
tavelle::WorkbookFile sampleFile() {
    // The coordinates after the value are row first, then column, so (1, 3) is C1 and (2, 4) is
    // D2. CellRef takes them in the same order.
    zedaridev::Sheet sheet("Sheet1");
    sheet.setValue(CellValue::integer(1), 1, 1);
    sheet.setValue(CellValue::fromDouble(2.0), 2, 1);
    sheet.setValue(CellValue::fromDouble(0.1), 3, 1);
    sheet.setValue(CellValue::boolean(true), 1, 2);
    // The formula goes in without its equals sign; the display adds it and shows "=SUM(A1:A3)".
    sheet.setValue(CellValue::formula("SUM(A1:A3)", zedaridev::SheetFormat::xlsx), 1, 3);
    sheet.setValue(CellValue::text("plain"), 1, 4);
    // The text is split into two runs so that a test can tell joined text ("rich") from the run
    // count (2).
    sheet.setValue(CellValue::richText(
                       {{"ri", std::nullopt, std::nullopt}, {"ch", std::nullopt, std::nullopt}}),
                   2, 4);
    return tavelle::WorkbookFile{
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(sheet)})),
        std::nullopt, false};
}

/// A window's record over `opened` (by default `sampleFile`) in editing mode, with a shown
/// formula bar.
struct BarWindow {
    // Members are destroyed in reverse order, so the bar goes first, then the view, the file and
    // the preferences, and the directory with the settings file last. Keep this order: the bar is
    // built on the view, and the view on the file and the preferences.
    QTemporaryDir directory;
    tavelle::Preferences preferences{std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)};
    // The view is bound to this very object. Commits made through view->file() therefore show up
    // here, where stored() looks for them.
    tavelle::WorkbookFile file;
    std::unique_ptr<WorkbookViewState> view;
    std::unique_ptr<FormulaBar> bar;

    BarWindow()
        : BarWindow(sampleFile()) {}
    explicit BarWindow(tavelle::WorkbookFile opened)
        : file(std::move(opened)) {
        // Built in the constructor body, once the file member holds its final contents, because
        // the binding is made from that member and not from the argument.
        view = std::make_unique<WorkbookViewState>(
            tavelle::WorkbookBinding::to(file), false, "bar", preferences,
            &excelrendering::ExcelCanvasRenderer::textSize,
            &excelrendering::ExcelCanvasRenderer::widestCharacter);
        view->appear();
        // In viewing mode the bar disables its display and hides Edit Cell, so the tests that
        // click either one need editing mode first.
        enterEditMode(state());
        bar = std::make_unique<FormulaBar>(*view);
        bar->resize(900, 60);
        // Qt reports a child widget as visible only while its ancestors are shown, so the
        // isVisible() checks on the buttons depend on this call.
        bar->show();
        bar->refresh();
    }

    tavelle::EditorState &state() { return view->state(); }
    // Passing false to select starts a new selection at the cell, while true would extend the
    // present one to it. The refresh brings the display in line with the new focus.
    void focusOn(CellRef cell) {
        select(state(), cell, false);
        bar->refresh();
    }
    // Reads the first sheet of the document, not the bar, so it shows what a commit really wrote.
    // A cell without a value gives an empty string, and a formula comes back with its equals sign
    // but without array braces.
    std::string stored(CellRef cell) {
        const auto value = file.document.workbook().sheets[0].value(cell.row, cell.column);
        return value ? value->editText() : std::string();
    }
    // Finds hidden buttons too, since findChildren does not look at visibility; that lets a test
    // assert that a button exists but is not shown. Gives null when no button has the name.
    QToolButton *button(const char *accessibleName) {
        for (auto *child : bar->findChildren<QToolButton *>())
            if (child->accessibleName() == QLatin1String(accessibleName))
                return child;
        return nullptr;
    }
    /// Starts an edit in the bar by a click on the display and lets the editor take the keys.
    CellTextEditor *editInBar() {
        QTest::mouseClick(bar->display(), Qt::LeftButton);
        // Delivers events still queued after the click, such as focus changes, before the editor
        // is handed out. The result is null if no edit runs in the bar, so callers check it first.
        QApplication::processEvents();
        return bar->editor();
    }
};

TEST(FormulaBar, ShowsTheStoredValueAsAPersonEditsIt) {
    BarWindow window;
    struct Case {
        const char *name;
        CellRef cell;
        QString text;
    };
    // The empty cell has to stay last: the colour check after the loop reads the display as this
    // case leaves it.
    const Case cases[] = {
        {"formula, not its result", CellRef(1, 3), QStringLiteral("=SUM(A1:A3)")},
        {"integer", CellRef(1, 1), QStringLiteral("1")},
        {"2.0 as 2", CellRef(2, 1), QStringLiteral("2")},
        {"0.1 as written", CellRef(3, 1), QStringLiteral("0.1")},
        {"Boolean", CellRef(1, 2), QStringLiteral("TRUE")},
        {"rich text joined", CellRef(2, 4), QStringLiteral("rich")},
        {"empty cell: the placeholder", CellRef(9, 9), QStringLiteral("Enter a value or formula")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.focusOn(c.cell);
        EXPECT_EQ(window.bar->display()->text(), c.text);
    }
    // The focus is still on the empty I9 here, so the text is the placeholder in its paler role.
    // Moving to A1 must bring the normal text colour back.
    EXPECT_EQ(window.bar->display()->foregroundRole(), QPalette::PlaceholderText);
    window.focusOn(CellRef(1, 1));
    EXPECT_EQ(window.bar->display()->foregroundRole(), QPalette::WindowText);

    // While the cell is edited the display shows the draft.
    beginEditing(window.state(), window.view->workbook(), "12");
    window.bar->refresh();
    EXPECT_EQ(window.bar->display()->text(), QStringLiteral("12"));
    // Ends the edit through its flag alone, without commitDraft, before editing mode is left.
    window.state().cellDraft().setEditing(false);

    // Viewing mode: no placeholder, no function button, the caption instead of Edit Cell.
    leaveEditMode(window.state(), window.view->file());
    // The same empty I9 that gave the placeholder in editing mode now has to give an empty text.
    window.focusOn(CellRef(9, 9));
    EXPECT_EQ(window.bar->display()->text(), QString());
    EXPECT_FALSE(window.bar->display()->isEnabled());
    EXPECT_FALSE(
        window.bar->findChild<QToolButton *>(QStringLiteral("open-functions"))->isVisible());
    EXPECT_FALSE(window.button("Edit Cell")->isVisible());
    const auto captions = window.bar->findChildren<QLabel *>();
    // The display is itself a QLabel, so the caption is searched for among all labels by its text.
    // It must also be visible, as a hidden caption would not count.
    EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [](const QLabel *label) {
        return label->text() == QStringLiteral("Viewing Mode") && label->isVisible();
    }));
}

// The cells of scripts/make-array-formulas-fixture.py's legacy array {=A2:A4*2} over C2:C4 and
// dynamic array =A2:A4*3 over E2:E4, as XlsxWriter and Excel store them (0 in the cells after
// the anchor), and of a dynamic array typed here: each shows the formula its value comes from,
// secondary and with a note where the cell cannot be edited alone, and the grid shows the same
// formula when it shows formulas. Before, C3 showed the 0 the file stores while the grid and the
// status bar showed 4, E3 showed 0, and I3 the placeholder; with formulas shown, the grid showed
// the values of C3, C4, E3, E4 and I3, I4, and the anchors' formulas without the braces.
TEST(FormulaBar, ShowsTheFormulaOfAnArrayInEveryCellOfIt) {
    BarWindow window(tavelle::WorkbookFile::read(
        zedaridev::ByteBuffer::copyOf(zedaridev::testsupport::readFileBytes(
            zedaridev::testsupport::testdataPath("array-formulas.xlsx"))),
        "array-formulas.xlsx", tavelle::WorkbookContentType::xlsx));
    // I2 is typed here and not read from the file, so that arrays made by an edit are covered next
    // to stored ones. Its result spills down to I4.
    window.focusOn(CellRef(2, 9));
    beginEditing(window.state(), window.view->workbook(), "=A2:A4*5");
    commitDraft(window.state(), window.view->file());
    // The cases for I2 and I4 make no sense if this commit failed, so the test stops here in that
    // case.
    ASSERT_EQ(window.stored(CellRef(2, 9)), "=A2:A4*5");

    struct Case {
        const char *name;
        CellRef cell;
        const char *text;
        const char *value;   // as the grid and the status bar show it
        const char *note;    // the start of the display's tool tip
        const char *formula; // as the grid shows it with formulas shown
    };
    // The trailing space matters because the tool tip is compared by its start: without it, a
    // range such as C2:C40 would match as well.
    const char *arrayNote = "This cell belongs to the array formula over C2:C4 ";
    // A2:A4 hold 1, 2 and 3, which gives the values below: times 2 is 2, 4, 6 in C2:C4, times 3
    // puts 6 in E3, and times 5 puts 15 in I4. K3 shows 2 * 4 = 8, while K4 lies outside A2:A3*4
    // and counts as empty. Braces mark the legacy array; dynamic arrays are shown without them.
    const Case cases[] = {
        {"legacy array's anchor", CellRef(2, 3), "{=A2:A4*2}", "2", arrayNote, "{=A2:A4*2}"},
        {"legacy array's member", CellRef(3, 3), "{=A2:A4*2}", "4", arrayNote, "{=A2:A4*2}"},
        {"legacy array's last", CellRef(4, 3), "{=A2:A4*2}", "6", arrayNote, "{=A2:A4*2}"},
        {"file's dynamic array's anchor", CellRef(2, 5), "=A2:A4*3", "3", "", "=A2:A4*3"},
        {"file's spill", CellRef(3, 5), "=A2:A4*3", "6",
         "This cell shows part of the result of the formula in E2;", "=A2:A4*3"},
        {"typed dynamic array's anchor", CellRef(2, 9), "=A2:A4*5", "5", "", "=A2:A4*5"},
        {"typed spill", CellRef(4, 9), "=A2:A4*5", "15",
         "This cell shows part of the result of the formula in I2;", "=A2:A4*5"},
        {"number beside them", CellRef(2, 7), "7", "7", "", "7"},
        {"shrunk spill", CellRef(3, 11), "=A2:A3*4", "8",
         "This cell shows part of the result of the formula in K2;", "=A2:A3*4"},
        {"cell a shrunk spill no longer reaches", CellRef(4, 11), "Enter a value or formula", "",
         "", ""},
        {"empty cell under an array", CellRef(5, 3), "Enter a value or formula", "", "", ""},
    };
    // The switch is on just while the scene is built. It is off again before the loop, which
    // compares the cell values as they are normally shown.
    window.state().panels().setShowFormulas(true);
    const excellayout::SheetGeometry geometry = window.view->geometry();
    // Rows 1 to 5 and columns 1 to 11 make A1:K5, which covers the cells of all cases. A new case
    // outside this range would find no cell in the scene.
    const excelmodel::ExcelScene formulas =
        viewportScene(window.state(), window.file.document, geometry,
                      geometry.rangeRect(zedaridev::CellRange(1, 1, 5, 11)));
    window.state().panels().setShowFormulas(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.focusOn(c.cell);
        const QLabel *display = window.bar->display();
        EXPECT_EQ(display->text().toStdString(), c.text);
        EXPECT_EQ(tavelle::focusedDisplayText(*window.view), c.value);
        const QString note = QString::fromUtf8(c.note);
        // An empty expected note needs its own branch, since startsWith("") holds for any text and
        // would let an unwanted tool tip pass.
        EXPECT_TRUE(note.isEmpty() ? display->toolTip().isEmpty()
                                   : display->toolTip().startsWith(note))
            << display->toolTip().toStdString();
        // The note is also given to screen readers, so both texts have to stay equal.
        EXPECT_EQ(display->accessibleDescription(), display->toolTip());
        // Looks at the first character of each string, which is the terminating zero when the
        // string is empty. G2 has no note and the value 7, so it takes the normal colour; C3 has a
        // note and C5 has no value, so both take the paler one.
        const bool ownValue = *c.note == 0 && *c.value != 0;
        EXPECT_EQ(display->foregroundRole(),
                  ownValue ? QPalette::WindowText : QPalette::PlaceholderText);
        // A cell that is absent from the scene counts as having empty text. Empty cells such as C5
        // therefore pass whether the scene leaves them out or holds them without text.
        const auto inGrid =
            std::find_if(formulas.cells.begin(), formulas.cells.end(), [&](const auto &cell) {
                return CellRef(cell.row, cell.column) == c.cell;
            });
        EXPECT_EQ(inGrid == formulas.cells.end() ? std::string() : inGrid->text, c.formula);
    }
}

// A legacy array over one cell, as older programs store {=SUM(A1:A3)} at C1: the cell is the
// whole array, which is refused all the same. Before, its note said it could not be edited "on
// its own", as if it could with the rest of its array.
TEST(FormulaBar, OneCellArrayFormulaSaysItCannotBeEdited) {
    // The array's range is C1 itself, so there are no other members a note could refer to.
    const excelengine::testsupport::Parts parts = excelengine::testsupport::workbookParts(
        {R"(<row r="1"><c r="A1"><v>1</v></c><c r="C1"><f t="array" ref="C1">SUM(A1:A3)</f><v>1</v></c></row>)"});
    BarWindow window(tavelle::WorkbookFile::read(excelengine::testsupport::packed(parts),
                                                 "one-cell-array.xlsx",
                                                 tavelle::WorkbookContentType::xlsx));
    window.focusOn(CellRef(1, 3));
    const QLabel *display = window.bar->display();
    // The braces belong to the display. The edit text read by stored() at the end of this test is
    // the same formula without them.
    EXPECT_EQ(display->text().toStdString(), "{=SUM(A1:A3)}");
    EXPECT_EQ(display->toolTip().toStdString(),
              "This cell holds an array formula and cannot be edited.");
    EXPECT_EQ(display->accessibleDescription(), display->toolTip());
    // It cannot: entering a value leaves the array formula.
    beginEditing(window.state(), window.view->workbook(), "7");
    commitDraft(window.state(), window.view->file());
    EXPECT_EQ(window.stored(CellRef(1, 3)), "=SUM(A1:A3)");
}

// Checks the buttons before and during an edit: Edit Cell gives way to Cancel Edit and Apply Edit,
// so the two sets are not on show together.
TEST(FormulaBar, ShowsExactlyOneSetOfRightHandControls) {
    BarWindow window;
    EXPECT_TRUE(window.button("Edit Cell")->isVisible());
    EXPECT_FALSE(window.button("Apply Edit")->isVisible());
    EXPECT_TRUE(
        window.bar->findChild<QToolButton *>(QStringLiteral("open-functions"))->isVisible());
    // The focus of a new window is on A1, so the draft starts with its stored "1". This button
    // starts the edit in the grid cell, while a click on the display would start it in the bar. No
    // refresh follows, so the buttons must have changed by the time the click returns.
    QTest::mouseClick(window.button("Edit Cell"), Qt::LeftButton);
    EXPECT_TRUE(window.state().cellDraft().editing().get());
    EXPECT_FALSE(window.view->gridFocus().editsInFormulaBar());
    EXPECT_EQ(window.state().cellDraft().draft().get(), "1");
    EXPECT_FALSE(window.button("Edit Cell")->isVisible());
    EXPECT_TRUE(window.button("Cancel Edit")->isVisible());
    EXPECT_EQ(window.button("Apply Edit")->objectName(), QStringLiteral("apply-edit"));
    EXPECT_TRUE(window.button("Apply Edit")->isVisible());
}

TEST(FormulaBar, AClickMovesARunningEditIntoTheBar) {
    BarWindow window;
    // Begins in the grid, where the bar has no editor of its own; editor() stays null even after a
    // refresh.
    CellEditBinding::beginEditing(*window.view, /*inBar=*/false);
    window.state().cellDraft().setDraft("=SUM(A1");
    window.bar->refresh();
    EXPECT_EQ(window.bar->editor(), nullptr);
    // The click has to take over the unfinished "=SUM(A1" as it stands. Starting a new edit
    // instead would reload the stored "1" and lose what was typed.
    CellTextEditor *editor = window.editInBar();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(window.view->gridFocus().editsInFormulaBar());
    EXPECT_EQ(editor->objectName(), QStringLiteral("formula-input"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("=SUM(A1"));
    EXPECT_EQ(window.state().cellDraft().draft().get(), "=SUM(A1");
    EXPECT_TRUE(window.state().cellDraft().editing().get());
}

TEST(FormulaBar, EditorIsTallerForALineBreak) {
    BarWindow window;
    CellTextEditor *editor = window.editInBar();
    ASSERT_NE(editor, nullptr);
    // One line of text gives a height of 36, two lines give 70. The height follows the draft at
    // the next refresh.
    EXPECT_EQ(editor->height(), 36);
    // With the cursor at the end, the line break comes after the "1" and the draft becomes "1\n".
    editor->moveCursor(QTextCursor::End);
    // Alt+Return adds a line break, whereas plain Return would commit the edit and close the
    // editor.
    QTest::keyClick(editor, Qt::Key_Return, Qt::AltModifier);
    window.bar->refresh();
    EXPECT_EQ(window.state().cellDraft().draft().get(), "1\n");
    EXPECT_EQ(editor->height(), 70);
    // The character before the cursor is the line break, so one Backspace brings the draft back to
    // a single line.
    QTest::keyClick(editor, Qt::Key_Backspace);
    window.bar->refresh();
    EXPECT_EQ(editor->height(), 36);
}

TEST(FormulaBar, CommitKeysMoveTheFocusAndApplyDoesNot) {
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        CellRef after;
    };
    // All cases start at B2, so the three targets are B3, C2 and A2. Qt reports Shift+Tab as the
    // key Backtab, which is why the last case does not use Key_Tab.
    const Case cases[] = {
        {"Return moves down", Qt::Key_Return, Qt::NoModifier, CellRef(3, 2)},
        {"Tab moves right", Qt::Key_Tab, Qt::NoModifier, CellRef(2, 3)},
        {"Shift+Tab moves left", Qt::Key_Backtab, Qt::ShiftModifier, CellRef(2, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BarWindow window;
        window.focusOn(CellRef(2, 2));
        CellTextEditor *editor = window.editInBar();
        ASSERT_NE(editor, nullptr);
        // This number goes up by one when the grid is asked to take the keys. It is read once the
        // editor is open, so a difference of one means that the commit asked exactly once.
        const auto request = window.view->gridFocus().focusRequest();
        // B2 is empty in the sample, so the typed characters are the whole draft.
        QTest::keyClicks(editor, QStringLiteral("12"));
        QTest::keyClick(editor, c.key, c.modifiers);
        EXPECT_EQ(window.stored(CellRef(2, 2)), "12");
        EXPECT_FALSE(window.state().cellDraft().editing().get());
        EXPECT_EQ(window.state().sheetSelection().focus().get(), c.after);
        EXPECT_EQ(window.view->gridFocus().focusRequest(), request + 1);
        EXPECT_TRUE(window.view->gridFocus().gridFocused());
        window.bar->refresh();
        EXPECT_EQ(window.bar->editor(), nullptr);
    }

    // Apply Edit stores the draft like the commit keys do but leaves the focus on B2.
    BarWindow window;
    window.focusOn(CellRef(2, 2));
    ASSERT_NE(window.editInBar(), nullptr);
    QTest::keyClicks(window.bar->editor(), QStringLiteral("7"));
    QTest::mouseClick(window.button("Apply Edit"), Qt::LeftButton);
    EXPECT_EQ(window.stored(CellRef(2, 2)), "7");
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(2, 2));
}

// Runs the same checks for the Escape key and the Cancel Edit button: A1 keeps its "1", the focus
// stays, and the grid is asked once to take the keys back.
TEST(FormulaBar, CancelAndEscapeLeaveTheCell) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel Edit");
        BarWindow window;
        CellTextEditor *editor = window.editInBar();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, QStringLiteral("99"));
        const auto request = window.view->gridFocus().focusRequest();
        if (escape)
            QTest::keyClick(editor, Qt::Key_Escape);
        else
            QTest::mouseClick(window.button("Cancel Edit"), Qt::LeftButton);
        EXPECT_FALSE(window.state().cellDraft().editing().get());
        EXPECT_EQ(window.stored(CellRef(1, 1)), "1");
        EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(1, 1));
        EXPECT_EQ(window.view->gridFocus().focusRequest(), request + 1);
    }
}

TEST(FormulaBar, ARefusedCommitKeepsTheEditor) {
    BarWindow window;
    // The two calls select A1:A100001, which is 100001 cells, and leave the focus at the far end.
    // The commit below is refused for this selection and leaves an error in the history.
    select(window.state(), CellRef(1, 1), false);
    select(window.state(), CellRef(100001, 1), true);
    window.bar->refresh();
    CellTextEditor *editor = window.editInBar();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("x"));
    const auto request = window.view->gridFocus().focusRequest();
    QTest::keyClick(editor, Qt::Key_Return);
    // After the refusal nothing may be lost: the edit goes on with its draft, the focus does not
    // move down, and the grid does not ask for the keys.
    EXPECT_TRUE(window.state().cellDraft().editing().get());
    EXPECT_EQ(window.state().cellDraft().draft().get(), "x");
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(100001, 1));
    EXPECT_EQ(window.view->gridFocus().focusRequest(), request);
    ASSERT_TRUE(window.state().history().error().get());
    window.bar->refresh();
    // Compares pointers: the refresh has to keep the same editor widget, as a new one would lose
    // the cursor position and the undo steps.
    EXPECT_EQ(window.bar->editor(), editor);
    // Apply still hands the keys to the grid.
    QTest::mouseClick(window.button("Apply Edit"), Qt::LeftButton);
    EXPECT_TRUE(window.state().cellDraft().editing().get());
    EXPECT_EQ(window.view->gridFocus().focusRequest(), request + 1);
}

TEST(FormulaBar, AddressNamesTheSelectionAndOpensGoToCell) {
    BarWindow window;
    // Selects B2 and extends to row 9, column 4, which is D9, hence the text "B2:D9".
    select(window.state(), CellRef(2, 2), false);
    select(window.state(), CellRef(9, 4), true);
    window.view->layout().setCompactLayout(false);
    window.bar->refresh();
    QToolButton *address = window.bar->addressButton();
    EXPECT_EQ(address->text(), QStringLiteral("B2:D9"));
    EXPECT_EQ(address->accessibleName(), QStringLiteral("Go to Cell"));
    EXPECT_GE(address->minimumWidth(), 90);
    // The compact layout narrows the button: its minimum width has to fall below the 90 of the
    // wide layout but stay at 52 or more.
    window.view->layout().setCompactLayout(true);
    window.bar->refresh();
    EXPECT_GE(address->minimumWidth(), 52);
    EXPECT_LT(address->minimumWidth(), 90);
    // The Go To panel opens with the selected address already filled in.
    QTest::mouseClick(address, Qt::LeftButton);
    EXPECT_TRUE(window.state().panels().showGoTo().get());
    EXPECT_EQ(window.state().panels().goToText().get(), "B2:D9");
}

TEST(CellEditBinding, InCellEditorRunsAndSelection) {
    BarWindow window;
    window.focusOn(CellRef(2, 4));
    CellEditBinding::beginEditing(*window.view, /*inBar=*/false);
    // The returned object carries the editor's text and runs together with its callbacks. The test
    // calls these callbacks itself, in the place of a real in-cell editor.
    const auto input = CellEditBinding::cellInput(*window.view, excelmodel::ExcelCellStyle());
    EXPECT_EQ(input.text(), "rich");
    EXPECT_EQ(input.richRevision, window.state().cellDraft().richRevision().get());
    ASSERT_EQ(input.runs.size(), 2u);

    // A text range is a start and a length, so {1, 2} covers the "ic" of "rich".
    input.onTextSelection({1, 2});
    EXPECT_EQ(window.state().cellDraft().textSelection().get(), (tavelle::TextRange{1, 2}));
    // New runs of a rich-text cell mark it changed and reach the pending edit.
    input.setText("riCH");
    // The new text goes in first, then runs that join to that same text; the pending edit must end
    // up holding both. The second run gets a bold font, so it differs from the first in more than
    // its letters.
    input.onRuns(
        {{"ri", std::nullopt, std::nullopt},
         {"CH", zedaridev::Font("Calibri", 11, true, false, std::nullopt, false, std::nullopt),
          std::nullopt}});
    EXPECT_TRUE(window.state().cellDraft().richTextChanged().get());
    ASSERT_TRUE(window.file.pendingEdit);
    EXPECT_EQ(window.file.pendingEdit->input, "riCH");
    ASSERT_TRUE(window.file.pendingEdit->runs);
    // Committing moves the focus down from D2 to D3, which the last check of this part relies on.
    input.onCommit(0);
    // Reads the value itself and not through stored(), which returns just text and could not show
    // that the cell is still rich text.
    const auto value = window.file.document.workbook().sheets[0].value(2, 4);
    ASSERT_TRUE(value);
    ASSERT_EQ(value->kind(), CellValue::Kind::richText);
    EXPECT_EQ(value->displayText(), "riCH");
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(3, 4));

    // A plain cell's runs do not make it rich.
    window.focusOn(CellRef(1, 4));
    // D1 holds plain text. Passing its one unformatted run back must not set the changed flag.
    CellEditBinding::beginEditing(*window.view, false);
    CellEditBinding::updateInputRuns(*window.view, {{"plain", std::nullopt, std::nullopt}});
    EXPECT_FALSE(window.state().cellDraft().richTextChanged().get());
}

TEST(WindowSymbols, DrawsEveryNameTheWindowUses) {
    // The symbol names of the window's buttons and menus.
    const char *const used[] = {"arrow.down",
                                "arrow.down.to.line",
                                "arrow.left",
                                "arrow.left.and.right",
                                "arrow.right",
                                "arrow.up",
                                "arrow.up.and.down.and.arrow.left.and.right",
                                "arrow.up.left.and.arrow.down.right",
                                "arrow.uturn.backward",
                                "arrow.uturn.forward",
                                "checkmark",
                                "clipboard",
                                "command",
                                "doc.on.clipboard",
                                "doc.on.doc",
                                "ellipsis.circle",
                                "eraser",
                                "eye",
                                "eye.fill",
                                "filter",
                                "flag",
                                "flag.fill",
                                "flag.slash",
                                "function",
                                "gearshape",
                                "info.circle",
                                "keyboard",
                                "line.3.horizontal.decrease.circle",
                                "line.3.horizontal.decrease.circle.fill",
                                "magnifyingglass",
                                "map",
                                "minus.magnifyingglass",
                                "minus.square",
                                "paintbrush",
                                "pencil",
                                "photo",
                                "pin",
                                "plus",
                                "plus.magnifyingglass",
                                "plus.rectangle.on.rectangle",
                                "plus.square",
                                "rectangle.3.group",
                                "rectangle.and.pencil.and.ellipsis",
                                "rectangle.split.1x2",
                                "rectangle.split.2x1",
                                "rectangle.split.2x2",
                                "scissors",
                                "selection.pin.in.out",
                                "square.grid.2x2",
                                "square.on.circle",
                                "tablecells.badge.ellipsis",
                                "trash",
                                "xmark"};
    // Holds the raw pixels of the figures drawn so far, to find two names that draw the same
    // picture.
    std::set<QByteArray> images;
    for (const char *name : used) {
        SCOPED_TRACE(name);
        const QIcon icon = tavelle::WindowSymbols::icon(name, Qt::black);
        ASSERT_FALSE(icon.isNull());
        // One fixed pixel format makes the bytes of different images comparable.
        const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        // Counts pixels that are not fully transparent. More than 10 are needed, so an icon that
        // exists but draws nothing, or next to nothing, fails as well.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(inked, 10);
        // No two names share a figure.
        EXPECT_TRUE(images
                        .insert(QByteArray(reinterpret_cast<const char *>(image.constBits()),
                                           static_cast<qsizetype>(image.sizeInBytes())))
                        .second);
    }
    // An unknown name gives a null icon, so the isNull check in the loop does catch a missing
    // symbol.
    EXPECT_TRUE(tavelle::WindowSymbols::icon("no.such.symbol", Qt::black).isNull());
}

} // namespace
