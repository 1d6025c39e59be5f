#pragma once

#include "DovevADAZ/reader/StylesParser.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/cells/TextRun.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

/// The rules by which the worksheet readers turn a cell's attribute and value texts into model
/// values. Every worksheet reader (into the model or row by row) uses these, so a cell reads the
/// same whichever way it is read. None fails: text that cannot be used gives no value.

namespace dovevadaz {

/// The cell's "t" attribute, by the few values that mean something; anything else is a number.
enum class CellTextType : std::uint8_t {
    number,
    sharedString,
    inlineString,
    string,
    boolean,
    error,
    date
};

[[nodiscard]] inline CellTextType cellTextType(std::optional<std::string_view> type) noexcept {
    if (!type)
        return CellTextType::number;
    const std::string_view t = *type;
    if (t == "s")
        return CellTextType::sharedString;
    if (t == "str")
        return CellTextType::string;
    if (t == "inlineStr")
        return CellTextType::inlineString;
    if (t == "b")
        return CellTextType::boolean;
    if (t == "e")
        return CellTextType::error;
    if (t == "d")
        return CellTextType::date;
    return CellTextType::number;
}

[[nodiscard]] inline bool isGraphicASCII(char c) noexcept {
    return static_cast<unsigned char>(c) >= 33 && static_cast<unsigned char>(c) <= 126;
}

/// Shared-string indexes and Booleans lose surrounding spaces and tabs, but only when the text
/// starts or ends with something other than a visible ASCII character; line breaks stay.
[[nodiscard]] inline std::string_view stripSpacesAndTabs(std::string_view text) noexcept {
    if (text.empty() || (isGraphicASCII(text.front()) && isGraphicASCII(text.back())))
        return text;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

/// Numbers also lose line breaks around them.
[[nodiscard]] inline std::string_view stripWhiteSpace(std::string_view text) noexcept {
    if (text.empty() || (isGraphicASCII(text.front()) && isGraphicASCII(text.back())))
        return text;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

/// A whole number of at most 18 digits with an optional "-": the common case of a number cell,
/// read without the general rules.
[[nodiscard]] inline std::optional<std::int64_t> shortInteger(std::string_view text) noexcept {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    if (i == text.size() || text.size() - i > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

/// `integerAttribute` of the text, trying `shortInteger` first. The full reader is only asked
/// when the fast one could not tell: a leading "+" or more than 18 digits.
[[nodiscard]] std::optional<std::int64_t> wholeNumber(std::string_view text) noexcept;

/// Whether a cell lies in the sheet's grid: rows 1 to 1,048,576, columns A to XFD.
[[nodiscard]] inline bool isWithinSheet(const zedaridev::CellRef &cell) noexcept {
    return cell.row >= 1 && cell.row <= zedaridev::CellRef::rowLimit && cell.column >= 1
           && cell.column <= zedaridev::CellRef::columnLimit;
}

/// Whether a cell lies past the grid's last row or last column (not before its first).
[[nodiscard]] inline bool isPastSheetEnd(const zedaridev::CellRef &cell) noexcept {
    return cell.row > zedaridev::CellRef::rowLimit || cell.column > zedaridev::CellRef::columnLimit;
}

/// A cell address as writers spell it: one to three upper-case letters, then digits without a
/// leading zero, read on the spot. Anything else goes through `CellRef::parse`, which also takes
/// "$", lower case and leading zeros.
[[nodiscard]] std::optional<zedaridev::CellRef> cellAddress(std::string_view text);

/// The index a shared-string cell's value text names in a table of `count` strings: the text
/// without surrounding spaces and tabs, a decimal integer from 0 to `count` - 1; none otherwise.
[[nodiscard]] std::optional<std::size_t> sharedStringIndex(std::string_view text,
                                                           std::size_t count) noexcept;

/// The value of a number cell's text (surrounding white space already removed, not empty) under
/// the numeric kind of its format: with a plain format an integer when the text is a whole
/// number, else the decimal written (the double's nearest decimal only where the text holds more
/// than a decimal can); with a date format the date or time of that serial number in `epoch`;
/// with a duration format that many days to the millisecond. None when the text is no number.
[[nodiscard]] std::optional<zedaridev::CellValue>
numberCellValue(std::string_view text, StylesParser::NumericKind kind, zedaridev::DateEpoch epoch);

/// Moves the text read so far from `t` elements directly under an inline string into `runs`
/// as a run without properties, when there is any: a run that starts puts it in its place.
void takePlainInlineRun(std::vector<zedaridev::TextRun> &runs, std::string &text);

/// The value of an inline string: without runs its plain text; with runs rich text (taking the
/// runs, and `text`, read after the last run, as one more) when any run has a font or a link,
/// else the run texts joined.
[[nodiscard]] zedaridev::CellValue inlineStringValue(std::vector<zedaridev::TextRun> &runs,
                                                     bool hasRuns, std::string_view text);

} // namespace dovevadaz
