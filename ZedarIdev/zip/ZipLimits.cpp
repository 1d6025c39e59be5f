/*
 * Hashes the five limits with the library's `Hasher`, so that sets of limits which compare equal
 * also hash alike.
 */
#include "ZedarIdev/zip/ZipLimits.h"

#include "ZedarIdev/support/Hash.h"

std::size_t
std::hash<zedaridev::ZipLimits>::operator()(const zedaridev::ZipLimits &limits) const noexcept {
    return zedaridev::Hasher()
        .add(limits.maxEntries)
        .add(limits.maxExpandedBytes)
        .add(limits.maxCompressionRatio)
        .add(limits.ratioFloor)
        .add(limits.maxWholeReadBytes)
        .value();
}
