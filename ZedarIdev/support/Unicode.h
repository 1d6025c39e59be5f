#pragma once

/// \file
/// Unicode helpers over ICU for text held as UTF-8: decoding and encoding with repair, the three
/// ways of counting (Unicode scalars, UTF-16 code units, user-perceived characters), full case
/// mapping, character properties, white space, NFC and the control-character test. Text in the
/// model is valid UTF-8; the decoders still accept any bytes and repair rather than fail, so they
/// are safe on input that has not been validated yet. Every function may run on any thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// U+FFFD, which stands in for every ill-formed UTF-8 or UTF-16 sequence.
inline constexpr char32_t replacementCharacter = U'\uFFFD';

// ---- UTF-8 and UTF-16 ------------------------------------------------------------------------

/// One scalar read from the front of a byte run.
struct DecodedScalar {
    char32_t scalar = 0;    ///< the scalar, or U+FFFD for an ill-formed sequence
    std::size_t length = 0; ///< bytes consumed, 1 to 4 (0 only for an empty run)
    bool valid = false;     ///< false when `scalar` is a repair
};

/// Reads the scalar at the front of `bytes`. An ill-formed sequence gives U+FFFD and consumes its
/// maximal subpart (the longest prefix that could start a well-formed sequence, at least one byte),
/// so a truncated 3-byte sequence becomes one U+FFFD and a stray continuation byte another.
/// Overlong forms, surrogates (ED A0..BF) and values above U+10FFFF are ill-formed.
DecodedScalar decodeUTF8Scalar(std::string_view bytes) noexcept;

/// All scalars of `bytes`, ill-formed sequences repaired as by decodeUTF8Scalar.
std::u32string decodeUTF8(std::string_view bytes);

/// True when `bytes` is well-formed UTF-8 (the empty run included).
bool isValidUTF8(std::string_view bytes) noexcept;

/// `bytes` with every ill-formed sequence replaced by U+FFFD; valid text comes back unchanged.
std::string repairedUTF8(std::string_view bytes);

/// Appends the UTF-8 form of `scalar`; a surrogate or a value above U+10FFFF appends U+FFFD.
void appendUTF8(std::string &out, char32_t scalar);

/// The UTF-8 text of `scalars`, invalid values replaced as by appendUTF8.
std::string encodeUTF8(std::u32string_view scalars);

/// The UTF-16 form of UTF-8 text (ill-formed bytes repaired to U+FFFD).
std::u16string utf16FromUTF8(std::string_view utf8);

/// The UTF-8 form of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string utf8FromUTF16(std::u16string_view utf16);

/// Number of Unicode scalars in `utf8` (each repaired sequence counts as one).
std::size_t scalarCount(std::string_view utf8) noexcept;

namespace detail {

// The counting and cutting functions below answer a short ASCII text inline, as the text
// functions of formulas ask them of every argument and most arguments are a few ASCII letters.

constexpr std::uint64_t byteOnes = 0x0101010101010101u; // 0x01 in each byte of a word
constexpr std::uint64_t byteHighBits = 0x80 * byteOnes;
constexpr std::size_t shortTextBytes = 16;

/// Whether `flags` finds nothing in a text of at most 16 bytes. The text is read as one or two
/// words of eight bytes that cover it (its first and last eight bytes, which may overlap; its
/// first and last four; or its first, middle and last byte, and zero bytes); `flags` gives the
/// high bit of each byte of a word it picks out and must never pick a zero byte.
template <typename Flags>
bool noneFlaggedInShortText(std::string_view text, Flags flags) noexcept {
    const auto load = [&](std::size_t at, auto word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        return static_cast<std::uint64_t>(word);
    };
    const std::size_t size = text.size();
    if (size >= 8)
        return (flags(load(0, std::uint64_t{})) | flags(load(size - 8, std::uint64_t{}))) == 0;
    if (size >= 4)
        return flags(load(0, std::uint32_t{}) | load(size - 4, std::uint32_t{}) << 32) == 0;
    if (size == 0)
        return true;
    const auto byte = [&](std::size_t at) -> std::uint64_t {
        return static_cast<unsigned char>(text[at]);
    };
    return flags(byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16) == 0;
}

/// Whether a text of at most 16 bytes is all ASCII.
inline bool isShortASCII(std::string_view text) noexcept {
    return noneFlaggedInShortText(text, [](std::uint64_t word) { return word & byteHighBits; });
}

/// Whether a text of at most 16 bytes is all ASCII without a carriage return (a CR makes a
/// zero byte of the word xor CRs, found as in "determine if a word has a zero byte": a borrow
/// can flag bytes above a true one, never a word without one).
inline bool isShortASCIIWithoutCarriageReturn(std::string_view text) noexcept {
    return noneFlaggedInShortText(text, [](std::uint64_t word) {
        const std::uint64_t crs = word ^ (byteOnes * '\r');
        return (word | ((crs - byteOnes) & ~crs)) & byteHighBits;
    });
}

std::size_t utf16LengthOfAnyText(std::string_view utf8) noexcept;
std::size_t leadingGraphemeBytesOfAnyText(std::string_view utf8, std::size_t count);

} // namespace detail

/// Number of UTF-16 code units the text needs: two for each scalar above U+FFFF, one otherwise.
inline std::size_t utf16Length(std::string_view utf8) noexcept {
    if (utf8.size() <= detail::shortTextBytes && detail::isShortASCII(utf8))
        return utf8.size();
    return detail::utf16LengthOfAnyText(utf8);
}

// ---- User-perceived characters ---------------------------------------------------------------

/// Walks the extended grapheme clusters of a text one at a time, without building a list: the
/// way to scan long or untrusted text by user-perceived character. The views it gives point into
/// the text passed in, which must outlive the iterator. Ill-formed bytes are walked as if
/// repaired to U+FFFD (one cluster per repaired sequence unless a mark follows). Not copyable;
/// use on one thread.
class GraphemeIterator {
public:
    explicit GraphemeIterator(std::string_view utf8);
    ~GraphemeIterator();
    GraphemeIterator(const GraphemeIterator &) = delete;
    GraphemeIterator &operator=(const GraphemeIterator &) = delete;

    /// The next cluster, or no result once the text is exhausted.
    [[nodiscard]] std::optional<std::string_view> next();

private:
    struct Engine;
    std::string_view m_text;
    std::size_t m_offset = 0;
    std::unique_ptr<Engine> m_engine; // absent for ASCII text, which needs no rules
};

/// The extended grapheme clusters of `utf8`, in order, as views into it (valid as long as the
/// text is; do not store them). The empty text has none; "e\u0301" and "\r\n" are one each.
std::vector<std::string_view> graphemes(std::string_view utf8);

/// Number of extended grapheme clusters, the "characters" a user sees.
std::size_t graphemeCount(std::string_view utf8);

/// Bytes of the first `count` extended grapheme clusters of `utf8`, all of its bytes when it has
/// fewer: where a text cut after `count` characters ends. A cut whose characters and the byte
/// after them are ASCII is measured without the break rules, whatever follows.
inline std::size_t leadingGraphemeBytes(std::string_view utf8, std::size_t count) {
    // ASCII characters with no CR among them are a byte each, and an ASCII byte after them (or
    // the end) joins nothing to the last one.
    const std::size_t cut = std::min(count, utf8.size());
    const std::size_t examined = std::min(cut + 1, utf8.size());
    if (examined <= detail::shortTextBytes
        && detail::isShortASCIIWithoutCarriageReturn(std::string_view(utf8.data(), examined)))
        return cut;
    return detail::leadingGraphemeBytesOfAnyText(utf8, count);
}

// ---- Case mapping ----------------------------------------------------------------------------

/// Full, locale-independent upper-casing: the result may be longer than the input ("ß" gives
/// "SS", "ﬁ" gives "FI").
std::string upperCased(std::string_view utf8);

/// Full, locale-independent lower-casing ("İ" gives "i̇", a final sigma is handled).
std::string lowerCased(std::string_view utf8);
/// `upperCased` and `lowerCased` of a text the caller owns, written over it: ASCII text is
/// mapped where it stands, without a copy.
void upperCaseInPlace(std::string &text);
void lowerCaseInPlace(std::string &text);
/// Title casing by words: a letter that follows anything but a letter (or a mark on a letter)
/// gets its full title-case mapping and the letters after it are lower-cased fully ("o'neil" gives
/// "O'Neil", "2nd" gives "2Nd", "ßa" gives "Ssa"); every other scalar is kept.
std::string titleCased(std::string_view utf8);
/// Full, locale-independent case folding, the form for comparing texts without regard to letter
/// case ("Straße" and "STRASSE" both fold to "strasse"; "ΣΑΣ" and "σας" fold alike).
std::string caseFolded(std::string_view utf8);
/// Orders two texts ignoring letter case: both are put in NFC and case-folded, then compared
/// scalar by scalar. -1, 0 or 1. ASCII texts are compared without ICU and without allocating.
int compareCaseInsensitive(std::string_view a, std::string_view b);

// ---- Character properties --------------------------------------------------------------------

/// The Unicode general category of a scalar.
enum class GeneralCategory {
    uppercaseLetter,
    lowercaseLetter,
    titlecaseLetter,
    modifierLetter,
    otherLetter,
    nonspacingMark,
    spacingMark,
    enclosingMark,
    decimalNumber,
    letterNumber,
    otherNumber,
    connectorPunctuation,
    dashPunctuation,
    openPunctuation,
    closePunctuation,
    initialPunctuation,
    finalPunctuation,
    otherPunctuation,
    mathSymbol,
    currencySymbol,
    modifierSymbol,
    otherSymbol,
    spaceSeparator,
    lineSeparator,
    paragraphSeparator,
    control,
    format,
    surrogate,
    privateUse,
    unassigned,
};

/// General category of `scalar`; values above U+10FFFF are `unassigned`.
GeneralCategory generalCategory(char32_t scalar) noexcept;

/// True for the general categories L (letters of any script).
bool isLetter(char32_t scalar) noexcept;
/// True for the general categories M (combining and enclosing marks).
bool isMark(char32_t scalar) noexcept;
/// True for the general categories N (decimal digits, letter numbers, other numbers).
bool isNumber(char32_t scalar) noexcept;
/// The Alphabetic property (letters, letter numbers and some marks).
bool isAlphabetic(char32_t scalar) noexcept;
/// The Default_Ignorable_Code_Point property: characters a renderer shows as nothing at all
/// (soft hyphen, joiners, variation selectors, tag characters, Hangul fillers, and the
/// unassigned scalars reserved for more of them).
bool isDefaultIgnorable(char32_t scalar) noexcept;

/// The Unicode numeric type of a scalar.
enum class NumericType {
    none,    ///< not numeric
    decimal, ///< a decimal digit of some script (0-9, Arabic-Indic, fullwidth, ...)
    digit,   ///< a digit that is not part of a decimal system (superscripts, circled digits)
    numeric, ///< any other number (vulgar fractions, Roman numerals, CJK numerals)
};

NumericType numericType(char32_t scalar) noexcept;

// ---- White space and control characters ------------------------------------------------------

/// The Unicode White_Space property: tab, line feed, vertical tab, form feed, carriage return,
/// space, U+0085, no-break space and the other space and line/paragraph separators.
bool isWhiteSpace(char32_t scalar) noexcept;

/// `utf8` without the white space (as isWhiteSpace) at both ends; a view into the argument.
std::string_view trimmedWhiteSpace(std::string_view utf8) noexcept;

/// A control character that a cell or number format cannot hold: a scalar below U+0020 other
/// than tab, line feed and carriage return.
constexpr bool isControlCharacter(char32_t scalar) noexcept {
    return scalar < 0x20 && scalar != U'\t' && scalar != U'\n' && scalar != U'\r';
}

/// True when some scalar of `utf8` is a control character in the sense of isControlCharacter.
bool containsControlCharacter(std::string_view utf8) noexcept;

// ---- Normalisation ---------------------------------------------------------------------------

/// The NFC (canonically composed) form of `utf8`; ill-formed bytes are repaired first.
std::string nfcNormalized(std::string_view utf8);

/// True when `utf8` is valid UTF-8 already in NFC, so `nfcNormalized` would return it unchanged;
/// ASCII answers without ICU. Allocates nothing.
bool isNFC(std::string_view utf8);

/// True when the two texts are canonically equivalent ("é" precomposed and "e" + U+0301).
bool canonicallyEqual(std::string_view a, std::string_view b);

} // namespace zedaridev
