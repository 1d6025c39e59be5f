/*
 * Covers single cell addresses: reading them from text, turning column numbers into letters and
 * back, and the order, offset and hash of the resulting values. Two readers are compared, a
 * general one that tolerates odd spellings and a quick one that takes only the usual spelling. The
 * limits differ by route: parsing stops at three letters and row 1048576, while values built from
 * numbers are not checked.
 */
#include "ZedarIdev/cells/CellRef.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_set>

using namespace zedaridev;

// Two 64-bit integers and nothing more; a further field or padding would break the build here.
static_assert(sizeof(CellRef) == 16);
static_assert(std::is_trivially_copyable_v<CellRef>);

TEST(CellRefParse, ReadsA1TextOrGivesNone) {
    struct Case {
        std::string_view text;
        std::optional<CellRef> expected;
    };
    // Dollar signs are skipped wherever they stand, even after the digits, and leading zeros do
    // not count towards the row limit. Columns are limited by letter count, not by XFD, so ZZZ is
    // still read. Letters are upper-cased before the A-Z check: SS gives 19 * 26 + 19 = 513 and FI
    // gives 6 * 26 + 9 = 165.
    const Case cases[] = {
        {"B12", CellRef(12, 2)},
        {"b12", CellRef(12, 2)},
        {"$B$12", CellRef(12, 2)},
        {"B$12", CellRef(12, 2)},
        {"B12$", CellRef(12, 2)},
        {"$$B12", CellRef(12, 2)},
        {"A007", CellRef(7, 1)},
        {"A1048576", CellRef(1'048'576, 1)},
        {"A0001048576", CellRef(1'048'576, 1)},
        {"XFD1", CellRef(1, 16'384)},
        {"XFE1", CellRef(1, 16'385)},
        {"ZZZ1", CellRef(1, 18'278)},
        {"\u00df1", CellRef(1, 513)}, // full upper-casing: SS
        {"\ufb011", CellRef(1, 165)}, // the "fi" ligature: FI
        {"A1048577", std::nullopt},
        {"A99999999999999999999999", std::nullopt},
        {"AAAA1", std::nullopt},
        {"B0", std::nullopt},
        {"B000", std::nullopt},
        {"12", std::nullopt},
        {"B", std::nullopt},
        {"B-1", std::nullopt},
        {"1B", std::nullopt},
        {"B1C", std::nullopt},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"B 12", std::nullopt},
        {" B12", std::nullopt},
        {"+B12", std::nullopt},
        {"\u00c91", std::nullopt},       // É is not A-Z
        {"B\uff11\uff12", std::nullopt}, // fullwidth digits
        {"A1:B2", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CellRef::parse(c.text), c.expected);
    }
}

// The quick reading under the readers' and editors' fast paths gives what `parse` gives, for
// every address spelled as files write them, and nothing for any other spelling.
TEST(CellRefParse, UsualReadingAgreesWithTheGeneralOne) {
    for (const std::string_view text : {"A1", "B12", "AB7", "XFD1048576", "ZZZ1", "XFE1"}) {
        SCOPED_TRACE(text);
        // Without this, two empty results would compare equal and the next line would prove
        // nothing.
        ASSERT_TRUE(CellRef::parseUsual(text));
        EXPECT_EQ(CellRef::parseUsual(text), CellRef::parse(text));
    }
    // The first three are addresses that parse accepts; the quick reader gives them up, so an
    // empty result from it does not mean the text is invalid.
    for (const std::string_view text : {"b12", "$B$12", "A007", "A0", "A1048577", "A10485760",
                                        "AAAA1", "B", "12", "B1C", "", "B 12", "A1:B2"})
        EXPECT_EQ(CellRef::parseUsual(text), std::nullopt) << text;

    std::size_t length = 0;
    // Reading stops at the first character after the address, and length tells the caller where to
    // go on: at the colon here, at the closing quote below.
    EXPECT_EQ(CellRef::readUsualAddress("B7:C9", length), CellRef(7, 2));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(CellRef::readUsualAddress("XFD1048576\"", length), CellRef(1'048'576, 16'384));
    EXPECT_EQ(length, 10u);
}

TEST(CellRefColumns, ReadsTheLettersAtTheFront) {
    struct Case {
        std::string_view text;
        bool anyCase;
        std::int64_t column;
        std::size_t letterCount;
    };
    // With anyCase off, a lower-case letter ends the run, so "Zz" gives Z alone. At most three
    // letters are taken: "ABCD" gives ABC, 1 * 676 + 2 * 26 + 3 = 731. No letter at the front
    // gives column 0 and count 0.
    const Case cases[] = {
        {"XFD1", false, 16'384, 3}, {"xfd1", false, 0, 0}, {"xfd1", true, 16'384, 3},
        {"Zz", false, 26, 1},       {"Zz", true, 702, 2},  {"ABCD", false, 731, 3},
        {"$A1", false, 0, 0},       {"", true, 0, 0},      {"a\u00e91", true, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const CellRef::LeadingColumn letters = CellRef::leadingColumn(c.text, c.anyCase);
        EXPECT_EQ(letters.column, c.column);
        EXPECT_EQ(letters.letterCount, c.letterCount);
    }
}

TEST(CellRefColumns, ConvertsLettersAndNumbersBothWays) {
    struct Case {
        std::int64_t number;
        std::string_view letters;
    };
    // The letters have no zero digit, so the pairs sit on both sides of each carry: Z to AA, AZ to
    // BA, ZZ to AAA.
    const Case cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"},      {52, "AZ"},     {53, "BA"},
                          {702, "ZZ"}, {703, "AAA"}, {16'384, "XFD"}, {18'278, "ZZZ"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(CellRef::columnLetters(c.number), c.letters);
        EXPECT_EQ(CellRef::checkedColumnLetters(c.number), std::string(c.letters));
        EXPECT_EQ(CellRef::columnNumber(c.letters), c.number);
    }
    EXPECT_EQ(CellRef::columnLetters(0), "");
    EXPECT_EQ(CellRef::columnLetters(-5), "");
    EXPECT_EQ(CellRef::columnLetters(18'279), "AAAA");
    // columnLetters has no upper limit and gives empty text below 1; checkedColumnLetters gives no
    // value outside 1 to 18278, the last three-letter column.
    EXPECT_EQ(CellRef::columnLetters(std::numeric_limits<std::int64_t>::max()), "CRPXNLSKVLJFHG");
    EXPECT_EQ(CellRef::checkedColumnLetters(18'279), std::nullopt);
    EXPECT_EQ(CellRef::checkedColumnLetters(0), std::nullopt);

    EXPECT_EQ(CellRef::columnNumber("xfd"), 16'384);
    EXPECT_EQ(CellRef::columnNumber("a"), 1);
    for (std::string_view bad : {"", "AAAA", "A1", "\u00c9", "$A", " A"})
        EXPECT_EQ(CellRef::columnNumber(bad), std::nullopt) << bad;
}

TEST(CellRefColumns, ListsLetterSequences) {
    EXPECT_EQ(CellRef::columnLetterSequence(25, 28),
              (std::vector<std::string>{"Y", "Z", "AA", "AB"}));
    EXPECT_EQ(CellRef::columnLetterSequence(3, 2), std::vector<std::string>{});
    // Numbers below 1 have no letters and are left out, so -1 to 1 lists only A.
    EXPECT_EQ(CellRef::columnLetterSequence(-1, 1), std::vector<std::string>{"A"});
    EXPECT_EQ(CellRef::columnLetterSequence("x", "Z"), (std::vector<std::string>{"X", "Y", "Z"}));
    // The text form gives no value when an end is not a column, which differs from the empty list
    // for a reversed number range.
    EXPECT_EQ(CellRef::columnLetterSequence("A", "1"), std::nullopt);
    try {
        (void)CellRef::columnLetterSequence(1, std::numeric_limits<std::int64_t>::max());
        // Reached only if the call returns, so a missing exception also fails the test.
        ADD_FAILURE() << "an endless column list was built";
    } catch (const std::length_error &error) {
        EXPECT_STREQ(error.what(), "A list of more than 33554432 columns cannot be built.");
    }
}

TEST(CellRef, WritesTextWithoutCheckingValues) {
    EXPECT_EQ(CellRef(12, 2).description(), "B12");
    // Column 0 has no letters, so only the row is written.
    EXPECT_EQ(CellRef(5, 0).description(), "5");
    EXPECT_EQ(CellRef(12, 2).absoluteText(), "$B$12");
    EXPECT_EQ(CellRef(1'048'576, 16'384).absoluteText(), "$XFD$1048576");
}

TEST(CellRef, OrdersRowMajorAndOffsetsWithoutOverflow) {
    EXPECT_LT(CellRef(1, 2), CellRef(2, 1)); // B1 before A2
    EXPECT_LT(CellRef(1, 1), CellRef(1, 2));
    EXPECT_GT(CellRef(3, 1), CellRef(2, 9));
    EXPECT_EQ(CellRef(2, 3).offset(-1, 4), CellRef(1, 7));
    EXPECT_EQ(CellRef(2, 3).offset(-5, 0), CellRef(-3, 3)); // unchecked
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // Each part stops at its own end of the range instead of wrapping: max + 1 stays max and min -
    // 1 stays min.
    EXPECT_EQ(CellRef(max, min).offset(1, -1), CellRef(max, min));
}

TEST(CellRef, HashesWithoutCollisionsOverASheetCorner) {
    std::unordered_set<std::size_t> hashes;
    const std::hash<CellRef> hash;
    for (std::int64_t row = 1; row <= 300; ++row)
        for (std::int64_t column = 1; column <= 300; ++column)
            hashes.insert(hash(CellRef(row, column)));
    // The set keeps one entry per distinct hash, so a single collision among the 90000 cells would
    // make it smaller.
    EXPECT_EQ(hashes.size(), 300u * 300u);
    // Row and column must not be interchangeable in the hash, as they would be if it simply added
    // or XORed them.
    EXPECT_NE(hash(CellRef(1, 2)), hash(CellRef(2, 1)));
}
