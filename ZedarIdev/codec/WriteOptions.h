#pragma once

#include "ZedarIdev/codec/CSVWriteOptions.h"

#include <cstdint>
#include <functional>

namespace zedaridev {

/// Everything that steers one write.
struct WriteOptions {
    CSVWriteOptions csv;
    /// Below this many warnings a write suggests another format only for a loss that concerns
    /// more than a single cell (see `WriteResult::makeSuggestion`).
    std::int64_t suggestionThreshold = 10;

    friend bool operator==(const WriteOptions &, const WriteOptions &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::WriteOptions> {
    std::size_t operator()(const zedaridev::WriteOptions &options) const noexcept {
        return zedaridev::Hasher().add(options.csv).add(options.suggestionThreshold).value();
    }
};
