#pragma once

#include <cstdint>
#include <string_view>

namespace excelengine {

/// What a `ChildKeying` reads from one element's start tag: a number by which the child lists
/// find the element in logarithmic time, and what the number is worth.
struct ChildKey {
    /// The key; 0 for an element that has none.
    std::uint32_t key = 0;
    /// `ChildKeyFlag` bits.
    std::uint8_t flags = 0;
};

enum ChildKeyFlag : std::uint8_t {
    /// The element is of the keying's first kind and has its key attribute.
    firstKind = 1,
    /// The element is of the keying's second kind and has its key attribute.
    secondKind = 2,
    /// The key attribute is written in a form that the key may not read as the attribute's
    /// readers would (a sign or an entity, say): a search by key may miss the element.
    inexactKey = 4,
    /// The element is of a keyed kind but lacks the key attribute.
    missingKey = 8,
};

/// How the child lists of every tree key their element children. The keys are read once, when
/// a child is parsed or stored, and kept with the list's bounds, so that a child is found by key
/// in logarithmic time when the keys ascend.
struct ChildKeying {
    /// The key of an element from its tag and start tag; `ChildKey{}` for an element of no
    /// keyed kind.
    ChildKey (*key)(std::string_view tag, std::string_view opening) noexcept = nullptr;
    /// The attribute that `key` reads: a change of any other attribute of the children of a
    /// child keeps their keys.
    std::string_view attribute;
    /// The bytes that the tag of an element of a keyed kind may end with. The parse, which
    /// notes whether the keyed children of each element come in order, asks `key` of no element
    /// whose tag ends otherwise, so that the many elements of other kinds cost it no call.
    std::string_view keyedTagEnds;
};

/// The keying in use; by default no element is keyed.
const ChildKeying &childKeying() noexcept;
/// Makes `keying` the one in use. Called once, before any tree is parsed or built: keys already
/// stored are not read again.
void useChildKeying(const ChildKeying &keying) noexcept;

} // namespace excelengine
