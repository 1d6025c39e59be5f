// Every pivot table of the corpus read, written and read again.

#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/reader/PivotCacheParser.h"
#include "DovevADAZ/tests/writer/PivotWrittenForm.h"
#include "DovevADAZ/tests/writer/ReadableCorpusPackages.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::PivotCache;
using zedaridev::PivotTable;

/// The members in which two tables differ, by name; empty when they are equal.
std::string pivotDifferences(const PivotTable &a, const PivotTable &b) {
    std::ostringstream out;
#define CORVANE_PIVOT_MEMBER(member)                                                               \
    if (!(a.member == b.member))                                                                   \
        out << " " #member;
    CORVANE_PIVOT_MEMBER(name)
    CORVANE_PIVOT_MEMBER(location)
    CORVANE_PIVOT_MEMBER(fields)
    CORVANE_PIVOT_MEMBER(rowFields)
    CORVANE_PIVOT_MEMBER(columnFields)
    CORVANE_PIVOT_MEMBER(pageFields)
    CORVANE_PIVOT_MEMBER(dataFields)
    CORVANE_PIVOT_MEMBER(dataCaption)
    CORVANE_PIVOT_MEMBER(showsRowGrandTotals)
    CORVANE_PIVOT_MEMBER(showsColumnGrandTotals)
    CORVANE_PIVOT_MEMBER(styleInfo)
    CORVANE_PIVOT_MEMBER(otherAttributes)
    CORVANE_PIVOT_MEMBER(fragments)
    CORVANE_PIVOT_MEMBER(namespaces)
    CORVANE_PIVOT_MEMBER(partPath)
    CORVANE_PIVOT_MEMBER(relationshipId)
    CORVANE_PIVOT_MEMBER(cache.sourceRef)
    CORVANE_PIVOT_MEMBER(cache.sourceSheet)
    CORVANE_PIVOT_MEMBER(cache.sourceName)
    CORVANE_PIVOT_MEMBER(cache.fields)
    CORVANE_PIVOT_MEMBER(cache.refreshesOnLoad)
    CORVANE_PIVOT_MEMBER(cache.recordCount)
    CORVANE_PIVOT_MEMBER(cache.refreshedBy)
    CORVANE_PIVOT_MEMBER(cache.otherAttributes)
    CORVANE_PIVOT_MEMBER(cache.fragments)
    CORVANE_PIVOT_MEMBER(cache.sourceFragment)
    CORVANE_PIVOT_MEMBER(cache.namespaces)
    CORVANE_PIVOT_MEMBER(cache.recordsXML)
#undef CORVANE_PIVOT_MEMBER
    return out.str();
}

std::vector<const PivotTable *> pivotTablesOf(const zedaridev::Workbook &workbook) {
    std::vector<const PivotTable *> tables;
    for (const zedaridev::Sheet &sheet : workbook.sheets)
        for (const PivotTable &table : *sheet.pivotTables)
            tables.push_back(&table);
    return tables;
}

zedaridev::WriteResult writtenPackage(const zedaridev::Workbook &workbook) {
    const bool macroEnabled =
        workbook.sourceInfo && workbook.sourceInfo->format == zedaridev::SheetFormat::xlsm;
    return WorkbookWriter::write(workbook, zedaridev::WriteOptions(), macroEnabled);
}

/// With CORVANE_WRITTEN_PIVOTS_DIR set, the written package is saved there under its corpus
/// name with "/" as "__", for the checks of other programs (scripts/check-written-pivots.py).
void exportWritten(const std::string &name, const zedaridev::ByteBuffer &bytes) {
    const char *directory = std::getenv("CORVANE_WRITTEN_PIVOTS_DIR");
    if (!directory)
        return;
    std::string file = name;
    for (std::size_t at = file.find('/'); at != std::string::npos; at = file.find('/'))
        file.replace(at, 1, "__");
    std::ofstream out(std::string(directory) + "/" + file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.span().data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Read, written and read again, every table comes back as the writer's rules leave it, its
// records byte for byte; the workbook part lists a cache per table, each written with its
// parts; and a second write gives the same pivot parts.
TEST(PivotCorpus, TablesAndCachesComeBackAsWritten) {
    int tablesSeen = 0;
    std::set<std::string> withPivots;
    const bool found = testsupport::forEachReadableCorpusPackage(
        [&](const std::string &name, const zedaridev::ByteBuffer &,
            zedaridev::ReadResult &read) {
            const std::vector<const PivotTable *> tables = pivotTablesOf(read.workbook);
            if (tables.empty())
                return;
            SCOPED_TRACE(name);
            withPivots.insert(name);
            const zedaridev::WriteResult first = writtenPackage(read.workbook);
            exportWritten(name, first.data);
            const zedaridev::ReadResult again = XLSXCodec::read(first.data, {});
            const std::vector<const PivotTable *> tablesAgain = pivotTablesOf(again.workbook);
            // A table that does not validate (one placing no field) is left out, with a warning.
            std::size_t notWritten = 0;
            for (const zedaridev::ConversionWarning &warning : first.warnings)
                if (warning.message.starts_with("pivot table not written: "))
                    ++notWritten;
            std::vector<const PivotTable *> valid;
            for (const PivotTable *table : tables) {
                try {
                    table->validate();
                    valid.push_back(table);
                } catch (const std::exception &) {
                }
            }
            EXPECT_EQ(notWritten, tables.size() - valid.size());
            ASSERT_EQ(tablesAgain.size(), valid.size());
            for (std::size_t i = 0; i < valid.size(); ++i) {
                SCOPED_TRACE(valid[i]->name);
                ++tablesSeen;
                EXPECT_EQ(pivotDifferences(testsupport::pivotTableAsWritten(*valid[i],
                                                                            *tablesAgain[i]),
                                           *tablesAgain[i]),
                          "");
            }

            // One cache per table, listed by the workbook part, each with its parts.
            const zedaridev::ZipArchive written(first.data);
            const std::string workbookXML(written.read("xl/workbook.xml").view());
            const std::regex entry("<pivotCache cacheId=\"(\\d+)\" r:id=\"(rId\\d+)\"/>");
            std::set<std::string> listedIds;
            for (auto it = std::sregex_iterator(workbookXML.begin(), workbookXML.end(), entry);
                 it != std::sregex_iterator(); ++it)
                listedIds.insert((*it)[1]);
            std::set<std::string> cacheIds;
            for (const PivotTable *table : tablesAgain) {
                ASSERT_TRUE(table->cache.cacheId && table->cache.definitionPath);
                cacheIds.insert(std::to_string(*table->cache.cacheId));
                EXPECT_TRUE(written.contains(*table->cache.definitionPath));
                if (table->cache.recordsXML) {
                    EXPECT_TRUE(table->cache.recordsPath
                                && written.contains(*table->cache.recordsPath));
                }
            }
            EXPECT_EQ(cacheIds.size(), valid.size());
            EXPECT_EQ(listedIds, cacheIds);

            // Written again, the pivot parts are the same bytes.
            const zedaridev::ZipArchive second(writtenPackage(again.workbook).data);
            for (const std::string &part : written.names()) {
                if (part.starts_with("xl/pivot")) {
                    EXPECT_TRUE(second.contains(part) && second.read(part) == written.read(part))
                        << part;
                }
            }
        });
    if (!found)
        GTEST_SKIP() << "no corpus";
    EXPECT_GE(withPivots.size(), 14U);
    EXPECT_GE(tablesSeen, 30);
}

} // namespace
} // namespace dovevadaz
