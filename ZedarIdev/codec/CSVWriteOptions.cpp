/*
 * Feeds one hasher all seven fields that the defaulted `operator==` compares, in declaration
 * order, so equal options feed it equal values.
 */
#include "ZedarIdev/codec/CSVWriteOptions.h"

#include "ZedarIdev/support/FieldHash.h"

std::size_t std::hash<zedaridev::CSVWriteOptions>::operator()(
    const zedaridev::CSVWriteOptions &options) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::feedFields(hasher, options.encoding, options.includesBOM, options.dialect,
                          options.newline, options.sheet, options.lossy, options.dateFormat);
    return hasher.value();
}
