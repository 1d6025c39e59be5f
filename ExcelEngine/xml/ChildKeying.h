#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

/// Where the start tag of a child of a keyed kind lies in the text being parsed: from `begin`,
/// `length` bytes, the tag `tagLength` bytes from its second byte on.
struct KeyedTag {
    std::size_t begin;
    std::uint32_t length;
    std::uint32_t tagLength;
};

/// How the child lists of a tree key their element children. A tree is parsed with a keying
/// (or none) and keeps it at its root; the elements read from it, and those stored into it
/// without a keying of their own, take it too. The keys are read once, when a child is parsed
/// or stored, and kept with the list's bounds, so that a child is found by key in logarithmic
/// time when the keys ascend. A keying outlives every tree keyed with it.
struct ChildKeying {
    /// The key of an element from its tag and start tag; `ChildKey{}` for an element of no
    /// keyed kind.
    ChildKey (*key)(std::string_view tag, std::string_view opening) noexcept = nullptr;
    /// The attribute that `key` reads: a change of any other attribute of the children of a
    /// child keeps their keys.
    std::string_view attribute;
    /// The bytes that the tag of an element of a keyed kind may end with. The parse, which
    /// notes whether the keyed children of each element come in order, hands `keysAscend` no
    /// element whose tag ends otherwise.
    std::string_view keyedTagEnds;
    /// True when the children whose start tags lie at `tags` in `text` come in strictly
    /// ascending order of key; children of no keyed kind or without the key attribute count
    /// for nothing. The parse asks this once for each element it leaves unread (a short one),
    /// handing it the children whose tags end in one of `keyedTagEnds`, rather than calling
    /// `key` for each: the keying reads them in a loop of its own, and may read a key
    /// attribute written the usual way from its front alone where no reading of the rest
    /// could give another key. What it says is what `keysInStrictOrder` tells of the element.
    /// Without it (or without a keying) no order is known from the parse.
    bool (*keysAscend)(std::string_view text, std::span<const KeyedTag> tags) noexcept = nullptr;
};

} // namespace excelengine
