// Recalculates the real files of the shared corpus and compares every supported formula's value
// with the one the producing application cached (see tests/recalc/README.md). A differing cell
// must stand in tests/recalc/differences.tsv with our value, the cached value and the reason.

#include "DovevADAZ/tests/writer/ReadableCorpusPackages.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/CachedValueComparison.h"

namespace excelengine {
namespace {

namespace fs = std::filesystem;

const fs::path recalcDirectory = zedaridev::testsupport::sourceDir() / "ExcelEngine/tests/recalc";

/// Whether the application that saved a file calculates its formulas before it stores their
/// values; libraries that only write files do not, or store placeholders.
bool producerCalculates(std::string_view application) {
    static constexpr std::array<std::string_view, 7> calculating = {
        "Microsoft Excel", "Microsoft Macintosh Excel",
        "LibreOffice",     "gnumeric",
        "Gnumeric",        "WPS",
        "ONLYOFFICE"};
    for (const std::string_view name : calculating)
        if (application.starts_with(name))
            return true;
    return false;
}

/// A listed difference: the values we and the file give and why they differ.
struct ListedDifference {
    std::string ours;
    std::string cached;
    std::string reason;
    bool seen = false;
};

std::string differenceKey(std::string_view file, std::string_view sheet, std::string_view cell) {
    std::string key(file);
    key += '\t';
    key += sheet;
    key += '\t';
    key += cell;
    return key;
}

// Every supported formula of the files whose producer calculates agrees with its cached value
// or stands in the difference list with exactly our value, the cached value and a reason; an
// entry that agrees again, or whose file is no longer compared, fails too. With
// CORVANE_WRITE_RECALC_DIFFERENCES set the test rewrites the list from what it finds, keeping
// the reasons of entries that still hold and writing "unknown" for new ones (which then fail).
TEST(CorpusRecalc, SupportedFormulasAgreeWithCachedValuesOrAreListed) {
    const auto leftOutRows = zedaridev::testsupport::readTable(recalcDirectory / "left-out.tsv");
    std::map<std::string, bool> leftOut; // file -> seen
    for (const auto &row : leftOutRows) {
        ASSERT_EQ(row.size(), 2u) << "left-out line for " << row.front();
        EXPECT_FALSE(row[1].empty()) << row[0];
        leftOut[row[0]] = false;
    }
    std::map<std::string, ListedDifference> listed;
    for (const auto &row : zedaridev::testsupport::readTable(recalcDirectory / "differences.tsv")) {
        ASSERT_EQ(row.size(), 6u) << "difference line for " << row.front();
        EXPECT_TRUE(!row[5].empty() && row[5] != "unknown")
            << "no reason for " << row[0] << " " << row[1] << "!" << row[2];
        listed[differenceKey(row[0], row[1], row[2])] = {row[3], row[4], row[5]};
    }

    // file -> its difference lines, as the rewrite writes them
    std::map<std::string, std::vector<std::string>> found;
    int compared = 0;
    std::int64_t supported = 0;
    const bool hasCorpus = dovevadaz::testsupport::forEachReadableCorpusPackage(
        [&](const std::string &file, const zedaridev::ByteBuffer &, zedaridev::ReadResult &read) {
            if (const auto it = leftOut.find(file); it != leftOut.end()) {
                it->second = true;
                return;
            }
            const auto &source = read.workbook.sourceInfo;
            if (!source || !source->application || !producerCalculates(*source->application))
                return;
            ++compared;
            const benchsupport::RecalcOutcome outcome = benchsupport::recalculate(read.workbook);
            supported += outcome.supported;
            for (const benchsupport::RecalcDifference &difference : outcome.differences) {
                const std::string key = differenceKey(file, difference.sheet, difference.cell);
                std::string reason = "unknown";
                const auto entry = listed.find(key);
                if (entry == listed.end()) {
                    ADD_FAILURE() << "unlisted difference " << key << ": ours " << difference.ours
                                  << ", cached " << difference.cached;
                } else {
                    entry->second.seen = true;
                    EXPECT_EQ(entry->second.ours, difference.ours) << key;
                    EXPECT_EQ(entry->second.cached, difference.cached) << key;
                    if (entry->second.ours == difference.ours
                        && entry->second.cached == difference.cached)
                        reason = entry->second.reason;
                }
                found[file].push_back(key + '\t' + difference.ours + '\t' + difference.cached + '\t'
                                      + reason);
            }
        });
    if (!hasCorpus)
        GTEST_SKIP() << "no corpus at " << zedaridev::testsupport::corpusPath();
    EXPECT_GT(compared, 100);
    EXPECT_GT(supported, 10'000);
    for (const auto &[key, entry] : listed)
        EXPECT_TRUE(entry.seen) << "listed difference no longer found: " << key;
    for (const auto &[file, seen] : leftOut)
        EXPECT_TRUE(seen) << "left-out file not in the corpus: " << file;

    if (std::getenv("CORVANE_WRITE_RECALC_DIFFERENCES")) {
        std::ofstream out(recalcDirectory / "differences.tsv", std::ios::trunc);
        out << "# Formula cells of the corpus whose value differs from the cached one; "
               "README.md says how the list is made.\n"
               "# file\tsheet\tcell\tours\tcached\treason\n";
        for (const auto &[file, lines] : found)
            for (const std::string &line : lines)
                out << line << '\n';
    }
}

} // namespace
} // namespace excelengine
