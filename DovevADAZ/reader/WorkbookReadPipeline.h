#pragma once

#include "DovevADAZ/reader/SheetReadContext.h"
#include "DovevADAZ/reader/WorkbookXMLParser.h"
#include "ZedarIdev/codec/ConversionWarning.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/preservation/Relationship.h"
#include "ZedarIdev/styles/Theme.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/workbook/CustomDocumentProperties.h"
#include "ZedarIdev/workbook/DocumentProperties.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zedaridev {
class ZipArchive;
}

namespace dovevadaz {

class SharedStringsParser;
class StylesParser;

/// The state of one run of the workbook read pipeline, handed to the part readers it calls.
/// Local to the run: nothing of it survives but the workbook and the warnings.
struct WorkbookRead {
    explicit WorkbookRead(const zedaridev::ReadOptions &readOptions)
        : options(readOptions) {}

    const zedaridev::ReadOptions &options;
    std::shared_ptr<const zedaridev::ZipArchive> archive;
    zedaridev::Workbook workbook;
    /// Part names the model took over; every other entry is kept whole.
    std::set<std::string> consumed;
    /// The read's warnings, in the order they arose.
    std::vector<zedaridev::ConversionWarning> warnings;

    /// Content types: lower-cased extension to type, part name to type.
    std::map<std::string, std::string> contentTypeDefaults;
    std::map<std::string, std::string> contentTypeOverrides;
    std::vector<zedaridev::Relationship> packageRelationships;
    std::vector<zedaridev::Relationship> workbookRelationships;
    std::string workbookPath;
    /// The workbook part's directory, the base of its relationships' targets.
    std::string workbookDirectory;
    bool macroEnabled = false;
    WorkbookXMLParser workbookPart;

    /// Filled by the shared strings reader, in index order, and (before the sheets are read)
    /// their phonetic runs at the same indexes.
    std::vector<zedaridev::CellValue> sharedStrings;
    std::vector<std::optional<zedaridev::PhoneticText>> sharedStringPhonetics;
    /// The shared strings reader, kept for the phonetic runs, which need the styles' fonts.
    std::shared_ptr<SharedStringsParser> sharedStringsReader;
    /// Made by the styles reader; it lives until the sheets are read.
    std::shared_ptr<StylesParser> styles;
    /// Pivot caches by cache id, and the threaded-comment persons (id to name).
    std::map<std::int64_t, zedaridev::PivotCache> pivotCaches;
    std::map<std::string, std::string> persons;

    /// The relationship target resolved against the workbook part's directory.
    std::string workbookTarget(const zedaridev::Relationship &relationship) const;
};

/// The application and version the extended properties part names.
struct ApplicationProperties {
    std::optional<std::string> application;
    std::optional<std::string> version;
};

/// The part readers the pipeline calls, one seam per kind of part. A reader that is not set
/// behaves as a package without that part: its step does nothing and the part, not consumed,
/// is kept whole with the other unread parts.
struct PartReaders {
    /// Shared strings: parses the part at `path` (streamed) into `read.sharedStrings`; called
    /// only when the part exists. A failure is fatal.
    void (*sharedStrings)(WorkbookRead &read, const std::string &path) = nullptr;
    /// Styles: makes `read.styles`, parses the part when `path` is given (a failure is fatal),
    /// names the named styles, then fills the workbook's indexed colours, differential and
    /// named styles and the store's style fragments and tables.
    void (*styles)(WorkbookRead &read, const std::optional<std::string> &path) = nullptr;
    /// Theme: the theme the part's bytes describe, or none; a parse failure is fatal.
    std::optional<zedaridev::Theme> (*theme)(const zedaridev::ByteBuffer &bytes,
                                             const std::string &path) = nullptr;
    /// Pivot cache definitions of the workbook part's entries into `read.pivotCaches`.
    void (*pivotCaches)(WorkbookRead &read) = nullptr;
    /// Fills the styles reader's lookups for the sheet workers and the shared strings'
    /// phonetic runs.
    void (*prepareSheets)(WorkbookRead &read) = nullptr;
    /// Threaded-comment persons into `read.persons` and the store.
    void (*persons)(WorkbookRead &read) = nullptr;
    /// Worksheets: everything of a sheet entry after its part was found.
    SheetReadContext::WorksheetReader worksheet = nullptr;
    /// What the worksheet reader attaches to a sheet after its tables.
    SheetReadContext::AttachmentReaders sheetAttachments;
    /// Cell metadata, after the sheets are in the workbook.
    void (*cellMetadata)(WorkbookRead &read) = nullptr;
    /// The three document properties parts: bytes in (null when the part could not be read),
    /// what could be read out; they never throw.
    zedaridev::DocumentProperties (*coreProperties)(const zedaridev::ByteBuffer *bytes,
                                                    const std::string &path) = nullptr;
    ApplicationProperties (*applicationProperties)(const zedaridev::ByteBuffer *bytes,
                                                   const std::string &path) = nullptr;
    zedaridev::CustomDocumentProperties (*customProperties)(const zedaridev::ByteBuffer *bytes,
                                                            const std::string &path) = nullptr;

    /// The readers this library has: shared strings, styles, theme, worksheets with their
    /// tables, pivot tables, notes, threaded comments and drawings, the persons of threaded
    /// comments, pivot caches, cell metadata, and the three document properties parts.
    static const PartReaders &standard();
};

/// What a read of a package produced.
struct WorkbookReadOutcome {
    zedaridev::Workbook workbook;
    std::vector<zedaridev::ConversionWarning> warnings;
};

/// Reads an XLSX or XLSM package into a workbook. Fatal failures throw `SheetError`, ZIP errors
/// or a cancellation; optional parts that cannot be read are skipped (some with a warning).
/// Everything the model does not take over is kept, still compressed, in the workbook's
/// preservation store when `options.preservesUnknownParts` is set.
WorkbookReadOutcome readWorkbookPackage(const zedaridev::ByteBuffer &bytes,
                                        const zedaridev::ReadOptions &options,
                                        const PartReaders &readers = PartReaders::standard());

/// The workbook relationships a writer carries: all but those of the parts it writes itself
/// (worksheets, shared strings, styles, calculation chain, pivot cache definitions).
std::vector<zedaridev::Relationship>
workbookRelationshipsKept(const std::vector<zedaridev::Relationship> &relationships);
/// The package relationships a writer carries: all but the office document and the three
/// document properties parts.
std::vector<zedaridev::Relationship>
packageRelationshipsKept(const std::vector<zedaridev::Relationship> &relationships);

} // namespace dovevadaz
