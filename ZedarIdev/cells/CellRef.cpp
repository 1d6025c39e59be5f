/*
 * Reads A1 addresses and column letters into numbers and writes them back. Both readers upper-case
 * the text through detail::asciiAfterUpperCasing and then take the letters with `leadingColumn`;
 * the writers append to a caller's string through two local helpers. Reading enforces the row
 * limit and three letters, while writing accepts any number.
 */
#include "ZedarIdev/cells/CellRef.h"

#include "ZedarIdev/cells/detail/A1Text.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <stdexcept>

namespace zedaridev {

namespace {

void appendDecimal(std::string &out, std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
    // room and its error code needs no test.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendColumnLetters(std::string &out, std::int64_t n) {
    // At most 14 letters for a 64-bit value; built backwards in a local buffer.
    char buffer[16];
    char *start = buffer + sizeof buffer;
    // Subtracting 1 first makes Z a digit of 26 instead of a zero: 52 gives 51 % 26 = 25 (Z), then
    // 51 / 26 = 1 (A), so AZ. Zero or less appends nothing.
    while (n > 0) {
        *--start = static_cast<char>('A' + (n - 1) % 26);
        n = (n - 1) / 26;
    }
    out.append(start, buffer + sizeof buffer);
}

} // namespace

std::optional<CellRef> CellRef::parse(std::string_view text) {
    std::string storage;
    const auto ascii = detail::asciiAfterUpperCasing(text, storage);
    if (!ascii || ascii->empty())
        return std::nullopt;

    // "$" is skipped wherever it stands, so the rest is read without it.
    std::string_view rest = *ascii;
    // Declared outside the branch because `rest` keeps pointing into it.
    std::string withoutDollars;
    if (rest.find('$') != std::string_view::npos) {
        std::copy_if(rest.begin(), rest.end(), std::back_inserter(withoutDollars),
                     [](char c) { return c != '$'; });
        rest = withoutDollars;
    }
    const LeadingColumn letters = leadingColumn(rest, /*anyCase=*/true);
    // Refuses a text with no letters or with nothing after them. A fourth letter passes this test
    // and fails the digit check below.
    if (letters.letterCount == 0 || letters.letterCount == rest.size())
        return std::nullopt;
    std::int64_t row = 0;
    for (const char c : rest.substr(letters.letterCount)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        row = row * 10 + (c - '0');
        // Checking after each digit keeps the value small, so a digit string of any length cannot
        // overflow. "$b$012" arrives here as B012 and gives row 12, column 2.
        if (row > rowLimit)
            return std::nullopt;
    }
    if (row < 1)
        return std::nullopt;
    return CellRef(row, letters.column);
}

std::string CellRef::columnLetters(std::int64_t n) {
    std::string letters;
    appendColumnLetters(letters, n);
    return letters;
}

std::optional<std::string> CellRef::checkedColumnLetters(std::int64_t n) {
    if (n < 1 || n > maxLetterColumn)
        return std::nullopt;
    return columnLetters(n);
}

std::optional<std::int64_t> CellRef::columnNumber(std::string_view text) {
    std::string storage;
    const auto ascii = detail::asciiAfterUpperCasing(text, storage);
    if (!ascii || ascii->empty() || ascii->size() > 3)
        return std::nullopt;
    const LeadingColumn letters = leadingColumn(*ascii, /*anyCase=*/true);
    // Every character must have been read as a letter. XFD builds up as 24, 24 * 26 + 6 = 630, 630
    // * 26 + 4 = 16,384.
    if (letters.letterCount != ascii->size())
        return std::nullopt;
    return letters.column;
}

std::vector<std::string> CellRef::columnLetterSequence(std::int64_t first, std::int64_t last) {
    first = std::max<std::int64_t>(first, 1);
    if (last < first)
        return {};
    // last - first cannot overflow: first >= 1.
    if (last - first >= enumerationLimit)
        throw std::length_error("A list of more than 33554432 columns cannot be built.");
    std::vector<std::string> letters;
    letters.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t column = first;; ++column) {
        letters.push_back(columnLetters(column));
        // `last` may be INT64_MAX, so the loop ends before incrementing past it.
        if (column == last)
            break;
    }
    return letters;
}

std::optional<std::vector<std::string>> CellRef::columnLetterSequence(std::string_view first,
                                                                      std::string_view last) {
    const auto firstNumber = columnNumber(first);
    const auto lastNumber = columnNumber(last);
    if (!firstNumber || !lastNumber)
        return std::nullopt;
    // Valid letters in reverse order, such as C to A, give an empty list, not a missing result.
    return columnLetterSequence(*firstNumber, *lastNumber);
}

std::string CellRef::description() const {
    std::string text;
    appendColumnLetters(text, column);
    appendDecimal(text, row);
    return text;
}

std::string CellRef::absoluteText() const {
    std::string text = "$";
    appendColumnLetters(text, column);
    text.push_back('$');
    appendDecimal(text, row);
    return text;
}

CellRef CellRef::offset(std::int64_t rows, std::int64_t columns) const noexcept {
    return {detail::saturatingAdd(row, rows), detail::saturatingAdd(column, columns)};
}

} // namespace zedaridev
