/*
 * Holds SharedFormulaShift, built once per master formula and then asked for many offsets, to the
 * results of shiftSharedFormula, which gets the master anew each time. The two must agree in text,
 * tree, height and the several-values flag, and must reuse the same nodes of the master. That last
 * point is checked by walking master, expected and actual tree in step. One shift object serves
 * all offsets of a master, so state left over from an earlier offset would show as a difference in
 * a later one.
 */
#include "DovevADAZ/reader/SharedFormulaShift.h"

#include "ZedarIdev/formula/FormulaParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using dovevadaz::SharedFormulaShift;
using zedaridev::CellRef;
using zedaridev::FormulaExpr;

namespace {

FormulaExpr parsed(std::string_view text) {
    return zedaridev::parseFormulaOrKeep(text, zedaridev::SheetFormat::xlsx);
}

/// The operands of `e` in order, as the shift sees them.
std::vector<const FormulaExpr *> operandsOf(const FormulaExpr &e) {
    using Kind = FormulaExpr::Kind;
    // The pointers refer into `e` and are good only as long as it lives.
    switch (e.kind()) {
    case Kind::range:
    case Kind::binary:
        return {&e.left(), &e.right()};
    case Kind::unary:
        return {&e.operand()};
    case Kind::call: {
        std::vector<const FormulaExpr *> out;
        for (const FormulaExpr &argument : e.arguments())
            out.push_back(&argument);
        return out;
    }
    // Leaves end the walk here. So does an array, whose elements are not listed as operands.
    default:
        return {};
    }
}

/// Fails where one tree shares a node of the master that the other rebuilt. The trees are
/// equal already, so they have one shape.
void expectSameSharing(const FormulaExpr &master, const FormulaExpr &expected,
                       const FormulaExpr &actual, const std::string &path = "root") {
    // A failed ASSERT returns from this call only: the branch below the node is left, but the
    // caller goes on with the node's siblings.
    ASSERT_EQ(expected.isSameNode(master), actual.isSameNode(master)) << "at " << path;
    // A node that the shift turned into another kind has no operands to pair with the master's.
    if (master.kind() != expected.kind() || master.kind() == FormulaExpr::Kind::array)
        return;
    const auto m = operandsOf(master);
    const auto e = operandsOf(expected);
    const auto a = operandsOf(actual);
    // The loop indexes all three lists by the master's count, so they must have equal length.
    if (m.size() != e.size() || e.size() != a.size())
        return;
    // The path grows by the operand's position: root/0/1 is the second operand of the root's first
    // operand.
    for (std::size_t i = 0; i < m.size(); ++i)
        expectSameSharing(*m[i], *e[i], *a[i], path + "/" + std::to_string(i));
}

} // namespace

// The planned rewrite must give, for every master and offset, the tree the general bottom-up
// rewrite gives, sharing the same nodes of the master.
TEST(SharedFormulaShift, MatchesTheGeneralRewrite) {
    // Most masters are parsed from text; the last two are assembled node by node, so their form
    // does not depend on the parser.
    const std::vector<std::pair<std::string, FormulaExpr>> masters = {
        {"operators over relative cells", parsed("B1+C1*2-$D$1")},
        {"mixed anchors", parsed("$A$1*A$1+$A1")},
        {"nothing relative", parsed("$A$1+1")},
        {"a bare reference", parsed("B2")},
        {"unary operators", parsed("-A1%")},
        {"ranges in a call", parsed("SUM(A1:A2,$B$1:B3)")},
        {"whole columns and rows", parsed("SUM(B:B,2:2,$C:$C)")},
        {"another sheet", parsed("Data!A1+'My Sheet'!$B2")},
        {"names, texts and a nested call", parsed("IF(A1>0,\"x\",MAX(Total,C3))")},
        {"intersection and union", parsed("SUM(A1:B2 B1:C3,(D4,E5))")},
        {"array literal beside a reference", parsed("SUM({1,2;3,4})+A1")},
        {"unreadable text", parsed("1+")},
        {"a range with an error end",
         FormulaExpr::binary(
             zedaridev::FormulaOp::add,
             FormulaExpr::range(FormulaExpr::error("#REF!"),
                                FormulaExpr::ref(CellRef(1, 1), std::nullopt, true, true)),
             FormulaExpr::ref(CellRef(2, 2)))},
        {"an array holding a reference",
         FormulaExpr::binary(zedaridev::FormulaOp::add,
                             FormulaExpr::array({{FormulaExpr::ref(CellRef(1, 1))}}),
                             FormulaExpr::ref(CellRef(1, 2)))},
    };
    // Rows come first, then columns. An xlsx sheet has 1,048,576 rows and 16,384 columns, so the
    // two large offsets carry A1 exactly to the last row or column, while anything further in,
    // such as B2, falls off the sheet. The negative ones push A1 off the top or left edge.
    const std::vector<std::pair<std::int64_t, std::int64_t>> offsets = {
        {0, 0}, {1, 0}, {0, 1}, {7, 3}, {-1, 0}, {0, -1}, {1048575, 0}, {0, 16383}, {-3, -2}};
    for (const auto &[name, master] : masters) {
        SharedFormulaShift shift(master);
        for (const auto &[rows, columns] : offsets) {
            SCOPED_TRACE(name + " by " + std::to_string(rows) + "," + std::to_string(columns));
            const FormulaExpr expected = dovevadaz::shiftSharedFormula(master, rows, columns);
            const FormulaExpr actual = shift.shifted(rows, columns);
            // Comparing the text as well makes a mismatch print as two readable formulas.
            EXPECT_EQ(actual.text(zedaridev::SheetFormat::xlsx),
                      expected.text(zedaridev::SheetFormat::xlsx));
            EXPECT_EQ(actual, expected);
            EXPECT_EQ(actual.height(), expected.height());
            EXPECT_EQ(actual.mayStandForSeveralValues(), expected.mayStandForSeveralValues());
            // Equality does not cover sharing, since a rebuilt copy of an unchanged node is equal
            // too.
            expectSameSharing(master, expected, actual);
        }
    }
}

TEST(SharedFormulaShift, DeepMasterMatchesTheGeneralRewrite) {
    std::string text = "A1";
    // The sum groups from the left, so the tree is about 3,000 levels deep and both rewrites must
    // cope with that depth. The rows run from B1 to B50 over and over.
    for (int i = 0; i < 3000; ++i)
        text += "+B" + std::to_string(i % 50 + 1);
    const FormulaExpr master = parsed(text);
    // Makes sure the long text really became a sum; otherwise the comparisons below would say
    // nothing about depth.
    ASSERT_EQ(master.kind(), FormulaExpr::Kind::binary);
    SharedFormulaShift shift(master);
    EXPECT_EQ(shift.shifted(4, 1), dovevadaz::shiftSharedFormula(master, 4, 1));
    // Moving up one row pushes A1 and each of the 60 uses of B1 off the sheet, at places spread
    // through the whole depth.
    EXPECT_EQ(shift.shifted(-1, 0), dovevadaz::shiftSharedFormula(master, -1, 0));
}
