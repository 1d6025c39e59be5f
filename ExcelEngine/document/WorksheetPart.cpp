#include "ExcelEngine/document/WorksheetPart.h"

#include <string_view>

namespace excelengine {

namespace {

using zedaridev::CellRef;

constexpr std::uint8_t rowKind = firstKind;
constexpr std::uint8_t cellKind = secondKind;

// The row number of 1 to 9 digits; 0 for anything else.
std::uint32_t rowNumberKey(std::string_view text) noexcept {
    if (text.empty() || text.size() > 9)
        return 0;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// The key of a c whose "r" is `text`: the column of its 1 to 3 leading ASCII letters of either
// case, and whether the rest is a row number from 1 to 1,048,576 in at most seven digits.
ChildKey cellKey(std::string_view text) noexcept {
    const CellRef::LeadingColumn letters = CellRef::leadingColumn(text, /*anyCase=*/true);
    const std::string_view rest = text.substr(letters.letterCount);
    ChildKey key;
    key.flags = cellKind;
    // A fourth letter leaves the reference without a column of three letters.
    if (CellRef::leadingColumn(rest, /*anyCase=*/true).letterCount == 0)
        key.key = static_cast<std::uint32_t>(letters.column);
    const std::uint32_t row = rest.size() <= 7 ? rowNumberKey(rest) : 0;
    if (key.key == 0 || row < 1 || row > CellRef::rowLimit)
        key.flags |= inexactKey;
    return key;
}

// The raw "r" of a start tag: read at once where it is the first attribute, right after the
// name, as rows and cells are mostly written; looked for otherwise.
std::optional<std::string_view> referenceOf(std::string_view tag,
                                            std::string_view opening) noexcept {
    const std::size_t at = 1 + tag.size();
    if (opening.size() > at + 4 && opening.compare(1, tag.size(), tag) == 0
        && opening.compare(at, 4, " r=\"") == 0) {
        const std::size_t close = opening.find('"', at + 4);
        if (close != std::string_view::npos)
            return opening.substr(at + 4, close - at - 4);
    }
    const std::optional<ByteRange> range = XMLPiece::scanAttributeValue(opening, "r");
    if (!range)
        return std::nullopt;
    return opening.substr(range->begin, range->end - range->begin);
}

ChildKey worksheetChildKey(std::string_view tag, std::string_view opening) noexcept {
    const std::string_view local = XMLPiece::localNameOf(tag);
    const bool isRow = local == "row";
    if (!isRow && local != "c")
        return {};
    const std::optional<std::string_view> reference = referenceOf(tag, opening);
    if (!reference)
        return ChildKey{0, missingKey};
    if (!isRow)
        return cellKey(*reference);
    ChildKey key{rowNumberKey(*reference), rowKind};
    if (key.key == 0)
        key.flags |= inexactKey;
    return key;
}

constexpr ChildKeying worksheetChildKeying{&worksheetChildKey, "r"};

// Every tree is keyed so from the start: the edits below find rows and cells through the keys
// the parse stores.
[[maybe_unused]] const bool worksheetKeyingInUse = (useChildKeying(worksheetChildKeying), true);

} // namespace

const ChildKeying &worksheetKeying() noexcept {
    return worksheetChildKeying;
}

WorksheetKeys worksheetKeys(const XMLPiece &parent) noexcept {
    const XMLPiece::KeyedChildren keyed = parent.keyedChildren();
    return WorksheetKeys{keyed.firstKind, keyed.secondKind, keyed.inexact, keyed.missing,
                         keyed.ascending};
}

} // namespace excelengine
