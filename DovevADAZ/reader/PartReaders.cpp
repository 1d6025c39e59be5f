/*
 * Provides the table of functions through which a workbook read reaches its part readers; some are
 * implemented here, the others come from the included headers. The readers here run a SAX parser
 * over one part and either return its result or store it in the WorkbookRead. prepareForSheets
 * combines what readSharedStrings and readStyles left there, so it has to run after them and
 * before the sheets are read. Failures in the document property parts are absorbed, apart from
 * cancellation, while the other readers here let exceptions through.
 */
#include "DovevADAZ/reader/CommentParts.h"
#include "DovevADAZ/reader/DocumentPropertiesParsers.h"
#include "DovevADAZ/reader/DrawingContents.h"
#include "DovevADAZ/reader/DynamicArrayMetadata.h"
#include "DovevADAZ/reader/PivotPartReaders.h"
#include "DovevADAZ/reader/SharedStringsParser.h"
#include "DovevADAZ/reader/SheetExtensions.h"
#include "DovevADAZ/reader/StylesParser.h"
#include "DovevADAZ/reader/ThemeParser.h"
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/reader/WorksheetReader.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

namespace dovevadaz {

namespace {

void readSharedStrings(WorkbookRead &read, const std::string &path) {
    // Shared ownership keeps the parser alive after this call, because prepareForSheets asks it
    // for the phonetic guides once the fonts are known.
    auto parser = std::make_shared<SharedStringsParser>();
    zedaridev::ZipEntryStream stream = read.archive->openStream(path);
    zedaridev::SAXDriver::parseStream(stream, path, *parser);
    // The strings are taken before the pointer is moved away on the next line; the reverse order
    // would dereference null.
    read.sharedStrings = parser->strings();
    read.sharedStringsReader = std::move(parser);
}

void readStyles(WorkbookRead &read, const std::optional<std::string> &path) {
    // The parser is created even without a styles part, so read.styles is set either way and the
    // workbook receives the parser's initial tables.
    auto styles = std::make_shared<StylesParser>();
    if (path) {
        // Streamed: a part of millions of cell formats is hundreds of megabytes inflated.
        zedaridev::ZipEntryStream stream = read.archive->openStream(*path);
        zedaridev::SAXDriver::parseStream(stream, *path, *styles);
    }
    // Runs once the whole part has been parsed and before any table is handed to the workbook.
    styles->assignNamedStyleNames();

    zedaridev::Workbook &workbook = read.workbook;
    workbook.indexedColors.write() = styles->indexedColors();
    workbook.differentialStyles.write() = styles->dxfs();
    zedaridev::PreservationStore &store = workbook.preserved.write();
    store.styleFragments = styles->fragments();
    // Without a part, the preserved style tables and the named styles stay as the workbook already
    // has them. An empty list of named styles does not replace the existing ones either.
    if (path) {
        store.styleTables = styles->styleTables();
        if (!styles->namedStyles().empty())
            workbook.namedStyles.write() = styles->namedStyles();
    }
    // Moved last, since every step above still reads through this pointer.
    read.styles = std::move(styles);
}

// There is no catch here, so malformed XML reaches the caller as the driver's exception.
std::optional<zedaridev::Theme> readTheme(const zedaridev::ByteBuffer &bytes,
                                          const std::string &path) {
    ThemeParser parser;
    zedaridev::SAXDriver::parseData(bytes.span(), path, parser);
    return parser.theme();
}

void prepareForSheets(WorkbookRead &read) {
    // The workers only read the styles reader, so every lookup is filled now.
    if (read.styles)
        read.styles->prepareLookups();
    // Guides refer to fonts by index into the styles' font list, so they are resolved here and not
    // while the strings are read. Without styles the span is empty, and
    // PhoneticCollector::phoneticText gives no font for an index outside its list.
    if (read.sharedStringsReader)
        read.sharedStringPhonetics = read.sharedStringsReader->phonetics(
            read.styles ? std::span<const zedaridev::Font>(read.styles->fonts())
                        : std::span<const zedaridev::Font>());
}

/// Runs `parser` over a properties part. These parts are never essential: a failure keeps what
/// the parser stored before it.
void parseOptionalPart(const zedaridev::ByteBuffer *bytes, const std::string &path,
                       zedaridev::SAXHandler &parser) {
    // A null pointer stands for an absent part: the parser stays as constructed and the caller
    // returns its initial values.
    if (!bytes)
        return;
    try {
        zedaridev::SAXDriver::parseData(bytes->span(), path, parser);
    } catch (const zedaridev::OperationCancelled &) {
        // Cancellation has to be caught ahead of the catch-all and passed on; otherwise a
        // cancelled read would continue as if only this part had failed.
        throw;
    } catch (...) {
    }
}

zedaridev::DocumentProperties readCoreProperties(const zedaridev::ByteBuffer *bytes,
                                                 const std::string &path) {
    CorePropertiesParser parser;
    parseOptionalPart(bytes, path, parser);
    return parser.properties();
}

ApplicationProperties readApplicationProperties(const zedaridev::ByteBuffer *bytes,
                                                const std::string &path) {
    AppPropertiesParser parser;
    parseOptionalPart(bytes, path, parser);
    // Both values are taken even after a failed parse, so either may still be what the parser
    // started with.
    return {parser.application(), parser.version()};
}

zedaridev::CustomDocumentProperties readCustomProperties(const zedaridev::ByteBuffer *bytes,
                                                         const std::string &path) {
    CustomPropertiesParser parser;
    parseOptionalPart(bytes, path, parser);
    return parser.properties();
}

} // namespace

const PartReaders &PartReaders::standard() {
    // The table is built once, on the first call, and the language makes that initialisation
    // thread-safe. The returned reference stays valid for later calls, and being const the table
    // cannot be altered through it.
    static const PartReaders readers = [] {
        PartReaders standard;
        standard.sharedStrings = &readSharedStrings;
        standard.styles = &readStyles;
        standard.theme = &readTheme;
        standard.pivotCaches = &readPivotCaches;
        standard.prepareSheets = &prepareForSheets;
        standard.persons = &readPersons;
        standard.worksheet = &readWorksheet;
        standard.sheetAttachments.notes = &readSheetNotes;
        standard.sheetAttachments.threadedComments = &readSheetThreadedComments;
        standard.sheetAttachments.pivotTables = &readSheetPivotTables;
        standard.sheetAttachments.drawing = &readSheetDrawing;
        standard.cellMetadata = &DynamicArrayMetadata::readCellMetadata;
        standard.sheetAttachments.extensionList = &attachSheetExtensions;
        standard.coreProperties = &readCoreProperties;
        standard.applicationProperties = &readApplicationProperties;
        standard.customProperties = &readCustomProperties;
        return standard;
    }();
    return readers;
}

} // namespace dovevadaz
