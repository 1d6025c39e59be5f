#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// The bounds of a range as written, where whole rows (1:3) leave both column bounds open and
/// whole columns (A:C) both row bounds. The min fields hold the first corner and the max fields
/// the second; nothing orders them (C3:A1 gives minColumn 3, maxColumn 1).
struct RangeBounds {
    std::optional<std::int64_t> minColumn;
    std::optional<std::int64_t> minRow;
    std::optional<std::int64_t> maxColumn;
    std::optional<std::int64_t> maxRow;

    friend bool operator==(const RangeBounds &, const RangeBounds &) = default;

    /// One corner of range text: the column letters (upper-cased) and the row digits as written,
    /// each missing when absent.
    struct Corner {
        std::optional<std::string> letters;
        std::optional<std::string> digits;

        friend bool operator==(const Corner &, const Corner &) = default;
    };

    /// Reads one corner after full upper-casing: "$" any number of times before the first digit,
    /// up to three letters A-Z, then up to ten digits of any value (zero included). Empty text
    /// gives a corner with neither part; a "$" after a digit, a fourth letter, an eleventh digit
    /// or any other character gives no result.
    [[nodiscard]] static std::optional<Corner> parseCorner(std::string_view text);

    /// Reads A1, A1:B2, A:C, 1:3, C or 7. Two corners must have the same shape (both cells, both
    /// letters or both digits) and are kept in the order written. Row 0, more than one ":", a
    /// lone ":" and mixed shapes (A1:C, A:3) give no result. Rows may reach ten digits and
    /// columns three letters; no sheet limit applies.
    [[nodiscard]] static std::optional<RangeBounds> parse(std::string_view text);
};

} // namespace zedaridev

/// Each bound hashed with its presence, so a missing bound differs from every present one.
template <>
struct std::hash<zedaridev::RangeBounds> {
    std::size_t operator()(const zedaridev::RangeBounds &bounds) const noexcept;
};
