#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64Encoded(std::span<const std::uint8_t> bytes);

/// The bytes of standard Base64 text, or nothing unless the text is a whole number of padded
/// four-character groups from the standard alphabet. White space and line breaks are refused,
/// and "=" may appear only as the padding of the last group.
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text);

} // namespace zedaridev
