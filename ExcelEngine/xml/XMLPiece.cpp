#include "ExcelEngine/xml/XMLPiece.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ExcelEngine/xml/detail/PieceTree.h"
#include "ZedarIdev/support/BlockPool.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring> // memchr, memcmp, memcpy
#include <memory>
#include <utility>

namespace excelengine {

using detail::ChildEntry;
using detail::PieceNode;
using detail::PieceText;
using detail::TagText;
using zedaridev::RcPtr;

namespace {

bool isWhitespace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An ASCII XML name: a letter, "_" or ":" first, then letters, digits, "_", ":", "-" or ".".
bool isPlainName(std::string_view name) noexcept {
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    };
    if (name.empty() || !letter(name.front()))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

// The attribute scanner over a start tag: calls `step(name, whole, value)` per attribute until
// it returns true.
template <typename Step>
void scan(std::string_view opening, Step &&step) {
    if (opening.empty() || opening.front() != '<')
        return;
    const std::size_t n = opening.size();
    std::size_t pos = 1;
    while (pos < n && !isWhitespace(opening[pos]) && opening[pos] != '>' && opening[pos] != '/')
        ++pos;
    while (pos < n && isWhitespace(opening[pos])) {
        while (pos < n && isWhitespace(opening[pos]))
            ++pos;
        const std::size_t start = pos - 1;
        const std::size_t nameBegin = pos;
        while (pos < n && !isWhitespace(opening[pos]) && opening[pos] != '='
               && opening[pos] != '>' && opening[pos] != '/')
            ++pos;
        if (pos == nameBegin)
            return;
        const std::string_view name = opening.substr(nameBegin, pos - nameBegin);
        while (pos < n && isWhitespace(opening[pos]))
            ++pos;
        if (pos >= n || opening[pos] != '=')
            return;
        ++pos;
        while (pos < n && isWhitespace(opening[pos]))
            ++pos;
        if (pos >= n || (opening[pos] != '"' && opening[pos] != '\''))
            return;
        const char quote = opening[pos];
        const std::size_t valueBegin = pos + 1;
        const std::size_t close = opening.find(quote, valueBegin);
        if (close == std::string_view::npos)
            return;
        if (step(name, ByteRange{start, close + 1}, ByteRange{valueBegin, close}))
            return;
        pos = close + 1;
    }
}

std::string attributeText(std::string_view name, std::string_view value) {
    std::string text;
    text.reserve(name.size() + value.size() + 4);
    text += ' ';
    text += name;
    text += "=\"";
    text += PreservingXML::escapeText(value);
    text += '"';
    return text;
}

// True for a raw piece of character data that a parse would give back as one piece: not
// empty, no markup, and short enough for a source range.
bool isPlainText(const XMLPiece &piece) {
    const std::string_view text = piece.opening();
    return piece.tag().empty() && piece.closing().empty() && piece.childCount() == 0
           && !text.empty() && text.size() < UINT32_MAX / 2
           && text.find('<') == std::string_view::npos;
}

// True when `needle` (not empty) occurs in `text`. The texts searched are short elements before
// and after a part's large one, and a search per edit passes over them: a scan for the first
// byte costs less than memmem's set-up on such lengths.
bool holdsBytes(std::string_view text, std::string_view needle) noexcept {
    const char first = needle.front();
    std::size_t at = 0;
    while (text.size() - at >= needle.size()) {
        const std::size_t starts = text.size() - at - needle.size() + 1;
        const void *found = std::memchr(text.data() + at, first, starts);
        if (!found)
            return false;
        at = static_cast<std::size_t>(static_cast<const char *>(found) - text.data());
        if (std::memcmp(text.data() + at + 1, needle.data() + 1, needle.size() - 1) == 0)
            return true;
        ++at;
    }
    return false;
}

// True when the written range may hold an element of that local name (its bytes occur in it),
// so a search can skip ranges that cannot.
bool mayHold(const PieceNode &owner, const ChildEntry &entry, std::string_view localName) {
    if (entry.node || localName.empty())
        return true;
    if (entry.openingLength == 0)
        return false;
    return holdsBytes(
        std::string_view(reinterpret_cast<const char *>(owner.source.data()) + entry.offset,
                         entry.length),
        localName);
}

// A buffer of `size` bytes in one block with its count, and where to write into it. The
// written text of a built or compacted element stays with the tree as long as it does, and an
// edit of many children makes one per child: the block comes from the size pools, as the nodes do,
// rather than from a general heap that the trees dropped before have cut into pieces.
std::pair<zedaridev::ByteBuffer, char *> writableBuffer(std::size_t size) {
    std::shared_ptr<char[]> written =
        std::allocate_shared_for_overwrite<char[]>(zedaridev::PooledAllocator<char>(), size);
    char *bytes = written.get();
    return {zedaridev::ByteBuffer(std::move(written), reinterpret_cast<const std::uint8_t *>(bytes),
                                  size),
            bytes};
}

// Room for the text of a child that a walk over many children rewrites: children are cut one
// after another from blocks that they share, so a rewritten child costs no allocation of its
// own and the children of one edit lie together, in the order the next edit reads them. A
// block lives as long as a child cut from it. Each thread cuts from a block of its own and
// never writes bytes it has handed out, so children read on other threads are never written.
// Children larger than an eighth of a block, and every child in AddressSanitizer builds (so
// that it sees each one), get a buffer of their own.
std::pair<zedaridev::ByteBuffer, char *> rewrittenChildBuffer(std::size_t size) {
    constexpr std::size_t blockSize = 64 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool shared = false;
#else
    constexpr bool shared = true;
#endif
    if (!shared || size > blockSize / 8)
        return writableBuffer(size);
    thread_local std::shared_ptr<char[]> block;
    thread_local std::size_t used = blockSize;
    if (blockSize - used < size) {
        block = std::make_shared_for_overwrite<char[]>(blockSize);
        used = 0;
    }
    char *bytes = block.get() + used;
    used += size;
    return {zedaridev::ByteBuffer(block, reinterpret_cast<const std::uint8_t *>(bytes), size),
            bytes};
}

// The indexes of `positions` in ascending order of position; pieces for one position keep
// their order.
std::vector<std::size_t> orderByPosition(std::span<const std::size_t> positions) {
    std::vector<std::size_t> order(positions.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return positions[a] < positions[b]; });
    return order;
}

// Writes an element's new text into a buffer of its counted size: text copied as it lies, and
// nodes, each one that no parse has seen yet checked as soon as it is written; the first one
// that is not well-formed content spares the checks of the others.
class CheckedWriter {
public:
    explicit CheckedWriter(std::size_t size)
        : m_buffer(writableBuffer(size)), m_begin(m_buffer.second), m_out(m_begin) {}

    void put(std::string_view text) {
        if (!text.empty())
            std::memcpy(m_out, text.data(), text.size());
        m_out += text.size();
    }
    void putNode(const detail::PieceNode &node) {
        const auto start = written();
        m_out = detail::writeNode(node, m_out);
        if (!node.pristine && !node.checked && m_wellFormed)
            m_wellFormed = detail::isWellFormedContent(m_buffer.first, start, written());
    }
    void putPiece(const detail::PieceNode *node) {
        if (node)
            putNode(*node);
    }
    std::size_t written() const noexcept { return static_cast<std::size_t>(m_out - m_begin); }
    bool wellFormed() const noexcept { return m_wellFormed; }
    zedaridev::ByteBuffer take() { return std::move(m_buffer.first); }

private:
    std::pair<zedaridev::ByteBuffer, char *> m_buffer;
    char *m_begin;
    char *m_out;
    bool m_wellFormed = true;
};

} // namespace

XMLPiece::XMLPiece() = default;
XMLPiece::~XMLPiece() = default;
XMLPiece::XMLPiece(const XMLPiece &other) = default;
XMLPiece::XMLPiece(XMLPiece &&other) noexcept = default;
XMLPiece &XMLPiece::operator=(const XMLPiece &other) = default;
XMLPiece &XMLPiece::operator=(XMLPiece &&other) noexcept = default;
XMLPiece::XMLPiece(RcPtr<PieceNode> node) noexcept : m_node(std::move(node)) {}

XMLPiece::XMLPiece(std::string_view tag, const std::map<std::string, std::string> &attributes,
                   std::vector<XMLPiece> children)
    : m_node(RcPtr<PieceNode>::make()) {
    std::string opening = "<";
    opening += tag;
    for (const auto &[name, value] : attributes)
        opening += attributeText(name, value);
    opening += '>';
    if (children.size() == 1 && isPlainText(children.front())) {
        // An element around one run of character data (a cell's value, formula or text) is
        // kept as its written text, as a parsed element is: one node and one buffer, where
        // a node per piece and a child list would cost four blocks. The run holds no "<", so
        // it reads back as the one piece it was.
        const std::string_view text = children.front().opening();
        const std::size_t size = opening.size() + text.size() + tag.size() + 3;
        auto [source, bytes] = writableBuffer(size);
        char *out = bytes;
        const auto put = [&](std::string_view part) {
            std::memcpy(out, part.data(), part.size());
            out += part.size();
        };
        put(opening);
        put(text);
        put("</");
        put(tag);
        put(">");
        m_node->source = std::move(source);
        const std::size_t contentEnd = opening.size() + text.size();
        m_node->tag = TagText::inSource(bytes + 1, tag.size());
        m_node->opening = PieceText::inSource(bytes, opening.size());
        m_node->closing = TagText::inSource(bytes + contentEnd, size - contentEnd);
        m_node->setUnreadContent(static_cast<std::uint32_t>(opening.size()),
                                 static_cast<std::uint32_t>(contentEnd));
        return;
    }
    m_node->tag = TagText::owned(tag);
    m_node->opening = PieceText::owned(opening);
    m_node->closing = TagText::owned("</" + std::string(tag) + ">");
    setChildren(std::move(children));
}

XMLPiece XMLPiece::withAttribute(std::string_view tag, std::string_view name,
                                 std::string_view value) {
    std::string escaped;
    const std::string_view written =
        PreservingXML::needsEscaping(value) ? (escaped = PreservingXML::escapeText(value)) : value;
    // Put together on the stack when it fits, as an edited start tag is.
    const std::size_t openingSize = tag.size() + name.size() + written.size() + 6;
    const std::size_t closingSize = tag.size() + 3;
    char local[256];
    std::string large;
    char *const start = openingSize + closingSize <= sizeof local
                            ? local
                            : (large.resize(openingSize + closingSize), large.data());
    char *out = start;
    const auto put = [&](std::string_view part) {
        if (!part.empty())
            std::memcpy(out, part.data(), part.size());
        out += part.size();
    };
    put("<");
    put(tag);
    put(" ");
    put(name);
    put("=\"");
    put(written);
    put("\">");
    put("</");
    put(tag);
    put(">");
    XMLPiece piece(RcPtr<PieceNode>::make());
    piece.m_node->tag = TagText::owned(tag);
    piece.m_node->opening = PieceText::owned(std::string_view(start, openingSize));
    piece.m_node->closing = TagText::owned(std::string_view(start + openingSize, closingSize));
    return piece;
}

XMLPiece XMLPiece::raw(std::string text) {
    XMLPiece piece;
    piece.mutableNode().opening = PieceText::owned(text);
    return piece;
}

std::string_view XMLPiece::tag() const noexcept {
    return m_node ? m_node->tag.view() : std::string_view();
}
std::string_view XMLPiece::opening() const noexcept {
    return m_node ? m_node->opening.view() : std::string_view();
}
std::string_view XMLPiece::closing() const noexcept {
    return m_node ? m_node->closing.view() : std::string_view();
}

void XMLPiece::setOpening(std::string text) {
    mutableNode().opening = PieceText::owned(text);
}
void XMLPiece::setClosing(std::string text) {
    mutableNode().closing = TagText::owned(text);
}

std::string_view XMLPiece::localNameOf(std::string_view tag) noexcept {
    // Tags are short: a plain loop costs less than a library search's set-up.
    for (std::size_t i = 0; i < tag.size(); ++i)
        if (tag[i] == ':')
            return tag.substr(i + 1);
    return tag;
}

PieceNode &XMLPiece::mutableNode() {
    if (!m_node)
        m_node = RcPtr<PieceNode>::make();
    else if (!m_node.isUnique())
        m_node = RcPtr<PieceNode>::make(*m_node);
    m_node->pristine = false;
    m_node->checked = false;
    return *m_node;
}

std::size_t XMLPiece::childCount() const noexcept {
    return m_node ? m_node->children().size() : 0;
}

namespace {

// The start tag of a child entry of `owner` (the whole text of a raw piece).
std::string_view openingOfEntry(const PieceNode &owner, const ChildEntry &entry) noexcept {
    if (entry.node)
        return entry.node->opening.view();
    const char *source = reinterpret_cast<const char *>(owner.source.data()) + entry.offset;
    return {source, entry.openingLength == 0 ? entry.length : entry.openingLength};
}

} // namespace

XMLPiece XMLPiece::child(std::size_t index) const {
    assert(index < childCount() && "child index past the end");
    return ChildView(*this, m_node->children().at(index), index).piece();
}

std::uint32_t XMLPiece::ChildView::key() const noexcept {
    return m_entry.key;
}

bool XMLPiece::ChildView::keysInOrder() const noexcept {
    return detail::keysInOrder(m_entry);
}

bool XMLPiece::ChildView::keysInStrictOrder() const noexcept {
    return detail::keysInStrictOrder(m_entry);
}

std::string_view XMLPiece::ChildView::opening() const noexcept {
    return openingOfEntry(*m_parent.m_node, m_entry);
}

XMLPiece XMLPiece::ChildView::piece() const {
    if (m_entry.node)
        return XMLPiece(m_entry.node);
    return XMLPiece(detail::materialize(m_parent.m_node->source, m_entry, m_parent.m_node->keying));
}

void XMLPiece::ChildView::forEachChildStartTag(
    const std::function<bool(std::string_view)> &visit) const {
    std::optional<std::string_view> content;
    if (const PieceNode *node = m_entry.node.get()) {
        content = node->unreadContent();
        if (!content) {
            node->children().forEachFrom(0, [&](std::size_t, const ChildEntry &entry) {
                const bool element = entry.node ? !entry.node->tag.view().empty()
                                                : entry.openingLength > 0;
                return !element || visit(openingOfEntry(*node, entry));
            });
            return;
        }
    } else if (m_entry.closingLength > 0) {
        // A source range with an end tag; raw pieces and empty elements hold no children.
        const char *source = reinterpret_cast<const char *>(m_parent.m_node->source.data());
        content = std::string_view(source + m_entry.offset + m_entry.openingLength,
                                   m_entry.length - m_entry.openingLength - m_entry.closingLength);
    }
    if (content)
        detail::forEachTopLevelStartTag(*content, visit);
}

void XMLPiece::forEachChildFrom(std::size_t first,
                                const std::function<bool(const ChildView &)> &visit) const {
    if (!m_node)
        return;
    m_node->children().forEachFrom(first, [&](std::size_t index, const ChildEntry &entry) {
        return visit(ChildView(*this, entry, index));
    });
}

void XMLPiece::forEachKeyedChildFrom(
    std::size_t first, std::uint32_t least,
    const std::function<std::uint32_t(const ChildView &)> &visit) const {
    if (!m_node)
        return;
    // The children an edit writes lie apart in a large part's source, so reading each would
    // wait on memory. The text of the child likely wanted next, as far past this one as this one
    // lies past the one visited before, is asked for while this one is written.
    const char *const source = reinterpret_cast<const char *>(m_node->source.data());
    const std::size_t sourceSize = m_node->source.size();
    std::size_t previous = 0;
    m_node->children().forEachKeyedFrom(
        first, least, [&](std::size_t index, const ChildEntry &entry) {
            if (!entry.node) {
                constexpr std::size_t line = 64;
                const std::size_t length = std::min<std::size_t>(entry.length, 8 * line);
                const std::size_t next = 2 * std::size_t{entry.offset} - previous;
                if (previous > 0 && previous < entry.offset && next + length <= sourceSize)
                    for (std::size_t at = 0; at < length; at += line)
                        __builtin_prefetch(source + next + at);
                previous = entry.offset;
            }
            return visit(ChildView(*this, entry, index));
        });
}

std::vector<XMLPiece> XMLPiece::children() const {
    std::vector<XMLPiece> result;
    result.reserve(childCount());
    for (std::size_t i = 0; i < childCount(); ++i)
        result.push_back(child(i));
    return result;
}

ChildEntry XMLPiece::entryFor(XMLPiece piece) const {
    ChildEntry entry;
    if (!piece.m_node)
        piece.m_node = RcPtr<PieceNode>::make();
    const ChildKeying *keying = m_node ? m_node->keying : nullptr;
    const PieceNode &node = *piece.m_node;
    const ChildKey key = detail::childKey(keying, node.tag.view(), node.opening.view());
    entry.key = key.key;
    entry.keyFlags = key.flags;
    if (node.pristine && m_node && node.source.identity(m_node->source)) {
        // An unchanged copy of a range of this piece's own source goes back as that range.
        entry.offset = node.originOffset;
        entry.length = static_cast<std::uint32_t>(node.length());
        entry.orderedKeys = node.keysInStrictOrder();
        if (!node.tag.view().empty() || node.closing.size() > 0) {
            entry.openingLength = static_cast<std::uint32_t>(node.opening.size());
            entry.closingLength = static_cast<std::uint32_t>(node.closing.size());
        }
        return entry;
    }
    // A node built without a keying takes this list's, as it would have parsed with it.
    if (keying && !node.keying) {
        if (!piece.m_node.isUnique())
            piece.m_node = RcPtr<PieceNode>::make(node);
        detail::adoptKeying(*piece.m_node, keying);
    }
    entry.node = std::move(piece.m_node);
    return entry;
}

void XMLPiece::setChild(std::size_t index, XMLPiece piece) {
    assert(index < childCount() && "child index past the end");
    mutableNode();
    ChildEntry entry = entryFor(std::move(piece));
    m_node->mutableChildren().set(index, std::move(entry));
}

void XMLPiece::setChildrenAt(std::span<std::pair<std::size_t, XMLPiece>> replaced) {
    if (replaced.empty())
        return;
    mutableNode();
    std::vector<std::pair<std::size_t, ChildEntry>> entries;
    entries.reserve(replaced.size());
    for (auto &[index, piece] : replaced) {
        assert(index < childCount() && "child index past the end");
        assert((entries.empty() || entries.back().first < index) && "indexes ascending");
        entries.emplace_back(index, entryFor(std::move(piece)));
    }
    m_node->mutableChildren().setMany(entries);
}

void XMLPiece::insertChild(std::size_t index, XMLPiece piece) {
    assert(index <= childCount() && "child index past the end");
    mutableNode();
    ChildEntry entry = entryFor(std::move(piece));
    m_node->mutableChildren().insert(index, std::move(entry));
}

void XMLPiece::appendChild(XMLPiece piece) { insertChild(childCount(), std::move(piece)); }

void XMLPiece::removeChild(std::size_t index) {
    assert(index < childCount() && "child index past the end");
    mutableNode().mutableChildren().erase(index);
}

void XMLPiece::setChildren(std::vector<XMLPiece> pieces) {
    mutableNode();
    std::vector<ChildEntry> entries;
    entries.reserve(pieces.size());
    for (XMLPiece &piece : pieces)
        entries.push_back(entryFor(std::move(piece)));
    m_node->setChildren(detail::ChildList::build(entries));
}

void XMLPiece::storeBack(std::size_t index, XMLPiece &child, bool taken) {
    // A child taken out must go back, and its entry needs no look.
    if (!taken) {
        const ChildEntry &entry = m_node->children().at(index);
        // An entry of length 0 is one whose node an edit took out, and it must be put back.
        const bool emptied = !entry.node && entry.length == 0;
        if (!emptied
            && (entry.node ? entry.node == child.m_node
                           : (child.m_node && child.m_node->pristine
                              && child.m_node->originOffset == entry.offset)))
            return;
    }
    setChild(index, std::move(child));
}

XMLPiece XMLPiece::childForEdit(std::size_t index, bool &taken) {
    // A child that only this piece's own list holds is taken out rather than shared with it,
    // so that its edit changes it in place instead of copying it and its child list.
    taken = false;
    if (m_node && m_node.isUnique())
        if (RcPtr<PieceNode> node = m_node->mutableChildren().takeUnshared(index)) {
            taken = true;
            return XMLPiece(std::move(node));
        }
    return child(index);
}

void XMLPiece::editChild(std::size_t index, const Edit &edit) {
    bool taken = false;
    XMLPiece piece = childForEdit(index, taken);
    try {
        edit(piece);
    } catch (...) {
        storeBack(index, piece, taken);
        throw;
    }
    storeBack(index, piece, taken);
}

std::optional<std::size_t> XMLPiece::indexOfKeyedChild(std::uint32_t key) const {
    return m_node ? m_node->children().find(key) : std::nullopt;
}

std::size_t XMLPiece::keyedInsertionIndex(std::uint32_t key) const {
    return m_node ? m_node->children().lowerBound(key) : 0;
}

std::uint32_t XMLPiece::childKey(std::size_t index) const noexcept {
    assert(index < childCount() && "child index past the end");
    return m_node->children().at(index).key;
}

std::string_view XMLPiece::childOpening(std::size_t index) const noexcept {
    assert(index < childCount() && "child index past the end");
    return openingOfEntry(*m_node, m_node->children().at(index));
}

std::optional<std::string_view> XMLPiece::childSourceText(std::size_t index) const noexcept {
    assert(index < childCount() && "child index past the end");
    const ChildEntry &entry = m_node->children().at(index);
    // An entry of length 0 without a node is one an edit has taken out.
    if (entry.node || entry.length == 0)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char *>(m_node->source.data()) + entry.offset,
                            entry.length);
}

const ChildKeying *XMLPiece::childKeying() const noexcept {
    return m_node ? m_node->keying : nullptr;
}

void XMLPiece::useChildKeying(const ChildKeying &keying) {
    if (m_node && m_node->keying)
        return;
    // mutableNode would mark the piece changed; only the keys change here.
    if (!m_node)
        m_node = RcPtr<PieceNode>::make();
    else if (!m_node.isUnique())
        m_node = RcPtr<PieceNode>::make(*m_node);
    detail::adoptKeying(*m_node, &keying);
}

XMLPiece::KeyedChildren XMLPiece::keyedChildren() const noexcept {
    KeyedChildren summary;
    if (!m_node)
        return summary;
    const std::uint8_t flags = m_node->children().keyFlags();
    summary.firstKind = (flags & firstKind) != 0;
    summary.secondKind = (flags & secondKind) != 0;
    summary.inexact = (flags & inexactKey) != 0;
    summary.missing = (flags & missingKey) != 0;
    summary.ascending = m_node->children().keysAscend();
    return summary;
}

std::uint64_t XMLPiece::length() const noexcept { return m_node ? m_node->length() : 0; }

void XMLPiece::write(std::string &out) const {
    if (!m_node)
        return;
    const std::size_t start = out.size();
    out.resize(start + m_node->length());
    [[maybe_unused]] char *end = detail::writeNode(*m_node, out.data() + start);
    assert(end == out.data() + out.size() && "written length disagrees with the kept length");
}

void XMLPiece::write(std::span<std::uint8_t> destination) const noexcept {
    assert(destination.size() == length() && "destination must hold the written length");
    if (m_node)
        detail::writeNode(*m_node, reinterpret_cast<char *>(destination.data()));
}

std::string XMLPiece::written() const {
    std::string out;
    write(out);
    return out;
}

std::string XMLPiece::text() const {
    std::string joined;
    if (m_node) {
        joined.resize(m_node->contentLength());
        detail::writeChildren(*m_node, joined.data());
    }
    return PreservingXML::decodeEntities(joined);
}

std::optional<XMLPiece> XMLPiece::firstElement(std::string_view localName) const {
    if (this->localName() == localName)
        return *this;
    for (std::size_t i = 0; i < childCount(); ++i) {
        if (!mayHold(*m_node, m_node->children().at(i), localName))
            continue;
        if (auto found = child(i).firstElement(localName))
            return found;
    }
    return std::nullopt;
}

std::optional<std::string_view> XMLPiece::firstElementOpening(std::string_view localName) const {
    if (this->localName() == localName)
        return opening();
    for (std::size_t i = 0; i < childCount(); ++i) {
        const ChildEntry &entry = m_node->children().at(i);
        if (!mayHold(*m_node, entry, localName))
            continue;
        if (!entry.node && localNameOf(detail::startTagName(childOpening(i))) == localName)
            return childOpening(i);
        // A range's text lies in the source this piece keeps, so a view into it outlives the
        // piece made to search it.
        const XMLPiece piece = child(i);
        if (auto found = piece.firstElementOpening(localName))
            return found;
    }
    return std::nullopt;
}

void XMLPiece::collectElements(std::string_view localName, std::vector<XMLPiece> &into) const {
    if (this->localName() == localName)
        into.push_back(*this);
    for (std::size_t i = 0; i < childCount(); ++i) {
        if (mayHold(*m_node, m_node->children().at(i), localName))
            child(i).collectElements(localName, into);
    }
}

namespace {

// Calls `visit` with every start tag of written content (an element's whole text, or what it
// holds), at any depth, in order; false once `visit` returned false. The text passed the
// parse, so comments, CDATA sections and processing instructions are passed over as it
// passes them.
bool visitWrittenStartTags(std::string_view text,
                           const std::function<bool(std::string_view)> &visit) {
    const char *const p = text.data();
    const std::size_t end = text.size();
    std::size_t pos = 0;
    while (pos < end) {
        if (p[pos] != '<') {
            const void *next = std::memchr(p + pos, '<', end - pos);
            if (!next)
                return true;
            pos = static_cast<std::size_t>(static_cast<const char *>(next) - p);
        }
        const std::size_t stop = detail::markupEnd(text, pos);
        const char second = pos + 1 < end ? p[pos + 1] : '\0';
        if (second != '/' && second != '!' && second != '?'
            && !visit(text.substr(pos, stop - pos)))
            return false;
        pos = stop;
    }
    return true;
}

// forEachStartTag below the start tag of `node`.
bool visitStartTagsBelow(const PieceNode &node,
                         const std::function<bool(std::string_view)> &visit) {
    if (const std::optional<std::string_view> unread = node.unreadContent())
        return visitWrittenStartTags(*unread, visit);
    bool going = true;
    node.children().forEach([&](const ChildEntry &entry) {
        if (!going)
            return;
        if (const PieceNode *child = entry.node.get()) {
            // A raw piece holds no element, whatever its text looks like.
            if (!child->tag.view().empty())
                going = visit(child->opening.view()) && visitStartTagsBelow(*child, visit);
        } else if (entry.openingLength > 0) {
            going = visitWrittenStartTags(
                std::string_view(reinterpret_cast<const char *>(node.source.data()) + entry.offset,
                                 entry.length),
                visit);
        }
    });
    return going;
}

} // namespace

void XMLPiece::forEachStartTag(const std::function<bool(std::string_view)> &visit) const {
    if (!m_node || (!m_node->tag.view().empty() && !visit(opening())))
        return;
    visitStartTagsBelow(*m_node, visit);
}

std::vector<XMLPiece> elementsNamed(const XMLPiece &root, std::string_view localName) {
    std::vector<XMLPiece> found;
    root.collectElements(localName, found);
    return found;
}

std::vector<XMLPiece> childrenNamed(const XMLPiece &parent, std::string_view localName) {
    std::vector<XMLPiece> found;
    for (std::size_t i = 0; i < parent.childCount(); ++i) {
        XMLPiece child = parent.child(i);
        if (child.localName() == localName)
            found.push_back(std::move(child));
    }
    return found;
}

std::optional<ByteRange> XMLPiece::scanAttributeValue(std::string_view opening,
                                                      std::string_view name) noexcept {
    // A usual start tag writes each attribute after one space as name="value": such
    // attributes are read here, as the scan would read them, with fewer steps for each byte.
    // The first attribute written otherwise leaves the rest to the scan.
    const char *const p = opening.data();
    const std::size_t n = opening.size();
    // The bytes that end a tag's or an attribute's name (whitespace, ">" and "/"; "=" too for
    // an attribute), looked up once per byte rather than compared with each.
    static constexpr auto nameEnds = [] {
        std::array<std::uint8_t, 256> ends{};
        for (const unsigned char c : {' ', '\t', '\n', '\r', '>', '/'})
            ends[c] = 1;
        ends[static_cast<unsigned char>('=')] = 2;
        return ends;
    }();
    const auto endsName = [&](std::size_t at, std::uint8_t kinds) {
        return (nameEnds[static_cast<unsigned char>(p[at])] & kinds) != 0;
    };
    if (!name.empty() && n > 1 && p[0] == '<') {
        std::size_t pos = 1;
        while (pos < n && !endsName(pos, 1))
            ++pos;
        while (pos < n && p[pos] == ' ') {
            const std::size_t nameBegin = pos + 1;
            // The name asked for is compared first, so that the attribute found costs no
            // search for its "=".
            std::size_t equals = nameBegin + name.size();
            bool named = equals < n && p[equals] == '=';
            // Names are a few bytes: compared here rather than in a call.
            for (std::size_t i = 0; named && i < name.size(); ++i)
                named = p[nameBegin + i] == name[i];
            if (!named) {
                equals = nameBegin;
                while (equals < n && !endsName(equals, 3))
                    ++equals;
            }
            if (equals == nameBegin || equals + 1 >= n || p[equals] != '=' || p[equals + 1] != '"')
                break;
            // Values are mostly short: a loop finds their end before a call would.
            std::size_t close = equals + 2;
            while (close < n && p[close] != '"')
                ++close;
            if (close == n)
                break;
            if (named)
                return ByteRange{equals + 2, close};
            pos = close + 1;
        }
        // Every attribute was read and none has the name: the scan would stop here too.
        if (pos < n && (p[pos] == '>' || p[pos] == '/'))
            return std::nullopt;
    }
    std::optional<ByteRange> found;
    scan(opening, [&](std::string_view attributeName, ByteRange, ByteRange value) {
        if (attributeName != name)
            return false;
        found = value;
        return true;
    });
    return found;
}

bool XMLPiece::attributesReadToEnd(std::string_view opening) noexcept {
    if (opening.empty() || opening.front() != '<')
        return false;
    std::size_t pos = 1;
    while (pos < opening.size() && !isWhitespace(opening[pos]) && opening[pos] != '>'
           && opening[pos] != '/')
        ++pos;
    scan(opening, [&](std::string_view, ByteRange whole, ByteRange) {
        pos = whole.end;
        return false;
    });
    while (pos < opening.size() && isWhitespace(opening[pos]))
        ++pos;
    if (pos < opening.size() && opening[pos] == '/')
        ++pos;
    return pos + 1 == opening.size() && opening[pos] == '>';
}

std::optional<ByteRange> XMLPiece::attributeValueRange(std::string_view name) const noexcept {
    return scanAttributeValue(opening(), name);
}

std::optional<ByteRange> XMLPiece::attributeRange(std::string_view name) const noexcept {
    std::optional<ByteRange> found;
    scan(opening(), [&](std::string_view attributeName, ByteRange whole, ByteRange) {
        if (attributeName != name)
            return false;
        found = whole;
        return true;
    });
    return found;
}

void XMLPiece::scanAttributes(
    const std::function<bool(std::string_view, ByteRange, ByteRange)> &step) const {
    scan(opening(), step);
}

void XMLPiece::scanAttributes(
    std::string_view opening,
    const std::function<bool(std::string_view, ByteRange, ByteRange)> &step) {
    scan(opening, step);
}

std::optional<std::string> XMLPiece::attribute(std::string_view name) const {
    const auto range = attributeValueRange(name);
    if (!range)
        return std::nullopt;
    return PreservingXML::decodeEntities(opening().substr(range->begin, range->end - range->begin));
}

std::unordered_map<std::string, std::string> XMLPiece::attributesDictionary() const {
    std::unordered_map<std::string, std::string> attributes;
    const std::string_view text = opening();
    scan(text, [&](std::string_view name, ByteRange, ByteRange value) {
        attributes[std::string(name)] =
            PreservingXML::decodeEntities(text.substr(value.begin, value.end - value.begin));
        return false;
    });
    return attributes;
}

namespace {

// Where setting attribute `name` to the escaped value `written` (none: removing it) changes
// the start tag `current`: bytes [begin, end) give way to ` name="written"` or, without an
// attribute, to nothing.
struct AttributeChange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool withAttribute = false;
};

// True when the bytes at `at` begin with `text`.
bool holdsAt(const char *at, std::string_view text) noexcept {
    // Attribute names and style indexes are a few bytes: compared here rather than in a call.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (at[i] != text[i])
            return false;
    return true;
}

// The whole attribute `name` of the start tag, from the whitespace before it through its
// closing quote, given the range of its value that the quick scan found.
// Kept inline in setAttribute's path, which every edited start tag takes.
[[gnu::always_inline]] inline std::optional<ByteRange>
wholeAttribute(std::string_view current, std::string_view name, ByteRange value) {
    // An attribute written as ` name="value"` spans from its space to its closing quote, as
    // the scan gives it. One written otherwise is scanned for.
    const std::size_t prefix = name.size() + 3;
    const char *p = current.data();
    if (value.begin >= prefix && value.end < current.size() && p[value.end] == '"'
        && p[value.begin - prefix] == ' ' && p[value.begin - 2] == '=' && p[value.begin - 1] == '"'
        && holdsAt(p + value.begin - prefix + 1, name))
        return ByteRange{value.begin - prefix, value.end + 1};
    std::optional<ByteRange> range;
    scan(current, [&](std::string_view attributeName, ByteRange whole, ByteRange) {
        if (attributeName != name)
            return false;
        range = whole;
        return true;
    });
    return range;
}

// True when `whole` is written ` name="written"`: setting the attribute so changes no byte.
[[gnu::always_inline]] inline bool writtenAs(std::string_view whole, std::string_view name,
                                             std::string_view written) noexcept {
    const std::size_t size = whole.size();
    return size == name.size() + written.size() + 4 && whole[0] == ' '
           && holdsAt(whole.data() + 1, name) && whole[name.size() + 1] == '='
           && whole[name.size() + 2] == '"' && holdsAt(whole.data() + name.size() + 3, written)
           && whole[size - 1] == '"';
}

// Where a new attribute goes in the tag: before its ">", or its "/>"; none without ">".
std::optional<std::size_t> newAttributePlace(std::string_view current) noexcept {
    const std::size_t close = current.rfind('>');
    if (close == std::string_view::npos)
        return std::nullopt;
    return close > 0 && current[close - 1] == '/' ? close - 1 : close;
}

// Where a value of the attribute goes in the tag whose value range `value` is (see
// XMLPiece::AttributePlace); none for a tag without ">".
std::optional<ByteRange> placeOfAttribute(std::string_view current, std::string_view name,
                                          const std::optional<ByteRange> &value) {
    if (value)
        if (const std::optional<ByteRange> whole = wholeAttribute(current, name, *value))
            return whole;
    const std::optional<std::size_t> at = newAttributePlace(current);
    return at ? std::optional(ByteRange{*at, *at}) : std::nullopt;
}

// The change `setAttribute` makes; none when the tag stays as it is.
std::optional<AttributeChange> attributeChange(std::string_view current, std::string_view name,
                                               std::optional<std::string_view> written) {
    std::optional<ByteRange> range;
    if (const std::optional<ByteRange> value = XMLPiece::scanAttributeValue(current, name))
        range = wholeAttribute(current, name, *value);
    if (range) {
        // Rewriting an attribute as it is written changes no byte: the piece stays as it was.
        // The bytes are compared where they lie; the range is inside the tag.
        if (written
            && writtenAs(current.substr(range->begin, range->end - range->begin), name, *written))
            return std::nullopt;
        return AttributeChange{range->begin, range->end, written.has_value()};
    }
    if (!written)
        return std::nullopt;
    const std::optional<std::size_t> at = newAttributePlace(current);
    if (!at)
        return std::nullopt;
    // Past an attribute the scan cannot read the name may stand already: adding it would
    // repeat it.
    if (!XMLPiece::attributesReadToEnd(current))
        throw ExcelError::unsafeEdit(std::string(unreadableAttributesSentence));
    return AttributeChange{*at, *at, true};
}

// Copies the `n` bytes at `from`, `word` <= n <= 2 * `word`, in two moves of `word` bytes that
// overlap where n is less than 2 * `word`.
template <std::size_t word>
void copyInTwoMoves(char *out, const char *from, std::size_t n) noexcept {
    std::memcpy(out, from, word);
    std::memcpy(out + n - word, from + n - word, word);
}

// Copies `text` to `out` in a buffer counted for it; returns the end.
char *putText(char *out, std::string_view text) noexcept {
    // Most texts put here are a few bytes (a name, an index, a start or end tag): those are
    // copied in a few moves rather than in a call.
    const char *from = text.data();
    const std::size_t n = text.size();
    if (n > 32)
        std::memcpy(out, from, n);
    else if (n >= 16)
        copyInTwoMoves<16>(out, from, n);
    else if (n >= 8)
        copyInTwoMoves<8>(out, from, n);
    else if (n >= 4)
        copyInTwoMoves<4>(out, from, n);
    else if (n >= 2)
        copyInTwoMoves<2>(out, from, n);
    else if (n == 1)
        *out = *from;
    return out + n;
}

// Writes the attribute text a change puts in: ` name="written"`, or nothing.
char *putAttribute(char *out, const AttributeChange &change, std::string_view name,
                   std::string_view written) noexcept {
    if (!change.withAttribute)
        return out;
    *out++ = ' ';
    out = putText(out, name);
    *out++ = '=';
    *out++ = '"';
    out = putText(out, written);
    *out++ = '"';
    return out;
}

std::size_t attributeSize(const AttributeChange &change, std::string_view name,
                          std::string_view written) noexcept {
    return change.withAttribute ? name.size() + written.size() + 4 : 0;
}

// The value as written in double quotes: escaped when it needs it, else the value itself.
std::string_view escapedValue(std::string_view value, std::string &escaped) {
    if (!PreservingXML::needsEscaping(value))
        return value;
    escaped = PreservingXML::escapeText(value);
    return escaped;
}

} // namespace

void XMLPiece::setAttribute(std::string_view name, std::optional<std::string_view> value) {
    const std::string_view current = opening();
    std::string escaped;
    const std::optional<std::string_view> written =
        value ? std::optional(escapedValue(*value, escaped)) : std::nullopt;
    const std::optional<AttributeChange> change = attributeChange(current, name, written);
    if (!change)
        return;
    // The new tag is put together on the stack when it fits, so that an edited start tag of
    // usual length allocates nothing; `current` is read before the node changes.
    const std::string_view attributeText = written.value_or(std::string_view());
    const std::size_t size = current.size() - (change->end - change->begin)
                             + attributeSize(*change, name, attributeText);
    char local[256];
    std::string large;
    char *const start = size <= sizeof local ? local : (large.resize(size), large.data());
    char *out = start;
    std::memcpy(out, current.data(), change->begin);
    out = putAttribute(out + change->begin, *change, name, attributeText);
    const std::string_view rest = current.substr(change->end);
    if (!rest.empty())
        std::memcpy(out, rest.data(), rest.size());
    // An element known to parse still does with an attribute of a plain name and an escaped
    // value set or taken out, so it needs no check when it is written into a larger text.
    const bool sound = m_node && (m_node->pristine || m_node->checked) && isPlainName(name);
    PieceNode &node = mutableNode();
    node.opening = PieceText::owned(std::string_view(start, size));
    node.checked = sound;
}

void XMLPiece::expandSelfClosing() {
    const std::string_view current = opening();
    if (!closing().empty() || current.size() < 2 || current.substr(current.size() - 2) != "/>")
        return;
    // The reader takes a start tag as self-closing when it ends in "/>", whatever junk it lets
    // stand before; every "/" goes, so that the expanded tag reads back as a start tag.
    std::string expanded(current.substr(0, current.size() - 2));
    while (expanded.ends_with('/'))
        expanded.pop_back();
    expanded += '>';
    std::string end = "</" + std::string(tag()) + ">";
    setOpening(std::move(expanded));
    setClosing(std::move(end));
}

namespace {

// The node over `source`, the written element (start tag, content, end tag) with the given tag,
// holding `children` or, without them, its content unread, keyed by `keying`.
RcPtr<PieceNode> compactedNode(std::string_view tag, zedaridev::ByteBuffer source,
                               std::size_t openingSize, std::size_t closingSize,
                               std::optional<detail::ChildList> children,
                               const ChildKeying *keying) {
    auto node = RcPtr<PieceNode>::make(std::move(source), tag, openingSize, closingSize);
    node->keying = keying;
    if (children)
        node->setChildren(std::move(*children));
    return node;
}

} // namespace

bool XMLPiece::compact() {
    if (!m_node || m_node->tag.size() == 0 || m_node->closing.size() == 0
        || m_node->length() > UINT32_MAX)
        return false;
    const std::size_t openingSize = m_node->opening.size();
    const std::size_t closingSize = m_node->closing.size();
    const std::size_t size = m_node->length();
    auto [source, bytes] = writableBuffer(size);
    detail::writeNode(*m_node, bytes);
    // Content known to be well-formed stays unread until its children are asked for; other
    // content is parsed now, which also tells whether it is well-formed.
    std::optional<detail::ChildList> children;
    if (!detail::writtenContentIsWellFormed(*m_node, source, openingSize)) {
        children = detail::tryParseContent(source, openingSize, size - closingSize, m_node->keying);
        if (!children)
            return false;
    }
    m_node = compactedNode(m_node->tag.view(), std::move(source), openingSize, closingSize,
                           std::move(children), m_node->keying);
    return true;
}

namespace {

// Ends a compacting pass over `node` whose start tag and content `writer` holds: writes the end
// tag and, where every new piece was well-formed, makes the written text the element; false,
// changing nothing, otherwise.
bool finishCompacting(RcPtr<PieceNode> &node, CheckedWriter &writer,
                      [[maybe_unused]] std::uint64_t size) {
    writer.put(node->closing.view());
    assert(writer.written() == size && "written length disagrees with the counted length");
    if (!writer.wellFormed())
        return false;
    const std::size_t openingSize = node->opening.size();
    const std::size_t closingSize = node->closing.size();
    node = compactedNode(node->tag.view(), writer.take(), openingSize, closingSize, std::nullopt,
                         node->keying);
    return true;
}

} // namespace

bool XMLPiece::compactWith(std::span<std::pair<std::size_t, XMLPiece>> replaced,
                           std::span<XMLPiece> added, std::span<const std::size_t> positions) {
    assert(added.size() == positions.size() && "one position per added piece");
    if (!m_node || m_node->tag.size() == 0 || m_node->closing.size() == 0)
        return false;
    const detail::ChildList &list = m_node->children();
    std::uint64_t size = m_node->length();
    for (const auto &[index, piece] : replaced) {
        assert(index < list.size() && "child index past the end");
        size = size - list.at(index).writtenLength() + piece.length();
    }
    for (const XMLPiece &piece : added)
        size += piece.length();
    if (size > UINT32_MAX)
        return false;
    const std::vector<std::size_t> order = orderByPosition(positions);
    CheckedWriter writer(static_cast<std::size_t>(size));
    const char *const own = reinterpret_cast<const char *>(m_node->source.data());
    std::size_t nextAdded = 0;
    const auto putAddedBefore = [&](std::size_t index) {
        for (; nextAdded < order.size() && positions[order[nextAdded]] <= index; ++nextAdded)
            writer.putPiece(added[order[nextAdded]].m_node.get());
    };
    writer.put(m_node->opening.view());
    std::size_t index = 0;
    std::size_t nextReplaced = 0;
    list.forEach([&](const ChildEntry &entry) {
        putAddedBefore(index);
        if (nextReplaced < replaced.size() && replaced[nextReplaced].first == index)
            writer.putPiece(replaced[nextReplaced++].second.m_node.get());
        else if (entry.node)
            writer.putNode(*entry.node);
        else
            writer.put(std::string_view(own + entry.offset, entry.length));
        ++index;
    });
    putAddedBefore(index);
    return finishCompacting(m_node, writer, size);
}

namespace {

// The walk of `forEachWrittenChild` over content in its written form.
void visitWrittenChildren(std::string_view content,
                          const std::function<bool(const XMLPiece::WrittenChild &)> &visit) {
    // The content passed a parse, so elements are told apart by counting start and end tags,
    // and each run of character data and each comment, CDATA section or processing
    // instruction is one child, as the parse makes them.
    const char *const p = content.data();
    const std::size_t n = content.size();
    const auto nextMarkup = [&](std::size_t from) {
        const void *next = std::memchr(p + from, '<', n - from);
        return next ? static_cast<std::size_t>(static_cast<const char *>(next) - p) : n;
    };
    std::size_t pos = 0;
    for (std::size_t index = 0; pos < n; ++index) {
        XMLPiece::WrittenChild child;
        child.index = index;
        child.begin = pos;
        if (p[pos] != '<') {
            child.end = nextMarkup(pos);
        } else {
            const std::size_t stop = detail::markupEnd(content, pos);
            const char second = pos + 1 < n ? p[pos + 1] : '\0';
            child.end = stop;
            if (second != '!' && second != '?') {
                child.opening = std::string_view(p + pos, stop - pos);
                std::size_t depth = stop - pos >= 2 && p[stop - 2] == '/' ? 0 : 1;
                std::size_t at = stop;
                while (depth > 0 && at < n) {
                    if (p[at] != '<') {
                        at = nextMarkup(at);
                        continue;
                    }
                    const char kind = at + 1 < n ? p[at + 1] : '\0';
                    if (kind == '/') {
                        // An end tag holds no quoted text, so its first ">" ends it: half of
                        // the markup passed is end tags, and the quote-tracking scan costs more.
                        std::size_t end = at + 2;
                        while (end < n && p[end] != '>')
                            ++end;
                        end = end < n ? end + 1 : n;
                        if (--depth == 0)
                            child.closingLength = end - at;
                        at = end;
                        continue;
                    }
                    const std::size_t end = detail::markupEnd(content, at);
                    if (kind != '!' && kind != '?' && (end - at < 2 || p[end - 2] != '/'))
                        ++depth;
                    at = end;
                }
                child.end = at;
            }
        }
        pos = child.end;
        if (!visit(child))
            break;
    }
}

// An element as its written text: the start tag, the content still in its written form and
// the end tag, with the buffer the content lies in.
struct WrittenElement {
    const zedaridev::ByteBuffer *source = nullptr;
    // The keying of the element's child list.
    const ChildKeying *keying = nullptr;
    std::string_view tag;
    std::string_view opening;
    std::string_view content;
    std::string_view closing;
};

// The child `entry` of `owner` as its written text: none for a raw piece, an element without
// an end tag, or one whose children are a list. The tag of a source range is read from its
// start tag only `withTag`, since a walk over its children needs none.
std::optional<WrittenElement> writtenElementOf(const PieceNode &owner, const ChildEntry &entry,
                                               bool withTag) noexcept {
    if (const PieceNode *node = entry.node.get()) {
        const std::optional<std::string_view> unread = node->unreadContent();
        if (!unread || node->tag.size() == 0 || node->closing.size() == 0)
            return std::nullopt;
        return WrittenElement{&node->source,        node->keying, node->tag.view(),
                              node->opening.view(), *unread,      node->closing.view()};
    }
    if (entry.openingLength == 0 || entry.closingLength == 0)
        return std::nullopt;
    const char *text = reinterpret_cast<const char *>(owner.source.data()) + entry.offset;
    const std::string_view opening(text, entry.openingLength);
    return WrittenElement{
        &owner.source,
        owner.keying,
        withTag ? detail::startTagName(opening) : std::string_view(),
        opening,
        std::string_view(text + entry.openingLength,
                         entry.length - entry.openingLength - entry.closingLength),
        std::string_view(text + entry.length - entry.closingLength, entry.closingLength)};
}

// The node of the written child `child` of `element`, made as a parse of its text would.
RcPtr<PieceNode> writtenChildNode(const WrittenElement &element,
                                  const XMLPiece::WrittenChild &child) {
    assert(child.end <= element.content.size() && "the child of unchanged written content");
    const auto base = static_cast<std::size_t>(
        element.content.data() - reinterpret_cast<const char *>(element.source->data()));
    ChildEntry entry;
    entry.offset = static_cast<std::uint32_t>(base + child.begin);
    entry.length = static_cast<std::uint32_t>(child.end - child.begin);
    entry.openingLength = static_cast<std::uint32_t>(child.opening.size());
    entry.closingLength = static_cast<std::uint32_t>(child.closingLength);
    return detail::materialize(*element.source, entry, element.keying);
}

} // namespace

bool XMLPiece::forEachWrittenChild(const std::function<bool(const WrittenChild &)> &visit) const {
    if (!m_node)
        return false;
    const std::optional<std::string_view> written = m_node->unreadContent();
    if (!written)
        return false;
    visitWrittenChildren(*written, visit);
    return true;
}

bool XMLPiece::ChildView::forEachWrittenChild(
    const std::function<bool(const WrittenChild &)> &visit) const {
    const std::optional<WrittenElement> element =
        writtenElementOf(*m_parent.m_node, m_entry, /*withTag=*/false);
    if (!element)
        return false;
    visitWrittenChildren(element->content, visit);
    return true;
}

XMLPiece XMLPiece::ChildView::writtenChild(const WrittenChild &child) const {
    const std::optional<WrittenElement> element =
        writtenElementOf(*m_parent.m_node, m_entry, /*withTag=*/false);
    assert(element && "a child of written content");
    return XMLPiece(writtenChildNode(*element, child));
}

XMLPiece XMLPiece::writtenChild(const WrittenChild &child) const {
    const std::optional<std::string_view> content = m_node->unreadContent();
    assert(content && "the child of unchanged written content");
    WrittenElement element;
    element.source = &m_node->source;
    element.keying = m_node->keying;
    element.content = *content;
    return XMLPiece(writtenChildNode(element, child));
}

namespace {

// The work of `compactWrittenWith` on the element so written: its new node, or null where a
// new piece is not well-formed alone or the text would be too long.
// `nodeOf` gives a piece's node.
template <typename NodeOf>
RcPtr<PieceNode> writtenWith(const WrittenElement &element,
                             std::span<std::pair<XMLPiece::WrittenChild, XMLPiece>> replaced,
                             std::span<XMLPiece> added, std::span<const std::size_t> offsets,
                             NodeOf &&nodeOf) {
    const std::string_view content = element.content;
    std::uint64_t size = element.opening.size() + content.size() + element.closing.size();
    for (const auto &[child, piece] : replaced)
        size = size - (child.end - child.begin) + piece.length();
    for (const XMLPiece &piece : added)
        size += piece.length();
    if (size > UINT32_MAX)
        return {};
    const std::vector<std::size_t> order = orderByPosition(offsets);
    // As in compactWith, each new piece is checked as it is written, unless it vouches for
    // its text; the text copied from the content passed a parse already.
    CheckedWriter writer(static_cast<std::size_t>(size));
    writer.put(element.opening);
    std::size_t cursor = 0;
    std::size_t nextReplaced = 0;
    std::size_t nextAdded = 0;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    while (true) {
        const std::size_t replacedAt =
            nextReplaced < replaced.size() ? replaced[nextReplaced].first.begin : none;
        const std::size_t addedAt = nextAdded < order.size() ? offsets[order[nextAdded]] : none;
        const std::size_t at = std::min(replacedAt, addedAt);
        if (at == none)
            break;
        assert(at >= cursor && at <= content.size() && "places in content order");
        writer.put(content.substr(cursor, at - cursor));
        cursor = at;
        // Pieces added before a child go before it, whether or not it is replaced.
        if (addedAt <= replacedAt) {
            writer.putPiece(nodeOf(added[order[nextAdded++]]));
        } else {
            writer.putPiece(nodeOf(replaced[nextReplaced].second));
            cursor = replaced[nextReplaced++].first.end;
        }
    }
    writer.put(content.substr(cursor));
    writer.put(element.closing);
    assert(writer.written() == size && "written length disagrees with the counted length");
    if (!writer.wellFormed())
        return {};
    return compactedNode(element.tag, writer.take(), element.opening.size(), element.closing.size(),
                         std::nullopt, element.keying);
}

} // namespace

bool XMLPiece::compactWrittenWith(std::span<std::pair<WrittenChild, XMLPiece>> replaced,
                                  std::span<XMLPiece> added, std::span<const std::size_t> offsets) {
    assert(added.size() == offsets.size() && "one offset per added piece");
    if (!m_node || m_node->tag.size() == 0 || m_node->closing.size() == 0)
        return false;
    const std::optional<std::string_view> written = m_node->unreadContent();
    if (!written)
        return false;
    const WrittenElement element{&m_node->source,        m_node->keying, m_node->tag.view(),
                                 m_node->opening.view(), *written,       m_node->closing.view()};
    RcPtr<PieceNode> node = writtenWith(element, replaced, added, offsets,
                                        [](const XMLPiece &piece) { return piece.m_node.get(); });
    if (!node)
        return false;
    m_node = std::move(node);
    return true;
}

bool XMLPiece::rewriteWrittenChild(const ChildView &child,
                                   std::span<std::pair<WrittenChild, XMLPiece>> replaced,
                                   std::span<XMLPiece> added, std::span<const std::size_t> offsets,
                                   std::vector<RewrittenChild> &into) const {
    assert(&child.m_parent == this && "a child of this piece");
    assert(added.size() == offsets.size() && "one offset per added piece");
    const std::optional<WrittenElement> element =
        writtenElementOf(*m_node, child.m_entry, /*withTag=*/true);
    if (!element)
        return false;
    RcPtr<PieceNode> node = writtenWith(*element, replaced, added, offsets,
                                        [](const XMLPiece &piece) { return piece.m_node.get(); });
    if (!node)
        return false;
    RewrittenChild &rewritten = into.emplace_back();
    rewritten.m_index = child.index();
    rewritten.m_piece = XMLPiece(std::move(node));
    rewritten.m_key = child.m_entry.key;
    rewritten.m_keyFlags = child.m_entry.keyFlags;
    return true;
}

bool XMLPiece::insertWrittenContent(std::string_view content) {
    if (!m_node || m_node->tag.size() == 0 || m_node->closing.size() == 0)
        return false;
    const std::size_t openingSize = m_node->opening.size();
    const std::size_t closingSize = m_node->closing.size();
    const std::uint64_t size = m_node->length() + content.size();
    if (size > UINT32_MAX)
        return false;
    auto [source, bytes] = writableBuffer(static_cast<std::size_t>(size));
    const std::string_view opening = m_node->opening.view();
    std::memcpy(bytes, opening.data(), openingSize);
    if (!content.empty())
        std::memcpy(bytes + openingSize, content.data(), content.size());
    char *out = detail::writeChildren(*m_node, bytes + openingSize + content.size());
    const std::string_view closing = m_node->closing.view();
    std::memcpy(out, closing.data(), closingSize);
    assert(out + closingSize == bytes + size && "written length disagrees with the counted length");
    // The whole element is parsed, start and end tag included, so that the node can vouch for
    // its text wherever it is written later, and its content can stay unread.
    if (!detail::isWellFormedElement(source, 0, static_cast<std::size_t>(size), openingSize,
                                     closingSize))
        return false;
    m_node = compactedNode(m_node->tag.view(), std::move(source), openingSize, closingSize,
                           std::nullopt, m_node->keying);
    m_node->checked = true;
    return true;
}

std::optional<XMLPiece> XMLPiece::writtenElement(std::string_view tag, std::string_view text,
                                                 std::size_t openingSize,
                                                 std::size_t closingSize) {
    // The parse below checks where the tags end; the start tag must also spell the tag given.
    if (tag.empty() || closingSize == 0 || openingSize + closingSize > text.size()
        || openingSize < tag.size() + 2 || text.size() > UINT32_MAX
        || text.substr(1, tag.size()) != tag
        || std::string_view(" \t\r\n/>").find(text[tag.size() + 1]) == std::string_view::npos)
        return std::nullopt;
    auto [source, bytes] = writableBuffer(text.size());
    std::memcpy(bytes, text.data(), text.size());
    if (!detail::isWellFormedElement(source, 0, text.size(), openingSize, closingSize))
        return std::nullopt;
    XMLPiece piece(
        compactedNode(tag, std::move(source), openingSize, closingSize, std::nullopt, nullptr));
    piece.m_node->checked = true;
    return piece;
}

namespace {

enum class Rewrite { refused, unchanged, rewritten };

// The written parts of an element child whose content is still in its written form.
struct WrittenParts {
    // The keying of the child's own child list.
    const ChildKeying *keying;
    std::string_view tag;
    std::string_view opening;
    std::string_view content;
    std::string_view closing;
};

// The parts of the child `entry` of `owner`; none for a child whose content is a list of
// pieces, or a raw piece or an element without an end tag.
std::optional<WrittenParts> writtenPartsOf(const PieceNode &owner, const ChildEntry &entry) {
    if (entry.node) {
        const PieceNode &node = *entry.node;
        const std::optional<std::string_view> unread = node.unreadContent();
        if (!unread || node.tag.view().empty())
            return std::nullopt;
        return WrittenParts{node.keying, node.tag.view(), node.opening.view(), *unread,
                            node.closing.view()};
    }
    if (entry.closingLength == 0)
        return std::nullopt;
    const char *text = reinterpret_cast<const char *>(owner.source.data()) + entry.offset;
    const std::string_view opening(text, entry.openingLength);
    return WrittenParts{
        owner.keying, detail::startTagName(opening), opening,
        std::string_view(text + entry.openingLength,
                         entry.length - entry.openingLength - entry.closingLength),
        std::string_view(text + entry.length - entry.closingLength, entry.closingLength)};
}

// One changed start tag of a rewrite: `replaced` bytes of the content from `at` give way to
// `length` bytes of the added attribute texts from `from`.
struct GrandchildChange {
    std::size_t at;
    std::size_t replaced;
    std::size_t from;
    std::size_t length;
};

// Makes `rewritten` the child over its new text `source`, in which only start tags of its
// children changed, with the entry's key.
void keepRewrittenChild(const ChildEntry &entry, const WrittenParts &parts, std::string_view name,
                        zedaridev::ByteBuffer source, ChildEntry &rewritten) {
    // The start tag is unchanged, so the key stays.
    rewritten.key = entry.key;
    rewritten.keyFlags = entry.keyFlags;
    // Made as compactedNode makes a node without children, with no empty list to pass.
    rewritten.node = RcPtr<PieceNode>::make(std::move(source), parts.tag, parts.opening.size(),
                                            parts.closing.size());
    rewritten.node->keying = parts.keying;
    // Only start tags changed, so the keys keep their order unless the attribute they are read
    // from did.
    rewritten.node->orderedKeys =
        parts.keying && detail::keysInStrictOrder(entry) && name != parts.keying->attribute;
}

// Writes the child anew with the changes (ascending, apart) into `rewritten`, with the entry's
// key, in one buffer of its final size; refused when that exceeds what an entry can hold.
Rewrite writeRewrittenChild(const ChildEntry &entry, const WrittenParts &parts,
                            std::string_view name, std::span<const GrandchildChange> changes,
                            std::string_view added, ChildEntry &rewritten) {
    if (changes.empty())
        return Rewrite::unchanged;
    std::size_t size = parts.opening.size() + parts.content.size() + parts.closing.size();
    for (const GrandchildChange &change : changes)
        size = size - change.replaced + change.length;
    if (size > UINT32_MAX)
        return Rewrite::refused;

    auto [source, bytes] = rewrittenChildBuffer(size);
    char *out = bytes;
    out = putText(out, parts.opening);
    std::size_t cursor = 0;
    for (const GrandchildChange &change : changes) {
        out = putText(out, parts.content.substr(cursor, change.at - cursor));
        out = putText(out, added.substr(change.from, change.length));
        cursor = change.at + change.replaced;
    }
    out = putText(out, parts.content.substr(cursor));
    out = putText(out, parts.closing);
    assert(out == bytes + size && "written length disagrees with the counted length");
    keepRewrittenChild(entry, parts, name, std::move(source), rewritten);
    return Rewrite::rewritten;
}

// The work of `setAttributeOfGrandchildren` on the child `entry` of `owner`: the rewritten child
// in `rewritten`, with the entry's key, or what stopped it.
Rewrite rewriteGrandchildren(const PieceNode &owner, const ChildEntry &entry, std::string_view name,
                             XMLPiece::GrandchildAttributes &values, ChildEntry &rewritten) {
    const std::optional<WrittenParts> parts = writtenPartsOf(owner, entry);
    if (!parts)
        return Rewrite::refused;

    // The changed start tags, as places in the old text and the attribute texts they put in,
    // so that the new text is written once at its final size. Kept per thread: a range edit
    // calls this once per child.
    thread_local std::vector<GrandchildChange> changes;
    thread_local std::string added;
    thread_local std::string value;
    thread_local std::string escaped;
    changes.clear();
    added.clear();
    const std::string_view content = parts->content;
    detail::forEachTopLevelStartTag(content, [&](std::string_view start) {
        value.clear();
        if (!values.valueFor(start, value))
            return values.wantsMore();
        const std::string_view text = escapedValue(value, escaped);
        const std::optional<AttributeChange> change = attributeChange(start, name, text);
        if (!change)
            return values.wantsMore();
        const std::size_t length = attributeSize(*change, name, text);
        const std::size_t from = added.size();
        added.resize(from + length);
        putAttribute(added.data() + from, *change, name, text);
        changes.push_back(GrandchildChange{static_cast<std::size_t>(start.data() - content.data())
                                               + change->begin,
                                           change->end - change->begin, from, length});
        return values.wantsMore();
    });
    if (!values.keepChild())
        return Rewrite::refused;
    return writeRewrittenChild(entry, *parts, name, changes, added, rewritten);
}

} // namespace

std::optional<std::string_view> XMLPiece::ChildView::writtenContent() const noexcept {
    const std::optional<WrittenParts> parts = writtenPartsOf(*m_parent.m_node, m_entry);
    return parts ? std::optional(parts->content) : std::nullopt;
}

XMLPiece::AttributePlace XMLPiece::attributePlace(std::string_view opening, std::string_view name) {
    AttributePlace place;
    place.value = scanAttributeValue(opening, name);
    place.replaced = placeOfAttribute(opening, name, place.value);
    return place;
}

std::optional<bool> XMLPiece::rewriteGrandchildAttributesAt(
    const ChildView &child, std::string_view name, std::string_view content,
    std::span<const PlacedAttribute> attributes, std::vector<RewrittenChild> &into) const {
    assert(&child.m_parent == this && "a child of this piece");
    const std::optional<WrittenParts> parts = writtenPartsOf(*m_node, child.m_entry);
    if (!parts || parts->content.data() != content.data()
        || parts->content.size() != content.size())
        return std::nullopt;
    // An attribute already written as it would be changes nothing.
    const auto unchanged = [&](const PlacedAttribute &attribute) {
        return writtenAs(content.substr(attribute.replaced.begin,
                                        attribute.replaced.end - attribute.replaced.begin),
                         name, attribute.value);
    };
    // The size first, so that the new text is written once, straight into its buffer.
    std::size_t size = parts->opening.size() + content.size() + parts->closing.size();
    bool changed = false;
    [[maybe_unused]] std::size_t previousEnd = 0;
    for (const PlacedAttribute &attribute : attributes) {
        assert(attribute.replaced.begin >= previousEnd
               && attribute.replaced.begin <= attribute.replaced.end
               && attribute.replaced.end <= content.size()
               && "attributes ascending and apart, in the content");
        assert(!PreservingXML::needsEscaping(attribute.value) && "a value written as it stands");
        previousEnd = attribute.replaced.end;
        if (unchanged(attribute))
            continue;
        size = size - (attribute.replaced.end - attribute.replaced.begin) + name.size()
               + attribute.value.size() + 4;
        changed = true;
    }
    if (!changed)
        return true;
    if (size > UINT32_MAX)
        return false;

    auto [source, bytes] = rewrittenChildBuffer(size);
    char *out = bytes;
    out = putText(out, parts->opening);
    std::size_t cursor = 0;
    for (const PlacedAttribute &attribute : attributes) {
        if (unchanged(attribute))
            continue;
        out = putText(out, content.substr(cursor, attribute.replaced.begin - cursor));
        out = putAttribute(out, AttributeChange{0, 0, true}, name, attribute.value);
        cursor = attribute.replaced.end;
    }
    out = putText(out, content.substr(cursor));
    out = putText(out, parts->closing);
    assert(out == bytes + size && "written length disagrees with the counted length");

    ChildEntry entry;
    keepRewrittenChild(child.m_entry, *parts, name, std::move(source), entry);
    RewrittenChild::appendTo(into, child.index(), std::move(entry));
    return true;
}

bool XMLPiece::setAttributeOfGrandchildren(std::size_t index, std::string_view name,
                                           GrandchildAttributes &values) {
    assert(index < childCount() && "child index past the end");
    ChildEntry rewritten;
    const Rewrite done =
        rewriteGrandchildren(*m_node, m_node->children().at(index), name, values, rewritten);
    if (done != Rewrite::rewritten)
        return done == Rewrite::unchanged;
    mutableNode();
    m_node->mutableChildren().set(index, std::move(rewritten));
    return true;
}

bool XMLPiece::rewriteGrandchildAttributes(const ChildView &child, std::string_view name,
                                           GrandchildAttributes &values,
                                           std::vector<RewrittenChild> &into) const {
    assert(&child.m_parent == this && "a child of this piece");
    ChildEntry entry;
    const Rewrite done = rewriteGrandchildren(*m_node, child.m_entry, name, values, entry);
    if (done != Rewrite::rewritten)
        return done == Rewrite::unchanged;
    RewrittenChild::appendTo(into, child.index(), std::move(entry));
    return true;
}

void XMLPiece::RewrittenChild::appendTo(std::vector<RewrittenChild> &into, std::size_t index,
                                       ChildEntry &&entry) {
    RewrittenChild &rewritten = into.emplace_back();
    rewritten.m_index = index;
    rewritten.m_piece = XMLPiece(std::move(entry.node));
    rewritten.m_key = entry.key;
    rewritten.m_keyFlags = entry.keyFlags;
}

void XMLPiece::storeRewrittenChildren(std::span<RewrittenChild> children) {
    if (children.empty())
        return;
    mutableNode();
    std::vector<std::pair<std::size_t, ChildEntry>> entries(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        RewrittenChild &child = children[i];
        assert((i == 0 || children[i - 1].m_index < child.m_index) && "indexes ascending");
        ChildEntry &entry = entries[i].second;
        entries[i].first = child.m_index;
        entry.node = std::move(child.m_piece.m_node);
        if (entry.node && m_node->keying && !entry.node->keying) {
            if (!entry.node.isUnique())
                entry.node = RcPtr<PieceNode>::make(*entry.node);
            detail::adoptKeying(*entry.node, m_node->keying);
        }
        entry.key = child.m_key;
        entry.keyFlags = child.m_keyFlags;
    }
    m_node->mutableChildren().setMany(entries);
}

bool XMLPiece::editFirst(std::string_view localName, const Edit &edit) {
    if (this->localName() == localName) {
        edit(*this);
        return true;
    }
    const std::size_t count = childCount();
    for (std::size_t i = 0; i < count; ++i) {
        if (!mayHold(*m_node, m_node->children().at(i), localName))
            continue;
        bool taken = false;
        XMLPiece piece = childForEdit(i, taken);
        bool found = false;
        try {
            found = piece.editFirst(localName, edit);
        } catch (...) {
            storeBack(i, piece, taken);
            throw;
        }
        // A piece taken out for the search goes back whether or not it held a match.
        if (found || taken)
            storeBack(i, piece, taken);
        if (found)
            return true;
    }
    return false;
}

void XMLPiece::editAll(const Edit &edit) {
    edit(*this);
    const std::size_t count = childCount();
    for (std::size_t i = 0; i < count; ++i) {
        XMLPiece piece = child(i);
        try {
            piece.editAll(edit);
        } catch (...) {
            storeBack(i, piece, false);
            throw;
        }
        storeBack(i, piece, false);
    }
}

void XMLPiece::editRootAndDescendants(const Edit &edit) {
    edit(*this);
    const std::size_t count = childCount();
    for (std::size_t i = 0; i < count; ++i)
        editChild(i, [&](XMLPiece &piece) { piece.editAll(edit); });
}

std::string qualifiedTagName(std::string_view name, const XMLPiece &reference) {
    const std::string_view tag = reference.tag();
    const std::size_t colon = tag.find(':');
    if (colon == std::string_view::npos)
        return std::string(name);
    std::string qualified(tag.substr(0, colon + 1));
    qualified += name;
    return qualified;
}

} // namespace excelengine
