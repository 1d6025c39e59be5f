#pragma once

#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace zedaridev {

/// The sheet's default sizes.
struct SheetFormatProperties {
    /// Base column width in characters.
    std::int64_t baseColumnWidth = 8;
    /// Absent means derived from the base width.
    std::optional<double> defaultColumnWidth{};
    /// Height in points of rows whose dimension gives none.
    double defaultRowHeight = 15.0;
    /// The default row height was set explicitly.
    bool customHeight = false;
    /// Rows are hidden unless their dimension says otherwise.
    bool zeroHeight = false;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const SheetFormatProperties &, const SheetFormatProperties &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SheetFormatProperties>
    : zedaridev::HashByHashInto<zedaridev::SheetFormatProperties> {};
