#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/streaming/StreamingRowSource.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipLimits.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

class StreamingSheetParser;
class StylesParser;

/// Reads the cells of the worksheets of an XLSX or XLSM package row by row without building a
/// workbook: the row source behind the XLSX codecs' streaming readers.
///
/// Opening reads the package's navigation (package and workbook relationships, the workbook
/// part) and the two tables every sheet refers to, the shared strings and the styles; after that
/// the reader never changes. Each walk over a sheet opens its own stream of the sheet's part and
/// holds only the row being read: the part is inflated and parsed piece by piece, and the parse
/// stops at the end of the cell grid, so nothing after it is inflated.
///
/// Every sheet of the workbook part whose relationship id names a workbook relationship is
/// listed, hidden sheets and sheets of other kinds included (a chart sheet simply has no rows).
/// Two sheets listed under one name are both listed, and both read the part of the later one.
///
/// Walks share the reader's tables and keep them alive; the reader and its walks may be used
/// from several threads at once, each walk by one caller.
class XLSXStreamingReader final : public zedaridev::StreamingRowSource {
public:
    /// Opens a file. Errors of the file pass through unchanged; an encrypted package or legacy
    /// compound file is `SheetError::unopenable`; ZIP errors and a failed preparation pass
    /// through.
    static std::shared_ptr<XLSXStreamingReader> open(const std::filesystem::path &location,
                                                     const zedaridev::ZipLimits &limits);
    /// The same over bytes in memory.
    static std::shared_ptr<XLSXStreamingReader> openData(const zedaridev::ByteBuffer &bytes,
                                                         const zedaridev::ZipLimits &limits);
    /// Prepares a reader over an opened package: throws `SheetError::malformedPart` when the
    /// workbook part is missing or a needed part is malformed, `SheetError::invalidWorkbook`
    /// when no sheet is listed.
    explicit XLSXStreamingReader(zedaridev::ZipArchive archive);
    ~XLSXStreamingReader() override;

    std::vector<std::string> sheetNames() const override { return m_sheetNames; }
    /// 1 for a listed sheet; `SheetError::invalidWorkbook` "no sheet named ..." otherwise.
    std::int64_t tableCount(std::string_view sheet) override;
    /// Delivers every row of the sheet in file order. An error of `body` ends the walk and is
    /// thrown unchanged; a malformed part before the end of the cell grid throws the XML
    /// layer's error after the rows before it were delivered.
    void forEachRow(std::string_view sheet, std::int64_t table,
                    const zedaridev::StreamingReadOptions &options, const RowBody &body) override;
    std::unique_ptr<zedaridev::StreamingRowWalk>
    rowWalk(std::string_view sheet, std::int64_t table,
            const zedaridev::StreamingReadOptions &options) override;

    /// Pushes the rows of one worksheet part, fed by `fill`, to `body` by the rules of
    /// `forEachRow`; returns the most bytes held back between pieces. For callers that hold a
    /// part outside a package.
    static std::size_t parseWorksheetRows(zedaridev::SAXDriver::PieceFill fill,
                                          std::string_view part, StreamingSheetParser &parser);

    zedaridev::DateEpoch epoch() const noexcept;
    /// The package path of a listed sheet's part.
    const std::string &partPath(std::string_view sheet) const;

    /// The most bytes held back between two pieces by the last push walk that completed, in
    /// any reader of the process. Kept for diagnosis only.
    static std::size_t lastCarryOverBytes() noexcept;

private:
    struct Tables;

    std::shared_ptr<const Tables> m_tables;
    std::vector<std::string> m_sheetNames;
    std::map<std::string, std::string, std::less<>> m_partPaths;
};

} // namespace dovevadaz
