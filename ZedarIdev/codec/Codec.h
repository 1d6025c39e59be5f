/*
 * Turns a codec type made of static functions into a plain table of function pointers that can be
 * copied, compared and kept in a registry. The concept checks the type at compile time,
 * `Codec::of` fills the table from it, and callers then go through the pointers without knowing
 * the type. The two whole-file operations may be missing from the type; the table then points at
 * private defaults that load the file and pass its bytes on.
 */
#pragma once

#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/codec/CSVReadOptions.h"
#include "ZedarIdev/codec/CSVWriteOptions.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/codec/WorkbookSummary.h"
#include "ZedarIdev/codec/WriteOptions.h"
#include "ZedarIdev/codec/WriteResult.h"
#include "ZedarIdev/io/AtomicFileTarget.h"
#include "ZedarIdev/streaming/StreamingReader.h"
#include "ZedarIdev/streaming/StreamingRowSink.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/zip/ZipLimits.h"

#include <concepts>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zedaridev {

// A forward declaration is enough, since the archive is named here only by reference.
class ZipArchive;

/// What a codec type provides: static operations only, no instances, no state. `readFile` and
/// `inspectFile` are optional; without them the shared defaults load the file and call `read`
/// or `inspect`.
template <typename C>
concept SpreadsheetCodec = requires(const ZipArchive &archive, const ByteBuffer &bytes,
                                    const ReadOptions &readOptions, const Workbook &workbook,
                                    const WriteOptions &writeOptions,
                                    const InspectOptions &inspectOptions,
                                    const std::filesystem::path &location,
                                    const AtomicFileTarget &target, const ZipLimits &limits,
                                    const CSVReadOptions &csvRead, const CSVWriteOptions &csvWrite,
                                    DateEpoch epoch, const std::optional<std::string> &filename) {
    { C::format() } -> std::same_as<SheetFormat>;
    { C::recognizes(archive) } -> std::same_as<bool>;
    { C::read(bytes, readOptions) } -> std::same_as<ReadResult>;
    { C::write(workbook, writeOptions) } -> std::same_as<WriteResult>;
    { C::inspect(bytes, inspectOptions) } -> std::same_as<WorkbookSummary>;
    { C::streamingReader(location, limits, csvRead) } -> std::same_as<StreamingReader>;
    {
        C::streamingReaderForData(bytes, limits, csvRead, filename)
        } -> std::same_as<StreamingReader>;
    {
        // `same_as` wants exactly this return type, so a codec that returns a pointer to its own
        // sink class does not conform.
        C::streamingSink(target, std::string(), epoch, csvWrite)
        } -> std::same_as<std::unique_ptr<StreamingRowSink>>;
};

/// The whole file at `location` in memory, read with positioned reads (never mapped, so a file
/// another program truncates cannot take the process down). Throws `SheetError::ioFailure`.
ByteBuffer loadFileBytes(const std::filesystem::path &location);

/// One registry entry: a codec as a constant table of its ten operations. Built from a codec
/// type with `Codec::of<T>()`; two entries are equal when they hold the same operations.
struct Codec {
    // A value-initialised entry holds ten null pointers, and `CodecSet` calls through them without
    // a test, so an entry has to be filled completely before it is registered.
    SheetFormat (*format)();
    bool (*recognizes)(const ZipArchive &archive);
    ReadResult (*read)(const ByteBuffer &bytes, const ReadOptions &options);
    WriteResult (*write)(const Workbook &workbook, const WriteOptions &options);
    // Takes a path, so a codec can open a directory bundle. `CodecSet::readFile` calls it for
    // bundles alone and loads plain files itself.
    ReadResult (*readFile)(const std::filesystem::path &location, const ReadOptions &options);
    WorkbookSummary (*inspect)(const ByteBuffer &bytes, const InspectOptions &options);
    WorkbookSummary (*inspectFile)(const std::filesystem::path &location,
                                   const InspectOptions &options);
    StreamingReader (*streamingReader)(const std::filesystem::path &location,
                                       const ZipLimits &limits, const CSVReadOptions &csv);
    StreamingReader (*streamingReaderForData)(const ByteBuffer &bytes, const ZipLimits &limits,
                                              const CSVReadOptions &csv,
                                              const std::optional<std::string> &filename);
    /// A sink writing the temporary file of `target` through its descriptor, never by name.
    std::unique_ptr<StreamingRowSink> (*streamingSink)(const AtomicFileTarget &target,
                                                       const std::string &firstSheet,
                                                       DateEpoch epoch, const CSVWriteOptions &csv);

    template <SpreadsheetCodec C>
    static Codec of() noexcept;

    friend bool operator==(const Codec &, const Codec &) = default;

private:
    // The path is not passed on, so `C::read` knows a file name only if `options.filename` holds
    // one. A failed load reaches the caller unchanged.
    template <SpreadsheetCodec C>
    static ReadResult defaultReadFile(const std::filesystem::path &location,
                                      const ReadOptions &options) {
        return C::read(loadFileBytes(location), options);
    }
    template <SpreadsheetCodec C>
    static WorkbookSummary defaultInspectFile(const std::filesystem::path &location,
                                              const InspectOptions &options) {
        return C::inspect(loadFileBytes(location), options);
    }
};

// The concept only tests that calls compile, whereas taking an address needs the exact parameter
// list. A codec whose parameters merely convert, or that adds a defaulted one, passes the concept
// and fails to compile here.
template <SpreadsheetCodec C>
Codec Codec::of() noexcept {
    Codec codec{};
    codec.format = &C::format;
    codec.recognizes = &C::recognizes;
    codec.read = &C::read;
    codec.write = &C::write;
    // The return type is part of the test: a `readFile` with another result type counts as absent,
    // and the default is chosen without a message.
    if constexpr (requires(const std::filesystem::path &l, const ReadOptions &o) {
                      { C::readFile(l, o) } -> std::same_as<ReadResult>;
                  })
        codec.readFile = &C::readFile;
    else
        codec.readFile = &defaultReadFile<C>;
    codec.inspect = &C::inspect;
    // Decided apart from `readFile`, so a codec may supply either, both or neither.
    if constexpr (requires(const std::filesystem::path &l, const InspectOptions &o) {
                      { C::inspectFile(l, o) } -> std::same_as<WorkbookSummary>;
                  })
        codec.inspectFile = &C::inspectFile;
    else
        codec.inspectFile = &defaultInspectFile<C>;
    codec.streamingReader = &C::streamingReader;
    codec.streamingReaderForData = &C::streamingReaderForData;
    codec.streamingSink = &C::streamingSink;
    return codec;
}

} // namespace zedaridev
