#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev::detail {

/// Sum clamped to the 64-bit range. Bound arithmetic on addresses read from files must never
/// overflow; beyond the sheet limits a clamped value is as wrong as any other, but defined.
constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return result;
}

/// Difference clamped to the 64-bit range.
constexpr std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result))
        return b < 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return result;
}

constexpr char upperASCII(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Prepares reference text for a scalar-by-scalar reading in which only ASCII can be accepted:
/// full Unicode upper-casing comes first ("ß" becomes "SS"), so non-ASCII input is upper-cased
/// into `storage`, and the result is refused when it still holds a non-ASCII scalar. ASCII input
/// is returned as it is (no allocation); readers upper-case its bytes with upperASCII.
std::optional<std::string_view> asciiAfterUpperCasing(std::string_view text, std::string &storage);

/// One corner of a range read as column letters and row digits (see RangeBounds::parseCorner).
struct CornerValue {
    std::int64_t column = 0; ///< from the letters, 0 when there are none
    std::int64_t row = 0;    ///< from the digits, 0 when there are none
    int letterCount = 0;
    int digitCount = 0;
};

/// Reads a corner from text prepared by asciiAfterUpperCasing: "$" any number of times before
/// the first digit, up to three letters, then up to ten digits. When `letters`/`digits` are
/// given, the upper-cased letters and the digits as written are appended to them.
std::optional<CornerValue> readCorner(std::string_view ascii, std::string *letters = nullptr,
                                      std::string *digits = nullptr);

/// A leading sheet name split from reference text; `rest` views the argument.
struct SheetPrefixView {
    std::string sheet;
    std::string_view rest;
};

/// splitSheetPrefix without copying the rest.
std::optional<SheetPrefixView> splitSheetPrefixView(std::string_view text);

} // namespace zedaridev::detail
