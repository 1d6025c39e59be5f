/*
 * Moves references through the XML of a workbook when rows or columns are inserted or deleted:
 * formulas, defined names, tables, comments, drawing anchors and the ranges, panes, breaks and
 * watches of the edited sheet. The walks that edit go depth first, enter a child only where it
 * holds a wanted element, and put it back only if an edit gave it a new identity, so unchanged
 * subtrees stay shared. A positive count inserts at the shift's index and a negative one deletes
 * there. collectChangedFormulaCells has to read the tree before shiftWorksheetPart rewrites its
 * formulas. A refused edit throws midway and may leave the tree partly shifted.
 */
#include "ExcelEngine/document/PartShifting.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/TimeZone.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::FormulaExpr;
using zedaridev::SheetFormat;
using Axis = FormulaExpr::Axis;

namespace {

// In SpreadsheetML, f holds a cell's formula, formula that of a conditional format, and formula1
// and formula2 the operands of a data validation. They are handled on worksheets other than the
// edited one too, since a formula there can refer to the edited sheet.
constexpr std::array<std::string_view, 4> worksheetFormulaNames = {"f", "formula", "formula1",
                                                                   "formula2"};
// Elements of the edited sheet whose ref, sqref and activeCell go through shiftRangeAttributes.
// shiftWorksheetPart uses the same list to decide where to walk, so a name added here is both
// reached and handled.
constexpr std::array<std::string_view, 10> rangeElementNames = {
    "dimension",     "mergeCell", "autoFilter",     "sortState",
    "sortCondition", "hyperlink", "dataValidation", "conditionalFormatting",
    "ignoredError",  "selection"};
// The range elements that mean nothing without a range and are removed with it. Of
// rangeElementNames, dimension and selection are left out: the first falls back to A1 and the
// second stays without its sqref.
constexpr std::array<std::string_view, 8> emptiedRangeElementNames = {"mergeCell",
                                                                      "hyperlink",
                                                                      "autoFilter",
                                                                      "sortState",
                                                                      "sortCondition",
                                                                      "dataValidation",
                                                                      "conditionalFormatting",
                                                                      "ignoredError"};
// Lists that may not be empty: when the edit takes their last entry, they go as well.
constexpr std::array<std::string_view, 5> nonEmptyLists = {
    "mergeCells", "hyperlinks", "dataValidations", "cellWatches", "webPublishItems"};
// The other elements the worksheet rules of the edited sheet look at.
constexpr std::array<std::string_view, 7> editedSheetElementNames = {
    "pane", "sheetView", "cellWatch", "webPublishItem", "colBreaks", "rowBreaks", "brk"};
// Matched by local name, so the prefixed f of a chart counts as well as the column formulas of a
// table.
constexpr std::array<std::string_view, 3> relatedFormulaNames = {"f", "calculatedColumnFormula",
                                                                 "totalsRowFormula"};
// Elements whose ref must survive the edit: shiftRelatedPartElement throws when the whole range is
// deleted, where the worksheet rules would drop the element.
constexpr std::array<std::string_view, 5> relatedPartRefElementNames = {
    "table", "autoFilter", "sortState", "sortCondition", "comment"};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N> &names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::int64_t axisLimit(Axis axis) {
    return axis == Axis::rows ? CellRef::rowLimit : CellRef::columnLimit;
}

// Returned by reference so that callers can write the moved position back into the cell and leave
// its other coordinate alone.
std::int64_t &axisPosition(CellRef &cell, Axis axis) {
    return axis == Axis::rows ? cell.row : cell.column;
}

// The position after the shift for a place that a deletion may not remove (a pane's or view's
// top-left cell, a drawing anchor): a position in the deleted band becomes the first one after
// the deletion, which has its number.
std::int64_t shiftedPlace(std::int64_t position, const AxisShift &shift) {
    // Deleting rows 3 to 5 is index 3 with count -3. Place 4 has no shifted index and becomes 3,
    // the number the former row 6 now carries; place 6 also gives 3, so two places can fall
    // together.
    return shiftedIndex(position, shift.count, shift.index).value_or(shift.index);
}

using detail::childHoldsElement;

std::string completeRangeRefusal(std::string_view partPath) {
    return "Deleting the complete range of a table or comment in " + std::string(partPath)
           + " requires removing its relationships; use Excel for that operation.";
}

// Multi-cell formulas: the ref moves unless the change cuts it, and a data table's input cells
// move with it; none when the whole range was deleted (the element then stays as it is).
void shiftMultiCellFormula(XMLPiece &element, const WorksheetShiftSite &site,
                           const AxisShift &shift) {
    const std::optional<std::string> kind = element.attribute("t");
    const std::optional<std::string> ref = element.attribute("ref");
    // Only array formulas and data tables are handled, and only with a ref; an ordinary or shared
    // formula has just its text moved, by shiftFormulaElement.
    if (!kind || (*kind != "array" && *kind != "dataTable") || !ref)
        return;
    const std::optional<std::string> moved =
        shiftMultiCellFormulaRef(*ref, site.sheetName, shift.axis, shift.count, shift.index);
    if (!moved)
        return;
    element.setAttribute("ref", *moved);
    for (const std::string_view input : {"r1", "r2"}) {
        const std::optional<std::string> text = element.attribute(input);
        if (!text)
            continue;
        std::optional<CellRef> cell = CellRef::parse(*text);
        const std::optional<std::int64_t> position =
            cell ? shiftedIndex(axisPosition(*cell, shift.axis), shift.count, shift.index)
                 : std::nullopt;
        // A data table cannot work without its input cell, so the edit is refused when that cell
        // is deleted, pushed off the sheet or not readable as a reference. An absent r1 or r2 is
        // no error and was skipped above.
        if (!position || *position > axisLimit(shift.axis))
            throw ExcelError::unsafeEdit(dataTableInputSentence(site.sheetName, *ref));
        axisPosition(*cell, shift.axis) = *position;
        element.setAttribute(input, cell->description());
    }
}

// Both ends of the dimension moved on an insertion and held to the sheet; false when its ref
// is no range, which the range rule then takes.
bool growDimension(XMLPiece &element, const AxisShift &shift) {
    const std::optional<std::string> ref = element.attribute("ref");
    const std::optional<CellRange> range = ref ? CellRange::parse(*ref) : std::nullopt;
    if (!range)
        return false;
    // The corners move separately, so an insertion inside the range stretches it: two rows
    // inserted at row 5 turn A1:D10 into A1:D12, as row 1 lies before the insertion and row 10
    // after it. A corner pushed past the last row or column stops there, so the dimension is never
    // lost to an insertion.
    CellRef first(range->minRow, range->minColumn);
    CellRef last(range->maxRow, range->maxColumn);
    for (CellRef *corner : {&first, &last}) {
        std::int64_t &position = axisPosition(*corner, shift.axis);
        position = std::min(
            shiftedIndex(position, shift.count, shift.index).value_or(axisLimit(shift.axis)),
            axisLimit(shift.axis));
    }
    element.setAttribute("ref", CellRange(first, last).description());
    return true;
}

// `ref` and `sqref` moved as range lists, then `activeCell`; emptied when every range of the
// element was deleted (a dimension then reads "A1").
ShiftOutcome shiftRangeAttributes(XMLPiece &element, const AxisShift &shift) {
    bool hadRange = false;
    bool lostRange = false;
    for (const std::string_view name : {"ref", "sqref"}) {
        const std::optional<std::string> text = element.attribute(name);
        if (!text)
            continue;
        hadRange = true;
        // The text may list several ranges. Those that survive are written back, and there is no
        // result only when none does.
        const std::optional<std::string> moved =
            shiftSqrefText(*text, shift.axis, shift.index, shift.count);
        if (moved) {
            element.setAttribute(name, *moved);
        } else if (element.localName() == "dimension") {
            element.setAttribute(name, "A1");
        } else {
            element.setAttribute(name, std::nullopt);
            lostRange = true;
        }
    }
    // An active cell that was deleted gives no result, and its attribute then keeps the old
    // address.
    if (const std::optional<std::string> active = element.attribute("activeCell"))
        if (const std::optional<std::string> moved =
                shiftRangeText(*active, shift.axis, shift.index, shift.count))
            element.setAttribute("activeCell", *moved);
    // Deleting rows 3 and 4 takes the sqref A3:A4 from a conditionalFormatting, which is then
    // emptied and removed by the walk. A selection with the same sqref loses the attribute but is
    // kept. An element that had no range to begin with is never reported as emptied.
    const bool emptied = hadRange && lostRange && !element.attribute("ref")
                         && !element.attribute("sqref")
                         && isOneOf(element.localName(), emptiedRangeElementNames);
    return emptied ? ShiftOutcome::emptied : ShiftOutcome::kept;
}

// A top-left cell that always stays on the sheet: a deleted position becomes the first after
// the band, and one pushed past the limit stops at it.
void shiftTopLeftCell(XMLPiece &element, const AxisShift &shift) {
    const std::optional<std::string> text = element.attribute("topLeftCell");
    std::optional<CellRef> cell = text ? CellRef::parse(*text) : std::nullopt;
    if (!cell)
        return;
    std::int64_t &position = axisPosition(*cell, shift.axis);
    position = std::min(shiftedPlace(position, shift), axisLimit(shift.axis));
    element.setAttribute("topLeftCell", cell->description());
}

// A pane carries two linked facts: the first visible cell of the scrolling part and the size of
// the frozen part. The second is a number of rows or columns only in the frozen states; in a plain
// split it is a distance on screen, so it must not be shifted.
void shiftPane(XMLPiece &pane, const AxisShift &shift) {
    shiftTopLeftCell(pane, shift);
    const std::optional<std::string> state = pane.attribute("state");
    if (!state || !state->starts_with("frozen"))
        return;
    const std::string_view splitName = shift.axis == Axis::columns ? "xSplit" : "ySplit";
    const std::optional<std::string> split = pane.attribute(splitName);
    const std::optional<double> value = split ? zedaridev::parseDouble(*split) : std::nullopt;
    // Written as a negated comparison so that NaN is refused too. Together with the upper bound
    // this keeps the conversion to an integer below within range.
    if (!value || !(*value >= 0) || *value > static_cast<double>(axisLimit(shift.axis)))
        return;
    // The frozen rows or columns end before the first scrolling one, which moves as a place.
    const auto frozen = static_cast<std::int64_t>(std::floor(*value));
    // With three frozen rows the first scrolling row is 4. Deleting rows 3 to 5 makes that place
    // 3, so two rows stay frozen. Deleting from row 1 through row 4 or beyond gives place 1 and a
    // split of 0.
    const std::int64_t moved = std::max<std::int64_t>(shiftedPlace(frozen + 1, shift) - 1, 0);
    pane.setAttribute(splitName, std::to_string(moved));
}

// Rebuilds the list of breaks and recounts it, because both count attributes must agree with the
// brk elements left. A break in the deleted band is dropped, one without a readable id is kept and
// counted, and children other than brk are kept in their order but not counted.
void shiftPageBreaks(XMLPiece &breaks, const AxisShift &shift) {
    std::vector<XMLPiece> kept;
    std::int64_t count = 0;
    std::int64_t manual = 0;
    for (XMLPiece &child : breaks.children()) {
        if (child.localName() == "brk") {
            if (const std::optional<std::int64_t> id =
                    detail::integerAttribute(child.opening(), "id")) {
                const std::optional<std::int64_t> moved =
                    shiftedIndex(*id, shift.count, shift.index);
                if (!moved)
                    continue;
                child.setAttribute("id", std::to_string(*moved));
            }
            ++count;
            if (child.attribute("man") == std::optional<std::string>("1"))
                ++manual;
        }
        kept.push_back(std::move(child));
    }
    breaks.setChildren(std::move(kept));
    breaks.setAttribute("count", std::to_string(count));
    breaks.setAttribute("manualBreakCount", std::to_string(manual));
}

// A watched cell moves with its cell; one deleted goes.
ShiftOutcome shiftCellWatch(XMLPiece &watch, const AxisShift &shift) {
    const std::optional<std::string> text = watch.attribute("r");
    std::optional<CellRef> cell = text ? CellRef::parse(*text) : std::nullopt;
    if (!cell)
        return ShiftOutcome::kept;
    std::int64_t &position = axisPosition(*cell, shift.axis);
    const std::optional<std::int64_t> moved = shiftedIndex(position, shift.count, shift.index);
    // Unlike a top-left cell, which stops at the limit, a watch pushed off the sheet is removed:
    // stopping it at the limit would make it watch another cell.
    if (!moved || *moved > axisLimit(shift.axis))
        return ShiftOutcome::emptied;
    position = *moved;
    watch.setAttribute("r", cell->description());
    return ShiftOutcome::kept;
}

// A web publishing item whose source is a range moves it; one whose range was deleted goes.
ShiftOutcome shiftWebPublishItem(XMLPiece &item, const AxisShift &shift) {
    const std::optional<std::string> source = item.attribute("sourceRef");
    if (!source || !CellRange::parse(*source))
        return ShiftOutcome::kept;
    const std::optional<std::string> moved =
        shiftRangeText(*source, shift.axis, shift.index, shift.count);
    if (!moved)
        return ShiftOutcome::emptied;
    item.setAttribute("sourceRef", *moved);
    return ShiftOutcome::kept;
}

// Removes the stored result of a formula cell and keeps its other children, the f among them. The
// children are set only when a v was found, so a cell without one is not cloned and the walk does
// not see it as changed.
void dropCachedValues(XMLPiece &cell) {
    std::vector<XMLPiece> kept;
    bool dropped = false;
    for (std::size_t i = 0; i < cell.childCount(); ++i) {
        if (detail::localNameOfOpening(cell.childOpening(i)) == "v") {
            dropped = true;
            continue;
        }
        kept.push_back(cell.child(i));
    }
    if (dropped)
        cell.setChildren(std::move(kept));
}

// Of the lists that may not be empty, these are the ones given a count attribute; the others are
// only checked for being empty.
bool countsChildren(std::string_view name) {
    return name == "mergeCells" || name == "dataValidations";
}

// Text and other content between the elements is left out, so a list holding only white space
// counts as empty. Reading the openings avoids building each child.
std::int64_t elementChildrenLeft(const XMLPiece &element) {
    std::int64_t count = 0;
    for (std::size_t i = 0; i < element.childCount(); ++i)
        if (detail::isElementText(element.childOpening(i)))
            ++count;
    return count;
}

// The walk behind shiftWorksheetPart. Recursion is bounded by the tree's nesting, which the
// XML parser limits.
template <typename Wanted>
ShiftOutcome shiftWorksheetTree(XMLPiece &piece, const WorksheetShiftSite &site,
                                const AxisShift &shift, const Wanted &wanted) {
    // The element is handled before its children. When its own range is gone the whole subtree
    // goes with it, and nothing below needs shifting.
    if (shiftWorksheetElement(piece, site, shift) == ShiftOutcome::emptied)
        return ShiftOutcome::emptied;
    // Removal waits until the loop is done, since taking a child out at once would move the
    // indexes of those after it. The positions were collected in ascending order and are removed
    // from the last one down, so each is still right when its turn comes.
    std::vector<std::size_t> emptied;
    for (std::size_t i = 0; i < piece.childCount(); ++i) {
        if (!detail::childHoldsElement(piece, i, wanted))
            continue;
        XMLPiece child = piece.child(i);
        // The copy shares the child until an edit clones it, which `identity` then tells.
        const XMLPiece read = child;
        if (shiftWorksheetTree(child, site, shift, wanted) == ShiftOutcome::emptied)
            emptied.push_back(i);
        else if (!child.identity(read))
            piece.setChild(i, std::move(child));
    }
    for (auto at = emptied.rbegin(); at != emptied.rend(); ++at)
        piece.removeChild(*at);
    // Only the lists are counted: a sheetData of a million rows is not.
    const std::string_view name = piece.localName();
    if (!isOneOf(name, nonEmptyLists))
        return ShiftOutcome::kept;
    const std::int64_t elements = elementChildrenLeft(piece);
    if (countsChildren(name)) {
        const std::string count = std::to_string(elements);
        if (piece.attribute("count") != std::optional(count))
            piece.setAttribute("count", count);
    }
    // A list goes only if this edit took something from it. With two merged cells, both deleted,
    // positions 1 and 0 are removed, no element is left, and the parent removes mergeCells in
    // turn; a list that was already empty stays as it was.
    return !emptied.empty() && elements == 0 ? ShiftOutcome::emptied : ShiftOutcome::kept;
}

// The same walk as shiftWorksheetTree without removals: the rules for related parts either change
// an element or throw.
template <typename Wanted>
void shiftRelatedTree(XMLPiece &piece, std::string_view partPath, bool related,
                      const AxisShift &shift, const Wanted &wanted) {
    shiftRelatedPartElement(piece, partPath, related, shift);
    for (std::size_t i = 0; i < piece.childCount(); ++i) {
        if (!detail::childHoldsElement(piece, i, wanted))
            continue;
        XMLPiece child = piece.child(i);
        const XMLPiece read = child;
        shiftRelatedTree(child, partPath, related, shift, wanted);
        if (!child.identity(read))
            piece.setChild(i, std::move(child));
    }
}

// Anchor markers hold 0-based indexes; the place they name moves as a place, so a deleted band
// under an anchor shrinks the picture instead of removing it.
void shiftAnchorMarker(XMLPiece &marker, const AxisShift &shift) {
    const std::string_view childName = shift.axis == Axis::rows ? "row" : "col";
    for (std::size_t i = 0; i < marker.childCount(); ++i) {
        if (detail::localNameOfOpening(marker.childOpening(i)) != childName)
            continue;
        XMLPiece child = marker.child(i);
        const std::optional<long long> value = zedaridev::parseInteger(child.text());
        if (!value)
            continue;
        // The marker is 0-based and shiftedPlace works on 1-based positions, hence the 1 added
        // before and taken off after. A row marker of 4 means row 5; deleting rows 3 to 6 gives
        // place 3 and so a marker of 2. The largest integer is passed through because adding 1 to
        // it would overflow.
        const std::int64_t moved =
            *value >= INT64_MAX ? *value
                                : std::max<std::int64_t>(shiftedPlace(*value + 1, shift) - 1, 0);
        child.expandSelfClosing();
        child.setChildren({XMLPiece::raw(std::to_string(moved))});
        marker.setChild(i, std::move(child));
    }
}

} // namespace

// Compares the formula before and after the shift as expressions, not as text. If they are equal
// the original text comes back character for character, so a formula the edit does not touch keeps
// its spelling and spacing; only a changed one is written out anew. Callers rely on this and take
// unequal text as the sign of a change.
std::string shiftedFormulaText(std::string_view text, const AxisShift &shift,
                               const std::optional<std::string> &defaultSheet) {
    FormulaExpr parsed;
    const FormulaExpr shifted =
        shiftedFormula(text, shift.axis, shift.count, shift.index, shift.deletedColumns,
                       shift.editedSheet, defaultSheet, &parsed);
    if (shifted == parsed)
        return std::string(text);
    return shifted.storedText(SheetFormat::xlsx);
}

// Replaces the formula text and returns true only if it changed. An element that holds other
// elements, or no text, is left alone; the latter is usual for the followers of a shared formula,
// whose f carries no text.
bool shiftFormulaElement(XMLPiece &element, const AxisShift &shift,
                         const std::optional<std::string> &defaultSheet) {
    if (detail::hasElementChildren(element))
        return false;
    const std::string text = element.text();
    if (text.empty())
        return false;
    const std::string shifted = shiftedFormulaText(text, shift, defaultSheet);
    if (shifted == text)
        return false;
    element.expandSelfClosing();
    // The text goes in as raw XML, so characters such as & and < in the new formula have to be
    // escaped first.
    element.setChildren({XMLPiece::raw(PreservingXML::escapeText(shifted))});
    return true;
}

// Gives the address of a cell whose formula text the shift changes and whose formula the evaluator
// supports. A cell with an unsupported formula is not reported, even if its references move, so
// its cached value stays in the file.
std::optional<std::string> collectChangedFormulaCell(const XMLPiece &cell,
                                                     FormulaEvaluator::Context &context,
                                                     std::int64_t sheetPosition,
                                                     const AxisShift &shift,
                                                     const std::string &sheetName) {
    std::optional<std::string> address = cell.attribute("r");
    if (!address)
        return std::nullopt;
    const std::optional<XMLPiece> formula = cell.firstElement("f");
    if (!formula || detail::hasElementChildren(*formula))
        return std::nullopt;
    const std::string text = formula->text();
    if (text.empty())
        return std::nullopt;
    const FormulaExpr parsed = zedaridev::FormulaParser::parseOrKeep(text, SheetFormat::xlsx);
    // Three answers are possible: yes, no, or undecided from the syntax alone. Only the last asks
    // the context, which takes the sheet position and a list of visited names that starts empty
    // for each cell.
    std::optional<bool> supported = FormulaEvaluator::supportFromSyntax(parsed);
    if (!supported) {
        std::vector<std::string> visited;
        supported = context.isSupported(parsed, sheetPosition, visited);
    }
    if (!*supported || shiftedFormulaText(text, shift, sheetName) == text)
        return std::nullopt;
    return address;
}

// Gathers the addresses for the changedFormulaCells of a WorksheetShiftSite. It reads the formulas
// as they are before the shift; run on a tree already shifted, it would apply the same shift a
// second time and report the wrong cells. One evaluator context serves the whole walk.
ChangedFormulaCells collectChangedFormulaCells(const XMLPiece &root,
                                               const zedaridev::Workbook &workbook,
                                               std::int64_t sheetPosition, const AxisShift &shift,
                                               const std::string &sheetName) {
    ChangedFormulaCells changed;
    FormulaEvaluator::Context context = FormulaEvaluator::Context::sharing(
        workbook, zedaridev::AbsoluteTime::now(), zedaridev::TimeZone::utc());
    const auto wanted = [](std::string_view name) { return name == "f"; };
    // Depth-first: a c inside a c is a cell of its own, as the walk over every element finds.
    const std::function<void(const XMLPiece &)> visit = [&](const XMLPiece &piece) {
        if (piece.localName() == "c")
            if (std::optional<std::string> address =
                    collectChangedFormulaCell(piece, context, sheetPosition, shift, sheetName))
                changed.insert(std::move(*address));
        for (std::size_t i = 0; i < piece.childCount(); ++i)
            if (detail::childHoldsElement(piece, i, wanted))
                visit(piece.child(i));
    };
    visit(root);
    return changed;
}

// Applies the rules for one element without looking at its children. Formula text and cached
// values are handled on whichever sheet is walked; apart from the filter columns, everything after
// the check of editedSheet concerns positions on the sheet itself. The result emptied asks the
// caller to remove the element.
ShiftOutcome shiftWorksheetElement(XMLPiece &element, const WorksheetShiftSite &site,
                                   const AxisShift &shift) {
    const std::string_view name = element.localName();
    // Has to come before the range rule further down, which rewrites the ref: here the autoFilter
    // still has the range it had before the shift.
    if (site.editedSheet && name == "autoFilter")
        shiftFilterColumns(element, shift.axis, shift.index, shift.count);
    if (isOneOf(name, worksheetFormulaNames))
        shiftFormulaElement(element, shift, site.sheetName);
    if (name == "c" && site.changedFormulaCells && !site.changedFormulaCells->empty()) {
        // The address is compared as it stands in this tree. This function never changes the r of
        // a cell, so it has to match the form collected earlier.
        const std::optional<std::string> address = element.attribute("r");
        if (address && site.changedFormulaCells->contains(*address))
            dropCachedValues(element);
    }
    if (!site.editedSheet)
        return ShiftOutcome::kept;
    if (name == "f") {
        shiftMultiCellFormula(element, site, shift);
        return ShiftOutcome::kept;
    }
    // On an insertion the dimension is stretched and held to the sheet. A deletion, or a ref that
    // cannot be read, falls through to the range rule.
    if (name == "dimension" && shift.count > 0 && growDimension(element, shift))
        return ShiftOutcome::kept;
    if (isOneOf(name, rangeElementNames))
        return shiftRangeAttributes(element, shift);
    if (name == "pane")
        shiftPane(element, shift);
    else if (name == "sheetView")
        shiftTopLeftCell(element, shift);
    else if (name == "cellWatch")
        return shiftCellWatch(element, shift);
    else if (name == "webPublishItem")
        return shiftWebPublishItem(element, shift);
    else if ((name == "colBreaks" && shift.axis == Axis::columns)
             || (name == "rowBreaks" && shift.axis == Axis::rows))
        shiftPageBreaks(element, shift);
    return ShiftOutcome::kept;
}

void shiftWorksheetPart(XMLPiece &root, const WorksheetShiftSite &site, const AxisShift &shift) {
    // Decides which branches are entered at all. An element given a new rule in
    // shiftWorksheetElement must be named here too, or it is reached only when it happens to
    // contain, or lie above, another wanted element.
    const auto wanted = [&](std::string_view name) {
        // A cell whose cached value goes holds an f, which brings the walk to it.
        if (isOneOf(name, worksheetFormulaNames))
            return true;
        return site.editedSheet
               && (isOneOf(name, rangeElementNames) || isOneOf(name, editedSheetElementNames));
    };
    shiftWorksheetTree(root, site, shift, wanted);
}

// The localSheetId is a 0-based position, so sheetNames must be in workbook order: with the names
// Data and Sum, a value of 1 gives Sum. A name without the attribute, or with one outside the
// list, has no default sheet. The negative check comes first because the cast would turn -1 into a
// huge number.
std::optional<std::string> definedNameSheet(const XMLPiece &definedName,
                                            const std::vector<std::string> &sheetNames) {
    const std::optional<std::int64_t> position =
        detail::integerAttribute(definedName.opening(), "localSheetId");
    if (!position || *position < 0 || static_cast<std::uint64_t>(*position) >= sheetNames.size())
        return std::nullopt;
    return sheetNames[static_cast<std::size_t>(*position)];
}

// Never returns. It stops the edit with a message naming the entry, since leaving the formula as
// it was could make the name point at the wrong cells.
void refuseUnreadableDefinedName(const XMLPiece &definedName) {
    throw ExcelError::unsafeEdit("The defined name "
                                 + definedName.attribute("name").value_or(std::string())
                                 + " has a formula this editor cannot read, so its references "
                                   "cannot be updated safely.");
}

void shiftDefinedName(XMLPiece &element, const std::vector<std::string> &sheetNames,
                      const AxisShift &shift) {
    if (element.localName() != "definedName")
        return;
    try {
        shiftFormulaElement(element, shift, definedNameSheet(element, sheetNames));
    } catch (const zedaridev::SheetError &) {
        // Only the error of the formula code is translated, so that the message tells which
        // defined name is at fault; other exceptions pass through unchanged.
        refuseUnreadableDefinedName(element);
    }
}

void shiftDefinedNames(XMLPiece &root, const std::vector<std::string> &sheetNames,
                       const AxisShift &shift) {
    const auto wanted = [](std::string_view name) { return name == "definedName"; };
    const std::function<void(XMLPiece &)> visit = [&](XMLPiece &piece) {
        shiftDefinedName(piece, sheetNames, shift);
        for (std::size_t i = 0; i < piece.childCount(); ++i) {
            if (!detail::childHoldsElement(piece, i, wanted))
                continue;
            XMLPiece child = piece.child(i);
            const XMLPiece read = child;
            visit(child);
            if (!child.identity(read))
                piece.setChild(i, std::move(child));
        }
    };
    visit(root);
}

// Replaces the tableColumn elements by the planned ones, which come first and in the given order.
// Other children follow them, and count covers the planned columns alone. The number is taken
// before the vector is moved from.
void shiftTableColumns(XMLPiece &tableColumns, std::vector<XMLPiece> planned) {
    tableColumns.expandSelfClosing();
    const std::size_t count = planned.size();
    std::vector<XMLPiece> children = std::move(planned);
    for (std::size_t i = 0; i < tableColumns.childCount(); ++i)
        if (detail::localNameOfOpening(tableColumns.childOpening(i)) != "tableColumn")
            children.push_back(tableColumns.child(i));
    tableColumns.setChildren(std::move(children));
    tableColumns.setAttribute("count", std::to_string(count));
}

void shiftRelatedPartElement(XMLPiece &element, std::string_view partPath, bool related,
                             const AxisShift &shift) {
    const std::string_view name = element.localName();
    // In a part of the edited sheet a reference without a sheet name means that sheet. Elsewhere,
    // as in a chart of another sheet, no sheet is assumed for it.
    const std::optional<std::string> defaultSheet =
        related ? std::optional(shift.editedSheet) : std::nullopt;
    // As on the worksheet, the filter columns are handled while ref still holds the old range; it
    // is rewritten further down.
    if (related && name == "autoFilter")
        shiftFilterColumns(element, shift.axis, shift.index, shift.count);
    if (isOneOf(name, relatedFormulaNames))
        shiftFormulaElement(element, shift, defaultSheet);
    if (!related)
        return;
    // A shape's text linked to a cell of its sheet follows the cell.
    if (const std::optional<std::string> link = element.attribute("textlink");
        link && !link->empty()) {
        const std::string moved = shiftedFormulaText(*link, shift, defaultSheet);
        if (moved != *link)
            element.setAttribute("textlink", moved);
    }
    if (isOneOf(name, relatedPartRefElementNames)) {
        if (const std::optional<std::string> ref = element.attribute("ref")) {
            const std::optional<std::string> moved =
                shiftRangeText(*ref, shift.axis, shift.index, shift.count);
            // A table or comment cannot simply lose its range, as other parts refer to it through
            // relationships that this walk does not edit. The whole edit is therefore refused.
            if (!moved)
                throw ExcelError::unsafeEdit(completeRangeRefusal(partPath));
            element.setAttribute("ref", *moved);
        }
    }
    if (name == "from" || name == "to")
        shiftAnchorMarker(element, shift);
}

// The path must be spelled exactly as in relatedPartPaths. A part not found there still has its
// formulas shifted, but its ranges, text links and anchors are left alone, since they do not
// belong to the edited sheet.
void shiftRelatedPart(XMLPiece &root, std::string_view partPath,
                      const std::set<std::string> &relatedPartPaths, const AxisShift &shift) {
    const bool related = relatedPartPaths.contains(std::string(partPath));
    const auto wanted = [&](std::string_view name) {
        if (isOneOf(name, relatedFormulaNames))
            return true;
        // A related part is small (a table, comments, a drawing) and every element of it may
        // carry a textlink.
        return related;
    };
    shiftRelatedTree(root, partPath, related, shift, wanted);
}

} // namespace excelengine
