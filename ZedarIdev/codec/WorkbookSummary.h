#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/codec/SourceInfo.h"
#include "ZedarIdev/zip/ZipLimits.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zedaridev {

/// What a quick inspection of a file does.
struct InspectOptions {
    /// Also count the cells and rows of every worksheet by scanning its whole sheet data;
    /// without it only the declared dimension is read.
    bool countsCells = false;
    /// The file's name when known; it names the format as for a read.
    std::optional<std::string> filename;
    /// The limits under which the package is opened.
    ZipLimits limits;

    friend bool operator==(const InspectOptions &, const InspectOptions &) = default;
};

/// One sheet as a quick inspection sees it, without reading its cells into a table.
struct SheetSummary {
    std::string name;
    /// True when the sheet is a worksheet whose part the package holds; false for chart,
    /// dialog and macro sheets and for a missing part.
    bool isGrid = true;
    /// The used area the worksheet declares; none when it declares none.
    std::optional<CellRange> declaredRange;
    /// Rows times columns of `declaredRange`; none with it.
    std::optional<std::int64_t> declaredCellCount;
    /// Cells and rows counted in the sheet data; none unless counting was asked for.
    std::optional<std::int64_t> countedCellCount;
    std::optional<std::int64_t> rowCount;
    /// Cell tables of the sheet.
    std::int64_t tableCount = 1;
    /// Uncompressed size of the sheet's part; none when the package has no such entry.
    std::optional<std::int64_t> partBytes;

    /// The summary an inspection starts each sheet from: a grid with one table and nothing
    /// declared or counted.
    static SheetSummary named(std::string name) {
        SheetSummary summary;
        summary.name = std::move(name);
        return summary;
    }

    friend bool operator==(const SheetSummary &, const SheetSummary &) = default;
};

/// What a quick inspection found in a file.
struct WorkbookSummary {
    SheetFormat format = SheetFormat::xlsx;
    /// One per sheet, in the workbook's sheet order.
    std::vector<SheetSummary> sheets;
    /// The format and the producing application as the package names them.
    std::optional<SourceInfo> producer;
    /// Sum of the uncompressed sizes of all entries of the package.
    std::int64_t expandedBytes = 0;
    /// Number of entries of the package.
    std::int64_t partCount = 0;

    /// The sum of the sheets' declared cell counts: 0 without sheets, none as soon as one sheet
    /// declares none or the sum leaves 64 bits.
    std::optional<std::int64_t> declaredCellCount() const noexcept;

    friend bool operator==(const WorkbookSummary &, const WorkbookSummary &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SheetSummary> {
    std::size_t operator()(const zedaridev::SheetSummary &summary) const noexcept;
};

template <>
struct std::hash<zedaridev::WorkbookSummary> {
    std::size_t operator()(const zedaridev::WorkbookSummary &summary) const noexcept;
};

template <>
struct std::hash<zedaridev::InspectOptions> {
    std::size_t operator()(const zedaridev::InspectOptions &options) const noexcept;
};
