// Reference rewriting: FormulaExpr::shiftingReferences, shiftingAllReferences and renamingSheet.
#include "ZedarIdev/formula/FormulaExpr.h"

#include <algorithm>
#include <limits>

namespace zedaridev {

struct FormulaExpr::Shift {
    Axis axis;
    std::int64_t at;
    std::int64_t count;
    // First line after a deleted band; only meaningful when count < 0.
    std::int64_t bandEnd;
    const SheetPredicate *accepts; // null: every reference

    bool admits(const Sheet &sheet) const { return !accepts || (*accepts)(sheet); }

    // Where line `i` goes; none when it is deleted, or when it would move past the range of the
    // integer (such a reference can only come from code, and is then as lost as a deleted one).
    std::optional<std::int64_t> index(std::int64_t i) const {
        if (i < at)
            return i;
        if (count < 0 && i < bandEnd)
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

FormulaExpr::SheetPredicate FormulaExpr::sameSheet(Sheet sheetName) {
    return [name = std::move(sheetName)](const Sheet &sheet) {
        return !sheet || (name && *sheet == *name);
    };
}

FormulaExpr::SheetPredicate FormulaExpr::explicitlyNamedSheet(std::string sheetName) {
    return [name = std::move(sheetName)](const Sheet &sheet) { return sheet && *sheet == name; };
}

FormulaExpr FormulaExpr::shifted(const Shift &shift) const {
    switch (kind()) {
    case Kind::ref:
    case Kind::column:
    case Kind::row: {
        if (!shift.isPositional(*this) || !shift.admits(sheet()))
            return *this;
        const std::optional<std::int64_t> moved = shift.index(coordinate(*this, shift.axis));
        if (!moved)
            return refError();
        return withCoordinate(*this, shift.axis, *moved);
    }
    case Kind::range:
        return shiftedRange(shift);
    case Kind::unary:
    case Kind::binary:
    case Kind::call:
    case Kind::array:
        return rebuilt(
            [](void *context, const FormulaExpr &child) {
                return child.shifted(*static_cast<const Shift *>(context));
            },
            const_cast<Shift *>(&shift));
    default:
        return *this;
    }
}

FormulaExpr FormulaExpr::shiftedRange(const Shift &shift) const {
    const FormulaExpr &l = left();
    const FormulaExpr &r = right();
    if (shift.count < 0 && shift.isPositional(l) && shift.isPositional(r)
        && shift.admits(l.referenceSheet())) {
        const std::int64_t a = coordinate(l, shift.axis);
        const std::int64_t b = coordinate(r, shift.axis);
        const std::int64_t lo = std::min(a, b);
        const std::int64_t hi = std::max(a, b);
        std::int64_t newLo;
        std::int64_t newHi;
        if (hi < shift.at || lo >= shift.bandEnd) {
            // Wholly before or after the deleted band: both ends move alike.
            const std::optional<std::int64_t> movedLo = shift.index(lo);
            const std::optional<std::int64_t> movedHi = shift.index(hi);
            if (!movedLo || !movedHi)
                return refError();
            newLo = *movedLo;
            newHi = *movedHi;
        } else {
            // The band cuts into the range: keep what lies outside it.
            newLo = lo < shift.at ? lo : shift.at;
            newHi = hi < shift.bandEnd ? shift.at - 1 : hi + shift.count;
            if (newHi < newLo)
                return refError();
        }
        FormulaExpr newLeft = withCoordinate(l, shift.axis, newLo);
        FormulaExpr newRight = withCoordinate(r, shift.axis, newHi);
        if (newLeft.isSameNode(l) && newRight.isSameNode(r))
            return *this;
        return range(std::move(newLeft), std::move(newRight));
    }
    FormulaExpr newLeft = l.shifted(shift);
    FormulaExpr newRight = r.shifted(shift);
    if ((isReferenceNode(l) && newLeft.kind() == Kind::error)
        || (isReferenceNode(r) && newRight.kind() == Kind::error))
        return refError();
    if (newLeft.isSameNode(l) && newRight.isSameNode(r))
        return *this;
    return range(std::move(newLeft), std::move(newRight));
}

FormulaExpr FormulaExpr::shiftingReferences(Axis axis, std::int64_t at, std::int64_t count,
                                            const SheetPredicate &accepts) const {
    if (count == 0)
        return *this;
    std::int64_t bandEnd = std::numeric_limits<std::int64_t>::max();
    if (count < 0 && count != std::numeric_limits<std::int64_t>::min())
        if (__builtin_sub_overflow(at, count, &bandEnd))
            bandEnd = std::numeric_limits<std::int64_t>::max();
    const Shift shift{axis, at, count, bandEnd, accepts ? &accepts : nullptr};
    return shifted(shift);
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
        default:
            return e;
        }
    });
}

} // namespace zedaridev
