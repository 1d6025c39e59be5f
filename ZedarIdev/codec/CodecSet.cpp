/*
 * Routes every read, inspection, write and conversion to the codec registered for its format.
 * Input given without a format is probed first, while output takes its format from the argument,
 * the file extension or a fallback. The path-based reads load a plain file and join the byte-based
 * ones; the streaming calls only choose the codec and hand it the path or bytes. Files are saved
 * through an `AtomicFileTarget` that is filled and then committed, or discarded on failure. The
 * asynchronous calls run the same synchronous methods on another thread, with a copy of the
 * registry and the caller's cancellation bound to it.
 */
#include "ZedarIdev/codec/CodecSet.h"

#include "ZedarIdev/codec/FormatProbe.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/DataByteSource.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/zip/FileZipOutput.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <utility>

namespace zedaridev {

namespace {

// The enumerator's value is the index into `m_table`, so the table needs a place for every
// enumerator, counted from 0.
std::size_t slot(SheetFormat format) noexcept {
    return static_cast<std::size_t>(format);
}

// The extension arrives with its leading dot, which is cut before the lookup: `book.ods` gives
// `.ods`, then `ods`.
std::optional<SheetFormat> formatOfExtension(const std::filesystem::path &location) {
    std::string extension = location.extension().string();
    // `substr(1)` on an empty text would throw `std::out_of_range`. Names such as `book` and
    // `.profile` have no extension and end here.
    if (extension.empty())
        return std::nullopt;
    return sheetFormatFromFileExtension(std::string_view(extension).substr(1));
}

std::string fileNameOf(const std::filesystem::path &location) {
    return location.filename().string();
}

/// The format of bytes given without one: a package by its entries (an encrypted one is
/// refused), else whatever the content and the file name say.
SheetFormat detectFormat(const ByteBuffer &bytes, const ZipLimits &limits,
                         const std::optional<std::string> &filename) {
    std::exception_ptr refusal;
    if (Zip::looksLikeZip(bytes.span())) {
        // Optional, so that the archive can outlive the `try` block and stay empty when its
        // construction throws.
        std::optional<ZipArchive> archive;
        try {
            // Only a `SheetError` is held back for later; any other exception, such as a failed
            // allocation, leaves at once.
            archive.emplace(bytes, limits);
        } catch (const SheetError &) {
            // A package refused under these limits may still be named by the probe below,
            // which opens it with the default limits; the codec's own read applies these.
            refusal = std::current_exception();
        }
        if (archive) {
            // An archive is tested for a refusal only once its format is known; one that matches
            // no format falls through to the general probe.
            if (std::optional<SheetFormat> format = FormatProbe::formatOfArchive(*archive)) {
                if (std::optional<UnopenableInput> reason =
                        unopenableInput::detectInArchive(*archive))
                    throw SheetError::unopenable(*reason);
                return *format;
            }
        }
    }
    // A view into `filename`, which outlives the probe, so the text is not copied.
    std::optional<std::string_view> name;
    if (filename)
        name = *filename;
    // Reached by bytes that are no ZIP package, by packages the constructor refused and by
    // packages whose entries match no format.
    if (std::optional<SheetFormat> format = FormatProbe::detectFormat(bytes, name))
        return *format;
    // A package that no probe can open is refused for its fault (a part over the limits, a
    // damaged directory), not as an unknown format.
    if (refusal)
        std::rethrow_exception(refusal);
    throw SheetError::unrecognizedFormat();
}

/// The bytes-based entry points (`read`, `inspect`) share every step but the codec call.
template <typename Options, typename Call>
auto readLike(const CodecSet &registry, const ByteBuffer &bytes, std::optional<SheetFormat> format,
              const Options &options, Call call) {
    // Cancellation is checked before the work and again once the codec has returned, so a stop
    // during the last steps of a codec still ends the call instead of handing out its result.
    OperationCancellation::check();
    // Applies to a given format as well: naming one does not carry unopenable input through to a
    // codec.
    if (std::optional<UnopenableInput> reason = unopenableInput::detect(bytes.span()))
        throw SheetError::unopenable(*reason);
    // An empty .xlsx was taken for CSV text and refused for a missing CSV codec.
    if (!format && bytes.size() == 0 && FormatProbe::isEmptyFileRefused(options.filename))
        throw SheetError::corruptedContainer(std::string(FormatProbe::emptyFileText));
    // A given format wins without a look at the content; detection runs only when there is none.
    // Either way `codecFor` throws if the set has no codec for the outcome.
    const SheetFormat resolved =
        format ? *format : detectFormat(bytes, options.limits, options.filename);
    const Codec &codec = registry.codecFor(resolved);
    auto result = call(codec);
    OperationCancellation::check();
    return result;
}

/// `readFile` and `inspectFile`: a Numbers bundle goes to its codec's file entry, any other
/// directory is refused, a file is loaded and handed to the bytes entry point.
template <typename Options, typename BundleCall, typename BytesCall>
auto readFileLike(const CodecSet &registry, const std::filesystem::path &location,
                  std::optional<SheetFormat> format, const Options &options, BundleCall bundleCall,
                  BytesCall bytesCall) {
    // The caller's options stay as they are. The copy gains the last component of the path as its
    // file name, which detection can use, unless the caller has set a name already.
    Options copied = options;
    if (!copied.filename)
        copied.filename = fileNameOf(location);
    if (NumbersBundle::isDirectory(location)) {
        // A bundle asked for as another format, say `xlsx`, is refused rather than read as
        // Numbers.
        if (NumbersBundle::isBundle(location) && (!format || *format == SheetFormat::numbers)) {
            // This branch does not pass through `readLike`, so it makes the closing cancellation
            // check itself.
            auto result = bundleCall(registry.codecFor(SheetFormat::numbers), location, copied);
            OperationCancellation::check();
            return result;
        }
        throw SheetError::unrecognizedFormat();
    }
    // The format is passed on as given, possibly empty; the bytes entry point resolves it and
    // makes the cancellation checks.
    return bytesCall(loadFileBytes(location), format, copied);
}

/// The format of a streamed input: probed when none is given (refusing what can never be
/// opened), else the given one once compound files are ruled out.
SheetFormat streamedFormat(const std::shared_ptr<const ByteSource> &source,
                           std::optional<SheetFormat> format,
                           const std::optional<std::string> &filename, const ZipLimits &limits) {
    // With a format given no probe runs, so unopenable input has to be looked for separately. The
    // probe further down reports it through its own kind.
    if (format) {
        if (std::optional<UnopenableInput> reason = unopenableInput::detectInSource(*source))
            throw SheetError::unopenable(*reason);
        return *format;
    }
    std::optional<std::string_view> name;
    if (filename)
        name = *filename;
    // As for a whole read: an empty .xlsx is an empty file, not empty CSV text.
    if (source->count() == 0 && FormatProbe::isEmptyFileRefused(name))
        throw SheetError::corruptedContainer(std::string(FormatProbe::emptyFileText));
    const FormatProbe probe = FormatProbe::probe(source, name, limits);
    // `reason()` and `format()` are dereferenced untested, so the probe has to fill the one that
    // belongs to its kind. With no default case, a compiler can point out a kind added later.
    switch (probe.kind()) {
    case FormatProbe::Kind::unrecognized:
        break;
    case FormatProbe::Kind::unopenable:
        throw SheetError::unopenable(*probe.reason());
    case FormatProbe::Kind::spreadsheet:
        return *probe.format();
    }
    throw SheetError::unrecognizedFormat();
}

// Each loss found by `openDocumentOnlyWarnings` is reported with this kind and subject; only the
// sentence differs.
ConversionWarning openDocumentOnlyWarning(std::string message) {
    ConversionWarning warning;
    warning.kind = ConversionWarning::Kind::dropped;
    warning.subject = ConversionWarning::Subject::other;
    warning.message = std::move(message);
    return warning;
}

/// `storeAtomically` with the file it replaces as `replaced` says, or (null) as the target
/// finds it when it is made.
std::optional<AtomicFileTarget::Replaced>
storeReplacing(const FolderHandle &folder, const std::filesystem::path &location,
               const ByteBuffer &bytes, const AtomicFileTarget::FileCheck &unchanged,
               const std::optional<AtomicFileTarget::Replaced> *replaced) {
    AtomicFileTarget target(folder, location);
    // Pointer and optional say different things here: a null pointer keeps what the target found
    // for itself, while a pointer to an empty optional overrides that finding with none.
    if (replaced)
        target.setReplaced(*replaced);
    try {
        // Written through the file the target created, never reopened by its name.
        FileZipOutput output(target);
        output.write(bytes.span());
        // Closed before the commit, so that a failure while finishing the output is thrown with
        // the target still uncommitted and the handlers below discard it.
        output.close();
        target.commit(unchanged);
        return target.committed();
    } catch (const SheetError &error) {
        // Discarding comes before any rewording, so an exception raised while the strings are
        // built cannot skip it.
        target.discardQuietly();
        // An entry left at a hidden name is told by that name, which the user needs.
        if (error.kind() != SheetError::Kind::ioFailure
            || (error.fileFault()
                && error.fileFault()->step == SheetError::FileFault::Step::keptAside))
            throw;
        // A full disk was reported against the hidden temporary file, a name the user never
        // chose; the sentence names the file being saved.
        const std::string temporary = target.url().filename().string();
        const std::string shown = location.filename().string();
        // Replaces every occurrence of the temporary name. The search resumes behind the inserted
        // text, so a shown name that contains the temporary one cannot loop forever: with
        // `book.xlsx` inserted at 12, it goes on at 21.
        std::string detail = error.detail();
        for (std::size_t at = detail.find(temporary); at != std::string::npos;
             at = detail.find(temporary, at + shown.size()))
            detail.replace(at, temporary.size(), shown);
        // Without file details only the sentence has to be rebuilt; with them, the step and the
        // other details must survive into the new error.
        const SheetError::FileFault *fault = error.fileFault();
        if (!fault)
            throw SheetError::ioFailure(std::move(detail));
        // The fault belongs to the caught error and is read-only, so the new name goes into a
        // copy.
        SheetError::FileFault named = *fault;
        // A fault that names some other file keeps that name.
        if (named.file == temporary)
            named.file = shown;
        throw SheetError::ioFailure(std::move(detail), std::move(named));
    } catch (...) {
        // Failures that are no `SheetError` clear the target too, but keep their own type and
        // text.
        target.discardQuietly();
        throw;
    }
}

} // namespace

// For a bare name such as `book.xlsx` the parent path is empty, and `FolderHandle::open` receives
// it like that.
std::optional<AtomicFileTarget::Replaced> storeAtomically(const std::filesystem::path &location,
                                                          const ByteBuffer &bytes) {
    return storeAtomically(FolderHandle::open(location.parent_path()), location, bytes);
}

// Passes a null pointer, meaning that the caller says nothing about the file being replaced. That
// differs from giving the next overload an empty optional, which states that there is none.
std::optional<AtomicFileTarget::Replaced>
storeAtomically(const FolderHandle &folder, const std::filesystem::path &location,
                const ByteBuffer &bytes, const AtomicFileTarget::FileCheck &unchanged) {
    return storeReplacing(folder, location, bytes, unchanged, nullptr);
}

std::optional<AtomicFileTarget::Replaced>
storeAtomically(const FolderHandle &folder, const std::filesystem::path &location,
                const ByteBuffer &bytes, const AtomicFileTarget::FileCheck &unchanged,
                std::optional<AtomicFileTarget::Replaced> replaced) {
    // `replaced` is this call's own copy, so its address stays valid until the store has returned.
    return storeReplacing(folder, location, bytes, unchanged, &replaced);
}

// The elements of an initialiser list are contiguous, so they can be viewed as a span and one
// constructor does the work.
CodecSet::CodecSet(std::initializer_list<Codec> codecs)
    : CodecSet(std::span<const Codec>(codecs.begin(), codecs.size())) {}

// The last codec of a format wins, while `m_formats` keeps the place of the first. Given an xlsx
// codec, a CSV codec and a second xlsx codec, the formats are xlsx, CSV, and the second xlsx codec
// serves the first of them.
CodecSet::CodecSet(std::span<const Codec> codecs) {
    for (const Codec &codec : codecs) {
        const SheetFormat format = codec.format();
        // Tested before the assignment, because afterwards the slot is always filled and no format
        // would ever be listed.
        if (!m_table[slot(format)])
            m_formats.push_back(format);
        m_table[slot(format)] = codec;
    }
}

bool CodecSet::supports(SheetFormat format) const noexcept {
    return m_table[slot(format)].has_value();
}

// The reference points into this set's own table, so it must not be used after the set is gone. A
// format without a codec throws instead of giving a null result.
const Codec &CodecSet::codecFor(SheetFormat format) const {
    const std::optional<Codec> &codec = m_table[slot(format)];
    if (!codec)
        throw SheetError::noCodec(format);
    return *codec;
}

// The lambda may capture by reference, since `readLike` calls it before returning.
ReadResult CodecSet::read(const ByteBuffer &bytes, std::optional<SheetFormat> format,
                          const ReadOptions &options) const {
    return readLike(*this, bytes, format, options,
                    [&](const Codec &codec) { return codec.read(bytes, options); });
}

WorkbookSummary CodecSet::inspect(const ByteBuffer &bytes, std::optional<SheetFormat> format,
                                  const InspectOptions &options) const {
    return readLike(*this, bytes, format, options,
                    [&](const Codec &codec) { return codec.inspect(bytes, options); });
}

// A bundle ends at the codec's `readFile`, a plain file at `read` with the copied options, so
// detection there also knows the file's name.
ReadResult CodecSet::readFile(const std::filesystem::path &location,
                              std::optional<SheetFormat> format, const ReadOptions &options) const {
    return readFileLike(
        *this, location, format, options,
        [](const Codec &codec, const std::filesystem::path &bundle, const ReadOptions &copied) {
            return codec.readFile(bundle, copied);
        },
        [this](const ByteBuffer &bytes, std::optional<SheetFormat> given,
               const ReadOptions &copied) { return read(bytes, given, copied); });
}

// Follows the same two routes as `readFile`, ending at the codec's `inspectFile` or at `inspect`,
// so both calls accept and refuse the same directories.
WorkbookSummary CodecSet::inspectFile(const std::filesystem::path &location,
                                      std::optional<SheetFormat> format,
                                      const InspectOptions &options) const {
    return readFileLike(
        *this, location, format, options,
        [](const Codec &codec, const std::filesystem::path &bundle, const InspectOptions &copied) {
            return codec.inspectFile(bundle, copied);
        },
        [this](const ByteBuffer &bytes, std::optional<SheetFormat> given,
               const InspectOptions &copied) { return inspect(bytes, given, copied); });
}

// The codec reports its own losses, and those that concern OpenDocument features are added behind
// them, so a codec need not report these itself.
WriteResult CodecSet::write(const Workbook &workbook, SheetFormat format,
                            const WriteOptions &options) const {
    OperationCancellation::check();
    const Codec &codec = codecFor(format);
    WriteResult result = codec.write(workbook, options);
    OperationCancellation::check();
    std::vector<ConversionWarning> extra = openDocumentOnlyWarnings(workbook, format);
    result.warnings.insert(result.warnings.end(), std::make_move_iterator(extra.begin()),
                           std::make_move_iterator(extra.end()));
    return result;
}

// The format comes from the argument, then the extension, then the format the workbook was read
// from, and last xlsx. A workbook read from ODS and saved as `report.csv` becomes CSV; saved as
// `report` it stays ODS.
WriteResult CodecSet::writeFile(const Workbook &workbook, const std::filesystem::path &location,
                                std::optional<SheetFormat> format,
                                const WriteOptions &options) const {
    SheetFormat resolved = SheetFormat::xlsx;
    if (format)
        resolved = *format;
    else if (std::optional<SheetFormat> byExtension = formatOfExtension(location))
        resolved = *byExtension;
    else if (workbook.sourceInfo)
        resolved = workbook.sourceInfo->format;
    WriteResult result = write(workbook, resolved, options);
    // The last chance to stop before the file system is touched: until here the output exists only
    // in memory, so a failed or stopped write leaves the file at `location` as it was.
    OperationCancellation::check();
    storeAtomically(location, result.data);
    return result;
}

// The source's format is detected, but the target's is the argument alone; the extension of
// `target` is not consulted. The target is stored only after both the read and the write have
// succeeded.
WriteResult CodecSet::convert(const std::filesystem::path &source,
                              const std::filesystem::path &target, SheetFormat format,
                              const ReadOptions &readOptions,
                              const WriteOptions &writeOptions) const {
    ReadResult read = readFile(source, std::nullopt, readOptions);
    WriteResult written = write(read.workbook, format, writeOptions);
    OperationCancellation::check();
    storeAtomically(target, written.data);
    // Bytes and suggestion come from the write, warnings from both halves, with those of the read
    // first.
    WriteResult result;
    result.data = std::move(written.data);
    result.warnings = std::move(read.warnings);
    result.warnings.insert(result.warnings.end(), std::make_move_iterator(written.warnings.begin()),
                           std::make_move_iterator(written.warnings.end()));
    result.suggestion = std::move(written.suggestion);
    return result;
}

StreamingReader CodecSet::streamingReader(const std::filesystem::path &location,
                                          std::optional<SheetFormat> format,
                                          const ZipLimits &limits,
                                          const CSVReadOptions &csv) const {
    // The same rule as for whole reads: only a Numbers bundle passes, and only with no format or
    // the Numbers format given. The codec receives the directory's path.
    if (NumbersBundle::isDirectory(location)) {
        if (!NumbersBundle::isBundle(location) || (format && *format != SheetFormat::numbers))
            throw SheetError::unrecognizedFormat();
        return codecFor(SheetFormat::numbers).streamingReader(location, limits, csv);
    }
    // This source serves the choice of format; the codec is handed the path instead and does its
    // own opening.
    const SheetFormat resolved = streamedFormat(std::make_shared<const FileByteSource>(location),
                                                format, fileNameOf(location), limits);
    return codecFor(resolved).streamingReader(location, limits, csv);
}

// Only the source type and the origin of the name differ from the path version. Without a name,
// detection has the content alone to go by.
StreamingReader CodecSet::streamingReaderForData(const ByteBuffer &bytes,
                                                 std::optional<SheetFormat> format,
                                                 const ZipLimits &limits, const CSVReadOptions &csv,
                                                 const std::optional<std::string> &filename) const {
    const SheetFormat resolved =
        streamedFormat(std::make_shared<const DataByteSource>(bytes), format, filename, limits);
    return codecFor(resolved).streamingReaderForData(bytes, limits, csv, filename);
}

// There is no workbook to ask for a source format, so without an argument or a known extension the
// default in `OpenedSink` stands.
CodecSet::OpenedSink CodecSet::openStreamingSink(const std::filesystem::path &location,
                                                 std::optional<SheetFormat> format,
                                                 const std::string &firstSheet, DateEpoch epoch,
                                                 const CSVWriteOptions &csv) const {
    OpenedSink opened;
    if (format)
        opened.format = *format;
    else if (std::optional<SheetFormat> byExtension = formatOfExtension(location))
        opened.format = *byExtension;
    // Looked up before the target is made, so an unsupported format throws while there is nothing
    // to discard.
    const Codec &codec = codecFor(opened.format);
    // Held on the heap, so the target keeps its address when `opened` is returned and its members
    // are moved into the writer; the sink was created with a reference to it.
    opened.target = std::make_unique<AtomicFileTarget>(location);
    try {
        opened.sink = codec.streamingSink(*opened.target, firstSheet, epoch, csv);
    } catch (...) {
        // The caller never receives the target when no sink could be made, so it has to be
        // discarded here.
        opened.target->discardQuietly();
        throw;
    }
    return opened;
}

// Sink and target are handed over together, so the writer owns both from here on.
StreamingWriter CodecSet::streamingWriter(const std::filesystem::path &location,
                                          std::optional<SheetFormat> format,
                                          const std::string &firstSheet, DateEpoch epoch,
                                          const CSVWriteOptions &csv) const {
    OpenedSink opened = openStreamingSink(location, format, firstSheet, epoch, csv);
    return StreamingWriter(std::move(opened.sink), opened.format, std::move(opened.target));
}

// The writer is a local of this call, so nothing may refer to it once the result has been
// returned.
StreamingWriteResult CodecSet::withStreamingWriter(const std::filesystem::path &location,
                                                   std::optional<SheetFormat> format,
                                                   const std::string &firstSheet, DateEpoch epoch,
                                                   const CSVWriteOptions &csv,
                                                   const StreamingWriter::Body &body) const {
    StreamingWriter writer = streamingWriter(location, format, firstSheet, epoch, csv);
    return writer.runManaged(body);
}

// Lists what the workbook holds that the chosen format would lose and OpenDocument keeps. ODS
// therefore gives an empty list.
std::vector<ConversionWarning> CodecSet::openDocumentOnlyWarnings(const Workbook &workbook,
                                                                  SheetFormat format) {
    std::vector<ConversionWarning> warnings;
    if (format == SheetFormat::ods)
        return warnings;

    const CalculationSettings &standard = CalculationSettings::standard();
    // Works on a copy in which the settings the format can store are reset to the standard ones.
    // `describeChanges` then finds no difference in them and reports only what is really lost. For
    // CSV nothing is reset, so a changed iteration setting counts as a loss there but not for
    // xlsx.
    CalculationSettings compared = workbook.calculationSettings;
    if (format == SheetFormat::xlsx || format == SheetFormat::xlsm) {
        // A workbook package stores these itself.
        compared.precisionAsShown = standard.precisionAsShown;
        compared.iterationEnabled = standard.iterationEnabled;
        compared.iterationSteps = standard.iterationSteps;
        compared.iterationMaximumDifference = standard.iterationMaximumDifference;
    }
    for (const std::string &phrase : compared.describeChanges(standard))
        warnings.push_back(openDocumentOnlyWarning("a calculation setting is dropped \u2014 "
                                                   + phrase
                                                   + "; only OpenDocument keeps it in the file"));

    if (const std::size_t labels = workbook.labelRanges.read().size(); labels > 0)
        warnings.push_back(openDocumentOnlyWarning(
            std::to_string(labels)
            + " label range(s) \u2014 headings usable in formulas is dropped: only OpenDocument "
              "has it"));
    if (workbook.consolidation)
        warnings.push_back(openDocumentOnlyWarning(
            "the stored consolidation definition is dropped: only OpenDocument has it"));

    // Added up over all tables of all sheets to give a single warning: two entries in one table
    // and three in another are reported as 5 cells.
    std::size_t tracedCells = 0;
    for (const Sheet &sheet : workbook.sheets)
        for (const Table &table : sheet.tables.read())
            tracedCells += table.detective().size();
    if (tracedCells > 0)
        warnings.push_back(openDocumentOnlyWarning(
            std::to_string(tracedCells)
            + " cell(s) with tracing arrows is dropped: only OpenDocument has it"));
    return warnings;
}

// Runs `operation` on another thread with a copy of the registry, so this set may be destroyed
// before the work ends. What the operation throws is kept in the future and comes out of `get()`.
template <typename Operation>
auto CodecSet::runAsync(std::stop_token token, Operation operation) const
    -> std::future<decltype(operation(*this))> {
    using Result = decltype(operation(*this));
    // Taken on the calling thread; asked for inside the lambda, it would be the new thread's
    // context.
    OperationCancellation::Context caller = OperationCancellation::current();
    // A call that is already stopped starts no thread. Its future is ready at once and holds the
    // `OperationCancelled`, so the caller meets a stop in `get()` whether it came early or late.
    if (token.stop_requested() || caller.token.stop_requested()) {
        std::promise<Result> refused;
        refused.set_exception(std::make_exception_ptr(OperationCancelled()));
        return refused.get_future();
    }
    // `std::launch::async` rules out deferred execution, which would do the work only inside
    // `get()`. A future from `std::async` waits in its destructor, so dropping it blocks until the
    // work is over. The lambda is `mutable` because it moves its captured tokens out, which is
    // sound as it runs once.
    return std::async(std::launch::async, [registry = *this, caller = std::move(caller),
                                           token = std::move(token),
                                           operation = std::move(operation)]() mutable {
        // The work belongs to the calling task too: a stop of either token ends it.
        const OperationCancellation::Binding callerTask(std::move(caller));
        // Runs while `callerTask` is alive, so the caller's context stays bound for the whole
        // operation.
        return OperationCancellation::run(std::move(token),
                                          [&]() -> Result { return operation(registry); });
    });
}

// The arguments are taken by value and moved into the task, so it never refers to variables of the
// caller, which may be gone while it runs.
std::future<ReadResult> CodecSet::readAsync(ByteBuffer bytes, std::optional<SheetFormat> format,
                                            ReadOptions options, std::stop_token token) const {
    return runAsync(std::move(token), [bytes = std::move(bytes), format,
                                       options = std::move(options)](const CodecSet &registry) {
        return registry.read(bytes, format, options);
    });
}

// The file is opened on the task's thread, so a missing file is reported by `get()`, not by this
// call.
std::future<ReadResult> CodecSet::readFileAsync(std::filesystem::path location,
                                                std::optional<SheetFormat> format,
                                                ReadOptions options, std::stop_token token) const {
    return runAsync(std::move(token), [location = std::move(location), format,
                                       options = std::move(options)](const CodecSet &registry) {
        return registry.readFile(location, format, options);
    });
}

// Detection as well as the codec's inspection happen inside the task; nothing is examined here.
std::future<WorkbookSummary> CodecSet::inspectAsync(ByteBuffer bytes,
                                                    std::optional<SheetFormat> format,
                                                    InspectOptions options,
                                                    std::stop_token token) const {
    return runAsync(std::move(token), [bytes = std::move(bytes), format,
                                       options = std::move(options)](const CodecSet &registry) {
        return registry.inspect(bytes, format, options);
    });
}

// The path is owned by the task, and a relative one is resolved when the task opens it, not when
// this call is made.
std::future<WorkbookSummary> CodecSet::inspectFileAsync(std::filesystem::path location,
                                                        std::optional<SheetFormat> format,
                                                        InspectOptions options,
                                                        std::stop_token token) const {
    return runAsync(std::move(token), [location = std::move(location), format,
                                       options = std::move(options)](const CodecSet &registry) {
        return registry.inspectFile(location, format, options);
    });
}

// The task writes its own workbook, so later changes to the caller's do not reach it. A caller
// that no longer needs the workbook can move it in and spare the copy.
std::future<WriteResult> CodecSet::writeAsync(Workbook workbook, SheetFormat format,
                                              WriteOptions options, std::stop_token token) const {
    return runAsync(std::move(token), [workbook = std::move(workbook), format,
                                       options = std::move(options)](const CodecSet &registry) {
        return registry.write(workbook, format, options);
    });
}

// The store is part of the task, so the file is in place only once the future is ready without an
// exception.
std::future<WriteResult> CodecSet::writeFileAsync(Workbook workbook, std::filesystem::path location,
                                                  std::optional<SheetFormat> format,
                                                  WriteOptions options,
                                                  std::stop_token token) const {
    return runAsync(std::move(token),
                    [workbook = std::move(workbook), location = std::move(location), format,
                     options = std::move(options)](const CodecSet &registry) {
                        return registry.writeFile(workbook, location, format, options);
                    });
}

// Reading, writing and storing form one task under one pair of tokens, so a stop noticed at any
// check before the store leaves the target untouched.
std::future<WriteResult> CodecSet::convertAsync(std::filesystem::path source,
                                                std::filesystem::path target, SheetFormat format,
                                                ReadOptions readOptions, WriteOptions writeOptions,
                                                std::stop_token token) const {
    return runAsync(std::move(token),
                    [source = std::move(source), target = std::move(target), format,
                     readOptions = std::move(readOptions),
                     writeOptions = std::move(writeOptions)](const CodecSet &registry) {
                        return registry.convert(source, target, format, readOptions, writeOptions);
                    });
}

} // namespace zedaridev
