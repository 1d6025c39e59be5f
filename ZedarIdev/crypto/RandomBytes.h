#pragma once

#include <cstdint>
#include <vector>

namespace zedaridev {

/// Bytes from the operating system's cryptographically secure random source.
struct RandomBytes {
    RandomBytes() = delete;

    /// `count` random bytes; a count of 0 or less gives none. Throws `ioFailure` only if the
    /// system source cannot be read at all, rather than ever returning weaker bytes.
    static std::vector<std::uint8_t> generate(std::int64_t count);
};

} // namespace zedaridev
