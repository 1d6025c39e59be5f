#pragma once

#include "ZedarIdev/zip/ZipLimits.h"

#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// What a quick inspection of a file does.
struct InspectOptions {
    /// Also count the cells and rows of every worksheet by scanning its whole sheet data;
    /// without it only the declared dimension is read.
    bool countsCells = false;
    /// The file's name when known; it names the format as for a read.
    std::optional<std::string> filename;
    /// The limits under which the package is opened.
    ZipLimits limits;

    friend bool operator==(const InspectOptions &, const InspectOptions &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::InspectOptions> {
    std::size_t operator()(const zedaridev::InspectOptions &options) const noexcept;
};
