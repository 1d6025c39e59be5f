#include "ZedarIdev/formula/ReferenceMove.h"

#include "ZedarIdev/formula/FormulaParser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zedaridev {
namespace {

FormulaExpr parsedFormula(std::string_view text) {
    return parseFormulaOrKeep(text, SheetFormat::xlsx);
}

struct NamedMove {
    std::string_view name;
    ReferenceMove how;
};
const NamedMove everyCallersMove[] = {
    {"shared formula", ReferenceMove::sharedFormula()},
    {"conditional format", ReferenceMove::conditionalFormat()},
    {"paste", ReferenceMove::paste()},
    {"fill", ReferenceMove::fill()},
};

// The same cases through the move of every caller: they agree except on a range one of whose
// ends left the sheet, which a paste keeps as a range.
TEST(MoveReferences, EveryCallersMove) {
    struct Case {
        std::string_view formula;
        std::int64_t rows;
        std::int64_t columns;
        std::string_view moved;
        std::string_view pasted = {}; // when a paste differs
    };
    const Case cases[] = {
        {"A1+$B$2+C$3+$D4", 1, 2, "C2+$B$2+E$3+$D5"},
        {"SUM(A1:$B2)", 3, 0, "SUM(A4:$B5)"},
        {"SUM(A$1:A1)", 3, 0, "SUM(A$1:A4)"},
        {"Other!B2+'Two Words'!C3+name", 1, 1, "Other!C3+'Two Words'!D4+name"},
        // Before fills used this move, a filled formula kept its whole rows and columns where
        // they were, so "SUM(2:2)" filled down summed row 2 in every row.
        {"SUM(B:B,2:2,$C:$C,$4:$4)", 1, 1, "SUM(C:C,3:3,$C:$C,$4:$4)"},
        {"IF(A1>0,{1,2},B1)", 1, 0, "IF(A2>0,{1,2},B2)"},
        {"-A1%", 0, 0, "-A1%"},
        // Moved off the sheet, a reference becomes "#REF!", and so does a range with such an end.
        {"A1048576+1", 1, 0, "#REF!+1"},
        {"XFD1", 0, 1, "#REF!"},
        {"$XFD1", 0, 1, "$XFD1"},
        {"A1-1", -1, 0, "#REF!-1"},
        {"SUM(1048576:1048576)+SUM(XFD:XFD)", 1, 1, "SUM(#REF!)+SUM(#REF!)",
         "SUM(#REF!:#REF!)+SUM(#REF!:#REF!)"},
        {"SUM(A1:B2)", -1, 0, "SUM(#REF!)", "SUM(#REF!:B1)"},
        {"SUM(A1:A1048576)", 1, 0, "SUM(#REF!)", "SUM(A2:#REF!)"},
    };
    for (const NamedMove &move : everyCallersMove)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(move.name) + ": " + std::string(c.formula) + " by "
                         + std::to_string(c.rows) + "," + std::to_string(c.columns));
            const std::string_view expected =
                !move.how.brokenRangeBecomesError && !c.pasted.empty() ? c.pasted : c.moved;
            EXPECT_EQ(moveReferences(parsedFormula(c.formula), c.rows, c.columns, move.how)
                          .text(SheetFormat::xlsx),
                      expected);
        }
}

/// The operands of `e` in order, as the move sees them.
std::vector<const FormulaExpr *> operandsOf(const FormulaExpr &e) {
    using Kind = FormulaExpr::Kind;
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
    default:
        return {};
    }
}

/// Fails where one tree shares a node of the formula that the other rebuilt. The trees are
/// equal already, so they have one shape.
void expectSameSharing(const FormulaExpr &formula, const FormulaExpr &expected,
                       const FormulaExpr &actual, const std::string &path = "root") {
    ASSERT_EQ(expected.isSameNode(formula), actual.isSameNode(formula)) << "at " << path;
    if (formula.kind() != expected.kind() || formula.kind() == FormulaExpr::Kind::array)
        return;
    const auto f = operandsOf(formula);
    const auto e = operandsOf(expected);
    const auto a = operandsOf(actual);
    if (f.size() != e.size() || e.size() != a.size())
        return;
    for (std::size_t i = 0; i < f.size(); ++i)
        expectSameSharing(*f[i], *e[i], *a[i], path + "/" + std::to_string(i));
}

// The planned move must give, for every formula, offset and kind of move, the tree the general
// bottom-up rewrite gives, sharing the same nodes of the formula.
TEST(PlannedReferenceMove, MatchesTheGeneralRewrite) {
    const std::vector<std::pair<std::string, FormulaExpr>> formulas = {
        {"operators over relative cells", parsedFormula("B1+C1*2-$D$1")},
        {"mixed anchors", parsedFormula("$A$1*A$1+$A1")},
        {"nothing relative", parsedFormula("$A$1+1")},
        {"a bare reference", parsedFormula("B2")},
        {"unary operators", parsedFormula("-A1%")},
        {"ranges in a call", parsedFormula("SUM(A1:A2,$B$1:B3)")},
        {"whole columns and rows", parsedFormula("SUM(B:B,2:2,$C:$C)")},
        {"another sheet", parsedFormula("Data!A1+'My Sheet'!$B2")},
        {"names, texts and a nested call", parsedFormula("IF(A1>0,\"x\",MAX(Total,C3))")},
        {"intersection and union", parsedFormula("SUM(A1:B2 B1:C3,(D4,E5))")},
        {"array literal beside a reference", parsedFormula("SUM({1,2;3,4})+A1")},
        {"unreadable text", parsedFormula("1+")},
        {"a range with an error end",
         FormulaExpr::binary(
             FormulaOp::add,
             FormulaExpr::range(FormulaExpr::error("#REF!"),
                                FormulaExpr::ref(CellRef(1, 1), std::nullopt, true, true)),
             FormulaExpr::ref(CellRef(2, 2)))},
        {"an array holding a reference",
         FormulaExpr::binary(FormulaOp::add,
                             FormulaExpr::array({{FormulaExpr::ref(CellRef(1, 1))}}),
                             FormulaExpr::ref(CellRef(1, 2)))},
    };
    const std::vector<std::pair<std::int64_t, std::int64_t>> offsets = {
        {0, 0}, {1, 0}, {0, 1}, {7, 3}, {-1, 0}, {0, -1}, {1048575, 0}, {0, 16383}, {-3, -2}};
    for (const NamedMove &move : everyCallersMove)
        for (const auto &[name, formula] : formulas) {
            PlannedReferenceMove planned(formula, move.how);
            for (const auto &[rows, columns] : offsets) {
                SCOPED_TRACE(std::string(move.name) + ": " + name + " by " + std::to_string(rows)
                             + "," + std::to_string(columns));
                const FormulaExpr expected = moveReferences(formula, rows, columns, move.how);
                const FormulaExpr actual = planned.moved(rows, columns);
                EXPECT_EQ(actual.text(SheetFormat::xlsx), expected.text(SheetFormat::xlsx));
                EXPECT_EQ(actual, expected);
                EXPECT_EQ(actual.height(), expected.height());
                EXPECT_EQ(actual.mayStandForSeveralValues(), expected.mayStandForSeveralValues());
                expectSameSharing(formula, expected, actual);
            }
        }
}

TEST(PlannedReferenceMove, DeepFormulaMatchesTheGeneralRewrite) {
    std::string text = "A1";
    for (int i = 0; i < 3000; ++i)
        text += "+B" + std::to_string(i % 50 + 1);
    const FormulaExpr formula = parsedFormula(text);
    ASSERT_EQ(formula.kind(), FormulaExpr::Kind::binary);
    PlannedReferenceMove planned(formula, ReferenceMove::sharedFormula());
    for (const auto &[rows, columns] : {std::pair{4, 1}, std::pair{-1, 0}})
        EXPECT_EQ(planned.moved(rows, columns),
                  moveReferences(formula, rows, columns, ReferenceMove::sharedFormula()));
}

} // namespace
} // namespace zedaridev
