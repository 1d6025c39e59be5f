/*
 * Checks the text functions that take a sheet prefix off a reference, quote sheet names and add
 * dollar signs to references. Most tests walk a table of inputs and expected results, with the
 * input in a SCOPED_TRACE so that a failure names its row. Where a function returns an optional,
 * std::nullopt means the text was refused, which is a different answer from an empty string.
 */
#include "ZedarIdev/cells/SheetNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace zedaridev;

TEST(SplitSheetPrefix, FindsQuotedAndBareNames) {
    struct Case {
        std::string_view text;
        std::optional<SheetPrefix> expected;
    };
    // A quoted name ends at its closing quote, a bare one at the first "!", so "'a ! b'!x!y"
    // splits into "a ! b" and "x!y". An empty name passes only when quoted, and the part after the
    // "!" is not checked: "S!" gives an empty reference.
    const Case cases[] = {
        {"Sheet1!A1:B2", SheetPrefix{"Sheet1", "A1:B2"}},
        {"'My ''Q'' data'!C3", SheetPrefix{"My 'Q' data", "C3"}},
        {"''!A1", SheetPrefix{"", "A1"}},
        {"'a ! b'!x!y", SheetPrefix{"a ! b", "x!y"}},
        {"It's!A1", SheetPrefix{"It's", "A1"}},
        {"a!b!c", SheetPrefix{"a", "b!c"}},
        {"S!", SheetPrefix{"S", ""}},
        {"\u00dcbersicht!A1", SheetPrefix{"\u00dcbersicht", "A1"}},
        {"A1", std::nullopt},
        {"!A1", std::nullopt},
        {"My Sheet!A1", std::nullopt},
        {"'Open!A1", std::nullopt},
        {"'Closed'A1", std::nullopt},
        {"'Closed'", std::nullopt},
        {"", std::nullopt},
        // A quote or "!" carrying a combining mark is a different character: no quoted name
        // here, so the name runs to the first "!" as a bare one.
        {"'\u0301x'!A1", SheetPrefix{"'\u0301x'", "A1"}},
        {"S!\u0301A1", std::nullopt},
        {"'a'\u0301!A1", std::nullopt},
        {"'a'!\u0301A1", std::nullopt},
        {"'a\u0301'!A1", SheetPrefix{"a\u0301", "A1"}},
        {"x \u0301!A1", SheetPrefix{"x \u0301", "A1"}}, // the blank is not alone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitSheetPrefix(c.text), c.expected);
    }
}

TEST(QuoteSheetName, QuotesNamesThatCouldBeMisread) {
    struct Case {
        std::string_view name, written;
    };
    // Names that read as a cell, a column or a number get quotes. Three letters are still a
    // column, so "ABC" is quoted and "ABCD" is not; "A0" is quoted although no row 0 exists.
    const Case cases[] = {
        {"Sheet1", "Sheet1"},
        {"Data", "Data"},
        {"Budget_2024", "Budget_2024"},
        {"R1C1", "R1C1"},
        {"Q1.total", "Q1.total"},
        {"\u00dcbersicht", "\u00dcbersicht"},
        {"\u0414\u0430\u043d\u043d\u044b\u0435", "\u0414\u0430\u043d\u043d\u044b\u0435"},
        {"A12345678901", "A12345678901"},
        {"ABCD", "ABCD"},
        {"ABC", "'ABC'"},
        {"xfd", "'xfd'"},
        {"AB12", "'AB12'"},
        {"A0", "'A0'"},
        {"Q1", "'Q1'"},
        {"2024", "'2024'"},
        {"\u00bdYear", "'\u00bdYear'"}, // starts with a vulgar fraction
        {"\u0663rd", "'\u0663rd'"},     // starts with an Arabic-Indic digit
        {"\u00df", "'\u00df'"},         // upper-cases to SS, column letters
        {"My Sheet", "'My Sheet'"},
        {"It's", "'It''s'"},
        {"a-b", "'a-b'"},
        {"", "''"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quoteSheetNameIfNeeded(c.name), c.written);
    }
    // Unlike quoteSheetNameIfNeeded, this one adds the quotes even to a plain name.
    EXPECT_EQ(quoteSheetName("Sheet1"), "'Sheet1'");
    // Each inner quote is doubled, giving four, and the enclosing pair makes six.
    EXPECT_EQ(quoteSheetName("''"), "''''''");
}

TEST(SheetNameHasSpecialCharacters, AllowsLettersMarksNumbersPointAndUnderscore) {
    // An empty name has no special character yet must be quoted, so quoting cannot rest on this
    // check alone.
    EXPECT_FALSE(sheetNameHasSpecialCharacters(""));
    EXPECT_FALSE(sheetNameHasSpecialCharacters("e\u0301_1.\u2167\u4e2d"));
    for (std::string_view name : {" ", "a-b", "a!", "$", "\u00a0", "\U0001F600", "a\u200Db"})
        EXPECT_TRUE(sheetNameHasSpecialCharacters(name)) << name;
}

TEST(AbsoluteReferenceText, AddsDollarsWithoutCheckingShape) {
    struct Case {
        std::string_view text;
        std::optional<std::string> expected;
    };
    // Dollars already present are not doubled, and digits are kept as written, so "A007" becomes
    // "$A$007". A cell paired with a column, as in "A1:C", passes too.
    const Case cases[] = {
        {"a1", "$A$1"},
        {"a1:b2", "$A$1:$B$2"},
        {"$A1:B$2", "$A$1:$B$2"},
        {"A:C", "$A:$C"},
        {"1:3", "$1:$3"},
        {"C", "$C"},
        {"5", "$5"},
        {"A1:C", "$A$1:$C"},
        {"A007", "$A$007"},
        {"A1:B2:C3", std::nullopt},
        {"A1:", std::nullopt},
        {"", std::nullopt},
        {"A1$", std::nullopt},
        {"Sheet1!A1", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(absoluteReferenceText(c.text), c.expected);
    }
}

TEST(WholeRowsOrColumnsText, AcceptsOnlyColumnOrRowSpans) {
    struct Case {
        std::string_view text;
        std::optional<std::string> expected;
    };
    // Stricter than absoluteReferenceText: "A1:C" and row 0 are refused here. The ends keep their
    // order, so "XFD:A" is not turned round.
    const Case cases[] = {
        {"A:C", "$A:$C"},
        {"1:3", "$1:$3"},
        {"$a:$c", "$A:$C"},
        {"XFD:A", "$XFD:$A"},
        {"C", "$C"},
        {"7", "$7"},
        {"A1", std::nullopt},
        {"A1:B2", std::nullopt},
        {"A:3", std::nullopt},
        {"A1:C", std::nullopt},
        {"0:3", std::nullopt},
        {"A:B:C", std::nullopt},
        {"", std::nullopt},
        {"SUM(A:C)", std::nullopt},
        {"Sheet1!A:C", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wholeRowsOrColumnsText(c.text), c.expected);
    }
}
