#pragma once

#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/panels/FormatInspectorState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tavelle {

/// The sheets, dialogs and menus a window shows apart from its panels: the details, the
/// picture and shape pickers, the grid's context menu, the settings and the filter; a sheet
/// being renamed or deleted; a copy being saved under a name; and what the format inspector
/// applies to. Plain values: the window reads them again on every update.
class DialogState {
public:
    /// `fileName` without extension, absent for an unsaved document.
    explicit DialogState(std::optional<std::string> fileName = std::nullopt)
        : m_fileName(std::move(fileName)) {}
    DialogState(const DialogState &) = delete;
    DialogState &operator=(const DialogState &) = delete;

    bool showDetails() const { return m_showDetails; }
    void setShowDetails(bool value) { m_showDetails = value; }
    bool showImageImporter() const { return m_showImageImporter; }
    void setShowImageImporter(bool value) { m_showImageImporter = value; }
    bool showShapePicker() const { return m_showShapePicker; }
    void setShowShapePicker(bool value) { m_showShapePicker = value; }
    bool showCellContextMenu() const { return m_showCellContextMenu; }
    void setShowCellContextMenu(bool value) { m_showCellContextMenu = value; }
    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool value) { m_showSettings = value; }
    bool showFilter() const { return m_showFilter; }
    void setShowFilter(bool value) { m_showFilter = value; }

    /// The sheet whose name is being edited, and the name typed so far.
    const std::optional<std::int64_t> &renameSheetIndex() const { return m_renameSheetIndex; }
    void setRenameSheetIndex(std::optional<std::int64_t> value) { m_renameSheetIndex = value; }
    const std::string &sheetNameDraft() const { return m_sheetNameDraft; }
    void setSheetNameDraft(std::string value) { m_sheetNameDraft = std::move(value); }
    /// The sheet whose deletion waits for confirmation.
    const std::optional<std::int64_t> &deleteSheetIndex() const { return m_deleteSheetIndex; }
    void setDeleteSheetIndex(std::optional<std::int64_t> value) { m_deleteSheetIndex = value; }

    /// The document's file name without extension, absent for an unsaved document.
    const std::optional<std::string> &fileName() const { return m_fileName; }
    /// The copy being saved, and the name of the last one saved.
    const std::optional<WorkbookFile> &exportedWorkbook() const { return m_exportedWorkbook; }
    void setExportedWorkbook(std::optional<WorkbookFile> value) {
        m_exportedWorkbook = std::move(value);
    }
    const std::optional<std::string> &savedWorkbookName() const { return m_savedWorkbookName; }
    void setSavedWorkbookName(std::optional<std::string> value) {
        m_savedWorkbookName = std::move(value);
    }
    /// Opens a saved copy in a window of its own, true when it opened; given by the application,
    /// empty until then.
    const std::function<bool(const std::string &path)> &openDocument() const {
        return m_openDocument;
    }
    void setOpenDocument(std::function<bool(const std::string &path)> value) {
        m_openDocument = std::move(value);
    }

    /// Set by a window whose close met the CSV question (a draft a CSV cannot keep): the
    /// question then offers Discard, and this runs once it is answered, with true when the
    /// close may go on (the edit discarded, or saved in its workbook copy) and false when it
    /// may not. Empty otherwise.
    const std::function<void(bool closes)> &conversionClose() const { return m_conversionClose; }
    void setConversionClose(std::function<void(bool closes)> value) {
        m_conversionClose = std::move(value);
    }

    /// Why the document opened for viewing only, until the window's notice of it is closed.
    const std::optional<std::string> &viewingNotice() const { return m_viewingNotice; }
    void setViewingNotice(std::optional<std::string> value) { m_viewingNotice = std::move(value); }

    InspectorScope inspectorScope() const { return m_inspectorScope; }
    void setInspectorScope(InspectorScope value) { m_inspectorScope = value; }

private:
    bool m_showDetails = false;
    bool m_showImageImporter = false;
    bool m_showShapePicker = false;
    bool m_showCellContextMenu = false;
    bool m_showSettings = false;
    bool m_showFilter = false;
    std::optional<std::int64_t> m_renameSheetIndex;
    std::string m_sheetNameDraft;
    std::optional<std::int64_t> m_deleteSheetIndex;
    std::optional<std::string> m_fileName;
    std::optional<WorkbookFile> m_exportedWorkbook;
    std::optional<std::string> m_savedWorkbookName;
    std::optional<std::string> m_viewingNotice;
    std::function<bool(const std::string &path)> m_openDocument;
    std::function<void(bool closes)> m_conversionClose;
    InspectorScope m_inspectorScope = InspectorScope::cells;
};

} // namespace tavelle
