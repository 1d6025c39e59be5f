#pragma once

#include "ExcelEngine/xml/XMLPiece.h"

#include <string>
#include <vector>

/// Tests that row and column shifts ask of a worksheet part and of the package.
namespace excelengine {

/// True when a shift may rewrite the `c` element directly because it holds no content: its
/// attributes are only "r", "s" and "t", a "t" reads exactly "n", and every child is blank
/// character data or a `v` without attributes whose text is blank.
bool isEmptyCellElement(const XMLPiece &cell);

/// True when the children of one `row` element are only such empty cells (a prefixed `x:c`
/// counts as `c`), with nothing but blank character data between them; a comment, other text or
/// any other element (an `extLst`) gives false. A row without children passes.
bool rowChildrenAreShiftableCells(const std::vector<XMLPiece> &children);

/// True when some part name, lower-cased, contains "vbaproject": the package holds macros.
bool hasVBAProjectPart(const std::vector<std::string> &partNames);

} // namespace excelengine
