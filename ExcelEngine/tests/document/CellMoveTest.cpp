// The reference rule of a cell move, on parsed formulas.
#include "ExcelEngine/document/CellMove.h"

#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/support/Unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::FormulaExpr;
using zedaridev::FormulaParser;
using zedaridev::SheetFormat;

// The offsets are added to the block and are not a destination: B2:C3 with 3 and 3 lands on E5:F6.
// Both sheets default to Sheet1, so a call that names neither describes a same-sheet move.
CellMove blockMove(std::string_view block, std::int64_t rows, std::int64_t columns,
                   std::string sourceSheet = "Sheet1", std::string targetSheet = "Sheet1") {
    // The parse result is dereferenced unchecked, so the block text must be a valid range.
    return {std::move(sourceSheet), *CellRange::parse(block), std::move(targetSheet), rows,
            columns};
}

// The area runs to the last column because a row reference such as 3:4 covers the full width and
// counts as moved only when all of it lies in the block. For the same reason the column offset
// stays 0.
CellMove wholeRowsMove(std::int64_t first, std::int64_t last, std::int64_t rows) {
    return {"Sheet1", CellRange(first, 1, last, CellRef::columnLimit), "Sheet1", rows, 0};
}

TEST(CellMoveClassify, PlacesAreasRelativeToBlockAndTarget) {
    struct Case {
        const char *name;
        CellMove move;
        const char *area;
        // An empty value stands for a reference whose sheet is unknown; it must match neither the
        // block nor the target.
        std::optional<std::string_view> sheet;
        CellMovePlacement expected;
    };
    // The target is E5:F6, clear of the block, so each case can hit one of them alone.
    const CellMove sameSheet = blockMove("B2:C3", 3, 3);
    // With offsets of 0 the block and the target have the same coordinates, so only the sheet name
    // can tell moved from overwritten.
    const CellMove crossSheet = blockMove("A1:B2", 0, 0, "Sheet1", "Sheet2");
    // The target A2:A4 shares A2:A3 with the block. An area reaching into the shared cells, such
    // as A2:A4, is therefore not overwritten although the target contains it; only A4 is purely
    // target.
    const CellMove overlapping = blockMove("A1:A3", 1, 0);
    const std::vector<Case> cases = {
        {"inside block, borders included", sameSheet, "B2:C3", "Sheet1", CellMovePlacement::moved},
        {"block sheet in another case", sameSheet, "C3", "SHEET1", CellMovePlacement::moved},
        {"partly inside block", sameSheet, "A2:B3", "Sheet1", CellMovePlacement::untouched},
        {"inside target", sameSheet, "E5:F6", "Sheet1", CellMovePlacement::overwritten},
        {"partly inside target", sameSheet, "E5:G6", "Sheet1", CellMovePlacement::untouched},
        {"inside block on another sheet", sameSheet, "B2", "Sheet2", CellMovePlacement::untouched},
        {"no sheet", sameSheet, "B2", std::nullopt, CellMovePlacement::untouched},
        {"target overlapping block", overlapping, "A2:A4", "Sheet1", CellMovePlacement::untouched},
        {"target cell clear of block", overlapping, "A4", "Sheet1", CellMovePlacement::overwritten},
        {"same cells on target sheet", crossSheet, "A1:B2", "Sheet2",
         CellMovePlacement::overwritten},
        {"same cells on source sheet", crossSheet, "A1:B2", "sheet1", CellMovePlacement::moved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.move.classify(*CellRange::parse(c.area), c.sheet), c.expected);
    }
}

// The host is the sheet the formula stands on before the move and the new host the one after it.
// They differ only for a formula that travels with the block to another sheet.
std::string moved(std::string_view formula, const CellMove &move,
                  std::optional<std::string_view> host, std::optional<std::string_view> newHost) {
    const FormulaExpr tree = FormulaParser::parse(formula, SheetFormat::xlsx);
    return moveFormulaReferences(tree, host, move, newHost).storedText(SheetFormat::xlsx);
}

TEST(MoveFormulaReferences, FollowsOverwritesAndStretches) {
    struct Case {
        const char *formula;
        CellMove move;
        std::optional<std::string_view> host;
        std::optional<std::string_view> newHost;
        const char *expected;
    };
    const CellMove toE5 = blockMove("B2:C3", 3, 3);
    // A2:A4 becomes A3:A4 here: the end A2 is in the block and follows it, while A4 is kept and
    // not turned into #REF!, because the range as a whole is not inside the target's own part.
    const CellMove downOne = blockMove("A1:A3", 1, 0);
    // The block lands on A8:A9. In SUM(A1:A5) the end A5 follows to A8 and A1 stays, which
    // stretches the range to A1:A8; written as A5:A1 it keeps its reversed order.
    const CellMove a5DownThree = blockMove("A5:A6", 3, 0);
    // The block lands on A4:A5, so the end A2 of A2:A5 moves onto the other end and the range
    // shrinks to A5:A5.
    const CellMove a1DownThree = blockMove("A1:A2", 3, 0);
    // Sheet1!B2 lands on Sheet2!D4. A1 in the moving formula gains the prefix Sheet1! because it
    // still means the old sheet, while B2 moves along and needs none.
    const CellMove toSheet2 = blockMove("B2", 2, 2, "Sheet1", "Sheet2");
    const CellMove rightTwo = blockMove("C1:D1", 0, 2);
    // A range stretches only when the block covers its whole edge and moves along the range's own
    // direction. SUM(A1:B5) stays because A5:A6 covers half of its last row, and A1:A5 stays when
    // the block also shifts a column or goes to another sheet. INDEX(B:B,2):B2 has only one
    // reference end, so B2 is judged alone and becomes E5.
    const std::vector<Case> cases = {
        {"B2", toE5, "Sheet1", "Sheet1", "E5"},
        {"$B$2", toE5, "Sheet1", "Sheet1", "$E$5"},
        {"SUM(B2:C3)", toE5, "Sheet1", "Sheet1", "SUM(E5:F6)"},
        {"A1", toE5, "Sheet1", "Sheet1", "A1"},
        {"E5", toE5, "Sheet1", "Sheet1", "#REF!"},
        {"SUM(E5:F6)", toE5, "Sheet1", "Sheet1", "SUM(#REF!)"},
        {"SUM(B2:C4)", toE5, "Sheet1", "Sheet1", "SUM(B2:C4)"},
        {"B2+Sheet2!B2", toE5, "Sheet1", "Sheet1", "E5+Sheet2!B2"},
        // The target overlaps the block: its part outside the block is overwritten, and a
        // range across both is neither moved nor overwritten but stretched.
        {"A2", downOne, "Sheet1", "Sheet1", "A3"},
        {"A4", downOne, "Sheet1", "Sheet1", "#REF!"},
        {"A2:A4", downOne, "Sheet1", "Sheet1", "A3:A4"},
        {"SUM(A1:A5)", a5DownThree, "Sheet1", "Sheet1", "SUM(A1:A8)"},
        {"SUM(A5:A1)", a5DownThree, "Sheet1", "Sheet1", "SUM(A8:A1)"},
        {"SUM(A2:A5)", a1DownThree, "Sheet1", "Sheet1", "SUM(A5:A5)"},
        {"SUM(A1:B5)", a5DownThree, "Sheet1", "Sheet1", "SUM(A1:B5)"},
        {"SUM(A1:D1)", rightTwo, "Sheet1", "Sheet1", "SUM(A1:F1)"},
        {"SUM(A1:A5)", blockMove("A5:A6", 3, 1), "Sheet1", "Sheet1", "SUM(A1:A5)"},
        {"SUM(A1:A5)", blockMove("A5:A6", 3, 0, "Sheet1", "Sheet2"), "Sheet1", "Sheet1",
         "SUM(A1:A5)"},
        // The moving cell's own formula, then formulas on the other sheets.
        {"A1", toSheet2, "Sheet1", "Sheet2", "Sheet1!A1"},
        {"B2", toSheet2, "Sheet1", "Sheet2", "D4"},
        {"SUM(A1:A2)", toSheet2, "Sheet1", "Sheet2", "SUM(Sheet1!A1:A2)"},
        {"Sheet1!B2", toSheet2, "Sheet3", "Sheet3", "Sheet2!D4"},
        {"sheet1!B2", toSheet2, "Sheet3", "Sheet3", "Sheet2!D4"},
        {"B2", toSheet2, "Sheet1", "Sheet1", "Sheet2!D4"},
        {"D4", toSheet2, "Sheet2", "Sheet2", "#REF!"},
        {"Sheet2!D4:D4", toSheet2, "Sheet3", "Sheet3", "#REF!"},
        {"B2", toE5, std::nullopt, std::nullopt, "B2"},
        {"Sheet1!B2", toE5, std::nullopt, std::nullopt, "Sheet1!E5"},
        {"3:4", wholeRowsMove(3, 4, 2), "Sheet1", "Sheet1", "5:6"},
        {"SUM(A3:A4)", wholeRowsMove(3, 4, 2), "Sheet1", "Sheet1", "SUM(A5:A6)"},
        {"SUM(2:3)", wholeRowsMove(3, 4, 2), "Sheet1", "Sheet1", "SUM(2:5)"},
        {"INDEX(B:B,2):B2", toE5, "Sheet1", "Sheet1", "INDEX(B:B,2):E5"},
        {"{1,2}+Name1", toE5, "Sheet1", "Sheet1", "{1,2}+Name1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(moved(c.formula, c.move, c.host, c.newHost), c.expected);
    }
}

TEST(MoveFormulaReferences, SharesEveryUnchangedSubtree) {
    const CellMove move = blockMove("B2:C3", 3, 3);
    const FormulaExpr untouched =
        FormulaParser::parse("SUM(A1:A9)+IF(Sheet2!B2>0,{1,2},-Z9)", SheetFormat::xlsx);
    // Node identity is stricter than equality: a tree rebuilt with the same content would fail
    // here. None of the formula's references touches B2:C3 or E5:F6 on Sheet1.
    EXPECT_TRUE(moveFormulaReferences(untouched, "Sheet1", move, "Sheet1").isSameNode(untouched));

    const FormulaExpr partly = FormulaParser::parse("SUM(A1:A9)+B2", SheetFormat::xlsx);
    const FormulaExpr result = moveFormulaReferences(partly, "Sheet1", move, "Sheet1");
    // The operands are read next, which makes sense only for a binary node, so a wrong kind ends
    // the test here.
    ASSERT_EQ(result.kind(), FormulaExpr::Kind::binary);
    EXPECT_TRUE(result.left().isSameNode(partly.left()));
    EXPECT_EQ(result.right(), FormulaExpr::ref(CellRef(5, 5)));
}

// ---- Moving there and back ----

struct ReferenceUnit {
    CellRange area;
    // The sheet after the host has been filled in; empty when neither the reference nor the host
    // names one.
    std::optional<std::string> sheet;
    // Set only for two reference ends joined into one area. A lone row or column reference keeps
    // false although it covers many cells, because it has no ends that could be pulled apart.
    bool isRange = false;
};

bool isReferenceKind(const FormulaExpr &e) {
    const FormulaExpr::Kind k = e.kind();
    return k == FormulaExpr::Kind::ref || k == FormulaExpr::Kind::row
           || k == FormulaExpr::Kind::column;
}

// Call this only for kinds accepted by isReferenceKind, since anything that is not a row or column
// is read as a cell. Row 3 gives rows 3 to 3 and columns 1 to the limit.
CellRange coveredArea(const FormulaExpr &e) {
    if (e.kind() == FormulaExpr::Kind::row)
        return {e.index(), 1, e.index(), CellRef::columnLimit};
    if (e.kind() == FormulaExpr::Kind::column)
        return {1, e.index(), CellRef::rowLimit, e.index()};
    return CellRange(e.cell());
}

// The areas the rule judges: ranges of two reference ends as one, other references alone.
void collectUnits(const FormulaExpr &e, const std::optional<std::string> &host,
                  std::vector<ReferenceUnit> &units) {
    // A reference's own sheet wins over the host.
    const auto resolved = [&](const FormulaExpr &r) { return r.sheet() ? r.sheet() : host; };
    if (isReferenceKind(e)) {
        units.push_back({coveredArea(e), resolved(e)});
        return;
    }
    switch (e.kind()) {
    case FormulaExpr::Kind::range:
        if (isReferenceKind(e.left()) && isReferenceKind(e.right())) {
            // The ends may be written in either order, so the corners are taken by minimum and
            // maximum: A5:A1 covers the same area as A1:A5.
            const CellRange a = coveredArea(e.left()), b = coveredArea(e.right());
            // The sheet of the left end counts for the whole range, then that of the right end,
            // then the host.
            units.push_back(
                {CellRange(std::min(a.minRow, b.minRow), std::min(a.minColumn, b.minColumn),
                           std::max(a.maxRow, b.maxRow), std::max(a.maxColumn, b.maxColumn)),
                 e.left().sheet() ? e.left().sheet() : resolved(e.right()), true});
            return;
        }
        // A range with a computed end has no area known from its text, so its ends are searched
        // separately, as the operands of a binary node are.
        [[fallthrough]];
    case FormulaExpr::Kind::binary:
        collectUnits(e.left(), host, units);
        collectUnits(e.right(), host, units);
        return;
    case FormulaExpr::Kind::call:
        for (const FormulaExpr &argument : e.arguments())
            collectUnits(argument, host, units);
        return;
    // Numbers hold no references. A kind with operands that is added to RandomFormulas needs its
    // own case here, or its references would escape the filter.
    default:
        return;
    }
}

// Whether a round trip must give the formula back: nothing of it points into the area the
// block overwrites, and no range that stays has an end in the block on a same-sheet move.
bool survivesRoundTrip(const FormulaExpr &formula, const std::optional<std::string> &host,
                       const CellMove &move) {
    std::vector<ReferenceUnit> units;
    collectUnits(formula, host, units);
    const CellRange target = move.target();
    for (const ReferenceUnit &unit : units) {
        // Without a sheet the reference is neither in the block nor in the target, so both moves
        // leave it alone.
        if (!unit.sheet)
            continue;
        const CellMovePlacement placement = move.classify(unit.area, *unit.sheet);
        // This comes before the overlap checks because a moved area may also lie in the target:
        // with A1:A3 moved down one, A2 goes to A3 and comes back.
        if (placement == CellMovePlacement::moved)
            continue;
        // Two rectangles share a cell exactly when their row spans and their column spans both
        // overlap.
        const auto overlapsArea = [&](const CellRange &area) {
            return unit.area.minRow <= area.maxRow && area.minRow <= unit.area.maxRow
                   && unit.area.minColumn <= area.maxColumn
                   && area.minColumn <= unit.area.maxColumn;
        };
        // Partial overlap counts too, since the way back takes the target as its block and could
        // then pull one end of a range out of it.
        if (isSameSheetName(*unit.sheet, move.targetSheet) && overlapsArea(target))
            return false;
        // Any overlap disqualifies the range, even A1:A9 around a block A5:A6 that holds neither
        // end. This is wider than stretching needs and costs only a sample.
        if (unit.isRange && move.isSameSheet() && isSameSheetName(*unit.sheet, move.sourceSheet)
            && overlapsArea(move.source))
            return false;
    }
    return true;
}

// Every reference qualified with the sheet it means, in lower case, so that Sheet1!A1 on
// Sheet1 and A1 compare equal.
FormulaExpr resolvedSheets(const FormulaExpr &formula, const std::optional<std::string> &host) {
    return formula.transform([&](const FormulaExpr &e) {
        if (!isReferenceKind(e))
            return e;
        // Host and prefix are merged because a move may add or drop a prefix without changing what
        // the reference means.
        const std::optional<std::string> sheet = e.sheet() ? e.sheet() : host;
        const std::optional<std::string> folded =
            sheet ? std::optional(zedaridev::caseFolded(*sheet)) : std::nullopt;
        // The absolute markers are carried over, so a move that loses a $ still fails the
        // comparison.
        if (e.kind() == FormulaExpr::Kind::ref)
            return FormulaExpr::ref(e.cell(), folded, e.absRow(), e.absCol());
        if (e.kind() == FormulaExpr::Kind::row)
            return FormulaExpr::row(e.index(), folded, e.abs());
        return FormulaExpr::column(e.index(), folded, e.abs());
    });
}

// Draws formulas from one random sequence, so adding, removing or reordering a draw changes all
// the formulas after it.
class RandomFormulas {
public:
    explicit RandomFormulas(unsigned seed)
        : m_random(seed) {}

    // Both bounds are included.
    int between(int low, int high) { return std::uniform_int_distribution(low, high)(m_random); }

    FormulaExpr::Sheet sheet() {
        // The empty entry stands twice, so two in seven references are unqualified. The mixed
        // spellings exercise the case-insensitive sheet comparison. The draw below must cover
        // exactly these seven entries.
        static const std::vector<FormulaExpr::Sheet> sheets = {
            std::nullopt, std::nullopt, "Sheet1", "Sheet2", "sheet1", "SHEET2", "Sheet3"};
        return sheets[static_cast<std::size_t>(between(0, 6))];
    }

    FormulaExpr reference(const FormulaExpr::Sheet &sheet) {
        // Draws 2 to 5 give a cell, so cells make up two thirds. Coordinates reach 9, while the
        // blocks and targets of the round-trip test end at 8 at most, so some references are clear
        // of both.
        switch (between(0, 5)) {
        case 0:
            return FormulaExpr::row(between(1, 9), sheet, between(0, 1) == 1);
        case 1:
            return FormulaExpr::column(between(1, 9), sheet, between(0, 1) == 1);
        default:
            return FormulaExpr::ref(CellRef(between(1, 9), between(1, 9)), sheet,
                                    between(0, 1) == 1, between(0, 1) == 1);
        }
    }

    FormulaExpr formula(int depth) {
        // At depth 0 only references and ranges remain, which ends the recursion.
        const int choice = between(0, depth > 0 ? 4 : 1);
        switch (choice) {
        case 0:
            return reference(sheet());
        case 1: {
            // Both ends of a kind, so the range means one area.
            const FormulaExpr::Sheet first = sheet();
            FormulaExpr left = reference(first);
            // One right end in four repeats the sheet of the left; the others have no prefix and
            // take their sheet from the left end.
            FormulaExpr right = reference(between(0, 3) == 0 ? first : std::nullopt);
            // The redraw keeps the sheet already chosen and changes only the reference.
            while (right.kind() != left.kind())
                right = reference(right.sheet());
            return FormulaExpr::range(left, right);
        }
        case 2:
            return FormulaExpr::binary(zedaridev::FormulaOp::add, formula(depth - 1),
                                       formula(depth - 1));
        case 3:
            return FormulaExpr::call("SUM", {formula(depth - 1), formula(depth - 1)});
        default:
            return FormulaExpr::number(zedaridev::Decimal(between(0, 9)));
        }
    }

private:
    std::mt19937 m_random;
};

TEST(MoveFormulaReferences, MovingThereAndBackRestoresWhatWasNotOverwrittenOrStretched) {
    RandomFormulas random(20261215);
    int restored = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::int64_t top = random.between(1, 6), left = random.between(1, 6);
        const CellRange source(top, left, top + random.between(0, 2), left + random.between(0, 2));
        const std::string sourceSheet = "Sheet1";
        const std::string targetSheet = random.between(0, 2) == 0 ? "Sheet2" : "Sheet1";
        // The offset is a drawn corner from 1 to 6 minus the block's corner, so the target never
        // leaves the sheet: from row 4 to row 2 gives -2. It may be 0, a move onto itself.
        const CellMove there{sourceSheet, source, targetSheet, random.between(1, 6) - source.minRow,
                             random.between(1, 6) - source.minColumn};
        // The reverse move takes the target as its block, swaps the sheets and negates the
        // offsets.
        const CellMove back{targetSheet, there.target(), sourceSheet, -there.rows, -there.columns};
        // Half the formulas stay where they are; the others travel with the block.
        const bool travels = random.between(0, 1) == 1;
        // A travelling formula must start on the block's sheet; one that stays may have any host
        // or none.
        const std::optional<std::string> host =
            travels ? std::optional(sourceSheet) : random.sheet();
        const std::optional<std::string> hostThere = travels ? std::optional(targetSheet) : host;
        const FormulaExpr formula = random.formula(3);
        if (!survivesRoundTrip(formula, host, there))
            continue;
        const FormulaExpr moved = moveFormulaReferences(formula, host, there, hostThere);
        // The hosts are swapped as well, so a travelling formula is read on the target sheet and
        // written for its old one.
        const FormulaExpr returned = moveFormulaReferences(moved, hostThere, back, host);
        SCOPED_TRACE(formula.storedText(SheetFormat::xlsx) + " -> "
                     + moved.storedText(SheetFormat::xlsx) + " -> "
                     + returned.storedText(SheetFormat::xlsx));
        // Both sides are resolved against the original host, since the returned formula stands
        // there again.
        ASSERT_EQ(resolvedSheets(returned, host), resolvedSheets(formula, host));
        ++restored;
    }
    // The filter must leave a fair share of the formulas to check.
    EXPECT_GT(restored, 1000);
}

} // namespace
} // namespace excelengine
