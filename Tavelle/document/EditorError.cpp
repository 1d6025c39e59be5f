/*
 * Turns each refusal case into its fixed English sentence and, when the error is constructed,
 * passes that sentence as a key to the main localization bundle. The result is stored, so a later
 * change of language leaves an existing error's text as it was.
 */
#include "Tavelle/document/EditorError.h"

#include "Tavelle/document/LocalizedDiagnostic.h"

namespace tavelle {

EditorError::EditorError(Case errorCase)
    : m_case(errorCase)
    , m_description(LocalizationBundle::main().lookup(message(errorCase))) {}

// Returns string literals, so the pointer stays valid for the whole run and nobody frees it.
// Rewording a sentence also changes its translation key.
const char *EditorError::message(Case errorCase) noexcept {
    switch (errorCase) {
    case Case::macroFormat:
        return "Keep this workbook in XLSM format to preserve its macros.";
    case Case::wrongFormat:
        return "Save this workbook in its original XLSX format.";
    case Case::selectionTooLarge:
        // The figure is plain text, not taken from a constant, so a different limit means editing
        // this sentence too.
        return "Select up to 100,000 cells for this operation.";
    case Case::invalidAddress:
        return "Enter an Excel cell or range, such as B4 or A1:D10.";
    case Case::clipboardMalformed:
        return "The clipboard contains an incomplete quoted cell.";
    case Case::clipboardAxisMismatch:
        // Adjacent literals join into one key; the space before the break is part of it.
        return "Select matching rows or columns and leave flag focus before inserting clipboard "
               "contents.";
    case Case::pictureRendering:
        return "The picture could not be drawn for readers without SVG support.";
    case Case::unsupportedSVG:
        return "Ombrel cannot draw this SVG because it uses text, embedded images, filters or "
               "other unsupported features.";
    case Case::csvFormat:
        return "Save this file in its original CSV format.";
    case Case::moveInFocus:
        return "Leave flag focus before moving cells.";
    case Case::moveInsertNeedsAxis:
        return "Select whole rows or columns before choosing Move to insert them elsewhere.";
    case Case::moveInsertOtherSheet:
        return "Moved rows or columns can be inserted only on their own sheet. Use Paste to move "
               "them to another sheet.";
    case Case::moveRowsNeedColumnA:
        return "To move whole rows, select whole rows or a cell in column A.";
    case Case::moveColumnsNeedRowOne:
        return "To move whole columns, select whole columns or a cell in row 1.";
    case Case::moveSizeMismatch:
        return "Select one cell, or a range the same size as the moved cells.";
    }
    // Reached only by a value outside the enumerators, such as 15 cast to Case, since they run
    // from 0 to 14.
    return "";
}

} // namespace tavelle
