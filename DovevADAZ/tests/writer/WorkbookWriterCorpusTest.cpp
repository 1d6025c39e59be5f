// Every package of the corpus that the reader opens, written again: read, write, read gives an
// equal workbook, kept parts come back as they were stored, and writing twice gives the same
// bytes.
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/writer/ReadableCorpusPackages.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Sheet;
using zedaridev::Workbook;

/// A row or column style equal to the default style is written as no style and reads back
/// as none.
template <typename Dimension>
std::map<std::int64_t, Dimension> withoutDefaultStyles(std::map<std::int64_t, Dimension> lines) {
    for (auto &[index, line] : lines)
        if (line.style && *line.style == zedaridev::CellStyle::defaultStyle())
            line.style.reset();
    return lines;
}

/// Two stored cells agree when equal, or when both hold numbers of equal value in the same
/// style (a source's "9.0" is written as "9").
bool cellsAgree(const zedaridev::Cell &a, const zedaridev::Cell *b) {
    if (!b)
        return false;
    if (a == *b)
        return true;
    const std::optional<double> x = a.value() ? a.value()->doubleValue() : std::nullopt;
    const std::optional<double> y = b->value() ? b->value()->doubleValue() : std::nullopt;
    return a.value() && b->value() && a.value()->isNumeric() && b->value()->isNumeric() && x && y
           && *x == *y && a.style() == b->style();
}

/// The names of the aspects of two cell tables that differ.
std::string tableDifferences(const zedaridev::Table &a, const zedaridev::Table &b) {
    std::ostringstream out;
    if (a.storedCellCount() != b.storedCellCount())
        out << " cellCount";
    bool cells = true;
    a.forEachStoredCell([&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
        if (cells && !cellsAgree(cell, b.storedCell(row, column))) {
            cells = false;
            out << " cell(" << row << "," << column << ")";
        }
    });
    if (withoutDefaultStyles(a.columnDimensions()) != withoutDefaultStyles(b.columnDimensions()))
        out << " columns";
    if (withoutDefaultStyles(a.rowDimensions()) != withoutDefaultStyles(b.rowDimensions()))
        out << " rows";
    if (a.merges() != b.merges())
        out << " merges";
    if (a.arrayFormulas() != b.arrayFormulas())
        out << " arrayFormulas";
    if (a.xlsxCellMetadata() != b.xlsxCellMetadata())
        out << " cellMetadata";
    return out.str();
}

/// The names of the sheet fields that differ. The declared dimension is not compared: the
/// writer states the cells' real extent, whatever the source claimed.
std::string sheetDifferences(const Sheet &a, const Sheet &b) {
    std::ostringstream out;
#define CORVANE_COMPARE(field)                                                                     \
    if (!(a.field == b.field))                                                                     \
        out << " " #field;
    CORVANE_COMPARE(name)
    CORVANE_COMPARE(state)
    CORVANE_COMPARE(tables->size())
    CORVANE_COMPARE(freezePanes())
    CORVANE_COMPARE(autoFilter)
    CORVANE_COMPARE(filterColumns)
    CORVANE_COMPARE(sortState)
    CORVANE_COMPARE(hasUnmodelledFilters)
    CORVANE_COMPARE(dataValidations)
    CORVANE_COMPARE(hasUnmodelledValidations)
    CORVANE_COMPARE(conditionalFormatting)
    CORVANE_COMPARE(hasUnmodelledConditionalFormats)
    CORVANE_COMPARE(structuredTables)
    CORVANE_COMPARE(pivotTables)
    CORVANE_COMPARE(protection)
    CORVANE_COMPARE(protectedRanges)
    CORVANE_COMPARE(scenarios)
    CORVANE_COMPARE(properties)
    CORVANE_COMPARE(view)
    CORVANE_COMPARE(sheetFormat)
    CORVANE_COMPARE(pageMargins)
    CORVANE_COMPARE(pageSetup)
    CORVANE_COMPARE(printOptions)
    CORVANE_COMPARE(headerFooter)
    CORVANE_COMPARE(rowBreaks)
    CORVANE_COMPARE(columnBreaks)
    CORVANE_COMPARE(printTitleRows)
    CORVANE_COMPARE(printTitleColumns)
    CORVANE_COMPARE(printArea)
    CORVANE_COMPARE(definedNames)
    CORVANE_COMPARE(images)
    CORVANE_COMPARE(charts)
    CORVANE_COMPARE(shapes)
    CORVANE_COMPARE(drawingInfo)
    CORVANE_COMPARE(sparklines)
    CORVANE_COMPARE(preserved->partPath)
    CORVANE_COMPARE(preserved->relationshipId)
    CORVANE_COMPARE(preserved->sheetId)
    CORVANE_COMPARE(preserved->fragments)
    CORVANE_COMPARE(preserved->relationships)
    CORVANE_COMPARE(preserved->comments)
    CORVANE_COMPARE(preserved->threads)
    CORVANE_COMPARE(preserved->foreignSheet)
#undef CORVANE_COMPARE
    if (a.tables->size() == b.tables->size())
        for (std::size_t i = 0; i < a.tables->size(); ++i)
            out << tableDifferences((*a.tables)[i], (*b.tables)[i]);
    // The writer may declare namespaces the source did without; the source's stay.
    for (const auto &[name, value] : a.preserved->rootAttributes)
        if (auto found = b.preserved->rootAttributes.find(name);
            found == b.preserved->rootAttributes.end() || found->second != value)
            out << " rootAttribute " << name;
    return out.str();
}

/// The document properties as the package stores them: instants in whole seconds (toward the
/// past), a missing created date as 2026-01-01, a missing modified date as the created one.
zedaridev::DocumentProperties asStored(zedaridev::DocumentProperties properties) {
    const auto whole = [](std::optional<zedaridev::AbsoluteTime> &instant) {
        if (instant)
            instant->secondsSince1970 = std::floor(instant->secondsSince1970);
    };
    whole(properties.created);
    whole(properties.modified);
    whole(properties.lastPrinted);
    if (!properties.created)
        properties.created = zedaridev::AbsoluteTime{1767225600.0};
    if (!properties.modified)
        properties.modified = properties.created;
    return properties;
}

/// The names of the workbook fields that differ, sheets and the read's own records aside. A
/// workbook without a theme gets the default one.
std::string workbookDifferences(const Workbook &a, const Workbook &b) {
    std::ostringstream out;
#define CORVANE_COMPARE(x, y, name)                                                                \
    if (!((x) == (y)))                                                                             \
        out << " " name;
    CORVANE_COMPARE(a.sheetNames(), b.sheetNames(), "sheetNames")
    CORVANE_COMPARE(asStored(a.metadata), b.metadata, "metadata")
    CORVANE_COMPARE(a.customProperties, b.customProperties, "customProperties")
    CORVANE_COMPARE(a.epoch, b.epoch, "epoch")
    CORVANE_COMPARE(a.definedNames, b.definedNames, "definedNames")
    CORVANE_COMPARE(a.calculationSettings, b.calculationSettings, "calculationSettings")
    CORVANE_COMPARE(a.indexedColors, b.indexedColors, "indexedColors")
    CORVANE_COMPARE(a.theme.value_or(zedaridev::Theme::defaultTheme()), b.theme, "theme")
    CORVANE_COMPARE(a.codeName, b.codeName, "codeName")
    CORVANE_COMPARE(a.protection, b.protection, "protection")
    CORVANE_COMPARE(a.namedStyles, b.namedStyles, "namedStyles")
    CORVANE_COMPARE(a.differentialStyles, b.differentialStyles, "differentialStyles")
    CORVANE_COMPARE(a.externalLinks, b.externalLinks, "externalLinks")
    CORVANE_COMPARE(a.activeIndex(), b.activeIndex(), "activeIndex")
#undef CORVANE_COMPARE
    return out.str();
}

/// Differences a round trip still shows, by corpus file; each is a gap named in the notes.
const std::map<std::string, std::string> &knownDifferences() {
    static const std::map<std::string, std::string> table = {
        {"ClosedXML/InvalidFirstPageNumber.xlsx", " namedStyles"},
        {"ClosedXML/TemplateWithTableSourcePivotTables.xlsx",
         " [Input] rows [Hedge detail - Nominal] rows [Hedge detail - ILB] rows"},
        {"ClosedXML/tdf97598_scenarios.xlsx", " [Sheet1] scenarios"},
        {"ExcelDataReader/strict_Test_BigFormatted.xlsx", " [TjpAvgift] cell(253,2)"},
        {"ExcelDataReader/strict_Test_LotsOfSheets.xlsx", " [DeNormalisedData] cell(2,3)"},
        {"PhpSpreadsheet/issue.3613.xlsx", " namedStyles"},
        {"PhpSpreadsheet/issue.4248.xlsx", " namedStyles"},
        {"poi/58325_db.xlsx", " [MetasNM001] rows"},
        {"poi/stress020.xlsx", " namedStyles"},
    };
    return table;
}

zedaridev::WriteResult writeAs(const Workbook &workbook) {
    const bool macroEnabled =
        workbook.sourceInfo && workbook.sourceInfo->format == zedaridev::SheetFormat::xlsm;
    return WorkbookWriter::write(workbook, zedaridev::WriteOptions(), macroEnabled);
}

TEST(WorkbookWriterCorpus, ReadWriteReadKeepsTheWorkbook) {
    int written = 0;
    int keptPartsCompared = 0;
    const bool found = testsupport::forEachReadableCorpusPackage(
        [&](const std::string &name, const zedaridev::ByteBuffer &, zedaridev::ReadResult &read) {
            SCOPED_TRACE(name);
            const std::optional<zedaridev::ReadResult> first(std::move(read));
            ++written;
            const Workbook &source = first->workbook;
            const zedaridev::WriteResult result = writeAs(source);
            std::optional<zedaridev::ReadResult> second;
            try {
                second.emplace(XLSXCodec::read(result.data, zedaridev::ReadOptions()));
            } catch (const std::exception &error) {
                ADD_FAILURE() << "the written package does not read back: " << error.what();
                return;
            }
            const Workbook &again = second->workbook;
            std::string differences = workbookDifferences(source, again);
            if (source.sheets.size() == again.sheets.size()) {
                for (std::size_t i = 0; i < source.sheets.size(); ++i) {
                    // The active sheet's tab is written selected, unless its part goes back as it
                    // arrived.
                    Sheet expected = source.sheets[i];
                    if (!expected.preserved->foreignSheet)
                        expected.view.tabSelected =
                            expected.view.tabSelected
                            || static_cast<std::int64_t>(i) == source.activeIndex();
                    if (const std::string sheet = sheetDifferences(expected, again.sheets[i]);
                        !sheet.empty())
                        differences += " [" + expected.name + "]" + sheet;
                }
            }
            const auto known = knownDifferences().find(name);
            EXPECT_EQ(differences, known == knownDifferences().end() ? "" : known->second)
                << "{\"" << name << "\", \"" << differences << "\"},";

            // Kept parts are copied as they were stored.
            const zedaridev::ZipArchive package(result.data);
            for (const auto &[path, part] : source.preserved->parts) {
                if (path.starts_with("docProps/"))
                    continue; // the writer writes its own property parts
                const zedaridev::OpaquePart::Compressed *entry = part.compressedEntry();
                if (!package.contains(path)) {
                    ADD_FAILURE() << "kept part " << path << " was not written";
                    continue;
                }
                if (!entry)
                    continue;
                ++keptPartsCompared;
                const zedaridev::ZipArchive::CompressedEntry copy = package.compressedEntry(path);
                EXPECT_EQ(copy.data, entry->payload) << path;
                EXPECT_EQ(copy.entry.method, entry->method) << path;
                EXPECT_EQ(copy.entry.crc32, entry->crc32) << path;
                EXPECT_EQ(static_cast<std::int64_t>(copy.entry.uncompressedSize),
                          entry->uncompressedSize)
                    << path;
            }

            // Writing is a function of the workbook.
            EXPECT_EQ(writeAs(source).data, result.data);
        });
    if (!found)
        GTEST_SKIP() << "no corpus";
    EXPECT_GT(written, 0);
    EXPECT_GT(keptPartsCompared, 0);
}

} // namespace
} // namespace dovevadaz
