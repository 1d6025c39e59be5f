#pragma once

#include "ZedarIdev/codec/CSVReadOptions.h"
#include "ZedarIdev/codec/FormulaCellReading.h"
#include "ZedarIdev/codec/SheetSelection.h"
#include "ZedarIdev/zip/ZipLimits.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace zedaridev {

/// Everything that steers one read. The codecs read it; nothing here is validated, so a reader
/// clamps what it needs (a negative `cellLimit` stores no cell, see `CellBudget`).
struct ReadOptions {
    /// The `cellLimit` that means "no limit".
    static constexpr std::int64_t unlimitedCells = std::numeric_limits<std::int64_t>::max();

    FormulaCellReading formulaCells = FormulaCellReading::formulas;
    /// Whether package content the reader does not consume is kept for a faithful rewrite.
    bool preservesUnknownParts = true;
    CSVReadOptions csv;
    /// The input's file name: its extension names the format, and "tsv" means tab-separated.
    /// The file entry points fill it from the location when it is none.
    std::optional<std::string> filename;
    /// The most cells the read stores in the whole workbook.
    std::int64_t cellLimit = unlimitedCells;
    ZipLimits limits;
    /// Which sheets are read; none reads all of them.
    std::optional<SheetSelection> sheets;
    /// How many sheets are read at once; none lets the reader choose.
    std::optional<std::int64_t> concurrency;

    friend bool operator==(const ReadOptions &, const ReadOptions &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ReadOptions> {
    std::size_t operator()(const zedaridev::ReadOptions &options) const noexcept;
};
