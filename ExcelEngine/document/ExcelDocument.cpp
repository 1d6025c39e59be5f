#include "ExcelEngine/document/ExcelDocument.h"

#include "DovevADAZ/XLSXCodec.h"
#include "ExcelEngine/document/StyleBookkeeping.h"
#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ZedarIdev/support/Unicode.h"

#include <cmath>
#include <limits>

namespace excelengine {

using zedaridev::ByteBuffer;
using zedaridev::CellStyle;
using zedaridev::SheetFormat;

namespace {

constexpr std::string_view csvFormatSentence =
    "The source format must be preserved. CSV files are saved as CSV.";

// The model written as a package in `format`, with the prefixes newer functions carry in files.
ByteBuffer writtenModel(const zedaridev::Workbook &workbook, SheetFormat format) {
    const zedaridev::Workbook prefixed = FormulaEvaluator::prefixingFutureFunctions(workbook);
    return packageCodecSet().write(prefixed, format, ExcelDocument::packageWriteOptions()).data;
}

} // namespace

const zedaridev::CodecSet &packageCodecSet() {
    static const zedaridev::CodecSet codecs{dovevadaz::xlsxCodec(), dovevadaz::xlsmCodec()};
    return codecs;
}

const zedaridev::ReadOptions &ExcelDocument::documentReadOptions() {
    static const zedaridev::ReadOptions options = [] {
        zedaridev::ReadOptions made;
        made.formulaCells = zedaridev::FormulaCellReading::formulas;
        made.preservesUnknownParts = true;
        made.csv = zedaridev::CSVReadOptions{};
        made.csv.inferTypes = false;
        made.filename = std::nullopt;
        made.cellLimit = zedaridev::ReadOptions::unlimitedCells;
        made.limits.maxEntries = 100'000;
        made.limits.maxExpandedBytes = std::int64_t(16) << 30;
        made.limits.maxCompressionRatio = 1'000;
        made.limits.ratioFloor = std::int64_t(16) << 20;
        made.sheets = std::nullopt;
        made.concurrency = std::nullopt;
        return made;
    }();
    return options;
}

const zedaridev::WriteOptions &ExcelDocument::packageWriteOptions() {
    static const zedaridev::WriteOptions options = [] {
        zedaridev::WriteOptions made;
        made.csv.encoding = zedaridev::TextEncoding::utf8();
        made.csv.includesBOM = false;
        made.csv.dialect = zedaridev::CSVDialect::comma();
        made.csv.newline = zedaridev::CSVNewline::crlf;
        made.suggestionThreshold = 10;
        return made;
    }();
    return options;
}

ExcelDocument ExcelDocument::initFromWorkbook(zedaridev::Workbook workbook) {
    ExcelDocument document;
    document.workbook = std::move(workbook);
    document.refreshFormulaDiagnostics();
    return document;
}

ExcelDocument ExcelDocument::initFromPackage(ByteBuffer bytes) {
    ExcelDocument document;
    PreservingZIP package(bytes);
    zedaridev::ReadResult read = packageCodecSet().read(bytes, std::nullopt, documentReadOptions());
    const SheetFormat format =
        read.workbook.sourceInfo ? read.workbook.sourceInfo->format : SheetFormat::xlsx;
    if (format != SheetFormat::xlsx && format != SheetFormat::xlsm)
        throw ExcelError::invalidPackage("Only XLSX and XLSM workbooks can be opened.");
    document.workbook = std::move(read.workbook);
    document.format = format;
    document.originalFormat = format;
    document.package = std::move(package);
    document.originalData = std::move(bytes);
    document.diagnostics.reserve(read.warnings.size() + 1);
    for (const zedaridev::ConversionWarning &warning : read.warnings)
        document.diagnostics.push_back(warning.message);
    document.refreshFormulaDiagnostics();
    return document;
}

ByteBuffer ExcelDocument::save() const {
    if (format == SheetFormat::csv) {
        if (originalFormat != SheetFormat::csv || !csvLayout)
            throw ExcelError::unsafeEdit(std::string(csvFormatSentence));
        if (!fitsCSV())
            throw ExcelError::unsafeEdit(
                "This workbook holds content CSV cannot keep, such as formatting, formulas, "
                "pictures or additional sheets. Save it as an Excel workbook.");
        if (!changed && originalData)
            return *originalData;
        return CSVLayout::serialize(workbook.sheets[0], *csvLayout);
    }
    if (originalFormat == SheetFormat::csv)
        throw ExcelError::unsafeEdit(std::string(csvFormatSentence));
    if (format == SheetFormat::ods || format == SheetFormat::numbers)
        throw ExcelError::unsafeEdit("Saving is supported only as XLSX or XLSM.");
    if (originalData && format != originalFormat)
        throw ExcelError::unsafeEdit("The source format must be preserved. XLSM workbooks "
                                     "cannot be converted to XLSX.");
    if (!changed && originalData)
        return *originalData;
    // A changed document with source bytes holds its package; its model is not written.
    if (!(changed && originalData))
        validateStyles();

    ExcelDocument copy = *this;
    copy.writeDynamicArrayMetadata();
    const ByteBuffer bytes =
        copy.package ? copy.package->write() : writtenModel(copy.workbook, copy.format);
    validateSavedPackage(bytes, workbook.sheets.size());
    return bytes;
}

void ExcelDocument::validateSavedPackage(const ByteBuffer &bytes, std::size_t sheetCount) {
    const PreservingZIP written(bytes);
    for (std::size_t i = 0; i < written.entryCount(); ++i)
        written.check(written.entry(i).name());
    const zedaridev::ReadResult read =
        packageCodecSet().read(bytes, std::nullopt, documentReadOptions());
    if (read.workbook.sheets.size() != sheetCount)
        throw ExcelError::invalidPackage("Saved worksheet count failed validation.");
}

ExcelDocument ExcelDocument::convertedToXLSX() const {
    ExcelDocument copy = *this;
    if (format != SheetFormat::csv)
        return copy;
    if (!copy.package) {
        validateStyles();
        copy.package.emplace(writtenModel(copy.workbook, SheetFormat::xlsx));
    }
    copy.format = SheetFormat::xlsx;
    copy.originalFormat = SheetFormat::xlsx;
    copy.csvLayout.reset();
    copy.originalData.reset();
    copy.changed = true;
    return copy;
}

void ExcelDocument::validateStyles() const {
    for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
        const zedaridev::Table &table = workbook.sheets[s].primaryTable();
        // Cells share style objects, so a style already checked is skipped by address.
        const zedaridev::SharedStyle *lastChecked = nullptr;
        bool defaultChecked = false;
        table.forEachStoredCell([&](std::int64_t, std::int64_t, const zedaridev::Cell &cell) {
            const zedaridev::SharedStyle *shared = cell.styleRef().get();
            if (shared == nullptr) {
                if (!defaultChecked)
                    validateCellStyle(CellStyle::defaultStyle());
                defaultChecked = true;
                return;
            }
            if (shared == lastChecked)
                return;
            validateCellStyle(shared->style());
            lastChecked = shared;
        });
        for (const auto &[row, dimension] : table.rowDimensions())
            if (dimension.style)
                validateCellStyle(*dimension.style);
        for (const auto &[column, dimension] : table.columnDimensions())
            if (dimension.style)
                validateCellStyle(*dimension.style);
    }
    for (const zedaridev::NamedStyle &named : *workbook.namedStyles)
        validateCellStyle(named.style);
}

} // namespace excelengine
