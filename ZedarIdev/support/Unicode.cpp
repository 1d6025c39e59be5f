#include "ZedarIdev/support/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace zedaridev {

namespace {

// Words of bytes are read from text in memory order, the first byte the lowest.
static_assert(std::endian::native == std::endian::little, "byte i of a word is bits 8i to 8i+7");

std::uint64_t loadWord(const char *bytes) noexcept {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Bytes of the ASCII run that starts `text`, read eight at a time and the last eight (which may
// overlap bytes already read): the text functions ask this of every argument, and most texts
// are ASCII all through. The lowest high bit in a word marks the first byte that is not ASCII.
std::size_t asciiPrefixLength(std::string_view text) noexcept {
    const std::size_t size = text.size();
    const auto firstIn = [](std::uint64_t high) {
        return static_cast<std::size_t>(std::countr_zero(high)) / 8;
    };
    if (size < 8) {
        std::size_t i = 0;
        while (i < size && static_cast<unsigned char>(text[i]) < 0x80)
            ++i;
        return i;
    }
    for (std::size_t i = 0; i + 8 < size; i += 8)
        if (const std::uint64_t high = loadWord(text.data() + i) & detail::byteHighBits)
            return i + firstIn(high);
    if (const std::uint64_t high = loadWord(text.data() + size - 8) & detail::byteHighBits)
        return size - 8 + firstIn(high);
    return size;
}

bool isASCII(std::string_view text) noexcept {
    return text.size() <= detail::shortTextBytes ? detail::isShortASCII(text)
                                                 : asciiPrefixLength(text) == text.size();
}

bool inRange(unsigned char byte, unsigned char low, unsigned char high) noexcept {
    return byte >= low && byte <= high;
}

/// ICU works on valid text only in the sense we need; repairing first means a stray byte becomes
/// exactly one U+FFFD the same way everywhere, not ICU's own choice.
std::string_view validOrRepaired(std::string_view utf8, std::string &storage) {
    if (isValidUTF8(utf8))
        return utf8;
    storage = repairedUTF8(utf8);
    return storage;
}

/// ICU's UTF-8 entry points take 32-bit lengths and give 32-bit offsets.
icu::StringPiece icuPiece(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        throw std::length_error("Text of more than 2 GB is too long for the Unicode services.");
    return icu::StringPiece(text.data(), static_cast<int32_t>(text.size()));
}

/// ICU loads its data lazily behind once-flags of its own, which ThreadSanitizer cannot see
/// because ICU is not instrumented. All of that loading happens here, once, behind a C++ static
/// whose hand-over every sanitizer understands; the first real use then only reads.
struct IcuShared {
    std::unique_ptr<icu::BreakIterator> characterBreaks;
    const icu::Normalizer2 *nfc = nullptr;
};

const IcuShared &icuShared() {
    static const IcuShared shared = [] {
        IcuShared loaded;
        UErrorCode status = U_ZERO_ERROR;
        loaded.characterBreaks.reset(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        loaded.nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status) || !loaded.characterBreaks || !loaded.nfc)
            throw std::runtime_error("The Unicode data (ICU) could not be loaded.");
        // One mapping each way loads the case data and resolves the root locale.
        std::string sink;
        icu::StringByteSink<std::string> byteSink(&sink);
        icu::CaseMap::utf8ToUpper("", 0, "\u00df", byteSink, nullptr, status);
        icu::CaseMap::utf8ToLower("", 0, "\u0130", byteSink, nullptr, status);
        return loaded;
    }();
    return shared;
}

} // namespace

DecodedScalar decodeUTF8Scalar(std::string_view bytes) noexcept {
    if (bytes.empty())
        return {};
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return {lead, 1, true};

    // Expected length and the allowed range of the second byte (Unicode's table of well-formed
    // byte sequences); the range of the second byte is what rules out overlong forms,
    // surrogates and values above U+10FFFF.
    std::size_t length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    char32_t value = 0;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
        value = lead & 0x1F;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    } else {
        return {replacementCharacter, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        const bool fits =
            i < bytes.size()
            && (i == 1 ? inRange(at(i), secondLow, secondHigh) : inRange(at(i), 0x80, 0xBF));
        if (!fits)
            return {replacementCharacter, i, false};
        value = (value << 6) | (at(i) & 0x3F);
    }
    return {value, length, true};
}

std::u32string decodeUTF8(std::string_view bytes) {
    std::u32string scalars;
    scalars.reserve(bytes.size());
    while (!bytes.empty()) {
        const DecodedScalar decoded = decodeUTF8Scalar(bytes);
        scalars.push_back(decoded.scalar);
        bytes.remove_prefix(decoded.length);
    }
    return scalars;
}

bool isValidUTF8(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        // Runs of ASCII, 32 and then eight bytes at a time: package parts are mostly markup.
        if (bytes.size() >= 32) {
            std::uint64_t words[4];
            std::memcpy(words, bytes.data(), 32);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0) {
                bytes.remove_prefix(32);
                continue;
            }
        }
        if (bytes.size() >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data(), 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                bytes.remove_prefix(8);
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes.front()) < 0x80) {
            bytes.remove_prefix(1);
            continue;
        }
        const DecodedScalar decoded = decodeUTF8Scalar(bytes);
        if (!decoded.valid)
            return false;
        bytes.remove_prefix(decoded.length);
    }
    return true;
}

std::string repairedUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const DecodedScalar decoded = decodeUTF8Scalar(bytes);
        if (decoded.valid)
            out.append(bytes.substr(0, decoded.length));
        else
            appendUTF8(out, replacementCharacter);
        bytes.remove_prefix(decoded.length);
    }
    return out;
}

void appendUTF8(std::string &out, char32_t scalar) {
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
        scalar = replacementCharacter;
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

std::string encodeUTF8(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t scalar : scalars)
        appendUTF8(out, scalar);
    return out;
}

std::u16string utf16FromUTF8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const DecodedScalar decoded = decodeUTF8Scalar(utf8);
        utf8.remove_prefix(decoded.length);
        if (decoded.scalar < 0x10000) {
            out.push_back(static_cast<char16_t>(decoded.scalar));
        } else {
            const char32_t offset = decoded.scalar - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return out;
}

std::string utf8FromUTF16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00
            && utf16[i + 1] <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        appendUTF8(out, unit); // a lone surrogate is replaced there
    }
    return out;
}

std::size_t scalarCount(std::string_view utf8) noexcept {
    std::size_t count = 0;
    while (!utf8.empty()) {
        utf8.remove_prefix(decodeUTF8Scalar(utf8).length);
        ++count;
    }
    return count;
}

std::size_t detail::utf16LengthOfAnyText(std::string_view utf8) noexcept {
    std::size_t count = 0;
    while (!utf8.empty()) {
        // An ASCII byte is one unit and needs no decoding.
        const std::size_t ascii = asciiPrefixLength(utf8);
        count += ascii;
        utf8.remove_prefix(ascii);
        if (utf8.empty())
            break;
        const DecodedScalar decoded = decodeUTF8Scalar(utf8);
        count += decoded.scalar > 0xFFFF ? 2 : 1;
        utf8.remove_prefix(decoded.length);
    }
    return count;
}

/// The rule engine behind a GraphemeIterator over non-ASCII text. A break iterator is costly to
/// create and holds the text it walks, so each thread keeps one to lend out; an iterator made
/// while that one is lent (nested walks) clones its own.
struct GraphemeIterator::Engine {
    explicit Engine(std::string_view utf8) {
        std::string_view text = utf8;
        if (!isValidUTF8(utf8)) {
            repaired = repairedUTF8(utf8);
            text = repaired;
        }
        (void)icuPiece(text); // the iterator reports 32-bit offsets
        if (!lent) {
            if (!spare)
                spare.reset(icuShared().characterBreaks->clone());
            iterator = spare.get();
            borrowed = iterator != nullptr;
        } else {
            owned.reset(icuShared().characterBreaks->clone());
            iterator = owned.get();
        }
        if (!iterator)
            throw std::runtime_error("The Unicode data (ICU) could not be loaded.");
        lent = lent || borrowed;
        UErrorCode status = U_ZERO_ERROR;
        utext.reset(
            utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
        iterator->setText(utext.get(), status);
        assert(U_SUCCESS(status) && "a UTF-8 UText over valid text always opens");
    }

    ~Engine() {
        // Drop the iterator's reference to the text before the UText closes.
        iterator->setText(icu::UnicodeString());
        if (borrowed)
            lent = false;
    }

    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    static thread_local std::unique_ptr<icu::BreakIterator> spare;
    static thread_local bool lent;

    std::string repaired; // the walked text when the input was ill-formed
    std::size_t repairedOffset = 0;
    std::unique_ptr<icu::BreakIterator> owned;
    icu::BreakIterator *iterator = nullptr;
    bool borrowed = false;
    std::unique_ptr<UText, decltype(&utext_close)> utext{nullptr, &utext_close};
};

thread_local std::unique_ptr<icu::BreakIterator> GraphemeIterator::Engine::spare;
thread_local bool GraphemeIterator::Engine::lent = false;

GraphemeIterator::GraphemeIterator(std::string_view utf8)
    : m_text(utf8) {
    if (!isASCII(utf8))
        m_engine = std::make_unique<Engine>(utf8);
}

GraphemeIterator::~GraphemeIterator() = default;

std::optional<std::string_view> GraphemeIterator::next() {
    if (m_offset >= m_text.size())
        return std::nullopt;
    const std::size_t start = m_offset;
    if (!m_engine) {
        // In ASCII every byte is a cluster of its own except CR LF, which stays together.
        const bool crlf =
            m_text[start] == '\r' && start + 1 < m_text.size() && m_text[start + 1] == '\n';
        m_offset += crlf ? 2 : 1;
        return m_text.substr(start, m_offset - start);
    }
    const int32_t end = m_engine->iterator->next();
    if (end == icu::BreakIterator::DONE) {
        m_offset = m_text.size();
        return std::nullopt;
    }
    if (m_engine->repaired.empty()) {
        m_offset = static_cast<std::size_t>(end);
    } else {
        // The engine walks the repaired copy, where each ill-formed sequence became the three
        // bytes of U+FFFD; step through the original bytes in the same scalars.
        while (m_engine->repairedOffset < static_cast<std::size_t>(end)) {
            const DecodedScalar decoded = decodeUTF8Scalar(m_text.substr(m_offset));
            m_offset += decoded.length;
            m_engine->repairedOffset += decoded.valid ? decoded.length : 3;
        }
    }
    return m_text.substr(start, m_offset - start);
}

std::vector<std::string_view> graphemes(std::string_view utf8) {
    std::vector<std::string_view> clusters;
    GraphemeIterator iterator(utf8);
    while (const auto cluster = iterator.next())
        clusters.push_back(*cluster);
    return clusters;
}

std::size_t graphemeCount(std::string_view utf8) {
    std::size_t count = 0;
    GraphemeIterator iterator(utf8);
    while (iterator.next())
        ++count;
    return count;
}

std::size_t detail::leadingGraphemeBytesOfAnyText(std::string_view utf8, std::size_t count) {
    // Between two ASCII characters every byte is a cluster of its own except CR LF, which stays
    // together; only a non-ASCII scalar (a mark, a joiner) can join an ASCII character to what
    // follows. So a cut whose characters and the byte after them are ASCII is measured without
    // the break rules, however the text goes on.
    std::size_t end = 0;
    std::size_t taken = 0;
    for (; taken < count && end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80;
         ++taken)
        end += utf8[end] == '\r' && end + 1 < utf8.size() && utf8[end + 1] == '\n' ? 2 : 1;
    if (end == utf8.size() || (taken == count && static_cast<unsigned char>(utf8[end]) < 0x80))
        return end;
    end = 0;
    GraphemeIterator iterator(utf8);
    for (std::size_t i = 0; i < count; ++i) {
        const auto cluster = iterator.next();
        if (!cluster)
            break;
        end += cluster->size();
    }
    return end;
}

namespace {

enum class CaseMapping { upper, lower, fold };

// The case mapping of ASCII text where it stands (folding ASCII is lower-casing it): the
// letters from `first` to `first` + 25 get bit 0x20 flipped, a word of bytes at a time. False,
// and the text unchanged, when the text is not ASCII; a short text is checked on the words it
// is mapped in, read as detail::noneFlaggedInShortText reads them. Words may overlap bytes
// already mapped, which mapping again leaves alone.
bool mapASCIICase(std::string &text, CaseMapping mapping) noexcept {
    const unsigned char first = mapping == CaseMapping::upper ? 'a' : 'A';
    // No byte is 0x80 or more, so adding to each byte carries into none of the others: the high
    // bit of a byte is set in `word + fromFirst` from `first` on, in `word + pastLast` past the
    // last letter.
    const std::uint64_t fromFirst = detail::byteOnes * (0x80u - first);
    const std::uint64_t pastLast = fromFirst - detail::byteOnes * 26;
    const auto mapped = [&](auto word) {
        using Word = decltype(word);
        const auto letters =
            static_cast<Word>((word + fromFirst) & ~(word + pastLast) & detail::byteHighBits);
        return static_cast<Word>(word ^ (letters >> 2));
    };
    const auto load = [](const char *bytes, auto word) {
        std::memcpy(&word, bytes, sizeof word);
        return word;
    };
    const auto store = [](char *bytes, auto word) { std::memcpy(bytes, &word, sizeof word); };
    char *const bytes = text.data();
    const std::size_t size = text.size();
    if (size >= 8) {
        if (asciiPrefixLength(text) != size)
            return false;
        for (std::size_t i = 0; i + 8 < size; i += 8)
            store(bytes + i, mapped(load(bytes + i, std::uint64_t{})));
        store(bytes + size - 8, mapped(load(bytes + size - 8, std::uint64_t{})));
    } else if (size >= 4) {
        const auto head = load(bytes, std::uint32_t{});
        const auto tail = load(bytes + size - 4, std::uint32_t{});
        if (((head | tail) & detail::byteHighBits) != 0)
            return false;
        store(bytes, mapped(head));
        store(bytes + size - 4, mapped(tail));
    } else if (size > 0) {
        // The first, middle and last byte, which are all of them.
        const auto byte = [&](std::size_t at) -> std::uint32_t {
            return static_cast<unsigned char>(bytes[at]);
        };
        const std::uint32_t word = byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16;
        if ((word & detail::byteHighBits) != 0)
            return false;
        const std::uint32_t result = mapped(word);
        bytes[0] = static_cast<char>(result);
        bytes[size / 2] = static_cast<char>(result >> 8);
        bytes[size - 1] = static_cast<char>(result >> 16);
    }
    return true;
}

// Full case mapping of a whole text; ASCII text is mapped without ICU.
std::string caseMapped(std::string_view utf8, CaseMapping mapping) {
    if (isASCII(utf8)) {
        std::string out(utf8);
        mapASCIICase(out, mapping);
        return out;
    }
    icuShared();
    std::string storage;
    const std::string_view text = validOrRepaired(utf8, storage);
    const icu::StringPiece piece = icuPiece(text);
    std::string out;
    icu::StringByteSink<std::string> sink(&out, piece.length());
    UErrorCode status = U_ZERO_ERROR;
    switch (mapping) {
    case CaseMapping::upper:
        icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
        break;
    case CaseMapping::lower:
        icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
        break;
    case CaseMapping::fold:
        icu::CaseMap::utf8Fold(0, piece, sink, nullptr, status);
        break;
    }
    assert(U_SUCCESS(status) && "case mapping of valid UTF-8 into a growing string cannot fail");
    return out;
}

} // namespace

std::string upperCased(std::string_view utf8) {
    return caseMapped(utf8, CaseMapping::upper);
}

std::string lowerCased(std::string_view utf8) {
    return caseMapped(utf8, CaseMapping::lower);
}

void upperCaseInPlace(std::string &text) {
    if (!mapASCIICase(text, CaseMapping::upper))
        text = caseMapped(text, CaseMapping::upper);
}

void lowerCaseInPlace(std::string &text) {
    if (!mapASCIICase(text, CaseMapping::lower))
        text = caseMapped(text, CaseMapping::lower);
}

std::string titleCased(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    if (isASCII(utf8)) {
        bool inWord = false;
        for (char c : utf8) {
            const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
            if (lower && !inWord)
                c = static_cast<char>(c - 'a' + 'A');
            else if (upper && inWord)
                c = static_cast<char>(c - 'A' + 'a');
            out += c;
            inWord = lower || upper;
        }
        return out;
    }
    icuShared();
    std::string storage;
    const std::string_view text = validOrRepaired(utf8, storage);
    // Each word (a letter after a non-letter, then the letters and marks that follow it) is
    // title-cased as one whole string: ICU gives its first letter the full title-case mapping
    // and lower-cases the rest. Marks belong to the letter before them, so a decomposed
    // "e" + U+0301 does not start a new word.
    std::size_t i = 0;
    while (i < text.size()) {
        DecodedScalar decoded = decodeUTF8Scalar(text.substr(i));
        if (!isLetter(decoded.scalar)) {
            out.append(text.substr(i, decoded.length));
            i += decoded.length;
            continue;
        }
        std::size_t end = i + decoded.length;
        while (end < text.size()) {
            decoded = decodeUTF8Scalar(text.substr(end));
            if (!isLetter(decoded.scalar) && !isMark(decoded.scalar))
                break;
            end += decoded.length;
        }
        const icu::StringPiece piece = icuPiece(text.substr(i, end - i));
        icu::StringByteSink<std::string> sink(&out, piece.length());
        UErrorCode status = U_ZERO_ERROR;
        icu::CaseMap::utf8ToTitle("", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT,
                                  nullptr, piece, sink, nullptr, status);
        assert(U_SUCCESS(status) && "title casing of valid UTF-8 into a growing string cannot fail");
        i = end;
    }
    return out;
}

std::string caseFolded(std::string_view utf8) {
    return caseMapped(utf8, CaseMapping::fold);
}

int compareCaseInsensitive(std::string_view a, std::string_view b) {
    if (isASCII(a) && isASCII(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            auto lower = [](unsigned char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
            };
            const unsigned char x = lower(static_cast<unsigned char>(a[i]));
            const unsigned char y = lower(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    // UTF-8 byte order is scalar order, so the folded texts compare as plain bytes.
    const std::string x = caseFolded(nfcNormalized(a));
    const std::string y = caseFolded(nfcNormalized(b));
    const int c = x.compare(y);
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

GeneralCategory generalCategory(char32_t scalar) noexcept {
    switch (u_charType(static_cast<UChar32>(scalar))) {
    case U_UPPERCASE_LETTER:
        return GeneralCategory::uppercaseLetter;
    case U_LOWERCASE_LETTER:
        return GeneralCategory::lowercaseLetter;
    case U_TITLECASE_LETTER:
        return GeneralCategory::titlecaseLetter;
    case U_MODIFIER_LETTER:
        return GeneralCategory::modifierLetter;
    case U_OTHER_LETTER:
        return GeneralCategory::otherLetter;
    case U_NON_SPACING_MARK:
        return GeneralCategory::nonspacingMark;
    case U_COMBINING_SPACING_MARK:
        return GeneralCategory::spacingMark;
    case U_ENCLOSING_MARK:
        return GeneralCategory::enclosingMark;
    case U_DECIMAL_DIGIT_NUMBER:
        return GeneralCategory::decimalNumber;
    case U_LETTER_NUMBER:
        return GeneralCategory::letterNumber;
    case U_OTHER_NUMBER:
        return GeneralCategory::otherNumber;
    case U_CONNECTOR_PUNCTUATION:
        return GeneralCategory::connectorPunctuation;
    case U_DASH_PUNCTUATION:
        return GeneralCategory::dashPunctuation;
    case U_START_PUNCTUATION:
        return GeneralCategory::openPunctuation;
    case U_END_PUNCTUATION:
        return GeneralCategory::closePunctuation;
    case U_INITIAL_PUNCTUATION:
        return GeneralCategory::initialPunctuation;
    case U_FINAL_PUNCTUATION:
        return GeneralCategory::finalPunctuation;
    case U_OTHER_PUNCTUATION:
        return GeneralCategory::otherPunctuation;
    case U_MATH_SYMBOL:
        return GeneralCategory::mathSymbol;
    case U_CURRENCY_SYMBOL:
        return GeneralCategory::currencySymbol;
    case U_MODIFIER_SYMBOL:
        return GeneralCategory::modifierSymbol;
    case U_OTHER_SYMBOL:
        return GeneralCategory::otherSymbol;
    case U_SPACE_SEPARATOR:
        return GeneralCategory::spaceSeparator;
    case U_LINE_SEPARATOR:
        return GeneralCategory::lineSeparator;
    case U_PARAGRAPH_SEPARATOR:
        return GeneralCategory::paragraphSeparator;
    case U_CONTROL_CHAR:
        return GeneralCategory::control;
    case U_FORMAT_CHAR:
        return GeneralCategory::format;
    case U_SURROGATE:
        return GeneralCategory::surrogate;
    case U_PRIVATE_USE_CHAR:
        return GeneralCategory::privateUse;
    default:
        return GeneralCategory::unassigned;
    }
}

bool isLetter(char32_t scalar) noexcept {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_L_MASK) != 0;
}

bool isMark(char32_t scalar) noexcept {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_M_MASK) != 0;
}

bool isNumber(char32_t scalar) noexcept {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_N_MASK) != 0;
}

bool isAlphabetic(char32_t scalar) noexcept {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC) != 0;
}

bool isDefaultIgnorable(char32_t scalar) noexcept {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)
           != 0;
}

NumericType numericType(char32_t scalar) noexcept {
    switch (u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE)) {
    case U_NT_DECIMAL:
        return NumericType::decimal;
    case U_NT_DIGIT:
        return NumericType::digit;
    case U_NT_NUMERIC:
        return NumericType::numeric;
    default:
        return NumericType::none;
    }
}

bool isWhiteSpace(char32_t scalar) noexcept {
    if (scalar < 0x80)
        return scalar == U' ' || (scalar >= U'\t' && scalar <= U'\r');
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE) != 0;
}

std::string_view trimmedWhiteSpace(std::string_view utf8) noexcept {
    while (!utf8.empty()) {
        const DecodedScalar decoded = decodeUTF8Scalar(utf8);
        if (!isWhiteSpace(decoded.scalar))
            break;
        utf8.remove_prefix(decoded.length);
    }
    // From the back: find the start of the last scalar by skipping continuation bytes (at most
    // three), then decode it; an ill-formed tail is not white space and stops the trim.
    while (!utf8.empty()) {
        std::size_t start = utf8.size() - 1;
        while (start > 0 && utf8.size() - start < 4
               && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80)
            --start;
        const DecodedScalar decoded = decodeUTF8Scalar(utf8.substr(start));
        if (decoded.length != utf8.size() - start || !isWhiteSpace(decoded.scalar))
            break;
        utf8.remove_suffix(decoded.length);
    }
    return utf8;
}

bool containsControlCharacter(std::string_view utf8) noexcept {
    // Every control character is a single byte below 0x20, and no such byte occurs inside a
    // multi-byte sequence, so a byte scan is exact.
    for (char c : utf8)
        if (isControlCharacter(static_cast<unsigned char>(c)))
            return true;
    return false;
}

std::string nfcNormalized(std::string_view utf8) {
    if (isASCII(utf8))
        return std::string(utf8);
    std::string storage;
    const std::string_view text = validOrRepaired(utf8, storage);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icuShared().nfc;
    const icu::StringPiece piece = icuPiece(text);
    if (nfc->isNormalizedUTF8(piece, status) && U_SUCCESS(status))
        return std::string(text);
    status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, piece.length());
    nfc->normalizeUTF8(0, piece, sink, nullptr, status);
    assert(U_SUCCESS(status) && "normalising valid UTF-8 into a growing string cannot fail");
    return out;
}

bool isNFC(std::string_view utf8) {
    if (isASCII(utf8))
        return true;
    if (!isValidUTF8(utf8))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = icuShared().nfc->isNormalizedUTF8(icuPiece(utf8), status);
    return U_SUCCESS(status) && normalized;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    if (isASCII(a) && isASCII(b))
        return false;
    return nfcNormalized(a) == nfcNormalized(b);
}

} // namespace zedaridev
