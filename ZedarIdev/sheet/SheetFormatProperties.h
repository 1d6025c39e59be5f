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

    /// The width in characters of a column without its own: `defaultColumnWidth`, or when it is
    /// absent `baseDerivedColumnWidth`.
    double effectiveDefaultColumnWidth() const;
    /// The default width the base gives. The base counts digits of 7 pixels; 5 pixels of padding
    /// are added, the sum is rounded up to a multiple of 8 pixels and turned back into characters
    /// to the hundredth (base 8 gives 8.43 characters, 64 pixels; base 10 gives 10.71, 80 pixels).
    /// A base outside 0…255 is clamped into it.
    double baseDerivedColumnWidth() const;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const SheetFormatProperties &, const SheetFormatProperties &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SheetFormatProperties>
    : zedaridev::HashByHashInto<zedaridev::SheetFormatProperties> {};
