#include "BenchmarkWorkbook.h"

#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"

#include "bench/support/WorksheetCellsWorkbook.h"

namespace excelengine::benchsupport {

std::span<const std::uint8_t> spanOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

const std::string &worksheetText() {
    return ::benchsupport::worksheetCellsSheetXML();
}

const zedaridev::ByteBuffer &workbookPackage() {
    static const zedaridev::ByteBuffer bytes = [] {
        zedaridev::MemoryZipOutput output;
        zedaridev::ZipPackager packager(output);
        for (const auto &[name, text] : ::benchsupport::worksheetCellsPackageParts())
            packager.addEntry(name, spanOf(text));
        packager.finish();
        return zedaridev::ByteBuffer(output.take());
    }();
    return bytes;
}

} // namespace excelengine::benchsupport
