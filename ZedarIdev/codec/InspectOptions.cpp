/*
 * Feeds the three compared fields into one hasher, so equal inspection options give equal hashes.
 */
#include "ZedarIdev/codec/InspectOptions.h"

#include "ZedarIdev/support/FieldHash.h"

std::size_t std::hash<zedaridev::InspectOptions>::operator()(
    const zedaridev::InspectOptions &options) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::feedFields(hasher, options.countsCells, options.filename, options.limits);
    return hasher.value();
}
