#pragma once

#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/panels/RowEditorFields.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavelle {

class EditorState;

/// The modal form that edits one row of a sheet as a column of text fields, twenty columns a
/// page, and sends every changed field in one list through `apply`. Drafts are kept across pages
/// and after a save, so a refused edit loses nothing; the caller closes the form when the edit
/// took effect. "Save Row" with nothing changed and "Cancel" close it without reporting.
///
/// Controls are found by object name: "previous-fields", "page-range", "next-fields",
/// "row-field-" and the cell's A1 address ("row-field-C12"), "cancel" and "save-row".
class RowEditor : public QDialog {
public:
    struct Inputs {
        /// The sheet as the window shows it (a temporary filter's display form included).
        zedaridev::Sheet sheet{std::string()};
        /// The columns to restrict the fields to; absent for every column of the span.
        std::optional<std::set<std::int64_t>> focusedColumns;
        /// 1-based.
        std::int64_t row = 1;
        /// Only its first and last columns are read.
        zedaridev::CellRange selection;
        /// The workbook's date system, for showing calculated values as their cells do.
        zedaridev::DateEpoch epoch;
        /// The calculated value of a cell of the sheet, none for an empty one.
        std::function<std::optional<zedaridev::CellValue>(zedaridev::CellRef)> value;
        /// The origin of the dynamic-array result covering a cell, none when no spill reaches it.
        std::function<std::optional<zedaridev::CellRef>(zedaridev::CellRef)> spillOrigin;
        /// Writes the changed cells' input texts in one edit.
        std::function<void(const std::vector<RowEditorFields::Change> &)> apply;
        /// Fields per page, at least 1.
        std::int64_t pageSize = 20;
    };

    explicit RowEditor(Inputs inputs, QWidget *parent = nullptr);
    ~RowEditor() override;

    /// The shown page, 0-based; first the page holding the selection's first column.
    std::int64_t page() const;
    const RowEditorFields::Drafts &drafts() const;

private:
    void showPage(std::int64_t page);
    void save();

    struct Parts;
    std::unique_ptr<Parts> d;
};

/// The form as a window shows it over its editor state, for the focused cell's row of the shown
/// sheet: flagged columns only under flag focus, values and spill origins from the window's
/// calculation, and "Save Row" writing through `performSetCellInputs`. An edit that took effect
/// turns `showRowEditor` off and closes the form; a refused one leaves its sentence in `error`
/// and the form open. Closing the form turns `showRowEditor` off. `state` must outlive the form.
std::unique_ptr<RowEditor> windowRowEditor(EditorState &state, WorkbookBinding file,
                                           QWidget *parent = nullptr);

} // namespace tavelle
