/*
 * Reads XML from a buffer that may arrive in pieces and reports elements and text to a driver and
 * a handler. `scan` walks the buffer, hands tags to `startTag` and `endTag`, and returns the
 * offset of the first byte it has not consumed. When a construct is unfinished, that is where it
 * starts, and a resume hint spares the next call most of the repeated search. Hints and error
 * messages count bytes from the start of the whole input by adding `m_consumedBefore`. Text handed
 * out may point into the input or into scratch members, so it holds only until those change.
 */
#include "ZedarIdev/xml/XMLScanner.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/xml/SAXHandler.h"
#include "ZedarIdev/xml/detail/UTF8Text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

namespace zedaridev {

namespace {

/// Returned by the tag readers when the bytes end inside the tag and more may follow.
constexpr std::size_t needMoreBytes = std::numeric_limits<std::size_t>::max();

/// How far apart, in bytes, the scanner checks for cancellation.
constexpr std::size_t cancellationInterval = 65536;

/// Attribute lists longer than this are checked for repeated names through a hash index
/// instead of a linear search, so a tag with a huge number of attributes stays linear.
constexpr std::size_t linearAttributeSearch = 16;

// Byte classes, looked up in one table on the hot path.
constexpr std::uint8_t whitespaceClass = 1;
// Whitespace, "/" and ">".
constexpr std::uint8_t elementNameEndClass = 2;
// The bytes that end an element name, and "=" as well.
constexpr std::uint8_t attributeNameEndClass = 4;
// Bytes that make an attribute value differ from its raw form: "&", tab, line feed and carriage
// return.
constexpr std::uint8_t attributeDecodeClass = 8;
// In text only "<" ends the run; "&" and a carriage return merely mark it for decoding.
constexpr std::uint8_t textStopClass = 16;

// The classes are separate bits, so one byte can belong to several: a carriage return is in all
// five and holds 1 + 2 + 4 + 8 + 16 = 31, while "/" holds 2 + 4 = 6.
constexpr std::array<std::uint8_t, 256> byteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (const char c : {' ', '\t', '\n', '\r'})
        classes[static_cast<unsigned char>(c)] |=
            whitespaceClass | elementNameEndClass | attributeNameEndClass;
    for (const char c : {'/', '>'})
        classes[static_cast<unsigned char>(c)] |= elementNameEndClass | attributeNameEndClass;
    classes['='] |= attributeNameEndClass;
    for (const char c : {'<', '&', '\r'})
        classes[static_cast<unsigned char>(c)] |= textStopClass;
    for (const char c : {'&', '\t', '\n', '\r'})
        classes[static_cast<unsigned char>(c)] |= attributeDecodeClass;
    return classes;
}();

inline bool isWhitespace(std::uint8_t byte) noexcept {
    return (byteClasses[byte] & whitespaceClass) != 0;
}
inline bool endsElementName(std::uint8_t byte) noexcept {
    return (byteClasses[byte] & elementNameEndClass) != 0;
}
inline bool endsAttributeName(std::uint8_t byte) noexcept {
    return (byteClasses[byte] & attributeNameEndClass) != 0;
}

// Gives `to` when the pattern is absent. A match starts before `to`, so callers can compare the
// result with the end of the buffer to detect a miss.
std::size_t find(const std::uint8_t *bytes, std::size_t from, std::size_t to,
                 std::string_view pattern) {
    if (from >= to)
        return to;
    const std::string_view haystack(reinterpret_cast<const char *>(bytes) + from, to - from);
    const std::size_t at = haystack.find(pattern);
    return at == std::string_view::npos ? to : from + at;
}

/// Most text runs and attribute values in a sheet are a few bytes long: a byte loop over the
/// first of them beats a library search, which pays for itself only on longer runs.
constexpr std::size_t shortRun = 32;

struct ScannedText {
    std::size_t end;    ///< the next "<", or the end of the bytes
    bool needsDecoding; ///< the run holds a reference or a carriage return
};

// Works in two phases: up to 32 bytes go through the class table one by one, and the rest is
// searched with `memchr`. What the first phase learned about decoding is carried into the second.
ScannedText textRun(const std::uint8_t *bytes, std::size_t from, std::size_t to) noexcept {
    const std::size_t shortEnd = std::min(to, from + shortRun);
    bool needsDecoding = false;
    std::size_t i = from;
    for (; i < shortEnd; ++i) {
        const std::uint8_t byte = bytes[i];
        if ((byteClasses[byte] & textStopClass) != 0) {
            if (byte == '<')
                return {i, needsDecoding};
            needsDecoding = true;
        }
    }
    if (i == to)
        return {to, needsDecoding};
    // The "<" is located first so that the two searches after it stop there; a "&" inside the
    // following tag must not mark this run.
    const void *lt = std::memchr(bytes + i, '<', to - i);
    const std::size_t end =
        lt != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(lt) - bytes)
                      : to;
    needsDecoding = needsDecoding || std::memchr(bytes + i, '&', end - i) != nullptr
                    || std::memchr(bytes + i, '\r', end - i) != nullptr;
    return {end, needsDecoding};
}

/// Where the first `quote` from `from` lies, or `to` when there is none.
std::size_t closingQuote(const std::uint8_t *bytes, std::size_t from, std::size_t to,
                         std::uint8_t quote) noexcept {
    // Splits the search as `textRun` does: a byte loop for the first 32 bytes, then the library.
    const std::size_t shortEnd = std::min(to, from + shortRun);
    for (std::size_t i = from; i < shortEnd; ++i)
        if (bytes[i] == quote)
            return i;
    if (shortEnd == to)
        return to;
    const void *close = std::memchr(bytes + shortEnd, quote, to - shortEnd);
    return close != nullptr
               ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(close) - bytes)
               : to;
}

/// Whether two attribute names are equal. Names are short and mostly differ in their first
/// byte: it is tested before the names are compared.
inline bool sameAttributeName(std::string_view a, std::string_view b) noexcept {
    // The sizes are compared first, but two empty names would still reach `a[0]`; `startTag`
    // rejects an empty attribute name before it gets here.
    return a.size() == b.size() && a[0] == b[0] && a == b;
}

/// Whether an attribute value holds a reference or a character that is normalised to a space.
bool needsAttributeDecoding(const std::uint8_t *bytes, std::size_t from, std::size_t to) noexcept {
    for (std::size_t i = from; i < to; ++i)
        if ((byteClasses[bytes[i]] & attributeDecodeClass) != 0)
            return true;
    return false;
}

} // namespace

XMLScanner::XMLScanner(SAXHandler &handler, std::string part, SAXDriver &driver)
    : m_handler(handler)
    , m_part(std::move(part))
    , m_driver(driver) {}

// Always throws, so callers go on as if the fault were excluded. The offset is relative to the
// current buffer: offset 10 with 4096 bytes consumed before is reported as byte 4106.
void XMLScanner::fail(std::string_view sentence, std::size_t offset) const {
    throw SheetError::malformedPart(m_part, std::string(sentence) + " at byte "
                                                + std::to_string(offset + m_consumedBefore));
}

// Bytes before `m_validBefore` count as checked UTF-8 and are returned as a view without copying.
// A range reaching past it goes through the repair, which is given `scratch` to work in, so the
// view must be used before that string is reused.
inline std::string_view XMLScanner::textOf(std::size_t from, std::size_t to,
                                           std::string &scratch) const {
    if (to <= m_validBefore) [[likely]]
        return {reinterpret_cast<const char *>(m_bytes) + from, to - from};
    return repairedTextOf(from, to, scratch);
}

std::string_view XMLScanner::repairedTextOf(std::size_t from, std::size_t to,
                                            std::string &scratch) const {
    return detail::repairedUTF8View(m_bytes + from, to - from, scratch);
}

// Serves names and values of attributes in the general path. It returns a reference instead of a
// view because the arena can still grow, and move, while the tag is being read.
inline XMLScanner::TextRef XMLScanner::arenaTextOf(std::size_t from, std::size_t to) {
    if (to <= m_validBefore) [[likely]]
        return {reinterpret_cast<const char *>(m_bytes) + from, 0, to - from};
    return repairedArenaTextOf(from, to);
}

XMLScanner::TextRef XMLScanner::repairedArenaTextOf(std::size_t from, std::size_t to) {
    // Past the checked prefix the bytes may still be well formed; then the input is referenced
    // directly and the arena stays untouched.
    if (!TextEncodingSniffer::firstInvalidUTF8Offset(std::span(m_bytes + from, to - from)))
        return {reinterpret_cast<const char *>(m_bytes) + from, 0, to - from};
    // The position is kept as an offset, which survives a reallocation of the arena where a
    // pointer would not.
    const std::size_t offset = m_arena.size();
    detail::appendRepairedUTF8(m_arena, m_bytes + from, to - from);
    return {nullptr, offset, m_arena.size() - offset};
}

// A null `data` marks text kept in the arena. Call this only when the arena has stopped growing
// for the tag, since a later append could invalidate the returned view.
std::string_view XMLScanner::resolve(const TextRef &ref) const {
    if (ref.data != nullptr)
        return {ref.data, ref.size};
    return std::string_view(m_arena).substr(ref.offset, ref.size);
}

// Appends the decoded range to `out` without clearing it, and leaves ill-formed UTF-8 for the
// caller to repair. In text mode "a&lt;b" followed by a carriage return and a line feed becomes
// "a<b" and one line feed; in attribute mode the line end becomes one space.
void XMLScanner::decodeText(std::size_t from, std::size_t to, bool attributeMode,
                            std::string &out) const {
    const std::uint8_t *bytes = m_bytes;
    std::size_t i = from;
    while (i < to) {
        // Copy the plain stretch up to the next byte that needs attention in one go.
        std::size_t plain = i;
        while (plain < to) {
            const std::uint8_t byte = bytes[plain];
            if (byte == '&' || byte == '\r' || (attributeMode && (byte == '\t' || byte == '\n')))
                break;
            ++plain;
        }
        out.append(reinterpret_cast<const char *>(bytes) + i, plain - i);
        i = plain;
        if (i >= to)
            break;
        const std::uint8_t byte = bytes[i];
        if (byte == '\r') {
            // A carriage return, alone or followed by a line feed, is one line end.
            out.push_back(attributeMode ? ' ' : '\n');
            // The look-ahead stays inside the range, so a carriage return in last place counts as
            // a whole line end.
            i += (i + 1 < to && bytes[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        // Only a tab or line feed in attribute mode gets this far.
        if (byte != '&') {
            out.push_back(' ');
            ++i;
            continue;
        }
        // A reference: its body is at most 11 bytes before the ";". Without a ";" there the
        // "&" is an ordinary byte.
        std::size_t semicolon = to;
        for (std::size_t k = i + 1; k < to && k <= i + 12; ++k) {
            if (bytes[k] == ';') {
                semicolon = k;
                break;
            }
        }
        // `to` stands for "not found", as the search only stores positions below it.
        if (semicolon == to) {
            out.push_back('&');
            ++i;
            continue;
        }
        const std::string_view body(reinterpret_cast<const char *>(bytes) + i + 1,
                                    semicolon - i - 1);
        bool recognised = false;
        // An empty body, as in "&;", fails both branches and is copied as written.
        if (!body.empty() && body[0] != '#') {
            recognised = true;
            if (body == "lt")
                out.push_back('<');
            else if (body == "gt")
                out.push_back('>');
            else if (body == "amp")
                out.push_back('&');
            else if (body == "quot")
                out.push_back('"');
            else if (body == "apos")
                out.push_back('\'');
            else
                recognised = false;
        } else if (body.size() >= 2) {
            // Only a lower-case "x" introduces hexadecimal digits; "&#X41;" stays as written.
            const bool hex = body[1] == 'x';
            // The digits of "#x41" start at index 2, those of "#65" at index 1. A bare "#x" has
            // nothing after its prefix, so it is not recognised.
            const std::size_t first = hex ? 2 : 1;
            std::uint32_t value = 0;
            recognised = body.size() > first;
            for (std::size_t k = first; recognised && k < body.size(); ++k) {
                const char c = body[k];
                std::uint32_t digit;
                if (c >= '0' && c <= '9') {
                    digit = static_cast<std::uint32_t>(c - '0');
                } else if (hex && c >= 'a' && c <= 'f') {
                    digit = static_cast<std::uint32_t>(c - 'a' + 10);
                } else if (hex && c >= 'A' && c <= 'F') {
                    digit = static_cast<std::uint32_t>(c - 'A' + 10);
                } else {
                    recognised = false;
                    break;
                }
                // For "&#x41;" the value goes from 4 to 4 * 16 + 1 = 65, the letter "A".
                value = value * (hex ? 16 : 10) + digit;
                // Tested after each digit, which keeps the value small enough that the next
                // multiplication by 16 fits in 32 bits. It also means that an excessive number
                // fails even if a later byte is no digit.
                if (value > 0x10FFFF)
                    fail("character reference out of range", i);
            }
            if (recognised) {
                // Surrogate values are not characters and have no UTF-8 form.
                if (value >= 0xD800 && value <= 0xDFFF)
                    fail("character reference out of range", i);
                appendUTF8(out, static_cast<char32_t>(value));
            }
        }
        // An unknown name such as "&foo;" is kept with its "&" and ";".
        if (!recognised)
            out.append(reinterpret_cast<const char *>(bytes) + i, semicolon + 1 - i);
        // Decoded output is not read again: "&amp;lt;" yields "&lt;" and not "<".
        i = semicolon + 1;
    }
}

// Delivers one run of character data. A run without references or carriage returns can go out as a
// view of the input; otherwise it is decoded into `m_text` first, and repaired after that if it
// reaches past the checked bytes.
void XMLScanner::flushText(std::size_t from, std::size_t to, bool needsDecoding) {
    const bool deliver = m_driver.deliversCharacters();
    if (!needsDecoding) {
        if (deliver)
            m_handler.foundCharacters(textOf(from, to, m_text));
        return;
    }
    // Decoded even when not delivered, so that a bad reference fails the same way whatever the
    // handler captures.
    m_text.clear();
    decodeText(from, to, /*attributeMode=*/false, m_text);
    if (!deliver)
        return;
    std::string_view text = m_text;
    // The repair reads from `m_text`, so it needs another string to write to; `m_nameScratch` is
    // free here because no tag name is in use between tags.
    if (to > m_validBefore)
        text = detail::repairedUTF8View(reinterpret_cast<const std::uint8_t *>(m_text.data()),
                                        m_text.size(), m_nameScratch);
    m_handler.foundCharacters(text);
}

// Takes the raw offsets of one attribute and files it in one of two ways. While
// `m_plainAttributes` holds, attributes go straight into `m_attributes`; the first one that is
// repeated, needs decoding, is not yet checked or exceeds the 16 entries moves the whole tag over
// to `m_pending`, where it stays until the next tag.
void XMLScanner::addAttribute(std::size_t nameFrom, std::size_t nameTo, std::size_t valueFrom,
                              std::size_t valueTo) {
    if (m_plainAttributes) {
        // Nearly every tag has a few attributes of checked UTF-8 without references: those go
        // into the handler's list as views into the input, with nothing to resolve later.
        if (valueTo <= m_validBefore && m_attributes.size() < linearAttributeSearch
            && !needsAttributeDecoding(m_bytes, valueFrom, valueTo)) {
            const std::string_view name(reinterpret_cast<const char *>(m_bytes) + nameFrom,
                                        nameTo - nameFrom);
            bool repeated = false;
            for (const SAXAttribute &earlier : m_attributes) {
                if (sameAttributeName(earlier.name, name)) {
                    repeated = true;
                    break;
                }
            }
            if (!repeated) {
                m_attributes.append(name, std::string_view(reinterpret_cast<const char *>(m_bytes)
                                                               + valueFrom,
                                                           valueTo - valueFrom));
                return;
            }
        }
        // Anything else takes the general way below, with the attributes read so far.
        m_plainAttributes = false;
        // Pointers into the input are not null, even for an empty value, so `resolve` will take
        // these entries as direct views. The old list is left as it is; `startTag` rebuilds it
        // from `m_pending`.
        for (const SAXAttribute &earlier : m_attributes)
            m_pending.push_back({earlier.name,
                                 {earlier.name.data(), 0, earlier.name.size()},
                                 {earlier.value.data(), 0, earlier.value.size()}});
    }
    // Repeated names are recognised by their raw bytes, before any repair, so two different
    // ill-formed names do not merge.
    const std::string_view rawName(reinterpret_cast<const char *>(m_bytes) + nameFrom,
                                   nameTo - nameFrom);
    TextRef value;
    if (needsAttributeDecoding(m_bytes, valueFrom, valueTo)) {
        m_text.clear();
        decodeText(valueFrom, valueTo, /*attributeMode=*/true, m_text);
        const std::size_t offset = m_arena.size();
        // Decoding comes before repair, and only the finished text goes into the arena.
        if (valueTo <= m_validBefore)
            m_arena.append(m_text);
        else
            detail::appendRepairedUTF8(
                m_arena, reinterpret_cast<const std::uint8_t *>(m_text.data()), m_text.size());
        value = {nullptr, offset, m_arena.size() - offset};
    } else {
        value = arenaTextOf(valueFrom, valueTo);
    }

    // A repeated name keeps its last value.
    std::size_t existing = m_pending.size();
    // With up to 16 pending entries a linear search is enough. Once 17 are pending, the next
    // attribute builds the index from all of them, and from then on each new name is added as it
    // arrives.
    if (m_pending.size() <= linearAttributeSearch) {
        for (std::size_t k = 0; k < m_pending.size(); ++k) {
            if (sameAttributeName(m_pending[k].rawName, rawName)) {
                existing = k;
                break;
            }
        }
    } else {
        if (m_pendingIndex.empty())
            for (std::size_t k = 0; k < m_pending.size(); ++k)
                m_pendingIndex.emplace(m_pending[k].rawName, k);
        const auto found = m_pendingIndex.find(rawName);
        if (found != m_pendingIndex.end())
            existing = found->second;
        else
            m_pendingIndex.emplace(rawName, m_pending.size());
    }
    // The entry keeps its first position and takes the new value: a="1" b="2" a="3" gives a="3",
    // then b="2".
    if (existing < m_pending.size()) {
        m_pending[existing].value = value;
        return;
    }
    m_pending.push_back({rawName, arenaTextOf(nameFrom, nameTo), value});
}

// Reads the start tag whose "<" is at `p` and returns the offset after its ">", or
// `needMoreBytes`. Nothing is reported until the whole tag has been read, so an attempt that runs
// out of bytes can simply be repeated from `p`.
std::size_t XMLScanner::startTag(std::size_t p) {
    const std::uint8_t *bytes = m_bytes;
    const std::size_t count = m_count;
    // Running out of bytes is an error only when no more will come.
    const auto ranOut = [&]() -> std::size_t {
        if (m_final)
            fail("unterminated start tag", p);
        return needMoreBytes;
    };

    std::size_t i = p + 1;
    while (i < count && !endsElementName(bytes[i]))
        ++i;
    if (i >= count)
        return ranOut();
    const std::size_t nameEnd = i;
    // Catches "<>" and also "< a>", where whitespace ends the name at once.
    if (nameEnd == p + 1)
        fail("tag without a name", p);

    // Clears what the previous tag, or an abandoned attempt at this one, left behind. The pending
    // entries may refer to the arena, so both are emptied together.
    m_pending.clear();
    if (!m_pendingIndex.empty())
        m_pendingIndex.clear();
    m_arena.clear();
    m_attributes.clear();
    m_plainAttributes = true;
    bool empty = false;
    for (;;) {
        while (i < count && isWhitespace(bytes[i]))
            ++i;
        if (i >= count)
            return ranOut();
        const std::uint8_t byte = bytes[i];
        if (byte == '>') {
            ++i;
            break;
        }
        if (byte == '/') {
            // The ">" of "/>" may still be on its way.
            if (i + 1 >= count)
                return ranOut();
            if (bytes[i + 1] != '>')
                fail("malformed start tag", p);
            i += 2;
            empty = true;
            break;
        }
        // Whitespace is allowed on both sides of "=", but both a name and "=" are required: `<a
        // b>` and `<a ="1">` fail.
        const std::size_t a = i;
        while (i < count && !endsAttributeName(bytes[i]))
            ++i;
        const std::size_t attributeNameEnd = i;
        while (i < count && isWhitespace(bytes[i]))
            ++i;
        if (i >= count)
            return ranOut();
        if (bytes[i] != '=' || attributeNameEnd == a)
            fail("attribute without a value", a);
        ++i;
        while (i < count && isWhitespace(bytes[i]))
            ++i;
        if (i >= count)
            return ranOut();
        const std::uint8_t quote = bytes[i];
        if (quote != '"' && quote != '\'')
            fail("attribute value without quotes", a);
        // Inside quotes only the matching quote counts, so ">" and the other kind of quote are
        // part of the value.
        const std::size_t valueEnd = closingQuote(bytes, i + 1, count, quote);
        if (valueEnd == count)
            return ranOut();
        addAttribute(a, attributeNameEnd, i + 1, valueEnd);
        // No whitespace is demanded before the next attribute: a="1"b="2" is read as two.
        i = valueEnd + 1;
    }

    // The stack holds the elements already open, so a full stack means this one would be a level
    // too deep. An empty element is refused there too, although it is never pushed.
    if (m_stack.size() >= SAXDriver::maximumDepth) {
        std::string name(textOf(p + 1, nameEnd, m_nameScratch));
        fail("element <" + name + "> is nested more than " + std::to_string(SAXDriver::maximumDepth)
                 + " levels deep",
             p);
    }

    // The arena no longer grows for this tag: its views are stable now.
    if (!m_plainAttributes) {
        // Attributes filed before the switch to the general path are in `m_pending` as well and
        // would otherwise appear twice.
        m_attributes.clear();
        for (const PendingAttribute &attribute : m_pending)
            m_attributes.append(resolve(attribute.name), resolve(attribute.value));
    }
    // The view may rest on `m_nameScratch`, which must stay unchanged until the last use of `name`
    // below.
    const std::string_view name = textOf(p + 1, nameEnd, m_nameScratch);
    // The root's attributes are stored before its start is reported, so they are already there
    // during that call.
    if (!m_sawRoot) {
        m_sawRoot = true;
        m_handler.rootAttributes() = m_attributes.toMap();
    }

    m_driver.scannerDidStart(name, m_attributes, p);
    if (m_driver.stopped())
        return i;
    // An empty element gets its start and end back to back and leaves the stack alone.
    if (empty) {
        m_driver.scannerDidEnd(name, i);
        return i;
    }
    // The raw name is copied because the input buffer may be gone when the end tag arrives. Each
    // stack entry is a begin and end offset: with "row" and "c" open, the arena is "rowc" and the
    // entries are (0, 3) and (3, 4).
    const std::size_t arenaStart = m_nameArena.size();
    m_nameArena.append(reinterpret_cast<const char *>(bytes) + p + 1, nameEnd - p - 1);
    m_stack.emplace_back(arenaStart, m_nameArena.size());
    return i;
}

// Reads the end tag whose "</" is at `p`, checks it against the innermost open element and reports
// the end. The result follows the rules of `startTag`, and nothing changes while bytes are
// missing.
std::size_t XMLScanner::endTag(std::size_t p) {
    const std::uint8_t *bytes = m_bytes;
    const std::size_t count = m_count;
    const auto ranOut = [&]() -> std::size_t {
        if (m_final)
            fail("malformed end tag", p);
        return needMoreBytes;
    };
    std::size_t i = p + 2;
    if (i >= count)
        return ranOut();
    while (i < count && !endsElementName(bytes[i]))
        ++i;
    if (i >= count)
        return ranOut();
    const std::size_t nameEnd = i;
    while (i < count && isWhitespace(bytes[i]))
        ++i;
    if (i >= count)
        return ranOut();
    if (bytes[i] != '>')
        fail("malformed end tag", p);
    ++i;

    const std::string_view raw(reinterpret_cast<const char *>(bytes) + p + 2, nameEnd - p - 2);
    // The empty stack is tested first, since `back()` needs an entry. The names are compared as
    // raw bytes, in the form `startTag` stored them.
    if (m_stack.empty()
        || std::string_view(m_nameArena)
                   .substr(m_stack.back().first, m_stack.back().second - m_stack.back().first)
               != raw) {
        std::string name(textOf(p + 2, nameEnd, m_nameScratch));
        fail("end tag </" + name + "> does not match the open element", p);
    }
    // Cutting the arena at the start of this name removes it alone, because names are stacked in
    // the order they were opened: "rowc" becomes "row".
    m_nameArena.resize(m_stack.back().first);
    m_stack.pop_back();
    m_driver.scannerDidEnd(textOf(p + 2, nameEnd, m_nameScratch), i);
    return i;
}

// Tells where the search for the construct at `p` may go on, or the maximum value if `m_hint`
// belongs to another kind or position. The stored position counts from the start of the input:
// 1500 searched with 1040 consumed before gives 460, limited to the size of the buffer.
std::size_t XMLScanner::hintedResume(PendingKind kind, std::size_t p) const noexcept {
    if (m_hint.kind != kind || m_hint.start != m_consumedBefore + p)
        return std::numeric_limits<std::size_t>::max();
    const std::uint64_t resume = m_hint.searched - m_consumedBefore;
    return resume < m_count ? static_cast<std::size_t>(resume) : m_count;
}

// Notes that the construct at `p` was searched to the end of the buffer without finding its end.
// Both positions are stored from the start of the input, so they stay right when the consumed
// bytes are dropped.
void XMLScanner::remember(PendingKind kind, std::size_t p) noexcept {
    m_hint.kind = kind;
    m_hint.start = m_consumedBefore + p;
    m_hint.searched = m_consumedBefore + m_count;
}

// Follows an unfinished tag from the position and state in `m_hint`, without decoding or reporting
// anything. False means the bytes ran out again, with the hint moved forward; true means
// `startTag` or `endTag` can settle the tag now. A tag arriving in many pieces is thus not read
// from its start for every piece.
bool XMLScanner::tagCanBeRead() {
    const std::uint8_t *bytes = m_bytes;
    const std::size_t count = m_count;
    std::size_t i = static_cast<std::size_t>(
        std::min<std::uint64_t>(m_hint.searched - m_consumedBefore, count));
    TagState state = m_hint.tagState;
    // Captures `state` by reference, so it saves the state current at the moment of the call.
    const auto ranOut = [&](std::size_t resume) {
        m_hint.searched = m_consumedBefore + resume;
        m_hint.tagState = state;
        return false;
    };
    // Mirrors the structure startTag and endTag read, so that "complete" here means the full
    // reader will finish the tag or report its fault without running out of bytes.
    for (;;) {
        switch (state) {
        case TagState::name:
            while (i < count && !endsElementName(bytes[i]))
                ++i;
            if (i >= count)
                return ranOut(count);
            state = m_hint.kind == PendingKind::endTag ? TagState::afterEndName
                                                       : TagState::betweenAttributes;
            break;
        case TagState::afterEndName:
            while (i < count && isWhitespace(bytes[i]))
                ++i;
            // Whatever byte follows decides the matter: ">" completes the tag and anything else is
            // a fault for `endTag` to report.
            return i < count || ranOut(count);
        case TagState::betweenAttributes:
            while (i < count && isWhitespace(bytes[i]))
                ++i;
            if (i >= count)
                return ranOut(count);
            // A "=" here is an attribute without a name, which `startTag` rejects without needing
            // more bytes.
            if (bytes[i] == '>' || bytes[i] == '=')
                return true;
            // Resumes at the "/" itself and not after it, so that the next call sees it together
            // with the byte that follows.
            if (bytes[i] == '/')
                return i + 1 < count || ranOut(i);
            state = TagState::attributeName;
            break;
        case TagState::attributeName:
            while (i < count && !endsAttributeName(bytes[i]))
                ++i;
            if (i >= count)
                return ranOut(count);
            state = TagState::afterAttributeName;
            break;
        case TagState::afterAttributeName:
            while (i < count && isWhitespace(bytes[i]))
                ++i;
            if (i >= count)
                return ranOut(count);
            // A name without "=" is a fault that `startTag` can already report; the same goes for
            // a missing quote below.
            if (bytes[i] != '=')
                return true;
            ++i;
            state = TagState::afterEquals;
            break;
        case TagState::afterEquals:
            while (i < count && isWhitespace(bytes[i]))
                ++i;
            if (i >= count)
                return ranOut(count);
            if (bytes[i] != '"' && bytes[i] != '\'')
                return true;
            // Kept in the hint because the closing quote may only come in a later call, which must
            // know which one to look for.
            m_hint.quote = bytes[i];
            ++i;
            state = TagState::value;
            break;
        case TagState::value: {
            const void *close = std::memchr(bytes + i, m_hint.quote, count - i);
            if (close == nullptr)
                return ranOut(count);
            i = static_cast<std::size_t>(static_cast<const std::uint8_t *>(close) - bytes) + 1;
            state = TagState::betweenAttributes;
            break;
        }
        }
    }
}

// Scans `count` bytes from `start` and returns the offset up to which they are consumed; the bytes
// from there on must be offered again together with the next ones. With `final` set, an unfinished
// construct or an element left open is an error. A stop requested through the driver makes it
// return early, without those closing checks.
std::size_t XMLScanner::scan(const std::uint8_t *bytes, std::size_t count, std::size_t start,
                             bool final) {
    // Shared with the tag and text readers, which are given offsets only.
    m_bytes = bytes;
    m_count = count;
    m_final = final;
    std::size_t pos = start;
    // A UTF-8 byte order mark is passed over only at the very beginning of the input.
    if (!m_sawRoot && m_consumedBefore == 0 && start == 0 && count >= 3 && bytes[0] == 0xEF
        && bytes[1] == 0xBB && bytes[2] == 0xBF)
        pos = 3;

    // Stands for "no text run open" as well as "no matching hint".
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::size_t runStart = none;
    bool runNeedsDecoding = false;
    // Starting here makes the first "<" of every call check for cancellation.
    std::size_t nextCheck = start;
    // A text run that was pending at the end of the last call goes on from where its search
    // for "<" stopped. Any other hint is looked up when its construct is met again.
    if (hintedResume(PendingKind::text, start) != none && !m_stack.empty()) {
        runStart = start;
        runNeedsDecoding = m_hint.needsDecoding;
        pos = hintedResume(PendingKind::text, start);
    }
    // The hint is taken out of the member, so one that is not matched in this call cannot linger
    // into a later one. The lambda below repeats `hintedResume` on this copy.
    const ResumeHint hint = std::exchange(m_hint, ResumeHint{});
    const auto hinted = [&](PendingKind kind, std::size_t p) {
        if (hint.kind != kind || hint.start != m_consumedBefore + p)
            return none;
        const std::uint64_t resume = hint.searched - m_consumedBefore;
        return resume < count ? static_cast<std::size_t>(resume) : count;
    };

    while (pos < count) {
        if (bytes[pos] != '<') {
            const ScannedText run = textRun(bytes, pos, count);
            // Bytes outside every element are skipped unread.
            if (!m_stack.empty()) {
                // A run resumed from the last call is already open; it keeps its start and only
                // gathers the decoding flag.
                if (runStart == none) {
                    runStart = pos;
                    runNeedsDecoding = false;
                }
                runNeedsDecoding = runNeedsDecoding || run.needsDecoding;
            }
            pos = run.end;
            continue;
        }

        // Checks happen at a "<" only, at least 65536 bytes apart within a call.
        if (pos >= nextCheck) {
            OperationCancellation::check();
            nextCheck = pos + cancellationInterval;
        }
        // Text goes out before the markup after it is read, which keeps events in document order.
        // If that markup turns out to be unfinished, the returned offset lies past the text, so it
        // is not delivered twice. "a<!--x-->b" therefore arrives as two separate pieces.
        if (runStart != none) {
            flushText(runStart, pos, runNeedsDecoding);
            runStart = none;
            if (m_driver.stopped())
                return pos;
        }
        const std::size_t p = pos;
        // With "<" as the last byte, the kind of construct cannot be told yet.
        if (p + 1 >= count) {
            if (final)
                fail("unterminated tag", p);
            return p;
        }
        const std::uint8_t next = bytes[p + 1];
        std::size_t resume;
        if (next == '!') {
            if (p + 3 < count && bytes[p + 2] == '-' && bytes[p + 3] == '-') {
                // A search that resumes backs up by the pattern's length less one, in case the
                // "-->" straddles the old end.
                std::size_t from = p + 4;
                // If the old end was at 100 with "--" at 98 and 99, the search restarts at 98 and
                // finds the ">" at 100. The maximum keeps it behind the opening "<!--", whose
                // dashes must not count towards the end.
                if (const std::size_t h = hinted(PendingKind::comment, p); h != none)
                    from = std::max(from, h - 2);
                const std::size_t close = find(bytes, from, count, "-->");
                if (close == count) {
                    if (final)
                        fail("unterminated comment", p);
                    remember(PendingKind::comment, p);
                    return p;
                }
                resume = close + 3;
            } else if (count - p >= 9 && std::memcmp(bytes + p, "<![CDATA[", 9) == 0) {
                std::size_t from = p + 9;
                if (const std::size_t h = hinted(PendingKind::cdata, p); h != none)
                    from = std::max(from, h - 2);
                const std::size_t close = find(bytes, from, count, "]]>");
                if (close == count) {
                    if (final)
                        fail("unterminated CDATA section", p);
                    remember(PendingKind::cdata, p);
                    return p;
                }
                // Content goes out without decoding, so "&lt;" stays as written; an empty section
                // delivers an empty text.
                if (m_driver.deliversCharacters())
                    m_handler.foundCharacters(textOf(p + 9, close, m_text));
                resume = close + 3;
            } else {
                // Too few bytes to tell a comment from a declaration, as with "<!-".
                if (count - p < 4) {
                    if (final)
                        fail("unterminated declaration", p);
                    return p;
                }
                // A document type or other declaration, internal subset included: quotes
                // hide brackets and ">", brackets nest.
                std::size_t i = p + 2;
                std::uint8_t quote = 0;
                long depth = 0;
                // This search continues exactly where it stopped, without backing up, because the
                // open quote and the bracket depth were saved with it.
                if (const std::size_t h = hinted(PendingKind::declaration, p); h != none) {
                    i = std::max(i, h);
                    quote = hint.quote;
                    depth = hint.depth;
                }
                resume = none;
                // In `<!DOCTYPE a [<!ENTITY b "]>">]>` the quotes hide the first "]>", the next
                // ">" is at depth 1, and only the last one, back at depth 0, ends the declaration.
                for (; i < count; ++i) {
                    const std::uint8_t byte = bytes[i];
                    if (quote != 0) {
                        if (byte == quote)
                            quote = 0;
                    } else if (byte == '"' || byte == '\'') {
                        quote = byte;
                    } else if (byte == '[') {
                        ++depth;
                    } else if (byte == ']') {
                        --depth;
                    } else if (byte == '>' && depth <= 0) {
                        // Depth may fall below zero after a stray "]", and the ">" still ends the
                        // declaration then.
                        resume = i + 1;
                        break;
                    }
                }
                if (resume == none) {
                    if (final)
                        fail("unterminated declaration", p);
                    // An incomplete CDATA opening such as "<![CDA" also ends up here, its bracket
                    // leaving the depth at 1. Once the rest arrives it is recognised as CDATA, and
                    // this hint is ignored because its kind differs.
                    remember(PendingKind::declaration, p);
                    m_hint.quote = quote;
                    m_hint.depth = depth;
                    return p;
                }
            }
        } else if (next == '?') {
            std::size_t from = p + 2;
            // The pattern has two bytes, so backing up by one is enough. An XML declaration is
            // passed over in this branch as well, its content unread.
            if (const std::size_t h = hinted(PendingKind::instruction, p); h != none)
                from = std::max(from, h - 1);
            const std::size_t close = find(bytes, from, count, "?>");
            if (close == count) {
                if (final)
                    fail("unterminated processing instruction", p);
                remember(PendingKind::instruction, p);
                return p;
            }
            resume = close + 2;
        } else {
            // An unfinished tag is followed from where its search stopped; it is read in full,
            // attributes decoded, only once all of it has arrived.
            const PendingKind kind = next == '/' ? PendingKind::endTag : PendingKind::startTag;
            // In the final call the full reader runs regardless, so that a tag cut off by the end
            // is reported as an error.
            if (!final && hinted(kind, p) != none) {
                // `tagCanBeRead` works on the member, so the copy is put back for it and, on
                // failure, stays there in its advanced form.
                m_hint = hint;
                if (!tagCanBeRead())
                    return p;
                m_hint = ResumeHint{};
            }
            resume = kind == PendingKind::endTag ? endTag(p) : startTag(p);
            // First failure for this tag: the walk starts just behind "<" or "</" and records how
            // far the structure could be followed.
            if (resume == needMoreBytes) {
                m_hint = ResumeHint{};
                m_hint.kind = kind;
                m_hint.start = m_consumedBefore + p;
                m_hint.searched = m_consumedBefore + p + (kind == PendingKind::endTag ? 2 : 1);
                if (tagCanBeRead())
                    m_hint = ResumeHint{};
                return p;
            }
        }
        pos = resume;
        if (m_driver.stopped())
            return pos;
    }

    if (!final) {
        if (runStart == none)
            return count;
        // Pending text is held back whole instead of being delivered in part, so a reference or a
        // line end cut by the buffer's edge, such as "&am" and "p;", is decoded in one piece
        // later.
        remember(PendingKind::text, runStart);
        m_hint.needsDecoding = runNeedsDecoding;
        return runStart;
    }
    // A run is opened only inside an element, so text left here is delivered first and the
    // unclosed element fails below.
    if (runStart != none) {
        flushText(runStart, count, runNeedsDecoding);
        if (m_driver.stopped())
            return count;
    }
    // Thrown directly because `fail` would add the bytes consumed earlier, while this message
    // names byte 0.
    if (!m_sawRoot)
        throw SheetError::malformedPart(m_part, "no root element at byte 0");
    if (!m_stack.empty()) {
        // The innermost open element is named. The arena holds raw bytes, so the name is repaired
        // before it enters the message.
        const auto [from, to] = m_stack.back();
        std::string name;
        detail::appendRepairedUTF8(
            name, reinterpret_cast<const std::uint8_t *>(m_nameArena.data()) + from, to - from);
        fail("element <" + name + "> is never closed", count);
    }
    return count;
}

} // namespace zedaridev
