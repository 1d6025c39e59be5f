#pragma once

#include "ExcelEngine/xml/XMLPiece.h"

#include <string>
#include <vector>

/// The edits behind dropping a package's calculation chain and asking for a full calculation
/// on the next open (`ExcelDocument::removeCalculationChain`). Each works on one element of a
/// parsed part, held in place, and changes nothing else of the part.
namespace excelengine {

/// Gives the workbook element a `calcPr` child when it has none (an empty element with the
/// workbook's prefix, placed before the first child that the schema puts after it, else last),
/// then sets fullCalcOnLoad="1" and forceFullCalc="1" on the first calcPr below the workbook
/// element, keeping its other attributes (calcId too) as written. True when a calcPr was
/// edited.
bool ensureCalcPr(XMLPiece &workbook);

/// Removes every child of a Relationships element whose decoded "Type" ends with "/calcChain"
/// (case-sensitive); the "Target" is not looked at, and all other children keep their order.
void dropCalcChainRelationships(XMLPiece &relationships);

/// Removes every child of a Types element whose decoded "PartName", without its leading "/"
/// characters, is exactly one of `partNames`; a child without PartName (a Default, a text
/// piece) always stays.
void removeContentTypeOverrides(XMLPiece &types, const std::vector<std::string> &partNames);

} // namespace excelengine
