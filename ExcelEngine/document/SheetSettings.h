#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>
#include <optional>

/// The in-place steps of the sheet-level edits of a worksheet part: frozen panes on the first
/// `sheetView`, the print orientation on `pageSetup` and the highest outline level on
/// `sheetFormatPr`. New elements carry the prefix of the worksheet element, list their
/// attributes by name and go where the schema puts them.
namespace excelengine {

/// Rewrites the worksheet element for frozen panes: gives it a `sheetViews` (one `sheetView`
/// with workbookViewId "0") when it has none, placed after its leading `sheetPr` and
/// `dimension` children; then removes every `pane` and `selection` of its first `sheetView`
/// and, for a cell other than A1, inserts a frozen `pane` as that view's first child (rows
/// above and columns left of `cell` frozen). No cell, or A1, leaves the view without a pane.
/// A `sheetViews` without any `sheetView` stays as it is.
void writeFrozenPanes(XMLPiece &worksheet, const std::optional<zedaridev::CellRef> &cell);

/// Sets `orientation` on the `pageSetup` element to "landscape" or "portrait", replaced where
/// it stands or added last; its other attributes stay.
void setPageSetupOrientation(XMLPiece &pageSetup, bool landscape);

/// The tree edit of `ExcelDocument::outlineAxes` on a worksheet part's root, for a block in
/// ascending order already checked against the limits; `sheet` is the model of the sheet
/// before the edit and gives the current levels and the summary position. Rows are found by
/// key, so an edit of k rows costs O(k log n). Fails with `ExcelError::invalidPackage` "The
/// worksheet has no sheetData element." for rows of a part without one, with the tree partly
/// changed; callers work on a copy.
void writeOutline(XMLPiece &root, const zedaridev::Sheet &sheet, std::int64_t first,
                  std::int64_t last, bool columns, ExcelDocument::OutlineAction action);

/// Gives the worksheet element a `pageSetup` when it has none: an empty one before its first
/// child among headerFooter, rowBreaks, colBreaks, drawing, legacyDrawing and extLst, or last;
/// then sets its orientation.
void writePageOrientation(XMLPiece &worksheet, bool landscape);

/// Sets `outlineLevelCol` (columns) or `outlineLevelRow` (rows) of `sheetFormatPr` to the
/// level in decimal, replaced where it stands or added last.
void setOutlineLevelAttribute(XMLPiece &sheetFormatPr, bool columns, std::int64_t level);

/// The highest `outlineLevel` that reads as a decimal integer on the row elements (or, with
/// `columns`, the col elements) anywhere in the tree but inside another row or col; 0 when none
/// has one. Reads start tags only, so the cells of a row are never visited.
std::int64_t highestOutlineLevel(const XMLPiece &root, bool columns);

} // namespace excelengine
