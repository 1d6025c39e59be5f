#include "ExcelEngine/document/SavedPackageCheck.h"

#include "DovevADAZ/XLSXCodec.h"
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/package/PreservingZIP.h"

#include <string>
#include <vector>

namespace excelengine {

void checkSavedPackage(const zedaridev::ByteBuffer &bytes, std::size_t sheetCount) {
    const PreservingZIP written(bytes);
    for (std::size_t i = 0; i < written.entryCount(); ++i)
        written.check(written.entry(i).name());
    // The written bytes are always an XLSX-family package; the CSV options are never read.
    const zedaridev::StreamingReader reader = dovevadaz::XLSXCodec::streamingReaderForData(
        bytes, detail::DocumentInternals::documentReadOptions().limits, zedaridev::CSVReadOptions{},
        std::nullopt);
    const std::vector<std::string> names = reader.sheetNames();
    if (names.size() != sheetCount)
        throw ExcelError::invalidPackage("Saved worksheet count failed validation.");
    // Values only, and no row is kept: what is checked is that each sheet reads.
    const zedaridev::StreamingReadOptions options{
        .includesStyles = false,
        .formulaCells = zedaridev::FormulaCellReading::cachedValues,
        .includesEmptyRows = false};
    for (const std::string &name : names)
        reader.forEachRow(name, 0, options, [](const zedaridev::StreamedRow &) {});
}

} // namespace excelengine
