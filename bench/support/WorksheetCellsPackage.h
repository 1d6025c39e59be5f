#pragma once

/// The cell-reading benchmark workbook (WorksheetCellsWorkbook.h) as the ZIP bytes of an XLSX
/// package, deflated by the library's packager, as a spreadsheet application saves it; and the
/// ten-sheet workbook of the sheet-reading benchmark likewise.

#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/WorksheetCellsWorkbook.h"

namespace benchsupport {

/// The parts deflated into the bytes of one package.
inline zedaridev::ByteBuffer
packageOf(const std::vector<std::pair<std::string, std::string>> &parts) {
    zedaridev::MemoryZipOutput output;
    zedaridev::ZipPackager packager(output);
    for (const auto &[name, text] : parts)
        packager.addEntry(
            name, std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
    packager.finish();
    return zedaridev::ByteBuffer(output.take());
}

/// Made once per process.
inline const zedaridev::ByteBuffer &worksheetCellsPackage() {
    static const zedaridev::ByteBuffer bytes = packageOf(worksheetCellsPackageParts());
    return bytes;
}

/// The ten-sheet workbook (`tenSheetsPackageParts`), made once per process.
inline const zedaridev::ByteBuffer &tenSheetsPackage() {
    static const zedaridev::ByteBuffer bytes = packageOf(tenSheetsPackageParts());
    return bytes;
}

} // namespace benchsupport
