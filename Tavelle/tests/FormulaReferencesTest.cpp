/*
 * Checks how references are found in formula text, where a pointed reference may be inserted, and
 * how a cell is written back with its $ markers. Locations and lengths count UTF-16 units from the
 * start of the text, the equals sign included. Tokens carry both the cells they cover and the
 * markers as typed, so the tests compare the two separately.
 */
#include "Tavelle/grid/FormulaReferences.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tavelle::FormulaReferences;
using zedaridev::CellRange;
using zedaridev::CellRef;

// Whole columns run to this row and whole rows to lastColumn, so A:C is the range from row 1,
// column 1 to lastRow, column 3.
constexpr std::int64_t lastRow = CellRef::rowLimit;
constexpr std::int64_t lastColumn = CellRef::columnLimit;

// Builds an expected token. Anchors hold the column marker first, then the row marker.
Token referenceToken(std::size_t location, std::size_t length, CellRange cells,
                     std::optional<std::string> sheet = std::nullopt, Anchors start = {},
                     std::optional<Anchors> end = std::nullopt) {
    // Without end anchors the end repeats the start, as suits a single cell; ranges with differing
    // markers must pass both.
    return Token{{location, length}, std::move(sheet), cells, start, end.value_or(start)};
}

struct TokenCase {
    const char *name;
    std::u16string text;
    std::vector<Token> expected;
};

// A text must begin with the equals sign to yield tokens, and limits apply to each reference:
// XFD1048576 is found, while XFE1 and A1048577 are not.
TEST(FormulaReferencesTest, FindsTheReferencesOfTypedFormulas) {
    const std::u16string emoji = u"\U0001F600";
    // One visible character but two units, which is why A1 after "=", the emoji and "+" starts at
    // 4.
    ASSERT_EQ(emoji.size(), 2u);
    // Corners are sorted but markers keep their typed order: $B$2:a1 covers A1:B2, with the start
    // anchors taken from $B$2. A cell paired with a lone column is no range, so A1:C yields just
    // A1 and A:C1 just C1. A reference running into $, a dot or a letter is dropped whole, leaving
    // only B2 at 14 in the last such formula.
    const TokenCase cases[] = {
        {"single cell", u"=A1", {referenceToken(1, 2, CellRange(1, 1, 1, 1))}},
        {"range in a call", u"=SUM(A1:B2)", {referenceToken(5, 5, CellRange(1, 1, 2, 2))}},
        {"reversed corners keep written markers",
         u"=$B$2:a1",
         {referenceToken(1, 7, CellRange(1, 1, 2, 2), std::nullopt, {true, true},
                         Anchors{false, false})}},
        {"plain and quoted sheets",
         u"=Sheet2!A1+'My Sheet'!$C$3",
         {referenceToken(1, 9, CellRange(1, 1, 1, 1), "Sheet2"),
          referenceToken(11, 15, CellRange(3, 3, 3, 3), "My Sheet", {true, true})}},
        {"doubled apostrophe",
         u"='It''s'!A1",
         {referenceToken(1, 10, CellRange(1, 1, 1, 1), "It's")}},
        {"empty quoted sheet", u"=''!B2", {referenceToken(1, 5, CellRange(2, 2, 2, 2), "")}},
        {"whole columns", u"=A:C", {referenceToken(1, 3, CellRange(1, 1, lastRow, 3))}},
        {"whole rows with a row marker",
         u"=$1:3",
         {referenceToken(1, 4, CellRange(1, 1, 3, lastColumn), std::nullopt, {false, true},
                         Anchors{false, false})}},
        {"last cell",
         u"=XFD1048576",
         {referenceToken(1, 10, CellRange(lastRow, lastColumn, lastRow, lastColumn))}},
        {"column past the sheet", u"=XFE1", {}},
        {"row past the sheet", u"=A1048577", {}},
        {"row zero", u"=A0", {}},
        {"four letters", u"=ABCD1", {}},
        {"lone column", u"=A", {}},
        {"leading zeros", u"=A01", {referenceToken(1, 3, CellRange(1, 1, 1, 1))}},
        {"function name with digits", u"=LOG10(A1)", {referenceToken(7, 2, CellRange(1, 1, 1, 1))}},
        {"string literal", u"=\"A1\"&B2", {referenceToken(6, 2, CellRange(2, 2, 2, 2))}},
        {"doubled quote inside a literal",
         u"=\"x\"\"A1\"&C3",
         {referenceToken(9, 2, CellRange(3, 3, 3, 3))}},
        {"cell then column", u"=A1:C", {referenceToken(1, 2, CellRange(1, 1, 1, 1))}},
        {"column then cell", u"=A:C1", {referenceToken(3, 2, CellRange(1, 3, 1, 3))}},
        {"sheet on the second corner",
         u"=Sheet1!A1:Sheet1!B2",
         {referenceToken(1, 9, CellRange(1, 1, 1, 1), "Sheet1"),
          referenceToken(11, 9, CellRange(2, 2, 2, 2), "Sheet1")}},
        {"emoji before a reference",
         u"=" + emoji + u"+A1",
         {referenceToken(4, 2, CellRange(1, 1, 1, 1))}},
        {"emoji in a quoted sheet",
         u"='" + emoji + u"'!A1",
         {referenceToken(1, 7, CellRange(1, 1, 1, 1), "\xF0\x9F\x98\x80")}},
        {"lone surrogate in a sheet name",
         u"=a\xD800!C2",
         {referenceToken(1, 5, CellRange(2, 3, 2, 3), "a\xEF\xBF\xBD")}},
        {"quoted text without a bang", u"='abc'", {}},
        {"unclosed quoted name", u"='abc!A1", {}},
        {"unterminated literal", u"=\"A1", {}},
        {"equals alone", u"=", {}},
        {"no equals sign", u"A1", {}},
        {"space before the equals sign", u" =A1", {}},
        {"empty", u"", {}},
        {"followed by a marker or a dot",
         u"=A1$+A1.5+A1B+B2",
         {referenceToken(14, 2, CellRange(2, 2, 2, 2))}},
        {"markers on both corners",
         u"=$A1:B$2",
         {referenceToken(1, 7, CellRange(1, 1, 2, 2), std::nullopt, {true, false},
                         Anchors{false, true})}},
        {"marker after letters of a column", u"=A$:B", {}},
        {"non-ASCII letter ends no reference", u"=A1\u00E9", {}},
    };
    // One kept list goes through every case, as the grid keeps it: nothing of a case may stay
    // in it for the next.
    std::vector<Token> kept;
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromStdU16String(c.text);
        EXPECT_EQ(tokens(text), c.expected);
        // This overload fills a list the caller keeps, and must replace the old contents rather
        // than append; an empty expectation after a filled one shows that.
        tokens(text, kept);
        EXPECT_EQ(kept, c.expected);
    }
}

// The location and length describe the selection, with length 0 for a plain caret. The expected
// range is the text to replace, or nullopt where no reference fits.
struct InsertionCase {
    const char *name;
    std::u16string text;
    std::size_t location;
    std::size_t length;
    std::optional<TextRange> expected;
};

// A caret touching either end of a reference selects it whole: in "=SUM(A1" both 5 and 7 give
// location 5, length 2. A selection inside one widens likewise, so the 1 of B12 becomes location
// 1, length 3.
TEST(FormulaReferencesTest, PlacesPointedReferencesOnlyWhereTheyFit) {
    // Elsewhere the character before decides, with spaces skipped, including the ideographic and
    // no-break ones: after an operator, parenthesis or colon a reference fits, after a name it
    // does not. Selecting one unit at 4 in "=A1+" ends at 5, beyond its 4 units, and is refused.
    const InsertionCase cases[] = {
        {"after equals", u"=", 1, 0, TextRange{1, 0}},
        {"after a parenthesis", u"=SUM(", 5, 0, TextRange{5, 0}},
        {"caret after a reference", u"=SUM(A1", 7, 0, TextRange{5, 2}},
        {"caret before a reference", u"=SUM(A1", 5, 0, TextRange{5, 2}},
        {"after a colon", u"=SUM(A1:", 8, 0, TextRange{8, 0}},
        {"whitespace stepped over", u"=A1+ ", 5, 0, TextRange{5, 0}},
        {"after a name", u"=SUM", 4, 0, std::nullopt},
        {"inside a literal", u"=\"x", 3, 0, std::nullopt},
        {"parenthesis follows", u"=+(", 2, 0, std::nullopt},
        {"before the equals sign", u"=A1", 0, 0, std::nullopt},
        {"no equals sign", u"A1+", 3, 0, std::nullopt},
        {"selection replaced", u"=1+23", 3, 2, TextRange{3, 2}},
        {"selection past the end", u"=A1+", 4, 1, std::nullopt},
        {"selection inside a reference", u"=B12+1", 2, 1, TextRange{1, 3}},
        {"ideographic space", u"=(\u3000\u00A0", 4, 0, TextRange{4, 0}},
        {"empty text", u"", 0, 0, std::nullopt},
    };
    for (const InsertionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromStdU16String(c.text);
        EXPECT_EQ(insertionRange(text, c.location, c.length), c.expected);
    }
    // A length so large that location + length wraps must not pass the bounds check.
    EXPECT_EQ(insertionRange(u"=A1", 1, static_cast<std::size_t>(-1)), std::nullopt);
}

// CellRef takes the row first, while the text puts the column first.
TEST(FormulaReferencesTest, WritesCellsWithTheirMarkers) {
    // Column letters have no zero digit: 28 is 1 * 26 + 2, hence AB.
    EXPECT_EQ(cellText(CellRef(1, 28), {true, false}), "$AB1");
    EXPECT_EQ(cellText(CellRef(10, 1), {false, true}), "A$10");
    EXPECT_EQ(cellText(CellRef(10, 1), {true, true}), "$A$10");
    EXPECT_EQ(cellText(CellRef(1'048'576, 16'384), {}), "XFD1048576");
}

} // namespace
