#include "ExcelEngine/document/ExcelDocument.h"

#include "DovevADAZ/XLSXCodec.h"
#include "ExcelEngine/document/SavedPackageCheck.h"
#include "ExcelEngine/document/StyleBookkeeping.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/codec/FormatProbe.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/zip/ZipArchive.h"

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
    return packageCodecSet()
        .write(prefixed, format, detail::DocumentInternals::packageWriteOptions())
        .data;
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
    document.m_workbook = std::move(workbook);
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
    document.m_workbook = std::move(read.workbook);
    document.m_format = format;
    document.m_originalFormat = format;
    document.m_package = std::move(package);
    document.m_originalData = std::move(bytes);
    document.m_modelReadFromPackage = true;
    document.m_openedWorkbook = std::make_shared<const zedaridev::Workbook>(document.m_workbook);
    document.m_diagnostics.reserve(read.warnings.size() + 1);
    for (const zedaridev::ConversionWarning &warning : read.warnings)
        document.m_diagnostics.push_back(warning.message);
    document.refreshFormulaDiagnostics();
    return document;
}

ExcelDocument ExcelDocument::open(const std::filesystem::path &location) {
    const zedaridev::FileByteSource file(location);
    ByteBuffer bytes = file.data(zedaridev::ByteRange{0, file.count()});
    return open(std::move(bytes), location.filename().string());
}

ExcelDocument ExcelDocument::open(ByteBuffer bytes, std::string_view fileName) {
    if (bytes.size() == 0 && zedaridev::FormatProbe::isEmptyFileRefused(fileName))
        throw ExcelError::invalidPackage("This file is empty and cannot be opened.");
    const zedaridev::FormatProbe probe = zedaridev::FormatProbe::probe(bytes, fileName);
    if (const std::optional<zedaridev::UnopenableInput> reason = probe.reason()) {
        if (*reason == zedaridev::UnopenableInput::legacyCompoundFile)
            throw ExcelError::invalidPackage("This is a legacy binary Excel workbook (.xls), "
                                             "which cannot be opened. Save it as .xlsx first.");
        if (*reason == zedaridev::UnopenableInput::binaryWorkbook)
            throw ExcelError::invalidPackage("This is an Excel binary workbook (.xlsb), which "
                                             "cannot be opened. Save it as .xlsx first.");
        if (*reason == zedaridev::UnopenableInput::notASpreadsheet)
            throw ExcelError::invalidPackage("This file is a text document or a presentation, "
                                             "not a workbook, and cannot be opened.");
        throw ExcelError::invalidPackage("This file is encrypted with a password. Remove the "
                                         "password, save the file again and open that copy.");
    }
    switch (probe.format().value_or(SheetFormat::numbers)) {
    case SheetFormat::xlsx:
    case SheetFormat::xlsm:
        return initFromPackage(std::move(bytes));
    case SheetFormat::csv: {
        zedaridev::Sheet sheetTemplate(
            std::filesystem::path(std::string(fileName)).stem().string());
        sheetTemplate.sheetFormat.defaultColumnWidth = 16.0;
        sheetTemplate.sheetFormat.defaultRowHeight = 28.0;
        return initFromCSV(std::move(bytes), sheetTemplate, fileName);
    }
    case SheetFormat::ods:
        throw ExcelError::invalidPackage("OpenDocument spreadsheets cannot be opened. Save it "
                                         "as .xlsx first.");
    case SheetFormat::numbers:
        break;
    }
    // A package the probe could not open (a part over the limits, a damaged directory) was
    // called no workbook; the package reader's own refusal names the fault.
    if (zedaridev::Zip::looksLikeZip(bytes.span())) {
        bool opens = true;
        try {
            const zedaridev::ZipArchive archive(bytes, documentReadOptions().limits);
        } catch (const zedaridev::SheetError &) {
            opens = false;
        }
        if (!opens)
            return initFromPackage(std::move(bytes));
    }
    throw ExcelError::invalidPackage(
        "This file is not an Excel workbook (XLSX or XLSM) or CSV text and cannot be opened.");
}

std::optional<std::int64_t> ExcelDocument::sheetIndex(std::string_view name) const {
    const std::string folded = zedaridev::caseFolded(name);
    for (std::size_t i = 0; i < m_workbook.sheets.size(); ++i)
        if (zedaridev::caseFolded(m_workbook.sheets[i].name) == folded)
            return static_cast<std::int64_t>(i);
    return std::nullopt;
}

ByteBuffer ExcelDocument::save() const {
    if (m_format == SheetFormat::csv) {
        if (m_originalFormat != SheetFormat::csv || !m_csvLayout)
            throw ExcelError::unsafeEdit(std::string(csvFormatSentence));
        if (!fitsCSV())
            throw ExcelError::unsafeEdit(
                "This workbook holds content CSV cannot keep, such as formatting, formulas, "
                "pictures or additional sheets. Save it as an Excel workbook.");
        if (!m_changed && m_originalData)
            return *m_originalData;
        return CSVLayout::serialize(m_workbook.sheets[0], *m_csvLayout);
    }
    if (m_originalFormat == SheetFormat::csv)
        throw ExcelError::unsafeEdit(std::string(csvFormatSentence));
    if (m_format == SheetFormat::ods || m_format == SheetFormat::numbers)
        throw ExcelError::unsafeEdit("Saving is supported only as XLSX or XLSM.");
    if (m_originalData && m_format != m_originalFormat)
        throw ExcelError::unsafeEdit("The source format must be preserved. XLSM workbooks "
                                     "cannot be converted to XLSX.");
    if (!m_changed && m_originalData)
        return *m_originalData;
    // A changed document with source bytes holds its package; its model is not written.
    if (!(m_changed && m_originalData))
        validateStyles();

    ExcelDocument copy = *this;
    // One calculation for both steps, the one the grid shows.
    FormulaEvaluator::Session session = copy.calculation();
    copy.writeFreshResults(session);
    copy.writeDynamicArrayMetadata(session);
    const ByteBuffer bytes =
        copy.m_package ? copy.m_package->write() : writtenModel(copy.m_workbook, copy.m_format);
    validateSavedPackage(bytes, m_workbook.sheets.size());
    return bytes;
}

void ExcelDocument::save(const std::filesystem::path &destination) const {
    zedaridev::storeAtomically(destination, save());
}

void ExcelDocument::validateSavedPackage(const ByteBuffer &bytes, std::size_t sheetCount) {
    checkSavedPackage(bytes, sheetCount);
}

ExcelDocument ExcelDocument::convertedToXLSX() const {
    ExcelDocument copy = *this;
    if (m_format != SheetFormat::csv)
        return copy;
    // A package made by an earlier edit keeps the model it was written from, so the save still
    // finds the edits made since.
    if (!copy.m_package)
        copy.writePackageFromModel(SheetFormat::xlsx);
    copy.m_format = SheetFormat::xlsx;
    copy.m_originalFormat = SheetFormat::xlsx;
    copy.m_csvLayout.reset();
    copy.m_originalData.reset();
    copy.m_changed = true;
    return copy;
}

void ExcelDocument::writePackageFromModel(SheetFormat format) {
    validateStyles();
    m_package.emplace(writtenModel(m_workbook, format));
    // The package holds the model as it is now: a save compares the edits made later against
    // it, as it does against the read of an opened file, to find the stored results they
    // reach.
    m_openedWorkbook = std::make_shared<const zedaridev::Workbook>(m_workbook);
    m_openedFromModel = true;
}

void ExcelDocument::validateStyles() const {
    for (std::size_t s = 0; s < m_workbook.sheets.size(); ++s) {
        const zedaridev::Table &table = m_workbook.sheets[s].primaryTable();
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
    for (const zedaridev::NamedStyle &named : *m_workbook.namedStyles)
        validateCellStyle(named.style);
}

} // namespace excelengine
