/*
 * Tests the formula parser from text to tree and back. Table-driven tests parse a formula in a
 * given format and compare either the tree, written as a compact shape string, or the offset and
 * message of the SheetError. parse throws on text it cannot read, whereas parseOrKeep returns an
 * unparsed expression holding that text, and several tests run both on the same input. The rest
 * cover the depth, height and token limits, and the sharing of leaf nodes between separate parses.
 */
#include "ZedarIdev/formula/FormulaParser.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/formula/FormulaTestShapes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace zedaridev {
namespace {

using testsupport::shape;

// The shape is in prefix notation: operators become named calls, a sheet stands in brackets before
// its reference, and _ marks an omitted argument.
struct ShapeCase {
    std::string text;
    SheetFormat dialect;
    const char *shape;
};

// A comma separates arguments inside a call but means union inside plain parentheses, so
// SUM(A1,B1) has two arguments and SUM((A1,B1)) has one. Array separators depend on the format:
// {1,2;3,4} in xlsx and {1;2|3;4} in ods give the same tree.
TEST(FormulaParser, BuildsTreesByPrecedence) {
    // Unary minus binds tighter than ^ and %, so -2^2 is power(negate(2),2), but looser than range
    // and intersection, so -A1:B2 negates the whole range. Even ^ groups to the left: 2^3^2 is
    // power(power(2,3),2).
    const ShapeCase cases[] = {
        {"1+2*3", SheetFormat::xlsx, "add(1,multiply(2,3))"},
        {"1-2-3", SheetFormat::xlsx, "subtract(subtract(1,2),3)"},
        {"2^3^2", SheetFormat::xlsx, "power(power(2,3),2)"},
        {"-2^2", SheetFormat::xlsx, "power(negate(2),2)"},
        {"2^-2", SheetFormat::xlsx, "power(2,negate(2))"},
        {"-5%", SheetFormat::xlsx, "percent(negate(5))"},
        {"5%%", SheetFormat::xlsx, "percent(percent(5))"},
        {"2^50%", SheetFormat::xlsx, "power(2,percent(50))"},
        {"1+2%", SheetFormat::xlsx, "add(1,percent(2))"},
        {"1&2=3", SheetFormat::xlsx, "equal(concat(1,2),3)"},
        {"+A1<>-B1", SheetFormat::xlsx, "notEqual(plus(A1),negate(B1))"},
        {"A1:B2 C1:D2", SheetFormat::xlsx, "intersect(range(A1,B2),range(C1,D2))"},
        {"-A1:B2", SheetFormat::xlsx, "negate(range(A1,B2))"},
        {"-A1 B1", SheetFormat::xlsx, "negate(intersect(A1,B1))"},
        {"Sheet1!A1:B2", SheetFormat::xlsx, "range([Sheet1]A1,[Sheet1]B2)"},
        {"Sheet1!A1:Other!B2", SheetFormat::xlsx, "range([Sheet1]A1,[Other]B2)"},
        {"A1:Sheet1!B2", SheetFormat::xlsx, "range(A1,[Sheet1]B2)"},
        {"Sheet1!A:C", SheetFormat::xlsx, "range(col([Sheet1]A),col([Sheet1]C))"},
        {"Sheet1!1:$3", SheetFormat::xlsx, "range(row([Sheet1]1),row([Sheet1]$3))"},
        {"Sheet1!Total:B2", SheetFormat::xlsx, "range(name([Sheet1]Total),B2)"},
        // The second end of a whole-column or whole-row span may name its own sheet.
        {"Sheet1!A:Other!C", SheetFormat::xlsx, "range(col([Sheet1]A),col([Other]C))"},
        {"'a'!J:'M'!$J", SheetFormat::xlsx, "range(col([a]J),col([M]$J))"},
        {"Sheet1!1:'My Sheet'!3", SheetFormat::xlsx, "range(row([Sheet1]1),row([My Sheet]3))"},
        {"A1#", SheetFormat::xlsx, "_xlfn.ANCHORARRAY(A1)"},
        {"Sheet1!A1#:B2", SheetFormat::xlsx, "range(_xlfn.ANCHORARRAY([Sheet1]A1),[Sheet1]B2)"},
        {"Sheet1!A1:B2#", SheetFormat::xlsx, "range([Sheet1]A1,_xlfn.ANCHORARRAY([Sheet1]B2))"},
        {"SUM()", SheetFormat::xlsx, "SUM()"},
        {"SUM(,)", SheetFormat::xlsx, "SUM(_,_)"},
        {"SUM(1,)", SheetFormat::xlsx, "SUM(1,_)"},
        {"SUM(,1)", SheetFormat::xlsx, "SUM(_,1)"},
        {"sum(A1,B1)", SheetFormat::xlsx, "SUM(A1,B1)"},
        {"(A1,B1,C1)", SheetFormat::xlsx, "union(union(A1,B1),C1)"},
        {"SUM((A1,B1))", SheetFormat::xlsx, "SUM(union(A1,B1))"},
        {"true", SheetFormat::xlsx, "TRUE"},
        {"TRUE", SheetFormat::xlsx, "TRUE"},
        {"False", SheetFormat::xlsx, "FALSE"},
        {"Sheet1!TRUE", SheetFormat::xlsx, "name([Sheet1]TRUE)"},
        {"{1,2;3,4}", SheetFormat::xlsx, "{1,2;3,4}"},
        {"{1;2|3;4}", SheetFormat::ods, "{1,2;3,4}"},
        {"{}", SheetFormat::xlsx, "{}"},
        {"{1;}", SheetFormat::xlsx, "{1;}"},
        {"{1,,2}", SheetFormat::xlsx, "{1,2}"},
        {"{-1,\"a\",#N/A,true}", SheetFormat::xlsx, "{negate(1),\"a\",#N/A,TRUE}"},
        {"=A1", SheetFormat::xlsx, "A1"},
        {"==A1", SheetFormat::xlsx, "A1"},
        {"of:=[.A1]", SheetFormat::ods, "A1"},
        {"msoxl:=SUM([.A1:.B2];1)", SheetFormat::ods, "SUM(range(A1,B2),1)"},
        {"[.A1]![.B1]~[.C1]", SheetFormat::ods, "union(intersect(A1,B1),C1)"},
        {"acot(1)", SheetFormat::ods, "_xlfn.ACOT(1)"},
        {"IF(A1>0,\"y\",\"n\")", SheetFormat::xlsx, "IF(greater(A1,0),\"y\",\"n\")"},
    };
    for (const ShapeCase &c : cases) {
        try {
            EXPECT_EQ(shape(FormulaParser::parse(c.text, c.dialect)), c.shape)
                << c.text << " in " << toString(c.dialect);
        } catch (const SheetError &error) {
            ADD_FAILURE() << c.text << ": " << error.what();
        }
    }
}

// The offset counts tokens, not characters: SUM(1 2) splits into SUM, (, 1 and 2, so the fault at
// the 2 is offset 3. Text that ends too early is reported one past its last token, so 1+ gives 2.
struct ErrorCase {
    std::string text;
    SheetFormat dialect;
    std::int64_t offset;
    std::string detail;
};

// Wraps inner in balanced parentheses: nested(2) is ((1)). A negative count would turn into a huge
// length in the cast.
std::string nested(int pairs, std::string_view inner = "1") {
    return std::string(static_cast<std::size_t>(pairs), '(') + std::string(inner)
           + std::string(static_cast<std::size_t>(pairs), ')');
}

TEST(FormulaParser, ReportsFaultsAtTheirToken) {
    const std::string tooDeep = "formula nests deeper than 64 levels";
    // Each parenthesis, unary operator and innermost operand uses one level, so 64 pairs put the 1
    // on level 65 and fault at token 64, the 1 itself; 65 pairs are reported at token 0. A bad
    // array element is reported after it has been read: for {1+2} the offset is 4, the closing
    // brace.
    const ErrorCase cases[] = {
        {"", SheetFormat::xlsx, 0, "unexpected token"},
        {"==", SheetFormat::xlsx, 0, "unexpected token"},
        {"of:=A1", SheetFormat::xlsx, 2, "unexpected token"},
        {"1)", SheetFormat::xlsx, 1, "unexpected token after expression"},
        {"1+", SheetFormat::xlsx, 2, "unexpected token"},
        {"(1", SheetFormat::xlsx, 2, "expected )"},
        {"(A1;B1)", SheetFormat::ods, 2, "expected )"},
        {"SUM(1 2)", SheetFormat::xlsx, 3, "expected ) in call to SUM"},
        {"sum(1", SheetFormat::xlsx, 3, "expected ) in call to sum"},
        {"{1", SheetFormat::xlsx, 2, "unterminated array constant"},
        {"{+1}", SheetFormat::xlsx, 3, "array constants may only hold literals"},
        {"{A1}", SheetFormat::xlsx, 2, "array constants may only hold literals"},
        {"{1+2}", SheetFormat::xlsx, 4, "array constants may only hold literals"},
        {"{{1}}", SheetFormat::xlsx, 4, "array constants may only hold literals"},
        {"A1 B1", SheetFormat::ods, 1, "unexpected token after expression"},
        {nested(64), SheetFormat::xlsx, 64, tooDeep},
        {nested(65), SheetFormat::xlsx, 0, tooDeep},
        {std::string(64, '-') + "1", SheetFormat::xlsx, 64, tooDeep},
        // A1# is stored as _xlfn.ANCHORARRAY(A1), one level deeper.
        {std::string(63, '-') + "A1#", SheetFormat::xlsx, 64, tooDeep},
        {nested(64, "{1}"), SheetFormat::xlsx, 64, tooDeep},
        // Only braces inside braces nest: the first "{" is at depth 1 like a number would be.
        {std::string(100'000, '{'), SheetFormat::xlsx, 64, tooDeep},
    };
    for (const ErrorCase &c : cases) {
        try {
            const FormulaExpr e = FormulaParser::parse(c.text, c.dialect);
            // Reached only when parse did not throw. Cutting the text keeps the row of 100,000
            // braces from flooding the message.
            ADD_FAILURE() << c.text.substr(0, 80) << " gave " << shape(e);
        } catch (const SheetError &error) {
            EXPECT_EQ(error.offset(), c.offset) << c.text.substr(0, 80);
            EXPECT_EQ(error.detail(), c.detail) << c.text.substr(0, 80);
        }
    }
    // The accepted side of the limit: 63 pairs plus the 1 make exactly 64 levels. Parentheses
    // leave no node behind, so the shape is a bare 1.
    EXPECT_EQ(shape(FormulaParser::parse(nested(63), SheetFormat::xlsx)), "1");
    // 62 minus signs, the ANCHORARRAY call and A1 reach level 64. The stored form must stay within
    // the limit too, or a formula accepted once could not be read back.
    const FormulaExpr spill = FormulaParser::parse(std::string(62, '-') + "A1#", SheetFormat::xlsx);
    EXPECT_EQ(FormulaParser::parse(spill.storedText(SheetFormat::xlsx), SheetFormat::xlsx), spill);
    EXPECT_EQ(FormulaParser::parse(nested(63, "{1}"), SheetFormat::xlsx).kind(),
              FormulaExpr::Kind::array);
    EXPECT_EQ(FormulaParser::parse(nested(62, "-{1}"), SheetFormat::xlsx).kind(),
              FormulaExpr::Kind::unary);
    EXPECT_EQ(FormulaParser::parse(std::string(63, '-') + "1", SheetFormat::xlsx).height(), 64u);
}

TEST(FormulaParser, SheetSpansAreNeverMisread) {
    // Taking the colon in these for a range operator would give a tree with another meaning, so
    // the whole text has to be refused. A1:Sheet1!B2 in the first test, by contrast, is a valid
    // range.
    for (const char *text : {"Sheet1:Sheet3!A1", "'Jan:Mar'!A1", "SUM(Jan:Mar!B2:C3)", "A:Sheet2!C",
                             "SUM(Sheet1:'Sheet 3'!A1)", "Jan:'Mar 2'!B2:C3", "Jan:'It''s'!A1"}) {
        EXPECT_THROW((void)FormulaParser::parse(text, SheetFormat::xlsx), SheetError) << text;
        const FormulaExpr kept = FormulaParser::parseOrKeep(text, SheetFormat::xlsx);
        EXPECT_EQ(kept, FormulaExpr::unparsed(text, SheetFormat::xlsx)) << text;
    }
}

// A combining mark joins the character before it; after a control character it stands alone
// and starts no name (printed after the intersection's space it would join the space instead).
TEST(FormulaParser, ACombiningMarkNeverStartsAToken) {
    for (const char *text : {"L\r\u05BA", "\u05BA", "A1\t\u0301B1", "SUM(\n\u05BAx)"}) {
        EXPECT_THROW((void)FormulaParser::parse(text, SheetFormat::xlsx), SheetError) << text;
        const FormulaExpr kept = FormulaParser::parseOrKeep(text, SheetFormat::xlsx);
        EXPECT_EQ(kept, FormulaExpr::unparsed(text, SheetFormat::xlsx)) << text;
        // Printing the kept text and reading it again must give an equal expression, so unreadable
        // text survives a round trip unchanged.
        EXPECT_EQ(FormulaParser::parseOrKeep(kept.text(SheetFormat::xlsx), SheetFormat::xlsx), kept)
            << text;
    }
    // Marks after a letter belong to the name.
    const FormulaExpr name = FormulaParser::parse("e\u0301t\u05BA", SheetFormat::xlsx);
    ASSERT_EQ(name.kind(), FormulaExpr::Kind::name);
    EXPECT_EQ(name.textValue(), "e\u0301t\u05BA");
}

TEST(FormulaParser, ParseOrKeepKeepsWhatItCannotRead) {
    // Readability depends on the format: A1 B1 is an intersection in xlsx, but ods writes that
    // operator as !, so here the text is kept.
    const std::pair<std::string, SheetFormat> kept[] = {{"[1]Sheet1!A1", SheetFormat::xlsx},
                                                        {"@A1:A10", SheetFormat::xlsx},
                                                        {"A1 B1", SheetFormat::ods},
                                                        {"SUM (A1)", SheetFormat::xlsx},
                                                        {"", SheetFormat::xlsx}};
    for (const auto &[text, dialect] : kept)
        EXPECT_EQ(FormulaParser::parseOrKeep(text, dialect), FormulaExpr::unparsed(text, dialect))
            << text;
    // The prefix is stripped from what is kept.
    EXPECT_EQ(parseFormulaOrKeep("of:=[.A1]~", SheetFormat::ods),
              FormulaExpr::unparsed("[.A1]~", SheetFormat::ods));
    EXPECT_EQ(parseFormulaOrKeep("=1+1", SheetFormat::xlsx),
              FormulaParser::parse("1+1", SheetFormat::xlsx));
    // Repeated equals signs are stripped together with the prefix, but a space ends the run, so =
    // =x keeps its second sign. In xlsx, of: is not a prefix and stays.
    EXPECT_EQ(FormulaParser::stripFormulaPrefix("of:==x", SheetFormat::ods), "x");
    EXPECT_EQ(FormulaParser::stripFormulaPrefix("of:=x", SheetFormat::xlsx), "of:=x");
    EXPECT_EQ(FormulaParser::stripFormulaPrefix("= =x", SheetFormat::xlsx), " =x");
}

TEST(FormulaParser, LongFormulasAreBoundedAndLinear) {
    // A megabyte of additions: beyond the tree height the walkers allow, so it is kept as text.
    std::string chain = "1";
    // Addition groups to the left, so each +1 adds a level to the tree, about 500,000 in all.
    while (chain.size() < 1'000'000)
        chain += "+1";
    const auto start = std::chrono::steady_clock::now();
    const FormulaExpr kept = FormulaParser::parseOrKeep(chain, SheetFormat::xlsx);
    EXPECT_TRUE(kept.isUnparsed());

    // A megabyte of one flat call (every ")" closing right away) stays over the token limit.
    std::string calls = "SUM(";
    // Each repeat adds four tokens, about 800,000 in total, yet the tree would stay shallow, so
    // height cannot be why this text is kept.
    while (calls.size() < 1'000'000)
        calls += "(A1),";
    calls += "1)";
    EXPECT_TRUE(FormulaParser::parseOrKeep(calls, SheetFormat::xlsx).isUnparsed());

    // Trees taller than the walkers allow are kept as text; a little lower, they parse.
    const auto additions = [](int count) {
        std::string text = "1";
        for (int i = 0; i < count; ++i)
            text += "+1";
        return text;
    };
    EXPECT_TRUE(
        FormulaParser::parseOrKeep(additions(FormulaExpr::maxParsedHeight), SheetFormat::xlsx)
            .isUnparsed());
    EXPECT_EQ(FormulaParser::parse(additions(FormulaExpr::maxParsedHeight - 1), SheetFormat::xlsx)
                  .height(),
              FormulaExpr::maxParsedHeight);

    // Within the limits a long formula parses.
    std::string wide = "SUM(";
    for (int i = 0; i < 20'000; ++i)
        wide += "A1,";
    wide += "1)";
    EXPECT_EQ(FormulaParser::parse(wide, SheetFormat::xlsx).arguments().size(), 20'001u);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Generous for debug and sanitizer builds; a quadratic pass over a megabyte takes minutes.
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

TEST(FormulaParser, RepeatedLeavesShareANodeAndKeepTheirValues) {
    // Constants and references met again share the node made first. Hundreds of distinct ones,
    // and references that differ only in their "$" flags or sheet, fill every slot of the
    // parser's table of recent leaves many times over, so a leaf given out for another that
    // merely fell in the same slot would change a printed formula here.
    const auto formulaOf = [](int i) {
        const std::string n = std::to_string(i);
        return n + "+" + n + ".5&\"t" + n + "\"&\"T" + n + "\"&\"" + std::string(40, 'x') + n
               + "\"+A" + n + "+$A" + n + "+A$" + n + "+$A$" + n + "+Data!A" + n + "+Other!A" + n + "+SUM(Data!A" + n + ":$B$9,A1:A" + n + ",A" + n + ":B1)";
    };
    // The second round asks for each leaf again after 299 different formulas have passed through
    // the table.
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i < 300; ++i) {
            const std::string text = formulaOf(i);
            SCOPED_TRACE(text);
            EXPECT_EQ(FormulaParser::parse(text, SheetFormat::xlsx).text(SheetFormat::xlsx), text);
            // Calls share their names the same way.
            const std::string name = "FN" + std::to_string(i);
            EXPECT_EQ(FormulaExpr::call(name, {}).textValue(), name);
        }
    }
    const FormulaExpr first = FormulaParser::parse("LEFT(C1,3)&\"-\"&LEN(C1)", SheetFormat::xlsx);
    const FormulaExpr second = FormulaParser::parse("LEFT(C2,3)&\"-\"&LEN(C2)", SheetFormat::xlsx);
    // & groups to the left, so the root is concat(concat(LEFT,"-"),LEN): left().left() is the LEFT
    // call, left().right() the "-" and right() the LEN call.
    const FormulaExpr &firstLeft = first.left().left();
    const FormulaExpr &secondLeft = second.left().left();
    // isSameNode asks for one shared node, which is stronger than equal values. The two sides come
    // from separate parse calls, so sharing has to reach across them.
    EXPECT_TRUE(first.left().right().isSameNode(second.left().right())); // "-"
    EXPECT_TRUE(firstLeft.arguments()[1].isSameNode(secondLeft.arguments()[1])); // 3
    EXPECT_FALSE(firstLeft.arguments()[0].isSameNode(secondLeft.arguments()[0]));
    EXPECT_TRUE(firstLeft.arguments()[0].isSameNode(first.right().arguments()[0])); // C1 twice
}

} // namespace
} // namespace zedaridev
