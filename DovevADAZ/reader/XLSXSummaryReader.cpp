/*
 * Builds a workbook summary by following relationships from the package root to the workbook and
 * on to each sheet's part. The workbook part is parsed whole, while worksheets are only scanned
 * for a few tag names: once for the declared range and, on request, a second time to count cells
 * and rows. The application properties and the archive's entry list then supply the producer and
 * the totals. Failures in the workbook or a worksheet reach the caller, but a failure in the
 * properties part does not, except for cancellation.
 */
#include "DovevADAZ/reader/XLSXSummaryReader.h"

#include "DovevADAZ/reader/DocumentPropertiesParsers.h"
#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "DovevADAZ/reader/WorkbookXMLParser.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/xml/TagScanner.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

#include <algorithm>
#include <memory>

namespace dovevadaz {

using zedaridev::Relationship;

namespace {

// The returned source holds a reference to the stream, so the stream must outlive the scan that
// pulls from it.
zedaridev::TagScanner::ChunkSource chunksOf(zedaridev::ZipEntryStream &stream) {
    return [&stream] { return stream.nextPiece(); };
}

/// The first `dimension` before the cell data, when its `ref` reads as a range.
void scanDimension(const zedaridev::ZipArchive &archive, const std::string &path,
                   zedaridev::SheetSummary &summary) {
    // The cell data is listed as well so that a sheet without a declared range stops the scan
    // there instead of running through all its cells.
    static const std::unordered_set<std::string> names = {"dimension", "sheetData"};
    zedaridev::ZipEntryStream stream = archive.openStream(path);
    zedaridev::TagScanner::scan(chunksOf(stream), names, [&](const zedaridev::ScannedTag &tag) {
        if (tag.localName == "dimension" && !tag.isEnd)
            if (const std::optional<std::string> ref = tag.attribute("ref"))
                if (const std::optional<zedaridev::CellRange> range =
                        zedaridev::CellRange::parse(*ref)) {
                    // A range of 10 rows by 3 columns declares 30 cells. If the product does not
                    // fit in 64 bits, neither the range nor the count is set, so the two fields
                    // are filled together or not at all.
                    const zedaridev::CellRange::Size size = range->size();
                    std::int64_t count = 0;
                    if (!__builtin_mul_overflow(size.rows, size.columns, &count)) {
                        summary.declaredRange = range;
                        summary.declaredCellCount = count;
                    }
                }
        // Whichever of the two names comes first ends the scan, so the rest of the part is not
        // searched.
        return false;
    });
}

/// Counts the start tags of cells and rows up to the end of the cell data.
void countCells(const zedaridev::ZipArchive &archive, const std::string &path,
                zedaridev::SheetSummary &summary) {
    static const std::unordered_set<std::string> names = {"c", "row", "sheetData"};
    std::int64_t cells = 0;
    std::int64_t rows = 0;
    // Opens a stream of its own, because the one used for the declared range was consumed up to
    // where that scan stopped.
    zedaridev::ZipEntryStream stream = archive.openStream(path);
    zedaridev::TagScanner::scan(chunksOf(stream), names, [&](const zedaridev::ScannedTag &tag) {
        // End tags are never counted, so a cell counts once whether it is self-closing or has
        // content. The end of the cell data stops the scan.
        if (tag.isEnd)
            return tag.localName != "sheetData";
        // An empty `<sheetData/>` has no end tag; what follows it (drawing anchors have `row`
        // elements of their own) is not cell data.
        if (tag.localName == "sheetData")
            return !tag.bytes.view().ends_with("/>");
        if (tag.localName == "c")
            ++cells;
        else if (tag.localName == "row")
            ++rows;
        return true;
    });
    // Stored only after the scan returns; if the stream throws, the summary gets no partial
    // counts.
    summary.countedCellCount = cells;
    summary.rowCount = rows;
}

} // namespace

zedaridev::WorkbookSummary XLSXSummaryReader::inspect(const zedaridev::ZipArchive &archive,
                                                      zedaridev::SheetFormat format,
                                                      const zedaridev::InspectOptions &options) {
    const std::vector<Relationship> packageRelationships =
        readRelationships(archive, "_rels/.rels");
    const Relationship *office = firstRelationshipOfType(packageRelationships, "/officeDocument");
    // Without an office document relationship the conventional workbook path is tried.
    // Package-level targets resolve against the root, hence the empty base.
    const std::string workbookPath = office
                                         ? zedaridev::resolveRelationshipTarget(office->target, "")
                                         : std::string("xl/workbook.xml");
    if (!archive.contains(workbookPath))
        throw zedaridev::SheetError::malformedPart(workbookPath, "workbook part missing");

    WorkbookXMLParser book;
    {
        // The inner block frees the workbook's bytes before any worksheet is opened; the parser
        // keeps what is needed from them.
        const zedaridev::ByteBuffer part = archive.read(workbookPath);
        zedaridev::SAXDriver::parseData(part.span(), workbookPath, book);
    }
    const std::vector<Relationship> workbookRelationships =
        readRelationships(archive, relationshipsPartPath(workbookPath));
    // Sheet targets are relative to the workbook's own folder, not to the package root.
    const std::string base = partDirectory(workbookPath);

    zedaridev::WorkbookSummary summary;
    summary.format = format;
    // Sheets are added in the order the workbook lists them, including those whose part cannot be
    // found.
    for (const WorkbookXMLParser::SheetInfo &info : book.sheets) {
        // Checked once per sheet, so a cancelled inspection does not go on to open the next one.
        zedaridev::OperationCancellation::check();

        zedaridev::SheetSummary sheet;
        sheet.name = info.name;
        const auto relationship =
            std::find_if(workbookRelationships.begin(), workbookRelationships.end(),
                         [&](const Relationship &r) { return r.id == info.rId; });
        // A sheet whose relationship id matches nothing skips this block and keeps the summary's
        // default size and kind.
        if (relationship != workbookRelationships.end()) {
            const std::string path =
                zedaridev::resolveRelationshipTarget(relationship->target, base);
            const zedaridev::ZipArchive::Entry *entry = archive.find(path);
            if (entry)
                sheet.partBytes = entry->uncompressedSize;
            // Matching only the end of the type accepts both the transitional and the strict form.
            // Any other type, or a target that is not in the archive, is marked as not being a
            // grid; a part that exists still reports its size.
            if (entry && relationship->type.ends_with("/worksheet")) {
                scanDimension(archive, path, sheet);
                if (options.countsCells)
                    countCells(archive, path, sheet);
            } else {
                sheet.isGrid = false;
            }
        }
        summary.sheets.push_back(std::move(sheet));
    }

    // Declared outside the try block so that values read before a failure are still there when the
    // producer is filled in.
    AppPropertiesParser application;
    if (const Relationship *properties =
            firstRelationshipOfType(packageRelationships, "/extended-properties")) {
        const std::string path = zedaridev::resolveRelationshipTarget(properties->target, "");
        if (archive.contains(path)) {
            try {
                const zedaridev::ByteBuffer part = archive.read(path);
                zedaridev::SAXDriver::parseData(part.span(), path, application);
            } catch (const zedaridev::OperationCancelled &) {
                // Must come before the catch-all, which would otherwise swallow the cancellation
                // and return a summary as if nothing had happened.
                throw;
            } catch (...) {
                // The producer is only informative; what was read before the fault stands.
            }
        }
    }
    summary.producer = zedaridev::SourceInfo{format, application.application(),
                                             application.version(), std::nullopt};

    // The totals cover every entry the archive lists, whether or not a sheet refers to it. The
    // lookup result is used unchecked, which relies on each listed name being found.
    for (const std::string &name : archive.names()) {
        summary.expandedBytes += archive.find(name)->uncompressedSize;
        ++summary.partCount;
    }
    return summary;
}

} // namespace dovevadaz
