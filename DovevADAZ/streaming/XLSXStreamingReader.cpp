/*
 * Opens an XLSX package and turns its worksheets into streams of rows. Construction finds the
 * workbook part, loads shared strings and styles into one Tables object and maps sheet names to
 * part paths. After that, forEachRow and rowWalk look up a path, open a fresh entry stream and
 * feed it piece by piece to a StreamingSheetParser that reads those tables. The first pushes rows
 * to a callback and finishes before it returns; the second hands stream and parser to a walk that
 * the caller advances, so that walk has to hold the tables itself.
 */
#include "DovevADAZ/streaming/XLSXStreamingReader.h"

#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "DovevADAZ/reader/SharedStringsParser.h"
#include "DovevADAZ/reader/StylesParser.h"
#include "DovevADAZ/reader/WorkbookXMLParser.h"
#include "DovevADAZ/streaming/StreamingSheetParser.h"
#include "ZedarIdev/codec/FormatProbe.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/streaming/PieceFedRowWalk.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

#include <atomic>
#include <utility>

namespace dovevadaz {

using zedaridev::Relationship;
using zedaridev::SheetError;
using zedaridev::ZipArchive;
using zedaridev::ZipEntryStream;

namespace {

/// Written by every completed push walk; nothing depends on it, so relaxed order suffices and
/// walks on several threads do not race.
std::atomic<std::size_t> carryOverBytes{0};

/// Attaches a driver to a handler for one scope.
class DriverAttachment {
public:
    DriverAttachment(zedaridev::SAXHandler &handler, zedaridev::SAXDriver &driver) noexcept
        : m_handler(handler) {
        m_handler.setDriver(&driver);
    }
    // A copy would clear the handler's driver when it was destroyed, while the first attachment
    // still relied on it.
    DriverAttachment(const DriverAttachment &) = delete;
    DriverAttachment &operator=(const DriverAttachment &) = delete;
    // Runs on every way out of the scope, exceptions included. The parser belongs to the caller
    // and can outlive the driver, so it must not keep a pointer to a destroyed local.
    ~DriverAttachment() { m_handler.setDriver(nullptr); }

private:
    zedaridev::SAXHandler &m_handler;
};

} // namespace

/// What every walk reads besides its sheet's part; fixed once the reader is prepared.
struct XLSXStreamingReader::Tables {
    explicit Tables(ZipArchive archive)
        : zip(std::move(archive)) {}

    ZipArchive zip;
    std::vector<zedaridev::CellValue> sst;
    StylesParser styles;
    zedaridev::DateEpoch epoch = zedaridev::DateEpoch::system1900();
};

std::shared_ptr<XLSXStreamingReader>
XLSXStreamingReader::open(const std::filesystem::path &location,
                          const zedaridev::ZipLimits &limits) {
    auto source = std::make_shared<const zedaridev::FileByteSource>(location);
    // Tested before the ZipArchive is built, so a recognised input gives this error and not one
    // from the ZIP layer.
    if (const std::optional<zedaridev::UnopenableInput> reason =
            zedaridev::unopenableInput::detectInSource(*source))
        throw SheetError::unopenable(*reason);
    return std::make_shared<XLSXStreamingReader>(ZipArchive(std::move(source), limits));
}

std::shared_ptr<XLSXStreamingReader>
XLSXStreamingReader::openData(const zedaridev::ByteBuffer &bytes,
                              const zedaridev::ZipLimits &limits) {
    if (const std::optional<zedaridev::UnopenableInput> reason =
            zedaridev::unopenableInput::detect(bytes.span()))
        throw SheetError::unopenable(*reason);
    return std::make_shared<XLSXStreamingReader>(ZipArchive(bytes, limits));
}

XLSXStreamingReader::XLSXStreamingReader(ZipArchive archive) {
    auto tables = std::make_shared<Tables>(std::move(archive));
    const ZipArchive &zip = tables->zip;

    // The workbook part: the package's office document, else the usual path.
    const std::vector<Relationship> packageRelationships = readRelationships(zip, "_rels/.rels");
    std::string workbookPath = "xl/workbook.xml";
    // Package relationships are relative to the package root, hence the empty base.
    if (const Relationship *office =
            firstRelationshipOfType(packageRelationships, "/officeDocument"))
        workbookPath = zedaridev::resolveRelationshipTarget(office->target, "");
    if (!zip.contains(workbookPath))
        throw SheetError::malformedPart(workbookPath, "workbook part missing");
    WorkbookXMLParser book;
    {
        // The braces release the workbook part's bytes as soon as book is filled, before the
        // larger tables are loaded.
        const zedaridev::ByteBuffer part = zip.read(workbookPath);
        zedaridev::SAXDriver::parseData(part.span(), workbookPath, book);
    }
    tables->epoch =
        book.date1904 ? zedaridev::DateEpoch::system1904() : zedaridev::DateEpoch::system1900();

    // Targets of the workbook's relationships are relative to its own folder:
    // worksheets/sheet1.xml named from xl/workbook.xml is xl/worksheets/sheet1.xml.
    const std::string base = partDirectory(workbookPath);
    const std::vector<Relationship> relationships =
        readRelationships(zip, relationshipsPartPath(workbookPath));
    // The fallback applies only when no relationship has the type. A relationship whose target is
    // absent still decides the path, and the contains checks below then skip the part.
    const auto partOfType = [&](std::string_view suffix, const char *fallback) {
        if (const Relationship *relationship = firstRelationshipOfType(relationships, suffix))
            return zedaridev::resolveRelationshipTarget(relationship->target, base);
        return std::string(fallback);
    };

    const std::string sharedStringsPath = partOfType("/sharedStrings", "xl/sharedStrings.xml");
    // The part is optional: without it sst stays empty and opening goes on.
    if (zip.contains(sharedStringsPath)) {
        SharedStringsParser parser;
        ZipEntryStream stream = zip.openStream(sharedStringsPath);
        zedaridev::SAXDriver::parseStream(stream, sharedStringsPath, parser);
        tables->sst = parser.takeStrings();
    }
    const std::string stylesPath = partOfType("/styles", "xl/styles.xml");
    if (zip.contains(stylesPath)) {
        ZipEntryStream stream = zip.openStream(stylesPath);
        zedaridev::SAXDriver::parseStream(stream, stylesPath, tables->styles);
    }
    // Every lookup is made now, so that walks only read the styles, on any thread.
    tables->styles.assignNamedStyleNames();
    tables->styles.prepareLookups();

    for (const WorkbookXMLParser::SheetInfo &sheet : book.sheets) {
        // The first relationship with the sheet's id is taken. A sheet whose id matches none is
        // left out of both the names and the paths without an error.
        for (const Relationship &relationship : relationships) {
            if (relationship.id != sheet.rId)
                continue;
            m_sheetNames.push_back(sheet.name);
            m_partPaths.insert_or_assign(
                sheet.name, zedaridev::resolveRelationshipTarget(relationship.target, base));
            break;
        }
    }
    if (m_sheetNames.empty())
        throw SheetError::invalidWorkbook("workbook has no sheets");
    // Stored last and as a pointer to const, so the tables cannot be altered through the reader
    // once walks may share them.
    m_tables = std::move(tables);
}

XLSXStreamingReader::~XLSXStreamingReader() = default;

zedaridev::DateEpoch XLSXStreamingReader::epoch() const noexcept {
    return m_tables->epoch;
}

// Throws for a name that is not listed. The returned reference stays valid for the reader's
// lifetime, because the map is not changed after construction.
const std::string &XLSXStreamingReader::partPath(std::string_view sheet) const {
    const auto found = m_partPaths.find(sheet);
    if (found == m_partPaths.end())
        throw SheetError::invalidWorkbook("no sheet named " + std::string(sheet));
    return found->second;
}

std::int64_t XLSXStreamingReader::tableCount(std::string_view sheet) {
    // Called only for its exception, which stops an unknown name from being answered with 1.
    partPath(sheet);
    return 1;
}

std::size_t XLSXStreamingReader::lastCarryOverBytes() noexcept {
    return carryOverBytes.load(std::memory_order_relaxed);
}

std::size_t XLSXStreamingReader::parseWorksheetRows(zedaridev::SAXDriver::PieceFill fill,
                                                    std::string_view part,
                                                    StreamingSheetParser &parser) {
    zedaridev::SAXDriver driver(parser);
    {
        // Declared after the driver and closed in an inner scope, so the parser is detached while
        // the driver still exists.
        DriverAttachment attachment(parser, driver);
        try {
            driver.runStream(std::move(fill), part);
        } catch (...) {
            // An error kept by the parser, such as one from the row callback, goes ahead of the
            // one caught here, so the caller gets it unchanged.
            if (const std::exception_ptr thrown = parser.thrown())
                std::rethrow_exception(thrown);
            // The parser stops the parse itself at the end of the cell grid.
            if (!parser.reachedEnd())
                throw;
        }
    }
    // Covers the path where runStream returned normally although the parser had stored an error;
    // the catch block did not run then.
    if (const std::exception_ptr thrown = parser.thrown())
        std::rethrow_exception(thrown);
    // Reached by walks that read the whole part or stopped at the end of the grid. A failed walk
    // leaves the earlier figure in place.
    carryOverBytes.store(driver.largestCarry(), std::memory_order_relaxed);
    return driver.largestCarry();
}

void XLSXStreamingReader::forEachRow(std::string_view sheet, std::int64_t table,
                                     const zedaridev::StreamingReadOptions &options,
                                     const RowBody &body) {
    requireTable(table, sheet);
    const std::string &path = partPath(sheet);
    ZipEntryStream stream = m_tables->zip.openStream(path);
    StreamingSheetParser parser(m_tables->sst, m_tables->styles, m_tables->epoch, options);
    // Capturing body by reference is sound because the parser and the whole walk end before this
    // function returns.
    parser.setRowReceiver([&body](const zedaridev::StreamedRow &row) { body(row); });
    parseWorksheetRows(
        [&stream](std::span<std::uint8_t> room) { return stream.nextPieceInto(room); }, path,
        parser);
}

std::unique_ptr<zedaridev::StreamingRowWalk>
XLSXStreamingReader::rowWalk(std::string_view sheet, std::int64_t table,
                             const zedaridev::StreamingReadOptions &options) {
    requireTable(table, sheet);
    const std::string &path = partPath(sheet);
    // Shared ownership lets the lambda below keep the stream open after this function has
    // returned.
    auto stream = std::make_shared<ZipEntryStream>(m_tables->zip.openStream(path));
    auto parser = std::make_unique<StreamingSheetParser>(m_tables->sst, m_tables->styles,
                                                         m_tables->epoch, options);
    // The parser was built on the sst and styles inside m_tables, and the walk may outlive the
    // reader. Without this share they could be destroyed under it.
    parser->keepAlive(m_tables);
    return std::make_unique<zedaridev::PieceFedRowWalk>(
        std::move(parser), [stream] { return stream->nextPiece(); }, path);
}

} // namespace dovevadaz
