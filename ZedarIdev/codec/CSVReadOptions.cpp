/*
 * Feeds one hasher the same five fields that the defaulted `operator==` compares, so equal options
 * feed it equal values.
 */
#include "ZedarIdev/codec/CSVReadOptions.h"

#include "ZedarIdev/support/FieldHash.h"

std::size_t std::hash<zedaridev::CSVReadOptions>::operator()(
    const zedaridev::CSVReadOptions &options) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::feedFields(hasher, options.encoding, options.dialect, options.inferTypes,
                          options.dateFormats, options.lossy);
    return hasher.value();
}
