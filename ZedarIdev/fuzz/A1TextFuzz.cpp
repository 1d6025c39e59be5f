// Reads arbitrary bytes as reference text and as Unicode text, checking that nothing crashes and
// that what is read writes back to text that reads the same.
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/MultiCellRange.h"
#include "ZedarIdev/cells/RangeBounds.h"
#include "ZedarIdev/cells/SheetNames.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/support/Unicode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace zedaridev;

namespace {

using fuzzsupport::require;

// Works on bytes, so one byte of a multi-byte sequence is enough to fail. Empty text passes.
bool isASCII(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

void checkUnicode(std::string_view bytes) {
    const std::string repaired = repairedUTF8(bytes);
    require(isValidUTF8(repaired));
    // Checks both directions: valid text must come back from the repair unchanged, and invalid
    // text must come back changed.
    require(isValidUTF8(bytes) == (repaired == bytes));
    require(utf16Length(bytes) == utf16FromUTF8(bytes).size());
    require(scalarCount(bytes) == decodeUTF8(bytes).size());
    // The round trip is compared with the repaired text, not the input, so malformed sequences
    // must be replaced the same way on both paths.
    require(utf8FromUTF16(utf16FromUTF8(bytes)) == repaired);

    // The clusters must cover the input with no gap or overlap. The comparison is with the raw
    // bytes, so malformed ones must be kept too.
    std::string joined;
    for (std::string_view cluster : graphemes(bytes))
        joined += cluster;
    require(joined == bytes);

    require(isValidUTF8(upperCased(bytes)));
    require(isValidUTF8(lowerCased(bytes)));
    const std::string nfc = nfcNormalized(bytes);
    require(isValidUTF8(nfc));
    require(canonicallyEqual(nfc, repaired));
    const std::string_view trimmed = trimmedWhiteSpace(bytes);
    // Only the first scalar left after trimming is checked. Empty text has none to decode.
    if (!trimmed.empty())
        require(!isWhiteSpace(decodeUTF8Scalar(trimmed).scalar));
}

void checkReferences(std::string_view text) {
    if (const auto cell = CellRef::parse(text)) {
        require(cell->row >= 1 && cell->row <= CellRef::rowLimit);
        require(cell->column >= 1 && cell->column <= CellRef::maxLetterColumn);
        // Both sides are optionals, so text that fails to read back breaks the check just as a
        // different cell would.
        require(CellRef::parse(cell->description()) == cell);
        require(CellRef::parse(cell->absoluteText()) == cell);
    }
    if (const auto range = CellRange::parse(text)) {
        require(range->minRow >= 1 && range->minRow <= range->maxRow);
        require(range->minColumn >= 1 && range->minColumn <= range->maxColumn);
        // `description` and `absoluteText` must read back without a sheet, so they are compared
        // with a copy that has none; `qualifiedText` must bring the sheet back.
        CellRange bare = *range;
        bare.sheet.reset();
        require(CellRange::parse(range->description()) == bare);
        require(CellRange::parse(range->absoluteText()) == bare);
        if (range->sheet && isASCII(*range->sheet))
            require(CellRange::parse(range->qualifiedText()) == range);
    }
    if (const auto set = MultiCellRange::parse(text)) {
        // The description drops sheets, so members that differ only by sheet become one.
        const auto reread = MultiCellRange::parse(set->description());
        require(reread && reread->ranges.size() <= set->ranges.size());
        // Taken by value because the sheet is cleared before the lookup. With every bare member
        // found, a smaller reread set can only come from merging: two members with the same cells
        // on different sheets count as 2 before and 1 after.
        for (CellRange member : set->ranges) {
            member.sheet.reset();
            require(reread->ranges.count(member) == 1);
        }
    }
    (void)RangeBounds::parse(text);
    // Making a reference absolute twice must give the same text as once, and the first result must
    // itself be accepted.
    if (const auto absolute = absoluteReferenceText(text))
        require(absoluteReferenceText(*absolute) == absolute);

    // Any name written as the writers write it reads back as the same name.
    const std::string name = repairedUTF8(text);
    // A name holding a quote or "!" must not end the prefix early: the split has to return the
    // whole name and exactly "A1".
    if (isASCII(name)) {
        const auto prefix = splitSheetPrefix(quoteSheetNameIfNeeded(name) + "!A1");
        require(prefix && prefix->sheet == name && prefix->rest == "A1");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    checkUnicode(text);
    checkReferences(text);
    return 0;
}
