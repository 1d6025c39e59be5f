#pragma once

/// The cell-reading benchmark workbook (WorksheetCellsWorkbook.h) as the ZIP bytes of an XLSX
/// package, deflated by the library's packager, as a spreadsheet application saves it.

#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"

#include <cstdint>
#include <span>

#include "bench/support/WorksheetCellsWorkbook.h"

namespace benchsupport {

/// Made once per process.
inline const zedaridev::ByteBuffer &worksheetCellsPackage() {
    static const zedaridev::ByteBuffer bytes = [] {
        zedaridev::MemoryZipOutput output;
        zedaridev::ZipPackager packager(output);
        for (const auto &[name, text] : worksheetCellsPackageParts())
            packager.addEntry(
                name, std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
        packager.finish();
        return zedaridev::ByteBuffer(output.take());
    }();
    return bytes;
}

} // namespace benchsupport
