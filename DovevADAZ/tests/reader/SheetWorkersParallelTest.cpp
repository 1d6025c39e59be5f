#include "DovevADAZ/reader/SheetReadContext.h"
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/tests/reader/TestPackage.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/WorksheetCellsPackage.h"

namespace dovevadaz {
namespace {

using namespace dovevadaz::testsupport;
using zedaridev::ByteBuffer;
using zedaridev::ConversionWarning;
using zedaridev::ReadOptions;

ReadOptions withConcurrency(std::optional<std::int64_t> concurrency) {
    ReadOptions options;
    options.concurrency = concurrency;
    return options;
}

TEST(SheetWorkerCount, FollowsSizesAndOptions) {
    const auto processors = static_cast<std::int64_t>(std::thread::hardware_concurrency());
    struct Case {
        const char *label;
        std::vector<std::int64_t> sizes;
        std::optional<std::int64_t> concurrency;
        std::int64_t workers;
    };
    const std::vector<Case> cases = {
        {"no worksheet", {}, std::nullopt, 1},
        {"one large worksheet", {50'000'000}, std::nullopt, 1},
        {"one worksheet, concurrency asked", {10}, 8, 1},
        {"3 MB in two", {1'500'000, 1'500'000}, std::nullopt, 1},
        {"just under 4 MiB", {0x3FFFFF - 1, 1}, std::nullopt, 1},
        {"just over 4 MiB", {0x3FFFFF, 1}, std::nullopt, std::min<std::int64_t>(2, processors)},
        {"5 MB in two",
         {2'500'000, 2'500'000},
         std::nullopt,
         std::min<std::int64_t>(2, processors)},
        {"concurrency 0", {2'500'000, 2'500'000}, 0, 1},
        {"concurrency -3", {2'500'000, 2'500'000}, -3, 1},
        {"concurrency 16, three worksheets", {1, 2, 3}, 16, 3},
        {"concurrency 2 on small parts", {1, 2, 3}, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sheetWorkerCount(c.sizes, withConcurrency(c.concurrency)), c.workers);
    }
}

TEST(SelectedWorksheetSize, OnlyWorksheetsThatWillBeParsed) {
    const ByteBuffer bytes =
        storedPackage({{"xl/worksheets/a.xml", "12345"}, {"xl/charts/c.xml", "<c/>"}});
    const zedaridev::ZipArchive zip(bytes);
    const std::vector<zedaridev::Relationship> rels = {
        {"r1", relationshipNamespace + "/worksheet", "worksheets/a.xml", std::nullopt},
        {"r2", relationshipNamespace + "/chartsheet", "charts/c.xml", std::nullopt},
        {"r3", relationshipNamespace + "/worksheet", "worksheets/gone.xml", std::nullopt}};
    ReadOptions selecting;
    selecting.sheets = zedaridev::SheetSelection::named({"Other"});
    struct Case {
        const char *rId;
        const ReadOptions &options;
        std::optional<std::int64_t> size;
    };
    const ReadOptions all;
    const std::vector<Case> cases = {
        {"r1", all, 5},
        {"r2", all, std::nullopt},
        {"r3", all, 0},
        {"none", all, std::nullopt},
        {"r1", selecting, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rId);
        EXPECT_EQ(selectedWorksheetSize(0, "Sheet", c.rId, rels, c.options, zip, "xl"), c.size);
    }
}

struct WorkerRead {
    std::optional<WorkbookReadOutcome> outcome;
    std::string error;
};

WorkerRead readWith(const ByteBuffer &bytes, ReadOptions options) {
    WorkerRead read;
    try {
        read.outcome.emplace(readWorkbookPackage(bytes, options));
    } catch (const std::exception &error) {
        read.error = error.what();
    }
    return read;
}

void expectSameRead(const WorkerRead &expected, const WorkerRead &actual) {
    ASSERT_EQ(expected.outcome.has_value(), actual.outcome.has_value()) << actual.error;
    EXPECT_EQ(expected.error, actual.error);
    if (!expected.outcome)
        return;
    EXPECT_TRUE(expected.outcome->workbook == actual.outcome->workbook);
    EXPECT_EQ(expected.outcome->warnings, actual.outcome->warnings);
}

std::int64_t cellCount(const zedaridev::Workbook &workbook) {
    std::int64_t cells = 0;
    for (const zedaridev::Sheet &sheet : workbook.sheets)
        for (const zedaridev::Table &table : *sheet.tables)
            cells += static_cast<std::int64_t>(table.storedCellCount());
    return cells;
}

/// Reads `bytes` with one worker, then with 2 and 8, also under the cell limits that matter
/// (0, 1, 17, 4,096, the total minus one and the total), and expects every read to equal the
/// one-worker read of the same limit. The total is `cellElements`, the number of `c` elements
/// in the worksheets' cell data, when known (else the cells the unlimited read stores): a read
/// limited to it must truncate nothing and equal the unlimited read. With `exactCounts` it also
/// expects each limited read to keep exactly min(limit, total) cells (true where every `c`
/// element becomes one stored cell). With a `spread` number the reads are a fixed few of these
/// instead: the unlimited read with one worker and with 2 or 8 (by the number's parity), and one
/// limit (the number modulo the six) with one worker and with 2 or 8 (by the number's sixes), so
/// that consecutive numbers go through every limit with both worker counts.
void expectReadsIndependentOfWorkers(const ByteBuffer &bytes, bool exactCounts,
                                     std::optional<std::int64_t> cellElements,
                                     std::optional<std::size_t> spread = std::nullopt) {
    const auto skipped = [&](std::int64_t concurrency, std::size_t turn) {
        return spread && (concurrency == 2) != (turn % 2 == 0);
    };
    const WorkerRead unlimited = readWith(bytes, withConcurrency(1));
    for (const std::int64_t concurrency : {2, 8})
        if (!skipped(concurrency, spread.value_or(0)))
            expectSameRead(unlimited, readWith(bytes, withConcurrency(concurrency)));
    if (!unlimited.outcome)
        return;
    const std::int64_t total = cellElements.value_or(cellCount(unlimited.outcome->workbook));
    const std::array<std::int64_t, 6> limits = {0, 1, 17, 4096, total - 1, total};
    for (std::size_t index = 0; index < limits.size(); ++index) {
        if (spread && index != *spread % limits.size())
            continue;
        const std::int64_t limit = limits[index];
        SCOPED_TRACE("cell limit " + std::to_string(limit));
        ReadOptions options = withConcurrency(1);
        options.cellLimit = limit;
        const WorkerRead one = readWith(bytes, options);
        if (one.outcome && exactCounts) {
            EXPECT_EQ(cellCount(one.outcome->workbook),
                      std::min(std::max<std::int64_t>(limit, 0), total));
        }
        if (limit == total && (exactCounts || cellElements)) {
            expectSameRead(unlimited, one);
        }
        for (const std::int64_t concurrency : {2, 8}) {
            if (skipped(concurrency, spread.value_or(0) / limits.size()))
                continue;
            options.concurrency = concurrency;
            expectSameRead(one, readWith(bytes, options));
        }
    }
}

TEST(ParallelSheetReading, TenSheetWorkbookReadsAlikeWithAnyWorkersAndLimits) {
    // Under the sanitizers (the `sanitize` and `tsan` test presets set CORVANE_SANITIZED) the
    // 21 reads of the million-cell benchmark workbook took two minutes; there the same ten
    // sheets have 1,000 rows each, which still puts every limit but the total inside a sheet
    // and gives every worker sheets to read.
    const bool sanitized = std::getenv("CORVANE_SANITIZED") != nullptr;
    const std::uint32_t rows = sanitized ? 1'000 : 10'000;
    ByteBuffer smaller;
    if (sanitized)
        smaller = benchsupport::packageOf(benchsupport::detail::makeWorksheetCellsPackageParts(
            benchsupport::detail::makeWorksheetCellsParts(rows), 10));
    const ByteBuffer &bytes = sanitized ? smaller : benchsupport::tenSheetsPackage();
    const WorkerRead read = readWith(bytes, withConcurrency(8));
    ASSERT_TRUE(read.outcome) << read.error;
    ASSERT_EQ(read.outcome->workbook.sheets.size(), 10u);
    EXPECT_EQ(cellCount(read.outcome->workbook), std::int64_t{rows} * 10 * 10);
    expectReadsIndependentOfWorkers(bytes, true, std::nullopt);
}

TEST(ParallelSheetReading, CorpusReadsAlikeWithAnyWorkersAndLimits) {
    namespace ts = zedaridev::testsupport;
    if (!std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    // The `c` elements of each package's worksheets, counted by a plain XML parser.
    std::map<std::string, std::int64_t> cellElements;
    for (const auto &row : ts::readTable(ts::testdataPath("reader/corpus-cell-counts.tsv")))
        cellElements[row.at(0)] += std::stoll(row.at(2));
    // Under the sanitizers a read costs many times what it does in the ci run, which makes all
    // 21 reads of each package; there (the `sanitize` test preset sets CORVANE_SANITIZED) each
    // package still goes through the one-worker and the parallel read unlimited and under one
    // limit, in 4 reads, and every twelve packages take every limit with both worker counts.
    const bool spreadReads = std::getenv("CORVANE_SANITIZED") != nullptr;
    int packages = 0;
    for (const auto &row : ts::readTable(ts::corpusPath() / "MANIFEST.tsv")) {
        if (row.empty() || !(row[0].ends_with(".xlsx") || row[0].ends_with(".xlsm")))
            continue;
        SCOPED_TRACE(row[0]);
        const ByteBuffer bytes =
            ByteBuffer::copyOf(std::string_view(ts::readFileBytes(ts::corpusPath() / row[0])));
        // In corpus sheets the cells stored and the `c` elements differ (merges and links
        // add cells, a repeated address stores one), so the cells kept under a limit are not
        // compared; a limit of all the `c` elements must still truncate nothing.
        const auto counted = cellElements.find(row[0]);
        expectReadsIndependentOfWorkers(
            bytes, false,
            counted == cellElements.end() ? std::nullopt
                                          : std::optional<std::int64_t>(counted->second),
            spreadReads ? std::optional<std::size_t>(static_cast<std::size_t>(packages))
                        : std::nullopt);
        ++packages;
    }
    EXPECT_GT(packages, 0);
}

TEST(ParallelSheetReading, EveryWorkerErrorIsReportedInSheetOrder) {
    // The second and third sheets fail; the read reports the second's error, whatever the
    // workers' order.
    const ByteBuffer bytes = storedPackage({
        {"xl/workbook.xml", workbookXML("<sheet name=\"A\" r:id=\"r1\"/>"
                                        "<sheet name=\"B\" r:id=\"r2\"/>"
                                        "<sheet name=\"C\" r:id=\"nothing\"/>")},
        {"xl/_rels/workbook.xml.rels",
         relationshipsXML({{"r1", "worksheet", "a.xml"}, {"r2", "worksheet", "b.xml"}})},
        {"xl/a.xml", worksheetXML("<sheetData/>")},
        {"xl/b.xml", worksheetXML("<sheetData><row>")},
    });
    for (const std::int64_t concurrency : {1, 3}) {
        const WorkerRead read = readWith(bytes, withConcurrency(concurrency));
        EXPECT_FALSE(read.outcome);
        EXPECT_NE(read.error.find("xl/b.xml"), std::string::npos) << read.error;
    }
}

} // namespace
} // namespace dovevadaz
