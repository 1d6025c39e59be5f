#pragma once

#include "ZedarIdev/codec/CSVWriteOptions.h"
#include "ZedarIdev/streaming/StreamingRowSink.h"
#include "ZedarIdev/zip/FileZipOutput.h"
#include "ZevuzOZA/CSVCodec.h"
#include "ZevuzOZA/detail/FieldQuoter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zevuzoza {

/// Writes delimited text to a file row by row, so a large sheet never exists in memory whole.
/// Values are rendered and quoted as `CSVCodec::write` does; each row is encoded on its own and
/// gathered in a buffer written to the file whenever it reaches 65,536 bytes.
///
/// Open after construction; a successful `finish` closes it, `cancel` abandons it (rows already
/// written stay in the file; removing it is the owner's business). Both are final: appending
/// then fails, finishing or cancelling again does nothing. A writer destroyed while open closes
/// its file without writing what is pending. Used by one caller at a time.
class CSVStreamingWriter final : public zedaridev::StreamingRowSink {
public:
    /// Bytes gathered before the buffer goes to the file.
    static constexpr std::size_t flushThreshold = 65'536;

    /// Creates or truncates the file (write-only, closed on exec) and puts the byte-order mark
    /// into the buffer when asked for. Throws `SheetError::ioFailure` ("cannot open NAME for
    /// writing").
    CSVStreamingWriter(const std::filesystem::path &location, zedaridev::CSVWriteOptions options);
    /// The same on the temporary file of `target`, written through its descriptor.
    CSVStreamingWriter(const zedaridev::AtomicFileTarget &target,
                       zedaridev::CSVWriteOptions options);
    ~CSVStreamingWriter() override;

    /// Always throws `SheetError::unsupportedFeature`: delimited text holds one sheet.
    void beginSheet(const std::string &name) override;
    /// Writes the cells' values from column 1 (styles and extras are not written). Throws
    /// `SheetError::invalidWorkbook` once the writer is finished or cancelled, and
    /// `SheetError::unsupportedFeature` for a row the encoding cannot represent without
    /// `lossy`, which leaves the writer open and the row unwritten. Write failures pass through.
    void appendRow(std::span<const zedaridev::Cell> cells) override;
    /// Writes what is pending and closes the file; a failure leaves the writer open.
    void finish() override;
    void cancel() noexcept override;
    std::vector<zedaridev::ConversionWarning> warnings() const override { return m_warnings; }

    /// Bytes waiting in the buffer.
    std::size_t pendingBytes() const noexcept { return m_pending.size(); }

private:
    zedaridev::FileZipOutput m_handle;
    CSVCodec::FieldRenderer m_renderer;
    detail::FieldQuoter m_quoter;
    std::int64_t m_row = 1;
    bool m_closed = false;
    bool m_cancelled = false;
    bool m_wroteText = false;
    std::string m_pending;
    std::string m_line;
    std::vector<zedaridev::ConversionWarning> m_warnings;
};

} // namespace zevuzoza
