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
/// end, as far as it goes.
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
    /// This element and its descendants of that local name, in document order.
    std::vector<WrittenElement> elementsNamed(std::string_view localName) const;

private:
    const WrittenTree *m_tree;
    std::uint32_t m_index;
};

class WrittenTree {
public:
    /// Indexes `text`, which the tree keeps.
    explicit WrittenTree(std::string text);
    WrittenTree(const WrittenTree &) = delete;
    WrittenTree &operator=(const WrittenTree &) = delete;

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

    std::string m_text;
    std::vector<Node> m_nodes;
};

} // namespace excelengine::detail
