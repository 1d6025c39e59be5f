#pragma once

#include "Tavelle/state/WorkbookViewState.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavelle {

/// The questions, notices and file panels a workbook window presents, in the order the window
/// stacks them: each is driven by one piece of window or editor state and clears that state
/// however it is closed.
enum class WindowPresentation {
    /// "Unable to Complete the Edit": while `error` is set and the sheet list is not shown.
    editError,
    /// "Opened for Viewing": while `viewingNotice` is set.
    viewingNotice,
    /// "Save as an Excel Workbook?": while a CSV edit waits in `csvConversion` and no export
    /// has started; asked as the window closes (`conversionClose`), it also offers Discard.
    csvQuestion,
    /// The save panel for the converted copy, while `exportedWorkbook` is set.
    exporter,
    /// "Saved as an Excel Workbook", while `savedWorkbookName` is set.
    savedCopyNotice,
    /// "Rename Sheet", while `renameSheetIndex` is set.
    renameSheet,
    /// "Delete selected sheets?", while `deleteSheetIndex` is set.
    deleteConfirmation,
};

/// What a button does when its dialog answers: the platform's cancel action, a destructive
/// action, or an ordinary one.
enum class ButtonRole { none, cancel, destructive };

struct PresentationButton {
    std::string title;
    ButtonRole role = ButtonRole::none;
    friend bool operator==(const PresentationButton &, const PresentationButton &) = default;
};

/// A presentation's texts and buttons, in the user's language. A confirmation dialog gets the
/// platform's own cancel action beside its buttons; the Rename Sheet alert holds one text field.
struct PresentationContent {
    enum class Kind { alert, confirmation, exporter };
    Kind kind = Kind::alert;
    std::string title;
    std::string message;
    std::vector<PresentationButton> buttons;
    /// The placeholder of the alert's text field; none when it has no field.
    std::optional<std::string> fieldPlaceholder;
    /// The exporter's proposed file name.
    std::string proposedFileName;
    /// Technical detail behind the alert's "Show Details" button; empty when there is none.
    std::string details;
};

/// The first presentation of the stack whose condition holds now, none when nothing is shown.
std::optional<WindowPresentation> activePresentation(const WorkbookViewState &view);

/// The content of `presentation` as it shows now.
PresentationContent presentationContent(const WorkbookViewState &view,
                                        WindowPresentation presentation);

/// Runs the action of the presentation's button at `index` (in `buttons` order); then the
/// presentation hides, so its clearing follows with `hidePresentation`.
void pressPresentationButton(WorkbookViewState &view, WindowPresentation presentation,
                             std::size_t index);

/// The presentation closed, by a button, by the platform or because its panel finished: clears
/// the state that showed it. The CSV question keeps the converted edit while an export it
/// started is under way.
void hidePresentation(WorkbookViewState &view, WindowPresentation presentation);

/// "Save as Excel Workbook…": converts the edit waiting in `csvConversion` to an XLSX document
/// for the exporter; a failed conversion drops the edit and sets `error`.
void saveConvertedWorkbook(WorkbookViewState &view);

/// The name the exporter proposes: the window's file name, else the first sheet's name, with
/// ".xlsx".
std::string exportFileName(const WorkbookViewState &view);

/// The exporter's outcome: the written file, or the sentence of its failure.
using ExportResult = std::variant<std::filesystem::path, std::string>;

/// Ends the export: both the converted copy and the waiting edit go; a failure sets `error`,
/// a written file is opened in a window of its own on the next turn of the state's scheduler
/// (at once without one), unless the export answered a close, which then goes on instead.
void finishWorkbookExport(WorkbookViewState &view, const ExportResult &result);

/// Opens the written workbook through the window's `openDocument`. When it cannot be opened,
/// the saved-copy notice names the file, so the user knows where the copy went.
void openExportedWorkbook(WorkbookViewState &view, const std::filesystem::path &file);

/// "Rename": renames the sheet at `renameSheetIndex` to `sheetNameDraft` exactly as typed, as
/// one undoable edit, then clears `renameSheetIndex` whatever the outcome.
void commitSheetRename(WorkbookViewState &view);

/// "Delete Sheets": deletes just the sheet at `deleteSheetIndex`, then clears it.
void confirmSheetDeletion(WorkbookViewState &view);

} // namespace tavelle
