/*
 * Turns a stretch of XML text into a flat list of elements in document order and answers lookups
 * on it. `index` fills the list in one pass, with a stack of open elements, and must run before
 * `root` can hand out the first element. An element is a tree pointer plus a list index: its
 * subtree is the run of nodes up to `end`, and its children are chained through `next`. Names and
 * start tags are views into the indexed text, while attribute values and content are decoded when
 * asked for.
 */
#include "ExcelEngine/document/detail/WrittenElements.h"

#include <cstring>

namespace excelengine::detail {

namespace {

// The position after the end of the markup starting at `from` that ends with `terminator`, or
// the end of the text.
std::size_t pastTerminator(std::string_view text, std::size_t from, std::string_view terminator) {
    // Callers start the search after the opener, so in `<!-->` the opener's own dashes cannot
    // serve as the terminator. Unclosed markup runs to the end of the text, which also ends the
    // loop in `index`.
    const std::size_t found = text.find(terminator, from);
    return found == std::string_view::npos ? text.size() : found + terminator.size();
}

bool isNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>';
}

} // namespace

// For `<a><b/><c/></a>` the nodes a, b and c get indexes 0, 1 and 2: a has `end` 3 and content
// from 3 to 11, b has `next` 2, and c keeps `next` 0.
bool WrittenTree::index(std::string_view text) {
    bool onlyElements = true;
    m_text = text;
    const std::string_view t = m_text;
    m_nodes.clear();
    // Open elements with the last child element each has so far; the bottom entry stands for
    // the top level.
    std::vector<Open> &open = m_open;
    open.assign(1, {0, 0});
    std::size_t pos = 0;
    while (pos < t.size()) {
        const std::size_t lt = t.find('<', pos);
        if (lt == std::string_view::npos)
            break;
        const std::string_view rest = t.substr(lt);
        if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?'))
            onlyElements = false;
        // Comments and CDATA are told apart before the general `<!` case, which stops at the first
        // `>` and would cut short a comment holding one.
        if (rest.starts_with("<!--")) {
            pos = pastTerminator(t, lt + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            pos = pastTerminator(t, lt + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            pos = pastTerminator(t, lt + 2, "?>");
        } else if (rest.starts_with("<!")) {
            pos = pastTerminator(t, lt + 2, ">");
        } else if (rest.starts_with("</")) {
            // An end tag closes the innermost open element without comparing names; one that meets
            // only the bottom entry is skipped. The nodes added since the element's own are its
            // descendants, so the list size gives `end`.
            if (open.size() > 1) {
                Node &node = m_nodes[open.back().node];
                node.contentEnd = static_cast<std::uint32_t>(lt);
                node.end = static_cast<std::uint32_t>(m_nodes.size());
                open.pop_back();
            }
            pos = pastTerminator(t, lt + 2, ">");
        } else {
            // A start tag: its ">" is the first one outside quotes. One pass over the tag,
            // a quoted value skipped with memchr: scanning the tag for quotes first and then
            // for ">" cost three passes over every tag.
            const char *const data = t.data();
            std::size_t p = lt + 1;
            while (p < t.size()) {
                const char c = data[p];
                if (c == '>')
                    break;
                if (c == '"' || c == '\'') {
                    const void *close = std::memchr(data + p + 1, c, t.size() - p - 1);
                    if (!close) {
                        p = t.size();
                        break;
                    }
                    p = static_cast<std::size_t>(static_cast<const char *>(close) - data);
                }
                ++p;
            }
            // A start tag without its `>` ends the indexing; the elements before it stay.
            if (p >= t.size())
                break;
            std::size_t nameEnd = lt + 1;
            while (nameEnd < p && !isNameEnd(t[nameEnd]))
                ++nameEnd;
            const auto index = static_cast<std::uint32_t>(m_nodes.size());
            Node node;
            node.localName = XMLPiece::localNameOf(t.substr(lt + 1, nameEnd - lt - 1));
            node.opening = t.substr(lt, p + 1 - lt);
            node.contentBegin = node.contentEnd = static_cast<std::uint32_t>(p + 1);
            node.end = index + 1;
            m_nodes.push_back(node);
            // A `lastChild` of 0 means no child yet, since node 0 is never inside another element.
            // At the top level 0 is also the index of the first element, so the second test links
            // its sibling.
            if (open.back().lastChild != 0 || (open.size() == 1 && index > 0))
                m_nodes[open.back().lastChild].next = index;
            open.back().lastChild = index;
            // A self-closing tag is not opened: it keeps the empty content and the leaf's `end`
            // set above.
            if (t[p - 1] != '/')
                open.push_back({index, 0});
            pos = p + 1;
        }
    }
    // Elements left open end with the text.
    for (std::size_t i = 1; i < open.size(); ++i) {
        Node &node = m_nodes[open[i].node];
        node.contentEnd = static_cast<std::uint32_t>(t.size());
        node.end = static_cast<std::uint32_t>(m_nodes.size());
    }
    return onlyElements;
}

std::optional<WrittenElement> WrittenTree::root() const {
    if (m_nodes.empty())
        return std::nullopt;
    return WrittenElement(*this, 0);
}

std::string_view WrittenElement::localName() const noexcept {
    return m_tree->m_nodes[m_index].localName;
}

std::optional<std::string> WrittenElement::attribute(std::string_view name) const {
    const std::string_view opening = m_tree->m_nodes[m_index].opening;
    const std::optional<ByteRange> range = XMLPiece::scanAttributeValue(opening, name);
    if (!range)
        return std::nullopt;
    return PreservingXML::decodeEntities(opening.substr(range->begin, range->end - range->begin));
}

std::string WrittenElement::text() const {
    const WrittenTree::Node &node = m_tree->m_nodes[m_index];
    return PreservingXML::decodeEntities(std::string_view(m_tree->m_text)
                                             .substr(node.contentBegin,
                                                     node.contentEnd - node.contentBegin));
}

std::optional<WrittenElement> WrittenElement::firstElement(std::string_view localName) const {
    const std::uint32_t end = m_tree->m_nodes[m_index].end;
    for (std::uint32_t i = m_index; i < end; ++i)
        if (m_tree->m_nodes[i].localName == localName)
            return WrittenElement(*m_tree, i);
    return std::nullopt;
}

std::vector<WrittenElement> WrittenElement::children() const {
    std::vector<WrittenElement> children;
    const WrittenTree::Node &node = m_tree->m_nodes[m_index];
    // A leaf has `end` equal to `m_index + 1`, so the loop does not start. After the last child
    // `next` is 0, which is below `end` and needs its own test.
    for (std::uint32_t i = m_index + 1; i < node.end && i != 0; i = m_tree->m_nodes[i].next)
        children.emplace_back(*m_tree, i);
    return children;
}

std::optional<WrittenElement> WrittenElement::childNamed(std::string_view localName) const {
    const WrittenTree::Node &node = m_tree->m_nodes[m_index];
    for (std::uint32_t i = m_index + 1; i < node.end && i != 0; i = m_tree->m_nodes[i].next)
        if (m_tree->m_nodes[i].localName == localName)
            return WrittenElement(*m_tree, i);
    return std::nullopt;
}

std::vector<WrittenElement> WrittenElement::elementsNamed(std::string_view localName) const {
    std::vector<WrittenElement> found;
    const std::uint32_t end = m_tree->m_nodes[m_index].end;
    for (std::uint32_t i = m_index; i < end; ++i)
        if (m_tree->m_nodes[i].localName == localName)
            found.emplace_back(*m_tree, i);
    return found;
}

} // namespace excelengine::detail
