#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// The address of one cell: 1-based `row` and `column` (column 1 is A). A plain value: nothing
/// is checked on construction, and the sheet limits below are offered to callers, not enforced
/// (only `parse` refuses rows past the last). Ordered row-major: B1 comes before A2.
struct CellRef {
    std::int64_t row = 0;
    std::int64_t column = 0;

    /// Rows in a sheet (1 to 1,048,576).
    static constexpr std::int64_t rowLimit = 1'048'576;
    /// Columns in a sheet (1 to 16,384, A to XFD). Three letters reach further, to ZZZ = 18,278;
    /// the readers drop cells there, as lying past the sheet.
    static constexpr std::int64_t columnLimit = 16'384;
    /// The last column three letters can name (ZZZ).
    static constexpr std::int64_t maxLetterColumn = 18'278;

    constexpr CellRef() noexcept = default;
    constexpr CellRef(std::int64_t row, std::int64_t column) noexcept
        : row(row)
        , column(column) {}

    friend constexpr bool operator==(const CellRef &, const CellRef &) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(const CellRef &,
                                                      const CellRef &) noexcept = default;

    /// Reads an A1 address after full Unicode upper-casing ("b12" and "ß1" read). "$" is
    /// skipped wherever it stands; one to three letters then digits, leading zeros allowed.
    /// Gives no result for anything else, for row 0 and for a row past `rowLimit`; the column
    /// is not limited beyond three letters (XFE1 reads as column 16,385).
    [[nodiscard]] static std::optional<CellRef> parse(std::string_view text);

    /// Column letters read from the front of a text (see `leadingColumn`).
    struct LeadingColumn {
        std::int64_t column = 0; ///< 0 when the text starts with no letter
        std::size_t letterCount = 0;
    };

    /// The column named by the letters at the front of `text`, read where they lie (no
    /// upper-casing, no allocation): at most three letters A-Z, or a-z as well with `anyCase`,
    /// stopping at the first other character. A fourth letter is left unread for the caller to
    /// see. Every reading of column letters here comes down to this one.
    static constexpr LeadingColumn leadingColumn(std::string_view text,
                                                 bool anyCase = false) noexcept {
        LeadingColumn result;
        for (; result.letterCount < text.size() && result.letterCount < 3; ++result.letterCount) {
            char c = text[result.letterCount];
            if (anyCase && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c < 'A' || c > 'Z')
                break;
            result.column = result.column * 26 + (c - 'A' + 1);
        }
        return result;
    }

    /// The address at the front of `text` when it is spelled as files usually write one: one
    /// to three capital letters, then a row number from 1 to `rowLimit` without a leading zero;
    /// `length` is set to the characters read. None for anything else, which `parse` may still
    /// read (lower case, "$", leading zeros). The column is not limited beyond three letters.
    [[nodiscard]] static constexpr std::optional<CellRef>
    readUsualAddress(std::string_view text, std::size_t &length) noexcept {
        const LeadingColumn letters = leadingColumn(text);
        std::size_t i = letters.letterCount;
        if (i == 0 || i == text.size() || text[i] < '1' || text[i] > '9')
            return std::nullopt;
        std::int64_t row = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            row = row * 10 + (text[i] - '0');
            if (row > rowLimit)
                return std::nullopt;
        }
        length = i;
        return CellRef(row, letters.column);
    }

    /// `parse` of a whole text spelled as `readUsualAddress` reads, without the general
    /// reading's upper-casing and Unicode checks; none for any other text (`parse` may still
    /// read it). Where this gives an address, `parse` gives the same.
    [[nodiscard]] static constexpr std::optional<CellRef>
    parseUsual(std::string_view text) noexcept {
        std::size_t length = 0;
        const std::optional<CellRef> cell = readUsualAddress(text, length);
        if (!cell || length != text.size())
            return std::nullopt;
        return cell;
    }

    /// Column letters in bijective base 26: 1 is A, 27 AA, 16,384 XFD; empty for n <= 0; no
    /// upper bound (18,279 is AAAA).
    static std::string columnLetters(std::int64_t n);

    /// The letters of columns 1 to 18,278 (A to ZZZ); no result outside that.
    [[nodiscard]] static std::optional<std::string> checkedColumnLetters(std::int64_t n);

    /// The column number of one to three letters A-Z after full upper-casing ("xfd" is 16,384);
    /// no result for empty text, four letters or any other character.
    [[nodiscard]] static std::optional<std::int64_t> columnNumber(std::string_view text);

    /// The letters of every column from `first` to `last`; empty when last < first. Columns
    /// below 1 are skipped. Throws std::length_error when the list would hold more than
    /// `enumerationLimit` entries.
    static std::vector<std::string> columnLetterSequence(std::int64_t first, std::int64_t last);

    /// As above from letter texts; no result when either text is not column letters.
    [[nodiscard]] static std::optional<std::vector<std::string>>
    columnLetterSequence(std::string_view first, std::string_view last);

    /// Most entries any list of cells or columns built here may hold (33,554,432, 512 MiB of
    /// addresses). Ranges read from files can be far larger than the sheet; enumerating one
    /// throws std::length_error instead of exhausting memory.
    static constexpr std::int64_t enumerationLimit = std::int64_t{1} << 25;

    /// A1 text without "$": B12. Values are not checked: column 0, row 5 gives "5".
    std::string description() const;

    /// "$" before the letters and before the row: $B$12.
    std::string absoluteText() const;

    /// The address moved by `rows` and `columns`, unchecked (sums clamp to the 64-bit range).
    CellRef offset(std::int64_t rows, std::int64_t columns) const noexcept;
};

} // namespace zedaridev

/// Cheap enough for the cell grid's keys: both fields packed into one word, then one multiply
/// and one xor-shift (both bijective), so addresses with rows and columns from 0 to 2^32 - 1 never
/// collide before the table reduces the hash.
template <>
struct std::hash<zedaridev::CellRef> {
    std::size_t operator()(const zedaridev::CellRef &cell) const noexcept {
        std::uint64_t x =
            (static_cast<std::uint64_t>(cell.row) << 32) ^ static_cast<std::uint64_t>(cell.column);
        x *= 0x9E3779B97F4A7C15ULL;
        x ^= x >> 32;
        return static_cast<std::size_t>(x);
    }
};
