#pragma once

#include "ZedarIdev/support/Hash.h"

#include <optional>
#include <string>

namespace zedaridev {

/// The cell-metadata (`cm`) and value-metadata (`vm`) attributes of an XLSX cell, kept verbatim
/// so the cell can be written back with the same references ("01" is not "1").
struct XLSXCellMetadata {
    std::optional<std::string> cell;
    std::optional<std::string> value;

    friend bool operator==(const XLSXCellMetadata &, const XLSXCellMetadata &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::XLSXCellMetadata> {
    std::size_t operator()(const zedaridev::XLSXCellMetadata &metadata) const noexcept {
        zedaridev::Hasher hasher;
        hasher.add(metadata.cell.has_value());
        if (metadata.cell)
            hasher.add(std::string_view(*metadata.cell));
        hasher.add(metadata.value.has_value());
        if (metadata.value)
            hasher.add(std::string_view(*metadata.value));
        return hasher.value();
    }
};
