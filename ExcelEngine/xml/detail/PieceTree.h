#pragma once

#include "ExcelEngine/xml/ChildKeying.h"
#include "ZedarIdev/support/BlockPool.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/RcPtr.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The storage behind XMLPiece. A parsed part keeps its source bytes once; small unedited
/// elements and raw pieces are stored in their parent's child list as byte ranges of that
/// source (no object of their own), larger elements and everything an edit made are nodes.
/// Child lists are persistent B+trees of shared chunks, so copies share everything and an edit
/// clones only the chunks on its path. Every chunk knows the written length of its span.
namespace excelengine::detail {

struct PieceNode;

/// The text of a node field: a range of the node's source, or text of its own after an edit.
/// Text of its own up to `InlineCapacity` bytes is kept in the object itself, so that an edited
/// start tag of usual length costs no allocation; longer text is kept in a block that copies
/// share.
template <std::size_t InlineCapacity>
class BasicPieceText {
public:
    static constexpr std::size_t inlineCapacity = InlineCapacity;

    BasicPieceText() noexcept = default;
    BasicPieceText(const BasicPieceText &other) noexcept { copyFrom(other); }
    BasicPieceText(BasicPieceText &&other) noexcept { takeFrom(other); }
    BasicPieceText &operator=(const BasicPieceText &other) noexcept {
        if (this != &other) {
            release();
            copyFrom(other);
        }
        return *this;
    }
    BasicPieceText &operator=(BasicPieceText &&other) noexcept {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    ~BasicPieceText() { release(); }

    static BasicPieceText inSource(const char *data, std::size_t size) noexcept {
        BasicPieceText text;
        text.m_data = data;
        text.m_size = size;
        return text;
    }
    static BasicPieceText owned(std::string_view value);

    std::string_view view() const noexcept { return {m_data, m_size}; }
    std::size_t size() const noexcept { return m_size; }

private:
    enum class Storage : std::uint8_t { source, inlined, block };
    // A shared block: its count of texts, then the text.
    struct Block {
        std::atomic<std::uint32_t> references;
    };

    Block *block() const noexcept {
        return reinterpret_cast<Block *>(const_cast<char *>(m_data) - sizeof(Block));
    }
    void copyFrom(const BasicPieceText &other) noexcept;
    // A copy that takes over a shared block's count, leaving `other` empty.
    void takeFrom(BasicPieceText &other) noexcept;
    void release() noexcept;

    const char *m_data = nullptr;
    std::size_t m_size = 0;
    Storage m_storage = Storage::source;
    char m_inline[inlineCapacity];
};
/// Start tags and raw text: room for the start tag of a usual cell or row.
using PieceText = BasicPieceText<47>;
/// Tags and end tags.
using TagText = BasicPieceText<15>;
static_assert(sizeof(PieceText) == 64 && sizeof(TagText) == 32, "a node holds three texts");

/// One child: a node, or (node null) a range of the owning node's source. A source range with
/// `openingLength` 0 is a raw piece; otherwise it is an element whose start tag is the first
/// `openingLength` bytes and whose end tag is the last `closingLength` bytes.
struct ChildEntry {
    zedaridev::RcPtr<PieceNode> node;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t openingLength = 0;
    std::uint32_t closingLength = 0;
    /// The key `childKeying` reads from the element; 0 for others.
    std::uint32_t key = 0;
    /// `ChildKeyFlag` bits of the entry.
    std::uint8_t keyFlags = 0;
    /// For a source range of an element: the parse found its keyed children in strictly
    /// ascending order, as `PieceNode::keysInStrictOrder` says. A node keeps what it knows
    /// itself.
    bool orderedKeys = false;

    inline std::uint64_t writtenLength() const noexcept;
};

/// A chunk of a child list: a leaf of entries or an inner node of chunks, with the count,
/// written length and key bounds of everything below it.
///
/// Chunks, their arrays and nodes come from the size pools of `allocatePooled`: an edit of many
/// rows makes and an older document drops hundreds of thousands of them at a time.
struct Chunk : zedaridev::RefCounted, zedaridev::PooledObject {
    /// An inner chunk's link to a chunk below it, with a copy of that chunk's count and key
    /// bounds, so that a search by index or by key reads one array per level and visits only
    /// the chunk it descends into. The copy is refreshed by `recompute`; changes that keep
    /// counts and keys (a new written length) leave it as it is.
    struct Link {
        zedaridev::RcPtr<Chunk> chunk;
        std::size_t count = 0;
        std::uint32_t minKey = UINT32_MAX;
        std::uint32_t maxKey = 0;
    };

    bool leaf = true;
    std::vector<ChildEntry, zedaridev::PooledAllocator<ChildEntry>> entries;
    std::vector<Link, zedaridev::PooledAllocator<Link>> chunks;
    std::size_t count = 0;
    std::uint64_t length = 0;
    std::uint32_t minKey = UINT32_MAX;
    std::uint32_t maxKey = 0;
    /// The `ChildKeyFlag` bits of all entries below, or-ed.
    std::uint8_t keyFlags = 0;
    /// The non-zero keys below never decrease in list order.
    bool keysAscend = true;

    /// Sums up the entries or the chunks below again, and refreshes the links' copies.
    void recompute() noexcept;
};

/// A persistent list of child entries. Copies share all chunks; a change clones the chunks on
/// its path that are shared and changes unshared ones in place.
class ChildList {
public:
    static ChildList build(std::span<ChildEntry> entries);

    std::size_t size() const noexcept { return m_root ? m_root->count : 0; }
    std::uint64_t length() const noexcept { return m_root ? m_root->length : 0; }
    const ChildEntry &at(std::size_t index) const noexcept;

    void set(std::size_t index, ChildEntry entry);
    /// `set` of each entry at its index (ascending, each once), in one pass down the chunks
    /// that hold them, so that replacing a run of entries costs a step each rather than a
    /// descent. The entries are moved from.
    void setMany(std::span<std::pair<std::size_t, ChildEntry>> entries);
    /// Moves the node out of the entry at `index` when every chunk on the way to it belongs to
    /// this list alone, leaving an empty source range (length 0, which no parsed piece has, and
    /// the node's key) in its place until `set` puts a piece back; null for a source range or a
    /// shared path. An edit of a child held by this list alone then changes it without copying
    /// it.
    zedaridev::RcPtr<PieceNode> takeUnshared(std::size_t index);
    void insert(std::size_t index, ChildEntry entry);
    void erase(std::size_t index);

    /// The `ChildKeyFlag` bits of all entries, or-ed.
    std::uint8_t keyFlags() const noexcept { return m_root ? m_root->keyFlags : 0; }
    /// True when the non-zero keys never decrease in list order.
    bool keysAscend() const noexcept { return m_root ? m_root->keysAscend : true; }

    /// Index of the first entry with the key, found through the key bounds of the chunks.
    std::optional<std::size_t> find(std::uint32_t key) const;
    /// Index of the first keyed entry whose key is at least `key`, or the size when none is;
    /// meaningful when the keyed entries are in ascending order.
    std::size_t lowerBound(std::uint32_t key) const;

    template <typename F>
    void forEach(F &&visit) const {
        if (m_root)
            visitChunk(*m_root, visit);
    }

    /// Calls `visit(index, entry)` for each entry from `first` on, in order, until it returns
    /// false. Chunks before `first` are passed over by their counts, so a walk of k entries
    /// costs one descent and k steps rather than a descent per entry.
    template <typename F>
    void forEachFrom(std::size_t first, F &&visit) const {
        if (m_root && first < size()) {
            std::size_t index = first;
            (void)visitChunkFrom(*m_root, first, index, visit);
        }
    }

    /// Calls `visit(index, entry)` for each entry from `first` on whose key is at least
    /// `least`, in order, until it returns 0; otherwise it returns the least key it wants
    /// next. The other entries are passed without a call, and a chunk whose keys are all
    /// smaller by its count, so the keyed entries must ascend: a walk to keys far apart then
    /// costs about a search for each, and one to keys close together a step per entry.
    template <typename F>
    void forEachKeyedFrom(std::size_t first, std::uint32_t least, F &&visit) const {
        if (m_root && first < size() && least > 0) {
            std::size_t index = first;
            (void)visitKeyedFrom(*m_root, first, index, least, visit);
        }
    }

private:
    // Visits the entries of `chunk` after the first `skip`; false once `visit` asked to stop.
    template <typename F>
    static bool visitChunkFrom(const Chunk &chunk, std::size_t skip, std::size_t &index, F &visit) {
        if (chunk.leaf) {
            for (std::size_t i = skip; i < chunk.entries.size(); ++i)
                if (!visit(index++, chunk.entries[i]))
                    return false;
            return true;
        }
        for (const Chunk::Link &link : chunk.chunks) {
            if (skip >= link.count) {
                skip -= link.count;
                continue;
            }
            if (!visitChunkFrom(*link.chunk, skip, index, visit))
                return false;
            skip = 0;
        }
        return true;
    }

    // forEachKeyedFrom over the entries of `chunk` after the first `skip`; false once `visit`
    // asked to stop.
    template <typename F>
    static bool visitKeyedFrom(const Chunk &chunk, std::size_t skip, std::size_t &index,
                               std::uint32_t &least, F &visit) {
        if (chunk.leaf) {
            for (std::size_t i = skip; i < chunk.entries.size(); ++i, ++index) {
                if (chunk.entries[i].key < least)
                    continue;
                least = visit(index, chunk.entries[i]);
                if (least == 0)
                    return false;
            }
            return true;
        }
        for (const Chunk::Link &link : chunk.chunks) {
            if (skip >= link.count) {
                skip -= link.count;
                continue;
            }
            if (link.maxKey < least) {
                index += link.count - skip;
            } else if (!visitKeyedFrom(*link.chunk, skip, index, least, visit)) {
                return false;
            }
            skip = 0;
        }
        return true;
    }

    template <typename F>
    static void visitChunk(const Chunk &chunk, F &visit) {
        if (chunk.leaf) {
            for (const ChildEntry &entry : chunk.entries)
                visit(entry);
            return;
        }
        for (const Chunk::Link &link : chunk.chunks)
            visitChunk(*link.chunk, visit);
    }

    zedaridev::RcPtr<Chunk> m_root;
};

/// A piece with storage of its own. `source` is the parsed part the node's ranges and its
/// child list's ranges point into (empty for built pieces).
///
/// The content of a node made from a source range may stay unread: it is then written as that
/// range, and parsed into a child list only when the children are first asked for, so an edit
/// of an element's start tag never parses what the element holds. A shared node parses its
/// content at most once, whichever thread asks first.
struct PieceNode : zedaridev::RefCounted, zedaridev::PooledObject {
    PieceNode() = default;
    /// The node over `source`, a written element (start tag, content, end tag) whose start
    /// tag is the first `openingSize` bytes and end tag the last `closingSize`, with the tag
    /// `tagName` and its content unread, as `setUnreadContent` leaves it: the texts are ranges
    /// of the source, but for a tag that the start tag does not spell.
    PieceNode(zedaridev::ByteBuffer source, std::string_view tagName, std::size_t openingSize,
              std::size_t closingSize);
    /// A copy; content unread in `other` is unread in the copy unless `other` has parsed it.
    PieceNode(const PieceNode &other);
    PieceNode &operator=(const PieceNode &) = delete;
    ~PieceNode();

    zedaridev::ByteBuffer source;
    TagText tag;
    PieceText opening;
    TagText closing;
    /// True while the node is an unchanged copy of the source range [originOffset, +length),
    /// so storing it back needs no change of the list it came from.
    bool pristine = false;
    /// True while the node's written text is known to parse as one element: it was checked
    /// when the node was made, and a change clears it. Writing it into a larger text then
    /// needs no check of its own, as a pristine node's does not.
    bool checked = false;
    std::uint32_t originOffset = 0;
    /// While the content is unread: its keyed children are known to be in strictly ascending
    /// order (see `keysInStrictOrder`). Set by whoever made the content; new unread content
    /// clears it.
    bool orderedKeys = false;
    /// How the child list keys its children (see `ChildKeying`); none for a node built
    /// without one, until it is stored into a keyed list.
    const ChildKeying *keying = nullptr;

    /// True when the keyed children are known to be in order: every key is exact and the keys
    /// never decrease in child order (an element of a keyed kind without its key attribute
    /// counts for nothing). From `orderedKeys` while the content is unread, else from the keys
    /// of the child list. A walk for the children of some keys may then stop at the first child
    /// past them.
    bool keysInOrder() const noexcept;
    /// `keysInOrder` with no key repeated, so that a walk for the children of some keys may
    /// stop right after the child of the last of them. Known only while the content is unread;
    /// false otherwise, which is always safe.
    bool keysInStrictOrder() const noexcept { return m_unread && orderedKeys; }

    /// The children, parsed first when the content is unread.
    const ChildList &children() const;
    /// The children for a change, parsed first when the content is unread; only for a node
    /// that one owner holds.
    ChildList &mutableChildren();
    void setChildren(ChildList children);
    /// Leaves the content unread: it is the source bytes [begin, end), already validated.
    void setUnreadContent(std::uint32_t begin, std::uint32_t end) noexcept;
    /// The unread content as a range of the source; none once the children are a list.
    std::optional<std::string_view> unreadContent() const noexcept;

    /// Written bytes of the children, known without parsing unread content.
    std::uint64_t contentLength() const noexcept {
        return m_unread ? m_unreadEnd - m_unreadBegin : m_children.length();
    }
    std::uint64_t length() const noexcept {
        return opening.size() + contentLength() + closing.size();
    }

private:
    ChildList m_children;
    // The list parsed from unread content, published once for every thread (the first one
    // made wins; a thread that lost the race drops its own).
    mutable std::atomic<const ChildList *> m_parsed{nullptr};
    bool m_unread = false;
    std::uint32_t m_unreadBegin = 0;
    std::uint32_t m_unreadEnd = 0;
};

inline std::uint64_t ChildEntry::writtenLength() const noexcept {
    return node ? node->length() : length;
}

/// What `PieceNode::keysInOrder` says of the entry's element, for a node or a source range.
inline bool keysInOrder(const ChildEntry &entry) noexcept {
    return entry.node ? entry.node->keysInOrder() : entry.orderedKeys;
}

/// What `PieceNode::keysInStrictOrder` says of the entry's element, for a node or a source
/// range.
inline bool keysInStrictOrder(const ChildEntry &entry) noexcept {
    return entry.node ? entry.node->keysInStrictOrder() : entry.orderedKeys;
}

/// Parses bytes [begin, end) of `source` into the entries of one level, validating every
/// nested level on the way. Throws ExcelError (invalidPackage) with the parse sentences.
/// `keying` keys the entries and is kept for the levels parsed from them later.
std::vector<ChildEntry> parsePieces(const zedaridev::ByteBuffer &source, std::size_t begin,
                                    std::size_t end, bool allowsDoctype, const ChildKeying *keying);

/// Parses bytes [begin, end) of `source` as an element's content (processing instructions and
/// declarations allowed, as in unread content), keyed by `keying`; none when they are not
/// well-formed.
std::optional<ChildList> tryParseContent(const zedaridev::ByteBuffer &source, std::size_t begin,
                                         std::size_t end, const ChildKeying *keying);

/// True when bytes [begin, end) of `source` are well-formed element content (processing
/// instructions and declarations allowed, as in unread content).
bool isWellFormedContent(const zedaridev::ByteBuffer &source, std::size_t begin, std::size_t end);

/// True when bytes [begin, end) of `source` are one well-formed element whose start tag is
/// the first `openingLength` bytes and whose end tag the last `closingLength` bytes, so that
/// what lies between them is well-formed content as well.
bool isWellFormedElement(const zedaridev::ByteBuffer &source, std::size_t begin, std::size_t end,
                         std::size_t openingLength, std::size_t closingLength);

/// True when the children of `node`, written into `written` from `contentBegin` on, are
/// well-formed content, found without parsing what is known to be so already. False may also
/// mean that only the whole content, parsed at once, would tell.
bool writtenContentIsWellFormed(const PieceNode &node, const zedaridev::ByteBuffer &written,
                                std::size_t contentBegin);

/// The node of a source-range entry, its content left unread, keyed by `keying` (its owner's).
zedaridev::RcPtr<PieceNode> materialize(const zedaridev::ByteBuffer &source,
                                        const ChildEntry &entry, const ChildKeying *keying);

/// End of the markup that starts with "<" at `start` in `text`: past "-->" for a comment, past
/// "]]>" for a CDATA section, else just after the first ">" outside quotes, as the parse ends
/// it; `text.size()` when there is none.
std::size_t markupEnd(std::string_view text, std::size_t start) noexcept;

/// Calls `visit(opening)` with the start tag of each element at the top level of `content`, in
/// order, until it returns false. The content must be well-formed, as content that passed the
/// parse or was written from pieces that did: nested elements are then told apart by counting
/// start and end tags, and no piece or list is made.
template <typename Visit>
void forEachTopLevelStartTag(std::string_view content, Visit &&visit) {
    const char *const p = content.data();
    const std::size_t end = content.size();
    std::size_t depth = 0;
    std::size_t pos = 0;
    while (pos < end) {
        // Tags mostly follow one another, so the search for the next one comes second.
        if (p[pos] != '<') {
            const void *next = std::memchr(p + pos, '<', end - pos);
            if (!next)
                return;
            pos = static_cast<std::size_t>(static_cast<const char *>(next) - p);
        }
        const char second = pos + 1 < end ? p[pos + 1] : '\0';
        if (second == '/') {
            // An end tag of well-formed content holds no quote: it ends at its first ">".
            std::size_t stop = pos + 2;
            while (stop < end && p[stop] != '>')
                ++stop;
            pos = stop < end ? stop + 1 : end;
            --depth;
            continue;
        }
        const std::size_t stop = markupEnd(content, pos);
        if (second != '!' && second != '?') {
            if (depth == 0 && !visit(content.substr(pos, stop - pos)))
                return;
            if (stop - pos < 2 || p[stop - 2] != '/')
                ++depth;
        }
        pos = stop;
    }
}

/// Tag of a start tag: the bytes after "<" up to whitespace, "/" or ">".
std::string_view startTagName(std::string_view opening) noexcept;

/// The key and key flags of a child with this tag and start tag, as `keying` reads them; none
/// without a keying.
inline ChildKey childKey(const ChildKeying *keying, std::string_view tag,
                         std::string_view opening) noexcept {
    return keying && keying->key ? keying->key(tag, opening) : ChildKey{};
}

/// Makes `keying` the keying of `node`, which has none and one owner, and of the nodes below
/// it that have none: the keys of their child lists are read again with it.
void adoptKeying(PieceNode &node, const ChildKeying *keying);

/// Writes the node and everything below it at `out`, which has room for `length()` bytes;
/// returns the end of what was written.
char *writeNode(const PieceNode &node, char *out) noexcept;
/// Writes only the node's children, the same way.
char *writeChildren(const PieceNode &node, char *out) noexcept;

/// Hands `visit` the text `writeNode` would write, in order, as runs: text that lies right after
/// the previous run in memory joins it, so an unedited stretch of the source comes as one run
/// however many pieces it holds. Nothing is copied. Empty text makes no call.
void visitWrittenRuns(const PieceNode &node, const std::function<void(std::string_view)> &visit);

} // namespace excelengine::detail
