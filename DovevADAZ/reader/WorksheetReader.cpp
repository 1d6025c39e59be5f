/*
 * Builds one sheet from its worksheet part and hands it back through the result, along with
 * warnings, consumed part names and extension records. The part is streamed into a `SheetParser`,
 * whose sheet is taken only after `finish`. Preservation data is added next, then the tables, then
 * a filter that may come from a table, and last the attachment readers, which all work on the same
 * sheet. Reaching the cell limit shortens the sheet and adds a warning, whereas any other failure
 * while parsing the worksheet part leaves as an exception.
 */
#include "DovevADAZ/reader/WorksheetReader.h"

#include "DovevADAZ/reader/PartPaths.h"
#include "DovevADAZ/reader/SheetParser.h"
#include "DovevADAZ/reader/TablePartParser.h"
#include "ZedarIdev/codec/CellBudget.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

#include <string>
#include <vector>

namespace dovevadaz {

namespace {

/// The sheet's table parts, in relationship order. A part that cannot be read is skipped, a
/// malformed one gives the table read before the fault, and one without a usable range none.
void attachTables(const SheetReadContext &context, const SheetReadContext::SheetPart &part,
                  zedaridev::Sheet &sheet, SheetReadContext::Result &result) {
    const std::string directory = partDirectory(part.path);
    for (const zedaridev::Relationship &relationship : part.relationships) {
        // Compares only the end of the type, so the URI before it does not matter. The slash keeps
        // `/pivotTable` from matching.
        if (!relationship.type.ends_with("/table"))
            continue;
        const std::string path =
            zedaridev::resolveRelationshipTarget(relationship.target, directory);
        zedaridev::ByteBuffer bytes;
        // Cancellation is caught first and rethrown, since the catch-all below would otherwise
        // turn it into a skipped table.
        try {
            bytes = context.zip->read(path);
        } catch (const zedaridev::OperationCancelled &) {
            throw;
        } catch (...) {
            continue;
        }
        // Recorded before parsing, so a malformed part still counts as consumed; one that could
        // not be read never gets here.
        result.consumed.insert(path);
        result.consumed.insert(relationshipsPartPath(path));
        TablePartParser parser;
        try {
            zedaridev::SAXDriver::parseData(bytes.span(), path, parser);
        } catch (const zedaridev::OperationCancelled &) {
            throw;
        } catch (...) {
            // What was read before the fault stands.
        }
        std::optional<zedaridev::StructuredTable> &table = parser.table();
        if (!table)
            continue;
        // Runs before the table is moved into the sheet, because each message needs its name.
        // Tables without a usable range were skipped above and give no such warnings.
        for (const TablePartParser::UnknownTotalsRowFunction &unknown :
             parser.unknownTotalsRowFunctions()) {
            zedaridev::ConversionWarning warning;
            warning.kind = zedaridev::ConversionWarning::Kind::dropped;
            warning.subject = zedaridev::ConversionWarning::Subject::tables;
            warning.sheet = sheet.name;
            warning.message = "table \"" + table->name + "\": totals-row function \""
                              + unknown.value + "\" of column \"" + unknown.column
                              + "\" is not one the schema names and was dropped";
            result.warnings.push_back(std::move(warning));
        }
        table->partPath = path;
        table->relationshipId = relationship.id;
        sheet.structuredTables.write().push_back(std::move(*table));
    }
}

/// A sheet without a filter of its own that holds exactly one table shows that table's filter.
void promoteSingleTableFilter(zedaridev::Sheet &sheet) {
    const std::vector<zedaridev::StructuredTable> &tables = sheet.structuredTables.read();
    // The sheet's own filter wins, and with two or more tables there is no single filter to
    // choose, so nothing is promoted.
    if (sheet.autoFilter || tables.size() != 1 || !tables.front().autoFilter)
        return;
    const zedaridev::StructuredTable &table = tables.front();
    // The values are copied, so the table keeps its filter as well. The sheet's sort state is
    // replaced even when the table has none.
    sheet.autoFilter = table.autoFilter;
    sheet.filterColumns.write() = table.filterColumns;
    sheet.sortState = table.autoFilterSortState;
}

} // namespace

void readWorksheet(const SheetReadContext &context, const WorkbookXMLParser::SheetInfo &info,
                   const SheetReadContext::SheetPart &part, SheetReadContext::Result &result) {
    const bool dataOnly =
        context.options.formulaCells == zedaridev::FormulaCellReading::cachedValues;
    SheetParser parser(info.name, context.sst, context.phonetics, context.styles.get(),
                       context.epoch, dataOnly, part.relationships);
    // The budget may be null, which is why the later uses test the pointer first.
    parser.setBudget(context.cellBudget.get());
    try {
        zedaridev::ZipEntryStream stream = context.zip->openStream(part.path);
        zedaridev::SAXDriver::parseStream(stream, part.path, parser);
    } catch (...) {
        // The parser is asked, not the exception type: cancellation, ZIP and XML errors all pass
        // on unless the parser itself stopped at the limit.
        if (!parser.stoppedAtCellLimit())
            throw;
        // The stop is the parser's own: the cells before it stand.
        zedaridev::ConversionWarning warning;
        warning.kind = zedaridev::ConversionWarning::Kind::truncated;
        warning.subject = zedaridev::ConversionWarning::Subject::sheets;
        warning.sheet = info.name;
        warning.message =
            "reading stopped at ReadOptions.cellLimit ("
            + std::to_string(context.cellBudget ? context.cellBudget->limit() : 0)
            + " cells in the workbook): the sheet holds the cells read before it, and what "
              "follows them in its part was not read";
        result.warnings.push_back(std::move(warning));
    }
    // Also runs after a stop at the limit, so a shortened sheet goes through the same completion
    // as a full one.
    parser.finish();
    if (parser.cellsPastSheetEnd() > 0)
        result.warnings.push_back(
            zedaridev::ConversionWarning::cellsOutsideGrid(info.name, parser.cellsPastSheetEnd()));
    if (context.cellBudget) {
        // Returns the allowance the parser still holds to the budget, then clears it so that the
        // same cells are not held in both places.
        context.cellBudget->refund(parser.allowance());
        parser.clearAllowance();
    }

    zedaridev::Sheet sheet = parser.takeSheet();
    result.extensionRecords = parser.takeExtensionRecords();
    sheet.state = info.state;
    zedaridev::SheetPreservation &preserved = sheet.preserved.write();
    preserved.partPath = part.path;
    preserved.relationshipId = info.rId;
    preserved.sheetId = info.sheetId;
    // Hyperlinks, tables and pivot tables are written from the model with relationships of
    // their own.
    std::vector<zedaridev::Relationship> kept;
    // Copies instead of moving: `part` is const, and the table and attachment readers below still
    // need the full list.
    for (const zedaridev::Relationship &relationship : part.relationships)
        if (!relationship.type.ends_with("/hyperlink") && !relationship.type.ends_with("/table")
            && !relationship.type.ends_with("/pivotTable"))
            kept.push_back(relationship);
    preserved.relationships = std::move(kept);
    preserved.rootAttributes.clear();
    for (const auto &[name, value] : parser.rootAttributes())
        preserved.rootAttributes.insert_or_assign(name, value);

    attachTables(context, part, sheet, result);
    // Must follow `attachTables`, as it counts the tables now on the sheet.
    promoteSingleTableFilter(sheet);
    const SheetReadContext::AttachmentReaders &readers = context.attachmentReaders;
    // Runs the readers in the listed order and skips those not set. Each sees the sheet with its
    // tables and the changes of the readers before it.
    for (const SheetReadContext::AttachmentReader reader :
         {readers.pivotTables, readers.notes, readers.threadedComments, readers.drawing,
          readers.extensionList})
        if (reader)
            reader(context, part, sheet, result);
    // Assigned last, so an exception from any step above leaves `result.sheet` untouched.
    result.sheet = std::move(sheet);
}

} // namespace dovevadaz
