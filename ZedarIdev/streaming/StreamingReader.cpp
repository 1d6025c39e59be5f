/*
 * Passes reads on to the row source, and can spread a row's cells into a list where position 0 is
 * column 1.
 */
#include "ZedarIdev/streaming/StreamingReader.h"

#include <string>
#include <vector>

namespace zedaridev {

StreamingRowSequence StreamingReader::rows(std::string_view sheet, std::int64_t table,
                                           const StreamingReadOptions &options) const {
    // make runs the lambda before returning, so the captured references are still valid.
    return StreamingRowSequence::make(
        [&] { return m_source->rowWalk(sheet, table, options); });
}

void StreamingReader::forEachRowValues(std::string_view sheet, std::int64_t table,
                                       const StreamingReadOptions &options,
                                       std::optional<std::int64_t> width,
                                       const ValuesBody &body) const {
    // One buffer serves all rows, so body must copy what it wants to keep.
    std::vector<std::optional<CellValue>> values;
    m_source->forEachRow(sheet, table, options, [&](const StreamedRow &row) {
        std::int64_t length = 0;
        if (width)
            length = *width > 0 ? *width : 0;
        else if (!row.cells.empty())
            length = row.cells.back().ref.column;
        // Refilled with none so that no value survives from the previous row. Without a width,
        // cells in columns 1 and 4 give four entries, the middle two absent.
        values.assign(static_cast<std::size_t>(length), std::nullopt);
        for (const StreamedCell &cell : row.cells)
            if (cell.ref.column >= 1 && cell.ref.column <= length)
                values[static_cast<std::size_t>(cell.ref.column - 1)] = cell.value;
        body(values);
    });
}

} // namespace zedaridev
