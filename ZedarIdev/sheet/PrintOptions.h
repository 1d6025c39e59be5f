#pragma once

#include "ZedarIdev/support/FieldHash.h"

#include <cstddef>
#include <functional>

namespace zedaridev {

/// What is printed besides the cells.
struct PrintOptions {
    bool horizontalCentered = false;
    bool verticalCentered = false;
    /// Row numbers and column letters are printed.
    bool headings = false;
    bool gridLines = false;

    void hashInto(Hasher &hasher) const {
        feedFields(hasher, horizontalCentered, verticalCentered, headings, gridLines);
    }

    friend bool operator==(const PrintOptions &, const PrintOptions &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::PrintOptions> : zedaridev::HashByHashInto<zedaridev::PrintOptions> {};
