#include "ZedarIdev/xml/TagScanner.h"

#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/xml/detail/UTF8Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zedaridev {

namespace {

/// The asked-for names, compared as raw bytes; a short list is searched linearly, which beats
/// hashing for the one to three names inspection asks for.
class NameSet {
public:
    explicit NameSet(const std::unordered_set<std::string> &names)
        : m_names(names) {
        if (names.size() <= 8)
            for (const std::string &name : names)
                m_list.push_back(&name);
        for (const std::string &name : names)
            m_firstBytes[name.empty() ? 0 : static_cast<unsigned char>(name[0])] = true;
    }

    bool mayStartWith(std::uint8_t byte) const { return m_firstBytes[byte]; }

    /// The asked-for name equal to `name`, or null; the same name always gives the same
    /// pointer.
    const std::string *find(std::string_view name) const {
        // Most tags are rejected by their first byte alone.
        if (!m_firstBytes[name.empty() ? 0 : static_cast<unsigned char>(name[0])])
            return nullptr;
        if (m_names.size() > 8) {
            const auto found = m_names.find(std::string(name));
            return found == m_names.end() ? nullptr : &*found;
        }
        for (const std::string *candidate : m_list) {
            if (candidate->size() != name.size())
                continue;
            std::size_t i = 0;
            while (i < name.size() && (*candidate)[i] == name[i])
                ++i;
            if (i == name.size())
                return candidate;
        }
        return nullptr;
    }

private:
    const std::unordered_set<std::string> &m_names;
    std::vector<const std::string *> m_list;
    std::array<bool, 256> m_firstBytes{};
};

/// Bytes that end a tag name: white space, "/" and ">".
constexpr std::array<bool, 256> nameEnds = [] {
    std::array<bool, 256> ends{};
    for (const char c : {' ', '\t', '\n', '\r', '/', '>'})
        ends[static_cast<unsigned char>(c)] = true;
    return ends;
}();

#if defined(__SSE2__)
/// Bit i set when byte i of the 16 at `at` equals `byte`.
inline unsigned matchMask(const std::uint8_t *at, std::uint8_t byte) noexcept {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(byte)))));
}
#endif

/// The first `byte` at or after `from`, or `size`.
inline std::size_t findFrom(const std::uint8_t *bytes, std::size_t from, std::size_t size,
                            std::uint8_t byte) noexcept {
#if defined(__SSE2__)
    // Text between tags and attribute values are mostly a few bytes: sixteen at a time inline
    // finds those without paying for a call, and long runs go on that way.
    for (; from + 16 <= size; from += 16)
        if (const unsigned mask = matchMask(bytes + from, byte); mask != 0)
            return from + static_cast<std::size_t>(__builtin_ctz(mask));
    for (; from < size; ++from)
        if (bytes[from] == byte)
            return from;
    return size;
#else
    const std::size_t near = std::min(size, from + 16);
    for (std::size_t i = from; i < near; ++i)
        if (bytes[i] == byte)
            return i;
    from = near;
    if (from >= size)
        return size;
    const void *at = std::memchr(bytes + from, byte, size - from);
    return at == nullptr ? size
                         : static_cast<std::size_t>(static_cast<const std::uint8_t *>(at) - bytes);
#endif
}

/// The ">" that ends the tag whose attributes start at `from`, skipping quoted values, or
/// `size` when the tag is incomplete.
inline std::size_t findTagEnd(const std::uint8_t *bytes, std::size_t from,
                              std::size_t size) noexcept {
    // The quote whose value is open, or 0.
    std::uint8_t quote = 0;
#if defined(__SSE2__)
    // A tag's attributes mostly fit in a block or two: the quotes and ">" of each block are
    // found by one comparison and walked as bits.
    for (; from + 16 <= size; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + from));
        const auto maskOf = [&](char byte) {
            return static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(byte))));
        };
        const unsigned greater = maskOf('>');
        const unsigned doubleQuotes = maskOf('"');
        const unsigned singleQuotes = maskOf('\'');
        unsigned stops = greater | doubleQuotes | singleQuotes;
        while (stops != 0) {
            const unsigned bit = stops & (0u - stops);
            stops ^= bit;
            if (quote != 0) {
                if ((bit & (quote == '"' ? doubleQuotes : singleQuotes)) != 0)
                    quote = 0;
            } else if ((bit & greater) != 0) {
                return from + static_cast<std::size_t>(__builtin_ctz(bit));
            } else {
                quote = (bit & doubleQuotes) != 0 ? '"' : '\'';
            }
        }
    }
#endif
    for (; from < size; ++from) {
        const std::uint8_t byte = bytes[from];
        if (quote != 0) {
            if (byte == quote)
                quote = 0;
        } else if (byte == '>') {
            return from;
        } else if (byte == '"' || byte == '\'') {
            quote = byte;
        }
    }
    return size;
}

struct PassResult {
    std::size_t consumed = 0;
    bool stopped = false;
};

/// One pass over `buffer`: reports every complete tag asked for and returns the position
/// just after the last complete construct.
PassResult scanPass(const ByteBuffer &buffer, const NameSet &names, const TagScanner::Body &body) {
    const std::uint8_t *bytes = buffer.data();
    const std::size_t size = buffer.size();
    PassResult result;
    std::size_t p = 0;
    std::string repaired;
    // One tag object handed out again and again: re-pointing its slice within the same buffer
    // costs no reference counting. A body that keeps a tag copies it.
    ScannedTag tag;
    const std::string *named = nullptr;
    for (;;) {
        // Tags usually follow each other directly; only text between them needs a search.
        if (p < size && bytes[p] != '<')
            p = findFrom(bytes, p, size, '<');
        if (p + 1 >= size)
            return result;
        const std::uint8_t next = bytes[p + 1];
        std::size_t end;
        if (next == '?') {
            end = findFrom(bytes, p + 1, size, '>');
        } else if (next == '!') {
            if (size - p >= 9 && bytes[p + 2] == '[' && bytes[p + 3] == 'C') {
                const std::string_view rest(reinterpret_cast<const char *>(bytes) + p + 9,
                                            size - p - 9);
                const std::size_t close = rest.find("]]>");
                end = close == std::string_view::npos ? size : p + 9 + close + 2;
            } else {
                end = findFrom(bytes, p + 1, size, '>');
            }
        } else {
            const bool isEnd = next == '/';
            const std::size_t nameStart = p + (isEnd ? 2 : 1);
            // One pass finds the name's end, the start of its local part and whether it is
            // all ASCII.
            std::size_t i = nameStart;
            std::size_t localStart = nameStart;
            std::uint8_t allBits = 0;
            for (; i < size; ++i) {
                const std::uint8_t byte = bytes[i];
                if (nameEnds[byte])
                    break;
                allBits |= byte;
                if (byte == ':')
                    localStart = i + 1;
            }
            if (i >= size)
                return result;
            const std::size_t nameEnd = i;
            // Most end tags and many start tags close right after the name.
            if (bytes[i] != '>')
                i = findTagEnd(bytes, i, size);
            if (i >= size)
                return result;
            end = i;
            std::string_view local(reinterpret_cast<const char *>(bytes) + localStart,
                                   nameEnd - localStart);
            // Names are nearly always ASCII; only others need the UTF-8 check, and a name
            // whose ASCII first byte starts no asked-for name is rejected before it.
            if (allBits >= 0x80 && (local.empty() || bytes[localStart] >= 0x80 ||
                                    names.mayStartWith(bytes[localStart])))
                local = detail::repairedUTF8View(bytes + localStart, local.size(), repaired);
            if (const std::string *match = names.find(local)) {
                tag.bytes.assignSlice(buffer, p, end + 1 - p);
                tag.isEnd = isEnd;
                // Consecutive matches mostly share a name: copy it only when it changes.
                if (match != named) {
                    tag.localName = *match;
                    named = match;
                }
                if (!body(tag)) {
                    result.stopped = true;
                    return result;
                }
            }
        }
        if (end >= size)
            return result;
        p = end + 1;
        result.consumed = p;
    }
}

/// The value of a character reference body such as "#65" or "#x41", or none.
std::optional<char32_t> characterReference(std::string_view body) {
    if (body.size() < 2 || body[0] != '#')
        return std::nullopt;
    const bool hex = body[1] == 'x';
    std::size_t k = hex ? 2 : 1;
    if (k < body.size() && body[k] == '+')
        ++k;
    if (k >= body.size())
        return std::nullopt;
    std::uint32_t value = 0;
    for (; k < body.size(); ++k) {
        const char c = body[k];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    if (value >= 0xD800 && value <= 0xDFFF)
        return std::nullopt;
    return static_cast<char32_t>(value);
}

} // namespace

void TagScanner::scan(const ChunkSource &chunks, const std::unordered_set<std::string> &names,
                      const Body &body) {
    const NameSet matcher(names);
    ByteBuffer tail;
    while (std::optional<ByteBuffer> piece = chunks()) {
        ByteBuffer buffer;
        if (tail.empty()) {
            buffer = std::move(*piece);
        } else {
            std::vector<std::uint8_t> joined;
            joined.reserve(tail.size() + piece->size());
            joined.insert(joined.end(), tail.data(), tail.data() + tail.size());
            joined.insert(joined.end(), piece->data(), piece->data() + piece->size());
            buffer = ByteBuffer(std::move(joined));
        }
        const PassResult pass = scanPass(buffer, matcher, body);
        if (pass.stopped)
            return;
        tail = buffer.size() - pass.consumed > maximumTail ? ByteBuffer()
                                                           : buffer.slice(pass.consumed);
    }
}

void TagScanner::scanData(const ByteBuffer &data, const std::unordered_set<std::string> &names,
                          const Body &body) {
    (void)scanPass(data, NameSet(names), body);
}

std::string TagScanner::decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos)
            break;
        out.append(text.substr(i, amp - i));
        const std::size_t semicolon = text.find(';', amp + 1);
        if (semicolon == std::string_view::npos) {
            i = amp;
            break;
        }
        const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
        if (name == "amp")
            out.push_back('&');
        else if (name == "lt")
            out.push_back('<');
        else if (name == "gt")
            out.push_back('>');
        else if (name == "quot")
            out.push_back('"');
        else if (name == "apos")
            out.push_back('\'');
        else if (const auto scalar = characterReference(name))
            appendUTF8(out, *scalar);
        else
            out.append(text.substr(amp, semicolon + 1 - amp));
        i = semicolon + 1;
    }
    out.append(text.substr(i));
    return out;
}

std::optional<std::string> ScannedTag::attribute(std::string_view name) const {
    const std::string pattern = " " + std::string(name) + "=";
    const std::string_view tag = bytes.view();
    const std::size_t at = tag.find(pattern);
    if (at == std::string_view::npos || at + pattern.size() >= tag.size())
        return std::nullopt;
    const std::size_t quoteAt = at + pattern.size();
    const char quote = tag[quoteAt];
    if (quote != '"' && quote != '\'')
        return std::nullopt;
    const std::size_t close = tag.find(quote, quoteAt + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string value = repairedUTF8(tag.substr(quoteAt + 1, close - quoteAt - 1));
    if (value.find('&') != std::string::npos)
        return TagScanner::decodeEntities(value);
    return value;
}

bool ScannedTag::hasAttribute(std::string_view name) const {
    return bytes.view().find(" " + std::string(name) + "=") != std::string_view::npos;
}

} // namespace zedaridev
