#pragma once

#include "ExcelEngine/package/PartContent.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace excelengine {

/// A package part's XML cut into pieces that remember their exact text, so that an edit changes
/// only the pieces it touches and everything else is written back byte for byte: attribute
/// order, quoting, prefixes, whitespace, references and unknown markup. It is not a general XML
/// parser: it checks only what it needs to rebuild the text, and it refuses DTDs and entity
/// declarations.
///
/// Copies share all storage (see XMLPiece); the source bytes are kept, not copied.
class PreservingXML {
public:
    /// Parses a part. Bytes that are not UTF-8 give ExcelError unsafeEdit; malformed markup,
    /// nesting deeper than 128 elements, a DTD (unless `allowsDoctype`, for SVG pictures, and
    /// then only without an internal subset) or a part without any element give ExcelError
    /// invalidPackage. A leading byte-order mark is kept as character data.
    explicit PreservingXML(zedaridev::ByteBuffer bytes, bool allowsDoctype = false);
    /// Parses a part as above (no DTD allowed), its child lists keyed by `keying`, which the
    /// root keeps for the levels read later and the pieces stored below it (see `ChildKeying`).
    PreservingXML(zedaridev::ByteBuffer bytes, const ChildKeying &keying);

    /// The part: a piece with empty tag, opening and closing whose children are the top-level
    /// pieces in order.
    XMLPiece root;

    /// The written part; the source bytes themselves until something is edited.
    zedaridev::ByteBuffer data() const;
    /// Number of bytes of `data()`, known without writing.
    std::uint64_t length() const noexcept { return root.length(); }
    /// The CRC-32 of `data()` (the ZIP checksum), computed over the pieces where they lie
    /// rather than over a written copy.
    std::uint32_t checksum() const;
    /// Hands `visit` the text of `data()` in order, as runs of the pieces where they lie (an
    /// unedited stretch of the source comes as one run); nothing is copied.
    void visitRuns(const std::function<void(std::span<const std::uint8_t>)> &visit) const;
    /// The tree as a package part's content: it writes itself, and computes its checksum, only
    /// when the package is written or the part read. Later edits of this tree do not reach it.
    std::shared_ptr<const PartContent> content() const;
    /// The tree a content made by `content()` holds; null for any other content. Reading a
    /// stored tree this way skips writing it out and parsing the bytes again, which give a tree
    /// that writes the same bytes.
    static const PreservingXML *storedTree(const PartContent &content) noexcept;

    /// Decodes the five named references and decimal or hexadecimal ("&#x", lower-case x)
    /// character references in one pass; anything else (unknown names, "&#X", surrogates,
    /// numbers past U+10FFFF, names of more than ten characters) stays as written.
    static std::string decodeEntities(std::string_view text);
    /// Escapes the double quote, "&", the single quote, "<" and ">"; other text is copied.
    static std::string escapeText(std::string_view text);
    /// True when the text holds any of the five characters `escapeText` replaces.
    static bool needsEscaping(std::string_view text) noexcept;

private:
    void parse(zedaridev::ByteBuffer bytes, bool allowsDoctype, const ChildKeying *keying);
};

/// The elements of the whole tree with that local name, in document order.
inline std::vector<XMLPiece> elementsNamed(const PreservingXML &tree, std::string_view localName) {
    return elementsNamed(tree.root, localName);
}

} // namespace excelengine
