#pragma once

#include "Tavelle/state/CellMeasure.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <optional>
#include <string>

/// What a window derives from its record about the sheet it shows: the sheet as stored, its
/// flagged lines, the focused cell's style and text, and the room a cell's text takes.
namespace tavelle {

class WorkbookViewState;

/// The index of the shown sheet: `sheetIndex`, or the last sheet's index past the end.
std::int64_t shownSheetIndex(const WorkbookViewState &view);
/// The shown sheet as the document stores it, without the editor state's temporary filter and
/// view-only sizes.
const zedaridev::Sheet &storedSheet(const WorkbookViewState &view);

/// The flagged rows (columns) of the shown sheet under flag focus; none without flag focus or
/// when the sheet has none flagged.
std::optional<FlagSet> flaggedRows(const WorkbookViewState &view);
std::optional<FlagSet> flaggedColumns(const WorkbookViewState &view);

/// The focused cell's own style, else its row's, else its column's, else the workbook's normal
/// style (built-in 0 or named "Normal"), else the default.
zedaridev::CellStyle focusedCellStyle(const WorkbookViewState &view);
/// The focused cell's calculated value under the style's number format.
std::string focusedDisplayText(const WorkbookViewState &view);

/// A cell's text as the grid shows it: the draft while the cell is edited; while formulas are
/// shown, the formula its value comes from (`excelengine::shownFormula`), else its input; else
/// the formatted value; in the style's font (a scheme font through the theme), stacked for
/// rotation 255.
CellMeasure::CellText cellText(const WorkbookViewState &view, std::int64_t row, std::int64_t column,
                               const zedaridev::Cell &cell);
/// The room that text takes, in unscaled sheet points, turned as the rotation says.
zedaridev::Size cellTextSize(const WorkbookViewState &view, std::int64_t row, std::int64_t column,
                             const zedaridev::Cell &cell, std::optional<double> wrapWidth);

} // namespace tavelle
