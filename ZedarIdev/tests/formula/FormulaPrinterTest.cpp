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

constexpr SheetFormat xlsx = SheetFormat::xlsx;
constexpr SheetFormat ods = SheetFormat::ods;

FormulaExpr parsed(std::string_view text, SheetFormat dialect = xlsx) {
    return FormulaParser::parse(text, dialect);
}
FormulaExpr cell(std::int64_t row, std::int64_t column, FormulaExpr::Sheet sheet = std::nullopt) {
    return FormulaExpr::ref(CellRef(row, column), std::move(sheet));
}

struct PrintCase {
    std::string text;
    SheetFormat readIn;
    SheetFormat writtenIn;
    std::string printed;
};

TEST(FormulaPrinter, WritesTheCanonicalForm) {
    const PrintCase cases[] = {
        {"1e3", xlsx, xlsx, "1000"},
        {".5", xlsx, xlsx, "0.5"},
        {"1.50", xlsx, xlsx, "1.5"},
        {"true", xlsx, xlsx, "TRUE"},
        {"1 + 2", xlsx, xlsx, "1+2"},
        {"\"say \"\"hi\"\"\"", xlsx, xlsx, "\"say \"\"hi\"\"\""},
        {"(1+2)*3", xlsx, xlsx, "(1+2)*3"},
        {"1-(2-3)", xlsx, xlsx, "1-(2-3)"},
        {"1-2-3", xlsx, xlsx, "1-2-3"},
        {"2^3^2", xlsx, xlsx, "2^3^2"},
        {"2^(3^2)", xlsx, xlsx, "2^(3^2)"},
        {"-A1^2", xlsx, xlsx, "-A1^2"},
        {"-(A1^2)", xlsx, xlsx, "-(A1^2)"},
        {"-(5%)", xlsx, xlsx, "-(5%)"},
        {"-5%", xlsx, xlsx, "-5%"},
        {"(1<2)=(3<4)", xlsx, xlsx, "1<2=(3<4)"},
        {"'Sheet1'!A1", xlsx, xlsx, "Sheet1!A1"},
        {"'ABC'!A1", xlsx, xlsx, "'ABC'!A1"},
        {"'A1'!A1", xlsx, xlsx, "'A1'!A1"},
        {"'My Sheet'!A1", xlsx, xlsx, "'My Sheet'!A1"},
        {"'It''s'!Total", xlsx, xlsx, "'It''s'!Total"},
        {"'.6'!.", xlsx, xlsx, "'.6'!."},   // bare, .6 would read as a number
        {"'Ⅻb'!A1", xlsx, xlsx, "'Ⅻb'!A1"}, // a Roman numeral counts as a digit
        {"Sheet1!A1:Sheet1!B2", xlsx, xlsx, "Sheet1!A1:B2"},
        {"Sheet1!A1:Other!B2", xlsx, xlsx, "Sheet1!A1:Other!B2"},
        {"Sheet1!A:'Other'!C", xlsx, xlsx, "Sheet1!A:Other!C"},
        {"$A$1+$A1+A$1", xlsx, xlsx, "$A$1+$A1+A$1"},
        {"SUM($A:$C,1:$3)", xlsx, xlsx, "SUM($A:$C,1:$3)"},
        {"A1#", xlsx, xlsx, "_xlfn.ANCHORARRAY(A1)"},
        {"A1#", xlsx, ods, "_xlfn.ANCHORARRAY([.A1])"},
        {"(A1,B1,C1)", xlsx, xlsx, "((A1,B1),C1)"},
        {"A1:B2 C1:D2", xlsx, xlsx, "A1:B2 C1:D2"},
        {"(A1:B2 B1:C3):D4", xlsx, xlsx, "(A1:B2 B1:C3):D4"},
        {"SUM(,1)", xlsx, xlsx, "SUM(,1)"},
        {"SUM(1,)", xlsx, xlsx, "SUM(1,)"},
        {"{1,-2;\"a\",#N/A}", xlsx, xlsx, "{1,-2;\"a\",#N/A}"},
        {"[.A1]!([.B1]~[.C1])", ods, ods, "[.A1]![.B1]~[.C1]"},
        {"A1", xlsx, ods, "[.A1]"},
        {"'My Sheet'!A1", xlsx, ods, "['My Sheet'.A1]"},
        {"'Café_1'!A1", xlsx, ods, "[Café_1.A1]"},
        {"Sheet1!A1:B2", xlsx, ods, "[Sheet1.A1:.B2]"},
        {"Sheet1!$A:$B", xlsx, ods, "[Sheet1.$A:.$B]"},
        {"SUM(A1:B2,1)", xlsx, ods, "SUM([.A1:.B2];1)"},
        {"{1,2;3,4}", xlsx, ods, "{1;2|3;4}"},
        {"A1 B1", xlsx, ods, "[.A1]![.B1]"},
        {"(A1,B1)", xlsx, ods, "[.A1]~[.B1]"},
        {"LEGACY.CHIDIST(1;2)", ods, xlsx, "CHIDIST(1,2)"},
        {"_xlfn.acot(1)", xlsx, ods, "ACOT(1)"},
        {"acot(1)", xlsx, xlsx, "_xlfn.ACOT(1)"},
        {"filter(A1:A3,B1:B3)", xlsx, ods, "_xlfn._xlws.FILTER([.A1:.A3];[.B1:.B3])"},
    };
    for (const PrintCase &c : cases) {
        try {
            EXPECT_EQ(parsed(c.text, c.readIn).text(c.writtenIn), c.printed)
                << c.text << " read in " << toString(c.readIn);
        } catch (const SheetError &error) {
            ADD_FAILURE() << c.text << ": " << error.what();
        }
    }
}

TEST(FormulaPrinter, WritesTreesTheParserNeverBuilds) {
    const FormulaExpr sum = FormulaExpr::binary(FormulaOp::add, cell(1, 1), cell(1, 2));
    const FormulaExpr inner = FormulaExpr::binary(FormulaOp::intersect, cell(1, 2), cell(1, 3));
    EXPECT_EQ(FormulaExpr::binary(FormulaOp::intersect, sum, cell(1, 3)).text(xlsx), "(A1+B1) C1");
    EXPECT_EQ(FormulaExpr::binary(FormulaOp::intersect, cell(1, 1), inner).text(xlsx),
              "A1 (B1 C1)");
    EXPECT_EQ(
        FormulaExpr::binary(FormulaOp::subtract, FormulaExpr::number(1), FormulaExpr::number(-5))
            .text(xlsx),
        "1--5");
    EXPECT_EQ(FormulaExpr::call("F", {FormulaExpr::missing()}).text(xlsx), "F()");
    EXPECT_EQ(parsed("F()"), FormulaExpr::call("F", {}));
    // A range whose right end is a range keeps it grouped, so it reads back the same.
    const FormulaExpr nested =
        FormulaExpr::range(cell(1, 1), FormulaExpr::range(cell(2, 2), cell(3, 3)));
    EXPECT_EQ(nested.text(xlsx), "A1:(B2:C3)");
    EXPECT_EQ(parsed(nested.text(xlsx)), nested);
    // A quote carrying a combining mark is a character of its own: it is not doubled, so the
    // text reads back the same.
    for (const char *text : {"\"a\"\u035d\"\"b\"", "'x'\u0301y'!A1"}) {
        const FormulaExpr tree = parsed(text);
        EXPECT_EQ(tree.text(xlsx), text);
        EXPECT_EQ(parsed(tree.text(xlsx)), tree) << text;
    }
    // Names spelled like columns (read from S:<line feed>anM) stay names.
    const FormulaExpr names = parsed("S:\nanM");
    EXPECT_EQ(names, FormulaExpr::range(FormulaExpr::name("S"), FormulaExpr::name("anM")));
    EXPECT_EQ(names.text(xlsx), "S:(anM)");
    EXPECT_EQ(parsed(names.text(xlsx)), names);
}

TEST(FormulaPrinter, StoredAndDisplayTexts) {
    EXPECT_EQ(parsed("of:=SUM([.A1])", ods).storedText(ods), "of:=SUM([.A1])");
    EXPECT_EQ(parsed("of:=SUM([.A1])", ods).storedText(xlsx), "SUM(A1)");
    EXPECT_EQ(parsed("SUM(A1;B1)", ods).displayText(), "=SUM(A1,B1)");
    EXPECT_EQ(FormulaParser::parseOrKeep("oooc:=[.A1]~", ods).storedText(ods), "of:=[.A1]~");
    // Unparsed text is written as stored, whatever dialect it came from.
    const FormulaExpr kept = FormulaParser::parseOrKeep("[1]Sheet1!A1", xlsx);
    EXPECT_EQ(kept.text(ods), "[1]Sheet1!A1");
    EXPECT_EQ(kept.displayText(), "=[1]Sheet1!A1");
}

// Formula texts built at random from the grammar; most parse.
class FormulaTextGenerator {
public:
    explicit FormulaTextGenerator(unsigned seed)
        : m_random(seed) {}

    std::string formula(int depth = 0) {
        if (depth > 5)
            return leaf();
        switch (pick(10)) {
        case 0:
        case 1:
            return leaf();
        case 2:
            return formula(depth + 1) + oneOf({"+", "-", "*", "/", "^", "&", "=", "<>", "<=", ">"})
                   + formula(depth + 1);
        case 3:
            return oneOf({"-", "+"}) + formula(depth + 1);
        case 4:
            return formula(depth + 1) + "%";
        case 5:
            return "(" + formula(depth + 1) + ")";
        case 6: {
            std::string call = oneOf({"SUM(", "IF(", "VLOOKUP(", "_xlfn.XLOOKUP(", "FILTER(",
                                      "Forecast.Linear(", "CHIDIST("});
            const int count = pick(4);
            for (int i = 0; i < count; ++i)
                call += (i ? "," : "") + (pick(5) == 0 ? std::string() : formula(depth + 1));
            return call + ")";
        }
        case 7:
            return reference() + ":" + reference();
        case 8:
            return "{" + literal() + oneOf({",", ";"}) + literal() + "}";
        default:
            return reference() + " " + reference();
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    std::string oneOf(std::initializer_list<const char *> options) {
        return *(options.begin() + pick(static_cast<int>(options.size())));
    }
    std::string literal() {
        return oneOf({"1", "2.5", "-3", "\"a\"\"b\"", "TRUE", "#N/A", "1e3", "0.125"});
    }
    std::string reference() {
        const std::string sheet = oneOf({"", "", "Sheet1!", "'My Sheet'!", "'ABC'!", "Data_2!"});
        return sheet + oneOf({"A1", "$B$2", "C$3", "$XFD1048576", "A:C", "$2:3", "Total", "A1#"});
    }
    std::string leaf() { return pick(2) ? literal() : reference(); }

    std::mt19937 m_random;
};

// The tree the parser builds from text, or none when the text does not parse.
std::optional<FormulaExpr> tryParse(const std::string &text, SheetFormat dialect) {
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
    for (const auto &[text, printed] : cases) {
        const FormulaExpr tree = FormulaParser::parse(text, xlsx);
        EXPECT_EQ(tree.text(xlsx), printed) << text;
        EXPECT_EQ(FormulaParser::parse(printed, xlsx), tree) << text;
    }
}

TEST(FormulaPrinter, PrintedTextParsesBackToTheSameTree) {
    FormulaTextGenerator generator(20261212);
    int xlsxTrips = 0;
    int odsTrips = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string text = generator.formula();
        const std::optional<FormulaExpr> tree = tryParse(text, xlsx);
        if (!tree)
            continue;
        const std::string printed = tree->text(xlsx);
        const std::optional<FormulaExpr> again = tryParse(printed, xlsx);
        EXPECT_TRUE(again && *again == *tree) << text << " printed " << printed;
        ++xlsxTrips;

        // OpenDocument cannot write every XLSX tree (a name as a range end, say); the trees it
        // reads back from its own text must survive another trip.
        const std::optional<FormulaExpr> odsTree = tryParse(tree->text(ods), ods);
        if (!odsTree)
            continue;
        const std::string odsPrinted = odsTree->text(ods);
        const std::optional<FormulaExpr> odsAgain = tryParse(odsPrinted, ods);
        EXPECT_TRUE(odsAgain && *odsAgain == *odsTree) << text << " printed " << odsPrinted;
        ++odsTrips;
    }
    EXPECT_GT(xlsxTrips, 1000) << "the generator should mostly make formulas that parse";
    EXPECT_GT(odsTrips, 500);
}

std::string unescaped(const std::string &line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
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
    ASSERT_TRUE(in) << "missing fixture";
    std::string line;
    std::size_t total = 0;
    std::size_t kept = 0;
    while (std::getline(in, line)) {
        const std::string text = unescaped(line);
        ++total;
        const FormulaExpr tree = FormulaParser::parseOrKeep(text, xlsx);
        if (tree.isUnparsed()) {
            ++kept;
            EXPECT_EQ(tree.textValue(), FormulaParser::stripFormulaPrefix(text, xlsx));
            continue;
        }
        const std::string printed = tree.text(xlsx);
        try {
            EXPECT_EQ(parsed(printed), tree) << text << " printed " << printed;
        } catch (const SheetError &error) {
            ADD_FAILURE() << text << " printed " << printed << ": " << error.what();
        }
    }
    EXPECT_GT(total, 10'000u);
    std::cout << "corpus formulas: " << total << ", kept unparsed: " << kept << "\n";
    // What stays unparsed is syntax the grammar lacks (external workbooks, "@", sheet spans),
    // a small share of real formulas.
    EXPECT_LT(kept * 20, total);
}

} // namespace
} // namespace zedaridev
