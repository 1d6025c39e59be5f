#include "ExcelEngine/document/CSVLayout.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZevuzOZA/CSVCodec.h"

#include <exception>
#include <future>
#include <limits>
#include <optional>

namespace excelengine {

using zedaridev::SheetFormat;

namespace {

// Below this many bytes the layout scan and the cell read run one after the other.
constexpr std::size_t concurrentScanThreshold = 1 << 20;

} // namespace

ExcelDocument ExcelDocument::initFromCSV(zedaridev::ByteBuffer bytes,
                                         const zedaridev::Sheet &sheetTemplate,
                                         std::string_view fileName) {
    // The layout scan and the cell read are independent passes over the same bytes, so for a
    // large text the scan runs on a thread of its own beside the read. Its refusal still comes
    // first: the read's failure is reported only when the scan succeeded.
    std::future<CSVLayout> scanning;
    std::optional<CSVLayout> scanned;
    if (bytes.size() >= concurrentScanThreshold)
        scanning = std::async(std::launch::async, [&bytes, fileName] {
            return CSVLayout::scan(bytes, nullptr, fileName);
        });
    else
        scanned = CSVLayout::scan(bytes, nullptr, fileName);

    zedaridev::ReadOptions options = documentReadOptions();
    options.csv = zedaridev::CSVReadOptions{};
    // Encoding and dialect are left to the codec, which finds them from the same bytes and
    // name with the same rules as the layout: a byte-order mark, a "sep=" line (which the
    // codec skips only when it chooses the dialect itself), a ".tsv" name, the delimiter count.
    // A text the layout accepts is UTF-8 or UTF-16 behind its mark, never a legacy encoding.
    options.csv.inferTypes = false;
    options.csv.lossy = false;
    if (!fileName.empty())
        options.filename = std::string(fileName);
    options.cellLimit = std::numeric_limits<std::int64_t>::max();
    // The CSV codec alone: the layout above and the cells below split the text by the same
    // rules, so every untouched row's texts are the key of its record.
    const zedaridev::CodecSet codecs{zevuzoza::csvCodec()};
    std::optional<zedaridev::ReadResult> result;
    std::exception_ptr readFailure;
    try {
        result = codecs.read(bytes, SheetFormat::csv, options);
    } catch (...) {
        if (!scanning.valid())
            throw;
        readFailure = std::current_exception();
    }
    auto layout =
        std::make_shared<const CSVLayout>(scanning.valid() ? scanning.get() : std::move(*scanned));
    if (readFailure)
        std::rethrow_exception(readFailure);
    zedaridev::ReadResult &read = *result;

    std::vector<zedaridev::Sheet> sheets;
    if (read.workbook.sheets.size() > 0)
        sheets.push_back(read.workbook.sheets[0]);
    else
        sheets.emplace_back(sheetTemplate.name);
    sheets[0].name = csvSheetName(sheetTemplate.name);
    sheets[0].sheetFormat = sheetTemplate.sheetFormat;

    ExcelDocument document;
    document.m_workbook = zedaridev::Workbook(std::move(sheets));
    document.refreshFormulaDiagnostics();
    document.m_format = SheetFormat::csv;
    document.m_originalFormat = SheetFormat::csv;
    document.m_csvLayout = std::move(layout);
    document.m_originalData = std::move(bytes);
    return document;
}

bool ExcelDocument::fitsCSV() const {
    if (m_format != SheetFormat::csv || m_workbook.sheets.size() != 1 || m_usesWorkbookFormatting)
        return false;
    const zedaridev::Sheet &sheet = m_workbook.sheets[0];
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
