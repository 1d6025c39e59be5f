/*
 * Checks how formula text is cut into tokens in both dialects, and how faults are reported. For
 * valid input the tokens are turned into one line by describe and compared with a literal. For
 * faulty input the thrown SheetError must have the right kind, offset and detail. The offsets
 * count characters as a reader sees them and not bytes, and a last test checks a prefix comparison
 * that follows the same idea.
 */
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/tests/formula/FormulaTestShapes.h"

#include <gtest/gtest.h>

#include <string>

namespace zedaridev {
namespace {

using testsupport::describe;

// The tokens text is in the notation of describe, where the dialect's own separators no longer
// show.
struct TokenCase {
    std::string text;
    SheetFormat dialect;
    const char *tokens;
};

// Many rows show that a token depends on what surrounds it, so a change to one rule can alter rows
// that seem unrelated.
TEST(FormulaTokenizer, ReadsEveryLexicalForm) {
    // A space is an operator just where an intersection can stand: "A1 B1" has one in XLSX, but
    // "A1 -1" and "(A1 )" do not, and OpenDocument writes intersection as "!". A word directly
    // before a parenthesis is a function, even A1 or LOG10, yet "SUM (A1)" starts with a name.
    // Letters and digits that cannot form a cell, such as A0 or a row number too large for an
    // integer, become names. XFE1 is still a cell, although XFD is the last column in XLSX files.
    const TokenCase cases[] = {
        {"A1 B1", SheetFormat::xlsx, "ref(A1) op( ) ref(B1)"},
        {"A1 B1", SheetFormat::ods, "ref(A1) ref(B1)"},
        {"SUM (A1)", SheetFormat::xlsx, "name(SUM) ( ref(A1) )"},
        {"A1 -1", SheetFormat::xlsx, "ref(A1) op(-) number(1)"},
        {"A1 (B1)", SheetFormat::xlsx, "ref(A1) ( ref(B1) )"},
        {"A:A 1:2", SheetFormat::xlsx, "column(A) colon column(A) op( ) row(1) colon row(2)"},
        {"1:3", SheetFormat::xlsx, "row(1) colon row(3)"},
        {"$A:$C", SheetFormat::xlsx, "column($A) colon column($C)"},
        // A cell after the colon makes the first end a name, not a column.
        {"use:$E$3#", SheetFormat::xlsx, "name(use) colon ref($E$3) spill"},
        {"A:B$3", SheetFormat::xlsx, "name(A) colon ref(B$3)"},
        {"C:JIS(A1)", SheetFormat::xlsx, "name(C) colon function(JIS) ( ref(A1) )"},
        {"Sheet1!1:3", SheetFormat::xlsx, "row([Sheet1]1) colon row(3)"},
        {"A1#", SheetFormat::xlsx, "ref(A1) spill"},
        {"A1 #", SheetFormat::xlsx, "ref(A1) spill"},
        {"ANCHORARRAY(A1) B1", SheetFormat::xlsx,
         "function(ANCHORARRAY) ( ref(A1) ) op( ) ref(B1)"},
        {"SUM(A1) B1", SheetFormat::xlsx, "function(SUM) ( ref(A1) ) ref(B1)"},
        {"ABCD1", SheetFormat::xlsx, "name(ABCD1)"},
        {"A0", SheetFormat::xlsx, "name(A0)"},
        {"R1C1", SheetFormat::xlsx, "name(R1C1)"},
        {"XFE1", SheetFormat::xlsx, "ref(XFE1)"},
        {"a1", SheetFormat::xlsx, "ref(A1)"},
        {"A" + std::string(20, '9'), SheetFormat::xlsx, "name(A99999999999999999999)"},
        {"LOG10(", SheetFormat::xlsx, "function(LOG10) ("},
        {"A1(", SheetFormat::xlsx, "function(A1) ("},
        {"Sheet1!SUM(", SheetFormat::xlsx, "name([Sheet1]SUM) ("},
        {"Table1[[#This Row],[Amount]]", SheetFormat::xlsx, "name(Table1[[#This Row],[Amount]])"},
        // A "'" takes the next character as it is, brackets too.
        {"T[[a']b]:['[c]]*2", SheetFormat::xlsx, "name(T[[a']b]:['[c]]) op(*) number(2)"},
        {"[@Qty]*[@[Unit '#]]", SheetFormat::xlsx, "name([@Qty]) op(*) name([@[Unit '#]])"},
        {"'My Sheet'!$A$1", SheetFormat::xlsx, "ref([My Sheet]$A$1)"},
        {"'It''s'!A$2", SheetFormat::xlsx, "ref([It's]A$2)"},
        {"''!A1", SheetFormat::xlsx, "ref([]A1)"},
        {"1e5", SheetFormat::xlsx, "number(100000)"},
        {"1e", SheetFormat::xlsx, "number(1) name(e)"},
        {"1E+2", SheetFormat::xlsx, "number(100)"},
        {".5", SheetFormat::xlsx, "number(0.5)"},
        {"1.5.2", SheetFormat::xlsx, "number(1.5) number(0.2)"},
        {"\"say \"\"hi\"\"\"", SheetFormat::xlsx, "string(say \"hi\")"},
        {"#N/A", SheetFormat::xlsx, "error(#N/A)"},
        // A deleted reference as files store it, with the sheet it pointed into.
        {"Data!#REF!", SheetFormat::xlsx, "error([Data]#REF!)"},
        {"SUM('My Sheet'!#REF!,A1)", SheetFormat::xlsx,
         "function(SUM) ( error([My Sheet]#REF!) separator ref(A1) )"},
        {"#DIV/0!+#GETTING_DATA", SheetFormat::xlsx, "error(#DIV/0!) op(+) error(#GETTING_DATA)"},
        {"  1 +\t2 ", SheetFormat::xlsx, "number(1) op(+) number(2)"},
        {"(A1 )", SheetFormat::xlsx, "( ref(A1) )"},
        {"1<>2<=3>=4<5>6", SheetFormat::xlsx,
         "number(1) op(<>) number(2) op(<=) number(3) op(>=) number(4) op(<) number(5) op(>) "
         "number(6)"},
        {"{1,2;3}", SheetFormat::xlsx, "{ number(1) separator number(2) rowSeparator number(3) }"},
        {"{1;2|3}", SheetFormat::ods, "{ number(1) separator number(2) rowSeparator number(3) }"},
        {"[.A1:.B2]", SheetFormat::ods, "ref(A1) colon ref(B2)"},
        {"[Sheet1.A1:.B2]", SheetFormat::ods, "ref([Sheet1]A1) colon ref([Sheet1]B2)"},
        {"[$'My Sheet'.$A$1]", SheetFormat::ods, "ref([My Sheet]$A$1)"},
        {"[.A:.C]", SheetFormat::ods, "column(A) colon column(C)"},
        {"[.1:.$3]", SheetFormat::ods, "row(1) colon row($3)"},
        {"[.A1]![.B1]~[.C1]", SheetFormat::ods, "ref(A1) op(!) ref(B1) op(~) ref(C1)"},
        {"A1!B1", SheetFormat::ods, "ref([A1]B1)"},
        {"Straße!A1", SheetFormat::xlsx, "ref([Straße]A1)"},
    };
    for (const TokenCase &c : cases) {
        // A fault in one row is recorded and the loop goes on to the next.
        try {
            // Comparing one string shows the whole token line on a failure, which makes the
            // differing token easy to spot.
            EXPECT_EQ(describe(FormulaParser::tokenize(c.text, c.dialect)), c.tokens)
                << c.text << " in " << toString(c.dialect);
        } catch (const SheetError &error) {
            ADD_FAILURE() << c.text << ": " << error.what();
        }
    }
}

// The offset is where reading stopped, which is not always where the faulty item starts; a few
// details therefore name the start in their text.
struct TokenErrorCase {
    std::string text;
    SheetFormat dialect;
    std::int64_t offset;
    std::string detail;
};

TEST(FormulaTokenizer, ReportsFaultsAtTheirCharacter) {
    // In "1+Sheet1!+1" the reference starts at 2, as the detail says, but the fault shows at 9,
    // just after the exclamation mark. An unterminated string or bracket is reported at the end of
    // the text, so "\"abc" gives 4. Error literals must match in letter case, hence the failure of
    // #n/a, and 1e999 fails because its value is too large for a number.
    const TokenErrorCase cases[] = {
        {"[1]Sheet1!A1", SheetFormat::xlsx, 0, "unexpected character ["},
        {"A1@", SheetFormat::xlsx, 2, "unexpected character @"},
        {"1|2", SheetFormat::xlsx, 1, "unexpected character |"},
        {"2019!A1", SheetFormat::xlsx, 4, "unexpected character !"},
        {"\"abc", SheetFormat::xlsx, 4, "unterminated string"},
        {"1+#n/a", SheetFormat::xlsx, 2, "unknown error literal"},
        {"A1#", SheetFormat::ods, 2, "unknown error literal"},
        {"1e999", SheetFormat::xlsx, 5, "bad number 1e999"},
        {"١٢", SheetFormat::xlsx, 2,
         "bad number ١٢"}, // digits of another script are not numbers here
        {"'abc", SheetFormat::xlsx, 4, "quoted sheet name must be followed by !"},
        {"'abc'+1", SheetFormat::xlsx, 5, "quoted sheet name must be followed by !"},
        {"$", SheetFormat::xlsx, 0, "expected a reference or name at 0"},
        {"1+Sheet1!+1", SheetFormat::xlsx, 9, "expected a reference or name at 2"},
        {"Data!#N/A", SheetFormat::xlsx, 5, "expected a reference or name at 0"},
        {"[.A1", SheetFormat::ods, 4, "unterminated [ reference"},
        {"[.A1:.B2:.C3]", SheetFormat::ods, 13, "bad ODS reference .A1:.B2:.C3"},
        {"[A1]", SheetFormat::ods, 4, "ODS reference without . : A1"},
        {"[.A1:]", SheetFormat::ods, 6, "ODS reference without . : "},
        {"[.A2000000]", SheetFormat::ods, 11, "bad ODS cell A2000000"},
        // Offsets count user-perceived characters: e + combining acute is one, CR LF is one.
        {"\"e\u0301\"&@", SheetFormat::xlsx, 4, "unexpected character @"},
        {"1+\r\n@", SheetFormat::xlsx, 3, "unexpected character @"},
        {"\"\u00e9\"\r\n+e\u0301@", SheetFormat::xlsx, 6, "unexpected character @"},
        {"1+\u00a7", SheetFormat::xlsx, 2, "unexpected character \u00a7"},
        {"1+e\u0301\u0302!", SheetFormat::xlsx, 4, "expected a reference or name at 2"},
    };
    for (const TokenErrorCase &c : cases) {
        try {
            // This call is expected to throw; the line after it runs only if the text was
            // accepted.
            const auto tokens = FormulaParser::tokenize(c.text, c.dialect);
            // Shows the tokens that came out, which tells how the faulty text was understood.
            ADD_FAILURE() << c.text << " gave " << describe(tokens);
        } catch (const SheetError &error) {
            // The kind is checked apart from the detail, since callers can tell syntax faults from
            // other sheet errors by it alone.
            EXPECT_EQ(error.kind(), SheetError::Kind::formulaSyntax) << c.text;
            // Counted in characters: in the row with e and a combining acute inside quotes, the
            // quote, the letter with its mark, the quote and the ampersand take 0 to 3, so the @
            // is at 4.
            EXPECT_EQ(error.offset(), c.offset) << c.text;
            EXPECT_EQ(error.detail(), c.detail) << c.text;
        }
    }
}

// A prefix must end at a character boundary, so equal leading bytes are not enough.
TEST(FormulaTokenizer, SubstringHasPrefixComparesCharacters) {
    EXPECT_TRUE(substringHasPrefix("sep=;", "sep="));
    // An empty prefix matches any text.
    EXPECT_TRUE(substringHasPrefix("abc", ""));
    // A prefix longer than the text gives false.
    EXPECT_FALSE(substringHasPrefix("se", "sep"));
    EXPECT_FALSE(substringHasPrefix("e\u0301x", "e")); // the e carries a combining mark
    // With the mark included in the prefix, the first characters are equal and the match succeeds.
    EXPECT_TRUE(substringHasPrefix("e\u0301x", "e\u0301"));
}

} // namespace
} // namespace zedaridev
