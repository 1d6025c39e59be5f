#include "Tavelle/grid/FormulaReferences.h"

#include "ZedarIdev/support/Unicode.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace tavelle::FormulaReferences {

namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;

constexpr char16_t dollarUnit = u'$';

/// One unit of a name: either half of a surrogate pair, a letter, mark or digit of any script,
/// "_" or ".". Classified unit by unit, so a character outside the basic plane always counts.
bool isIdentifierUnit(char16_t unit) {
    if (unit < 0x80)
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')
               || (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'.';
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return true;
    const QChar character(unit);
    return character.isLetterOrNumber() || character.isMark();
}

bool isFormulaWhitespace(char16_t unit) {
    return unit == 0x09 || unit == 0x0A || unit == 0x0D || unit == 0x20 || unit == 0xA0
           || unit == 0x3000;
}

/// The units after which a pointed-at reference may be written, as a table over ASCII filled once.
bool isInsertionUnit(char16_t unit) {
    static const std::array<bool, 128> table = [] {
        std::array<bool, 128> result{};
        for (char c : std::string_view("=(,;+-*/^&<>:"))
            result[static_cast<unsigned char>(c)] = true;
        return result;
    }();
    return unit < 0x80 && table[unit];
}

int asciiLetterValue(char16_t unit) {
    if (unit >= u'A' && unit <= u'Z')
        return unit - u'A' + 1;
    if (unit >= u'a' && unit <= u'z')
        return unit - u'a' + 1;
    return 0;
}

enum class PartKind { nothing, cell, column, row };

/// One corner of a reference, or one side of a whole-column or whole-row range.
struct ReferencePart {
    PartKind kind = PartKind::nothing;
    std::int64_t column = 0;
    std::int64_t row = 0;
    Anchors anchors;
    std::size_t end = 0; ///< the position after the last unit read
};

/// Reads "$"? up to three letters "$"? up to eight digits at `p`. The caps keep the numbers small
/// whatever the text holds: three letters reach 18,278 and eight digits 99,999,999.
ReferencePart readPart(std::u16string_view a, std::size_t p) {
    const std::size_t n = a.size();
    ReferencePart part;
    bool firstMarker = false;
    bool secondMarker = false;
    if (p < n && a[p] == dollarUnit) {
        firstMarker = true;
        ++p;
    }
    std::int64_t column = 0;
    int letters = 0;
    for (; letters < 3 && p < n; ++letters, ++p) {
        const int value = asciiLetterValue(a[p]);
        if (value == 0)
            break;
        column = column * 26 + value;
    }
    if (letters > 0 && p < n && a[p] == dollarUnit) {
        secondMarker = true;
        ++p;
    }
    std::int64_t row = 0;
    int digits = 0;
    for (; digits < 8 && p < n && a[p] >= u'0' && a[p] <= u'9'; ++digits, ++p)
        row = row * 10 + (a[p] - u'0');
    part.end = p;
    if (column > CellRef::columnLimit)
        return part;
    const bool rowInSheet = row >= 1 && row <= CellRef::rowLimit;
    if (letters > 0 && digits > 0) {
        if (rowInSheet) {
            part.kind = PartKind::cell;
            part.column = column;
            part.row = row;
            part.anchors = {firstMarker, secondMarker};
        }
    } else if (letters > 0) {
        if (!secondMarker) {
            part.kind = PartKind::column;
            part.column = column;
            part.anchors = {firstMarker, false};
        }
    } else if (digits > 0 && rowInSheet) {
        part.kind = PartKind::row;
        part.row = row;
        part.anchors = {false, firstMarker};
    }
    return part;
}

/// The reference read from `from` for a token that starts at `start`; no result when there is
/// none. On success `end` is the position after the reference.
std::optional<Token> readReference(std::u16string_view a, std::size_t start, std::size_t from,
                                   std::optional<std::string> sheet, std::size_t &end) {
    const std::size_t n = a.size();
    const ReferencePart first = readPart(a, from);
    if (first.kind == PartKind::nothing)
        return std::nullopt;
    Token token;
    token.start = first.anchors;
    token.end = first.anchors;
    end = first.end;
    bool combined = false;
    if (first.end < n && a[first.end] == u':') {
        const ReferencePart second = readPart(a, first.end + 1);
        if (second.kind != PartKind::nothing) {
            if (second.kind == first.kind) {
                combined = true;
                token.end = second.anchors;
                end = second.end;
                const auto [minRow, maxRow] = std::minmax(first.row, second.row);
                const auto [minColumn, maxColumn] = std::minmax(first.column, second.column);
                if (first.kind == PartKind::cell)
                    token.cells = CellRange(minRow, minColumn, maxRow, maxColumn);
                else if (first.kind == PartKind::column)
                    token.cells = CellRange(1, minColumn, CellRef::rowLimit, maxColumn);
                else
                    token.cells = CellRange(minRow, 1, maxRow, CellRef::columnLimit);
            } else if (first.kind != PartKind::cell) {
                return std::nullopt;
            }
        }
    }
    if (!combined) {
        if (first.kind != PartKind::cell)
            return std::nullopt;
        token.cells = CellRange(CellRef(first.row, first.column));
    }
    if (end < n
        && (isIdentifierUnit(a[end]) || a[end] == u'!' || a[end] == dollarUnit || a[end] == u'('))
        return std::nullopt;
    token.range = {start, end - start};
    token.sheet = std::move(sheet);
    return token;
}

std::u16string_view unitsOf(QStringView text) {
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

} // namespace

std::vector<Token> tokens(QStringView text) {
    // A list grown from empty on every call reallocated ten times for a long formula and spent
    // most of its time faulting fresh pages in. Scanning into one list kept per thread and
    // copying it out in one allocation of the exact size avoids both.
    thread_local std::vector<Token> scratch;
    tokens(text, scratch);
    std::vector<Token> found(scratch.begin(), scratch.end());
    scratch.clear();
    // A formula holds at most 8,192 units, so about 2,000 references; a longer text's list is
    // not kept.
    constexpr std::size_t keptCapacity = 4096;
    if (scratch.capacity() > keptCapacity)
        std::vector<Token>().swap(scratch);
    return found;
}

void tokens(QStringView text, std::vector<Token> &result) {
    const std::u16string_view a = unitsOf(text);
    const std::size_t n = a.size();
    result.clear();
    if (n <= 1 || a[0] != u'=')
        return;
    std::size_t j = 1;
    while (j < n) {
        const char16_t unit = a[j];
        const std::size_t start = j;
        std::size_t from = j;
        std::optional<std::string> sheet;
        if (unit == u'\'') {
            std::u16string name;
            std::size_t k = j + 1;
            bool closed = false;
            while (k < n) {
                if (a[k] == u'\'') {
                    if (k + 1 < n && a[k + 1] == u'\'') {
                        name.push_back(u'\'');
                        k += 2;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
                name.push_back(a[k]);
                ++k;
            }
            if (!closed || k >= n || a[k] != u'!') {
                // Quoted text without "!" is skipped whole.
                j = k;
                continue;
            }
            sheet = zedaridev::utf8FromUTF16(name);
            from = k + 1;
        } else if (unit == u'"') {
            std::size_t k = j + 1;
            while (k < n) {
                if (a[k] == u'"') {
                    if (k + 1 < n && a[k + 1] == u'"') {
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                ++k;
            }
            j = k;
            continue;
        } else if (unit == dollarUnit) {
            // Read from the marker itself.
        } else if (isIdentifierUnit(unit)) {
            std::size_t i = j;
            while (i < n && isIdentifierUnit(a[i]))
                ++i;
            if (i > j && i < n && a[i] == u'!') {
                sheet = zedaridev::utf8FromUTF16(a.substr(j, i - j));
                from = i + 1;
            }
        } else {
            ++j;
            continue;
        }
        std::size_t end = 0;
        if (auto token = readReference(a, start, from, std::move(sheet), end)) {
            result.push_back(std::move(*token));
            j = end;
            continue;
        }
        // Step over the rest of a rejected name so that its tail is not read as a reference.
        j = std::max(from, start + 1);
        while (j < n && (isIdentifierUnit(a[j]) || a[j] == dollarUnit))
            ++j;
    }
}

std::optional<TextRange> insertionRange(QStringView text, std::size_t location,
                                        std::size_t length) {
    const std::u16string_view a = unitsOf(text);
    const std::size_t n = a.size();
    if (n == 0 || a[0] != u'=' || location < 1 || location > n || length > n - location)
        return std::nullopt;
    for (const Token &token : tokens(text)) {
        if (token.range.location <= location
            && token.range.location + token.range.length >= location + length)
            return token.range;
    }
    std::size_t quotes = 0;
    for (std::size_t k = 1; k < location; ++k)
        quotes += a[k] == u'"' ? 1 : 0;
    if (quotes % 2 == 1)
        return std::nullopt;
    std::size_t k = location - 1;
    while (k > 0 && isFormulaWhitespace(a[k]))
        --k;
    if (!isInsertionUnit(a[k]))
        return std::nullopt;
    const std::size_t after = location + length;
    if (after < n) {
        const char16_t next = a[after];
        if (isIdentifierUnit(next) || next == u'"' || next == dollarUnit || next == u'\''
            || next == u'(')
            return std::nullopt;
    }
    return TextRange{location, length};
}

std::string cellText(CellRef cell, Anchors markers) {
    std::string text;
    if (markers.column)
        text.push_back('$');
    text += CellRef::columnLetters(cell.column);
    if (markers.row)
        text.push_back('$');
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, cell.row);
    text.append(digits, written.ptr);
    return text;
}

} // namespace tavelle::FormulaReferences
