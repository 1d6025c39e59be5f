#pragma once

#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRef.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

/// Turning shared formulas of a worksheet part into ordinary ones. A shared group's master `c`
/// holds `<f t="shared" si="N" ref="...">text</f>`; every other member holds only
/// `<f t="shared" si="N"/>` and stands for the master's formula moved by its offset. An edit
/// that rewrites part of a group first gives the members it must keep their own formula text.
namespace excelengine {

/// Formula text (no leading "=") of each member of each group, by the group's "si".
using SharedFormulaGroups =
    std::unordered_map<std::string, std::map<zedaridev::CellRef, std::string>>;

/// Reads every shared formula of the tree in document order, or only the groups whose "si" is in
/// `filter` (an empty filter reads none): a cell counts when its first `f` has "t" exactly
/// "shared", an "si", and its "r" reads as an address. A member with formula text is a master
/// (a later master of the same "si" takes over for the members after it) and keeps its text as
/// read; a member without text gets the master's formula moved by its offset, relative
/// references moving and a reference moved off the sheet (or a range with such an end)
/// becoming "#REF!". Fails with `ExcelError::unsafeEdit` "The shared formula containing A2
/// could not be expanded safely." for a member before any master of its group or a master
/// whose text does not parse. Changes nothing.
SharedFormulaGroups
expandSharedFormulas(const XMLPiece &root,
                     const std::optional<std::unordered_set<std::string>> &filter);

/// Writes each listed text into the first `f` of the `c` elements (anywhere in the tree) whose
/// "r" reads as a listed cell, with `replaceSharedFormulaElement`. Cells without `f` and cells
/// not listed are left alone; cannot fail.
void editAllExpandSharedFormulas(XMLPiece &root,
                                 const std::map<zedaridev::CellRef, std::string> &formulas);

/// Makes the `f` element an ordinary formula holding `text`: its "t", "si" and "ref" go (other
/// attributes and bytes stay), a self-closing element is opened, and its children become the
/// escaped text.
void replaceSharedFormulaElement(XMLPiece &formula, std::string_view text);

} // namespace excelengine
