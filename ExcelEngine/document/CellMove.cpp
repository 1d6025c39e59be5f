/*
 * Rewrites the references in a formula tree after a block of cells has been cut and pasted
 * elsewhere. `moveFormulaReferences` walks the tree from the operands up, lets a parent rewrite
 * its reference operands, and rebuilds a node just when one of them changed. The decision rests on
 * `CellMove::classify`, which is asked about the rectangle a reference covers and the sheet it
 * meant before the move. The answer leads to a shifted reference, an error node, or the old place
 * with perhaps a new qualifier or a stretched end. The old host settles what a reference meant,
 * the new host how it must be written.
 */
#include "ExcelEngine/document/CellMove.h"

#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::FormulaExpr;
using Kind = FormulaExpr::Kind;
using Sheet = FormulaExpr::Sheet;
using SheetView = std::optional<std::string_view>;

namespace {

// Stored in an error node, which is no reference node, so the parents visited later leave it
// alone.
constexpr std::string_view movedAwayReference = "#REF!";

// Other kinds pass through unchanged, and a range with such an end, as in A1:INDEX(...), is not
// taken as one area.
bool isReferenceNode(const FormulaExpr &node) noexcept {
    const Kind kind = node.kind();
    return kind == Kind::ref || kind == Kind::row || kind == Kind::column;
}

// The rectangle a reference node covers: a whole row spans every column, a whole column every
// row.
CellRange areaOfReference(const FormulaExpr &node) {
    // Row 5 gives rows 5 to 5 and columns 1 to 16,384, so a whole-row reference lies inside a
    // block only when the block spans all columns too; whole columns work the same way with rows.
    switch (node.kind()) {
    case Kind::row:
        return {node.index(), 1, node.index(), CellRef::columnLimit};
    case Kind::column:
        return {1, node.index(), CellRef::rowLimit, node.index()};
    default:
        return CellRange(node.cell());
    }
}

// The ends of a range may be written in either order: B5:A1 still gives rows 1 to 5 and columns 1
// to 2.
CellRange unionOf(const CellRange &a, const CellRange &b) {
    return {std::min(a.minRow, b.minRow), std::min(a.minColumn, b.minColumn),
            std::max(a.maxRow, b.maxRow), std::max(a.maxColumn, b.maxColumn)};
}

bool liesInside(const CellRange &area, const CellRange &outer) noexcept {
    return area.minRow >= outer.minRow && area.maxRow <= outer.maxRow
           && area.minColumn >= outer.minColumn && area.maxColumn <= outer.maxColumn;
}

// Both bounds are inclusive, so A1:A3 and A3:A5 overlap in A3.
bool overlaps(const CellRange &a, const CellRange &b) noexcept {
    return a.minRow <= b.maxRow && b.minRow <= a.maxRow && a.minColumn <= b.maxColumn
           && b.minColumn <= a.maxColumn;
}

// The view borrows the text of `own` and must not outlive it.
SheetView sheetOrHost(const Sheet &own, SheetView host) {
    return own ? SheetView(*own) : host;
}

bool isSameSheet(SheetView a, std::string_view b) {
    return a && isSameSheetName(*a, b);
}

// The qualifier of a reference that follows the block: the target sheet, left out when the
// formula itself now lives there and the reference was written without one.
Sheet movedQualifier(bool hadQualifier, const CellMove &move, SheetView newHost) {
    // When A1 goes from Sheet1 to Sheet2, a formula =A1 staying on Sheet1 becomes =Sheet2!A1,
    // while one that now lives on Sheet2 stays bare. A written qualifier is kept even where it is
    // redundant, in the spelling of `targetSheet`.
    if (!hadQualifier && isSameSheet(newHost, move.targetSheet))
        return std::nullopt;
    return move.targetSheet;
}

// The qualifier of a reference that stays: as written, or the sheet it means when the formula
// leaves that sheet.
Sheet untouchedQualifier(const Sheet &own, SheetView sheet, SheetView newHost) {
    if (own)
        return own;
    // A formula =C5 carried from Sheet1 to Sheet2 must become =Sheet1!C5, or it would start to
    // read Sheet2. With no sheet to name, the reference stays bare.
    if (!sheet || isSameSheet(newHost, *sheet))
        return std::nullopt;
    return std::string(*sheet);
}

// Hands back the very same node when the qualifiers are equal letter for letter, because the
// callers tell a change by node identity.
FormulaExpr withQualifier(const FormulaExpr &node, const Sheet &qualifier, const CellMove &move) {
    return qualifier == node.sheet() ? node
                                     : moveReferenceNode(node, qualifier, /*shift=*/false, move);
}

FormulaExpr movedAwayError() {
    return FormulaExpr::error(std::string(movedAwayReference));
}

// One reference node standing on its own (not an end of a range taken as one area).
FormulaExpr moveSingleReference(const FormulaExpr &node, SheetView host, const CellMove &move,
                                SheetView newHost) {
    const Sheet &own = node.sheet();
    // The old host is used here because that is where a bare reference pointed before the move;
    // `newHost` matters just for the qualifier that gets written.
    const SheetView sheet = sheetOrHost(own, host);
    switch (move.classify(areaOfReference(node), sheet)) {
    case CellMovePlacement::overwritten:
        return movedAwayError();
    case CellMovePlacement::moved:
        return moveReferenceNode(node, movedQualifier(own.has_value(), move, newHost),
                                 /*shift=*/true, move);
    case CellMovePlacement::untouched:
        break;
    }
    return withQualifier(node, untouchedQualifier(own, sheet, newHost), move);
}

// The ends of an untouched range after the stretch, when one end lies in the block on a
// same-sheet move along one axis across the block's span; none when nothing stretches.
std::optional<std::pair<std::int64_t, std::int64_t>>
stretchedEnds(const FormulaExpr &left, const CellRange &area, const CellMove &move) {
    const CellRange &source = move.source;
    std::int64_t low = 0, high = 0, sourceLow = 0, sourceHigh = 0, offset = 0, leftLow = 0;
    // The range must fit within the block's columns on a row move. With the block A3:A5, A1:B4
    // does not stretch, since the cells of column B stay behind.
    if (move.columns == 0 && move.rows != 0 && area.minColumn >= source.minColumn
        && area.maxColumn <= source.maxColumn) {
        low = area.minRow, high = area.maxRow, sourceLow = source.minRow;
        sourceHigh = source.maxRow, offset = move.rows;
        leftLow = areaOfReference(left).minRow;
    } else if (move.rows == 0 && move.columns != 0 && area.minRow >= source.minRow
               && area.maxRow <= source.maxRow) {
        low = area.minColumn, high = area.maxColumn, sourceLow = source.minColumn;
        sourceHigh = source.maxColumn, offset = move.columns;
        leftLow = areaOfReference(left).minColumn;
    } else {
        return std::nullopt;
    }
    // Both ends cannot be inside here: such an area would lie wholly in the block, and `classify`
    // would have answered `moved` before this is called.
    const bool lowInside = low >= sourceLow && low <= sourceHigh;
    const bool highInside = high >= sourceLow && high <= sourceHigh;
    if (!lowInside && !highInside)
        return std::nullopt;
    // With A3:A5 moved down 4 rows, A1:A4 has its high end inside, so 4 becomes 8 and the range
    // A1:A8. An end can also jump over the other: with A1:A5 moved down 2, A5:A6 gives 7 and 6,
    // which the minimum and maximum put back in order as A6:A7.
    const std::int64_t a = lowInside ? low + offset : low;
    const std::int64_t b = highInside ? high + offset : high;
    const std::int64_t newLow = std::min(a, b), newHigh = std::max(a, b);
    // A range written bottom-to-top stays written that way.
    return leftLow == low ? std::pair(newLow, newHigh) : std::pair(newHigh, newLow);
}

// A range whose both ends are reference nodes, taken as one area.
FormulaExpr moveReferenceArea(const FormulaExpr &range, SheetView host, const CellMove &move,
                              SheetView newHost) {
    const FormulaExpr &left = range.left();
    const FormulaExpr &right = range.right();
    const Sheet &leftOwn = left.sheet();
    const Sheet &rightOwn = right.sheet();
    // The left qualifier speaks for both ends, as in Sheet1!A1:B2. The right one is consulted when
    // the left end has none, and the host last.
    const SheetView sheet = leftOwn ? SheetView(*leftOwn) : sheetOrHost(rightOwn, host);
    const CellRange area = unionOf(areaOfReference(left), areaOfReference(right));
    switch (move.classify(area, sheet)) {
    case CellMovePlacement::overwritten:
        return movedAwayError();
    case CellMovePlacement::moved: {
        const Sheet qualifier = movedQualifier(leftOwn.has_value(), move, newHost);
        // The right end gets a qualifier only if it had one, so Sheet1!A1:B2 becomes Sheet2!A1:B2
        // and not Sheet2!A1:Sheet2!B2.
        return FormulaExpr::range(
            moveReferenceNode(left, qualifier, /*shift=*/true, move),
            moveReferenceNode(right, rightOwn ? qualifier : std::nullopt, /*shift=*/true, move));
    }
    case CellMovePlacement::untouched:
        break;
    }
    const Sheet qualifier = untouchedQualifier(leftOwn, sheet, newHost);
    const Sheet rightQualifier = rightOwn ? qualifier : std::nullopt;
    // An end can follow its cell only within one sheet; on a move to another sheet the range would
    // have to span two sheets, so it stays where it is.
    if (move.isSameSheet() && isSameSheet(sheet, move.sourceSheet))
        if (const auto ends = stretchedEnds(left, area, move))
            return FormulaExpr::range(
                setMovedAxisCoordinate(left, ends->first, qualifier, move),
                setMovedAxisCoordinate(right, ends->second, rightQualifier, move));
    FormulaExpr newLeft = withQualifier(left, qualifier, move);
    FormulaExpr newRight = withQualifier(right, rightQualifier, move);
    // A range rebuilt from two unchanged ends would look like a change to its parent, and the
    // rebuilding would spread up to the root.
    if (newLeft.isSameNode(left) && newRight.isSameNode(right))
        return range;
    return FormulaExpr::range(std::move(newLeft), std::move(newRight));
}

} // namespace

bool isSameSheetName(std::string_view a, std::string_view b) {
    return a == b || zedaridev::compareCaseInsensitive(a, b) == 0;
}

CellRange CellMove::target() const {
    return {source.minRow + rows, source.minColumn + columns, source.maxRow + rows,
            source.maxColumn + columns};
}

bool CellMove::isWholeRows() const noexcept {
    return source.minColumn == 1 && source.maxColumn == CellRef::columnLimit;
}

bool CellMove::isWholeColumns() const noexcept {
    return source.minRow == 1 && source.maxRow == CellRef::rowLimit;
}

CellMovePlacement CellMove::classify(const CellRange &area, SheetView sheet) const {
    if (!sheet)
        return CellMovePlacement::untouched;
    const bool onSource = isSameSheetName(*sheet, sourceSheet);
    // The block is tested before the landing area because the two may overlap: with A1:A5 moved to
    // A3:A7, A4 lies in both and must follow its cell to A6.
    if (onSource && liesInside(area, source))
        return CellMovePlacement::moved;
    // In that same move A5:A6 lies inside A3:A7, but A5 belongs to the block, so the range is not
    // lost and is left for stretching. On another sheet the block's coordinates have no bearing,
    // so overlap is not asked.
    if (isSameSheetName(*sheet, targetSheet) && liesInside(area, target())
        && (!onSource || !overlaps(area, source)))
        return CellMovePlacement::overwritten;
    return CellMovePlacement::untouched;
}

FormulaExpr moveReferenceNode(const FormulaExpr &node, const Sheet &qualifier, bool shift,
                              const CellMove &move) {
    // Without `shift` the node is rebuilt at its old place, just to carry another qualifier.
    const std::int64_t rows = shift ? move.rows : 0;
    const std::int64_t columns = shift ? move.columns : 0;
    switch (node.kind()) {
    case Kind::ref:
        return FormulaExpr::ref(node.cell().offset(rows, columns), qualifier, node.absRow(),
                                node.absCol());
    case Kind::row:
        return FormulaExpr::row(node.index() + rows, qualifier, node.abs());
    case Kind::column:
        return FormulaExpr::column(node.index() + columns, qualifier, node.abs());
    default:
        return node;
    }
}

FormulaExpr setMovedAxisCoordinate(const FormulaExpr &endpoint, std::int64_t coordinate,
                                   const Sheet &qualifier, const CellMove &move) {
    // `stretchedEnds` yields ends only when exactly one offset is zero, so a zero column offset
    // means a move along the rows.
    const bool alongRows = move.columns == 0;
    switch (endpoint.kind()) {
    case Kind::ref: {
        // Works on a copy of the cell, so the other coordinate stays: B4 with the coordinate 8 on
        // a row move gives B8.
        CellRef cell = endpoint.cell();
        (alongRows ? cell.row : cell.column) = coordinate;
        return FormulaExpr::ref(cell, qualifier, endpoint.absRow(), endpoint.absCol());
    }
    case Kind::row:
        return FormulaExpr::row(alongRows ? coordinate : endpoint.index(), qualifier,
                                endpoint.abs());
    case Kind::column:
        return FormulaExpr::column(alongRows ? endpoint.index() : coordinate, qualifier,
                                   endpoint.abs());
    default:
        return endpoint;
    }
}

FormulaExpr moveFormulaReferences(const FormulaExpr &formula, SheetView host, const CellMove &move,
                                  SheetView newHost) {
    const auto single = [&](const FormulaExpr &node) {
        return isReferenceNode(node) ? moveSingleReference(node, host, move, newHost) : node;
    };
    // The rewriter hands every node over after its operands, so a reference node cannot tell
    // here whether it is the end of a range. Reference nodes therefore come back as they are
    // and their parent rewrites them: a range of two reference ends as one area, any other
    // parent each reference operand on its own.
    const FormulaExpr result = formula.transform([&](const FormulaExpr &node) -> FormulaExpr {
        switch (node.kind()) {
        case Kind::range: {
            // Judged end by end, A1:A10 would become A1:#REF! when just A10 is overwritten; as one
            // area it stays whole.
            if (isReferenceNode(node.left()) && isReferenceNode(node.right()))
                return moveReferenceArea(node, host, move, newHost);
            FormulaExpr left = single(node.left());
            FormulaExpr right = single(node.right());
            if (left.isSameNode(node.left()) && right.isSameNode(node.right()))
                return node;
            return FormulaExpr::range(std::move(left), std::move(right));
        }
        case Kind::unary: {
            FormulaExpr operand = single(node.operand());
            return operand.isSameNode(node.operand()) ? node
                                                      : FormulaExpr::unary(node.op(), operand);
        }
        case Kind::binary: {
            FormulaExpr left = single(node.left());
            FormulaExpr right = single(node.right());
            if (left.isSameNode(node.left()) && right.isSameNode(node.right()))
                return node;
            return FormulaExpr::binary(node.op(), std::move(left), std::move(right));
        }
        case Kind::call: {
            const std::span<const FormulaExpr> arguments = node.arguments();
            std::vector<FormulaExpr> moved;
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                FormulaExpr argument = single(arguments[i]);
                // Nothing is copied until an argument changes. In SUM(1,A1,B2) with A1 moved, the
                // first pass skips 1, the second copies it and adds the new A1, and from then on
                // B2 is added even though it is unchanged.
                if (moved.empty() && argument.isSameNode(arguments[i]))
                    continue;
                if (moved.empty())
                    moved.assign(arguments.begin(), arguments.begin() + i);
                moved.push_back(std::move(argument));
            }
            return moved.empty() ? node : FormulaExpr::call(node.textValue(), std::move(moved));
        }
        case Kind::array: {
            // The elements are replaced in a copy of the rows, which is dropped when none of them
            // changed.
            std::vector<FormulaExpr::Row> rows = node.rows();
            bool changed = false;
            for (FormulaExpr::Row &row : rows)
                for (FormulaExpr &element : row) {
                    FormulaExpr moved = single(element);
                    if (!moved.isSameNode(element)) {
                        element = std::move(moved);
                        changed = true;
                    }
                }
            return changed ? FormulaExpr::array(std::move(rows)) : node;
        }
        default:
            return node;
        }
    });
    // A formula that is one bare reference, such as =A1, has no parent to rewrite it, so it is
    // handled here. Nothing is shifted twice, because the walk hands back reference nodes
    // untouched.
    return single(result);
}

} // namespace excelengine
