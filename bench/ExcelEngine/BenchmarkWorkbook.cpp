/*
 * Gives the document benchmarks the shared cells workbook by reference, and views text as bytes
 * without copying, so the text must outlive its span.
 */
#include "BenchmarkWorkbook.h"

#include "bench/support/WorksheetCellsPackage.h"
#include "bench/support/WorksheetCellsWorkbook.h"

namespace excelengine::benchsupport {

std::span<const std::uint8_t> spanOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

const std::string &worksheetText() {
    // The leading :: is needed: inside this namespace, plain benchsupport would name
    // excelengine::benchsupport itself.
    return ::benchsupport::worksheetCellsSheetXML();
}

const zedaridev::ByteBuffer &workbookPackage() {
    return ::benchsupport::worksheetCellsPackage();
}

} // namespace excelengine::benchsupport
