/*
 * Connects the XLSX and XLSM formats to the package reader, writer, summary and streaming code.
 * Each operation is a thin forward: `MacroEnabled` is fixed at compile time and reaches the callee
 * either as that flag or as the value of `format()`. No state is kept between calls, so the
 * operations can be called in any order. The two accessors at the end wrap the instantiated types
 * as `Codec` entries.
 */
#include "DovevADAZ/XLSXCodec.h"

#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/reader/XLSXSummaryReader.h"
#include "DovevADAZ/streaming/XLSXStreamingReader.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "DovevADAZ/writer/XLSXStreamingWriter.h"
#include "ZedarIdev/codec/FormatProbe.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/zip/ZipArchive.h"

namespace dovevadaz {

using zedaridev::SheetFormat;

template <bool MacroEnabled>
SheetFormat XLSXFamilyCodec<MacroEnabled>::format() {
    return MacroEnabled ? SheetFormat::xlsm : SheetFormat::xlsx;
}

template <bool MacroEnabled>
bool XLSXFamilyCodec<MacroEnabled>::recognizes(const zedaridev::ZipArchive &archive) {
    // An exact match, so a package probed as xlsm is refused by `XLSXCodec` and accepted by
    // `XLSMCodec`.
    return zedaridev::FormatProbe::formatOfArchive(archive) == format();
}

template <bool MacroEnabled>
zedaridev::ReadResult XLSXFamilyCodec<MacroEnabled>::read(const zedaridev::ByteBuffer &bytes,
                                                          const zedaridev::ReadOptions &options) {
    // `format()` plays no part here; the outcome is a local, so its workbook and warnings can be
    // moved out.
    WorkbookReadOutcome outcome = readWorkbookPackage(bytes, options);
    return zedaridev::ReadResult(std::move(outcome.workbook), std::move(outcome.warnings));
}

template <bool MacroEnabled>
zedaridev::WriteResult
XLSXFamilyCodec<MacroEnabled>::write(const zedaridev::Workbook &workbook,
                                     const zedaridev::WriteOptions &options) {
    return WorkbookWriter::write(workbook, options, MacroEnabled);
}

template <bool MacroEnabled>
zedaridev::WorkbookSummary
XLSXFamilyCodec<MacroEnabled>::inspect(const zedaridev::ByteBuffer &bytes,
                                       const zedaridev::InspectOptions &options) {
    // The caller's zip limits apply as the archive is opened, before the summary reader sees it.
    const zedaridev::ZipArchive archive(bytes, options.limits);
    return XLSXSummaryReader::inspect(archive, format(), options);
}

template <bool MacroEnabled>
zedaridev::StreamingReader
XLSXFamilyCodec<MacroEnabled>::streamingReader(const std::filesystem::path &location,
                                               const zedaridev::ZipLimits &limits,
                                               const zedaridev::CSVReadOptions &) {
    // The reader is labelled with this codec's format without probing the package; the CSV options
    // are ignored.
    return zedaridev::StreamingReader(XLSXStreamingReader::open(location, limits), format());
}

template <bool MacroEnabled>
zedaridev::StreamingReader XLSXFamilyCodec<MacroEnabled>::streamingReaderForData(
    const zedaridev::ByteBuffer &bytes, const zedaridev::ZipLimits &limits,
    const zedaridev::CSVReadOptions &, const std::optional<std::string> &) {
    return zedaridev::StreamingReader(XLSXStreamingReader::openData(bytes, limits), format());
}

template <bool MacroEnabled>
std::unique_ptr<zedaridev::StreamingRowSink> XLSXFamilyCodec<MacroEnabled>::streamingSink(
    const zedaridev::AtomicFileTarget &target, const std::string &firstSheet,
    zedaridev::DateEpoch epoch, const zedaridev::CSVWriteOptions &) {
    return XLSXStreamingWriter::init(target, firstSheet, epoch, MacroEnabled);
}

// The member templates are defined only in this source file and the header declares both
// instantiations `extern`, so other files link against these two lines. They must stay below the
// member definitions, since a member not yet defined here would not be instantiated.
template struct XLSXFamilyCodec<false>;
template struct XLSXFamilyCodec<true>;

const zedaridev::Codec &xlsxCodec() {
    // Built on the first call, so it is ready even for a caller running during another file's
    // static initialization.
    static const zedaridev::Codec codec = zedaridev::Codec::of<XLSXCodec>();
    return codec;
}

const zedaridev::Codec &xlsmCodec() {
    static const zedaridev::Codec codec = zedaridev::Codec::of<XLSMCodec>();
    return codec;
}

} // namespace dovevadaz
