#pragma once

#include "ExcelEngine/document/CellMove.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The steps of a cell move over the parsed parts of the package: the block's `c` elements
/// leave the source sheet's rows and are placed whole on the target sheet, every formula of the
/// worksheets, the defined names and the chart and table parts follows the move
/// (`moveFormulaReferences`), and the shared-formula groups that must be written out first are
/// chosen. A formula text is written back only when the moved formula prints differently, so
/// what the move does not touch keeps its bytes, entity references included. Element names
/// match by local name, so prefixed parts work alike. Formula texts the parser rejects fail the
/// step with the parser's `SheetError`; the caller works on a copy of the document.
namespace excelengine {

/// The complete `c` elements a move takes, each with the target address it lands on, in the
/// order they were taken; `placeMovedCells` orders them by row and column in one sort.
using MovedCells = std::vector<std::pair<zedaridev::CellRef, XMLPiece>>;

/// The local names of the elements of chart and table parts whose text is a formula.
inline constexpr std::array<std::string_view, 3> formulaElementNames = {
    "f", "calculatedColumnFormula", "totalsRowFormula"};

/// Rewrites an element's formula text for the move, with `host` and `newHost` as
/// `moveFormulaReferences` takes them. An empty text is not parsed. The text is replaced (a
/// self-closing element opened, its children made one escaped text) only when the moved
/// formula's stored text differs from it; the start tag stays byte for byte. True when it was
/// replaced.
bool moveFormulaText(XMLPiece &element, std::optional<std::string_view> host,
                     std::optional<std::string_view> newHost, const CellMove &move);

/// Rewrites one `f` element: its text (`moveFormulaText`); the "ref" of an array or data-table
/// formula lying inside the block on the source sheet, which moves with it (written without
/// "$"); and the data-table input cells "r1" and "r2" (whatever "t" says): one in the block is
/// moved, one in the overwritten area refuses the move with `ExcelError::unsafeEdit` "Moving
/// cells would split the array or data-table formula at E5.". True when the text changed.
bool moveFormulaElement(XMLPiece &formula, std::optional<std::string_view> host,
                        std::optional<std::string_view> newHost, const CellMove &move);

/// Rewrites the first `f` below a `c` element (children in order, each depth first) with
/// `moveFormulaElement`; when its text changed, the cell's `v` children go (the cached value
/// no longer holds). The cell's attributes, "t" included, stay as written.
void moveCellElement(XMLPiece &cell, std::optional<std::string_view> host,
                     std::optional<std::string_view> newHost, const CellMove &move);

/// The local names of the elements of conditional formats and validations whose text is a
/// formula.
inline constexpr std::array<std::string_view, 3> ruleFormulaElementNames = {"formula", "formula1",
                                                                            "formula2"};

/// The formula-bearing elements of a worksheet that stay on `sheet`, with `sheet` as host and
/// new host: a `c` goes to `moveCellElement`, a rule formula (`ruleFormulaElementNames`) to
/// `moveFormulaText`. A rule formula element holding elements rather than text (an extension's
/// wrapped formula) is left alone, as is every other element.
void moveRuleFormulaElements(XMLPiece &element, std::string_view sheet, const CellMove &move);

/// `moveRuleFormulaElements` over a worksheet tree, in document order. Children whose text holds
/// no `f` or rule formula are passed over unread, and only the paths down to changed elements
/// are copied.
void editAllMoveFormulas(XMLPiece &root, std::string_view sheet, const CellMove &move);

/// Takes the block's cells out of the source sheet's `sheetData`: in each `row` whose integer
/// "r" lies in the block's rows, every `c` whose "r" reads as a cell of the block (whatever row
/// the row element says) is rewritten with `moveCellElement` (source sheet as host, target sheet
/// as new host), given "r" = its target address and appended to `moved` (a row's cells last
/// to first). Every such row loses "spans", even when no cell left it; emptied rows stay. Rows
/// and cells without a usable "r" stay in place.
void takeMovedCells(XMLPiece &sheetData, const CellMove &move, MovedCells &moved);

/// Removes from the target sheet's `sheetData` the `c` elements whose "r" reads as a cell of
/// `target`, and the "spans" of every row whose integer "r" lies in its rows.
void clearTargetCells(XMLPiece &sheetData, const zedaridev::CellRange &target);

/// Puts every moved cell in place in the target sheet's `sheetData`, rows and cells created in
/// order where missing (`writeEditedCellsIntoRows`), and empties `moved`. Of several cells
/// taken for one address, the one taken first lands (the last of a row, as the reader keeps).
void placeMovedCells(XMLPiece &sheetData, MovedCells &moved);

/// Whether one shared-formula group of the sheet at `sheetIndex` (each member cell with its
/// own formula text) must be written out as ordinary formulas before the move: a member lies in
/// the block on the source sheet or in the target area on the target sheet, or the move
/// changes some member's formula text. Stops at the first member that decides.
bool sharedFormulaGroupNeedsExpansion(const std::map<zedaridev::CellRef, std::string> &group,
                                      std::size_t sheetIndex, std::size_t sourceSheetIndex,
                                      std::size_t targetSheetIndex, const CellMove &move,
                                      const std::vector<std::string> &sheetNames);

/// Writes out the shared-formula groups of one worksheet tree that the move reaches
/// (`sharedFormulaGroupNeedsExpansion`): each member of such a group gets its own formula text,
/// and the other groups stay shared. Fails as `expandSharedFormulas` does, and with the parser's
/// error for a member text it cannot read.
void expandSharedFormulasForMove(XMLPiece &root, std::size_t sheetIndex,
                                 std::size_t sourceSheetIndex, std::size_t targetSheetIndex,
                                 const CellMove &move, const std::vector<std::string> &sheetNames);

/// Moves the formula of every `definedName` of the workbook part: a name scoped by a valid
/// "localSheetId" means that sheet for its unqualified references, any other is moved as a
/// workbook-wide name. Names the move does not change, and empty ones, keep their bytes.
void moveDefinedNames(XMLPiece &root, const std::vector<std::string> &sheetNames,
                      const CellMove &move);

/// Moves the formulas of a chart or table part: every element named in `formulaElementNames`,
/// with no host sheet (only qualified references can follow). True when some text changed, so
/// that an unchanged part need not be stored again.
bool moveCellFormulaElements(XMLPiece &root, const CellMove &move);

/// The table parts among the package's part names, in their order: names holding "/tables/"
/// and ending in ".xml", relationship parts ("/_rels/") left out. Case-sensitive.
std::vector<std::string> tablePartPaths(const std::vector<std::string> &partNames);

/// The chart parts among the part names, by the same rule with "/charts/".
std::vector<std::string> chartPartPaths(const std::vector<std::string> &partNames);

/// The cell of a drawing anchor's marker ("from" or "to"): its first `col` and `row` children
/// read as integers, which count from 0. None when the marker, either child or its number is
/// missing; no bound applies.
std::optional<zedaridev::CellRef> anchorMarkerCell(std::string_view markerName,
                                                   const XMLPiece &anchor);

} // namespace excelengine
