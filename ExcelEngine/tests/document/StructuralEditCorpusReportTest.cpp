// Every structural edit kind on the first sheet of every corpus package: how many packages take
// it and, for the others, how often each refusal sentence comes. The committed tables
// (tests/oracle/structural/corpus-report/) are compared with a fresh run, so a change in what
// the edits accept shows in review; with CORVANE_WRITE_CORPUS_REPORT set the run writes them
// instead. The kinds are split between two suites, which run side by side.

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/tests/document/StructuralEditKinds.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace excelengine {
namespace {

namespace fs = std::filesystem;

const fs::path corpusReportDirectory =
    zedaridev::testsupport::sourceDir() / "ExcelEngine/tests/oracle/structural/corpus-report";

/// An edit kind and the arguments it takes on a package's first sheet, after the sheet prefix
/// (a cell move's target too).
using CorpusEdit = std::pair<std::string, std::vector<std::string>>;

std::string quotedSheet(const std::string &name) {
    std::string quoted = "'";
    for (const char c : name) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'!";
}

/// "accepted", or the refusal on one line.
std::string outcomeOf(const std::function<void()> &action) {
    std::string outcome = "accepted";
    try {
        action();
    } catch (const ExcelError &error) {
        outcome = "refused: " + error.description();
    } catch (const std::exception &error) {
        outcome = std::string("failed: ") + error.what();
    }
    std::replace_if(
        outcome.begin(), outcome.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
    return outcome;
}

/// "kind <TAB> outcome <TAB> packages" lines: per kind, the accepted count first, then the
/// refusals from the most frequent.
std::string corpusReport(const std::vector<CorpusEdit> &edits) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    std::map<std::string, std::map<std::string, int>> outcomes;
    int packages = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        ++packages;
        std::optional<ExcelDocument> document;
        const std::string opened = outcomeOf([&] { document = ExcelDocument::open(file.path()); });
        ++outcomes["open"][opened];
        if (!document || document->workbook().sheets.size() == 0)
            continue;
        const std::string sheet = quotedSheet(document->workbook().sheets[0].name);
        for (const auto &[kind, arguments] : edits) {
            const auto &action = testsupport::structuralEditKinds().at(kind);
            if (!action) {
                ++outcomes[kind]["pending"];
                continue;
            }
            std::vector<std::string> placed = arguments;
            placed[0] = sheet + placed[0];
            if (kind == "move-cells")
                placed[1] = sheet + placed[1];
            ExcelDocument copy = *document;
            ++outcomes[kind][outcomeOf([&] { action(copy, placed); })];
        }
    }
    std::string report = "# Structural edits on the first sheet of every corpus package, written "
                         "by StructuralEditCorpusReportTest.cpp: do not edit.\n# packages\t"
                         + std::to_string(packages) + "\n# kind\toutcome\tpackages\n";
    for (const auto &[kind, counts] : outcomes) {
        std::vector<std::tuple<bool, int, std::string>> ordered;
        for (const auto &[outcome, count] : counts)
            ordered.emplace_back(outcome != "accepted", -count, outcome);
        std::sort(ordered.begin(), ordered.end());
        for (const auto &[refused, order, outcome] : ordered)
            report += kind + "\t" + outcome + "\t" + std::to_string(-order) + "\n";
    }
    return report;
}

void expectCurrentCorpusReport(const std::string &table, const std::vector<CorpusEdit> &edits) {
    if (std::getenv("CORVANE_SANITIZED"))
        GTEST_SKIP() << "too slow under the sanitizers; the ci run checks the tables";
    if (!fs::is_directory(zedaridev::testsupport::corpusPath()))
        GTEST_SKIP() << "no corpus at " << zedaridev::testsupport::corpusPath();
    const std::string report = corpusReport(edits);
    const fs::path path = corpusReportDirectory / table;
    if (std::getenv("CORVANE_WRITE_CORPUS_REPORT")) {
        std::ofstream(path, std::ios::binary) << report;
        std::printf("wrote %s\n", path.string().c_str());
        return;
    }
    EXPECT_EQ(zedaridev::testsupport::readFileBytes(path), report)
        << "run with CORVANE_WRITE_CORPUS_REPORT=1 to write " << table << ", and review the change";
}

TEST(StructuralEditCorpusReport, AxisEditsMatchTheCommittedTable) {
    expectCurrentCorpusReport("rows-and-columns.tsv", {{"insert-rows", {"2:2"}},
                                                       {"delete-rows", {"2:2"}},
                                                       {"insert-columns", {"B:B"}},
                                                       {"delete-columns", {"B:B"}},
                                                       {"move-row", {"2", "+1"}},
                                                       {"move-column", {"B", "+1"}}});
}

TEST(StructuralEditCorpusBlocks, CellAndBlockEditsMatchTheCommittedTable) {
    expectCurrentCorpusReport("cells-and-blocks.tsv", {{"insert-cells-down", {"B2:C3"}},
                                                       {"insert-cells-right", {"B2:C3"}},
                                                       {"move-cells", {"A1:B2", "D5"}},
                                                       {"move-rows", {"2:3", "6"}},
                                                       {"move-columns", {"B:C", "F"}}});
}

} // namespace
} // namespace excelengine
