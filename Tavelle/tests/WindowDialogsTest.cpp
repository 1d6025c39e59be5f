/*
 * Drives a window's dialogs through plain function calls: a test sets the state that asks for a
 * dialog, reads which one activePresentation reports, then presses a button by index or hides the
 * dialog. The requests live in two places, the dialogs object of the view (rename, delete,
 * exported workbook, saved name) and the history in the window state (the error and the CSV
 * question). One presentation is reported at a time, so the tests check both the request that was
 * cleared and what comes up next. Where a test does both, the press comes before the hide, and the
 * hide must not undo what the button started.
 */
#include "Tavelle/panels/WindowDialogs.h"

#include "ExcelEngine/document/SheetEdit.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/tests/ViewStateWindow.h"
#include "ZedarIdev/styles/CellStyle.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::ButtonRole;
using tavelle::PresentationButton;
using tavelle::WindowPresentation;
using tavelle::testing::ViewStateWindow;
using zedaridev::CellRange;

// Three sheets give index 1 a neighbour on both sides, so a rename or deletion that hits the wrong
// index shows up in the list of names.
zedaridev::Workbook threeSheets() {
    return zedaridev::Workbook(
        {zedaridev::Sheet("Sheet1"), zedaridev::Sheet("Q1"), zedaridev::Sheet("Data")});
}

// The sheet inside is named "data" after the file name given here, even when the window itself has
// no name.
tavelle::WorkbookFile dataCSV() {
    return tavelle::WorkbookFile::read(
        zedaridev::ByteBuffer::copyOf(std::string_view("a,b\n1,2\n")), "data.csv",
        tavelle::WorkbookContentType::csv);
}

/// A CSV window whose bold A1 waits in the CSV question.
struct CSVWindow : ViewStateWindow {
    // The argument is the name of the window, not of the CSV data; nullopt makes a window without
    // a file name.
    explicit CSVWindow(std::optional<std::string> fileName = "data")
        : ViewStateWindow(dataCSV(), std::move(fileName)) {
        // CSV has no place for a bold font, so this edit is held in csvConversion until the
        // question is answered instead of being applied to the document.
        performEdit(state(), view->file(), false, [](excelengine::ExcelDocument &document) {
            document.updateCellStyles(0, CellRange(1, 1, 1, 1),
                                      [](zedaridev::CellStyle &style) { style.font.bold = true; });
        });
    }
    // Writes the window's document afresh on each call, so two results can be compared. The text
    // is copied into a string because the buffer it is viewed through ends with this method.
    std::string csvBytes() const {
        const auto bytes = file.write(tavelle::WorkbookContentType::csv);
        return std::string(bytes.view());
    }
};

// Four requests are pending at once, raised in the order question, rename, delete, error, but
// shown as error, question, rename, delete. The rank therefore comes from the kind of dialog and
// not from when it was asked for.
TEST(WindowDialogs, PresentsOneStateAtATimeInStackingOrder) {
    CSVWindow window;
    auto &view = *window.view;
    // The question must already be waiting here, or the order checked below would lack one of its
    // four steps.
    ASSERT_TRUE(window.state().history().csvConversion().get());
    view.dialogs().setRenameSheetIndex(0);
    view.dialogs().setDeleteSheetIndex(0);
    window.state().history().setError("The sheet is protected.");
    EXPECT_EQ(tavelle::activePresentation(view), WindowPresentation::editError);
    // The sheet list shows the error itself; the alert waits until it closes.
    window.state().panels().setShowSheets(true);
    EXPECT_EQ(tavelle::activePresentation(view), WindowPresentation::csvQuestion);
    // The error was held back and not dropped: it returns as soon as the sheet list is closed.
    window.state().panels().setShowSheets(false);
    EXPECT_EQ(tavelle::activePresentation(view), WindowPresentation::editError);

    // Each presentation clears what showed it, so the next one comes up.
    const std::vector<WindowPresentation> order = {
        WindowPresentation::editError, WindowPresentation::csvQuestion,
        WindowPresentation::renameSheet, WindowPresentation::deleteConfirmation};
    // Hiding has to clear exactly one request. If it cleared too little, the same presentation
    // would be reported again on the next pass; if it cleared too much, the next one would be
    // skipped. Either way the assertion at the top of the loop stops the test.
    for (const WindowPresentation presentation : order) {
        ASSERT_EQ(tavelle::activePresentation(view), presentation);
        tavelle::hidePresentation(view, presentation);
    }
    EXPECT_EQ(tavelle::activePresentation(view), std::nullopt);
    EXPECT_FALSE(window.state().history().error().get());
    EXPECT_FALSE(window.state().history().csvConversion().get());
    // Nothing was renamed or deleted by a dismissal.
    EXPECT_EQ(window.sheetNames(), std::vector<std::string>{"data"});
}

// A package whose root relationships are empty XML opens with its cells, but every edit would
// be refused: the window opens it for viewing only, even when asked to edit, and says why once
// in a notice, not in the alert of a failed edit. Laying out its tiles (whose pictures cannot
// be read) raises no alert either; an edit the user then makes is refused with the same plain
// sentence.
TEST(WindowDialogs, AWorkbookThatCannotBeEditedOpensForViewingAndSaysWhyOnce) {
    using namespace excelengine::testsupport;
    // The text is stored inline in its cell, so reading it does not depend on a table of shared
    // strings.
    Parts parts = workbookParts({"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>kept</t></is>"
                                 "</c></row>"});
    // The part still exists but holds nothing after the XML declaration, not even a root element.
    parts["_rels/.rels"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const tavelle::WorkbookFile read = tavelle::WorkbookFile::read(
        packed(parts), "damaged.xlsx", tavelle::WorkbookContentType::xlsx);
    // The same sentence is expected in three places: on the file as read, inside the notice, and
    // as the error of a refused edit.
    const std::string reason = "Part of the file is empty where content was expected. Save the "
                               "file again in the program that made it.";
    EXPECT_EQ(read.viewingOnly, reason);

    // Editing is asked for on purpose; the check of isEditMode below shows that viewingOnly wins
    // over the request.
    ViewStateWindow window(read, "damaged", /*editing=*/true);
    auto &view = *window.view;
    auto &state = window.state();
    EXPECT_FALSE(state.display().isEditMode().get());
    EXPECT_EQ(window.workbook().sheets[0].value(1, 1)->displayText(), "kept");
    (void)tavelle::pictures(state, window.file.document, true);
    (void)tavelle::drawings(state, window.file.document);
    // An error left by the two calls above would outrank nothing here but would put up the alert
    // of a failed edit, although the user has edited nothing.
    EXPECT_FALSE(state.history().error().get());
    ASSERT_EQ(tavelle::activePresentation(view), WindowPresentation::viewingNotice);
    const tavelle::PresentationContent notice =
        tavelle::presentationContent(view, WindowPresentation::viewingNotice);
    EXPECT_EQ(notice.title, "Opened for Viewing");
    // The message is a fixed opening sentence followed by the reason taken from the file.
    EXPECT_EQ(notice.message, "This workbook opens for viewing only. " + reason);
    EXPECT_EQ(notice.buttons, (std::vector<PresentationButton>{{"OK", ButtonRole::none}}));
    tavelle::pressPresentationButton(view, WindowPresentation::viewingNotice, 0);
    EXPECT_EQ(tavelle::activePresentation(view), std::nullopt);
    // Appearing again must not bring the notice back once it has been dismissed.
    view.appear();
    EXPECT_EQ(tavelle::activePresentation(view), std::nullopt);

    // Edit mode is entered by hand so that an edit can reach the document and be refused there; in
    // viewing mode it would be ignored without an error.
    tavelle::enterEditMode(state);
    window.state().sheetSelection().setSheetIndex(0);
    tavelle::performSetCellInputs(state, view.file(), 0, {{zedaridev::CellRef(1, 1), "1"}});
    EXPECT_EQ(state.history().error().get(), reason);
    // The refusal comes up as the edit alert and not as a second viewing notice, since the user
    // has now tried to change something.
    EXPECT_EQ(tavelle::activePresentation(view), WindowPresentation::editError);

    // A document every edit may change opens as it did.
    ViewStateWindow editable(tavelle::WorkbookFile::read(packed(workbookParts({""})), "fine.xlsx",
                                                         tavelle::WorkbookContentType::xlsx),
                             "fine", /*editing=*/true);
    // The counterpart: with intact parts there is no reason to report, the requested edit mode is
    // kept and no notice is shown.
    EXPECT_EQ(editable.file.viewingOnly, std::nullopt);
    EXPECT_TRUE(editable.state().display().isEditMode().get());
    EXPECT_EQ(tavelle::activePresentation(*editable.view), std::nullopt);
}

// Contents are asked for by kind, so a dialog need not be active to be read: no rename or deletion
// is pending here. Text that varies, such as the error or the saved name, is taken from the state
// at the time of the call.
TEST(WindowDialogs, ContentsCarryTheirTextsButtonsAndRoles) {
    ViewStateWindow window(threeSheets());
    auto &view = *window.view;
    window.state().history().setError("Unprotect the sheet before inserting cells.");
    auto content = tavelle::presentationContent(view, WindowPresentation::editError);
    EXPECT_EQ(content.title, "Unable to Complete the Edit");
    EXPECT_EQ(content.message, "Unprotect the sheet before inserting cells.");
    EXPECT_EQ(content.buttons, (std::vector<PresentationButton>{{"OK", ButtonRole::none}}));

    content = tavelle::presentationContent(view, WindowPresentation::csvQuestion);
    EXPECT_EQ(content.title, "Save as an Excel Workbook?");
    // The order of the buttons is part of the contract, because a press is passed as an index: 0
    // saves and 1 cancels.
    EXPECT_EQ(content.buttons,
              (std::vector<PresentationButton>{{"Save as Excel Workbook\u2026", ButtonRole::none},
                                               {"Cancel", ButtonRole::cancel}}));
    content = tavelle::presentationContent(view, WindowPresentation::renameSheet);
    EXPECT_EQ(content.fieldPlaceholder, "Sheet Name");
    // Here Cancel comes first, so renaming is index 1, the reverse of the CSV question.
    EXPECT_EQ(content.buttons, (std::vector<PresentationButton>{{"Cancel", ButtonRole::cancel},
                                                                {"Rename", ButtonRole::none}}));
    content = tavelle::presentationContent(view, WindowPresentation::deleteConfirmation);
    EXPECT_EQ(content.kind, tavelle::PresentationContent::Kind::confirmation);
    EXPECT_EQ(content.title, "Delete selected sheets?");
    EXPECT_EQ(content.buttons,
              (std::vector<PresentationButton>{{"Delete Sheets", ButtonRole::destructive}}));
    // The notice builds its sentence from this name, so it has to be set before the content is
    // read.
    view.dialogs().setSavedWorkbookName("data.xlsx");
    EXPECT_EQ(tavelle::presentationContent(view, WindowPresentation::savedCopyNotice).message,
              "Open data.xlsx from the file browser to keep editing it.");
}

TEST(WindowDialogs, ErrorAlertClearsTheErrorHoweverItCloses) {
    ViewStateWindow window(threeSheets());
    // The first pass presses OK and then hides, the second only hides, as when the alert closes
    // without a button. Both must end with no error, and hiding after the press must do no harm.
    for (const bool button : {true, false}) {
        window.state().history().setError("Keep at least one visible sheet.");
        if (button)
            tavelle::pressPresentationButton(*window.view, WindowPresentation::editError, 0);
        tavelle::hidePresentation(*window.view, WindowPresentation::editError);
        EXPECT_FALSE(window.state().history().error().get());
        EXPECT_EQ(tavelle::activePresentation(*window.view), std::nullopt);
    }
}

TEST(WindowDialogs, CancellingTheCSVQuestionKeepsTheDocument) {
    CSVWindow window;
    // CSV text carries no fonts, so equal bytes alone could not show that the bold was left out;
    // the isChanged check below covers that.
    const std::string before = window.csvBytes();
    // Index 1 is Cancel. It drops the waiting edit and starts no export.
    tavelle::pressPresentationButton(*window.view, WindowPresentation::csvQuestion, 1);
    tavelle::hidePresentation(*window.view, WindowPresentation::csvQuestion);
    EXPECT_FALSE(window.state().history().csvConversion().get());
    EXPECT_FALSE(window.view->dialogs().exportedWorkbook());
    EXPECT_FALSE(window.file.document.isChanged());
    EXPECT_EQ(window.csvBytes(), before);
    EXPECT_EQ(tavelle::activePresentation(*window.view), std::nullopt);
}

TEST(WindowDialogs, SavingAsWorkbookProposesANameAndExports) {
    struct Case {
        std::optional<std::string> fileName;
        std::string proposed;
    };
    // Both cases end in "data.xlsx" by different routes: the first from the window's name, the
    // second from the name of the first sheet, which is also "data".
    for (const Case &c : std::vector<Case>{{"data", "data.xlsx"}, {std::nullopt, "data.xlsx"}}) {
        SCOPED_TRACE(c.proposed);
        CSVWindow window(c.fileName);
        auto &view = *window.view;
        // After this button the hide that follows must keep the waiting edit, whereas after Cancel
        // the same two steps leave csvConversion empty.
        tavelle::pressPresentationButton(view, WindowPresentation::csvQuestion, 0);
        tavelle::hidePresentation(view, WindowPresentation::csvQuestion);
        // The question gives way to the exporter; the waiting edit stays during the export.
        ASSERT_TRUE(view.dialogs().exportedWorkbook());
        EXPECT_TRUE(window.state().history().csvConversion().get());
        EXPECT_EQ(tavelle::activePresentation(view), WindowPresentation::exporter);
        EXPECT_EQ(tavelle::presentationContent(view, WindowPresentation::exporter).proposedFileName,
                  c.proposed);
        const auto &bold = view.dialogs().exportedWorkbook()->document.workbook().sheets[0];
        EXPECT_EQ(bold.name, "data");
        // The window still holds a CSV document; it is the exported copy that has the workbook
        // format.
        EXPECT_EQ(view.dialogs().exportedWorkbook()->document.format(),
                  zedaridev::SheetFormat::xlsx);
        // The copy does not count as read from a file, although the document it was made from was.
        EXPECT_FALSE(view.dialogs().exportedWorkbook()->wasReadFromFile);
    }
    // A document never saved proposes its first sheet's name.
    ViewStateWindow unsaved(zedaridev::Workbook({zedaridev::Sheet("Sheet1")}), std::nullopt);
    // With no window name the first sheet supplies it: "Sheet1" becomes "Sheet1.xlsx".
    EXPECT_EQ(tavelle::exportFileName(*unsaved.view), "Sheet1.xlsx");
}

// Each ending has a window of its own, because finishing an export uses up the waiting edit and
// the exported copy.
TEST(WindowDialogs, ExportEndsByPanelCancelFailureOrOpening) {
    {
        CSVWindow window;
        // Starts the export directly, without passing through the button of the CSV question.
        tavelle::saveConvertedWorkbook(*window.view);
        // Hiding the exporter before any result has arrived counts as a cancel, so the copy and
        // the waiting edit both go.
        tavelle::hidePresentation(*window.view, WindowPresentation::exporter);
        EXPECT_FALSE(window.view->dialogs().exportedWorkbook());
        EXPECT_FALSE(window.state().history().csvConversion().get());
        EXPECT_EQ(tavelle::activePresentation(*window.view), std::nullopt);
    }
    {
        CSVWindow window;
        tavelle::saveConvertedWorkbook(*window.view);
        // The type of the argument tells the outcome: a string is a failure message, a path is
        // where the copy was saved. The string is spelled out because a bare literal would also
        // convert to a path.
        tavelle::finishWorkbookExport(*window.view, std::string("The disk is full."));
        EXPECT_FALSE(window.view->dialogs().exportedWorkbook());
        EXPECT_FALSE(window.state().history().csvConversion().get());
        EXPECT_EQ(window.state().history().error().get(), "The disk is full.");
        EXPECT_TRUE(window.opened.empty());
    }
    {
        CSVWindow window;
        tavelle::saveConvertedWorkbook(*window.view);
        tavelle::finishWorkbookExport(*window.view, std::filesystem::path("/tmp/out/data.xlsx"));
        // On success the window is asked to open the saved copy, by its full path.
        EXPECT_EQ(window.opened, std::vector<std::string>{"/tmp/out/data.xlsx"});
        EXPECT_EQ(tavelle::activePresentation(*window.view), std::nullopt);
        // The CSV document stays unmarked after a successful export; the change went into the
        // copy.
        EXPECT_FALSE(window.file.document.isChanged());
    }
    {
        // A copy that cannot be opened is named by the notice instead of vanishing silently.
        CSVWindow window;
        // Makes the window's attempt to open a document fail; it must be set before the export
        // finishes, since that is when the copy is opened.
        window.opens = false;
        tavelle::saveConvertedWorkbook(*window.view);
        tavelle::finishWorkbookExport(*window.view, std::filesystem::path("/tmp/out/data.xlsx"));
        EXPECT_EQ(tavelle::activePresentation(*window.view), WindowPresentation::savedCopyNotice);
        // Only the last part of the path is kept for the notice, not the folder.
        EXPECT_EQ(window.view->dialogs().savedWorkbookName(), "data.xlsx");
        tavelle::pressPresentationButton(*window.view, WindowPresentation::savedCopyNotice, 0);
        EXPECT_EQ(tavelle::activePresentation(*window.view), std::nullopt);
    }
}

TEST(WindowDialogs, RenameSubmitsTheNameAsTypedAndAlwaysCloses) {
    struct Case {
        std::string typed;
        std::vector<std::string> names;
        std::optional<std::string> error;
    };
    // " Q2 " keeps its blanks, as nothing is trimmed. "data" clashes with "Data" because sheet
    // names are compared without regard to case, and "a:b" holds a colon, which a sheet name may
    // not contain. Both refusals give the same sentence.
    const std::vector<Case> cases = {
        {" Q2 ", {"Sheet1", " Q2 ", "Data"}, std::nullopt},
        {"data", {"Sheet1", "Q1", "Data"}, std::string(excelengine::sheetNameSentence)},
        {"a:b", {"Sheet1", "Q1", "Data"}, std::string(excelengine::sheetNameSentence)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ViewStateWindow window(threeSheets());
        window.view->dialogs().setSheetNameDraft(c.typed);
        // Index 1 is "Q1", the name that changes in the first case.
        window.view->dialogs().setRenameSheetIndex(1);
        tavelle::pressPresentationButton(*window.view, WindowPresentation::renameSheet, 1);
        // The request is cleared even when the name is refused; the error then carries the
        // refusal.
        EXPECT_FALSE(window.view->dialogs().renameSheetIndex());
        EXPECT_EQ(window.sheetNames(), c.names);
        EXPECT_EQ(window.state().history().error().get(), c.error);
    }
    // Cancel renames nothing.
    ViewStateWindow window(threeSheets());
    // "Other" would be accepted, so unchanged names can only be due to Cancel.
    window.view->dialogs().setSheetNameDraft("Other");
    window.view->dialogs().setRenameSheetIndex(1);
    tavelle::pressPresentationButton(*window.view, WindowPresentation::renameSheet, 0);
    EXPECT_FALSE(window.view->dialogs().renameSheetIndex());
    EXPECT_EQ(window.sheetNames(), (std::vector<std::string>{"Sheet1", "Q1", "Data"}));
}

TEST(WindowDialogs, DeletionRemovesExactlyTheOneSheet) {
    ViewStateWindow window(threeSheets());
    // Taking the middle sheet shows that both neighbours survive and keep their order.
    window.view->dialogs().setDeleteSheetIndex(1);
    tavelle::pressPresentationButton(*window.view, WindowPresentation::deleteConfirmation, 0);
    EXPECT_FALSE(window.view->dialogs().deleteSheetIndex());
    EXPECT_EQ(window.sheetNames(), (std::vector<std::string>{"Sheet1", "Data"}));
    // In viewing mode the editor state ignores the edit; the dialog still closes.
    ViewStateWindow viewing(threeSheets(), "Book", /*editing=*/false);
    viewing.view->dialogs().setDeleteSheetIndex(0);
    // Calls the confirmation directly instead of pressing its button.
    tavelle::confirmSheetDeletion(*viewing.view);
    EXPECT_FALSE(viewing.view->dialogs().deleteSheetIndex());
    EXPECT_EQ(viewing.sheetNames().size(), 3u);
}

} // namespace
