// Every pivot table of the corpus read, written and read again.

#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/reader/PivotCacheParser.h"
#include "DovevADAZ/tests/writer/PeerLines.h"
#include "DovevADAZ/tests/writer/PivotWrittenForm.h"
#include "DovevADAZ/tests/writer/ReadableCorpusPackages.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/crypto/SHA256.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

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

/// The name a written package is saved under for other programs: its corpus path with "/" as
/// "__".
std::string exportedName(std::string name) {
    for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/'))
        name.replace(at, 1, "__");
    return name;
}

/// The package that holds the pivot table made here rather than read.
constexpr std::string_view builtPivotPackage = "built-pivot.xlsx";

/// A pivot table made from a source range, as a program using the library makes one: amounts
/// summed by region down and quarter across, filtered by product, over a data sheet.
zedaridev::Workbook builtPivotWorkbook() {
    std::vector<zedaridev::Sheet> sheets;
    sheets.emplace_back("Sales data");
    sheets.emplace_back("Report");
    zedaridev::Workbook book(std::move(sheets));
    book.modifySheet("Sales data", [](zedaridev::Sheet &sheet) {
        using zedaridev::CellValue;
        const char *headers[] = {"Region", "Quarter", "Product", "Amount"};
        for (std::int64_t column = 1; column <= 4; ++column)
            sheet.setValue(CellValue::text(headers[column - 1]), 1, column);
        const char *regions[] = {"North", "South", "East"};
        const char *products[] = {"Tea", "Coffee"};
        for (std::int64_t row = 2; row <= 13; ++row) {
            sheet.setValue(CellValue::text(regions[row % 3]), row, 1);
            sheet.setValue(CellValue::text("Q" + std::to_string(1 + row % 4)), row, 2);
            sheet.setValue(CellValue::text(products[row % 2]), row, 3);
            sheet.setValue(CellValue::number(static_cast<double>(row * 10)), row, 4);
        }
    });
    const bool added =
        book.addPivotTable("Sales by region", "Report", zedaridev::CellRef(3, 2),
                           zedaridev::CellRange(1, 1, 13, 4), "Sales data", {"Region"}, {"Quarter"},
                           {"Product"}, {{"Amount", zedaridev::PivotDataField::Function::sum}});
    EXPECT_TRUE(added);
    return book;
}

/// A package written from a workbook, and the read of what was written.
struct WrittenPivotPackage {
    zedaridev::ByteBuffer data;
    zedaridev::ReadResult again;
};

WrittenPivotPackage writtenAndReadAgain(const zedaridev::Workbook &workbook) {
    zedaridev::ByteBuffer data = writtenPackage(workbook).data;
    zedaridev::ReadResult again = XLSXCodec::read(data, {});
    return {std::move(data), std::move(again)};
}

std::string sha256Text(const zedaridev::ByteBuffer &bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string digest;
    for (const std::uint8_t byte : zedaridev::SHA256::hash(bytes.span())) {
        digest += hex[byte >> 4];
        digest += hex[byte & 15];
    }
    return digest;
}

/// The written packages openpyxl (3.0.9) cannot load, with the error it gives.
const std::map<std::string, std::string> &openpyxlRefuses() {
    // openpyxl declares every optional attribute of an OLAP cache's KPI as required text (its
    // PCDKPI class), so a `kpi` element lacking one fails with this error. The KPIs of this
    // cache have no "time" and are kept as read; the original, a Strict package, loads only
    // because openpyxl reads none of its sheets and so never reaches the cache.
    static const std::map<std::string, std::string> refused = {
        {"Open-XML-SDK__filter_type.xlsx", "expected <class 'str'>"}};
    return refused;
}

// A table made with initFromSource, written and read again, is what the writer's rules make of
// it: a cache without records that the opening program rebuilds.
TEST(PivotCorpus, BuiltTableComesBackAsWritten) {
    const zedaridev::Workbook built = builtPivotWorkbook();
    const std::vector<const PivotTable *> tables = pivotTablesOf(built);
    ASSERT_EQ(tables.size(), 1U);
    const zedaridev::WriteResult written = writtenPackage(built);
    EXPECT_TRUE(written.warnings.empty());
    const zedaridev::ReadResult again = XLSXCodec::read(written.data, {});
    const std::vector<const PivotTable *> tablesAgain = pivotTablesOf(again.workbook);
    ASSERT_EQ(tablesAgain.size(), 1U);
    EXPECT_EQ(pivotDifferences(testsupport::pivotTableAsWritten(*tables[0], *tablesAgain[0]),
                               *tablesAgain[0]),
              "");
    EXPECT_EQ(tablesAgain[0]->cache.sourceSheet, "Sales data");
    EXPECT_EQ(tablesAgain[0]->cache.sourceRef, zedaridev::CellRange(1, 1, 13, 4));
    EXPECT_FALSE(tablesAgain[0]->cache.recordsXML);
}

// Read, written and read again, every table comes back as the writer's rules leave it, its
// records byte for byte; the workbook part lists a cache per table, each written with its
// parts; and a second write gives the same pivot parts. openpyxl then loads every written
// package and the built one, and finds each table's name, location and source.
// With CORVANE_WRITTEN_PIVOTS_DIR set, the packages stay there for
// scripts/check-written-pivots.py.
TEST(PivotCorpus, TablesAndCachesComeBackAsWritten) {
    namespace fs = std::filesystem;
    const char *keep = std::getenv("CORVANE_WRITTEN_PIVOTS_DIR");
    const fs::path directory =
        keep ? fs::path(keep)
             : fs::temp_directory_path() / ("written-pivots-" + std::to_string(::getpid()));
    int tablesSeen = 0;
    std::set<std::string> withPivots;
    std::map<std::string, std::size_t> tablesPerPackage;
    const bool found = testsupport::forEachReadableCorpusPackage(
        [&](const std::string &name, const zedaridev::ByteBuffer &,
            zedaridev::ReadResult &read) {
            const std::vector<const PivotTable *> tables = pivotTablesOf(read.workbook);
            if (tables.empty())
                return;
            SCOPED_TRACE(name);
            withPivots.insert(name);
            const zedaridev::WriteResult first = writtenPackage(read.workbook);
            testsupport::writeFile(directory / exportedName(name), first.data);
            const zedaridev::ReadResult again = XLSXCodec::read(first.data, {});
            const std::vector<const PivotTable *> tablesAgain = pivotTablesOf(again.workbook);
            if (!tablesAgain.empty())
                tablesPerPackage[exportedName(name)] = tablesAgain.size();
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

    const zedaridev::Workbook built = builtPivotWorkbook();
    testsupport::writeFile(directory / builtPivotPackage, writtenPackage(built).data);
    tablesPerPackage[std::string(builtPivotPackage)] = pivotTablesOf(built).size();
    if (::access("/usr/bin/python3", X_OK) == 0) {
        // One line per table (package, sheet, name, location, source), or one line saying
        // the package does not load.
        const auto [status, output] =
            testsupport::runPeerScript("check-written-pivots.py openpyxl", directory);
        std::map<std::string, std::size_t> linesPerPackage;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            const std::string package = line.substr(0, line.find('\t'));
            if (line.find("\tdoes not load: ") == std::string::npos) {
                ++linesPerPackage[package];
                continue;
            }
            const auto refused = openpyxlRefuses().find(package);
            if (refused == openpyxlRefuses().end())
                ADD_FAILURE() << line;
            else if (line.find(refused->second) == std::string::npos)
                ADD_FAILURE() << line << " is not " << refused->second;
            else
                tablesPerPackage.erase(package);
        }
        EXPECT_EQ(status, openpyxlRefuses().empty() ? 0 : 1) << output;
        EXPECT_EQ(linesPerPackage, tablesPerPackage) << output;
    }
    if (!keep)
        fs::remove_all(directory);
}

/// What LibreOffice shows of a package's pivot tables: each data-pilot table's source range, as
/// "Sheet!A1:D13", and the names it kept. LibreOffice names pivot tables uniquely within a
/// document, so a name taken by an earlier table is replaced by "DataPilot" and a number.
struct DataPilots {
    std::multiset<std::string> sources;
    std::set<std::string> names;

    friend bool operator==(const DataPilots &, const DataPilots &) = default;
};

std::ostream &operator<<(std::ostream &out, const DataPilots &pilots) {
    for (const std::string &source : pilots.sources)
        out << " " << source;
    out << " |";
    for (const std::string &name : pilots.names)
        out << " " << name;
    return out;
}

/// "Sheet!A1:D13" from LibreOffice's "Sheet.A1:Sheet.D13" or "'Sales data'.A1:'Sales data'.D13".
std::string rangeFromLibreOffice(std::string_view address) {
    const auto end = [](std::string_view text) {
        const std::size_t dot = text.rfind('.');
        std::string sheet(text.substr(0, dot));
        if (sheet.size() >= 2 && sheet.front() == '\'') {
            sheet = sheet.substr(1, sheet.size() - 2);
            for (std::size_t at = sheet.find("''"); at != std::string::npos;
                 at = sheet.find("''", at + 1))
                sheet.erase(at, 1);
        }
        return std::pair{sheet, std::string(text.substr(dot + 1))};
    };
    // The ends are split at the first colon outside quotes.
    std::size_t colon = 0;
    for (bool quoted = false; colon < address.size() && (quoted || address[colon] != ':'); ++colon)
        quoted = quoted != (address[colon] == '\'');
    if (colon == address.size())
        colon = std::string_view::npos;
    const auto [sheet, first] = end(address.substr(0, colon));
    std::string range = sheet + "!" + first;
    if (colon != std::string_view::npos)
        range += ":" + end(address.substr(colon + 1)).second;
    return range;
}

/// The data-pilot tables LibreOffice should show for a written package read again: one per
/// table over a worksheet range or a named table of the workbook; it imports none over an
/// external (OLAP) source.
DataPilots expectedDataPilots(const zedaridev::Workbook &workbook) {
    DataPilots pilots;
    for (const PivotTable *table : pivotTablesOf(workbook)) {
        const zedaridev::PivotCache &cache = table->cache;
        if (cache.sourceFragment)
            continue;
        std::optional<std::string> source;
        if (!cache.sourceName) {
            source = cache.sourceSheet + "!" + cache.sourceRef.description();
        } else {
            for (const zedaridev::Sheet &sheet : workbook.sheets)
                for (const zedaridev::StructuredTable &named : *sheet.structuredTables)
                    if (named.name == *cache.sourceName)
                        source = sheet.name + "!" + named.ref.description();
        }
        if (!source) {
            ADD_FAILURE() << table->name << ": no range for the source " << *cache.sourceName;
            continue;
        }
        pilots.sources.insert(*source);
        pilots.names.insert(table->name);
    }
    return pilots;
}

// LibreOffice is not installed where the tests run; what it showed of the written packages was
// recorded by hand with the packages' digests:
//   CORVANE_WRITTEN_PIVOTS_DIR=/tmp/written-pivots build/dev/DovevADAZ/DovevADAZTests
//       --gtest_filter=PivotCorpus.TablesAndCachesComeBackAsWritten
//   /usr/bin/python3 scripts/check-written-pivots.py libreoffice /tmp/written-pivots
//       DovevADAZ/tests/testdata/writer/pivots-libreoffice.tsv
// Each package must still be written as it was then, and LibreOffice found one data-pilot table
// per table, with its name and source range.
TEST(PivotCorpus, LibreOfficeFindsEveryTable) {
    const std::filesystem::path golden =
        zedaridev::testsupport::testdataPath("writer/pivots-libreoffice.tsv");
    if (!std::filesystem::exists(golden))
        GTEST_SKIP() << "no LibreOffice golden; see scripts/check-written-pivots.py";
    const std::filesystem::path corpus = zedaridev::testsupport::corpusPath();
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus";
    std::map<std::string, std::string> digests;
    std::map<std::string, DataPilots> found;
    for (const std::vector<std::string> &row : zedaridev::testsupport::readTable(golden)) {
        ASSERT_GE(row.size(), 3U);
        const std::string package = zedaridev::testsupport::unescaped(row[1]);
        if (row[0] == "package") {
            digests[package] = row[2];
            found[package];
        } else {
            ASSERT_EQ(row.size(), 4U);
            found[package].sources.insert(
                rangeFromLibreOffice(zedaridev::testsupport::unescaped(row[3])));
            const std::string name = zedaridev::testsupport::unescaped(row[2]);
            if (!name.starts_with("DataPilot"))
                found[package].names.insert(name);
        }
    }
    EXPECT_TRUE(digests.contains(std::string(builtPivotPackage)));
    EXPECT_GE(digests.size(), 14U);
    for (const auto &[package, digest] : digests) {
        SCOPED_TRACE(package);
        zedaridev::Workbook source;
        if (package == builtPivotPackage) {
            source = builtPivotWorkbook();
        } else {
            std::string path = package;
            for (std::size_t at = path.find("__"); at != std::string::npos; at = path.find("__"))
                path.replace(at, 2, "/");
            const std::string bytes = zedaridev::testsupport::readFileBytes(corpus / path);
            ASSERT_FALSE(bytes.empty()) << path;
            source = XLSXCodec::read(zedaridev::ByteBuffer::copyOf(std::string_view(bytes)), {})
                         .workbook;
        }
        const WrittenPivotPackage written = writtenAndReadAgain(source);
        EXPECT_EQ(sha256Text(written.data), digest)
            << "the package changed since LibreOffice converted it: convert again as the "
               "comment above says";
        EXPECT_EQ(found[package], expectedDataPilots(written.again.workbook));
    }
}

} // namespace
} // namespace dovevadaz
