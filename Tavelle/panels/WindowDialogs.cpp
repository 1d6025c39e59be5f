/*
 * Drives a workbook window's dialogs from state: activePresentation picks one, presentationContent
 * words it, pressPresentationButton acts on the answer and hidePresentation clears what showed it.
 * A press comes before its hide, so the clearing there must tolerate state that is already gone.
 * The longest path belongs to a CSV edit: the question leads to a converted copy, the copy to the
 * save panel, and finishWorkbookExport to opening the file or resuming a close. A close waiting on
 * that path is held as a callback, which is taken out before it runs and so answers once.
 */
#include "Tavelle/panels/WindowDialogs.h"

#include "ExcelEngine/document/SheetEdit.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/Scheduler.h"

#include <exception>

namespace tavelle {

namespace {

// The English text is itself the lookup key, so rewording a literal in a dialog also changes the
// entry asked of the bundle.
std::string dialogText(std::string_view text) {
    return LocalizationBundle::main().lookup(text);
}

/// Ends the close that met the CSV question, if one did: on `closes` the draft the CSV could not
/// keep goes (discarded, or saved in the workbook copy), so that the close meets it no more.
void finishConversionClose(WorkbookViewState &view, bool closes) {
    // Copied out and cleared before the call at the end, so a second pass finds no callback and
    // returns. Discard relies on this: the press answers the close with true, and the hide that
    // follows would otherwise answer it again with false.
    const std::function<void(bool)> finish = view.dialogs().conversionClose();
    if (!finish)
        return;
    view.dialogs().setConversionClose({});
    // The draft has to be gone before the callback runs, because the close resumes inside it. With
    // `closes` false the draft is left as it was.
    if (closes) {
        view.state().cellDraft().setEditing(false);
        syncPendingEdit(view.state(), view.file());
    }
    finish(closes);
}

/// The ".xlsx" copy's name placed into the notice's one localizable sentence.
std::string savedCopyMessage(const std::string &name) {
    std::string message = dialogText("Open %@ from the file browser to keep editing it.");
    // Only the first %@ is replaced: "Budget.xlsx" gives "Open Budget.xlsx from the file browser
    // to keep editing it." A translation without the placeholder is shown unchanged.
    if (const auto at = message.find("%@"); at != std::string::npos)
        message.replace(at, 2, name);
    return message;
}

} // namespace

std::optional<WindowPresentation> activePresentation(const WorkbookViewState &view) {
    const EditorState &state = view.state();
    // An error met while the sheet list is open is held back, not dropped: it stays in the history
    // and comes up here once the list closes.
    if (state.history().error().peek() && !state.panels().showSheets().peek())
        return WindowPresentation::editError;
    if (view.dialogs().viewingNotice())
        return WindowPresentation::viewingNotice;
    // The waiting edit stays set throughout the export, so the copy must be ruled out here;
    // otherwise the question would keep the exporter below it from showing.
    if (state.history().csvConversion().peek() && !view.dialogs().exportedWorkbook())
        return WindowPresentation::csvQuestion;
    if (view.dialogs().exportedWorkbook())
        return WindowPresentation::exporter;
    if (view.dialogs().savedWorkbookName())
        return WindowPresentation::savedCopyNotice;
    if (view.dialogs().renameSheetIndex())
        return WindowPresentation::renameSheet;
    if (view.dialogs().deleteSheetIndex())
        return WindowPresentation::deleteConfirmation;
    return std::nullopt;
}

PresentationContent presentationContent(const WorkbookViewState &view,
                                        WindowPresentation presentation) {
    using Kind = PresentationContent::Kind;
    PresentationContent content;
    switch (presentation) {
    case WindowPresentation::editError:
        // The fallbacks in this switch let the content be built even when the state behind it has
        // just been cleared and the optional is empty.
        content.title = view.state().history().errorTitle().peek().value_or(
            dialogText("Unable to Complete the Edit"));
        content.message =
            localizedDiagnostic(view.state().history().error().peek().value_or(std::string()));
        content.details = view.state().history().errorDetails().peek().value_or(std::string());
        content.buttons = {{dialogText("OK"), ButtonRole::none}};
        break;
    case WindowPresentation::viewingNotice: {
        const std::string reason[] = {view.dialogs().viewingNotice().value_or(std::string())};
        content.title = dialogText("Opened for Viewing");
        content.message =
            fillPlaceholders(dialogText("This workbook opens for viewing only. %1"), reason);
        content.buttons = {{dialogText("OK"), ButtonRole::none}};
        break;
    }
    case WindowPresentation::csvQuestion:
        content.title = dialogText("Save as an Excel Workbook?");
        content.message = dialogText(
            "CSV keeps only the text of one sheet. To keep this change, save the file as "
            "an Excel workbook (.xlsx). The CSV file stays as it is.");
        // pressPresentationButton goes by position: Save, Cancel normally, but Save, Discard,
        // Cancel when a close is waiting. Index 1 therefore has two meanings, and a change of
        // order here needs the same change there.
        content.buttons = {{dialogText("Save as Excel Workbook…"), ButtonRole::none},
                           {dialogText("Cancel"), ButtonRole::cancel}};
        // Asked as the window closes: the change may also be left unsaved.
        if (view.dialogs().conversionClose())
            content.buttons.insert(content.buttons.begin() + 1,
                                   {dialogText("Discard"), ButtonRole::destructive});
        break;
    case WindowPresentation::exporter:
        content.kind = Kind::exporter;
        content.proposedFileName = exportFileName(view);
        break;
    case WindowPresentation::savedCopyNotice:
        content.title = dialogText("Saved as an Excel Workbook");
        content.message =
            savedCopyMessage(view.dialogs().savedWorkbookName().value_or(std::string()));
        content.buttons = {{dialogText("OK"), ButtonRole::none}};
        break;
    case WindowPresentation::renameSheet:
        content.title = dialogText("Rename Sheet");
        content.fieldPlaceholder = dialogText("Sheet Name");
        content.buttons = {{dialogText("Cancel"), ButtonRole::cancel},
                           {dialogText("Rename"), ButtonRole::none}};
        break;
    case WindowPresentation::deleteConfirmation:
        content.kind = Kind::confirmation;
        content.title = dialogText("Delete selected sheets?");
        content.buttons = {{dialogText("Delete Sheets"), ButtonRole::destructive}};
        break;
    }
    return content;
}

void pressPresentationButton(WorkbookViewState &view, WindowPresentation presentation,
                             std::size_t index) {
    EditorState &state = view.state();
    switch (presentation) {
    case WindowPresentation::editError:
        state.history().setError(std::nullopt);
        break;
    case WindowPresentation::viewingNotice:
        view.dialogs().setViewingNotice(std::nullopt);
        break;
    case WindowPresentation::csvQuestion:
        if (index == 0) {
            // After a successful conversion the edit and the copy are both set, and the following
            // hide leaves them to the exporter. After a failure the edit is already cleared and
            // the close answered.
            saveConvertedWorkbook(view);
        } else {
            state.history().setCsvConversion(std::nullopt);
            // With a close waiting, index 1 is Discard and passes true, while index 2, Cancel,
            // passes false. With none waiting, index 1 is Cancel and the call returns at once for
            // want of a callback.
            finishConversionClose(view, /*closes=*/index == 1 && view.dialogs().conversionClose());
        }
        break;
    case WindowPresentation::exporter:
        break;
    case WindowPresentation::savedCopyNotice:
        view.dialogs().setSavedWorkbookName(std::nullopt);
        break;
    case WindowPresentation::renameSheet:
        // Cancel is index 0 in this dialog, so Rename is index 1.
        if (index == 1)
            commitSheetRename(view);
        else
            view.dialogs().setRenameSheetIndex(std::nullopt);
        break;
    case WindowPresentation::deleteConfirmation:
        confirmSheetDeletion(view);
        break;
    }
}

void hidePresentation(WorkbookViewState &view, WindowPresentation presentation) {
    EditorState &state = view.state();
    switch (presentation) {
    case WindowPresentation::editError:
        if (state.history().error().peek())
            state.history().setError(std::nullopt);
        break;
    case WindowPresentation::csvQuestion:
        // A copy being present means the question closed because the export began, so neither the
        // edit nor the close may be touched. Otherwise the edit is dropped and a waiting close is
        // told not to go on; after Discard or Cancel both are already settled.
        if (!view.dialogs().exportedWorkbook()) {
            if (state.history().csvConversion().peek())
                state.history().setCsvConversion(std::nullopt);
            finishConversionClose(view, /*closes=*/false);
        }
        break;
    // finishWorkbookExport empties `exportedWorkbook`, so it must run before this hide. In the
    // reverse order a finished export would count as cancelled: the waiting close would get false,
    // and the file would then be opened instead of the close going on.
    case WindowPresentation::exporter:
        // Cancelled: the panel finished without a result.
        if (view.dialogs().exportedWorkbook()) {
            view.dialogs().setExportedWorkbook(std::nullopt);
            state.history().setCsvConversion(std::nullopt);
            finishConversionClose(view, /*closes=*/false);
        }
        break;
    case WindowPresentation::viewingNotice:
        view.dialogs().setViewingNotice(std::nullopt);
        break;
    case WindowPresentation::savedCopyNotice:
        view.dialogs().setSavedWorkbookName(std::nullopt);
        break;
    case WindowPresentation::renameSheet:
        view.dialogs().setRenameSheetIndex(std::nullopt);
        break;
    case WindowPresentation::deleteConfirmation:
        view.dialogs().setDeleteSheetIndex(std::nullopt);
        break;
    }
}

void saveConvertedWorkbook(WorkbookViewState &view) {
    EditorState &state = view.state();
    const auto &waiting = state.history().csvConversion().peek();
    if (!waiting)
        return;
    try {
        excelengine::ExcelDocument converted = waiting->convertedToXLSX();
        // Storing the copy is what moves the window from the question to the exporter, since
        // activePresentation tests this field for both.
        view.dialogs().setExportedWorkbook(
            WorkbookFile{std::move(converted), std::nullopt, /*wasReadFromFile=*/false});
    } catch (const std::exception &failure) {
        // The edit goes so that the question does not return after the error, and a waiting close
        // gets false.
        state.history().setCsvConversion(std::nullopt);
        state.history().setError(localizedErrorSentence(failure));
        finishConversionClose(view, /*closes=*/false);
    }
}

std::string exportFileName(const WorkbookViewState &view) {
    if (view.dialogs().fileName())
        return proposedFileName(*view.dialogs().fileName(), WorkbookContentType::xlsx);
    // The converted copy is preferred while it exists, else the window's own document serves. A
    // workbook without sheets proposes a name from "Sheet1".
    const auto &source = view.dialogs().exportedWorkbook()
                             ? view.dialogs().exportedWorkbook()->document
                             : view.file().get().document;
    const auto &sheets = source.workbook().sheets;
    return proposedFileName(sheets.size() > 0 ? sheets[0].name : std::string("Sheet1"),
                            WorkbookContentType::xlsx);
}

void finishWorkbookExport(WorkbookViewState &view, const ExportResult &result) {
    EditorState &state = view.state();
    // Both fields go before the outcome is examined, so on each path the exporter's hide finds no
    // copy and does nothing more.
    view.dialogs().setExportedWorkbook(std::nullopt);
    state.history().setCsvConversion(std::nullopt);
    if (const auto *failure = std::get_if<std::string>(&result)) {
        state.history().setError(*failure);
        finishConversionClose(view, /*closes=*/false);
        return;
    }
    // A close answered with the copy goes on: the copy is where the user chose, and the window
    // is going, so no other opens.
    if (view.dialogs().conversionClose()) {
        finishConversionClose(view, /*closes=*/true);
        return;
    }
    // The path is copied out of `result` and into the task, because the caller's result may be
    // gone when the scheduler runs it. The view is held by reference and has to outlive the task.
    const std::filesystem::path file = std::get<std::filesystem::path>(result);
    if (state.caches().scheduler())
        state.caches().scheduler()->post([&view, file] { openExportedWorkbook(view, file); });
    else
        openExportedWorkbook(view, file);
}

void openExportedWorkbook(WorkbookViewState &view, const std::filesystem::path &file) {
    bool opened = false;
    try {
        // An unset `openDocument`, a false answer and a standard exception all end in the notice,
        // which gets just the last path component: /Reports/Budget.xlsx is named as Budget.xlsx.
        opened = view.dialogs().openDocument() && view.dialogs().openDocument()(file.string());
    } catch (const std::exception &) {
        opened = false;
    }
    if (!opened)
        view.dialogs().setSavedWorkbookName(file.filename().string());
}

void commitSheetRename(WorkbookViewState &view) {
    // Must run before hidePresentation, which clears the index; without an index nothing is
    // renamed.
    if (const auto position = view.dialogs().renameSheetIndex())
        applySheetEdit(view.state(), view.file(),
                       excelengine::SheetEdit::rename(*position, view.dialogs().sheetNameDraft()));
    view.dialogs().setRenameSheetIndex(std::nullopt);
}

void confirmSheetDeletion(WorkbookViewState &view) {
    // Clearing the index afterwards also guards against a repeated call, which would otherwise
    // delete whichever sheet had moved into this position.
    if (const auto position = view.dialogs().deleteSheetIndex())
        applySheetEdit(view.state(), view.file(), excelengine::SheetEdit::remove({*position}));
    view.dialogs().setDeleteSheetIndex(std::nullopt);
}

} // namespace tavelle
