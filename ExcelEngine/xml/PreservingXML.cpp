/*
 * Cuts a part's bytes into a piece tree and gives its text back from that tree. Both constructors
 * go through `parse`, whose root node owns the source buffer that the range entries of its child
 * list point into. `data`, `checksum` and `visitRuns` read the tree as it stands, edits included,
 * while `content` wraps a copy that `storedTree` can hand back. The static text helpers use no
 * tree; the piece code calls them for attribute values and character data.
 */
#include "ExcelEngine/xml/PreservingXML.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/xml/detail/PieceTree.h"
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/support/HugePages.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <charconv>

namespace excelengine {

using zedaridev::ByteBuffer;
using zedaridev::RcPtr;

namespace {

// The tree of an edited part, kept in the package until its bytes are needed.
class XMLTreeContent final : public PartContent {
public:
    // The tree given shares its nodes with the one it was copied from; an edit there clones a
    // shared node before changing it, so the text held here stays fixed.
    explicit XMLTreeContent(PreservingXML tree) : m_tree(std::move(tree)) {}

    std::uint64_t length() const override { return m_tree.length(); }
    ByteBuffer bytes() const override { return m_tree.data(); }
    void visitRuns(const std::function<void(std::span<const std::uint8_t>)> &visit) const override {
        m_tree.visitRuns(visit);
    }

    const PreservingXML &tree() const noexcept { return m_tree; }

protected:
    // A large part is not written out just to be checksummed.
    std::uint32_t computeCrc() const override { return m_tree.checksum(); }

private:
    PreservingXML m_tree;
};

// Reads a character reference's number: digits of the base with an optional leading "+", and
// nothing else, within 32 bits.
std::optional<std::uint32_t> referenceNumber(std::string_view digits, int base) {
    // `from_chars` takes no "+" itself, and no "-" for an unsigned type: "+65" gives 65, while
    // "-65" and "++65" fail.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                              value, base);
    // Comparing `end` refuses a number with a tail, such as "12a", which would otherwise read as
    // 12.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::optional<char32_t> referenceScalar(std::string_view name) {
    if (name == "lt")
        return U'<';
    if (name == "gt")
        return U'>';
    if (name == "quot")
        return U'"';
    if (name == "apos")
        return U'\'';
    if (name == "amp")
        return U'&';
    if (name.empty() || name.front() != '#')
        return std::nullopt;
    // "#x41" is read as "41" in base 16, giving "A"; "#X41" goes to base 10 and fails at its "X".
    const bool hex = name.size() > 1 && name[1] == 'x';
    const auto number = referenceNumber(name.substr(hex ? 2 : 1), hex ? 16 : 10);
    if (!number || *number > 0x10FFFF || (*number >= 0xD800 && *number <= 0xDFFF))
        return std::nullopt;
    return static_cast<char32_t>(*number);
}

bool isScalarStart(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

} // namespace

PreservingXML::PreservingXML(ByteBuffer bytes, bool allowsDoctype) {
    parse(std::move(bytes), allowsDoctype, nullptr);
}

PreservingXML::PreservingXML(ByteBuffer bytes, const ChildKeying &keying) {
    parse(std::move(bytes), /*allowsDoctype=*/false, &keying);
}

void PreservingXML::parse(ByteBuffer bytes, bool allowsDoctype, const ChildKeying *keying) {
    if (!zedaridev::isValidUTF8(bytes.view()))
        throw ExcelError::unsafeEdit(
            "Editing UTF-16 package XML is not supported; the original file remains intact.");
    std::vector<detail::ChildEntry> pieces =
        detail::parsePieces(bytes, 0, bytes.size(), allowsDoctype, keying);
    const std::string_view text = bytes.view();
    // Text, comments and the like do not count: a node needs a tag, and a source range needs a
    // start tag with a name.
    const bool hasElement = std::any_of(pieces.begin(), pieces.end(), [&](const auto &entry) {
        if (entry.node)
            return !entry.node->tag.view().empty();
        return entry.openingLength > 0
               && !detail::startTagName(text.substr(entry.offset, entry.openingLength)).empty();
    });
    if (!hasElement)
        throw ExcelError::invalidPackage("Empty XML part.");
    auto node = RcPtr<detail::PieceNode>::make();
    // Moved only after the checks above have read `bytes`; the entries hold offsets rather than
    // pointers, so they fit the node's source unchanged.
    node->source = std::move(bytes);
    node->keying = keying;
    node->setChildren(detail::ChildList::build(pieces));
    root = XMLPiece(std::move(node));
}

ByteBuffer PreservingXML::data() const {
    const std::uint64_t length = root.length();
    if (length == 0)
        return {};
    // Written straight into the buffer: no zero fill and no second copy of a large part.
    auto [storage, data] = zedaridev::uninitializedBytes(static_cast<std::size_t>(length));
    root.write(std::span<std::uint8_t>(data, static_cast<std::size_t>(length)));
    return ByteBuffer(std::move(storage), data, static_cast<std::size_t>(length));
}

std::uint32_t PreservingXML::checksum() const {
    zedaridev::CRC32::Running running;
    // A CRC-32 can be carried from run to run, so where the runs break does not affect the result.
    visitRuns([&](std::span<const std::uint8_t> run) { running.update(run); });
    return running.value();
}

void PreservingXML::visitRuns(
    const std::function<void(std::span<const std::uint8_t>)> &visit) const {
    if (root.m_node)
        detail::visitWrittenRuns(*root.m_node, [&](std::string_view run) {
            visit({reinterpret_cast<const std::uint8_t *>(run.data()), run.size()});
        });
}

std::shared_ptr<const PartContent> PreservingXML::content() const {
    return std::make_shared<const XMLTreeContent>(*this);
}

const PreservingXML *PreservingXML::storedTree(const PartContent &content) noexcept {
    // The pointer returned leads into `content` and is valid only as long as that object lives.
    const auto *tree = dynamic_cast<const XMLTreeContent *>(&content);
    return tree ? &tree->tree() : nullptr;
}

std::string PreservingXML::decodeEntities(std::string_view text) {
    if (text.find('&') == std::string_view::npos)
        return std::string(text);
    std::string decoded;
    // No reference is shorter than the UTF-8 it decodes to, so this room is enough.
    decoded.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            decoded += text.substr(pos);
            break;
        }
        decoded += text.substr(pos, amp - pos);
        // The ";" must come within the next 11 scalars.
        std::size_t scalars = 0;
        std::size_t semicolon = std::string_view::npos;
        for (std::size_t i = amp + 1; i < text.size(); ++i) {
            if (!isScalarStart(text[i]))
                continue;
            // "&#000000065;" still decodes, its ";" being the 11th scalar; one more zero leaves it
            // as written. The limit also bounds the search made for each bare "&".
            if (++scalars > 11)
                break;
            if (text[i] == ';') {
                semicolon = i;
                break;
            }
        }
        std::optional<char32_t> scalar;
        if (semicolon != std::string_view::npos)
            scalar = referenceScalar(text.substr(amp + 1, semicolon - amp - 1));
        if (!scalar) {
            // Only the "&" is passed over, so a reference right behind it is still found: "&&lt;"
            // gives "&<".
            decoded += '&';
            pos = amp + 1;
            continue;
        }
        zedaridev::appendUTF8(decoded, *scalar);
        // Resuming past the ";" keeps decoded text from being decoded again: "&amp;lt;" gives
        // "&lt;", not "<".
        pos = semicolon + 1;
    }
    return decoded;
}

std::string PreservingXML::escapeText(std::string_view text) {
    if (!needsEscaping(text))
        return std::string(text);
    std::string escaped;
    escaped.reserve(text.size() + 16);
    // Going byte by byte is sound in UTF-8, where no byte of a longer sequence equals an ASCII
    // character. An "&" that already starts a reference is escaped too, so the text must not be
    // escaped beforehand.
    for (char c : text) {
        switch (c) {
        case '"':
            escaped += "&quot;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Must list the same characters as the switch in `escapeText`: callers write a value as it stands
// when this returns false.
bool PreservingXML::needsEscaping(std::string_view text) noexcept {
    for (char c : text) {
        if (c == '"' || c == '&' || c == '\'' || c == '<' || c == '>')
            return true;
    }
    return false;
}

} // namespace excelengine
