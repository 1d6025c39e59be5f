/*
 * Hashes a source record from the same four fields that its defaulted equality compares, in
 * declaration order.
 */
#include "ZedarIdev/codec/SourceInfo.h"

#include "ZedarIdev/support/FieldHash.h"

std::size_t
std::hash<zedaridev::SourceInfo>::operator()(const zedaridev::SourceInfo &info) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::feedFields(hasher, info.format, info.application, info.version,
                          info.isVerifiedVersion);
    return hasher.value();
}
