/*
 * Supplies the default behaviour of a row source on top of two calls a back end implements,
 * tableCount and rowWalk. Names are sized from the count, and the push-style loop drains a
 * pull-style walk.
 */
#include "ZedarIdev/streaming/StreamingRowSource.h"

#include "ZedarIdev/codec/SheetError.h"

namespace zedaridev {

// A count of zero or below gives an empty list, which keeps a negative count from turning into a
// huge size.
std::vector<std::optional<std::string>> StreamingRowSource::tableNames(std::string_view sheet) {
    const std::int64_t count = tableCount(sheet);
    return std::vector<std::optional<std::string>>(count > 0 ? static_cast<std::size_t>(count)
                                                             : 0);
}

void StreamingRowSource::forEachRow(std::string_view sheet, std::int64_t table,
                                    const StreamingReadOptions &options, const RowBody &body) {
    const std::unique_ptr<StreamingRowWalk> walk = rowWalk(sheet, table, options);
    while (std::optional<StreamedRow> row = walk->next())
        body(*row);
}

// With a count of 3, indexes 0 to 2 pass and 3 or -1 throw; a count of 0 refuses all indexes.
void StreamingRowSource::requireTable(std::int64_t table, std::string_view sheet) {
    const std::int64_t count = tableCount(sheet);
    if (table >= 0 && table < count)
        return;
    const std::string name(sheet);
    if (count == 1)
        throw SheetError::invalidWorkbook("sheet " + name + " has one table; table "
                                          + std::to_string(table) + " does not exist");
    throw SheetError::invalidWorkbook("sheet " + name + " has " + std::to_string(count)
                                      + " tables; table " + std::to_string(table)
                                      + " does not exist");
}

} // namespace zedaridev
