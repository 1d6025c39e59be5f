#pragma once

#include <string>
#include <string_view>

namespace zedaridev {

/// The 16-bit password verifier of the legacy Office protection elements, as hexadecimal text.
struct LegacyPasswordHash {
    LegacyPasswordHash() = delete;

    /// The upper-case hexadecimal verifier of `password` (UTF-8), without leading zeros. For up
    /// to 15 characters below U+8000 this is always four digits. Longer passwords are not cut
    /// to 15 characters; for them, and for characters at or above U+8000, the value may pass 16
    /// bits or lose its top bit, and the text then has more or fewer than four digits.
    static std::string hash(std::string_view password);
};

} // namespace zedaridev
