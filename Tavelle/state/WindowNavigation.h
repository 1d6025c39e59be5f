#pragma once

#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>

/// A window's moves between cells and sheets that end an edit first.
namespace tavelle {

class WorkbookViewState;

/// Commits the draft (nothing more when refused), ends flag focus for a cell outside the flagged
/// lines, selects the cell and gives the grid the keys.
void selectCell(WorkbookViewState &view, zedaridev::CellRef cell, bool extending);
/// Points the formula being typed into the sheet at `index` when its caret takes a reference
/// (the draft then goes on in the formula bar); otherwise commits the draft and shows that
/// sheet. False when the commit was refused.
bool switchSheet(WorkbookViewState &view, std::int64_t index);

} // namespace tavelle
