#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <cstdint>
#include <vector>

namespace tavelle {

/// Fill Down copies the selection's first row into its other rows; Fill Right its first column
/// into its other columns.
enum class FillDirection { down, right };

/// The body of a Fill edit on the working copy `document`. Each target other than its own source
/// cell (the source row's cell for Fill Down, the source column's for Fill Right) takes its
/// source's contents and cell format, read from `shownSheet` and written to the sheet at
/// `sheetIndex`: an empty source empties the target; a text is written behind an apostrophe so
/// it stays text; a formula is moved by the offset from its source (`zedaridev::moveReferences`
/// with `ReferenceMove::fill`; its cached result is not copied); any other value is written as
/// the input text that reads back as the same value. A formula whose format is "@" is written
/// under "General", so it is stored as a formula, and then gets its "@" back.
///
/// Targets that take one source style are formatted together, one `setCellStyle` per rectangle
/// of them (a band of equally styled columns of a Fill Down, of rows of a Fill Right), so a
/// large fill adds one cell format per distinct source style, not one per cell; all contents go
/// in one `editCells` batch. Throws the first refusal of those operations; the caller discards
/// the copy then.
void fillCells(excelengine::ExcelDocument &document, const std::vector<zedaridev::CellRef> &targets,
               FillDirection direction, std::int64_t sourceRow, std::int64_t sourceColumn,
               const zedaridev::Sheet &shownSheet, std::int64_t sheetIndex);

} // namespace tavelle
