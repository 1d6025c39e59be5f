#include "DovevADAZ/reader/WorksheetReader.h"

#include "DovevADAZ/reader/SheetParser.h"
#include "ZedarIdev/codec/CellBudget.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

#include <string>
#include <vector>

namespace dovevadaz {

void readWorksheet(const SheetReadContext &context, const WorkbookXMLParser::SheetInfo &info,
                   const SheetReadContext::SheetPart &part, SheetReadContext::Result &result) {
    const bool dataOnly =
        context.options.formulaCells == zedaridev::FormulaCellReading::cachedValues;
    SheetParser parser(info.name, context.sst, context.phonetics, context.styles.get(),
                       context.epoch, dataOnly, part.relationships);
    parser.setBudget(context.cellBudget.get());
    try {
        zedaridev::ZipEntryStream stream = context.zip->openStream(part.path);
        zedaridev::SAXDriver::parseStream(stream, part.path, parser);
    } catch (...) {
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
    parser.finish();
    if (context.cellBudget) {
        context.cellBudget->refund(parser.allowance());
        parser.clearAllowance();
    }

    zedaridev::Sheet sheet = parser.takeSheet();
    sheet.state = info.state;
    zedaridev::SheetPreservation &preserved = sheet.preserved.write();
    preserved.partPath = part.path;
    preserved.relationshipId = info.rId;
    preserved.sheetId = info.sheetId;
    // Hyperlinks, tables and pivot tables are written from the model with relationships of
    // their own.
    std::vector<zedaridev::Relationship> kept;
    for (const zedaridev::Relationship &relationship : part.relationships)
        if (!relationship.type.ends_with("/hyperlink") && !relationship.type.ends_with("/table")
            && !relationship.type.ends_with("/pivotTable"))
            kept.push_back(relationship);
    preserved.relationships = std::move(kept);
    preserved.rootAttributes.clear();
    for (const auto &[name, value] : parser.rootAttributes())
        preserved.rootAttributes.insert_or_assign(name, value);
    result.sheet = std::move(sheet);
}

} // namespace dovevadaz
