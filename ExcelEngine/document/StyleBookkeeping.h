#pragma once

#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/styles/CellStyle.h"

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zedaridev {
class Cell;
class Sheet;
class Workbook;
} // namespace zedaridev

/// What the formatting and content edits share to find, for a cell about to get a new style,
/// the style it starts from and the cell format (an index into the styles part's `cellXfs`)
/// that a new cell format is derived from. Attribute values are entity-decoded and read as
/// decimal integers with an optional sign; anything else counts as absent.
namespace excelengine {

/// Fails with `ExcelError::invalidInput` when the style cannot be written: a font size that is
/// not finite or outside (0, 409], a number format of more than 255 UTF-16 units or with a
/// control character other than tab, line feed and carriage return ("Font size must be between
/// 0 and 409 points; number formats must be valid text of at most 255 characters."), or a text
/// rotation outside 0...180 other than 255 ("Cell text rotation must be between 0 and 180, or
/// 255 for vertical text.").
void validateCellStyle(const zedaridev::CellStyle &style);

/// The style of the workbook's first named style with built-in id 0 or named exactly "Normal";
/// the default cell style when there is none.
zedaridev::CellStyle normalStyle(const zedaridev::Workbook &workbook);

/// The style a cell starts from: the model cell's when the part gives the cell an "s"; else the
/// row's style; else the column's; else the model cell's own custom style; else `unstyled`
/// (the document's `unstyledCellStyle()`).
zedaridev::CellStyle
startingStyle(std::int64_t row, std::int64_t column, const zedaridev::Sheet &sheet,
              const zedaridev::CellStyle &unstyled,
              const std::unordered_map<zedaridev::CellRef, std::int64_t> &cellStyles);
/// The same, told whether the part gives the cell an "s"; the style returned is the sheet's or
/// `unstyled` itself, valid while they are unchanged.
const zedaridev::CellStyle &startingStyle(std::int64_t row, std::int64_t column,
                                          const zedaridev::Sheet &sheet,
                                          const zedaridev::CellStyle &unstyled, bool hasOwnIndex);
/// The same, given the cell the sheet's primary table stores at the address (null for none),
/// for a caller that has already looked it up.
const zedaridev::CellStyle &startingStyle(std::int64_t row, std::int64_t column,
                                          const zedaridev::Sheet &sheet,
                                          const zedaridev::CellStyle &unstyled, bool hasOwnIndex,
                                          const zedaridev::Cell *stored);

/// The cell format a new one for the cell derives from: the cell's own "s", else its row's,
/// else its column's, else 0.
std::int64_t baseStyleIndex(std::int64_t row, std::int64_t column, const StyleIndexScan &scan);

} // namespace excelengine
