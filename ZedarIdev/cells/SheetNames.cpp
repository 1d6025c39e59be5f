/*
 * Turns sheet names and references into the text written in formulas and splits a leading name off
 * again. Quoting combines a character test with the reference parsers, so a bare name is one that
 * none of them could take for something else. The absolute forms are rebuilt corner by corner from
 * what RangeBounds::parseCorner returns.
 */
#include "ZedarIdev/cells/SheetNames.h"

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/RangeBounds.h"
#include "ZedarIdev/cells/detail/A1Text.h"
#include "ZedarIdev/support/Unicode.h"

namespace zedaridev {

std::optional<SheetPrefix> splitSheetPrefix(std::string_view text) {
    auto prefix = detail::splitSheetPrefixView(text);
    if (!prefix)
        return std::nullopt;
    return SheetPrefix{std::move(prefix->sheet), std::string(prefix->rest)};
}

bool sheetNameHasSpecialCharacters(std::string_view name) {
    while (!name.empty()) {
        const DecodedScalar decoded = decodeUTF8Scalar(name);
        const char32_t c = decoded.scalar;
        const bool plain = c == U'.' || c == U'_' || (c >= U'a' && c <= U'z')
                           || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')
                           || (c >= 0x80 && (isLetter(c) || isMark(c) || isNumber(c)));
        if (!plain)
            return true;
        name.remove_prefix(decoded.length);
    }
    return false;
}

std::string quoteSheetName(std::string_view name) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back('\'');
    // Going byte by byte is enough for UTF-8, where the byte of "'" never occurs inside a longer
    // character.
    for (char c : name) {
        quoted.push_back(c);
        if (c == '\'')
            quoted.push_back('\'');
    }
    quoted.push_back('\'');
    return quoted;
}

std::string quoteSheetNameIfNeeded(std::string_view name) {
    // The empty test comes first, so the decoder is never given an empty name. Q1 is caught as a
    // cell, ABC as a corner.
    const bool bare = !name.empty() && !sheetNameHasSpecialCharacters(name)
                      && numericType(decodeUTF8Scalar(name).scalar) == NumericType::none
                      && !CellRef::parse(name) && !RangeBounds::parseCorner(name);
    return bare ? std::string(name) : quoteSheetName(name);
}

std::optional<std::string> absoluteReferenceText(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos)
        return std::nullopt;

    std::string result;
    const auto appendCorner = [&result](std::string_view cornerText) {
        const auto corner = RangeBounds::parseCorner(cornerText);
        if (!corner || (!corner->letters && !corner->digits))
            return false;
        if (corner->letters)
            result += "$" + *corner->letters;
        if (corner->digits)
            result += "$" + *corner->digits;
        return true;
    };
    // Without a colon the length is npos, so the whole text is the one corner.
    if (!appendCorner(text.substr(0, colon)))
        return std::nullopt;
    if (colon != std::string_view::npos) {
        result.push_back(':');
        if (!appendCorner(text.substr(colon + 1)))
            return std::nullopt;
    }
    return result;
}

std::optional<std::string> wholeRowsOrColumnsText(std::string_view text) {
    const auto bounds = RangeBounds::parse(text);
    if (!bounds)
        return std::nullopt;
    const bool anyRow = bounds->minRow || bounds->maxRow;
    const bool anyColumn = bounds->minColumn || bounds->maxColumn;
    // Cells such as A1:B2 set both kinds of bound, while A:C sets only columns and passes.
    if (anyRow == anyColumn)
        return std::nullopt;
    return absoluteReferenceText(text);
}

} // namespace zedaridev
