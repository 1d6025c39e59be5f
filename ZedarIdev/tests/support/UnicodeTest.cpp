/*
 * Checks free functions over UTF-8 text: repair and decoding, UTF-16 conversion, splitting into
 * graphemes, case mapping, scalar properties, trimming and canonical normalization. Most tests
 * walk a table of literal inputs and expected results, and SCOPED_TRACE names the row so that a
 * failure can be placed. Ill-formed bytes come back in several tests because the rule differs:
 * decoding, case mapping and NFC turn them into U+FFFD, while grapheme splitting and trimming hand
 * back the original bytes. The tests share no state apart from the stateless helper below, so they
 * can run in any order.
 */
#include "ZedarIdev/support/Unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace zedaridev;

namespace {

// Gives the expected text for `count` repairs; a count of 0 gives an empty string. Each
// replacement character takes three bytes in UTF-8, so repaired text can be longer than its input.
std::string fffd(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "\uFFFD";
    return out;
}

} // namespace

// One U+FFFD stands for the longest run of bytes that could still begin a valid sequence. E2 82
// before "A" is such a run and gives one, but 80 may not follow E0, so E0 80 AF falls apart into
// three. The same rule makes the encoded surrogate ED A0 80 three replacements and F4 90 80 80
// four.
TEST(UnicodeUTF8, RepairsEachMaximalIllFormedSubpart) {
    struct Case {
        std::string_view name;
        std::string bytes;
        std::string repaired;
    };
    // Some literals are split after a hex escape because the next letter is itself a hex digit:
    // "\x82A" in one piece would be read as a single escape.
    const Case cases[] = {
        {"ascii and multi-byte", "a\u00e9\u20ac\U0001F600", "a\u00e9\u20ac\U0001F600"},
        {"empty", "", ""},
        {"stray continuation", "a\x80z", "a" + fffd(1) + "z"},
        {"overlong two-byte", "\xC0\xAF", fffd(2)},
        {"overlong three-byte", "\xE0\x80\xAF", fffd(3)},
        {"truncated three-byte",
         "\xE2\x82"
         "A",
         fffd(1) + "A"},
        {"truncated at end", "A\xF0\x9F\x98", "A" + fffd(1)},
        {"surrogate", "\xED\xA0\x80", fffd(3)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd(4)},
        {"invalid lead", "\xFF\xFE", fffd(2)},
        {"lead then ascii",
         "\xC3"
         "A",
         fffd(1) + "A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repairedUTF8(c.bytes), c.repaired);
        // Validity follows from the table: text is valid exactly when repair leaves it unchanged,
        // so the empty string counts as valid.
        EXPECT_EQ(isValidUTF8(c.bytes), c.bytes == c.repaired);
        // Decoding and encoding again must repair just as repairedUTF8 does, or the two paths
        // would disagree about the same bytes.
        EXPECT_EQ(encodeUTF8(decodeUTF8(c.bytes)), c.repaired);
        // A replacement counts as a scalar, so the four bytes F4 90 80 80 count as 4, the same as
        // the number of decoded elements.
        EXPECT_EQ(scalarCount(c.bytes), decodeUTF8(c.bytes).size());
    }
}

TEST(UnicodeUTF8, DecodesScalarsAndEncodesInvalidValuesAsReplacement) {
    EXPECT_EQ(decodeUTF8("a\u00e9\U0001F600"), (std::u32string{U'a', 0xE9, 0x1F600}));
    // Only the first scalar is read: the "!" behind the euro sign must not show up in the length,
    // which is the three bytes E2 82 AC.
    const DecodedScalar euro = decodeUTF8Scalar("\u20ac!");
    EXPECT_EQ(euro.scalar, 0x20ACu);
    EXPECT_EQ(euro.length, 3u);
    EXPECT_TRUE(euro.valid);

    std::string out;
    // A surrogate and a value past U+10FFFF are not scalars and are written as U+FFFD, while
    // U+10FFFF, the last valid one, goes through. The calls append to the same string, so the
    // check below also covers their order.
    appendUTF8(out, 0xD800);
    appendUTF8(out, 0x110000);
    appendUTF8(out, 0x10FFFF);
    EXPECT_EQ(out, fffd(2) + "\U0010FFFF");
}

TEST(UnicodeUTF16, CountsAndConvertsCodeUnits) {
    const std::string text = "a\u20ac\U0001F600";
    // The letter and the euro sign take one unit each and the emoji a surrogate pair: 1 + 1 + 2 =
    // 4 units for 3 scalars.
    EXPECT_EQ(utf16Length(text), 4u);
    EXPECT_EQ(scalarCount(text), 3u);
    EXPECT_EQ(utf16FromUTF8(text), u"a\u20ac\U0001F600");
    EXPECT_EQ(utf8FromUTF16(utf16FromUTF8(text)), text);
    // Unpaired surrogates, leading and trailing, become U+FFFD.
    EXPECT_EQ(utf8FromUTF16(std::u16string{0xDC00, u'x', 0xD83D}), fffd(1) + "x" + fffd(1));
    // The stray byte is counted as the U+FFFD it would become, which is one UTF-16 unit.
    EXPECT_EQ(utf16Length("\xFF"), 1u);
    // ASCII is counted eight bytes at a time: a scalar of two units or a stray byte anywhere in
    // or after such a stretch must still be met.
    for (std::size_t at = 0; at <= 17; ++at) {
        SCOPED_TRACE(at);
        const std::string ascii(at, 'x');
        // The emoji adds two units to the ASCII on both sides: with `at` 17 that is 17 + 2 + 17 =
        // 36. Running from 0 to 17 puts it at every offset within an eight-byte word, and also
        // after two whole words.
        EXPECT_EQ(utf16Length(ascii + "\U0001F600" + ascii), 2 * at + 2);
        // Here the 2 comes from two separate units, one for the repaired byte and one for the euro
        // sign behind the second ASCII stretch.
        EXPECT_EQ(utf16Length(ascii + "\xFF" + ascii + "\u20ac"), 2 * at + 2);
    }
}

TEST(UnicodeGraphemes, SplitsUserPerceivedCharacters) {
    struct Case {
        std::string_view name;
        std::string text;
        // Joined together, the clusters must give back `text` byte for byte, since the loop below
        // adds up their sizes to get the expected cut positions.
        std::vector<std::string> clusters;
    };
    // The long ASCII rows put a mark or joiner right after a run of plain letters, where it must
    // still attach to the last letter: after sixteen letters the final cluster is "p" with its
    // accent. A CR joins only an LF directly behind it, and a mark after CR LF stands alone.
    const Case cases[] = {
        {"empty", "", {}},
        {"ascii", "ab", {"a", "b"}},
        {"crlf is one", "a\r\nb", {"a", "\r\n", "b"}},
        {"lone cr before crlf", "\r\r\n\n", {"\r", "\r\n", "\n"}},
        {"combining accent", "e\u0301x", {"e\u0301", "x"}},
        {"zwj family",
         "\U0001F468\u200D\U0001F469\u200D\U0001F467!",
         {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "!"}},
        {"two flags",
         "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7",
         {"\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7"}},
        {"hangul jamo", "\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}},
        {"ascii before a mark",
         "abcdefghe\u0301",
         {"a", "b", "c", "d", "e", "f", "g", "h", "e\u0301"}},
        {"ascii before an emoji", "ab\U0001F600c", {"a", "b", "\U0001F600", "c"}},
        {"mark after cr lf", "a\r\n\u0301", {"a", "\r\n", "\u0301"}},
        {"cr and cr lf among ascii",
         "ab\rcdefg\r\nhi",
         {"a", "b", "\r", "c", "d", "e", "f", "g", "\r\n", "h", "i"}},
        {"joiner after the fourth",
         "abcd\u200d"
         "e",
         {"a", "b", "c", "d\u200d", "e"}},
        {"mark after fifteen ascii",
         "abcdefghijklmno\u0301",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o\u0301"}},
        {"mark after sixteen ascii",
         "abcdefghijklmnop\u0301",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p\u0301"}},
        {"ill-formed byte keeps offsets",
         "a\xFF"
         "b\u0301",
         {"a", "\xFF", "b\u0301"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The result holds views, so the text must outlive it; the row in `cases` does. They are
        // copied into strings below only to compare them with the expected list.
        const auto clusters = graphemes(c.text);
        EXPECT_EQ(std::vector<std::string>(clusters.begin(), clusters.end()), c.clusters);
        EXPECT_EQ(graphemeCount(c.text), c.clusters.size());
        for (std::string_view cluster : clusters) // views point into the argument
            EXPECT_TRUE(cluster.data() >= c.text.data()
                        && cluster.data() + cluster.size() <= c.text.data() + c.text.size());
        // A cut after k characters ends where the k-th cluster does, one past the last included.
        std::size_t end = 0;
        for (std::size_t k = 0; k <= c.clusters.size() + 1; ++k) {
            // For "a\r\nb" the expected ends for k = 0 to 4 are 0, 1, 3, 4 and 4: a k past the
            // last cluster gives the whole length instead of failing.
            EXPECT_EQ(leadingGraphemeBytes(c.text, k), end) << k;
            if (k < c.clusters.size())
                end += c.clusters[k].size();
        }
    }
}

// An iterator has to keep its position in itself. If the walks shared a position, the inner one
// would move the outer, and `seen` would miss or repeat clusters.
TEST(UnicodeGraphemes, IteratorsNestAndStopAtTheEnd) {
    const std::string outerText = "e\u0301a\u0301", innerText = "x\u0301y\u0308\u0308";
    GraphemeIterator outer(outerText);
    std::vector<std::string> seen;
    // An empty optional is the only end signal, so the loop needs no count beforehand.
    while (const auto cluster = outer.next()) {
        seen.emplace_back(*cluster);
        // A second walk while the first is open must not disturb it.
        GraphemeIterator inner(innerText);
        EXPECT_EQ(inner.next(), std::optional<std::string_view>("x\u0301"));
        EXPECT_EQ(inner.next(), std::optional<std::string_view>("y\u0308\u0308"));
        EXPECT_EQ(inner.next(), std::nullopt);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"e\u0301", "a\u0301"}));
    // The loop has already received the empty result once; asking again must give it again and not
    // restart or read past the end.
    EXPECT_EQ(outer.next(), std::nullopt);
    // Five scalars but two clusters, because both marks after "y" belong to it.
    EXPECT_EQ(graphemeCount(innerText), 2u);
}

// Mappings are the full ones, so one character may become several, and they don't depend on the
// locale: "istanbul" gets a plain I. The lower case of sigma depends on its place: of the two in
// the last row, only the one that ends the word becomes the final form U+03C2.
TEST(UnicodeCase, MapsFullyAndWithoutLocale) {
    struct Case {
        std::string_view text, upper, lower;
    };
    const Case cases[] = {
        {"abc XYZ 1", "ABC XYZ 1", "abc xyz 1"},
        // The bytes next to the letters stay as they are, in texts read in words of each size.
        {"a@z", "A@Z", "a@z"},
        {"`b{", "`B{", "`b{"},
        {"xY{`", "XY{`", "xy{`"},
        {"@AZ[`az{", "@AZ[`AZ{", "@az[`az{"},
        {"Mixed Case Text 17", "MIXED CASE TEXT 17", "mixed case text 17"},
        {"stra\u00dfe", "STRASSE", "stra\u00dfe"},
        {"\ufb01le", "FILE", "\ufb01le"},
        {"istanbul", "ISTANBUL", "istanbul"},
        {"\u0130", "\u0130", "i\u0307"},
        {"\u03a3\u0391\u03a3", "\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(upperCased(c.text), c.upper);
        EXPECT_EQ(lowerCased(c.text), c.lower);
        // The in-place functions overwrite their argument, so each gets its own copy. They must
        // cope with a change of size both ways: the row with the fi ligature shrinks from 5 bytes
        // to 4 in upper case, and U+0130 grows from 2 to 3 in lower case.
        std::string upper(c.text), lower(c.text);
        upperCaseInPlace(upper);
        lowerCaseInPlace(lower);
        EXPECT_EQ(upper, c.upper);
        EXPECT_EQ(lower, c.lower);
    }
    // Case mapping repairs ill-formed input as well, so its output is valid UTF-8 even when the
    // argument is not.
    EXPECT_EQ(upperCased("\xFF"
                         "a"),
              fffd(1) + "A");
}

TEST(UnicodeCase, TitleCasesEachWordAfterANonLetter) {
    struct Case {
        std::string_view text, expected;
    };
    // A letter is title-cased when no letter comes before it in the word, so the digit in "2nd"
    // makes the n a capital. A combining mark does not break the word: the t after "e" and its
    // accent stays small. The remaining letters are lower-cased, with the final form for a sigma
    // that ends a word.
    const Case cases[] = {
        {"o'neil", "O'Neil"},
        {"2nd PLACE", "2Nd Place"},
        {"hello-WORLD x", "Hello-World X"},
        {"\u00dfa", "Ssa"},                            // full title-case mapping of sharp s
        {"\u01c6emal", "\u01c5emal"},                  // the title-case digraph, not upper case
        {"e\u0301t\u00c9 \u00e9t\u00c9", "E\u0301t\u00e9 \u00c9t\u00e9"}, // marks join
        {"\u03c3\u03a3\u03a3 \u0399\u03a3", "\u03a3\u03c3\u03c2 \u0399\u03c2"},
        {"\U0001F600abc", "\U0001F600Abc"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(titleCased(c.text), c.expected);
    }
}

TEST(UnicodeCase, FoldsAndOrdersIgnoringCase) {
    EXPECT_EQ(caseFolded("Stra\u00dfe"), "strasse");
    // The two inputs differ in case and in the form of the last sigma. Folding has to remove both
    // differences, which lower-casing alone would not do for every position of a sigma.
    EXPECT_EQ(caseFolded("\u03a3\u0391\u03a3"), caseFolded("\u03c3\u03b1\u03c2"));
    EXPECT_EQ(caseFolded("ABC"), "abc");
    struct Case {
        std::string_view a, b;
        int order;
    };
    const Case cases[] = {
        {"abc", "ABC", 0},
        {"a", "B", -1},                        // letter order, not byte order of "B" < "a"
        {"abc", "ab", 1},                      // a prefix comes first
        {"STRASSE", "stra\u00dfe", 0},        // full folding: sharp s is "ss"
        {"\u00e9t\u00e9", "E\u0301TE\u0301", 0}, // NFC before folding
        {"z", "\u00e9", -1},                   // scalar order past ASCII
        {"", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(compareCaseInsensitive(c.a, c.b), c.order);
        // Swapping the arguments must flip the sign. The check is for equality, so the result has
        // to be exactly -1, 0 or 1 and not just some negative or positive number.
        EXPECT_EQ(compareCaseInsensitive(c.b, c.a), -c.order);
    }
}

TEST(UnicodeProperties, ClassifiesScalars) {
    EXPECT_EQ(generalCategory(U'A'), GeneralCategory::uppercaseLetter);
    EXPECT_EQ(generalCategory(0x0301), GeneralCategory::nonspacingMark);
    EXPECT_EQ(generalCategory(0x0663), GeneralCategory::decimalNumber);
    EXPECT_EQ(generalCategory(U' '), GeneralCategory::spaceSeparator);
    EXPECT_EQ(generalCategory(0x0007), GeneralCategory::control);
    EXPECT_EQ(generalCategory(0x200B), GeneralCategory::format);
    EXPECT_EQ(generalCategory(0xE000), GeneralCategory::privateUse);
    // One past the last code point is answered as unassigned, so callers may pass a value that is
    // not a scalar.
    EXPECT_EQ(generalCategory(0x110000), GeneralCategory::unassigned);

    EXPECT_TRUE(isLetter(0x4E2D)); // CJK ideograph
    EXPECT_FALSE(isLetter(U'1'));
    EXPECT_TRUE(isMark(0x0903));   // Devanagari spacing mark
    EXPECT_TRUE(isNumber(0x2167)); // Roman numeral eight
    EXPECT_FALSE(isNumber(U'x'));
    // The properties overlap: Roman numeral eight is a number and alphabetic at the same time, so
    // the tests cannot be used as exclusive classes.
    EXPECT_TRUE(isAlphabetic(0x2167));
    EXPECT_FALSE(isAlphabetic(U'_'));

    struct Case {
        char32_t scalar;
        NumericType type;
    };
    // The numeric type is separate from the general category: U+4E09, the ideograph for three, is
    // a letter by category but still has a numeric type.
    const Case cases[] = {
        {U'5', NumericType::decimal},   {0x0663, NumericType::decimal}, // Arabic-Indic three
        {0xFF17, NumericType::decimal}, {0x00B2, NumericType::digit},   // superscript two
        {0x00BD, NumericType::numeric}, {0x216B, NumericType::numeric}, // one half, Roman twelve
        {0x4E09, NumericType::numeric}, {U'A', NumericType::none},
    };
    for (const Case &c : cases) {
        // The cast makes the trace show the code point as a number.
        SCOPED_TRACE(static_cast<unsigned>(c.scalar));
        EXPECT_EQ(numericType(c.scalar), c.type);
    }
}

TEST(UnicodeWhiteSpace, TrimsWhiteSpaceAndLineBreaksOfAnyScript) {
    for (char32_t space : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', char32_t{0x85}, char32_t{0xA0},
                           char32_t{0x2028}, char32_t{0x3000}})
        EXPECT_TRUE(isWhiteSpace(space)) << static_cast<unsigned>(space);
    EXPECT_FALSE(isWhiteSpace(0x200B)); // zero width space is a format character
    EXPECT_FALSE(isWhiteSpace(U'x'));

    // Only the ends are trimmed, whole scalars at a time: the ideographic space and the no-break
    // space go, and the space between "a" and "b" stays.
    EXPECT_EQ(trimmedWhiteSpace("\u3000 a b\t\r\n\u00a0"), "a b");
    EXPECT_EQ(trimmedWhiteSpace(" \u2028 "), "");
    EXPECT_EQ(trimmedWhiteSpace(""), "");
    EXPECT_EQ(trimmedWhiteSpace("x\u00e9 "), "x\u00e9");
    // A trailing ill-formed byte is not white space and stays.
    EXPECT_EQ(trimmedWhiteSpace(" a\xA0"), "a\xA0");
}

TEST(UnicodeControlCharacters, RefusesLowControlsButNotTabOrLineBreaks) {
    EXPECT_TRUE(isControlCharacter(0x00));
    EXPECT_TRUE(isControlCharacter(0x1F));
    EXPECT_FALSE(isControlCharacter(U'\t'));
    EXPECT_FALSE(isControlCharacter(U'\n'));
    EXPECT_FALSE(isControlCharacter(U'\r'));
    // DEL has the general category of a control, but this function covers only the range below
    // U+0020, less tab, LF and CR.
    EXPECT_FALSE(isControlCharacter(0x7F));
    EXPECT_FALSE(isControlCharacter(U' '));
    // The length is given because a string built from the literal alone would end at the NUL and
    // never show it to the function.
    EXPECT_TRUE(containsControlCharacter(std::string("a\0b", 3)));
    EXPECT_TRUE(containsControlCharacter("x\x1B"));
    EXPECT_FALSE(containsControlCharacter("line\r\nbreak\ttab \u00e9"));
}

TEST(UnicodeNormalization, ComposesAndComparesCanonically) {
    EXPECT_EQ(nfcNormalized("e\u0301"), "\u00e9");
    // A single character can also change under NFC, so looking for combining marks is not enough
    // to tell whether text is already normalized.
    EXPECT_EQ(nfcNormalized("\u212B"), "\u00c5"); // angstrom sign
    EXPECT_EQ(nfcNormalized("plain"), "plain");
    EXPECT_EQ(nfcNormalized("a\xFF"), "a\uFFFD");
    EXPECT_TRUE(isNFC("plain"));
    EXPECT_TRUE(isNFC("\u00e9\u3000"));
    EXPECT_FALSE(isNFC("e\u0301"));
    EXPECT_FALSE(isNFC("\u212B"));
    EXPECT_FALSE(isNFC("a\xFF")); // ill-formed text is repaired before it can be NFC
    EXPECT_TRUE(canonicallyEqual("caf\u00e9", "cafe\u0301"));
    // Composition covers Hangul too: the two jamo and the precomposed syllable U+AC00 are the same
    // text canonically.
    EXPECT_TRUE(canonicallyEqual("\u1100\u1161", "\uAC00"));
    EXPECT_FALSE(canonicallyEqual("cafe", "caf\u00e9"));
    EXPECT_FALSE(canonicallyEqual("\ufb01", "fi")); // compatibility, not canonical
}

TEST(UnicodeConcurrent, GraphemesAndCaseMappingFromManyThreads) {
    // Nine clusters: the accented e, the flag, the space and the six letters of the last word.
    const std::string text = "e\u0301\U0001F1E9\U0001F1EA stra\u00dfe";
    std::vector<std::thread> threads;
    // Each thread adds only to its own element, and the vector keeps its size while they run, so
    // the counters need no lock.
    std::vector<int> failures(6, 0);
    for (std::size_t t = 0; t < failures.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                if (graphemeCount(text) != 9
                    || upperCased(text) != "E\u0301\U0001F1E9\U0001F1EA STRASSE")
                    ++failures[t];
        });
    // The counters may be read only after every thread has been joined; until then a thread could
    // still be writing its own.
    for (auto &thread : threads)
        thread.join();
    for (int count : failures)
        EXPECT_EQ(count, 0);
}
