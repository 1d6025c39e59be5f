// The sampler workbook built in memory, written as a whole package: read back through the
// XLSX readers it gives the model it was written from, and its structure, like that of every
// rewritten corpus package, passes a checker that shares no code with the writer.
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/writer/ReadableCorpusPackages.h"
#include "DovevADAZ/tests/writer/WorkbookDifferences.h"
#include "DovevADAZ/tests/writer/WriterSamplers.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace dovevadaz {
namespace {

using zedaridev::Sheet;
using zedaridev::Workbook;

zedaridev::WriteResult writtenSampler() {
    return WorkbookWriter::write(testsupport::samplerWorkbook(), zedaridev::WriteOptions(),
                                 /*macroEnabled=*/false);
}

/// The differential styles a written sampler holds: the workbook's, then each rule style that
/// none of them equals, in rule order (a rule built in memory has no source index to keep).
std::vector<zedaridev::DifferentialStyle> writtenDifferentialStyles(const Workbook &workbook) {
    std::vector<zedaridev::DifferentialStyle> styles = *workbook.differentialStyles;
    for (const Sheet &sheet : workbook.sheets)
        for (const zedaridev::ConditionalFormatting &block : *sheet.conditionalFormatting)
            for (const zedaridev::ConditionalFormattingRule &rule : block.rules)
                if (rule.style
                    && std::find(styles.begin(), styles.end(), *rule.style) == styles.end())
                    styles.push_back(*rule.style);
    return styles;
}

// Every value, cell format, merge, pane, validation, filter, rule, table, name and property of
// the sampler comes back equal from the package the writer made.
TEST(WrittenSampler, ReadsBackAsTheModel) {
    Workbook sampler = testsupport::samplerWorkbook();
    const zedaridev::WriteResult written = writtenSampler();
    for (const zedaridev::ConversionWarning &warning : written.warnings)
        ADD_FAILURE() << "warning: " << warning.message;
    if (const char *out = std::getenv("CORVANE_SAMPLER_PACKAGE"))
        std::ofstream(out, std::ios::binary) << written.data.view();
    const zedaridev::ReadResult read = XLSXCodec::read(written.data, zedaridev::ReadOptions());
    const Workbook &again = read.workbook;
    sampler.differentialStyles.write() = writtenDifferentialStyles(sampler);
    std::string differences = testsupport::workbookDifferences(sampler, again);
    ASSERT_EQ(again.sheets.size(), sampler.sheets.size());
    for (std::size_t i = 0; i < sampler.sheets.size(); ++i) {
        // The active sheet's tab is written selected.
        Sheet expected = sampler.sheets[i];
        expected.view.tabSelected = static_cast<std::int64_t>(i) == sampler.activeIndex();
        if (const std::string sheet =
                testsupport::sheetDifferences(expected, again.sheets[i], /*sourceRecords=*/false);
            !sheet.empty())
            differences += " [" + expected.name + "]" + sheet;
    }
    // The worksheet reader keeps filter columns, sort states, validations and conditional
    // formats as verbatim blocks until it models them, so those fields still differ here.
    EXPECT_EQ(differences, " [Features] filterColumns sortState hasUnmodelledFilters "
                           "dataValidations hasUnmodelledValidations conditionalFormatting "
                           "hasUnmodelledConditionalFormats");
}

/// What a command printed on standard output and its exit status (-1 when it could not run).
std::pair<int, std::string> run(const std::string &command) {
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, output};
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, count);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

void writeFile(const std::filesystem::path &path, const zedaridev::ByteBuffer &bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes.view();
}

// check-written-package.py, beside this file, finds a content type for every part, every
// relationship target present or external, every r:id resolved, the schema's child order
// and every style index in range, in the written sampler and in every rewritten corpus
// package (held only to what its original passes, since the corpus has faults of its own).
TEST(WrittenSampler, PackagesPassTheStructureChecker) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    namespace fs = std::filesystem;
    const fs::path directory =
        fs::temp_directory_path() / ("written-packages-" + std::to_string(::getpid()));
    writeFile(directory / "sampler.xlsx", writtenSampler().data);
    int rewritten = 0;
    testsupport::forEachReadableCorpusPackage(
        [&](const std::string &name, const zedaridev::ByteBuffer &, zedaridev::ReadResult &read) {
            const bool macroEnabled =
                read.workbook.sourceInfo
                && read.workbook.sourceInfo->format == zedaridev::SheetFormat::xlsm;
            writeFile(
                directory / name,
                WorkbookWriter::write(read.workbook, zedaridev::WriteOptions(), macroEnabled).data);
            ++rewritten;
        });
    const auto [status, output] = run(
        "/usr/bin/python3 '"
        + (zedaridev::testsupport::sourceDir() / "DovevADAZ/tests/writer/check-written-package.py")
              .string()
        + "' '" + directory.string() + "' '" + zedaridev::testsupport::corpusPath().string() + "'");
    // A Strict package comes back with the writer's Transitional relationship types and parts
    // beside the Strict namespace its kept root attributes declare: a gap of the writer, held
    // here by name so that mending it shows.
    const std::set<std::string> mixedNamespaces = {
        "ClosedXML/universal-content-strict.xlsx",
        "ExcelDataReader/strict_Test_BigFormatted.xlsx",
        "ExcelDataReader/strict_Test_LotsOfSheets.xlsx",
        "ExcelDataReader/strict_roo_1904_base.xlsx",
        "Open-XML-SDK/3D_Bar-O12-XL-Charts.xlsx",
        "Open-XML-SDK/Hyperlinks_on_OArt_Objects-O12-XL-Hyperlinks.xlsx",
        "Open-XML-SDK/Photo_Formats-CGM-O12-XL-Pictures.xlsx",
        "Open-XML-SDK/filter_type.xlsx",
        "Open-XML-SDK/xl8galry.xlsx",
        "PhpSpreadsheet/namespacepurl.xlsx",
        "poi/SampleSS.strict.xlsx",
        "poi/SimpleStrict.xlsx",
        "poi/sample.strict.xlsx",
        "sheetjs-test_files/sheet_visibility_strict.xlsx"};
    std::set<std::string> withProblems;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string package = line.substr(0, tab);
        withProblems.insert(package);
        EXPECT_TRUE(mixedNamespaces.contains(package) && line.find(" mixed") != std::string::npos)
            << line;
    }
    EXPECT_EQ(withProblems, mixedNamespaces);
    EXPECT_EQ(status, mixedNamespaces.empty() ? 0 : 1) << output;
    EXPECT_NE(output.find(std::to_string(rewritten + 1) + " packages checked, "
                          + std::to_string(mixedNamespaces.size()) + " with problems"),
              std::string::npos)
        << output << "the packages are kept in " << directory;
    if (!HasFailure())
        fs::remove_all(directory);
}

} // namespace
} // namespace dovevadaz
