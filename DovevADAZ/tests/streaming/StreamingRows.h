/*
 * Drains table 0 of a sheet into a vector through either delivery style of a row source, the
 * callback or the walk object, so that tests can compare the two results. The caller's options are
 * passed on unchanged.
 */
#pragma once

#include "ZedarIdev/streaming/StreamingRowSource.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace dovevadaz::testsupport {

/// Every row of a sheet, pushed.
inline std::vector<zedaridev::StreamedRow>
pushedRows(zedaridev::StreamingRowSource &source, std::string_view sheet,
           const zedaridev::StreamingReadOptions &options = {}) {
    std::vector<zedaridev::StreamedRow> rows;
    source.forEachRow(sheet, 0, options,
                      [&](const zedaridev::StreamedRow &row) { rows.push_back(row); });
    return rows;
}

/// Every row of a sheet, pulled.
inline std::vector<zedaridev::StreamedRow>
pulledRows(zedaridev::StreamingRowSource &source, std::string_view sheet,
           const zedaridev::StreamingReadOptions &options = {}) {
    std::vector<zedaridev::StreamedRow> rows;
    const std::unique_ptr<zedaridev::StreamingRowWalk> walk = source.rowWalk(sheet, 0, options);
    // The first empty optional ends the loop; an error thrown by next() passes to the caller, and
    // the rows gathered so far are dropped.
    while (std::optional<zedaridev::StreamedRow> row = walk->next())
        rows.push_back(std::move(*row));
    return rows;
}

} // namespace dovevadaz::testsupport
