/*
 * Decides what a cell move does to everything on a sheet that is tied to a range, and rewrites it.
 * `placeMovedRange` sorts a range into carried, dropped, split or kept; the merged range,
 * hyperlink and "sqref" decisions act on that verdict, and `moveWorksheetRanges` runs them through
 * the list filters. Drawing anchors follow a separate path: they shift only when both corners lie
 * in the source, and the formulas in their text links are rewritten either way. A range or anchor
 * that cannot be moved raises an unsafe edit error, which leaves the edits already made in place.
 */
#include "ExcelEngine/document/CellMoveRanges.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/CellMoveElements.h"
#include "ExcelEngine/document/CellMoveLists.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;

namespace {

// Dollar signs are taken out before parsing, so "$A$1:$B$2" reads as A1:B2.
std::optional<CellRange> movedRangeOfText(std::string text) {
    std::erase(text, '$');
    return CellRange::parse(text);
}

// The range an item's "ref" reads as; none when it has none or it is no range.
std::optional<CellRange> itemRange(const XMLPiece &item) {
    const std::optional<std::string> ref = item.attribute("ref");
    return ref ? movedRangeOfText(*ref) : std::nullopt;
}

// Works on its own copy. The sheet is cleared because the result is written into attributes of a
// sheet's own elements, where only the cells are named.
CellRange shiftedRange(CellRange range, const CellMove &move) {
    range.sheet.reset();
    range.shift(move.rows, move.columns);
    return range;
}

bool isSqrefSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// The order of the tests matters. Moving A1:B2 down one row on a sheet makes the target A2:B3.
// A2:B2 lies in both and is carried, because the source is asked first; A3:B3 is overwritten and
// dropped; A2:A3 lies in the target but half in the source, so it is split; D1 is kept.
MovedRangeVerdict placeMovedRange(const CellRange &range, bool onSource, bool onTarget,
                                  const CellMove &move) {
    const CellRange target = move.target();
    if (onSource && move.source.contains(range))
        return MovedRangeVerdict::carried;
    if (onTarget && target.contains(range))
        return onSource && !range.isDisjoint(move.source) ? MovedRangeVerdict::split
                                                          : MovedRangeVerdict::dropped;
    // The range sticks out of the source or target area it touches, so neither moving nor dropping
    // it whole would be right.
    if ((onSource && !range.isDisjoint(move.source)) || (onTarget && !range.isDisjoint(target)))
        return MovedRangeVerdict::split;
    return MovedRangeVerdict::kept;
}

namespace {

// The decision for an item whose "ref" is one range: `across` takes a range carried to another
// sheet and says whether the item stays here; `kind` names the item in the split sentence.
template <typename Across>
bool moveItemRange(XMLPiece &item, const CellMove &move, std::size_t sourceSheet,
                   std::size_t targetSheet, std::size_t sheet, std::string_view kind,
                   const Across &across) {
    const std::optional<CellRange> range = itemRange(item);
    // An item without a readable range stays as written.
    if (!range)
        return true;
    switch (placeMovedRange(*range, sheet == sourceSheet, sheet == targetSheet, move)) {
    case MovedRangeVerdict::carried:
        // Carried arises only while the source sheet is being filtered, so `across` runs once for
        // each item that leaves it.
        if (sourceSheet != targetSheet)
            return across(shiftedRange(*range, move));
        item.setAttribute("ref", shiftedRange(*range, move).description());
        return true;
    case MovedRangeVerdict::dropped:
        return false;
    case MovedRangeVerdict::split:
        // The message names the range at its old place, before any shift.
        throw ExcelError::unsafeEdit("Moving cells would split the " + std::string(kind) + " "
                                     + range->description() + ".");
    case MovedRangeVerdict::kept:
        break;
    }
    return true;
}

} // namespace

bool moveMergedRange(XMLPiece &item, const CellMove &move, std::size_t sourceSheet,
                     std::size_t targetSheet, std::size_t sheet,
                     std::vector<std::string> &mergedRanges) {
    return moveItemRange(item, move, sourceSheet, targetSheet, sheet, "merged range",
                         [&mergedRanges](const CellRange &moved) {
                             // The range is collected in target coordinates, the form
                             // `appendMergedRanges` takes, and the false drops the item from the
                             // source sheet.
                             mergedRanges.push_back(moved.description());
                             return false;
                         });
}

bool moveHyperlinkRange(XMLPiece &item, const CellMove &move, std::size_t sourceSheet,
                        std::size_t targetSheet, std::size_t sheet) {
    return moveItemRange(item, move, sourceSheet, targetSheet, sheet, "hyperlink range",
                         [](const CellRange &) -> bool {
                             throw ExcelError::unsafeEdit(std::string(crossSheetItemSentence));
                         });
}

// Judges each range of the list by itself, then returns false when none is left. Moving A1 down
// two rows turns "A1 D5" into "A3 D5".
bool moveSqrefRanges(XMLPiece &element, const CellMove &move, std::size_t sourceSheet,
                     std::size_t targetSheet, std::size_t sheet) {
    const std::optional<std::string> sqref = element.attribute("sqref");
    if (!sqref)
        return true;
    // A move of whole rows or columns tolerates split ranges. When row 3 moves, a format on A1:A10
    // stays on A1:A10 instead of stopping the move.
    const bool wholeRowsOrColumns = move.isWholeRows() || move.isWholeColumns();
    std::string written;
    // Only a moved or dropped range rewrites the list; one the move leaves whole keeps its text.
    bool changed = false;
    // Joins with single spaces. Other spacing in the original survives as long as no range
    // changes, because the attribute is then not written.
    const auto append = [&written](std::string_view piece) {
        if (!written.empty())
            written += ' ';
        written += piece;
    };
    std::size_t at = 0;
    while (at < sqref->size()) {
        if (isSqrefSpace((*sqref)[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < sqref->size() && !isSqrefSpace((*sqref)[end]))
            ++end;
        const std::string_view piece = std::string_view(*sqref).substr(at, end - at);
        at = end;
        const std::optional<CellRange> range = movedRangeOfText(std::string(piece));
        // A piece that is no range is copied through, so it also keeps the element from counting
        // as empty.
        if (!range) {
            append(piece);
            continue;
        }
        switch (placeMovedRange(*range, sheet == sourceSheet, sheet == targetSheet, move)) {
        case MovedRangeVerdict::carried:
            if (sourceSheet != targetSheet)
                throw ExcelError::unsafeEdit(std::string(crossSheetItemSentence));
            append(shiftedRange(*range, move).description());
            changed = true;
            break;
        case MovedRangeVerdict::dropped:
            changed = true;
            break;
        case MovedRangeVerdict::split:
            if (!wholeRowsOrColumns)
                throw ExcelError::unsafeEdit(
                    "Moving cells would split the conditional format or validation range "
                    + range->description() + ".");
            append(piece);
            break;
        case MovedRangeVerdict::kept:
            append(piece);
            break;
        }
    }
    // Every range was dropped, or the list held none at all; the element then applies to no cell
    // and goes.
    if (written.empty())
        return false;
    if (changed)
        element.setAttribute("sqref", written);
    return true;
}

// Runs for one sheet at a time; `sheet` says which one `root` is and so whether the source tests,
// the target tests or both apply. If a later pass throws, the results of the earlier ones are
// already in `root`.
void moveWorksheetRanges(XMLPiece &root, const CellMove &move, std::size_t sourceSheet,
                         std::size_t targetSheet, std::size_t sheet,
                         std::vector<std::string> &mergedRanges) {
    filterWorksheetElement(
        root, "mergeCells",
        [&](XMLPiece &item) {
            return moveMergedRange(item, move, sourceSheet, targetSheet, sheet, mergedRanges);
        },
        filterListElementItems);
    filterWorksheetElement(
        root, "hyperlinks",
        [&](XMLPiece &item) {
            return moveHyperlinkRange(item, move, sourceSheet, targetSheet, sheet);
        },
        filterListElementItems);
    // Conditional formats and validations both keep their ranges in "sqref", so one decision
    // serves both passes.
    const ItemDecision ranges = [&](XMLPiece &element) {
        return moveSqrefRanges(element, move, sourceSheet, targetSheet, sheet);
    };
    filterWorksheetElement(root, "conditionalFormatting", ranges, filterRuleElements);
    filterWorksheetElement(root, "dataValidation", ranges, filterRuleElements);
}

// Two opposite corners are enough: a rectangle that holds both holds the whole area.
void widenDimensionToArea(XMLPiece &root, const CellRange &area) {
    root.editFirst("dimension", [&area](XMLPiece &dimension) {
        widenDimensionRef(dimension, area.minRow, area.minColumn);
        widenDimensionRef(dimension, area.maxRow, area.maxColumn);
    });
}

namespace {

bool isAnchorKind(std::string_view name) {
    return std::find(anchorKinds.begin(), anchorKinds.end(), name) != anchorKinds.end();
}

// Runs `edit` on each child whose index `wanted` accepts; only children it changed are stored
// back, so the paths to unchanged ones stay shared.
template <typename Wanted, typename Edit>
void editChildrenWhere(XMLPiece &piece, const Wanted &wanted, const Edit &edit) {
    for (std::size_t i = 0; i < piece.childCount(); ++i) {
        if (!wanted(i))
            continue;
        XMLPiece child = piece.child(i);
        // Kept to compare with after the edit.
        const XMLPiece read = child;
        edit(child);
        if (!child.identity(read))
            piece.setChild(i, std::move(child));
    }
}

// Adds `delta` to the number of every direct child of `marker` named `name`; a child whose
// text is no integer stays as written.
void shiftMarkerNumber(XMLPiece &marker, std::string_view name, std::int64_t delta) {
    for (std::size_t i = 0; i < marker.childCount(); ++i) {
        if (detail::localNameOfOpening(marker.childOpening(i)) != name)
            continue;
        XMLPiece number = marker.child(i);
        const std::optional<long long> value = zedaridev::parseInteger(number.text());
        long long shifted = 0;
        // A sum that does not fit the integer type is treated like unreadable text, and the number
        // stays.
        if (!value || __builtin_add_overflow(*value, delta, &shifted))
            continue;
        // A self-closing element needs a closing tag before it can hold the new text, which
        // replaces all its former content.
        number.expandSelfClosing();
        number.setChildren({XMLPiece::raw(std::to_string(shifted))});
        marker.setChild(i, std::move(number));
    }
}

// Rewrites the "textlink" of every element of the anchor that has one, as the formula of a cell
// of the source sheet that stays there.
void moveTextLinks(XMLPiece &piece, const CellMove &move) {
    if (const std::optional<std::string> link = piece.attribute("textlink");
        link && !link->empty()) {
        const zedaridev::FormulaExpr tree =
            zedaridev::FormulaParser::parse(*link, zedaridev::SheetFormat::xlsx);
        // The source sheet is given both as the sheet the formula stands on and as the sheet its
        // plain references mean.
        const zedaridev::FormulaExpr moved =
            moveFormulaReferences(tree, move.sourceSheet, move, move.sourceSheet);
        // The cheap node comparison comes first and the full comparison only if it fails. The text
        // is written only when it differs, so an unaffected link keeps its spelling.
        if (!moved.isSameNode(tree) && !(moved == tree)) {
            const std::string stored = moved.storedText(zedaridev::SheetFormat::xlsx);
            if (stored != *link)
                piece.setAttribute("textlink", stored);
        }
    }
    editChildrenWhere(
        piece,
        [&piece](std::size_t i) {
            // A branch whose source text lacks the word is skipped whole. The search may let in a
            // branch without such an attribute, which costs only time; a branch with no source
            // text at hand is always entered.
            const std::optional<std::string_view> source = piece.childSourceText(i);
            return detail::isElementText(piece.childOpening(i))
                   && (!source || source->find("textlink") != std::string_view::npos);
        },
        [&move](XMLPiece &child) { moveTextLinks(child, move); });
}

} // namespace

void moveDrawingAnchors(XMLPiece &element, const CellMove &move) {
    if (!isAnchorKind(element.localName()))
        return;
    const std::optional<CellRef> from = anchorMarkerCell("from", element);
    if (from) {
        // An anchor without a "to" marker is judged by its "from" cell alone.
        const CellRef to = anchorMarkerCell("to", element).value_or(*from);
        // Both corners must lie in the source. An anchor that reaches beyond it stays where it is
        // and, unlike a merged range, does not stop the move.
        if (move.source.contains(from->row, from->column)
            && move.source.contains(to.row, to.column)) {
            if (!move.isSameSheet())
                throw ExcelError::unsafeEdit(std::string(crossSheetItemSentence));
            // Both markers shift by the same amount, so the anchor keeps its span: rows 4 and 9
            // moved by 3 become 7 and 12. The difference is added to the number as written, so it
            // does not matter whether counting starts at 0 or 1.
            for (std::size_t i = 0; i < element.childCount(); ++i) {
                const std::string_view name = detail::localNameOfOpening(element.childOpening(i));
                if (name != "from" && name != "to")
                    continue;
                XMLPiece marker = element.child(i);
                shiftMarkerNumber(marker, "row", move.rows);
                shiftMarkerNumber(marker, "col", move.columns);
                element.setChild(i, std::move(marker));
            }
        }
    }
    // Also done for anchors that stay, since the cells their links name may have moved.
    moveTextLinks(element, move);
}

// Stops at the first anchor on each branch; what lies inside it is left to `moveDrawingAnchors`.
void editAllMoveAnchors(XMLPiece &root, const CellMove &move) {
    if (isAnchorKind(root.localName())) {
        moveDrawingAnchors(root, move);
        return;
    }
    // Only children whose text holds an anchor element are entered, and only changed ones are
    // stored back on the way up.
    editChildrenWhere(
        root, [&root](std::size_t i) { return detail::childHoldsElement(root, i, isAnchorKind); },
        [&move](XMLPiece &child) { editAllMoveAnchors(child, move); });
}

} // namespace excelengine
