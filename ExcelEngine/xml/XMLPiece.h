#pragma once

#include "ExcelEngine/xml/ChildKeying.h"
#include "ZedarIdev/support/RcPtr.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace excelengine {

namespace detail {
struct PieceNode;
struct ChildEntry;
} // namespace detail

/// A half-open byte range [begin, end) inside a piece's start tag.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    friend bool operator==(const ByteRange &, const ByteRange &) = default;
};

/// Why an edit leaves alone an element whose attributes cannot be read to the tag's end.
inline constexpr std::string_view unreadableAttributesSentence =
    "An element's attributes cannot be read, so the part cannot be edited safely.";

/// One piece of a part's XML as written: an element (its start tag, its children and its end
/// tag, each exactly as in the source) or a raw piece (character data, a comment, a CDATA
/// section, a processing instruction or a declaration, held as its whole text).
///
/// A piece has four fields: `tag` (an element's qualified name as written, empty for raw
/// pieces), `opening` (the start tag from "<" through ">", or the raw text), `closing` (the end
/// tag, empty when self-closing or raw) and its children.
///
/// Pieces are values with shared storage: copying one costs a reference count, and a change
/// clones only what it touches (for a child list, the chunks on the path to the changed child),
/// so copies of a tree never see each other's edits. Unedited pieces keep their text as ranges
/// of the part's source bytes. Views returned by `tag`, `opening` and `closing` stay valid while
/// this piece lives and is not changed. A piece is used by one thread at a time; copies may go
/// to other threads.
class XMLPiece {
public:
    /// Called with a piece held in place; may change it and may throw, which stops a traversal.
    using Edit = std::function<void(XMLPiece &)>;

    /// An empty raw piece.
    XMLPiece();
    /// A new element: "<" and the tag, each attribute in ascending order of name written as
    /// ` name="escaped value"`, then ">"; the end tag "</tag>"; the given children. Never
    /// self-closing, even without children. Pass a tag made with `qualifiedTagName`.
    XMLPiece(std::string_view tag, const std::map<std::string, std::string> &attributes,
             std::vector<XMLPiece> children);
    ~XMLPiece();
    XMLPiece(const XMLPiece &other);
    XMLPiece(XMLPiece &&other) noexcept;
    XMLPiece &operator=(const XMLPiece &other);
    XMLPiece &operator=(XMLPiece &&other) noexcept;

    /// A raw piece holding exactly `text` (whitespace, a comment, ...), written as it stands.
    static XMLPiece raw(std::string text);
    /// A new element with one attribute and no children, written as the constructor writes
    /// it: "<tag name="escaped value">" and "</tag>". Made without a map or a child list, for
    /// the elements an edit adds by the thousand.
    static XMLPiece withAttribute(std::string_view tag, std::string_view name,
                                  std::string_view value);
    /// An element from its whole written text: a start tag of `openingSize` bytes spelling
    /// `tag`, the content, and an end tag of `closingSize` bytes. Kept in one buffer and checked
    /// once, as `insertWrittenContent` keeps and checks the element it writes, so a new element
    /// costs one node and one buffer however many children its text holds. None when the text
    /// is not one well-formed element with those tags.
    static std::optional<XMLPiece> writtenElement(std::string_view tag, std::string_view text,
                                                  std::size_t openingSize,
                                                  std::size_t closingSize);

    std::string_view tag() const noexcept;
    std::string_view opening() const noexcept;
    std::string_view closing() const noexcept;
    void setOpening(std::string text);
    void setClosing(std::string text);

    /// The tag after its first ":", or the whole tag when it has none.
    std::string_view localName() const noexcept { return localNameOf(tag()); }
    static std::string_view localNameOf(std::string_view tag) noexcept;

    // Children.
    std::size_t childCount() const noexcept;
    /// A copy of one child.
    XMLPiece child(std::size_t index) const;
    /// Copies of all children, in order.
    std::vector<XMLPiece> children() const;
    void setChild(std::size_t index, XMLPiece piece);
    void insertChild(std::size_t index, XMLPiece piece);
    void appendChild(XMLPiece piece);
    void removeChild(std::size_t index);
    void setChildren(std::vector<XMLPiece> pieces);
    /// `setChild` of each piece at its index (ascending, each once), in one pass down the child
    /// list instead of a search of it for each: an edit of many children found by a walk over
    /// them stores them so. The pieces are moved from.
    void setChildrenAt(std::span<std::pair<std::size_t, XMLPiece>> replaced);
    /// Applies `edit` to the child in place (stored back even when the edit throws).
    void editChild(std::size_t index, const Edit &edit);
    /// Index of the first child whose key (`childKey`) is `key`; found through the key bounds
    /// kept by the child list, so a list whose keys ascend is searched in logarithmic time.
    /// Nothing for key 0.
    std::optional<std::size_t> indexOfKeyedChild(std::uint32_t key) const;
    /// Index of the first keyed child whose key is at least `key`, or `childCount()`; the place
    /// for a new keyed child when the keys ascend.
    std::size_t keyedInsertionIndex(std::uint32_t key) const;
    /// The key of one child, as the keying of this piece (`childKeying`) read it from the
    /// child's start tag; 0 for a child without one, or for every child without a keying.
    std::uint32_t childKey(std::size_t index) const noexcept;
    /// The start tag of one child (the whole text of a raw piece), read without making the
    /// child a piece of its own.
    std::string_view childOpening(std::size_t index) const noexcept;
    /// The written text of a child that is still a range of the part's source bytes, read
    /// without making it a piece; none for a child that is a piece of its own (edited, added or
    /// taken out). Lets a walk skip children whose text cannot hold what it looks for.
    std::optional<std::string_view> childSourceText(std::size_t index) const noexcept;

    struct WrittenChild;
    /// One child as `forEachChildFrom` hands it out; valid only during that call.
    class ChildView {
    public:
        std::size_t index() const noexcept { return m_index; }
        /// As `childKey`.
        std::uint32_t key() const noexcept;
        /// As `childOpening`.
        std::string_view opening() const noexcept;
        /// True when this child's keyed children are known to come in order: none is smaller
        /// than an earlier one's, as the keying reads them (`ChildKeying::keysAscend` while
        /// the content is unread; exact keys once it is a list), so a walk for the children of
        /// some keys may stop at the first child past them. Known from the parse and kept through
        /// `setAttributeOfGrandchildren` of any attribute but the keying's; false when not
        /// known, which is always safe.
        bool keysInOrder() const noexcept;
        /// `keysInOrder` with no key repeated, so that a walk for the children of some keys
        /// may stop right after the child of the last of them: no later child can have one of
        /// them again. Known from the parse while the child's content is unread, kept through
        /// `setAttributeOfGrandchildren`; false otherwise. Only a child whose content is a list
        /// is known to be in order without this: one still written that repeats a key is not
        /// known to be in order either.
        bool keysInStrictOrder() const noexcept;
        /// The child as a piece (as `child`), made only when asked for.
        XMLPiece piece() const;
        /// Calls `visit` with the start tag of each element child of this child, in order,
        /// until it returns false. Content still in its written form (a range of the source,
        /// or a compacted element not yet read) is scanned where it lies, so neither the child
        /// nor its children become pieces and no list is parsed.
        void forEachChildStartTag(const std::function<bool(std::string_view)> &visit) const;
        /// `XMLPiece::forEachWrittenChild` over this child's children, read where they lie:
        /// false, visiting nothing, unless the child is an element with an end tag whose
        /// content is still in its written form. Lets an edit of many children read their children
        /// without making the child a piece.
        bool forEachWrittenChild(const std::function<bool(const WrittenChild &)> &visit) const;
        /// The grandchild this view's `forEachWrittenChild` handed out, as a piece.
        XMLPiece writtenChild(const WrittenChild &child) const;
        /// The content between this child's start and end tag where it is still in its written
        /// form (a range of the source, or a compacted element not yet read), as
        /// `rewriteGrandchildAttributes` reads it; none for a child whose content is a list of
        /// pieces, a raw piece or an element without an end tag. The view lasts while the
        /// parent lives and is not changed.
        std::optional<std::string_view> writtenContent() const noexcept;

    private:
        friend class XMLPiece;
        ChildView(const XMLPiece &parent, const detail::ChildEntry &entry,
                  std::size_t index) noexcept
            : m_parent(parent)
            , m_entry(entry)
            , m_index(index) {}

        const XMLPiece &m_parent;
        const detail::ChildEntry &m_entry;
        std::size_t m_index;
    };
    /// Calls `visit` with each child from index `first` on, in order, until it returns false.
    /// A walk over consecutive children costs a step per child, where
    /// asking for each child by index would search the list from its top every time.
    void forEachChildFrom(std::size_t first,
                          const std::function<bool(const ChildView &)> &visit) const;
    /// Calls `visit` with each child from index `first` on whose key (`childKey`) is at least
    /// `least`, in order, until it returns 0; otherwise it returns the least key it wants
    /// next. The other children are passed without a call, a stretch of the list at a time,
    /// so the keyed children must ascend (`keyedChildren().ascending`): a walk to the children
    /// it wants costs a step for each and about a search for a long gap between.
    void forEachKeyedChildFrom(std::size_t first, std::uint32_t least,
                               const std::function<std::uint32_t(const ChildView &)> &visit) const;

    /// What the child list knows of its keyed children, kept up to date by every change.
    struct KeyedChildren {
        /// Some child is of the keying's first kind (`ChildKeyFlag::firstKind`).
        bool firstKind = false;
        /// Some child is of the keying's second kind.
        bool secondKind = false;
        /// Some child's key is not exact (`ChildKeyFlag::inexactKey`), so a search by key may
        /// miss it.
        bool inexact = false;
        /// Some child of a keyed kind lacks its key attribute.
        bool missing = false;
        /// The non-zero keys never decrease in child order.
        bool ascending = true;
    };
    KeyedChildren keyedChildren() const noexcept;
    /// How the child list keys its children: the keying of the tree the piece was read from,
    /// or of the list it was stored into; none for a piece built and kept apart.
    const ChildKeying *childKeying() const noexcept;
    /// Gives a piece built without a keying that of a tree it will join, as storing it there
    /// would, so that its own children are keyed before it joins; a piece with a keying keeps
    /// its own.
    void useChildKeying(const ChildKeying &keying);

    // Text.
    /// Number of bytes `write` appends; known without writing.
    std::uint64_t length() const noexcept;
    /// Appends `opening`, each child written the same way, then `closing`.
    void write(std::string &out) const;
    /// Writes the piece into `destination`, which holds exactly `length()` bytes.
    void write(std::span<std::uint8_t> destination) const noexcept;
    /// The written text.
    std::string written() const;
    /// The children written and joined, then decoded with `PreservingXML::decodeEntities`: the
    /// content of simple elements such as values. A CDATA section comes back with its
    /// markup.
    std::string text() const;

    // Lookups. Element names are compared by local name.
    /// The first piece in pre-order (this piece first) with that local name, as a copy.
    std::optional<XMLPiece> firstElement(std::string_view localName) const;
    /// The start tag of the piece `firstElement` would give, read where it lies: an element
    /// that is still a range of the source is not made a piece of its own to be read. The view
    /// lasts while this piece lives and is not changed.
    std::optional<std::string_view> firstElementOpening(std::string_view localName) const;
    /// Appends, in pre-order, this piece when it matches and every matching descendant.
    void collectElements(std::string_view localName, std::vector<XMLPiece> &into) const;
    /// Calls `visit` with the start tag of this piece (when it is an element) and of every
    /// element below it, in the order `collectElements` finds them, until it returns false.
    /// Content still in its written form is read where it lies, so no piece or list is made
    /// for it. The views last while this piece lives and is not changed.
    void forEachStartTag(const std::function<bool(std::string_view)> &visit) const;

    // Attributes, read from `opening` and compared by qualified name exactly ("r:id").
    /// The raw value between the quotes of the first attribute of that name.
    std::optional<ByteRange> attributeValueRange(std::string_view name) const noexcept;
    /// The whole attribute, from the last whitespace byte before its name through its closing
    /// quote: the range replaced or removed by `setAttribute`.
    std::optional<ByteRange> attributeRange(std::string_view name) const noexcept;
    /// Calls `step(name, whole range, value range)` per attribute in written order until it
    /// returns true. An attribute written straight after the previous closing quote, without
    /// whitespace, ends the scan; so does any malformed byte.
    void scanAttributes(
        const std::function<bool(std::string_view, ByteRange, ByteRange)> &step) const;
    /// The same over any start tag, with ranges into `opening`.
    static void
    scanAttributes(std::string_view opening,
                   const std::function<bool(std::string_view, ByteRange, ByteRange)> &step);
    /// The decoded value of the attribute, or nothing when it is absent.
    std::optional<std::string> attribute(std::string_view name) const;
    /// Every attribute name with its decoded value; a repeated name keeps its later value.
    std::unordered_map<std::string, std::string> attributesDictionary() const;

    /// Sets, replaces or (no value) removes one attribute. A replaced attribute keeps its place
    /// and the whitespace before it but its last byte; a new one goes last (before "/>" in a
    /// self-closing tag). Values are written in double quotes, escaped. Only the first of a
    /// repeated name is touched; an opening without ">" is left alone. A new attribute is
    /// refused (`unsafeEdit`, `unreadableAttributesSentence`) when the attributes cannot be
    /// read to the tag's end, where the name may stand already.
    void setAttribute(std::string_view name, std::optional<std::string_view> value);
    /// True when `scanAttributes` reads every attribute of the start tag `opening`, so that
    /// what it does not meet is not there.
    static bool attributesReadToEnd(std::string_view opening) noexcept;
    /// Chooses the values `setAttributeOfGrandchildren` sets.
    class GrandchildAttributes {
    public:
        virtual ~GrandchildAttributes() = default;
        /// True with `value` (unescaped) to set the attribute on the element child whose start
        /// tag this is; false leaves that child as it is.
        virtual bool valueFor(std::string_view opening, std::string &value) = 0;
        /// False once no later element child is to get a value: the rest of the content is
        /// then copied without being read.
        virtual bool wantsMore() const = 0;
        /// Called after the last element child read: false leaves everything as it was.
        virtual bool keepChild() = 0;
    };
    /// `setAttribute(name, value)` on the element children of child `index` that `values`
    /// gives a value, without making the child or its children pieces. It works in scratch
    /// space of the calling thread, so `values` must not call it again. When the child's
    /// content is still in its written form (a range of the source, or a compacted element not
    /// yet read) it is read where it lies and written once with its new start tags, and the
    /// child becomes an element whose content stays unread until asked for, as `compact` gives.
    /// False, changing nothing, when the content is a list of pieces (which `values` never
    /// sees) or `keepChild` refused it.
    bool setAttributeOfGrandchildren(std::size_t index, std::string_view name,
                                     GrandchildAttributes &values);
    /// Where `setAttribute(name, ...)` puts a value into a start tag, found once for any value.
    struct AttributePlace {
        /// The bytes a value replaces: the whole attribute with the whitespace before it, or an
        /// empty range before the ">" or "/>" that ends a tag without it; none for a tag
        /// without ">", which `setAttribute` leaves alone.
        std::optional<ByteRange> replaced;
        /// The current value, as `scanAttributeValue` finds it.
        std::optional<ByteRange> value;
    };
    static AttributePlace attributePlace(std::string_view opening, std::string_view name);
    /// A child `rewriteGrandchildAttributes` wrote anew, for `storeRewrittenChildren`.
    class RewrittenChild;
    /// What `setAttributeOfGrandchildren` does to the child that a walk over this piece's
    /// children (`forEachChildFrom`) hands out, but with the rewritten child appended to `into`
    /// instead of stored: a walk over many children changes nothing, and
    /// `storeRewrittenChildren` then stores them all in one pass over the child list instead of
    /// searching it for each. True when the child was rewritten or needed no change.
    bool rewriteGrandchildAttributes(const ChildView &child, std::string_view name,
                                     GrandchildAttributes &values,
                                     std::vector<RewrittenChild> &into) const;
    /// One attribute `rewriteGrandchildAttributesAt` sets: ` name="value"` in place of bytes
    /// [replaced.begin, replaced.end) of the child's written content, where `attributePlace`
    /// found them in a grandchild's start tag (offset by where the tag lies). The value is
    /// written as it stands, so it must need no escaping (digits, for one).
    struct PlacedAttribute {
        ByteRange replaced;
        std::string_view value;
    };
    /// `rewriteGrandchildAttributes` for a caller that has read the child's written content
    /// (`ChildView::writtenContent`) already, as `content`, and placed the attributes in it,
    /// ascending and apart: nothing is read again. An attribute already written so changes
    /// nothing. True when the child was rewritten or needed no change; none, appending
    /// nothing, when the child's written content is not `content` (the same bytes where they
    /// lay) or it has none.
    std::optional<bool> rewriteGrandchildAttributesAt(const ChildView &child, std::string_view name,
                                                      std::string_view content,
                                                      std::span<const PlacedAttribute> attributes,
                                                      std::vector<RewrittenChild> &into) const;
    /// Stores the children that `rewriteGrandchildAttributes` wrote, in ascending order of
    /// index, in place of the ones they were written from (moving them out of `children`); this
    /// piece must be unchanged since. Their start tags are the same, so the keys of the child
    /// list stay as they were.
    void storeRewrittenChildren(std::span<RewrittenChild> children);
    /// Gives a self-closing element an end tag so children can be added; otherwise a no-op.
    void expandSelfClosing();
    /// Keeps an element with an end tag as its written text in one buffer of its own, its
    /// children read back from that text as a parse gives them (when they are first asked for,
    /// where the content is known to be well-formed): the bytes stay the same, and many edited
    /// children cost one buffer instead of a piece each. Children that parsing
    /// would tell apart differently (two runs of character data one after the other, text holding
    /// markup) come back as the parse gives them. Returns false, changing nothing, for a piece
    /// without an end tag or whose written content is not well-formed.
    bool compact();
    /// The element `compact` would give after `setChild(index, piece)` for each of `replaced`
    /// (indexes ascending, each once) and `insertChild` of each of `added` before the child at
    /// its position in `positions` (counted before any insertion; pieces for one position keep
    /// their order), made in one pass without changing the child list first. Returns false,
    /// changing nothing, for a piece without an end tag, or where only a parse of the whole
    /// text could tell whether it is well-formed; the caller then makes the changes one by one.
    bool compactWith(std::span<std::pair<std::size_t, XMLPiece>> replaced,
                     std::span<XMLPiece> added, std::span<const std::size_t> positions);
    /// One child of an element whose content is still in its written form, as
    /// `forEachWrittenChild` hands it out.
    struct WrittenChild {
        /// The child's index, as `child` counts.
        std::size_t index = 0;
        /// Where the child lies in the content: bytes [begin, end).
        std::size_t begin = 0;
        std::size_t end = 0;
        /// The start tag; empty for a raw piece (character data, a comment, ...).
        std::string_view opening;
        /// Bytes of the end tag; 0 for a self-closing element or a raw piece.
        std::size_t closingLength = 0;
    };
    /// Calls `visit` with each child in order, until it returns false, where the content is
    /// still in its written form (a range of the source, or a compacted element not yet read):
    /// the text is read where it lies, so no list is parsed and no piece made. False, visiting
    /// nothing, when the children are a list already. The views last while this piece lives
    /// and is not changed.
    bool forEachWrittenChild(const std::function<bool(const WrittenChild &)> &visit) const;
    /// The child `forEachWrittenChild` handed out, as a piece (as `child` gives it); only while
    /// this piece is unchanged since.
    XMLPiece writtenChild(const WrittenChild &child) const;
    /// What `compactWith` gives, for content still in its written form: each of `replaced`
    /// (children `forEachWrittenChild` handed out since the last change, in child order, each
    /// once) written in place of that child, and each of `added` written before the byte
    /// `offsets` gives it (a child's begin, or the content's size for the end; pieces for one
    /// offset keep their order), the unchanged text copied as it lies. Returns false, changing
    /// nothing, where the content is a list or a new piece is not well-formed alone.
    bool compactWrittenWith(std::span<std::pair<WrittenChild, XMLPiece>> replaced,
                            std::span<XMLPiece> added, std::span<const std::size_t> offsets);
    /// What `compactWrittenWith` does to the child that a walk over this piece's children
    /// hands out, given the grandchildren that the view's `forEachWrittenChild` handed out, but
    /// with the rewritten child appended to `into` for `storeRewrittenChildren` instead of
    /// stored, keeping the child's key: its start tag is unchanged. False, appending nothing,
    /// where `compactWrittenWith` would refuse or the view has no written content.
    bool rewriteWrittenChild(const ChildView &child,
                             std::span<std::pair<WrittenChild, XMLPiece>> replaced,
                             std::span<XMLPiece> added, std::span<const std::size_t> offsets,
                             std::vector<RewrittenChild> &into) const;
    /// Puts `content`, written XML (elements, character data with its references), before the
    /// first child, and keeps the element as its written text in one buffer, as `compact`
    /// gives: a few new children written as text cost one buffer where pieces would cost a
    /// node, a list and a buffer each. The element so written is checked once, and whatever
    /// writes it into a larger text later needs no check of it again. Returns false, changing
    /// nothing, for a piece without an end tag or when the element so written is not
    /// well-formed.
    bool insertWrittenContent(std::string_view content);

    // Edits.
    /// Applies `edit` to the first piece in pre-order whose local name matches (this piece
    /// first; a match's own descendants are not searched). True when one was found. An error
    /// of the edit propagates; what it changed before failing stays.
    bool editFirst(std::string_view localName, const Edit &edit);
    /// Applies `edit` to this piece, then to every descendant in pre-order, pieces of every kind.
    /// Children the edit adds to a piece are visited too. The first error stops the traversal;
    /// pieces edited before it stay edited.
    void editAll(const Edit &edit);
    /// The edit on this piece and then `editAll` on each child: the same effect as `editAll`.
    void editRootAndDescendants(const Edit &edit);

    /// True when both are the same stored piece (nothing changed since one was copied from the
    /// other); a cheap test, not an equality of text.
    bool identity(const XMLPiece &other) const noexcept { return m_node == other.m_node; }

    /// The value range of attribute `name` inside a start tag (see attributeValueRange).
    static std::optional<ByteRange> scanAttributeValue(std::string_view opening,
                                                       std::string_view name) noexcept;

private:
    friend class PreservingXML;
    explicit XMLPiece(zedaridev::RcPtr<detail::PieceNode> node) noexcept;

    detail::PieceNode &mutableNode();
    detail::ChildEntry entryFor(XMLPiece piece) const;
    // Puts a child copy back unless it is unchanged; a child `childForEdit` took out always
    // goes back.
    void storeBack(std::size_t index, XMLPiece &child, bool taken);
    // The child to edit in place: taken out of the list when only the list holds it, which
    // `taken` then tells.
    XMLPiece childForEdit(std::size_t index, bool &taken);

    zedaridev::RcPtr<detail::PieceNode> m_node;
};

class XMLPiece::RewrittenChild {
public:
    /// The index of the child it replaces.
    std::size_t index() const noexcept { return m_index; }

private:
    friend class XMLPiece;
    // The child rewritten in place of child `index`, taken with its key from `entry`.
    static void appendTo(std::vector<RewrittenChild> &into, std::size_t index,
                         detail::ChildEntry &&entry);

    std::size_t m_index = 0;
    XMLPiece m_piece;
    std::uint32_t m_key = 0;
    std::uint8_t m_keyFlags = 0;
};

/// `name` with the namespace prefix of `reference`'s tag ("x:" + name for a tag "x:worksheet"),
/// or `name` unchanged when that tag has no prefix.
std::string qualifiedTagName(std::string_view name, const XMLPiece &reference);

/// Copies of `root` (when its local name matches) and of every matching descendant, in pre-order.
std::vector<XMLPiece> elementsNamed(const XMLPiece &root, std::string_view localName);
/// Copies of the direct children of `parent` with that local name, in order.
std::vector<XMLPiece> childrenNamed(const XMLPiece &parent, std::string_view localName);

} // namespace excelengine
