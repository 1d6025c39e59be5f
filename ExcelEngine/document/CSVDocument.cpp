#include "ExcelEngine/document/CSVLayout.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZevuzOZA/CSVCodec.h"

#include <limits>

namespace excelengine {

using zedaridev::SheetFormat;

ExcelDocument ExcelDocument::initFromCSV(zedaridev::ByteBuffer bytes,
                                         const zedaridev::Sheet &sheetTemplate) {
    auto layout = std::make_shared<const CSVLayout>(CSVLayout::scan(bytes));

    zedaridev::ReadOptions options = documentReadOptions();
    options.csv = zedaridev::CSVReadOptions{};
    options.csv.encoding = zedaridev::TextEncoding::utf8();
    options.csv.dialect = zedaridev::CSVDialect::comma();
    options.csv.inferTypes = false;
    options.csv.lossy = false;
    options.cellLimit = std::numeric_limits<std::int64_t>::max();
    // The CSV codec alone: the layout above and the cells below split the text by the same
    // rules, so every untouched row's texts are the key of its record.
    const zedaridev::CodecSet codecs{zevuzoza::csvCodec()};
    zedaridev::ReadResult read = codecs.read(bytes, SheetFormat::csv, options);

    std::vector<zedaridev::Sheet> sheets;
    if (read.workbook.sheets.size() > 0)
        sheets.push_back(read.workbook.sheets[0]);
    else
        sheets.emplace_back(sheetTemplate.name);
    sheets[0].name = csvSheetName(sheetTemplate.name);
    sheets[0].sheetFormat = sheetTemplate.sheetFormat;

    ExcelDocument document;
    document.workbook = zedaridev::Workbook(std::move(sheets));
    document.refreshFormulaDiagnostics();
    document.format = SheetFormat::csv;
    document.originalFormat = SheetFormat::csv;
    document.csvLayout = std::move(layout);
    document.originalData = std::move(bytes);
    return document;
}

bool ExcelDocument::fitsCSV() const {
    if (format != SheetFormat::csv || workbook.sheets.size() != 1 || usesWorkbookFormatting)
        return false;
    const zedaridev::Sheet &sheet = workbook.sheets[0];
    if (!sheet.images.read().empty() || !sheet.charts.read().empty()
        || !sheet.shapes.read().empty() || !sheet.merges().empty()
        || !sheet.dataValidations.read().empty() || !sheet.conditionalFormatting.read().empty()
        || !sheet.structuredTables.read().empty())
        return false;
    const zedaridev::CellStyle &plain = zedaridev::CellStyle::defaultStyle();
    for (const auto &[row, dimension] : sheet.rowDimensions())
        if (dimension.style && *dimension.style != plain)
            return false;
    for (const auto &[column, dimension] : sheet.columnDimensions())
        if (dimension.style && *dimension.style != plain)
            return false;
    bool fits = true;
    sheet.primaryTable().forEachStoredCell(
        [&](std::int64_t, std::int64_t, const zedaridev::Cell &cell) {
            if (!fits)
                return;
            if (cell.hasCustomStyle()) {
                fits = false;
                return;
            }
            if (const auto &extras = cell.extras();
                extras && (extras->hyperlink || extras->note || extras->thread)) {
                fits = false;
                return;
            }
            if (const zedaridev::CellValue *value = cell.value()) {
                const auto kind = value->kind();
                if (kind == zedaridev::CellValue::Kind::formula
                    || kind == zedaridev::CellValue::Kind::richText)
                    fits = false;
            }
        });
    return fits;
}

} // namespace excelengine
