/*
 * Rewrites parsed worksheet, workbook, chart and table trees so that cells and formulas follow a
 * moved block. Formula text goes through moveFormulaText; its callers differ in how they find
 * elements and which sheet they pass as host. Cells travel in a MovedCells list: takeMovedCells
 * rewrites and removes them, clearTargetCells empties the destination, placeMovedCells writes them
 * there. Clearing before taking would delete untaken cells where both areas overlap on one sheet.
 * Shared formula groups must be expanded before cells are taken, since a member may depend on the
 * text held by another cell.
 */
#include "ExcelEngine/document/CellMoveElements.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/PartShifting.h"
#include "ExcelEngine/document/SharedFormulaExpansion.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <utility>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::FormulaExpr;
using zedaridev::FormulaParser;
using zedaridev::SheetFormat;
using SheetView = std::optional<std::string_view>;

namespace {

// The input cells of a data-table formula, in the order they are checked.
constexpr std::array<std::string_view, 2> dataTableInputAttributes = {"r1", "r2"};

// Applies `edit` to each element in pre-order whose local name `acts` accepts (its own
// descendants are not searched), descending only into children that may hold an element
// `holds` accepts. Only the paths down to changed elements are copied. True when some edit
// returned true. Recursion is bounded by the nesting the XML parser allows.
template <typename Holds, typename Acts, typename Edit>
bool editMatchingElements(XMLPiece &piece, const Holds &holds, const Acts &acts, const Edit &edit) {
    // Tested before descending, so the root itself can match, and a match nested inside another
    // match is not visited separately.
    if (acts(piece.localName()))
        return edit(piece);
    bool changed = false;
    for (std::size_t i = 0; i < piece.childCount(); ++i) {
        // A cheap look at the child before it is parsed into a piece of its own; a subtree without
        // a wanted element costs no copy.
        if (!detail::childHoldsElement(piece, i, holds))
            continue;
        XMLPiece child = piece.child(i);
        // The copy shares the child until an edit clones it, which `identity` then tells.
        const XMLPiece read = child;
        // The recursive call stands left of `||` on purpose: with `changed` first,
        // short-circuiting would skip the remaining siblings after the first change.
        changed = editMatchingElements(child, holds, acts, edit) || changed;
        // Storing back depends on the piece having been cloned, not on what `edit` returned, so an
        // edit that reports false still has its changes kept.
        if (!child.identity(read))
            piece.setChild(i, std::move(child));
    }
    return changed;
}

// Rewrites the first `f` below `piece` (children in order, each depth first): none when there
// is none, else whether `rewrite` changed its text.
std::optional<bool> rewriteFirstFormula(XMLPiece &piece,
                                        const std::function<bool(XMLPiece &)> &rewrite) {
    for (std::size_t i = 0; i < piece.childCount(); ++i) {
        if (!detail::isElementText(piece.childOpening(i)))
            continue;
        XMLPiece child = piece.child(i);
        const XMLPiece read = child;
        // Three outcomes matter here: no value means no `f` was found and the search goes on,
        // while true and false both mean one was handled.
        const std::optional<bool> found = detail::localNameOfOpening(piece.childOpening(i)) == "f"
                                              ? std::optional(rewrite(child))
                                              : rewriteFirstFormula(child, rewrite);
        if (!child.identity(read))
            piece.setChild(i, std::move(child));
        // Ends the search even when the formula was left unchanged, so a second `f` is not
        // touched.
        if (found)
            return found;
    }
    return std::nullopt;
}

// A missing host gives false, so a formula without a sheet of its own does not count as lying in
// the moved block.
bool isMovedAreaSheet(SheetView sheet, const CellMove &move) {
    return sheet && isSameSheetName(*sheet, move.sourceSheet);
}

// Turns "$B$2:$B$4" into "B2:B4", the form passed on to the range parser.
std::string withoutDollars(std::string text) {
    std::erase(text, '$');
    return text;
}

// Removes from the rows of `sheetData` numbered within the area's rows the c elements whose
// "r" reads as a cell of the area, handing each to `taken` first, and drops those rows'
// "spans" (the cells they list change).
template <typename Taken>
void removeCellsOfArea(XMLPiece &sheetData, const CellRange &area, const Taken &taken) {
    std::size_t first = 0;
    std::int64_t stopPast = 0;
    // Rows found by their keys can be searched for the first and stopped at the last.
    const WorksheetKeys keys(sheetData);
    // The shortcut needs ascending, regular keys, or a row in the area could lie outside the
    // searched stretch. The bounds on the area keep its rows within what a key can represent,
    // which also makes the narrowing cast below lossless. Otherwise the loop scans the children
    // from index 0 to the end.
    const bool byKey = sheetData.childKeying() && keys.ascending() && !keys.irregular()
                       && area.minRow >= 1 && area.maxRow <= largestRowKey;
    if (byKey) {
        first = sheetData.keyedInsertionIndex(static_cast<std::uint32_t>(area.minRow));
        stopPast = area.maxRow;
    }
    for (std::size_t i = first; i < sheetData.childCount(); ++i) {
        // For an area of rows 5 to 7, the rows keyed 5, 6 and 7 are visited and the first key
        // above 7 ends the loop.
        if (byKey && sheetData.childKey(i) > stopPast)
            break;
        const std::string_view opening = sheetData.childOpening(i);
        if (detail::localNameOfOpening(opening) != "row")
            continue;
        const std::optional<std::int64_t> number = detail::integerAttribute(opening, "r");
        if (!number || *number < area.minRow || *number > area.maxRow)
            continue;
        // This is a working copy of the row; its edits reach the sheet through the setChild at the
        // end of the loop body.
        XMLPiece row = sheetData.child(i);
        // Runs backwards so that removing child j leaves the indexes still to be visited
        // unchanged. It also fixes the order in which `taken` sees the cells, which the handling
        // of duplicate addresses relies on.
        for (std::size_t j = row.childCount(); j-- > 0;) {
            const std::optional<CellRef> cell = detail::cellOfCellOpening(row.childOpening(j));
            if (!cell || !area.contains(cell->row, cell->column))
                continue;
            // The cell has to be handed over before removeChild, while index j still refers to it.
            taken(row.child(j), *cell);
            row.removeChild(j);
        }
        if (row.attributeRange("spans"))
            row.setAttribute("spans", std::nullopt);
        sheetData.setChild(i, std::move(row));
    }
}

} // namespace

bool moveFormulaText(XMLPiece &element, SheetView host, SheetView newHost, const CellMove &move) {
    const std::string text = element.text();
    if (text.empty())
        return false;
    const FormulaExpr tree = FormulaParser::parse(text, SheetFormat::xlsx);
    const FormulaExpr moved = moveFormulaReferences(tree, host, move, newHost);
    // The node test is the quick way out when the move returned the same tree; the comparison
    // catches a rebuilt but equal one. Neither case needs the formula printed.
    if (moved.isSameNode(tree) || moved == tree)
        return false;
    const std::string stored = moved.storedText(SheetFormat::xlsx);
    if (stored == text)
        return false;
    element.expandSelfClosing();
    // The text was read unescaped, so it must be escaped again: A3&B3 is stored as A3&amp;B3.
    // Whatever children the element had are replaced by this one piece.
    element.setChildren({XMLPiece::raw(PreservingXML::escapeText(stored))});
    return true;
}

bool moveFormulaElement(XMLPiece &formula, SheetView host, SheetView newHost,
                        const CellMove &move) {
    // `changed` covers the text alone. A new "ref", "r1" or "r2" does not set it, so
    // moveCellElement keeps the cached value in that case.
    const bool changed = moveFormulaText(formula, host, newHost, move);
    const std::optional<std::string> kind = formula.attribute("t");
    if (kind && (*kind == "array" || *kind == "dataTable") && isMovedAreaSheet(host, move))
        if (const std::optional<std::string> ref = formula.attribute("ref"))
            if (const std::optional<CellRange> range = CellRange::parse(withoutDollars(*ref));
                range && move.source.contains(*range)) {
                CellRange shifted = *range;
                shifted.shift(move.rows, move.columns);
                formula.setAttribute("ref", shifted.description());
            }
    for (const std::string_view name : dataTableInputAttributes) {
        const std::optional<std::string> value = formula.attribute(name);
        if (!value)
            continue;
        const std::optional<CellRef> cell = CellRef::parse(*value);
        if (!cell)
            continue;
        // The input cell is classified as a one-cell range against the formula's current sheet,
        // not the one it is moving to. With a move of 3 rows and 1 column, "B2" inside the block
        // becomes "C5".
        switch (move.classify(CellRange(*cell), host)) {
        case CellMovePlacement::moved:
            formula.setAttribute(name, cell->offset(move.rows, move.columns).description());
            break;
        case CellMovePlacement::overwritten:
            // By now the text, "ref" and "r1" may already have been rewritten on this element, so
            // the tree must be discarded when this is thrown.
            throw ExcelError::unsafeEdit("Moving cells would split the array or data-table "
                                         "formula at "
                                         + *value + ".");
        case CellMovePlacement::untouched:
            break;
        }
    }
    return changed;
}

void moveCellElement(XMLPiece &cell, SheetView host, SheetView newHost, const CellMove &move) {
    const std::optional<bool> changed = rewriteFirstFormula(
        cell, [&](XMLPiece &formula) { return moveFormulaElement(formula, host, newHost, move); });
    // Leaves the cached value alone both when the cell has no formula and when its formula text
    // stayed the same.
    if (!changed || !*changed)
        return;
    for (std::size_t i = cell.childCount(); i-- > 0;)
        if (detail::localNameOfOpening(cell.childOpening(i)) == "v")
            cell.removeChild(i);
}

namespace {

bool isRuleFormulaName(std::string_view name) {
    return std::find(ruleFormulaElementNames.begin(), ruleFormulaElementNames.end(), name)
           != ruleFormulaElementNames.end();
}

} // namespace

// The sheet serves as host and new host because these formulas stay where they are; cells that
// change place are rewritten in takeMovedCells instead.
void moveRuleFormulaElements(XMLPiece &element, std::string_view sheet, const CellMove &move) {
    const std::string_view name = element.localName();
    if (name == "c")
        moveCellElement(element, sheet, sheet, move);
    else if (isRuleFormulaName(name) && !detail::hasElementChildren(element))
        moveFormulaText(element, sheet, sheet, move);
}

// Run this while the taken cells are out of the tree. A cell that takeMovedCells has rewritten
// could have its references shifted a second time if it passed through here as well.
void editAllMoveFormulas(XMLPiece &root, std::string_view sheet, const CellMove &move) {
    editMatchingElements(
        root, [](std::string_view name) { return name == "f" || isRuleFormulaName(name); },
        [](std::string_view name) { return name == "c" || isRuleFormulaName(name); },
        [&](XMLPiece &element) {
            moveRuleFormulaElements(element, sheet, move);
            // The result is unused here; edited elements are still stored back because their
            // identity changed.
            return false;
        });
}

void takeMovedCells(XMLPiece &sheetData, const CellMove &move, MovedCells &moved) {
    removeCellsOfArea(sheetData, move.source, [&](XMLPiece cell, const CellRef &address) {
        // The formula is read as standing on the source sheet and written for the target sheet, so
        // this must happen before the cell is placed.
        moveCellElement(cell, move.sourceSheet, move.targetSheet, move);
        // With a move of 3 rows and 1 column, the cell at B2 gets the address C5.
        const CellRef target = address.offset(move.rows, move.columns);
        cell.setAttribute("r", target.description());
        // The cells are taken last to first; of two that read as one address the later one
        // wins, as it does when the sheet is read (placeMovedCells keeps the first taken).
        moved.emplace_back(target, std::move(cell));
    });
}

void clearTargetCells(XMLPiece &sheetData, const CellRange &target) {
    // Shares the removal used for taking cells, with a callback that discards what it is given.
    removeCellsOfArea(sheetData, target, [](const XMLPiece &, const CellRef &) {});
}

void placeMovedCells(XMLPiece &sheetData, MovedCells &moved) {
    // Ordered by row and column, the first taken of one address first; the rows come out of
    // the order already grouped, and the writer finds each cell by a search of the order.
    const auto byAddress = [](const MovedCells::value_type &a, const MovedCells::value_type &b) {
        return a.first < b.first;
    };
    // Stability is required: equal addresses keep the order in which they were taken, and the
    // following unique keeps the first of them.
    std::stable_sort(moved.begin(), moved.end(), byAddress);
    moved.erase(std::unique(moved.begin(), moved.end(),
                            [](const auto &a, const auto &b) { return a.first == b.first; }),
                moved.end());
    RowGrouping grouping;
    for (const auto &[target, cell] : moved) {
        // Since the list is sorted, a cell belongs either to the last row group or to a new one
        // after it, which makes the end hint correct. C5, D5 and C6 give row 5 with C5 and D5,
        // then row 6 with C6.
        if (grouping.empty() || grouping.rbegin()->first != target.row)
            grouping.emplace_hint(grouping.end(), target.row, std::vector<CellRef>());
        grouping.rbegin()->second.push_back(target);
    }
    writeEditedCellsIntoRows(
        sheetData,
        [&](XMLPiece &cell, std::int64_t row, std::int64_t column) {
            const CellRef address(row, column);
            // Binary search works because `moved` is still in the order sorted above and its
            // addresses are not altered while cells are written.
            const auto found =
                std::lower_bound(moved.begin(), moved.end(), address,
                                 [](const MovedCells::value_type &entry, const CellRef &key) {
                                     return entry.first < key;
                                 });
            assert(found != moved.end() && found->first == address
                   && "the cell writer is driven by the moved cells' addresses");
            // Replaces the writer's cell outright, attributes included. Only the element is moved
            // out; the address beside it stays valid for later searches.
            cell = std::move(found->second);
        },
        grouping);
    // The remaining entries hold moved-from elements, so they are dropped rather than left for the
    // caller.
    moved.clear();
}

// A group must be written out once its members stop following one pattern. Suppose D1:D3 share a
// formula reading A1, A2 and A3, and A2 alone moves to F2: D1 is unaffected, D2 now reads F2, and
// the loop stops there with true.
bool sharedFormulaGroupNeedsExpansion(const std::map<CellRef, std::string> &group,
                                      std::size_t sheetIndex, std::size_t sourceSheetIndex,
                                      std::size_t targetSheetIndex, const CellMove &move,
                                      const std::vector<std::string> &sheetNames) {
    assert(sheetIndex < sheetNames.size() && "the group's sheet is one of the workbook's");
    const std::string_view sheet = sheetNames[sheetIndex];
    const CellRange target = move.target();
    for (const auto &[cell, text] : group) {
        // The position tests come before parsing, so a member inside either area settles the
        // matter without its text being read.
        if (sheetIndex == sourceSheetIndex && move.source.contains(cell.row, cell.column))
            return true;
        if (sheetIndex == targetSheetIndex && target.contains(cell.row, cell.column))
            return true;
        const FormulaExpr tree = FormulaParser::parse(text, SheetFormat::xlsx);
        const FormulaExpr moved = moveFormulaReferences(tree, sheet, move, sheet);
        // Uses the same measure as moveFormulaText: a changed tree that prints the same text is no
        // reason to expand.
        if (!(moved == tree) && moved.storedText(SheetFormat::xlsx) != text)
            return true;
    }
    return false;
}

void expandSharedFormulasForMove(XMLPiece &root, std::size_t sheetIndex,
                                 std::size_t sourceSheetIndex, std::size_t targetSheetIndex,
                                 const CellMove &move, const std::vector<std::string> &sheetNames) {
    std::map<CellRef, std::string> expanded;
    // Groups are judged one by one from the still unedited tree, and the members of the affected
    // ones are collected for a single rewriting pass.
    for (const auto &entry : expandSharedFormulas(root, std::nullopt))
        if (sharedFormulaGroupNeedsExpansion(entry.second, sheetIndex, sourceSheetIndex,
                                             targetSheetIndex, move, sheetNames))
            expanded.insert(entry.second.begin(), entry.second.end());
    // With nothing to expand the tree is not edited.
    if (!expanded.empty())
        editAllExpandSharedFormulas(root, expanded);
}

void moveDefinedNames(XMLPiece &root, const std::vector<std::string> &sheetNames,
                      const CellMove &move) {
    const auto isDefinedName = [](std::string_view name) { return name == "definedName"; };
    editMatchingElements(root, isDefinedName, isDefinedName, [&](XMLPiece &element) {
        const std::optional<std::string> sheet = definedNameSheet(element, sheetNames);
        // The view points into `sheet`, which therefore has to live until moveFormulaText returns.
        const SheetView scope = sheet ? SheetView(*sheet) : std::nullopt;
        return moveFormulaText(element, scope, scope, move);
    });
}

bool moveCellFormulaElements(XMLPiece &root, const CellMove &move) {
    const auto isFormula = [](std::string_view name) {
        return std::find(formulaElementNames.begin(), formulaElementNames.end(), name)
               != formulaElementNames.end();
    };
    // One predicate serves for both searching and acting, since the matched element itself holds
    // the formula text.
    return editMatchingElements(root, isFormula, isFormula, [&](XMLPiece &element) {
        return moveFormulaText(element, std::nullopt, std::nullopt, move);
    });
}

namespace {

std::vector<std::string> partPathsIn(const std::vector<std::string> &partNames,
                                     std::string_view folder) {
    std::vector<std::string> paths;
    // The folder may occur anywhere in the name: "/xl/tables/table1.xml" passes for "/tables/".
    // The test looks at names alone, so another .xml part in that folder passes too.
    for (const std::string &name : partNames)
        if (name.find(folder) != std::string::npos && name.ends_with(".xml")
            && name.find("/_rels/") == std::string::npos)
            paths.push_back(name);
    return paths;
}

// The number a marker's first child of that local name holds.
std::optional<long long> markerNumber(const XMLPiece &marker, std::string_view name) {
    for (std::size_t i = 0; i < marker.childCount(); ++i)
        if (detail::localNameOfOpening(marker.childOpening(i)) == name)
            return zedaridev::parseInteger(marker.child(i).text());
    return std::nullopt;
}

} // namespace

std::vector<std::string> tablePartPaths(const std::vector<std::string> &partNames) {
    return partPathsIn(partNames, "/tables/");
}

std::vector<std::string> chartPartPaths(const std::vector<std::string> &partNames) {
    return partPathsIn(partNames, "/charts/");
}

std::optional<CellRef> anchorMarkerCell(std::string_view markerName, const XMLPiece &anchor) {
    for (std::size_t i = 0; i < anchor.childCount(); ++i) {
        if (detail::localNameOfOpening(anchor.childOpening(i)) != markerName)
            continue;
        const XMLPiece marker = anchor.child(i);
        const std::optional<long long> column = markerNumber(marker, "col");
        const std::optional<long long> row = markerNumber(marker, "row");
        // The first marker of the requested name is final; an incomplete one gives no cell instead
        // of continuing to the next.
        if (!column || !row)
            return std::nullopt;
        // Markers count from 0; the sum saturates instead of overflowing.
        return CellRef(*row, *column).offset(1, 1);
    }
    return std::nullopt;
}

} // namespace excelengine
