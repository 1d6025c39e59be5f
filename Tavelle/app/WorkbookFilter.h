#pragma once

#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/panels/FilterValueList.h"
#include "ZedarIdev/cells/CellRange.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavelle {

/// The temporary filter panel: for one column of a sheet's filter range, which displayed texts
/// stay shown. It reads cells only through `value` and reports only through `apply` (the
/// column and its kept texts, none when every text is kept) or `clear` (the sheet's whole
/// filter), each at most once and then closes; "Cancel" closes reporting nothing. It changes
/// neither the document nor the filter itself.
///
/// The column's value list is read once per column while the panel is open. Choosing another
/// column reloads the selection from the stored filter and clears the search, dropping toggles
/// not applied.
///
/// Controls by object name: "filter-column", "select-all-values", "deselect-all-values",
/// "search-values", "filter-values" (the list of toggles), "clear-filters", "apply-filter" and
/// "cancel".
class WorkbookFilter : public QDialog {
public:
    using Apply = std::function<void(std::int64_t column, std::optional<FilterSelection>)>;

    struct Inputs {
        /// Its first row is the header row; at least one column.
        zedaridev::CellRange range;
        /// The texts the sheet's temporary filter keeps by column; none without a filter.
        std::optional<FilterColumns> filter;
        /// The text a cell shows in the grid, "" for an empty cell.
        FilterValueList::CellText value;
        Apply apply;
        std::function<void()> clear;
        /// The column to start on; clamped into the range.
        std::int64_t column = 1;
    };

    explicit WorkbookFilter(Inputs inputs, QWidget *parent = nullptr);
    ~WorkbookFilter() override;

    std::int64_t column() const;
    const FilterSelection &selected() const;
    /// The texts of the toggles the search shows, in list order.
    std::vector<std::string> shownTexts() const;

    /// Switches to `column` of the range, as the column picker does.
    void chooseColumn(std::int64_t column);

private:
    void loadSelection();

    struct Parts;
    std::unique_ptr<Parts> d;
};

class EditorState;

/// The panel as a window shows it on its shown sheet: the sheet's filter range, its temporary
/// filter's kept texts, the focused column, and cell texts as the grid shows them. Apply sets
/// or removes the column's entry of the sheet's temporary filter (made over the panel's range
/// when the sheet has none, dropped when no column is left) and recomputes the filters; Clear
/// Filters drops the sheet's filter and raises `displayRevision`. Neither changes the document.
/// `state` and `file` must outlive the panel.
std::unique_ptr<WorkbookFilter> windowWorkbookFilter(EditorState &state, WorkbookBinding file,
                                                     QWidget *parent = nullptr);

} // namespace tavelle
