#pragma once

#include "ZedarIdev/codec/FormulaCellReading.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>

namespace zedaridev {

/// What a row streaming read delivers.
struct StreamingReadOptions {
    /// Deliver each cell's style.
    bool includesStyles = false;
    /// Keep formulas with their cached results, or the cached results only.
    FormulaCellReading formulaCells = FormulaCellReading::formulas;
    /// Deliver rows in which no cell has a value (otherwise back ends drop them).
    bool includesEmptyRows = false;

    friend bool operator==(const StreamingReadOptions &, const StreamingReadOptions &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::StreamingReadOptions> {
    std::size_t operator()(const zedaridev::StreamingReadOptions &options) const noexcept {
        return zedaridev::Hasher()
            .add(options.includesStyles)
            .add(toString(options.formulaCells))
            .add(options.includesEmptyRows)
            .value();
    }
};
