#pragma once

#include "ZedarIdev/codec/CSVDialect.h"
#include "ZedarIdev/codec/TextEncoding.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zedaridev {

/// Settings of a CSV read. Made with no arguments (or any subset through designated
/// initialisers) every other field keeps the default below.
struct CSVReadOptions {
    /// The input's encoding; none lets the reader detect it (byte-order mark, then content).
    std::optional<TextEncoding> encoding;
    /// The input's dialect; none lets the reader detect the delimiter.
    std::optional<CSVDialect> dialect;
    /// Whether field texts become numbers, dates and Booleans.
    bool inferTypes = false;
    /// Date patterns the type inference tries.
    std::vector<std::string> dateFormats;
    /// True: undecodable bytes become U+FFFD with a warning; false: they fail the read.
    bool lossy = false;

    friend bool operator==(const CSVReadOptions &, const CSVReadOptions &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CSVReadOptions> {
    std::size_t operator()(const zedaridev::CSVReadOptions &options) const noexcept;
};
