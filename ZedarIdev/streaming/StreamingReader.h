#pragma once

#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/streaming/StreamingRowSequence.h"
#include "ZedarIdev/streaming/StreamingRowSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// Reads the cells of one table of one sheet row by row without building a workbook, so that
/// files far larger than memory can be read. A value over the codec's row source; used by one
/// caller at a time.
class StreamingReader {
public:
    using ValuesBody = std::function<void(const std::vector<std::optional<CellValue>> &)>;

    StreamingReader(std::shared_ptr<StreamingRowSource> source, SheetFormat format)
        : m_source(std::move(source))
        , m_format(format) {}

    const std::shared_ptr<StreamingRowSource> &source() const noexcept { return m_source; }
    SheetFormat format() const noexcept { return m_format; }

    std::vector<std::string> sheetNames() const { return m_source->sheetNames(); }
    std::int64_t tableCount(std::string_view sheet) const { return m_source->tableCount(sheet); }
    std::vector<std::optional<std::string>> tableNames(std::string_view sheet) const {
        return m_source->tableNames(sheet);
    }
    void forEachRow(std::string_view sheet, std::int64_t table,
                    const StreamingReadOptions &options,
                    const StreamingRowSource::RowBody &body) const {
        m_source->forEachRow(sheet, table, options, body);
    }

    /// The rows as a pull sequence; an error opening the table comes from its first `next`.
    [[nodiscard]] StreamingRowSequence rows(std::string_view sheet, std::int64_t table,
                                            const StreamingReadOptions &options) const;

    /// Like `forEachRow`, but each row reaches `body` as one optional value per column from
    /// column 1: `width` entries when given (cells beyond it are left out), else up to the
    /// column of the row's last cell (none for a row without cells).
    void forEachRowValues(std::string_view sheet, std::int64_t table,
                          const StreamingReadOptions &options, std::optional<std::int64_t> width,
                          const ValuesBody &body) const;

private:
    std::shared_ptr<StreamingRowSource> m_source;
    SheetFormat m_format;
};

} // namespace zedaridev
