#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zedaridev {

/// One start or end tag found by `TagScanner`.
///
/// `bytes` is the tag's whole text, "<" through ">", sharing the scanner's buffer without
/// copying; a tag may be kept after the callback (it then keeps that buffer alive).
struct ScannedTag {
    ByteBuffer bytes;
    /// True for an end tag ("/" right after "<"); a self-closing tag is a start tag.
    bool isEnd = false;
    /// The name after the last ":" of the qualified name, invalid UTF-8 replaced by U+FFFD.
    std::string localName;

    /// The value of the attribute written as a space, `name`, "=" and a quoted value, with
    /// references decoded. This is a plain search of the tag's bytes: an attribute after a
    /// line break or tab, or with blanks around "=", is not found, and the first occurrence
    /// wins even inside another attribute's value. None when absent or not quoted.
    [[nodiscard]] std::optional<std::string> attribute(std::string_view name) const;
    /// Whether " " + name + "=" occurs in the tag, whatever follows it.
    [[nodiscard]] bool hasAttribute(std::string_view name) const;
};

/// Finds the start and end tags of chosen elements in XML bytes without parsing the document
/// and without holding it whole, for quick inspection of large parts.
///
/// It never fails on bad XML: it recognises just enough structure (processing instructions,
/// comments and declarations, which end at their first ">", CDATA sections, quoted attribute
/// values) not to take their contents for tags; broken input yields fewer or different tags.
/// An incomplete construct at the end is ignored, and an unfinished construct or text run
/// that grows past 4 MiB is dropped, so memory stays bounded for a part of any size.
class TagScanner {
public:
    /// The next piece of the document, or none at the end; may throw.
    using ChunkSource = std::function<std::optional<ByteBuffer>()>;
    /// Receives each tag whose local name was asked for; returns false to stop the scan.
    using Body = std::function<bool(const ScannedTag &)>;

    /// The most unconsumed bytes kept between pieces.
    static constexpr std::size_t maximumTail = 4194304;

    TagScanner() = delete;

    /// Scans the pieces `chunks` hands out and calls `body` with each tag named in `names`, in
    /// document order. A false from `body` stops at once, before another piece is asked for.
    /// Errors of `chunks` and `body` pass through.
    static void scan(const ChunkSource &chunks, const std::unordered_set<std::string> &names,
                     const Body &body);
    /// The same over one buffer.
    static void scanData(const ByteBuffer &data, const std::unordered_set<std::string> &names,
                         const Body &body);

    /// Replaces the references in `text` ("&amp;" and the other four predefined ones, "&#65;",
    /// "&#x41;", digits optionally after "+") in one pass; a reference to a surrogate, past
    /// U+10FFFF or to an unknown name stays as written, as does a "&" without a later ";".
    [[nodiscard]] static std::string decodeEntities(std::string_view text);
};

} // namespace zedaridev
