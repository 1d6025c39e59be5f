#pragma once

#include "ZedarIdev/codec/Codec.h"

namespace dovevadaz {

/// The XLSX and XLSM codecs: stateless types whose static operations the codec registry calls.
/// Reading is one implementation for both, and the package's own content types decide the
/// source format (an XLSM package read through the XLSX codec still reads as XLSM); the two
/// differ only in the format they report and recognise and in the macro-enabled flag they pass
/// on to writing, inspection and streaming.
template <bool MacroEnabled>
struct XLSXFamilyCodec {
    static zedaridev::SheetFormat format();
    /// True when the package's content types name this codec's format.
    static bool recognizes(const zedaridev::ZipArchive &archive);
    static zedaridev::ReadResult read(const zedaridev::ByteBuffer &bytes,
                                      const zedaridev::ReadOptions &options);
    static zedaridev::WriteResult write(const zedaridev::Workbook &workbook,
                                        const zedaridev::WriteOptions &options);
    static zedaridev::WorkbookSummary inspect(const zedaridev::ByteBuffer &bytes,
                                              const zedaridev::InspectOptions &options);
    static zedaridev::StreamingReader streamingReader(const std::filesystem::path &location,
                                                      const zedaridev::ZipLimits &limits,
                                                      const zedaridev::CSVReadOptions &csv);
    static zedaridev::StreamingReader
    streamingReaderForData(const zedaridev::ByteBuffer &bytes, const zedaridev::ZipLimits &limits,
                           const zedaridev::CSVReadOptions &csv,
                           const std::optional<std::string> &filename);
    static std::unique_ptr<zedaridev::StreamingRowSink>
    streamingSink(const zedaridev::AtomicFileTarget &target, const std::string &firstSheet,
                  zedaridev::DateEpoch epoch, const zedaridev::CSVWriteOptions &csv);
};

using XLSXCodec = XLSXFamilyCodec<false>;
using XLSMCodec = XLSXFamilyCodec<true>;

extern template struct XLSXFamilyCodec<false>;
extern template struct XLSXFamilyCodec<true>;

/// The registry entries of the two codecs, made once per process (thread-safe) and never changed.
const zedaridev::Codec &xlsxCodec();
const zedaridev::Codec &xlsmCodec();

} // namespace dovevadaz
