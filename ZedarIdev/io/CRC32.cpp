#include "ZedarIdev/io/CRC32.h"

#include <libdeflate.h>

namespace zedaridev::CRC32 {

// libdeflate's CRC-32 is the same function as zlib's (same start value, same result) and
// several times faster on current processors; the tests hold it against zlib.
void Running::update(std::span<const std::uint8_t> bytes) noexcept {
    if (!bytes.empty())
        state = libdeflate_crc32(state, bytes.data(), bytes.size());
}

std::uint32_t checksum(std::span<const std::uint8_t> bytes) noexcept {
    Running running;
    running.update(bytes);
    return running.value();
}

} // namespace zedaridev::CRC32
