#pragma once

#include "DovevADAZ/AttributeFlags.h"
#include "ExcelEngine/document/detail/WrittenElements.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/support/NumberText.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The element lookups of the drawing readers. "The child named N" of an element is its first
/// direct child whose local name is N; "the first N in E" is E itself when it is named N, else
/// the first N met depth first in document order; both are none for no element.
namespace excelengine::detail {

// Each works on `XMLPiece` and on `WrittenElement`, which offer the same lookups.

template <typename Element>
std::optional<Element> childNamed(const std::optional<Element> &element, std::string_view name) {
    if (!element)
        return std::nullopt;
    for (Element &child : element->children())
        if (child.localName() == name)
            return std::move(child);
    return std::nullopt;
}

// Walks the index's sibling links where the template would list the children first.
inline std::optional<WrittenElement> childNamed(const std::optional<WrittenElement> &element,
                                                std::string_view name) {
    return element ? element->childNamed(name) : std::nullopt;
}

template <typename Element>
std::optional<Element> firstNamed(const std::optional<Element> &element, std::string_view name) {
    return element ? element->firstElement(name) : std::nullopt;
}

template <typename Element>
std::optional<std::string> attributeOf(const std::optional<Element> &element,
                                       std::string_view name) {
    return element ? element->attribute(name) : std::nullopt;
}

/// The number a text reads as a whole in the C locale; none for missing or unreadable text.
/// Non-finite spellings ("inf", "nan") and values past the double range count as unreadable,
/// so no size or offset read here is ever infinite.
inline std::optional<double> numberOf(const std::optional<std::string> &text) {
    return text ? zedaridev::parseDouble(*text) : std::nullopt;
}

inline std::vector<WrittenElement> elementsNamed(const WrittenElement &element,
                                                 std::string_view localName) {
    return element.elementsNamed(localName);
}

/// True only for an attribute that is exactly "1" or "true".
inline bool isTrueAttribute(const std::optional<std::string> &value) {
    return value && dovevadaz::isTrueAttribute(std::optional<std::string_view>(*value));
}

} // namespace excelengine::detail
