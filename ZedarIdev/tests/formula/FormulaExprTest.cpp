/*
 * Tests the formula expression tree: building nodes, comparing and hashing them, rewriting them,
 * and asking questions of a whole tree. Trees are immutable values over shared nodes, so many
 * tests check node identity as well as equality, to see that a rewrite reuses what it didn't
 * change. Notes are the exception: they can be added to a const tree and stay out of equality and
 * hash. The final tests turn to size, running the walks on a small stack and dropping trees far
 * taller than the parser accepts.
 */
#include "ZedarIdev/formula/FormulaExpr.h"

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/formula/detail/FormulaNode.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <pthread.h>

namespace zedaridev {
namespace {

using ExprKind = FormulaExpr::Kind;

// A shared formula's dependants are mostly references without a sheet: their nodes stay small.
static_assert(sizeof(detail::ReferenceNode) <= 40);

// The parse result is dereferenced unchecked, so the text must be a valid decimal.
FormulaExpr num(std::string_view text) {
    return FormulaExpr::number(*Decimal::parse(text));
}
FormulaExpr exprCell(std::int64_t row, std::int64_t column,
                     FormulaExpr::Sheet sheet = std::nullopt) {
    return FormulaExpr::ref(CellRef(row, column), std::move(sheet));
}
FormulaExpr call(std::string name, std::vector<FormulaExpr> arguments) {
    return FormulaExpr::call(std::move(name), std::move(arguments));
}

// A tree that holds every case once.
FormulaExpr everyCase() {
    // Several tests count on this exact content. It has 13 arguments and 7 references (two cells,
    // two columns and two rows as range ends, and one cell in the sum), and it names the sheets
    // Sheet1, S and Data. Adding a case means updating those counts.
    return call(
        "F",
        {num("1.5"), FormulaExpr::string("text"), FormulaExpr::boolean(true),
         FormulaExpr::error("#N/A"), FormulaExpr::range(exprCell(1, 1, "Sheet1"), exprCell(2, 2)),
         FormulaExpr::range(FormulaExpr::column(1), FormulaExpr::column(3, {}, true)),
         FormulaExpr::range(FormulaExpr::row(1, "S"), FormulaExpr::row(3)),
         FormulaExpr::name("Total", "Data"), FormulaExpr::unary(FormulaOp::negate, num("2")),
         FormulaExpr::binary(FormulaOp::add, num("1"), exprCell(3, 3)),
         FormulaExpr::array({{num("1"), num("2")}, {FormulaExpr::string("x")}}),
         FormulaExpr::missing(), FormulaExpr::unparsed("[1]Sheet1!A1", SheetFormat::xlsx)});
}

TEST(FormulaExpr, EqualityComparesStructureAndNumbersByValue) {
    struct Pair {
        const char *what;
        FormulaExpr a;
        FormulaExpr b;
        bool equal;
    };
    // Numbers compare by value, while names, sheet names and absolute markers compare exactly.
    // Shape counts too: a one-cell range isn't its cell, and a call with one missing argument
    // isn't a call with none.
    const Pair pairs[] = {
        {"1 and 1.0", num("1"), num("1.0"), true},
        {"1 and 1.00e0", num("1"), num("1.00e0"), true},
        {"SUM and sum", call("SUM", {exprCell(1, 1)}), call("sum", {exprCell(1, 1)}), false},
        {"A1 and $A1", exprCell(1, 1), FormulaExpr::ref(CellRef(1, 1), {}, false, true), false},
        {"A1 and A$1", exprCell(1, 1), FormulaExpr::ref(CellRef(1, 1), {}, true, false), false},
        {"A1 and Sheet1!A1", exprCell(1, 1), exprCell(1, 1, "Sheet1"), false},
        {"Sheet1!A1 and sheet1!A1", exprCell(1, 1, "Sheet1"), exprCell(1, 1, "sheet1"), false},
        {"unparsed by dialect", FormulaExpr::unparsed("x", SheetFormat::xlsx),
         FormulaExpr::unparsed("x", SheetFormat::ods), false},
        {"missing", FormulaExpr::missing(), FormulaExpr(), true},
        {"ref and one-cell range", exprCell(1, 1),
         FormulaExpr::range(exprCell(1, 1), exprCell(1, 1)), false},
        {"error and string", FormulaExpr::error("#REF!"), FormulaExpr::string("#REF!"), false},
        {"column and row of one number", FormulaExpr::column(3), FormulaExpr::row(3), false},
        {"negate and plus", FormulaExpr::unary(FormulaOp::negate, num("1")),
         FormulaExpr::unary(FormulaOp::plus, num("1")), false},
        {"argument count", call("F", {FormulaExpr::missing()}), call("F", {}), false},
        {"array shape", FormulaExpr::array({{num("1"), num("2")}}),
         FormulaExpr::array({{num("1")}, {num("2")}}), false},
        {"rebuilt tree", everyCase(), everyCase(), true},
    };
    // Equal pairs must hash alike. The unequal ones are expected to hash apart as well, which is
    // stricter than a hash has to be, but it shows that the telling field goes into the hash.
    for (const Pair &p : pairs) {
        EXPECT_EQ(p.a == p.b, p.equal) << p.what;
        if (p.equal)
            EXPECT_EQ(p.a.hash(), p.b.hash()) << p.what;
        else
            EXPECT_NE(p.a.hash(), p.b.hash()) << p.what;
    }
}

TEST(FormulaExpr, IdentityTransformKeepsEveryNode) {
    const FormulaExpr tree = everyCase();
    std::vector<ExprKind> visited;
    // The callback sees a node after its children and returns what should stand in its place.
    // Returning the node itself means no change.
    const FormulaExpr same = tree.transform([&visited](const FormulaExpr &e) {
        visited.push_back(e.kind());
        return e;
    });
    EXPECT_TRUE(same.isSameNode(tree)); // nothing was rebuilt, so nothing was allocated
    EXPECT_EQ(same, tree);
    // Every node once, children before their parent: 1 call, 13 arguments, 3 ranges with two
    // ends each, one operand, two operands, three array elements.
    EXPECT_EQ(visited.size(), 1u + 13u + 6u + 1u + 2u + 3u);
    EXPECT_EQ(visited.back(), ExprKind::call);
    // Children come first, from left to right, so the walk starts at the first argument, the
    // number 1.5.
    EXPECT_EQ(visited.front(), ExprKind::number);
}

TEST(FormulaExpr, TransformRebuildsOnlyThePathToAChange) {
    const FormulaExpr untouched = call("SUM", {exprCell(1, 1), exprCell(2, 2)});
    const FormulaExpr tree = FormulaExpr::binary(
        FormulaOp::add, untouched, FormulaExpr::unary(FormulaOp::negate, exprCell(9, 9)));
    // Just the cell in row 9, column 9 is replaced. Its negation and the sum above it have to be
    // rebuilt, while the SUM call on the other side has no change below it.
    const FormulaExpr moved = tree.transform([](const FormulaExpr &e) {
        if (e.kind() == ExprKind::ref && e.cell() == CellRef(9, 9))
            return exprCell(10, 9);
        return e;
    });
    EXPECT_EQ(moved, FormulaExpr::binary(FormulaOp::add, untouched,
                                         FormulaExpr::unary(FormulaOp::negate, exprCell(10, 9))));
    EXPECT_TRUE(moved.left().isSameNode(untouched));
    EXPECT_EQ(tree.right().operand().cell(), CellRef(9, 9)); // the input is unchanged
}

// Notes belong to one node: copies share them, a rebuilt node starts without any, and they
// never change what a tree equals or how it hashes.
TEST(FormulaExpr, NotesStayOnTheirNodeAndOutOfEquality) {
    const FormulaExpr tree = call("SUM", {exprCell(1, 1), exprCell(2, 2)});
    const FormulaExpr twin = call("SUM", {exprCell(1, 1), exprCell(2, 2)});
    // Notes are bits that add up: 0x0101 and 0x0200 together read 0x0301. The twin has the same
    // structure but its own node, so it reads 0.
    tree.addNotes(0x0101);
    tree.addNotes(0x0200);
    EXPECT_EQ(tree.notes(), 0x0301);
    EXPECT_EQ(FormulaExpr(tree).notes(), 0x0301);
    EXPECT_EQ(twin.notes(), 0);
    EXPECT_EQ(tree, twin);
    EXPECT_EQ(tree.hash(), twin.hash());
    // The first argument is noted and the second is the one replaced. The call is then a new node
    // with no notes, but it still holds the old first argument.
    tree.arguments()[0].addNotes(0x0004);
    const FormulaExpr moved = tree.transform([](const FormulaExpr &e) {
        return e.kind() == ExprKind::ref && e.cell() == CellRef(2, 2) ? exprCell(3, 3) : e;
    });
    EXPECT_EQ(moved.notes(), 0);
    EXPECT_EQ(moved.arguments()[0].notes(), 0x0004); // the untouched argument is the same node
}

// A call's name notes are shared with the calls its name object serves, whatever their
// arguments; other nodes keep none, and a rewritten call keeps its name's notes.
TEST(FormulaExpr, CallNameNotesFollowTheSharedName) {
    const FormulaExpr first = call("LEN", {exprCell(1, 1)});
    const FormulaExpr second = call("LEN", {exprCell(2, 2), num("1")});
    const FormulaExpr other = call("LEFT", {exprCell(1, 1)});
    EXPECT_EQ(first.callNameNotes(), 0);
    // The note is added through one LEN call and read through another with different arguments,
    // which shows that it sits on the shared name and not on the call node.
    first.addCallNameNotes(0x0021);
    EXPECT_EQ(first.callNameNotes(), 0x0021);
    EXPECT_EQ(second.callNameNotes(), 0x0021);
    EXPECT_EQ(other.callNameNotes(), 0);
    EXPECT_EQ(first.notes(), 0); // the node's own notes are apart
    const FormulaExpr reference = exprCell(1, 1);
    // A reference has no function name to hold the note, so adding one has no effect, and it
    // doesn't fall through to the node's own notes either.
    reference.addCallNameNotes(0x0001);
    EXPECT_EQ(reference.callNameNotes(), 0);
    EXPECT_EQ(reference.notes(), 0);
    // Replacing the arguments builds a new call node, which the identity check below confirms, and
    // that node still uses the same name object.
    const FormulaExpr moved = second.transform([](const FormulaExpr &e) {
        return e.kind() == ExprKind::ref ? exprCell(5, 5) : e;
    });
    EXPECT_FALSE(moved.isSameNode(second));
    EXPECT_EQ(moved.callNameNotes(), 0x0021);
    EXPECT_EQ(first, call("LEN", {exprCell(1, 1)}));
    // Names made in turn keep sharing, those whose texts hash alike too (LEFT and UPPER do).
    // Before the table kept two names a hash, each call of the two made a name of its own.
    const FormulaExpr upper = call("UPPER", {other});
    const FormulaExpr left = call("LEFT", {exprCell(2, 2)});
    other.addCallNameNotes(0x0040);
    upper.addCallNameNotes(0x0050);
    EXPECT_EQ(left.callNameNotes(), 0x0040);
    EXPECT_EQ(call("UPPER", {left}).callNameNotes(), 0x0050);
}

// Readers skip `sheet()` on nodes that say they name none, so such a node must never have one.
TEST(FormulaExpr, NodesWithoutSheetSayTheyNameNone) {
    const FormulaExpr withSheet[] = {
        exprCell(1, 1, "Data"), FormulaExpr::column(2, "Data"), FormulaExpr::row(3, "Data"),
        FormulaExpr::name("Total", "Data"), FormulaExpr::error("#REF!", "Data")};
    for (const FormulaExpr &node : withSheet) {
        EXPECT_TRUE(node.mayNameSheet());
        EXPECT_EQ(node.sheet(), "Data");
    }
    const FormulaExpr withoutSheet[] = {exprCell(1, 1), FormulaExpr::column(2), FormulaExpr::row(3),
                                        FormulaExpr::name("Total"), FormulaExpr::error("#REF!")};
    // Answering true without having a sheet is allowed, since it costs a reader one extra look.
    // Answering false while having one is not, because the reader would miss the sheet.
    for (const FormulaExpr &node : withoutSheet)
        EXPECT_TRUE(!node.mayNameSheet() || !node.sheet());
    // For a plain cell the answer must be a definite no, which is stricter than the check in the
    // loop above.
    EXPECT_FALSE(exprCell(1, 1).mayNameSheet());
    // The sheet tells two errors apart, as it does two references.
    EXPECT_NE(FormulaExpr::error("#REF!", "Data"), FormulaExpr::error("#REF!"));
    EXPECT_NE(FormulaExpr::error("#REF!", "Data"), FormulaExpr::error("#REF!", "Other"));
}

TEST(FormulaExpr, ReferencesListCellsColumnsAndRowsInOrder) {
    const FormulaExpr sum = call("SUM", {FormulaExpr::range(exprCell(1, 1), exprCell(2, 2)),
                                         FormulaExpr::name("Total"), num("3")});
    // Range ends are listed as separate cells, and a defined name isn't a reference.
    EXPECT_EQ(sum.references(), (std::vector<FormulaExpr>{exprCell(1, 1), exprCell(2, 2)}));

    const FormulaExpr twice = FormulaExpr::binary(FormulaOp::add, exprCell(1, 1), exprCell(1, 1));
    // Repeated references are kept, so the size of the list counts occurrences.
    EXPECT_EQ(twice.references().size(), 2u);
    EXPECT_EQ(everyCase().references().size(), 7u);
}

TEST(FormulaExpr, ReferencedSheetNamesHoldEachSheetOnce) {
    EXPECT_TRUE(FormulaExpr::binary(FormulaOp::add, exprCell(1, 1), FormulaExpr::name("N"))
                    .referencedSheetNames()
                    .empty());
    const FormulaExpr three = FormulaExpr::binary(
        FormulaOp::add,
        FormulaExpr::binary(FormulaOp::add, exprCell(1, 1, "Sheet2"), exprCell(1, 2, "Other")),
        exprCell(1, 3, "Sheet2"));
    EXPECT_EQ(three.referencedSheetNames(), (std::unordered_set<std::string>{"Sheet2", "Other"}));
    // The sheet of a defined name counts here, although the name is absent from references(). The
    // text of the unparsed part isn't searched, so its "Sheet1" adds nothing.
    EXPECT_EQ(everyCase().referencedSheetNames(),
              (std::unordered_set<std::string>{"Sheet1", "S", "Data"}));
}

TEST(FormulaExpr, ReferenceSheetLooksThroughTheSpillCall) {
    EXPECT_EQ(exprCell(1, 1, "Sheet2").referenceSheet(), "Sheet2");
    EXPECT_EQ(FormulaExpr::column(1, "C").referenceSheet(), "C");
    EXPECT_EQ(call("_xlfn.ANCHORARRAY", {exprCell(1, 1, "Sheet2")}).referenceSheet(), "Sheet2");
    // The call is looked through when it has exactly one argument. With two there is no single
    // reference to speak for it, and a name or a range gives no sheet either.
    EXPECT_EQ(
        call("_xlfn.ANCHORARRAY", {exprCell(1, 1, "Sheet2"), exprCell(1, 1)}).referenceSheet(),
        std::nullopt);
    EXPECT_EQ(FormulaExpr::name("Total", "Sheet2").referenceSheet(), std::nullopt);
    EXPECT_EQ(FormulaExpr::range(exprCell(1, 1, "S"), exprCell(2, 2)).referenceSheet(),
              std::nullopt);
}

TEST(FormulaExpr, FirstLiveDataFunctionSearchesInPreOrder) {
    // Both inner calls qualify and the first in reading order is reported, in upper case although
    // it was written "stock".
    const FormulaExpr ifCall = call("IF", {exprCell(1, 1), call("stock", {exprCell(1, 2)}),
                                           call("CURRENCY", {exprCell(1, 3)})});
    EXPECT_EQ(ifCall.firstLiveDataFunction(), "STOCK");
    // STOCKHISTORY is not counted, whereas STOCKH is, so a match on the start of the name would be
    // wrong.
    EXPECT_EQ(call("STOCKHISTORY", {exprCell(1, 1)}).firstLiveDataFunction(), std::nullopt);
    // The outer call qualifies and so does its argument. The outer one is reported, which means a
    // node is looked at before its children.
    EXPECT_EQ(call("CurrencyCode", {call("STOCK", {})}).firstLiveDataFunction(), "CURRENCYCODE");
    EXPECT_EQ(FormulaExpr::array(
                  {{num("1")}, {FormulaExpr::unary(FormulaOp::negate, call("STOCKH", {}))}})
                  .firstLiveDataFunction(),
              "STOCKH");
    EXPECT_EQ(everyCase().firstLiveDataFunction(), std::nullopt);
}

TEST(FormulaExpr, FitsDialectRefusesXlsxOnlyFunctionsAndNamedIntersectionsInOds) {
    // The call sits inside an array literal, so the check has to go down into array elements to
    // find it.
    const FormulaExpr takeInArray =
        FormulaExpr::array({{num("1"), call("_xlfn.TAKE", {exprCell(1, 1)})}});
    const FormulaExpr nameIntersect =
        FormulaExpr::binary(FormulaOp::intersect, FormulaExpr::name("Rows"), exprCell(1, 1));
    // Intersection as such is fine in ODS when both sides are ranges. The refused case differs by
    // having a name as an operand.
    const FormulaExpr rangeIntersect = FormulaExpr::binary(
        FormulaOp::intersect, FormulaExpr::range(exprCell(1, 1), exprCell(2, 2)),
        FormulaExpr::range(exprCell(1, 2), exprCell(3, 3)));
    EXPECT_TRUE(takeInArray.fitsDialect(SheetFormat::xlsx));
    EXPECT_TRUE(nameIntersect.fitsDialect(SheetFormat::xlsm));
    EXPECT_FALSE(takeInArray.fitsDialect(SheetFormat::ods));
    EXPECT_FALSE(nameIntersect.fitsDialect(SheetFormat::ods));
    EXPECT_TRUE(rangeIntersect.fitsDialect(SheetFormat::ods));
    // The "_xlfn." prefix alone doesn't rule a function out of ODS: ACOT and CONCAT fit although
    // TAKE does not.
    EXPECT_TRUE(call("_xlfn.ACOT", {num("1")}).fitsDialect(SheetFormat::ods));
    EXPECT_TRUE(call("_xlfn.CONCAT", {num("1")}).fitsDialect(SheetFormat::ods));
}

TEST(FormulaExpr, AMovedFromTreeIsMissing) {
    FormulaExpr tree = num("1");
    const FormulaExpr taken = std::move(tree);
    EXPECT_EQ(taken, num("1"));
    // Moving from a tree leaves it in a defined state, equal to a default-built one and with the
    // same hash, so it can still be read and compared.
    EXPECT_EQ(tree.kind(), ExprKind::missing); // NOLINT(bugprone-use-after-move): the point here
    EXPECT_EQ(tree, FormulaExpr::missing());
    EXPECT_EQ(tree.hash(), FormulaExpr::missing().hash());
}

TEST(FormulaExpr, SeveralValuesAreSeenFromTheSyntax) {
    struct Case {
        std::string_view formula;
        bool several;
    };
    // The answer comes from the syntax and errs towards true: an unknown function such as FOO, a
    // name, or INDEX counts as possibly several. For known functions it depends on the argument.
    // VLOOKUP reads its table whole, so a range there gives false, while A1:A3 as the lookup value
    // gives true. NPV likewise lifts over its first argument but not over the ones after it.
    const Case cases[] = {
        {"1+A1*2", false},
        {"A1:A2", true},
        {"A:A", true},
        {"3:3", true},
        {"Rate", true},
        {"{1,2}", true},
        {"-(A1:A2)", true},
        {"2&B1:B3", true},
        {"SUM(A1)", false},
        {"sum(A1)", false},
        {"_xlfn.IFS(A1>1,1,TRUE,2)", false},
        {"_xlfn._xlws.SORT(A1)", true},
        {"_xlfn.SEQUENCE(3)", true},
        {"INDEX(A1,1)", true},
        {"FOO(1)", true},
        {"ABS(IF(A1,1,{1,2}))", true},
        {"CONCATENATE(UPPER(LEFT(C1,3)),\"-\",LEN(C1))", false},
        {"NETWORKDAYS.INTL(1,2,11)", false},
        // Arguments a function reads whole give it one value whatever they hold; the others
        // still lift it over a range.
        {"SUM(A1:A2)", false},
        {"sum(A1,B:B,Rate)", false},
        {"ABS(SUM(A1:A2*2))", false},
        {"VLOOKUP(A1,T!$A$1:$C$9,2,0)", false},
        {"VLOOKUP(A1:A3,T!$A$1:$C$9,2,0)", true},
        {"MATCH(A1,B:B,0)", false},
        {"_xlfn.XMATCH(A1,B1:B3)", false},
        {"NETWORKDAYS.INTL(1,2,11,$H$1:$H$50)", false},
        {"NETWORKDAYS.INTL(1,2,A1:A2,H1:H5)", true},
        {"WORKDAY(1,2,H1:H5)", false},
        {"WORKDAY(1,A1:A2)", true},
        {"SUMIF(A1:A9,B1:B2,C1:C9)", true},
        {"SUMIF(A1:A9,\">1\",C1:C9)", false},
        {"NPV(A1:A2,B1:B9)", true},
        {"NPV(0.1,B1:B9,C1:C9)", false},
        {"CONCATENATE(A1:A2)", true},
        {"IF(A1,SUM(B1:B2),C1:C2)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        // The same expectation is checked in four places: the parsed tree, a shifted tree, the
        // formula's cell value and a copy of that value.
        const FormulaExpr tree = FormulaParser::parse(c.formula, SheetFormat::xlsx);
        EXPECT_EQ(tree.mayStandForSeveralValues(), c.several);
        // A rewritten tree works it out again.
        const FormulaExpr shifted = tree.shiftingAllReferences(1, FormulaExpr::Axis::rows, 1);
        EXPECT_EQ(shifted.mayStandForSeveralValues(), c.several);
        // A cell's formula value carries it, and so do its copies.
        const CellValue value = CellValue::formula(tree, CellValue::integer(1));
        const CellValue copy = value;
        EXPECT_EQ(copy.formulaMayStandForSeveralValues(), c.several);
    }
    // A text that merely looks like a range is no formula, so the answer is false. Missing and
    // unparsed expressions also say false, the latter because there is no syntax to judge by.
    EXPECT_FALSE(CellValue::text("A1:A2").formulaMayStandForSeveralValues());
    EXPECT_FALSE(FormulaExpr::missing().mayStandForSeveralValues());
    EXPECT_FALSE(FormulaExpr::unparsed("SUM(", SheetFormat::xlsx).mayStandForSeveralValues());
}

TEST(FormulaExpr, OperatorSymbols) {
    EXPECT_EQ(symbol(FormulaOp::intersect), " ");
    EXPECT_EQ(symbol(FormulaOp::union_), ",");
    // Negate and subtract share the symbol "-", so a symbol alone doesn't identify its operator.
    EXPECT_EQ(symbol(FormulaOp::negate), "-");
    EXPECT_EQ(symbol(FormulaOp::subtract), "-");
    EXPECT_EQ(symbol(FormulaOp::greaterOrEqual), ">=");
    EXPECT_EQ(allFormulaOps.front(), FormulaOp::add);
    EXPECT_EQ(allFormulaOps.back(), FormulaOp::union_);
}

// Runs `body` on a new thread with a stack of `bytes`, as a worker of a small pool would have.
void runWithStack(std::size_t bytes, const std::function<void()> &body) {
    // The job lives on the caller's stack and the new thread uses it through a pointer. That holds
    // because the function joins the thread before it returns.
    struct Job {
        const std::function<void()> *body;
        std::exception_ptr failure;
    } job{&body, nullptr};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // The system refuses a stack below its minimum size, and the assertion then ends the helper
    // before a thread is started.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // pthread_create takes. Its data comes in through the argument.
    const auto run = [](void *argument) -> void * {
        auto *j = static_cast<Job *>(argument);
        // An exception that left the thread's start function would end the whole program. It is
        // kept here and thrown again on the calling thread, where the test framework can report
        // it.
        try {
            (*j->body)();
        } catch (...) {
            j->failure = std::current_exception();
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
    // The join also makes the thread's write to the failure field visible, so the check below must
    // come after it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    if (job.failure)
        std::rethrow_exception(job.failure);
}

// Every walk over a formula on the tallest trees the parser accepts (left-leaning chains of
// operators, postfix percents and ranges), on a thread with a small stack: 512 KiB, or 2 MiB
// where AddressSanitizer enlarges every frame.
TEST(FormulaExpr, EveryWalkFitsASmallStackOnTheTallestParsedTrees) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t stackBytes = 2 * 1024 * 1024;
#else
    constexpr std::size_t stackBytes = 512 * 1024;
#endif
    // `first`, then `step` until the tree is as tall as the parser allows.
    const auto chain = [](std::string_view first, std::string_view step,
                          std::uint32_t steps = FormulaExpr::maxParsedHeight - 1) {
        std::string text(first);
        for (std::uint32_t i = 0; i < steps; ++i)
            text += step;
        return text;
    };
    // The array text needs fewer steps: "{1}" already has height 2, maxParsedHeight - 3 steps
    // bring it to one below the limit, and the SUM call adds the last level.
    const std::string texts[] = {
        chain("1", "+1"),   chain("S!A1", "+S!A1"),
        chain("A1", "%"),   chain("S!A1", ":A1"),
        chain("A1", " B1"), "SUM(" + chain("{1}", "&{2}", FormulaExpr::maxParsedHeight - 3) + ")",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.substr(0, 12));
        // The trees are locals of this function, so building them and dropping them also happen on
        // the small stack.
        runWithStack(stackBytes, [&text] {
            const FormulaExpr tree = FormulaParser::parse(text, SheetFormat::xlsx);
            EXPECT_EQ(tree.height(), FormulaExpr::maxParsedHeight);
            // A second parse gives separate nodes, as the next check confirms. The comparison
            // therefore can't finish at a shared root and has to go down the full height.
            const FormulaExpr copy = FormulaParser::parse(text, SheetFormat::xlsx);
            EXPECT_FALSE(copy.isSameNode(tree));
            EXPECT_EQ(copy, tree);
            EXPECT_EQ(copy.hash(), tree.hash());

            const FormulaExpr same = tree.transform([](const FormulaExpr &e) { return e; });
            EXPECT_TRUE(same.isSameNode(tree));
            // Numbers are replaced by numbers, a leaf for a leaf, so the height must not change.
            // In texts without numbers nothing is replaced.
            const FormulaExpr doubled = tree.transform([](const FormulaExpr &e) {
                return e.kind() == ExprKind::number ? FormulaExpr::number(e.numberValue() * 2) : e;
            });
            EXPECT_EQ(doubled.height(), tree.height());

            const FormulaExpr inserted =
                tree.shiftingReferences(FormulaExpr::Axis::rows, 1, 2, FormulaExpr::sameSheet("S"));
            const FormulaExpr deleted = tree.shiftingAllReferences(-1, FormulaExpr::Axis::rows, 1);
            const FormulaExpr renamed = tree.renamingSheet("S", "Renamed");
            // The number and array texts hold no references, so shifting them must return the same
            // node. The other texts do hold some, and both shifts must then give a new tree.
            const std::size_t references = tree.references().size();
            EXPECT_EQ(inserted.isSameNode(tree), references == 0);
            EXPECT_EQ(deleted.isSameNode(tree), references == 0);
            EXPECT_EQ(renamed.references().size(), references);
            EXPECT_LE(tree.referencedSheetNames().size(), 1u);
            EXPECT_FALSE(tree.firstLiveDataFunction().has_value());
            // The chain of intersections passes too, because its operands are cells and not names.
            EXPECT_TRUE(tree.fitsDialect(SheetFormat::ods));

            // Printing and parsing again must give an equal tree, so the printer may not add
            // parentheses or levels that push the text past the parser's height limit.
            const std::string printed = tree.text(SheetFormat::xlsx);
            EXPECT_EQ(FormulaParser::parse(printed, SheetFormat::xlsx), tree);
            EXPECT_FALSE(renamed.storedText(SheetFormat::ods).empty());
            EXPECT_FALSE(deleted.displayText().empty());
        });
    }
}

TEST(FormulaExpr, DroppingAVeryDeepTreeDoesNotRecurse) {
    // The factories build this tree directly, so the parser's height limit doesn't apply. Each
    // round moves the old root in as the left operand, giving 200,000 sums over one number and a
    // height of 200,001.
    FormulaExpr chain = num("1");
    for (int i = 0; i < 200'000; ++i)
        chain = FormulaExpr::binary(FormulaOp::add, std::move(chain), num("1"));
    EXPECT_EQ(chain.height(), 200'001u);

    // A shared middle part outlives the tree that held it.
    FormulaExpr middle = chain;
    for (int i = 0; i < 100'000; ++i)
        middle = FormulaExpr(middle.left());
    // This drops the upper 100,000 sums and has to stop at the node that is still held. The height
    // check after it reads the surviving part, and the next assignment frees the rest.
    chain = FormulaExpr();
    EXPECT_EQ(middle.height(), 100'001u);
    middle = FormulaExpr();
    EXPECT_EQ(middle.kind(), ExprKind::missing);
}

} // namespace
} // namespace zedaridev
