// Reference rewriting: FormulaExpr::shiftingReferences, shiftingAllReferences and renamingSheet.
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <limits>

namespace zedaridev {

struct FormulaExpr::Shift {
    Axis axis;
    std::int64_t at;
    std::int64_t count;
    // First line after a deleted band [at, at - count); only meaningful when count < 0. When
    // that line lies past the integer range, the band runs to its end and `bandToEnd` is set.
    std::int64_t bandEnd;
    bool bandToEnd;
    const SheetPredicate *accepts; // null: every reference

    bool admits(const Sheet &sheet) const { return !accepts || (*accepts)(sheet); }

    // Whether line `i`, at or after `at`, lies in the deleted band.
    bool inBand(std::int64_t i) const { return count < 0 && (bandToEnd || i < bandEnd); }

    // Where line `i` goes; none when it is deleted, or when it would move past the range of the
    // integer (such a reference can only come from code, and is then as lost as a deleted one).
    std::optional<std::int64_t> index(std::int64_t i) const {
        if (i < at)
            return i;
        if (inBand(i))
            return std::nullopt;
        std::int64_t moved;
        if (__builtin_add_overflow(i, count, &moved))
            return std::nullopt;
        return moved;
    }

    // Whether the node has a coordinate on the shifted axis.
    bool isPositional(const FormulaExpr &e) const {
        const Kind k = e.kind();
        return k == Kind::ref || (axis == Axis::rows ? k == Kind::row : k == Kind::column);
    }

    // One step of the bottom-up rewrite: `original` with its operands already shifted in
    // `rebuilt`.
    FormulaExpr apply(const FormulaExpr &original, FormulaExpr rebuilt) const;
    FormulaExpr shiftedRange(const FormulaExpr &original, FormulaExpr rebuilt) const;
};

namespace {

using Kind = FormulaExpr::Kind;

std::int64_t coordinate(const FormulaExpr &e, FormulaExpr::Axis axis) {
    if (e.kind() == Kind::ref)
        return axis == FormulaExpr::Axis::rows ? e.cell().row : e.cell().column;
    return e.index();
}

// The positional node `e` with its coordinate on `axis` set to `value`.
FormulaExpr withCoordinate(const FormulaExpr &e, FormulaExpr::Axis axis, std::int64_t value) {
    if (coordinate(e, axis) == value)
        return e;
    switch (e.kind()) {
    case Kind::ref: {
        CellRef cell = e.cell();
        (axis == FormulaExpr::Axis::rows ? cell.row : cell.column) = value;
        return FormulaExpr::ref(cell, e.sheet(), e.absRow(), e.absCol());
    }
    case Kind::column:
        return FormulaExpr::column(value, e.sheet(), e.abs());
    default:
        return FormulaExpr::row(value, e.sheet(), e.abs());
    }
}

FormulaExpr refError() {
    return FormulaExpr::error("#REF!");
}

bool isReferenceNode(const FormulaExpr &e) {
    return e.kind() == Kind::ref || e.kind() == Kind::column || e.kind() == Kind::row;
}

} // namespace

// Sheet names are unique without regard to letter case, so a reference written sheet2!A5 is
// one to Sheet2. The exact spelling, by far the usual one, is tried before the folding.
FormulaExpr::SheetPredicate FormulaExpr::sameSheet(Sheet sheetName) {
    std::optional<std::string> folded =
        sheetName ? std::optional(caseFolded(*sheetName)) : std::nullopt;
    return [name = std::move(sheetName), folded = std::move(folded)](const Sheet &sheet) {
        return !sheet || (name && (*sheet == *name || caseFolded(*sheet) == *folded));
    };
}

FormulaExpr::SheetPredicate FormulaExpr::explicitlyNamedSheet(std::string sheetName) {
    return [folded = caseFolded(sheetName), name = std::move(sheetName)](const Sheet &sheet) {
        return sheet && (*sheet == name || caseFolded(*sheet) == folded);
    };
}

FormulaExpr FormulaExpr::Shift::apply(const FormulaExpr &original, FormulaExpr rebuilt) const {
    switch (original.kind()) {
    case Kind::ref:
    case Kind::column:
    case Kind::row: {
        if (!isPositional(original) || !admits(original.sheet()))
            return rebuilt;
        const std::optional<std::int64_t> moved = index(coordinate(original, axis));
        if (!moved)
            return refError();
        return withCoordinate(original, axis, *moved);
    }
    case Kind::range:
        return shiftedRange(original, std::move(rebuilt));
    default:
        return rebuilt;
    }
}

FormulaExpr FormulaExpr::Shift::shiftedRange(const FormulaExpr &original,
                                             FormulaExpr rebuilt) const {
    const FormulaExpr &l = original.left();
    const FormulaExpr &r = original.right();
    if (count < 0 && isPositional(l) && isPositional(r) && admits(l.referenceSheet())) {
        // A deletion shrinks or clips a range of two ends on the axis as a whole, rather than
        // end by end as shifted in `rebuilt`.
        const std::int64_t a = coordinate(l, axis);
        const std::int64_t b = coordinate(r, axis);
        const std::int64_t lo = std::min(a, b);
        const std::int64_t hi = std::max(a, b);
        std::int64_t newLo;
        std::int64_t newHi;
        if (hi < at || (lo >= at && !inBand(lo))) {
            // Wholly before or after the deleted band: both ends move alike.
            const std::optional<std::int64_t> movedLo = index(lo);
            const std::optional<std::int64_t> movedHi = index(hi);
            if (!movedLo || !movedHi)
                return refError();
            newLo = *movedLo;
            newHi = *movedHi;
        } else {
            // The band cuts into the range: keep what lies outside it. A last end past the band
            // moves up by -count and stays at or after `at`; one inside it is cut back to the
            // line before the band, and nothing is left when there is no such line.
            newLo = lo < at ? lo : at;
            if (!inBand(hi))
                newHi = hi + count;
            else if (__builtin_sub_overflow(at, 1, &newHi))
                return refError();
            if (newHi < newLo)
                return refError();
        }
        FormulaExpr newLeft = withCoordinate(l, axis, newLo);
        FormulaExpr newRight = withCoordinate(r, axis, newHi);
        if (newLeft.isSameNode(l) && newRight.isSameNode(r))
            return original;
        return range(std::move(newLeft), std::move(newRight));
    }
    if ((isReferenceNode(l) && rebuilt.left().kind() == Kind::error)
        || (isReferenceNode(r) && rebuilt.right().kind() == Kind::error))
        return refError();
    return rebuilt;
}

FormulaExpr FormulaExpr::shiftingReferences(Axis axis, std::int64_t at, std::int64_t count,
                                            const SheetPredicate &accepts) const {
    if (count == 0)
        return *this;
    std::int64_t bandEnd = 0;
    const bool bandToEnd = count < 0 && __builtin_sub_overflow(at, count, &bandEnd);
    const Shift shift{axis, at, count, bandEnd, bandToEnd, accepts ? &accepts : nullptr};
    const NodeRewrite rewrite = [](void *context, const FormulaExpr &original,
                                   FormulaExpr rebuilt) {
        return static_cast<const Shift *>(context)->apply(original, std::move(rebuilt));
    };
    return rewrittenBottomUp(rewrite, const_cast<Shift *>(&shift));
}

FormulaExpr FormulaExpr::shiftingAllReferences(std::int64_t count, Axis axis,
                                               std::int64_t at) const {
    return shiftingReferences(axis, at, count, SheetPredicate());
}

FormulaExpr FormulaExpr::renamingSheet(std::string_view oldName, const std::string &newName) const {
    return transform([oldName, &newName](const FormulaExpr &e) {
        switch (e.kind()) {
        case Kind::ref:
            if (e.sheet() && *e.sheet() == oldName)
                return FormulaExpr::ref(e.cell(), newName, e.absRow(), e.absCol());
            return e;
        case Kind::column:
            if (e.sheet() && *e.sheet() == oldName)
                return FormulaExpr::column(e.index(), newName, e.abs());
            return e;
        case Kind::row:
            if (e.sheet() && *e.sheet() == oldName)
                return FormulaExpr::row(e.index(), newName, e.abs());
            return e;
        case Kind::name:
            if (e.sheet() && *e.sheet() == oldName)
                return FormulaExpr::name(e.textValue(), newName);
            return e;
        case Kind::error:
            if (e.sheet() && *e.sheet() == oldName)
                return FormulaExpr::error(e.textValue(), newName);
            return e;
        default:
            return e;
        }
    });
}

} // namespace zedaridev
