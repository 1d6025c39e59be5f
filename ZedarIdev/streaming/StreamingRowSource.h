#pragma once

#include "ZedarIdev/streaming/StreamedRow.h"
#include "ZedarIdev/streaming/StreamingReadOptions.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// A pull-style walk over the rows of one table. Belongs to one caller.
class StreamingRowWalk {
public:
    virtual ~StreamingRowWalk() = default;
    /// The next row, or none at the end (and on every call after it). Read errors pass
    /// through.
    [[nodiscard]] virtual std::optional<StreamedRow> next() = 0;
};

/// An event handler that turns a sheet's XML into rows. Its callbacks do not throw: an error
/// met inside one (including one thrown by a caller's body it runs) is kept in `thrown` for
/// whoever drives the parse.
class StreamingRowParser : public SAXHandler {
public:
    /// The parser has seen the end of the sheet data and stopped the parse itself; a failure
    /// recorded through the driver after that is not an error.
    virtual bool reachedEnd() const noexcept = 0;
    /// An error raised inside one of the callbacks, to be rethrown by the driver of the parse.
    virtual std::exception_ptr thrown() const noexcept = 0;
    /// Installs the closure that receives each finished row.
    virtual void setBody(std::function<void(StreamedRow)> body) = 0;
};

/// The back end of a `StreamingReader`: reads the rows of one table of one sheet without
/// building a workbook. Implemented by the codecs.
class StreamingRowSource {
public:
    using RowBody = std::function<void(const StreamedRow &)>;

    virtual ~StreamingRowSource() = default;

    /// The sheets that can be streamed.
    virtual std::vector<std::string> sheetNames() const = 0;
    virtual std::int64_t tableCount(std::string_view sheet) = 0;
    /// One name per table, absent when a table has none. By default every name is absent.
    virtual std::vector<std::optional<std::string>> tableNames(std::string_view sheet);
    /// Calls `body` with each row in order; errors of the body and of reading pass through.
    /// By default it walks `rowWalk` to the end.
    virtual void forEachRow(std::string_view sheet, std::int64_t table,
                            const StreamingReadOptions &options, const RowBody &body);
    virtual std::unique_ptr<StreamingRowWalk> rowWalk(std::string_view sheet, std::int64_t table,
                                                      const StreamingReadOptions &options) = 0;

    /// Refuses a table index outside [0, tableCount) with `SheetError::invalidWorkbook`; back
    /// ends call it before reading a table.
    void requireTable(std::int64_t table, std::string_view sheet);
};

} // namespace zedaridev
