#include "ExcelEngine/xml/detail/PieceTree.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/xml/XMLPiece.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>

namespace excelengine::detail {

using zedaridev::ByteBuffer;
using zedaridev::RcPtr;

namespace {

// A bulk-built chunk holds half the most a chunk may hold, so that insertions near a place
// split rarely.
constexpr std::size_t buildWidth = 16;
constexpr std::size_t maxWidth = 32;

// Elements up to this many bytes are kept as source ranges rather than nodes. Rows of a usual
// worksheet and the cells of a wide row fall below it, which is what keeps a parsed sheet small.
constexpr std::size_t rangeThreshold = 2048;

// The depth the content of a document element at nesting level 128 is read at.
constexpr std::size_t maxDepth = 128;

bool isXMLSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

RcPtr<Chunk> &writable(RcPtr<Chunk> &slot) {
    if (!slot.isUnique())
        slot = RcPtr<Chunk>::make(*slot);
    return slot;
}

// The chunk under `chunk` that holds `index`, and the index within it. For an insertion at the
// very end the last chunk is chosen.
std::size_t locate(const Chunk &chunk, std::size_t &index) noexcept {
    for (std::size_t k = 0; k + 1 < chunk.chunks.size(); ++k) {
        if (index < chunk.chunks[k].count)
            return k;
        index -= chunk.chunks[k].count;
    }
    return chunk.chunks.size() - 1;
}

// Puts the entry at `index`. When the entry it replaces had the same key and key flags, only
// written lengths change: each chunk on the path adds the difference, which is returned,
// rather than summing its children again. Otherwise every chunk on the path is recomputed and
// nothing is returned.
std::optional<std::int64_t> setIn(RcPtr<Chunk> &slot, std::size_t index, ChildEntry &&entry) {
    Chunk &chunk = *writable(slot);
    std::optional<std::int64_t> difference;
    if (chunk.leaf) {
        ChildEntry &replaced = chunk.entries[index];
        if (replaced.key == entry.key && replaced.keyFlags == entry.keyFlags)
            difference = static_cast<std::int64_t>(entry.writtenLength())
                         - static_cast<std::int64_t>(replaced.writtenLength());
        replaced = std::move(entry);
    } else {
        const std::size_t k = locate(chunk, index);
        difference = setIn(chunk.chunks[k].chunk, index, std::move(entry));
    }
    if (difference)
        chunk.length += static_cast<std::uint64_t>(*difference);
    else
        chunk.recompute();
    return difference;
}

// What `setManyIn` did to a chunk: the change of its written length, and whether some key or
// key flags changed, after which the chunks above sum up their children again.
struct SetManyResult {
    std::int64_t difference = 0;
    bool keysChanged = false;
};

// Puts the entries of `entries` (ascending indexes, all under this chunk, whose first entry
// has index `base`) and drops them from the front of the span.
SetManyResult setManyIn(RcPtr<Chunk> &slot, std::size_t base,
                        std::span<std::pair<std::size_t, ChildEntry>> &entries) {
    Chunk &chunk = *writable(slot);
    SetManyResult result;
    if (chunk.leaf) {
        const std::size_t end = base + chunk.entries.size();
        while (!entries.empty() && entries.front().first < end) {
            ChildEntry &replaced = chunk.entries[entries.front().first - base];
            ChildEntry &entry = entries.front().second;
            if (replaced.key != entry.key || replaced.keyFlags != entry.keyFlags)
                result.keysChanged = true;
            result.difference += static_cast<std::int64_t>(entry.writtenLength())
                                 - static_cast<std::int64_t>(replaced.writtenLength());
            replaced = std::move(entry);
            entries = entries.subspan(1);
        }
    } else {
        for (Chunk::Link &link : chunk.chunks) {
            if (entries.empty())
                break;
            if (entries.front().first < base + link.count) {
                const SetManyResult below = setManyIn(link.chunk, base, entries);
                result.difference += below.difference;
                result.keysChanged = result.keysChanged || below.keysChanged;
            }
            base += link.count;
        }
    }
    if (result.keysChanged)
        chunk.recompute();
    else
        chunk.length += static_cast<std::uint64_t>(result.difference);
    return result;
}

// Inserts into the chunk in `slot`; returns the right half when the chunk had to split.
RcPtr<Chunk> insertIn(RcPtr<Chunk> &slot, std::size_t index, ChildEntry &&entry) {
    Chunk &chunk = *writable(slot);
    RcPtr<Chunk> right;
    if (chunk.leaf) {
        chunk.entries.insert(chunk.entries.begin() + static_cast<std::ptrdiff_t>(index),
                             std::move(entry));
        if (chunk.entries.size() > maxWidth) {
            right = RcPtr<Chunk>::make();
            const auto half = chunk.entries.begin() + maxWidth / 2;
            right->entries.assign(std::make_move_iterator(half),
                                  std::make_move_iterator(chunk.entries.end()));
            chunk.entries.erase(half, chunk.entries.end());
        }
    } else {
        const std::size_t k = locate(chunk, index);
        if (RcPtr<Chunk> split = insertIn(chunk.chunks[k].chunk, index, std::move(entry)))
            chunk.chunks.insert(chunk.chunks.begin() + static_cast<std::ptrdiff_t>(k + 1),
                                Chunk::Link{std::move(split)});
        if (chunk.chunks.size() > maxWidth) {
            right = RcPtr<Chunk>::make();
            right->leaf = false;
            const auto half = chunk.chunks.begin() + maxWidth / 2;
            right->chunks.assign(half, chunk.chunks.end());
            chunk.chunks.erase(half, chunk.chunks.end());
        }
    }
    chunk.recompute();
    if (right)
        right->recompute();
    return right;
}

void eraseIn(RcPtr<Chunk> &slot, std::size_t index) {
    Chunk &chunk = *writable(slot);
    if (chunk.leaf) {
        chunk.entries.erase(chunk.entries.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
        const std::size_t k = locate(chunk, index);
        eraseIn(chunk.chunks[k].chunk, index);
        if (chunk.chunks[k].chunk->count == 0)
            chunk.chunks.erase(chunk.chunks.begin() + static_cast<std::ptrdiff_t>(k));
    }
    chunk.recompute();
}

// The first entry with the key at or after `base`, in a chunk whose bounds hold the key; only
// the chunks below whose links' bounds hold it are visited.
std::optional<std::size_t> findIn(const Chunk &chunk, std::uint32_t key, std::size_t base) {
    if (chunk.leaf) {
        for (std::size_t i = 0; i < chunk.entries.size(); ++i) {
            if (chunk.entries[i].key == key)
                return base + i;
        }
        return std::nullopt;
    }
    for (const Chunk::Link &link : chunk.chunks) {
        if (link.minKey <= key && key <= link.maxKey)
            if (auto found = findIn(*link.chunk, key, base))
                return found;
        base += link.count;
    }
    return std::nullopt;
}

const char *findBytes(const char *begin, const char *end, std::string_view needle) noexcept {
    const void *found = memmem(begin, static_cast<std::size_t>(end - begin), needle.data(),
                               needle.size());
    return static_cast<const char *>(found);
}

// Equality of short runs (tag names) without a library call.
bool sameBytes(const char *a, const char *b, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

[[noreturn]] void fail(const char *sentence) { throw ExcelError::invalidPackage(sentence); }

// Gives each element entry of one level its key.
void assignKeys(const char *source, std::span<ChildEntry> level,
                const ChildKeying *keying) noexcept {
    if (!keying)
        return;
    for (ChildEntry &entry : level) {
        ChildKey key;
        if (entry.node) {
            key = childKey(keying, entry.node->tag.view(), entry.node->opening.view());
        } else if (entry.openingLength > 0) {
            const std::string_view opening(source + entry.offset, entry.openingLength);
            key = childKey(keying, startTagName(opening), opening);
        }
        entry.key = key.key;
        entry.keyFlags = key.flags;
    }
}

// One open element while parsing.
struct Frame {
    std::size_t tagBegin;
    std::size_t tagLength;
    std::size_t openingBegin;
    std::size_t openingEnd;
    std::size_t firstChild; // index of its first child in the pending list
    // False while the element may still end up a source range: its children are then not
    // recorded, since a range drops them anyway.
    bool keepsChildren;
    // True when the name has no quote, so a matching end tag can be taken without a scan.
    bool plainName;
    // Whether the keyed children may come in strictly ascending order (see
    // PieceNode::keysInStrictOrder): false without a keying. The start tags of those children
    // are noted from `firstKeyed` on in the parse's list of keyed tags.
    bool orderedKeys;
    std::size_t firstKeyed;
};

// The start tags of keyed children that the parses on a thread noted, kept between parses so
// that the parse of a row costs no allocation for them. A parse uses the list from where it
// found it and leaves it so, so that a parse within a parse keeps the outer one's tags. Its
// own small type: the parse notes a tag for most elements, and a vector's appending and
// shrinking, inlined there, kept the parse's own steps from being inlined.
class KeyedTagList {
public:
    std::size_t size() const noexcept { return m_size; }
    void push(const KeyedTag &tag) {
        if (m_size == m_capacity)
            grow();
        m_tags[m_size++] = tag;
    }
    void truncate(std::size_t size) noexcept { m_size = std::min(m_size, size); }
    std::span<const KeyedTag> from(std::size_t first) const noexcept {
        return {m_tags.get() + first, m_size - first};
    }

private:
    [[gnu::noinline]] void grow() {
        const std::size_t capacity = std::max<std::size_t>(64, m_capacity * 2);
        auto tags = std::make_unique<KeyedTag[]>(capacity);
        std::copy_n(m_tags.get(), m_size, tags.get());
        m_tags = std::move(tags);
        m_capacity = capacity;
    }

    std::unique_ptr<KeyedTag[]> m_tags;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

KeyedTagList &threadKeyedTags() {
    thread_local KeyedTagList tags;
    return tags;
}

// The open elements of one parse, held in the parser itself: a parse of a row or a cell is the
// common case, and a growing vector would cost two or three allocations on each.
class FrameStack {
public:
    bool empty() const noexcept { return m_size == 0; }
    std::size_t size() const noexcept { return m_size; }
    Frame &back() noexcept { return m_frames[m_size - 1]; }
    Frame &operator[](std::size_t index) noexcept { return m_frames[index]; }
    // The caller has checked the depth limit, so there is always room.
    Frame &emplace_back() noexcept {
        assert(m_size < m_frames.size() && "the nesting limit is checked before a push");
        return m_frames[m_size++];
    }
    void pop_back() noexcept { --m_size; }

private:
    std::array<Frame, maxDepth + 1> m_frames;
    std::size_t m_size = 0;
};

constexpr std::uint64_t everyByte = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// The bytes of `word` equal to `c`, each marked by its high bit and no other.
constexpr std::uint64_t bytesEqual(std::uint64_t word, char c) noexcept {
    constexpr std::uint64_t lowBits = ~highBits;
    const std::uint64_t x = word ^ (everyByte * static_cast<unsigned char>(c));
    return ~(((x & lowBits) + lowBits) | x) & highBits;
}

// Just after the first ">" outside quotes in [from, end) of `p`; 0 when there is none.
std::size_t quotedTagEnd(const char *p, std::size_t from, std::size_t end) noexcept {
    char quote = 0;
    // Whether the byte at `at`, one of ">" and the quotes, ends the tag; tracks quoting.
    const auto endsTag = [&](std::size_t at) noexcept {
        const char c = p[at];
        if (quote == 0) {
            if (c == '>')
                return true;
            quote = c;
        } else if (c == quote) {
            quote = 0;
        }
        return false;
    };
    std::size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time, visiting only the bytes that matter.
        for (; end - i >= 8; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            std::uint64_t marks =
                bytesEqual(word, '>') | bytesEqual(word, '"') | bytesEqual(word, '\'');
            for (; marks != 0; marks &= marks - 1) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
                if (endsTag(at))
                    return at + 1;
            }
        }
    }
    for (; i < end; ++i) {
        const char c = p[i];
        if ((c == '>' || c == '"' || c == '\'') && endsTag(i))
            return i + 1;
    }
    return 0;
}

class Parser {
public:
    // Entries are appended to `out`; what it held before stays as it was.
    // `keying` may be null: no element is keyed then, and no order is noted.
    Parser(const ByteBuffer &source, bool allowsDoctype, std::vector<ChildEntry> &out,
           const ChildKeying *keying)
        : m_source(source)
        , m_bytes(reinterpret_cast<const char *>(source.data()))
        , m_allowsDoctype(allowsDoctype)
        , m_pending(out)
        , m_keying(keying)
        , m_keysAscend(keying ? keying->keysAscend : nullptr)
        , m_keyed(threadKeyedTags())
        , m_keyedBase(m_keyed.size()) {
        if (m_keysAscend)
            for (const char end : keying->keyedTagEnds) {
                const auto byte = static_cast<unsigned char>(end);
                m_keyedTagEnds[byte >> 6] |= std::uint64_t{1} << (byte & 63);
            }
    }
    ~Parser() { m_keyed.truncate(m_keyedBase); }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    void run(std::size_t begin, std::size_t end) {
        const char *p = m_bytes;
        std::size_t pos = begin;
        while (pos < end) {
            if (p[pos] != '<') {
                const std::size_t stop = nextMarkup(pos, end);
                if (keeps(pos, stop))
                    addRange(pos, stop - pos, 0, 0);
                pos = stop;
                continue;
            }
            const std::size_t start = pos;
            const std::size_t remaining = end - start;
            if (remaining >= 2 && plainTag(start, end)) {
                pos = m_tagStop;
                continue;
            }
            // Every construct that needs more than a plain scan for ">" begins "<!".
            const bool declaration = remaining >= 2 && p[start + 1] == '!';
            std::size_t stop;
            if (declaration && remaining >= 4 && std::memcmp(p + start, "<!--", 4) == 0) {
                const char *found = findBytes(p + start, p + end, "-->");
                if (!found)
                    fail("Unterminated XML tag.");
                stop = static_cast<std::size_t>(found - p) + 3;
            } else if (declaration && remaining >= 9 && std::memcmp(p + start, "<![CDATA[", 9) == 0) {
                const char *found = findBytes(p + start, p + end, "]]>");
                if (!found)
                    fail("Unterminated XML tag.");
                stop = static_cast<std::size_t>(found - p) + 3;
            } else {
                stop = tagEnd(start + 1, end);
            }
            pos = stop;
            const char second = p[start + 1];
            if (declaration && remaining >= 9 && std::memcmp(p + start, "<!DOCTYPE", 9) == 0) {
                if (!m_allowsDoctype || std::memchr(p + start, '[', stop - start))
                    fail("XML entities and DTDs are not supported.");
                if (keeps(start, stop))
                    addRange(start, stop - start, 0, 0);
            } else if (declaration && remaining >= 8 && std::memcmp(p + start, "<!ENTITY", 8) == 0) {
                fail("XML entities and DTDs are not supported.");
            } else if (second == '?' || second == '!') {
                if (keeps(start, stop))
                    addRange(start, stop - start, 0, 0);
            } else if (second == '/') {
                closeElement(start, stop);
            } else {
                std::size_t tagStop = start + 1;
                while (tagStop < stop && !isXMLSpace(p[tagStop]) && p[tagStop] != '/'
                       && p[tagStop] != '>')
                    ++tagStop;
                if (stop - start >= 2 && p[stop - 2] == '/') {
                    addElement(start, stop - start, stop - start, 0, start + 1,
                               tagStop - start - 1);
                } else {
                    openElement(start, stop, tagStop, /*plainName=*/false);
                }
            }
        }
        if (!m_stack.empty())
            fail("Missing XML closing tag.");
    }

private:
    // The quick way through the usual start and end tags: a start tag whose name has no quote,
    // and an end tag that is exactly "</", the open element's name and ">". Reads the tag at
    // `start` and returns true with its end in m_tagStop, or returns false having read nothing,
    // for the general path. Both ways find the same end and make the same checks.
    bool plainTag(std::size_t start, std::size_t end) {
        const char *p = m_bytes;
        const char second = p[start + 1];
        if (second == '/') {
            if (m_stack.empty() || !m_stack.back().plainName)
                return false;
            const Frame &open = m_stack.back();
            const std::size_t nameEnd = start + 2 + open.tagLength;
            if (nameEnd >= end || p[nameEnd] != '>'
                || !sameBytes(p + start + 2, m_bytes + open.tagBegin, open.tagLength))
                return false;
            m_tagStop = nameEnd + 1;
            closeFrame(start, m_tagStop);
            return true;
        }
        if (second == '!' || second == '?')
            return false;
        std::size_t tagStop = start + 1;
        while (tagStop < end && !isXMLSpace(p[tagStop]) && p[tagStop] != '/'
               && p[tagStop] != '>') {
            if (p[tagStop] == '"' || p[tagStop] == '\'')
                return false;
            ++tagStop;
        }
        // A name without quotes holds no ">", so the tag ends where it would from its "<".
        const std::size_t stop = tagEnd(tagStop, end);
        m_tagStop = stop;
        if (stop - start >= 2 && p[stop - 2] == '/')
            addElement(start, stop - start, stop - start, 0, start + 1, tagStop - start - 1);
        else
            openElement(start, stop, tagStop, /*plainName=*/true);
        return true;
    }

    void openElement(std::size_t start, std::size_t stop, std::size_t tagStop, bool plainName) {
        if (m_stack.size() + 1 > maxDepth)
            fail("The XML nesting limit was exceeded.");
        noteChild(start, stop, start + 1, tagStop - start - 1);
        // Filled in place: a pushed temporary costs a stalled copy on every element.
        Frame &frame = m_stack.emplace_back();
        frame.tagBegin = start + 1;
        frame.tagLength = tagStop - start - 1;
        frame.openingBegin = start;
        frame.openingEnd = stop;
        frame.firstChild = m_pending.size();
        frame.keepsChildren = false;
        frame.plainName = plainName;
        // Without a keying no order is known.
        frame.orderedKeys = m_keysAscend != nullptr;
        frame.firstKeyed = m_keyed.size();
    }

    // Notes the start tag [start, stop), with the name at [tagBegin, +tagLength), of a child
    // of the open element, when it may be of a keyed kind and the element may still become a
    // range, which alone keeps what is found of its order: the keying reads the tags noted
    // when the element ends (see closeFrame). Every start tag comes here, so the test that
    // passes over the others is kept small enough to be inlined.
    void noteChild(std::size_t start, std::size_t stop, std::size_t tagBegin,
                   std::size_t tagLength) {
        // The byte before the name is the "<", which ends no keyed tag.
        const auto last = static_cast<unsigned char>(m_bytes[tagBegin + tagLength - 1]);
        if (((m_keyedTagEnds[last >> 6] >> (last & 63)) & 1) == 0 || m_stack.empty())
            return;
        const Frame &parent = m_stack.back();
        if (parent.orderedKeys && stop - parent.openingBegin <= rangeThreshold)
            m_keyed.push(KeyedTag{start, static_cast<std::uint32_t>(stop - start),
                                  static_cast<std::uint32_t>(tagLength)});
    }

    // What the keying says of the order of the keyed children of `frame`, an element that
    // ends now; the tags noted for them are dropped.
    bool keysAscendIn(const Frame &frame) {
        if (m_keyed.size() <= frame.firstKeyed)
            return frame.orderedKeys;
        const bool ordered = m_keysAscend(std::string_view(m_bytes, m_source.size()),
                                          m_keyed.from(frame.firstKeyed));
        m_keyed.truncate(frame.firstKeyed);
        return ordered;
    }

    // Start of the next "<" from `from`, or `end`. Character data between tags is mostly
    // short, so a plain loop goes first.
    std::size_t nextMarkup(std::size_t from, std::size_t end) const noexcept {
        const char *p = m_bytes;
        const std::size_t quick = std::min(end, from + 16);
        for (std::size_t i = from; i < quick; ++i) {
            if (p[i] == '<')
                return i;
        }
        if (quick == end)
            return end;
        const void *next = std::memchr(p + quick, '<', end - quick);
        return next ? static_cast<std::size_t>(static_cast<const char *>(next) - p) : end;
    }

    // End of a tag whose name starts at `from`: just after the first ">" outside quotes.
    std::size_t tagEnd(std::size_t from, std::size_t end) const {
        const std::size_t stop = quotedTagEnd(m_bytes, from, end);
        if (stop == 0)
            fail("Unterminated XML tag.");
        return stop;
    }

    void closeElement(std::size_t start, std::size_t stop) {
        std::string_view name(m_bytes + start + 2, stop - start - 3);
        while (!name.empty() && isXMLSpace(name.front()))
            name.remove_prefix(1);
        while (!name.empty() && isXMLSpace(name.back()))
            name.remove_suffix(1);
        if (m_stack.empty())
            fail("Mismatched XML closing tag.");
        const Frame &open = m_stack.back();
        if (name.size() != open.tagLength
            || !sameBytes(name.data(), m_bytes + open.tagBegin, open.tagLength))
            fail("Mismatched XML closing tag.");
        closeFrame(start, stop);
    }

    // Closes the open element with the checked end tag [start, stop).
    void closeFrame(std::size_t start, std::size_t stop) {
        const Frame frame = m_stack.back();
        m_stack.pop_back();
        const std::size_t length = stop - frame.openingBegin;
        if (length <= rangeThreshold && stop <= UINT32_MAX) {
            // Mostly nothing was recorded: the call of an outlined resize is saved then.
            if (m_pending.size() != frame.firstChild)
                m_pending.resize(frame.firstChild);
            const bool ordered = keysAscendIn(frame);
            if (keeps(frame.openingBegin, stop)) {
                addRange(frame.openingBegin, length, frame.openingEnd - frame.openingBegin,
                         stop - start);
                m_pending.back().orderedKeys = ordered;
            }
            return;
        }
        m_keyed.truncate(frame.firstKeyed);
        if (!frame.keepsChildren) {
            // Nothing was recorded since the start tag; the content is short and valid.
            assert(m_pending.size() == frame.firstChild);
            recordContent(frame.openingEnd, start);
        }
        auto node = RcPtr<PieceNode>::make();
        node->source = m_source;
        node->keying = m_keying;
        node->tag = TagText::inSource(m_bytes + frame.tagBegin, frame.tagLength);
        node->opening = PieceText::inSource(m_bytes + frame.openingBegin,
                                            frame.openingEnd - frame.openingBegin);
        node->closing = TagText::inSource(m_bytes + start, stop - start);
        node->setChildren(finishLevel(frame.firstChild));
        m_pending.resize(frame.firstChild);
        keeps(frame.openingBegin, stop);
        m_pending.push_back(ChildEntry{std::move(node)});
    }

    void addElement(std::size_t begin, std::size_t length, std::size_t openingLength,
                    std::size_t closingLength, std::size_t tagBegin, std::size_t tagLength) {
        noteChild(begin, begin + openingLength, tagBegin, tagLength);
        if (length <= rangeThreshold && begin + length <= UINT32_MAX) {
            if (keeps(begin, begin + length))
                addRange(begin, length, openingLength, closingLength);
            return;
        }
        keeps(begin, begin + length);
        auto node = RcPtr<PieceNode>::make();
        node->source = m_source;
        node->keying = m_keying;
        node->tag = TagText::inSource(m_bytes + tagBegin, tagLength);
        node->opening = PieceText::inSource(m_bytes + begin, openingLength);
        m_pending.push_back(ChildEntry{std::move(node)});
    }

    void addRange(std::size_t begin, std::size_t length, std::size_t openingLength,
                  std::size_t closingLength) {
        if (begin + length > UINT32_MAX) [[unlikely]] {
            addLargeRange(begin, length);
            return;
        }
        ChildEntry &entry = m_pending.emplace_back();
        entry.offset = static_cast<std::uint32_t>(begin);
        entry.length = static_cast<std::uint32_t>(length);
        entry.openingLength = static_cast<std::uint32_t>(openingLength);
        entry.closingLength = static_cast<std::uint32_t>(closingLength);
    }

    // Whether the entry [begin, end) belongs in the pending list: always at the top level, and
    // inside an element once the element is sure to become a node. An entry reaching past the
    // range limit makes its element, and every open element around it, sure of that; their
    // content so far (short, since it did not make them so earlier) is then parsed again.
    bool keeps(std::size_t begin, std::size_t end) {
        if (m_stack.empty() || m_stack.back().keepsChildren)
            return true;
        if (end - m_stack.back().openingBegin <= rangeThreshold && end <= UINT32_MAX)
            return false;
        std::size_t first = m_stack.size();
        while (first > 0 && !m_stack[first - 1].keepsChildren)
            --first;
        for (std::size_t i = first; i < m_stack.size(); ++i) {
            Frame &frame = m_stack[i];
            const std::size_t contentEnd =
                i + 1 < m_stack.size() ? m_stack[i + 1].openingBegin : begin;
            frame.firstChild = m_pending.size();
            recordContent(frame.openingEnd, contentEnd);
            frame.keepsChildren = true;
        }
        return true;
    }

    // Appends the entries of the already validated content [begin, end) to the pending list.
    void recordContent(std::size_t begin, std::size_t end) {
        Parser(m_source, m_allowsDoctype, m_pending, m_keying).run(begin, end);
    }

    // Only parts beyond 4 GiB get here; their raw pieces become nodes.
    void addLargeRange(std::size_t begin, std::size_t length) {
        auto node = RcPtr<PieceNode>::make();
        node->source = m_source;
        node->keying = m_keying;
        node->opening = PieceText::inSource(m_bytes + begin, length);
        m_pending.push_back(ChildEntry{std::move(node)});
    }

    // The pending entries from `first` on as one level: keyed, then built into a list.
    ChildList finishLevel(std::size_t first) {
        const std::span<ChildEntry> level = std::span(m_pending).subspan(first);
        assignKeys(m_bytes, level, m_keying);
        return ChildList::build(level);
    }

    const ByteBuffer &m_source;
    const char *m_bytes;
    bool m_allowsDoctype;
    FrameStack m_stack;
    std::vector<ChildEntry> &m_pending;
    std::size_t m_tagStop = 0;
    const ChildKeying *m_keying;
    // The keying's order check, and the last bytes of the tags it keys as a set of 256 bits,
    // read once per parse.
    bool (*m_keysAscend)(std::string_view, std::span<const KeyedTag>) noexcept;
    KeyedTagList &m_keyed;
    std::size_t m_keyedBase;
    std::array<std::uint64_t, 4> m_keyedTagEnds{};
};

} // namespace

template <std::size_t InlineCapacity>
BasicPieceText<InlineCapacity> BasicPieceText<InlineCapacity>::owned(std::string_view value) {
    BasicPieceText text;
    text.m_size = value.size();
    if (value.size() <= inlineCapacity) {
        text.m_storage = Storage::inlined;
        if (!value.empty())
            std::memcpy(text.m_inline, value.data(), value.size());
        text.m_data = text.m_inline;
        return text;
    }
    // Blocks are aligned as operator new aligns, and the count comes first.
    static_assert(sizeof(Block) <= alignof(std::max_align_t));
    char *storage = static_cast<char *>(::operator new(sizeof(Block) + value.size()));
    new (storage) Block{{1}};
    std::memcpy(storage + sizeof(Block), value.data(), value.size());
    text.m_storage = Storage::block;
    text.m_data = storage + sizeof(Block);
    return text;
}

template <std::size_t InlineCapacity>
void BasicPieceText<InlineCapacity>::copyFrom(const BasicPieceText &other) noexcept {
    m_size = other.m_size;
    m_storage = other.m_storage;
    switch (m_storage) {
    case Storage::source:
        m_data = other.m_data;
        break;
    case Storage::inlined:
        std::memcpy(m_inline, other.m_inline, m_size);
        m_data = m_inline;
        break;
    case Storage::block:
        m_data = other.m_data;
        block()->references.fetch_add(1, std::memory_order_relaxed);
        break;
    }
}

template <std::size_t InlineCapacity>
void BasicPieceText<InlineCapacity>::takeFrom(BasicPieceText &other) noexcept {
    if (other.m_storage != Storage::block) {
        copyFrom(other);
        return;
    }
    m_data = other.m_data;
    m_size = other.m_size;
    m_storage = Storage::block;
    other.m_storage = Storage::source;
    other.m_data = nullptr;
    other.m_size = 0;
}

template <std::size_t InlineCapacity>
void BasicPieceText<InlineCapacity>::release() noexcept {
    if (m_storage == Storage::block
        && block()->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Block *shared = block();
        shared->~Block();
        ::operator delete(reinterpret_cast<char *>(shared));
    }
    m_storage = Storage::source;
    m_data = nullptr;
    m_size = 0;
}

template class BasicPieceText<PieceText::inlineCapacity>;
template class BasicPieceText<TagText::inlineCapacity>;

void Chunk::recompute() noexcept {
    count = 0;
    length = 0;
    minKey = UINT32_MAX;
    maxKey = 0;
    keyFlags = 0;
    keysAscend = true;
    if (leaf) {
        count = entries.size();
        for (const ChildEntry &entry : entries) {
            length += entry.writtenLength();
            keyFlags |= entry.keyFlags;
            if (entry.key != 0) {
                keysAscend = keysAscend && entry.key >= maxKey;
                minKey = std::min(minKey, entry.key);
                maxKey = std::max(maxKey, entry.key);
            }
        }
        return;
    }
    for (Link &link : chunks) {
        const Chunk &child = *link.chunk;
        link.count = child.count;
        link.minKey = child.minKey;
        link.maxKey = child.maxKey;
        count += child.count;
        length += child.length;
        keyFlags |= child.keyFlags;
        if (child.minKey != UINT32_MAX) {
            keysAscend = keysAscend && child.keysAscend && child.minKey >= maxKey;
            minKey = std::min(minKey, child.minKey);
            maxKey = std::max(maxKey, child.maxKey);
        }
    }
}

ChildList ChildList::build(std::span<ChildEntry> entries) {
    ChildList list;
    if (entries.empty())
        return list;
    if (entries.size() <= buildWidth) {
        // A short level, such as a row's cells, is one leaf.
        list.m_root = RcPtr<Chunk>::make();
        list.m_root->entries.assign(std::make_move_iterator(entries.begin()),
                                    std::make_move_iterator(entries.end()));
        list.m_root->recompute();
        return list;
    }
    std::vector<RcPtr<Chunk>> level;
    level.reserve((entries.size() + buildWidth - 1) / buildWidth);
    for (std::size_t start = 0; start < entries.size(); start += buildWidth) {
        auto leaf = RcPtr<Chunk>::make();
        const std::size_t stop = std::min(entries.size(), start + buildWidth);
        leaf->entries.assign(std::make_move_iterator(entries.begin() + start),
                             std::make_move_iterator(entries.begin() + stop));
        leaf->recompute();
        level.push_back(std::move(leaf));
    }
    while (level.size() > 1) {
        std::vector<RcPtr<Chunk>> parents;
        parents.reserve((level.size() + buildWidth - 1) / buildWidth);
        for (std::size_t start = 0; start < level.size(); start += buildWidth) {
            auto parent = RcPtr<Chunk>::make();
            parent->leaf = false;
            const std::size_t stop = std::min(level.size(), start + buildWidth);
            parent->chunks.reserve(stop - start);
            for (std::size_t k = start; k < stop; ++k)
                parent->chunks.push_back(Chunk::Link{std::move(level[k])});
            parent->recompute();
            parents.push_back(std::move(parent));
        }
        level = std::move(parents);
    }
    list.m_root = std::move(level.front());
    return list;
}

const ChildEntry &ChildList::at(std::size_t index) const noexcept {
    assert(index < size() && "child index past the end");
    const Chunk *chunk = m_root.get();
    while (!chunk->leaf) {
        const std::size_t k = locate(*chunk, index);
        chunk = chunk->chunks[k].chunk.get();
    }
    return chunk->entries[index];
}

void ChildList::set(std::size_t index, ChildEntry entry) {
    assert(index < size() && "child index past the end");
    (void)setIn(m_root, index, std::move(entry));
}

void ChildList::setMany(std::span<std::pair<std::size_t, ChildEntry>> entries) {
    assert((entries.empty() || entries.back().first < size()) && "child index past the end");
    if (!entries.empty())
        (void)setManyIn(m_root, 0, entries);
}

RcPtr<PieceNode> ChildList::takeUnshared(std::size_t index) {
    assert(index < size() && "child index past the end");
    if (!m_root.isUnique())
        return {};
    // The chunks on the path, root first; a child list is a few levels deep.
    std::array<Chunk *, 16> path;
    std::size_t depth = 0;
    Chunk *chunk = m_root.get();
    while (!chunk->leaf) {
        const std::size_t k = locate(*chunk, index);
        if (!chunk->chunks[k].chunk.isUnique() || depth + 1 == path.size())
            return {};
        path[depth++] = chunk;
        chunk = chunk->chunks[k].chunk.get();
    }
    path[depth++] = chunk;
    ChildEntry &entry = chunk->entries[index];
    if (!entry.node)
        return {};
    // The empty range left in its place keeps the key, and the lengths above drop the node's,
    // so that putting it back with the same key only adds its new length.
    const std::uint64_t length = entry.node->length();
    RcPtr<PieceNode> node = std::move(entry.node);
    entry.offset = 0;
    entry.length = 0;
    entry.openingLength = 0;
    entry.closingLength = 0;
    for (std::size_t level = 0; level < depth; ++level)
        path[level]->length -= length;
    return node;
}

void ChildList::insert(std::size_t index, ChildEntry entry) {
    assert(index <= size() && "child index past the end");
    if (!m_root) {
        m_root = RcPtr<Chunk>::make();
    }
    if (RcPtr<Chunk> right = insertIn(m_root, index, std::move(entry))) {
        auto root = RcPtr<Chunk>::make();
        root->leaf = false;
        root->chunks.push_back(Chunk::Link{std::move(m_root)});
        root->chunks.push_back(Chunk::Link{std::move(right)});
        root->recompute();
        m_root = std::move(root);
    }
}

void ChildList::erase(std::size_t index) {
    assert(index < size() && "child index past the end");
    eraseIn(m_root, index);
    while (m_root && !m_root->leaf && m_root->chunks.size() == 1) {
        RcPtr<Chunk> only = m_root->chunks.front().chunk;
        m_root = std::move(only);
    }
    if (m_root && m_root->count == 0)
        m_root.reset();
}

std::optional<std::size_t> ChildList::find(std::uint32_t key) const {
    if (!m_root || key == 0 || m_root->minKey > key || m_root->maxKey < key)
        return std::nullopt;
    return findIn(*m_root, key, 0);
}

std::size_t ChildList::lowerBound(std::uint32_t key) const {
    if (!m_root)
        return 0;
    std::size_t base = 0;
    const Chunk *chunk = m_root.get();
    while (!chunk->leaf) {
        const Chunk *next = nullptr;
        for (const Chunk::Link &link : chunk->chunks) {
            if (link.maxKey >= key && link.minKey != UINT32_MAX) {
                next = link.chunk.get();
                break;
            }
            base += link.count;
        }
        if (!next)
            return size();
        chunk = next;
    }
    for (std::size_t i = 0; i < chunk->entries.size(); ++i) {
        if (chunk->entries[i].key != 0 && chunk->entries[i].key >= key)
            return base + i;
    }
    return size();
}

std::vector<ChildEntry> parsePieces(const ByteBuffer &source, std::size_t begin, std::size_t end,
                                    bool allowsDoctype, const ChildKeying *keying) {
    std::vector<ChildEntry> pieces;
    Parser(source, allowsDoctype, pieces, keying).run(begin, end);
    assignKeys(reinterpret_cast<const char *>(source.data()), pieces, keying);
    return pieces;
}

namespace {

// Parses content into a list; content not validated before may throw the parse's ExcelError.
// The entries gather in a vector kept per thread, so the parse of a row or a cell allocates
// only the list it gives.
ChildList parseContent(const ByteBuffer &source, std::size_t begin, std::size_t end,
                       const ChildKeying *keying) {
    thread_local std::vector<ChildEntry> scratch;
    scratch.clear();
    Parser(source, /*allowsDoctype=*/true, scratch, keying).run(begin, end);
    assignKeys(reinterpret_cast<const char *>(source.data()), scratch, keying);
    ChildList list = ChildList::build(scratch);
    scratch.clear();
    return list;
}

} // namespace

std::optional<ChildList> tryParseContent(const ByteBuffer &source, std::size_t begin,
                                         std::size_t end, const ChildKeying *keying) {
    try {
        return parseContent(source, begin, end, keying);
    } catch (const ExcelError &) {
        return std::nullopt;
    }
}

namespace {

// Parses bytes [begin, end) of `source` into `entries`, which it clears first; false where
// they are not well-formed content. The entries are a thread's scratch list, kept between
// calls so that checking a piece allocates nothing.
bool parsesInto(const ByteBuffer &source, std::size_t begin, std::size_t end,
                std::vector<ChildEntry> &entries) {
    entries.clear();
    try {
        // A check keys nothing: its entries are dropped.
        Parser(source, /*allowsDoctype=*/true, entries, nullptr).run(begin, end);
    } catch (const ExcelError &) {
        return false;
    }
    return true;
}

} // namespace

bool isWellFormedContent(const ByteBuffer &source, std::size_t begin, std::size_t end) {
    thread_local std::vector<ChildEntry> scratch;
    const bool wellFormed = parsesInto(source, begin, end, scratch);
    scratch.clear();
    return wellFormed;
}

bool isWellFormedElement(const ByteBuffer &source, std::size_t begin, std::size_t end,
                         std::size_t openingLength, std::size_t closingLength) {
    thread_local std::vector<ChildEntry> scratch;
    bool wellFormed = parsesInto(source, begin, end, scratch);
    // One element over the whole range, whose tags are exactly the given ends: the content
    // between them was then parsed as that element's content.
    if (wellFormed) {
        const ChildEntry *entry = scratch.size() == 1 ? &scratch.front() : nullptr;
        wellFormed = entry
                     && (entry->node ? entry->node->opening.size() == openingLength
                                           && entry->node->closing.size() == closingLength
                                           && entry->node->length() == end - begin
                                     : entry->offset == begin && entry->length == end - begin
                                           && entry->openingLength == openingLength
                                           && entry->closingLength == closingLength);
    }
    scratch.clear();
    return wellFormed;
}

bool writtenContentIsWellFormed(const PieceNode &node, const ByteBuffer &written,
                                std::size_t contentBegin) {
    // Unread content, source ranges, pristine nodes and checked ones passed the parse that
    // made them. Each other child is checked alone: well-formed pieces joined end to end are
    // well-formed content, since each one leaves the parse with no element open.
    if (node.unreadContent())
        return true;
    std::size_t offset = contentBegin;
    bool wellFormed = true;
    node.children().forEach([&](const ChildEntry &entry) {
        const std::uint64_t length = entry.writtenLength();
        if (wellFormed && entry.node && !entry.node->pristine && !entry.node->checked)
            wellFormed = isWellFormedContent(written, offset, offset + length);
        offset += length;
    });
    return wellFormed;
}

RcPtr<PieceNode> materialize(const ByteBuffer &source, const ChildEntry &entry,
                             const ChildKeying *keying) {
    assert(!entry.node && "only source ranges are materialised");
    const char *bytes = reinterpret_cast<const char *>(source.data());
    auto node = RcPtr<PieceNode>::make();
    node->source = source;
    node->keying = keying;
    node->pristine = true;
    node->originOffset = entry.offset;
    if (entry.openingLength == 0) {
        node->opening = PieceText::inSource(bytes + entry.offset, entry.length);
        return node;
    }
    const std::string_view opening(bytes + entry.offset, entry.openingLength);
    const std::string_view tag = startTagName(opening);
    node->tag = TagText::inSource(tag.data(), tag.size());
    node->opening = PieceText::inSource(opening.data(), opening.size());
    if (entry.closingLength > 0) {
        const std::uint32_t contentBegin = entry.offset + entry.openingLength;
        const std::uint32_t contentEnd = entry.offset + entry.length - entry.closingLength;
        node->closing = TagText::inSource(bytes + contentEnd, entry.closingLength);
        node->setUnreadContent(contentBegin, contentEnd);
        node->orderedKeys = entry.orderedKeys;
    }
    return node;
}

PieceNode::PieceNode(const PieceNode &other)
    : zedaridev::RefCounted()
    , source(other.source)
    , tag(other.tag)
    , opening(other.opening)
    , closing(other.closing)
    , pristine(other.pristine)
    , checked(other.checked)
    , originOffset(other.originOffset)
    , orderedKeys(other.orderedKeys)
    , keying(other.keying)
    , m_unread(other.m_unread)
    , m_unreadBegin(other.m_unreadBegin)
    , m_unreadEnd(other.m_unreadEnd) {
    if (!m_unread) {
        m_children = other.m_children;
    } else if (const ChildList *parsed = other.m_parsed.load(std::memory_order_acquire)) {
        m_children = *parsed;
        m_unread = false;
    }
}

namespace {

// The tag of the written element `source`: read from the text where the start tag spells it,
// as a parsed one is.
TagText writtenTag(const zedaridev::ByteBuffer &source, std::string_view tagName) {
    const std::string_view text(reinterpret_cast<const char *>(source.data()), source.size());
    // Tag names are a few bytes: compared here rather than in a call.
    bool spelled = text.size() > tagName.size() && text[0] == '<';
    for (std::size_t i = 0; spelled && i < tagName.size(); ++i)
        spelled = text[i + 1] == tagName[i];
    return spelled ? TagText::inSource(text.data() + 1, tagName.size()) : TagText::owned(tagName);
}

} // namespace

PieceNode::PieceNode(zedaridev::ByteBuffer written, std::string_view tagName,
                     std::size_t openingSize, std::size_t closingSize)
    : source(std::move(written))
    , tag(writtenTag(source, tagName))
    , opening(PieceText::inSource(reinterpret_cast<const char *>(source.data()), openingSize))
    , closing(TagText::inSource(
          reinterpret_cast<const char *>(source.data()) + source.size() - closingSize, closingSize))
    , m_unread(true)
    , m_unreadBegin(static_cast<std::uint32_t>(openingSize))
    , m_unreadEnd(static_cast<std::uint32_t>(source.size() - closingSize)) {}

PieceNode::~PieceNode() {
    delete m_parsed.load(std::memory_order_relaxed);
}

const ChildList &PieceNode::children() const {
    if (!m_unread)
        return m_children;
    if (const ChildList *parsed = m_parsed.load(std::memory_order_acquire))
        return *parsed;
    // The range passed the parse that made it, so this parse cannot fail.
    const ChildList *made = new ChildList(parseContent(source, m_unreadBegin, m_unreadEnd, keying));
    const ChildList *published = nullptr;
    if (m_parsed.compare_exchange_strong(published, made, std::memory_order_acq_rel,
                                         std::memory_order_acquire))
        return *made;
    delete made;
    return *published;
}

ChildList &PieceNode::mutableChildren() {
    if (m_unread) {
        // Only one owner holds the node now, so nothing else reads the published list.
        const ChildList &parsed = children();
        m_children = parsed;
        delete m_parsed.exchange(nullptr, std::memory_order_relaxed);
        m_unread = false;
    }
    return m_children;
}

void PieceNode::setChildren(ChildList children) {
    m_children = std::move(children);
    delete m_parsed.exchange(nullptr, std::memory_order_relaxed);
    m_unread = false;
}

void adoptKeying(PieceNode &node, const ChildKeying *keying) {
    assert(!node.keying && "only a node without a keying adopts one");
    node.keying = keying;
    // Nothing was known of the order of children that were not keyed.
    node.orderedKeys = false;
    if (node.unreadContent() || node.children().size() == 0)
        return;
    // A built node holding children: its list is keyed anew, and the nodes in it that hold
    // children and have no keying adopt this one, copied first since the list shares them (one
    // without children takes it when it is stored again). The list is built again only when
    // that changed anything.
    std::vector<ChildEntry> entries;
    entries.reserve(node.children().size());
    node.children().forEach([&](const ChildEntry &entry) { entries.push_back(entry); });
    bool changed = false;
    for (ChildEntry &entry : entries) {
        if (!entry.node || entry.node->keying
            || (!entry.node->unreadContent() && entry.node->children().size() == 0))
            continue;
        entry.node = RcPtr<PieceNode>::make(*entry.node);
        adoptKeying(*entry.node, keying);
        changed = true;
    }
    assignKeys(reinterpret_cast<const char *>(node.source.data()), entries, keying);
    for (const ChildEntry &entry : entries)
        changed = changed || entry.key != 0 || entry.keyFlags != 0;
    if (changed)
        node.setChildren(ChildList::build(entries));
}

bool PieceNode::keysInOrder() const noexcept {
    if (m_unread)
        return orderedKeys;
    return (m_children.keyFlags() & inexactKey) == 0 && m_children.keysAscend();
}

void PieceNode::setUnreadContent(std::uint32_t begin, std::uint32_t end) noexcept {
    orderedKeys = false;
    m_children = ChildList();
    delete m_parsed.exchange(nullptr, std::memory_order_relaxed);
    m_unread = true;
    m_unreadBegin = begin;
    m_unreadEnd = end;
}

std::optional<std::string_view> PieceNode::unreadContent() const noexcept {
    if (!m_unread)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char *>(source.data()) + m_unreadBegin,
                            m_unreadEnd - m_unreadBegin);
}

std::size_t markupEnd(std::string_view text, std::size_t start) noexcept {
    const char *p = text.data();
    const std::size_t end = text.size();
    if (end - start > 1 && p[start + 1] == '!') {
        const std::string_view rest = text.substr(start);
        const auto past = [&](std::string_view terminator) {
            const char *found = findBytes(p + start, p + end, terminator);
            return found ? static_cast<std::size_t>(found - p) + terminator.size() : end;
        };
        if (rest.starts_with("<!--"))
            return past("-->");
        if (rest.starts_with("<![CDATA["))
            return past("]]>");
    }
    // A usual tag is a few dozen bytes: a plain loop over them, tracking quotes as the
    // word-wise search does, costs less than that search, which takes over for longer ones.
    const std::size_t quick = std::min(end, start + 64);
    char quote = 0;
    for (std::size_t i = start + 1; i < quick; ++i) {
        const char c = p[i];
        if (quote == 0) {
            if (c == '>')
                return i + 1;
            if (c == '"' || c == '\'')
                quote = c;
        } else if (c == quote) {
            quote = 0;
        }
    }
    const std::size_t stop = quotedTagEnd(p, start + 1, end);
    return stop == 0 ? end : stop;
}

std::string_view startTagName(std::string_view opening) noexcept {
    std::size_t stop = 1;
    while (stop < opening.size() && !isXMLSpace(opening[stop]) && opening[stop] != '/'
           && opening[stop] != '>')
        ++stop;
    return opening.size() > 1 ? opening.substr(1, stop - 1) : std::string_view();
}

namespace {

char *append(char *out, const char *bytes, std::size_t length) noexcept {
    // An empty text may have no storage at all, and memcpy must not see a null pointer.
    if (length > 0)
        std::memcpy(out, bytes, length);
    return out + length;
}

} // namespace

char *writeChildren(const PieceNode &node, char *out) noexcept {
    if (const std::optional<std::string_view> unread = node.unreadContent())
        return append(out, unread->data(), unread->size());
    const char *source = reinterpret_cast<const char *>(node.source.data());
    node.children().forEach([&](const ChildEntry &entry) {
        out = entry.node ? writeNode(*entry.node, out)
                         : append(out, source + entry.offset, entry.length);
    });
    return out;
}

char *writeNode(const PieceNode &node, char *out) noexcept {
    const std::string_view opening = node.opening.view();
    out = writeChildren(node, append(out, opening.data(), opening.size()));
    const std::string_view closing = node.closing.view();
    return append(out, closing.data(), closing.size());
}

namespace {

// Collects written text into runs of adjacent bytes for visitWrittenRuns.
class RunJoiner {
public:
    explicit RunJoiner(const std::function<void(std::string_view)> &visit) : m_visit(visit) {}

    void add(const char *bytes, std::size_t length) {
        if (length == 0)
            return;
        if (m_length > 0 && m_start + m_length == bytes) {
            m_length += length;
            return;
        }
        flush();
        m_start = bytes;
        m_length = length;
    }
    void add(std::string_view text) { add(text.data(), text.size()); }

    void addNode(const PieceNode &node) {
        add(node.opening.view());
        if (const std::optional<std::string_view> unread = node.unreadContent()) {
            add(*unread);
        } else {
            const char *source = reinterpret_cast<const char *>(node.source.data());
            node.children().forEach([&](const ChildEntry &entry) {
                if (entry.node)
                    addNode(*entry.node);
                else
                    add(source + entry.offset, entry.length);
            });
        }
        add(node.closing.view());
    }

    void flush() {
        if (m_length > 0)
            m_visit(std::string_view(m_start, m_length));
        m_length = 0;
    }

private:
    const std::function<void(std::string_view)> &m_visit;
    const char *m_start = nullptr;
    std::size_t m_length = 0;
};

} // namespace

void visitWrittenRuns(const PieceNode &node, const std::function<void(std::string_view)> &visit) {
    RunJoiner joiner(visit);
    joiner.addNode(node);
    joiner.flush();
}

} // namespace excelengine::detail
