#pragma once

#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>

namespace zedaridev {

/// Whether a cell is locked and whether its formula is hidden when the sheet is protected. A value
/// built with no arguments is the cell default: locked, not hidden.
struct Protection {
    bool locked = true;
    bool hidden = false;

    void hashInto(Hasher &hasher) const { hasher.add(locked).add(hidden); }

    friend bool operator==(const Protection &, const Protection &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Protection> {
    std::size_t operator()(const zedaridev::Protection &protection) const noexcept {
        zedaridev::Hasher hasher;
        protection.hashInto(hasher);
        return hasher.value();
    }
};
