#pragma once

#include "ZedarIdev/codec/CSVDialect.h"
#include "ZedarIdev/codec/TextEncoding.h"

#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// Settings of a CSV write. Made with no arguments (or any subset through designated
/// initialisers) every other field keeps the default below.
struct CSVWriteOptions {
    TextEncoding encoding = TextEncoding::utf8();
    /// Whether a byte-order mark is written first.
    bool includesBOM = false;
    CSVDialect dialect = CSVDialect::comma();
    CSVNewline newline = CSVNewline::crlf;
    /// The sheet to write; a name the workbook lacks fails the write. None leaves the choice to
    /// the CSV writer.
    std::optional<std::string> sheet;
    /// True: characters the encoding cannot hold are replaced and reported; false: they fail
    /// the write.
    bool lossy = false;
    /// The pattern for dates written as text.
    std::optional<std::string> dateFormat;

    friend bool operator==(const CSVWriteOptions &, const CSVWriteOptions &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CSVWriteOptions> {
    std::size_t operator()(const zedaridev::CSVWriteOptions &options) const noexcept;
};
