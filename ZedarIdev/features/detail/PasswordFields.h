#pragma once

#include "ZedarIdev/features/detail/FeatureFields.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zedaridev::detail {

/// The four fields of a salted, spun hash, as each protection record holds them.
struct ModernHashFields {
    std::optional<std::string> &algorithmName;
    std::optional<std::string> &saltedHash;
    std::optional<std::string> &saltValue;
    std::optional<std::int64_t> &spinCount;
};

/// Fills the four fields from `password`, or clears them without one. Throws
/// `unsupportedFeature`, changing nothing, when a password comes with a spin count outside
/// 1...10,000,000. Without a salt, a fresh random one is made.
void setModernPassword(ModernHashFields fields, std::optional<std::string_view> password,
                       std::int64_t spinCount, std::optional<std::span<const std::uint8_t>> salt);

/// True when the fields hold a SHA-512 hash of `password`. Throws `unsupportedFeature` for a
/// stored spin count above 10,000,000 instead of spending minutes on it.
bool verifyModernPassword(const std::optional<std::string> &algorithmName,
                          const std::optional<std::string> &saltedHash,
                          const std::optional<std::string> &saltValue,
                          const std::optional<std::int64_t> &spinCount, std::string_view password);

} // namespace zedaridev::detail
