#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>
#include <string>

namespace excelengine {

/// The key of one cached display text: a value, a format code, a date epoch and whether the text
/// is the one for a painter that knows the cell's width (`fittingText`). Values compare by
/// `CellValue` equality (an integer 1 and a number 1 differ), codes byte for byte, epochs by the
/// year, month and day of their origin.
struct DisplayKey {
    zedaridev::CellValue value;
    std::string format;
    zedaridev::DateEpoch epoch;
    bool fitting = false;

    friend bool operator==(const DisplayKey &, const DisplayKey &) = default;

    std::size_t hash() const noexcept {
        const zedaridev::CivilDate &origin = epoch.origin();
        std::size_t seed = value.hash();
        zedaridev::hashCombine(seed, std::hash<std::string>{}(format));
        zedaridev::hashCombine(seed, std::hash<std::int64_t>{}(origin.year()));
        zedaridev::hashCombine(seed, std::hash<std::int64_t>{}(origin.month()));
        zedaridev::hashCombine(seed, std::hash<std::int64_t>{}(origin.day()));
        zedaridev::hashCombine(seed, std::hash<bool>{}(fitting));
        return seed;
    }
};

} // namespace excelengine

template <>
struct std::hash<excelengine::DisplayKey> {
    std::size_t operator()(const excelengine::DisplayKey &key) const noexcept {
        return key.hash();
    }
};
