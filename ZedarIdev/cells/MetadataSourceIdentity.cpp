#include "ZedarIdev/cells/MetadataSourceIdentity.h"

#include <random>

namespace zedaridev {

MetadataSourceIdentity MetadataSourceIdentity::fresh() {
    // std::random_device reads the operating system's random source on this platform.
    std::random_device source;
    UUID uuid;
    for (std::size_t i = 0; i < uuid.size(); i += 4) {
        const std::uint32_t bits = source();
        for (std::size_t j = 0; j < 4; ++j)
            uuid[i + j] = static_cast<std::uint8_t>(bits >> (8 * j));
    }
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0f) | 0x40); // version 4
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3f) | 0x80); // RFC 4122 variant
    MetadataSourceIdentity identity;
    identity.m_identifier = uuid;
    return identity;
}

} // namespace zedaridev
