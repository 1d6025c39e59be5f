#pragma once

#include "ExcelEngine/xml/PreservingXML.h"
#include "ExcelEngine/xml/XMLPiece.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The elements of one piece of written XML indexed in a single pass, for readers that look up
/// many elements in a small subtree: a drawing anchor's shapes are read with some forty lookups
/// each, which on `XMLPiece` would each make pieces of the subtree again. The text must be what
/// a parsed tree writes (`XMLPiece::written`); anything else is indexed without reading past its
/// end, as far as it goes. The tree reads the text where it lies, so it must outlive the
/// tree's use.
namespace excelengine::detail {

class WrittenTree;

/// One element of a `WrittenTree`, with the lookups of `XMLPiece` that the drawing readers use.
/// Valid while its tree lives.
class WrittenElement {
public:
    WrittenElement(const WrittenTree &tree, std::uint32_t index) noexcept
        : m_tree(&tree)
        , m_index(index) {}

    std::string_view localName() const noexcept;
    /// As `XMLPiece::attribute`: the first attribute of that exact name, decoded.
    std::optional<std::string> attribute(std::string_view name) const;
    /// As `XMLPiece::text`: everything between the tags, decoded.
    std::string text() const;
    /// As `XMLPiece::firstElement`: this element or the first descendant of that local name.
    std::optional<WrittenElement> firstElement(std::string_view localName) const;
    /// The element children in order (character data and comments are not elements).
    std::vector<WrittenElement> children() const;
    /// The first element child of that local name, as `childNamed` finds it on pieces.
    std::optional<WrittenElement> childNamed(std::string_view localName) const;
    /// This element and its descendants of that local name, in document order.
    std::vector<WrittenElement> elementsNamed(std::string_view localName) const;

private:
    const WrittenTree *m_tree;
    std::uint32_t m_index;
};

class WrittenTree {
public:
    WrittenTree() = default;
    WrittenTree(const WrittenTree &) = delete;
    WrittenTree &operator=(const WrittenTree &) = delete;

    /// Indexes `text` in place of what was indexed before; elements handed out earlier are no
    /// longer valid. The text is read where it lies and must outlive the tree's use. False
    /// when the text holds a comment, CDATA section, processing instruction or declaration
    /// (indexed past, but ended by rules simpler than the parser's); true when it holds
    /// elements and character data only.
    bool index(std::string_view text);

    /// The first top-level element; none for a text without elements.
    std::optional<WrittenElement> root() const;

private:
    friend class WrittenElement;
    struct Node {
        std::string_view localName;
        std::string_view opening;
        std::uint32_t contentBegin = 0;
        std::uint32_t contentEnd = 0;
        /// One past the last descendant.
        std::uint32_t end = 0;
        /// The next sibling element; 0 for none (the first node is never a sibling).
        std::uint32_t next = 0;
    };

    struct Open {
        std::uint32_t node;
        std::uint32_t lastChild;
    };

    std::string_view m_text;
    // Kept between calls of `index`: a sheet's anchors are indexed one after another in one
    // tree, so after the first few the index makes no allocation of its own.
    std::vector<Node> m_nodes;
    std::vector<Open> m_open;
};

} // namespace excelengine::detail
