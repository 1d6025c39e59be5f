/*
 * Checks how a FormulaExpr tree is written back as text in XLSX and OpenDocument syntax, and that
 * reading the text again gives an equal tree. Tables fix exact spellings, trees put together from
 * the FormulaExpr factories cover shapes parsing does not give, and a seeded generator and a
 * corpus file supply volume. Text goes through FormulaParser into a tree, then out through text,
 * storedText or displayText, and in the round-trip tests through the parser once more for
 * comparison. The parser reports a failure by throwing SheetError, so loops over many texts catch
 * it to let the remaining texts run.
 */
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/tests/formula/FormulaTestShapes.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

namespace zedaridev {
namespace {

// Throws SheetError when the text does not parse, so a call outside a try block ends the running
// test at that point.
FormulaExpr printerParsed(std::string_view text, SheetFormat dialect = SheetFormat::xlsx) {
    return FormulaParser::parse(text, dialect);
}
// Row comes before column and both count from 1, so printerCell(1, 2) is B1. Without a sheet the
// reference carries no sheet prefix at all, which is not the same as an empty sheet name.
FormulaExpr printerCell(std::int64_t row, std::int64_t column,
                        FormulaExpr::Sheet sheet = std::nullopt) {
    return FormulaExpr::ref(CellRef(row, column), std::move(sheet));
}

// The two dialects are separate so that one row can test translation: "{1,2;3,4}" read as XLSX
// comes out as "{1;2|3;4}" in OpenDocument, where the semicolon parts columns and the bar parts
// rows.
struct PrintCase {
    std::string text;
    SheetFormat readIn;
    SheetFormat writtenIn;
    std::string printed;
};

// Printing does not preserve the source spelling: number forms, letter case, spaces, needless
// quotes and needless parentheses are normalized. The expected texts therefore pin down one
// spelling for each tree, and a change to any of them changes what gets written into files.
TEST(FormulaPrinter, WritesTheCanonicalForm) {
    // Parentheses come from the shape of the tree, not from the input. "(1<2)=(3<4)" loses its
    // left pair because comparisons group from the left, but keeps the right pair, without which
    // the tree would change. "(A1,B1,C1)" gains a pair because a union has two operands, so the
    // first two references form a union of their own. Sheet names keep their quotes when the bare
    // name could be taken for something else, as with 'ABC', which looks like a column.
    const PrintCase cases[] = {
        {"1e3", SheetFormat::xlsx, SheetFormat::xlsx, "1000"},
        {".5", SheetFormat::xlsx, SheetFormat::xlsx, "0.5"},
        {"1.50", SheetFormat::xlsx, SheetFormat::xlsx, "1.5"},
        {"true", SheetFormat::xlsx, SheetFormat::xlsx, "TRUE"},
        {"1 + 2", SheetFormat::xlsx, SheetFormat::xlsx, "1+2"},
        {"\"say \"\"hi\"\"\"", SheetFormat::xlsx, SheetFormat::xlsx, "\"say \"\"hi\"\"\""},
        {"(1+2)*3", SheetFormat::xlsx, SheetFormat::xlsx, "(1+2)*3"},
        {"1-(2-3)", SheetFormat::xlsx, SheetFormat::xlsx, "1-(2-3)"},
        {"1-2-3", SheetFormat::xlsx, SheetFormat::xlsx, "1-2-3"},
        {"2^3^2", SheetFormat::xlsx, SheetFormat::xlsx, "2^3^2"},
        {"2^(3^2)", SheetFormat::xlsx, SheetFormat::xlsx, "2^(3^2)"},
        {"-A1^2", SheetFormat::xlsx, SheetFormat::xlsx, "-A1^2"},
        {"-(A1^2)", SheetFormat::xlsx, SheetFormat::xlsx, "-(A1^2)"},
        {"-(5%)", SheetFormat::xlsx, SheetFormat::xlsx, "-(5%)"},
        {"-5%", SheetFormat::xlsx, SheetFormat::xlsx, "-5%"},
        {"(1<2)=(3<4)", SheetFormat::xlsx, SheetFormat::xlsx, "1<2=(3<4)"},
        {"'Sheet1'!A1", SheetFormat::xlsx, SheetFormat::xlsx, "Sheet1!A1"},
        {"'ABC'!A1", SheetFormat::xlsx, SheetFormat::xlsx, "'ABC'!A1"},
        {"'A1'!A1", SheetFormat::xlsx, SheetFormat::xlsx, "'A1'!A1"},
        {"'My Sheet'!A1", SheetFormat::xlsx, SheetFormat::xlsx, "'My Sheet'!A1"},
        {"'Data'!#REF!+'My Sheet'!#REF!", SheetFormat::xlsx, SheetFormat::xlsx,
         "Data!#REF!+'My Sheet'!#REF!"},
        {"Data!#REF!", SheetFormat::xlsx, SheetFormat::ods, "#REF!"},
        {"'It''s'!Total", SheetFormat::xlsx, SheetFormat::xlsx, "'It''s'!Total"},
        {"'.6'!.", SheetFormat::xlsx, SheetFormat::xlsx,
         "'.6'!."}, // bare, .6 would read as a number
        {"'Ⅻb'!A1", SheetFormat::xlsx, SheetFormat::xlsx,
         "'Ⅻb'!A1"}, // a Roman numeral counts as a digit
        {"Sheet1!A1:Sheet1!B2", SheetFormat::xlsx, SheetFormat::xlsx, "Sheet1!A1:B2"},
        {"Sheet1!A1:Other!B2", SheetFormat::xlsx, SheetFormat::xlsx, "Sheet1!A1:Other!B2"},
        {"Sheet1!A:'Other'!C", SheetFormat::xlsx, SheetFormat::xlsx, "Sheet1!A:Other!C"},
        {"$A$1+$A1+A$1", SheetFormat::xlsx, SheetFormat::xlsx, "$A$1+$A1+A$1"},
        {"SUM($A:$C,1:$3)", SheetFormat::xlsx, SheetFormat::xlsx, "SUM($A:$C,1:$3)"},
        {"A1#", SheetFormat::xlsx, SheetFormat::xlsx, "_xlfn.ANCHORARRAY(A1)"},
        {"A1#", SheetFormat::xlsx, SheetFormat::ods, "_xlfn.ANCHORARRAY([.A1])"},
        {"(A1,B1,C1)", SheetFormat::xlsx, SheetFormat::xlsx, "((A1,B1),C1)"},
        {"A1:B2 C1:D2", SheetFormat::xlsx, SheetFormat::xlsx, "A1:B2 C1:D2"},
        {"(A1:B2 B1:C3):D4", SheetFormat::xlsx, SheetFormat::xlsx, "(A1:B2 B1:C3):D4"},
        {"SUM(,1)", SheetFormat::xlsx, SheetFormat::xlsx, "SUM(,1)"},
        {"SUM(1,)", SheetFormat::xlsx, SheetFormat::xlsx, "SUM(1,)"},
        {"{1,-2;\"a\",#N/A}", SheetFormat::xlsx, SheetFormat::xlsx, "{1,-2;\"a\",#N/A}"},
        {"[.A1]!([.B1]~[.C1])", SheetFormat::ods, SheetFormat::ods, "[.A1]![.B1]~[.C1]"},
        {"A1", SheetFormat::xlsx, SheetFormat::ods, "[.A1]"},
        {"'My Sheet'!A1", SheetFormat::xlsx, SheetFormat::ods, "['My Sheet'.A1]"},
        {"'Café_1'!A1", SheetFormat::xlsx, SheetFormat::ods, "[Café_1.A1]"},
        {"Sheet1!A1:B2", SheetFormat::xlsx, SheetFormat::ods, "[Sheet1.A1:.B2]"},
        {"Sheet1!$A:$B", SheetFormat::xlsx, SheetFormat::ods, "[Sheet1.$A:.$B]"},
        {"SUM(A1:B2,1)", SheetFormat::xlsx, SheetFormat::ods, "SUM([.A1:.B2];1)"},
        {"{1,2;3,4}", SheetFormat::xlsx, SheetFormat::ods, "{1;2|3;4}"},
        {"A1 B1", SheetFormat::xlsx, SheetFormat::ods, "[.A1]![.B1]"},
        {"(A1,B1)", SheetFormat::xlsx, SheetFormat::ods, "[.A1]~[.B1]"},
        {"LEGACY.CHIDIST(1;2)", SheetFormat::ods, SheetFormat::xlsx, "CHIDIST(1,2)"},
        {"_xlfn.acot(1)", SheetFormat::xlsx, SheetFormat::ods, "ACOT(1)"},
        {"acot(1)", SheetFormat::xlsx, SheetFormat::xlsx, "_xlfn.ACOT(1)"},
        {"filter(A1:A3,B1:B3)", SheetFormat::xlsx, SheetFormat::ods,
         "_xlfn._xlws.FILTER([.A1:.A3];[.B1:.B3])"},
    };
    for (const PrintCase &c : cases) {
        // Catching inside the loop turns a text that fails to parse into one failure for that row,
        // and the rows after it still run.
        try {
            // The message names the input and its dialect, since the printed text alone does not
            // tell which row failed.
            EXPECT_EQ(printerParsed(c.text, c.readIn).text(c.writtenIn), c.printed)
                << c.text << " read in " << toString(c.readIn);
        } catch (const SheetError &error) {
            ADD_FAILURE() << c.text << ": " << error.what();
        }
    }
}

// The factories accept any operand, so here the printer has to add grouping that no source text
// supplied.
TEST(FormulaPrinter, WritesTreesTheParserNeverBuilds) {
    // The sum goes in as the left operand of an intersection. Intersection binds tighter than
    // addition, so "A1+B1 C1" would mean A1 plus the intersection of B1 and C1.
    const FormulaExpr sum =
        FormulaExpr::binary(FormulaOp::add, printerCell(1, 1), printerCell(1, 2));
    const FormulaExpr inner =
        FormulaExpr::binary(FormulaOp::intersect, printerCell(1, 2), printerCell(1, 3));
    // The parentheses keep the addition as the left operand.
    EXPECT_EQ(
        FormulaExpr::binary(FormulaOp::intersect, sum, printerCell(1, 3)).text(SheetFormat::xlsx),
        "(A1+B1) C1");
    // Intersections group from the left, so a nested one on the right needs parentheses even
    // though both operators are the same.
    EXPECT_EQ(
        FormulaExpr::binary(FormulaOp::intersect, printerCell(1, 1), inner).text(SheetFormat::xlsx),
        "A1 (B1 C1)");
    // The right operand is a negative number value and not a negation node; its sign follows the
    // minus directly, with no space or parentheses.
    EXPECT_EQ(
        FormulaExpr::binary(FormulaOp::subtract, FormulaExpr::number(1), FormulaExpr::number(-5))
            .text(SheetFormat::xlsx),
        "1--5");
    // A call with one missing argument and a call with no arguments share the text "F()". The next
    // check settles that reading it gives the empty argument list, so this tree is one that does
    // not survive a round trip.
    EXPECT_EQ(FormulaExpr::call("F", {FormulaExpr::missing()}).text(SheetFormat::xlsx), "F()");
    EXPECT_EQ(printerParsed("F()"), FormulaExpr::call("F", {}));
    // A range whose right end is a range keeps it grouped, so it reads back the same.
    const FormulaExpr nested = FormulaExpr::range(
        printerCell(1, 1), FormulaExpr::range(printerCell(2, 2), printerCell(3, 3)));
    // Without the parentheses the text would be A1:B2:C3, which groups the first two cells
    // instead.
    EXPECT_EQ(nested.text(SheetFormat::xlsx), "A1:(B2:C3)");
    EXPECT_EQ(printerParsed(nested.text(SheetFormat::xlsx)), nested);
    // A quote carrying a combining mark is a character of its own: it is not doubled, so the
    // text reads back the same.
    for (const char *text : {"\"a\"\u035d\"\"b\"", "'x'\u0301y'!A1"}) {
        // Both texts already stand in printed form, so the output can be compared with the input
        // itself. In the first, the quote after the letter a carries the mark and stays single,
        // while the plain quotes before b are doubled as usual.
        const FormulaExpr tree = printerParsed(text);
        EXPECT_EQ(tree.text(SheetFormat::xlsx), text);
        EXPECT_EQ(printerParsed(tree.text(SheetFormat::xlsx)), tree) << text;
    }
    // Names spelled like columns (read from S:<line feed>anM) stay names.
    const FormulaExpr names = printerParsed("S:\nanM");
    // The line feed after the colon is what lets the two parts be read as names here; the tree
    // does not record it, so the printer needs another way to keep them apart.
    EXPECT_EQ(names, FormulaExpr::range(FormulaExpr::name("S"), FormulaExpr::name("anM")));
    // Written as S:anM, the text would have the form of a column span such as A:C. Grouping the
    // right end prevents that reading.
    EXPECT_EQ(names.text(SheetFormat::xlsx), "S:(anM)");
    EXPECT_EQ(printerParsed(names.text(SheetFormat::xlsx)), names);
}

// text gives the bare formula, storedText adds the prefix the file format expects, and displayText
// gives the form with a leading equals sign and XLSX separators.
TEST(FormulaPrinter, StoredAndDisplayTexts) {
    // The "of:=" prefix is dropped on reading and put back on writing for OpenDocument; the XLSX
    // form below has no prefix.
    EXPECT_EQ(printerParsed("of:=SUM([.A1])", SheetFormat::ods).storedText(SheetFormat::ods),
              "of:=SUM([.A1])");
    EXPECT_EQ(printerParsed("of:=SUM([.A1])", SheetFormat::ods).storedText(SheetFormat::xlsx),
              "SUM(A1)");
    // The tree was read with semicolons as separators, yet the displayed text uses commas, so the
    // source dialect does not leak into the display.
    EXPECT_EQ(printerParsed("SUM(A1;B1)", SheetFormat::ods).displayText(), "=SUM(A1,B1)");
    // The union operator has no right operand here, so the text is kept as it stands. Its old
    // prefix is still replaced by the current one.
    EXPECT_EQ(
        FormulaParser::parseOrKeep("oooc:=[.A1]~", SheetFormat::ods).storedText(SheetFormat::ods),
        "of:=[.A1]~");
    // Unparsed text is written as stored, whatever dialect it came from.
    const FormulaExpr kept = FormulaParser::parseOrKeep("[1]Sheet1!A1", SheetFormat::xlsx);
    // The bracketed workbook number does not parse, so there is no tree to translate, and asking
    // for OpenDocument returns the XLSX text unchanged.
    EXPECT_EQ(kept.text(SheetFormat::ods), "[1]Sheet1!A1");
    EXPECT_EQ(kept.displayText(), "=[1]Sheet1!A1");
}

// Formula texts built at random from the grammar; most parse.
class FormulaTextGenerator {
public:
    // The same seed repeats the same texts within one build. Another standard library may map the
    // engine's numbers to choices differently, and operands of + may be evaluated in another
    // order, so the sequence is not fixed across toolchains.
    explicit FormulaTextGenerator(unsigned seed)
        : m_random(seed) {}

    // Each recursive call raises the depth by one, and past 5 a leaf is returned, which bounds the
    // recursion whatever the random choices are.
    std::string formula(int depth = 0) {
        if (depth > 5)
            return leaf();
        // Two of the ten cases give a leaf at once, which keeps the average formula short.
        switch (pick(10)) {
        case 0:
        case 1:
            return leaf();
        case 2:
            // The operands are joined without parentheses, so precedence may regroup them: 1+2
            // joined by * to 3 gives 1+2*3. That does no harm, because the tests compare the trees
            // read from text and not the generator's own structure.
            return formula(depth + 1) + oneOf({"+", "-", "*", "/", "^", "&", "=", "<>", "<=", ">"})
                   + formula(depth + 1);
        case 3:
            return oneOf({"-", "+"}) + formula(depth + 1);
        case 4:
            return formula(depth + 1) + "%";
        case 5:
            return "(" + formula(depth + 1) + ")";
        case 6: {
            // The names include future functions with and without their prefix and in mixed case,
            // so the renaming done by the printer takes part in the round trip.
            std::string call = oneOf({"SUM(", "IF(", "VLOOKUP(", "_xlfn.XLOOKUP(", "FILTER(",
                                      "Forecast.Linear(", "CHIDIST("});
            const int count = pick(4);
            // About one argument in five is left empty, which gives texts like SUM(,1) and
            // exercises missing arguments.
            for (int i = 0; i < count; ++i)
                call += (i ? "," : "") + (pick(5) == 0 ? std::string() : formula(depth + 1));
            return call + ")";
        }
        case 7:
            // The ends are chosen independently, so texts such as Total:Data!A1 occur, which the
            // parser rejects; callers have to expect that.
            return reference() + ":" + reference();
        case 8:
            // The comma makes two columns and the semicolon two rows, both in XLSX syntax.
            return "{" + literal() + oneOf({",", ";"}) + literal() + "}";
        default:
            // The space is the XLSX intersection operator.
            return reference() + " " + reference();
        }
    }

private:
    // Both bounds are included, so the result runs from 0 to n - 1. n must be at least 1, since
    // the distribution requires a range that is not reversed.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    // The list must not be empty, for the reason given by pick. The chosen characters are copied
    // into the returned string.
    std::string oneOf(std::initializer_list<const char *> options) {
        return *(options.begin() + pick(static_cast<int>(options.size())));
    }
    std::string literal() {
        return oneOf({"1", "2.5", "-3", "\"a\"\"b\"", "TRUE", "#N/A", "1e3", "0.125"});
    }
    std::string reference() {
        // Two of the six entries are empty, so about a third of the references have no sheet.
        const std::string sheet = oneOf({"", "", "Sheet1!", "'My Sheet'!", "'ABC'!", "Data_2!"});
        return sheet + oneOf({"A1", "$B$2", "C$3", "$XFD1048576", "A:C", "$2:3", "Total", "A1#"});
    }
    std::string leaf() { return pick(2) ? literal() : reference(); }

    // Each pick advances this engine, so adding or removing a choice anywhere changes the texts
    // that follow.
    std::mt19937 m_random;
};

// The tree the parser builds from text, or none when the text does not parse.
std::optional<FormulaExpr> tryParse(const std::string &text, SheetFormat dialect) {
    // SheetError alone counts as "does not parse"; another exception type passes through and fails
    // the test.
    try {
        return FormulaParser::parse(text, dialect);
    } catch (const SheetError &) {
        return std::nullopt;
    }
}

// Name characters before ":" and a sheet prefix after it read as a span of sheets (Total:Data!A1
// and Total:'Data'!A1 are kept unparsed), so the printer keeps them apart with a space.
TEST(FormulaPrinter, NeverWritesARangeThatReadsAsASpanOfSheets) {
    const std::pair<const char *, const char *> cases[] = {
        {"(Total):'Data'!A1", "Total :Data!A1"},
        {"(TRUE):'My Sheet'!A1", "TRUE :'My Sheet'!A1"},
        {"(Total:Sales):Data!A1", "Total:Sales :Data!A1"},
        {"M:VS\n:a!nM", "M:VS :'a'!NM"},
        {"Data!M:VS\n:Other!C", "Data!M:VS :Other!C"},
        {"Data!M:$VS:Other!C", "Data!M:$VS:Other!C"},
        {"Sheet1!Total:Data!A1", "Sheet1!Total:Data!A1"},
        {"Total:A1", "Total:A1"},
    };
    // Each row is checked both ways: the tree must give the printed text, and the printed text
    // must give the tree, so an expected text that reads differently is caught as well.
    for (const auto &[text, printed] : cases) {
        const FormulaExpr tree = FormulaParser::parse(text, SheetFormat::xlsx);
        EXPECT_EQ(tree.text(SheetFormat::xlsx), printed) << text;
        EXPECT_EQ(FormulaParser::parse(printed, SheetFormat::xlsx), tree) << text;
    }
}

TEST(FormulaPrinter, PrintedTextParsesBackToTheSameTree) {
    FormulaTextGenerator generator(20261212);
    int xlsxTrips = 0;
    int odsTrips = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string text = generator.formula();
        const std::optional<FormulaExpr> tree = tryParse(text, SheetFormat::xlsx);
        // A text that does not parse is no failure here; the counts after the loop make sure that
        // enough texts got through.
        if (!tree)
            continue;
        const std::string printed = tree->text(SheetFormat::xlsx);
        const std::optional<FormulaExpr> again = tryParse(printed, SheetFormat::xlsx);
        // The optional is tested first, so a printed text that fails to parse is reported instead
        // of being dereferenced.
        EXPECT_TRUE(again && *again == *tree) << text << " printed " << printed;
        ++xlsxTrips;

        // OpenDocument cannot write every XLSX tree (a name as a range end, say); the trees it
        // reads back from its own text must survive another trip.
        const std::optional<FormulaExpr> odsTree =
            tryParse(tree->text(SheetFormat::ods), SheetFormat::ods);
        if (!odsTree)
            continue;
        // The comparison starts from the tree read out of OpenDocument text, not from the XLSX
        // tree, as the two may differ.
        const std::string odsPrinted = odsTree->text(SheetFormat::ods);
        const std::optional<FormulaExpr> odsAgain = tryParse(odsPrinted, SheetFormat::ods);
        EXPECT_TRUE(odsAgain && *odsAgain == *odsTree) << text << " printed " << odsPrinted;
        ++odsTrips;
    }
    // Without these lower bounds the test would pass even if nothing parsed and the loop skipped
    // all 4000 texts.
    EXPECT_GT(xlsxTrips, 1000) << "the generator should mostly make formulas that parse";
    EXPECT_GT(odsTrips, 500);
}

// Undoes the corpus escapes: backslash n, r and t become control characters, and a backslash
// before another character yields that character, so a doubled backslash gives one.
std::string unescaped(const std::string &line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A backslash at the very end of the line has nothing to escape and is copied as it is.
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char c = line[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
            out += line[i];
        }
    }
    return out;
}

// Every distinct cell formula and defined name of the XLSX files in the shared corpus, one per
// line (backslash escapes for line breaks, tabs and backslashes).
TEST(FormulaPrinter, CorpusFormulasParseOrAreKeptAndRoundTrip) {
    std::ifstream in(testsupport::testdataPath("formula/corpus-formulas.txt"));
    // Stops the test here, since reading on from a file that did not open would only give a
    // misleading count.
    ASSERT_TRUE(in) << "missing fixture";
    std::string line;
    std::size_t total = 0;
    // Compared with the total at the end, where it must stay under a twentieth: of 10,020 lines,
    // 500 may be kept but 501 may not.
    std::size_t kept = 0;
    while (std::getline(in, line)) {
        const std::string text = unescaped(line);
        ++total;
        const FormulaExpr tree = FormulaParser::parseOrKeep(text, SheetFormat::xlsx);
        if (tree.isUnparsed()) {
            ++kept;
            // Keeping a formula must lose nothing but its prefix, so that it can be written back
            // later.
            EXPECT_EQ(tree.textValue(), FormulaParser::stripFormulaPrefix(text, SheetFormat::xlsx));
            continue;
        }
        const std::string printed = tree.text(SheetFormat::xlsx);
        try {
            EXPECT_EQ(printerParsed(printed), tree) << text << " printed " << printed;
        } catch (const SheetError &error) {
            ADD_FAILURE() << text << " printed " << printed << ": " << error.what();
        }
    }
    // Guards against a truncated fixture, which would make the share below meaningless.
    EXPECT_GT(total, 10'000u);
    std::cout << "corpus formulas: " << total << ", kept unparsed: " << kept << "\n";
    // What stays unparsed is syntax the grammar lacks (external workbooks, "@", sheet spans),
    // a small share of real formulas.
    EXPECT_LT(kept * 20, total);
}

} // namespace
} // namespace zedaridev
