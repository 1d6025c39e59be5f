#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev::detail {

/// Appends `value` in decimal, zero-padded to at least `width` characters with the sign counted in
/// the width, as C's "%0*d" does: (7, 2) gives "07", (-5, 4) gives "-005", (12345, 4) "12345".
void appendZeroPadded(std::string &out, std::int64_t value, int width);

/// Reads a piece of date or time text that must be exactly `length` ASCII digits. Signs, blanks and
/// any other character give no result.
[[nodiscard]] std::optional<std::int64_t> readDigits(std::string_view piece, std::size_t length);

} // namespace zedaridev::detail
