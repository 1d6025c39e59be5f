#pragma once

#include "Tavelle/app/FormatInspector.h"
#include "Tavelle/panels/FormatChanges.h"
#include "ZedarIdev/styles/CellStyle.h"

#include <functional>

namespace tavelle {

class WorkbookViewState;

/// What the window hands the format inspector and does with its requests. The inputs are
/// recomputed from the window on every update, so the inspector built in the side panel and the
/// one in a sheet show the same thing. Main thread only.
namespace InspectorBinding {

/// The style the inspector shows for the window's scope: the focus column's own style for
/// columns and sheet, the focus row's for rows, else the workbook's Normal style (the default
/// style without one), and the workbook scope always Normal; the focused cell's effective style
/// for cells, text and page. For text with characters of the edited cell selected, the font of
/// the run in which the selection starts (runs counted in UTF-16 units) when it has one.
zedaridev::CellStyle inspectedStyle(WorkbookViewState &view);

/// The inspector's "apply" in editing mode. Text scope: restyles the selected characters of
/// the draft (not of a formula) and keeps the pending edit in step. Other scopes: commits the
/// draft (stopping if it stays), refuses more than 100,000 cells at the cells scope, then one
/// undoable edit of the selection at the scope, or of the default font at the workbook scope.
void applyFormat(WorkbookViewState &view, const StyleChange &change);

/// The shown sheet's print orientation as one undoable edit.
void setLandscape(WorkbookViewState &view, bool landscape);

/// The inspector's inputs as the window is now; `changed` runs after any request the
/// inspector makes, so the window can update.
FormatInspector::Inputs inspectorInputs(WorkbookViewState &view, std::function<void()> changed);

} // namespace InspectorBinding

} // namespace tavelle
