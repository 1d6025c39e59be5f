#pragma once

#include "ZedarIdev/codec/SheetFormat.h"

#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// Which application produced a file that was read, as the file states it.
struct SourceInfo {
    SheetFormat format = SheetFormat::xlsx;
    std::optional<std::string> application;
    std::optional<std::string> version;
    /// Filled by the reader that builds the record; none when it says nothing about the version.
    std::optional<bool> isVerifiedVersion;

    friend bool operator==(const SourceInfo &, const SourceInfo &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SourceInfo> {
    std::size_t operator()(const zedaridev::SourceInfo &info) const noexcept;
};
