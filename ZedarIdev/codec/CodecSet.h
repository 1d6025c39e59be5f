#pragma once

#include "ZedarIdev/codec/Codec.h"
#include "ZedarIdev/streaming/StreamingWriter.h"
#include "ZedarIdev/support/OperationCancellation.h"

#include <array>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace zedaridev {

/// Replaces the file at `location` with `bytes` through a temporary sibling put in place in one
/// step (`AtomicFileTarget`, written, given its owner and mode and flushed through the one
/// descriptor that created it), working in `folder`, the location's folder opened by the caller
/// (the second form opens it for this save); on any failure the temporary file is removed and
/// the old file stays as it was. Errors are `SheetError::ioFailure`, naming the file at
/// `location` (the temporary one only where what stood at `location` was left under that name,
/// a `keptAside` fault), and `SheetError::temporaryFileReplaced` when the
/// temporary name no longer held the file written. `unchanged` is the caller's check of the
/// file it replaces (`AtomicFileTarget::FileCheck`), run once the new file is written and
/// flushed to storage, just before it takes the old file's place and again just after; an
/// error it throws abandons the save the same way. The new file takes the owner, group and
/// permission bits of the regular file at `location` when the save began, or, in the form that
/// names it, of `replaced` (`AtomicFileTarget::setReplaced`: none for a name where the caller
/// found no file). Returns the file put in place, as a later save would replace it (none in
/// the rare case that its status could not be taken).
std::optional<AtomicFileTarget::Replaced>
storeAtomically(const FolderHandle &folder, const std::filesystem::path &location,
                const ByteBuffer &bytes, const AtomicFileTarget::FileCheck &unchanged = {});
std::optional<AtomicFileTarget::Replaced>
storeAtomically(const FolderHandle &folder, const std::filesystem::path &location,
                const ByteBuffer &bytes, const AtomicFileTarget::FileCheck &unchanged,
                std::optional<AtomicFileTarget::Replaced> replaced);
std::optional<AtomicFileTarget::Replaced> storeAtomically(const std::filesystem::path &location,
                                                          const ByteBuffer &bytes);

/// The registry every read and write goes through: one codec per format, and the library's
/// entry points on top of the codecs. Each entry point takes its steps in a fixed order:
/// cancellation check, refusal of inputs that can never be opened, format detection when no
/// format was given, codec lookup, the codec call, a cancellation check that discards the
/// codec's result, and the completion of the result.
///
/// An immutable value: safe to share and call from any thread, all state lives in the calls.
/// The synchronous entry points are cut short by cancellation only inside a cancellation scope
/// (`OperationCancellation::run`); the asynchronous forms open one. A failed call returns no
/// partial result and (`writeFile`, `convert`, the streaming writers) leaves the destination
/// untouched, with no temporary file beside it.
class CodecSet {
public:
    /// Later codecs for a format replace earlier ones; a format keeps its first position in
    /// `formats`.
    CodecSet(std::initializer_list<Codec> codecs);
    explicit CodecSet(std::span<const Codec> codecs = {});

    /// The registered formats, each once, in the order first registered.
    const std::vector<SheetFormat> &formats() const noexcept { return m_formats; }
    bool supports(SheetFormat format) const noexcept;
    /// Throws `SheetError::noCodec` when no codec handles the format.
    const Codec &codecFor(SheetFormat format) const;

    ReadResult read(const ByteBuffer &bytes, std::optional<SheetFormat> format = std::nullopt,
                    const ReadOptions &options = {}) const;
    ReadResult readFile(const std::filesystem::path &location,
                        std::optional<SheetFormat> format = std::nullopt,
                        const ReadOptions &options = {}) const;
    WorkbookSummary inspect(const ByteBuffer &bytes,
                            std::optional<SheetFormat> format = std::nullopt,
                            const InspectOptions &options = {}) const;
    WorkbookSummary inspectFile(const std::filesystem::path &location,
                                std::optional<SheetFormat> format = std::nullopt,
                                const InspectOptions &options = {}) const;
    WriteResult write(const Workbook &workbook, SheetFormat format,
                      const WriteOptions &options = {}) const;
    /// Writes, then replaces the file at `location` atomically. With no format: the location's
    /// extension, else the workbook's source format, else xlsx.
    WriteResult writeFile(const Workbook &workbook, const std::filesystem::path &location,
                          std::optional<SheetFormat> format = std::nullopt,
                          const WriteOptions &options = {}) const;
    /// Reads `source` (format detected), writes it as `format` to `target`. The result holds the
    /// read's warnings, then the write's, and the write's suggestion.
    WriteResult convert(const std::filesystem::path &source, const std::filesystem::path &target,
                        SheetFormat format, const ReadOptions &readOptions = {},
                        const WriteOptions &writeOptions = {}) const;

    StreamingReader streamingReader(const std::filesystem::path &location,
                                    std::optional<SheetFormat> format = std::nullopt,
                                    const ZipLimits &limits = {},
                                    const CSVReadOptions &csv = {}) const;
    StreamingReader streamingReaderForData(const ByteBuffer &bytes,
                                           std::optional<SheetFormat> format = std::nullopt,
                                           const ZipLimits &limits = {},
                                           const CSVReadOptions &csv = {},
                                           const std::optional<std::string> &filename = {}) const;

    /// What `streamingWriter` opens before it makes the writer.
    struct OpenedSink {
        std::unique_ptr<StreamingRowSink> sink;
        SheetFormat format = SheetFormat::xlsx;
        std::unique_ptr<AtomicFileTarget> target;
    };
    /// Resolves the format (given, else the location's extension, else xlsx), reserves the
    /// temporary file and asks the codec for a sink writing it; a sink that cannot be made has
    /// the temporary file removed before its error passes through.
    OpenedSink openStreamingSink(const std::filesystem::path &location,
                                 std::optional<SheetFormat> format, const std::string &firstSheet,
                                 DateEpoch epoch, const CSVWriteOptions &csv) const;
    StreamingWriter streamingWriter(const std::filesystem::path &location,
                                    std::optional<SheetFormat> format = std::nullopt,
                                    const std::string &firstSheet = "Sheet1", DateEpoch epoch = {},
                                    const CSVWriteOptions &csv = {}) const;
    /// Runs `body` with a new writer and ends the writer itself (see
    /// `StreamingWriter::runManaged`).
    StreamingWriteResult withStreamingWriter(const std::filesystem::path &location,
                                             std::optional<SheetFormat> format,
                                             const std::string &firstSheet, DateEpoch epoch,
                                             const CSVWriteOptions &csv,
                                             const StreamingWriter::Body &body) const;

    /// The losses of settings only OpenDocument stores, for a write of `workbook` as `format`:
    /// calculation settings, label ranges, a consolidation and tracing arrows, in that order.
    static std::vector<ConversionWarning> openDocumentOnlyWarnings(const Workbook &workbook,
                                                                   SheetFormat format);

    // ---- Asynchronous forms ----
    // Each runs its synchronous form on another thread inside a cancellation scope with `token`
    // (and the calling task's own token, if any). A token already stopped gives a future that
    // holds `OperationCancelled` and starts no work; a stop while the work runs ends it at the
    // next check with `OperationCancelled`, and no result is returned.

    std::future<ReadResult> readAsync(ByteBuffer bytes, std::optional<SheetFormat> format = {},
                                      ReadOptions options = {}, std::stop_token token = {}) const;
    std::future<ReadResult> readFileAsync(std::filesystem::path location,
                                          std::optional<SheetFormat> format = {},
                                          ReadOptions options = {},
                                          std::stop_token token = {}) const;
    std::future<WorkbookSummary> inspectAsync(ByteBuffer bytes,
                                              std::optional<SheetFormat> format = {},
                                              InspectOptions options = {},
                                              std::stop_token token = {}) const;
    std::future<WorkbookSummary> inspectFileAsync(std::filesystem::path location,
                                                  std::optional<SheetFormat> format = {},
                                                  InspectOptions options = {},
                                                  std::stop_token token = {}) const;
    std::future<WriteResult> writeAsync(Workbook workbook, SheetFormat format,
                                        WriteOptions options = {},
                                        std::stop_token token = {}) const;
    std::future<WriteResult> writeFileAsync(Workbook workbook, std::filesystem::path location,
                                            std::optional<SheetFormat> format = {},
                                            WriteOptions options = {},
                                            std::stop_token token = {}) const;
    std::future<WriteResult> convertAsync(std::filesystem::path source,
                                          std::filesystem::path target, SheetFormat format,
                                          ReadOptions readOptions = {},
                                          WriteOptions writeOptions = {},
                                          std::stop_token token = {}) const;

    friend bool operator==(const CodecSet &, const CodecSet &) = default;

private:
    template <typename Operation>
    auto runAsync(std::stop_token token, Operation operation) const
        -> std::future<decltype(operation(*this))>;

    std::array<std::optional<Codec>, allSheetFormats.size()> m_table;
    std::vector<SheetFormat> m_formats;
};

} // namespace zedaridev
