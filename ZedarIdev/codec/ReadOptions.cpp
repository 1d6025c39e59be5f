/*
 * Hashes read options for unordered containers; all eight fields that the defaulted equality
 * compares are fed, so equal options hash alike.
 */
#include "ZedarIdev/codec/ReadOptions.h"

#include "ZedarIdev/support/FieldHash.h"

std::size_t std::hash<zedaridev::ReadOptions>::operator()(
    const zedaridev::ReadOptions &options) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::feedFields(hasher, options.formulaCells, options.preservesUnknownParts, options.csv,
                          options.filename, options.cellLimit, options.limits, options.sheets,
                          options.concurrency);
    return hasher.value();
}
