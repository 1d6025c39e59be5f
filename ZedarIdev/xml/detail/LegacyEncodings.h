#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zedaridev::detail::LegacyEncodings {

/// The lower-case names of the legacy encodings the foundation engine decodes.
std::span<const std::string_view> names() noexcept;
bool isAccepted(std::string_view name) noexcept;

/// Whether `name` is decoded by a table of this library's own rather than by ICU.
bool hasBuiltInTable(std::string_view name) noexcept;
/// The text of `bytes` in ISO-8859-16, as UTF-8; every byte value has a character.
std::string iso8859_16ToUTF8(std::span<const std::uint8_t> bytes);

} // namespace zedaridev::detail::LegacyEncodings
