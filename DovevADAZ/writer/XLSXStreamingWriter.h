#pragma once

#include "DovevADAZ/writer/PieceBuffer.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/streaming/StreamingRowSink.h"
#include "ZedarIdev/zip/ZipFileWriter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// Writes an XLSX or XLSM package into a file one row at a time, without a workbook in memory:
/// the back end of a `StreamingWriter` for both package codecs.
///
/// The package is fixed and minimal: worksheets hold only `sheetData`, every text is an inline
/// string (no shared-strings part), the workbook part, theme and document properties are the
/// defaults, and cell styles go through a `StyleRegistry`. Annotations of cells (links, notes,
/// controls, phonetic guides, threads) and the links of runs are dropped without a warning.
///
/// Memory is one row's text, the 64 KiB of pending rows and the compressor's blocks in flight:
/// worksheets are deflated as they stream and their sizes patched in when they end.
///
/// States: writing (rows and sheets accepted), finished, cancelled. Sheet names and the sheet
/// limits are checked before anything is written, and a refused call changes nothing. A call
/// that fails part-way (a ZIP error) leaves the writer failed: rows and sheets are refused from
/// then on, `finish` too, and only `cancel` (or release) remains. Releasing a writer that is
/// neither finished nor cancelled abandons its output as `cancel` does; removing the partial
/// file is the owner's business. One caller at a time.
class XLSXStreamingWriter final : public zedaridev::StreamingRowSink {
public:
    /// Opens the file (its error is thrown unchanged) and begins the first sheet. The name is
    /// checked before the file is touched.
    static std::unique_ptr<XLSXStreamingWriter> init(const std::filesystem::path &location,
                                                     const std::string &firstSheetName,
                                                     zedaridev::DateEpoch epoch, bool macroEnabled);
    /// The same on the temporary file of `target`, written through its descriptor.
    static std::unique_ptr<XLSXStreamingWriter> init(const zedaridev::AtomicFileTarget &target,
                                                     const std::string &firstSheetName,
                                                     zedaridev::DateEpoch epoch, bool macroEnabled);
    ~XLSXStreamingWriter() override;
    XLSXStreamingWriter(const XLSXStreamingWriter &) = delete;
    XLSXStreamingWriter &operator=(const XLSXStreamingWriter &) = delete;

    /// Ends the current worksheet and starts another, named `name`. Refuses a name that cannot
    /// name a sheet, one longer than 31 UTF-16 units and one equal, ignoring case, to an earlier
    /// sheet's (`SheetError::invalidWorkbook`).
    void beginSheet(const std::string &name) override;
    /// Writes the next row of the current sheet, the first cell in column A. A cell without a
    /// value and with the default style writes nothing but still takes its column. Refuses row
    /// 1,048,577 and a list of more than 16,384 cells before the row is counted.
    void appendRow(std::span<const zedaridev::Cell> cells) override;
    /// Each value becomes a cell without style or annotations, set through the value setter so
    /// that dates, times and durations get their default display format.
    void appendRow(std::span<const std::optional<zedaridev::CellValue>> values);
    /// Ends the current worksheet and writes the remaining parts and the central directory.
    /// Does nothing once finished or cancelled.
    void finish() override;
    /// Abandons the output, leaving the file as far as it was written. Does nothing once
    /// finished or cancelled; never fails.
    void cancel() noexcept override;
    /// Always empty: nothing this writer drops is reported.
    std::vector<zedaridev::ConversionWarning> warnings() const override { return {}; }

    bool isOpen() const noexcept { return m_open; }
    bool isClosed() const noexcept { return m_closed; }
    bool isCancelled() const noexcept { return m_cancelled; }
    /// Rows appended to the current sheet.
    std::int64_t rowCount() const noexcept { return m_row; }
    /// The names of the sheets begun, in order.
    std::vector<std::string> sheetNames() const;

    /// The type attribute of a `c` element holding `value` (` t="inlineStr"`, ` t="b"`,
    /// ` t="e"`), or the empty text.
    static std::string_view typeAttribute(const zedaridev::CellValue &value) noexcept;
    /// Appends the content of a `c` element holding `value` (nothing for a formula): texts and
    /// rich texts as inline strings, dates and durations as serial numbers counted from
    /// `epoch`, times of day as the shortest text of the day fraction (0.0 at midnight).
    static void cellValueXML(std::string &out, const zedaridev::CellValue &value,
                             zedaridev::DateEpoch epoch);
    /// One `r` element of an inline rich text: the run's font as `rPr`, then its text. The
    /// run's link is not written.
    static void runXML(std::string &out, const zedaridev::TextRun &run);
    /// ` xml:space="preserve"` when a `t` element holding `text` needs it, else the empty text.
    static std::string_view preserveSpaceAttribute(std::string_view text) noexcept;

private:
    struct SheetEntry {
        std::string name;
        std::string path;
    };

    XLSXStreamingWriter(zedaridev::DateEpoch epoch, bool macroEnabled);
    /// `init` with the package writer `openZip` makes once the name is checked.
    template <typename OpenZip>
    static std::unique_ptr<XLSXStreamingWriter> start(OpenZip &&openZip,
                                                      const std::string &firstSheetName,
                                                      zedaridev::DateEpoch epoch,
                                                      bool macroEnabled);

    /// Throws the refusal of a writer that is finished, cancelled or failed.
    void refuseWhenNotWriting() const;
    /// Throws when `name` cannot name the next sheet.
    void checkSheetName(std::string_view name) const;
    /// Writes the end of the open worksheet and ends its entry.
    void closeWorksheet();
    /// Lists the sheet and starts its entry with the worksheet head.
    void startWorksheet(const std::string &name);
    void writeCell(std::int64_t column, const zedaridev::Cell &cell);
    void writeManifestAndParts();
    /// Runs `step`, leaving the writer failed if it throws.
    template <typename Step>
    void guarded(Step &&step);

    std::unique_ptr<zedaridev::ZipFileWriter> m_zip;
    StyleRegistry m_styles;
    std::vector<SheetEntry> m_sheets;
    bool m_open = false;
    std::int64_t m_row = 0;
    bool m_closed = false;
    bool m_cancelled = false;
    bool m_failed = false;
    zedaridev::DateEpoch m_epoch;
    bool m_macroEnabled = false;
    /// The XML of rows not yet handed to the open worksheet entry.
    PieceBuffer m_pending;
    /// The row being formatted, reused from row to row.
    std::string m_rowText;
    char m_rowDigits[24] = {};
    std::size_t m_rowDigitCount = 0;
};

} // namespace dovevadaz
