#pragma once

#include "ZedarIdev/support/FieldHash.h"

#include <cstddef>
#include <functional>

namespace zedaridev {

/// Page margins in inches; `header` and `footer` are the distances of the running texts from
/// the top and bottom edges. Equality is numeric: 0.0 equals -0.0 (and they hash alike), and a
/// margin that is not a number equals nothing. Designated initialisers keep the other defaults:
/// `PageMargins{.left = 0.25}`.
struct PageMargins {
    double left = 0.75;
    double right = 0.75;
    double top = 1.0;
    double bottom = 1.0;
    double header = 0.5;
    double footer = 0.5;

    void hashInto(Hasher &hasher) const {
        feedFields(hasher, left, right, top, bottom, header, footer);
    }

    friend bool operator==(const PageMargins &, const PageMargins &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::PageMargins> : zedaridev::HashByHashInto<zedaridev::PageMargins> {};
