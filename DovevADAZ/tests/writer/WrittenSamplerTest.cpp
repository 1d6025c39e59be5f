// The sampler workbook built in memory, written as a whole package: read back through the
// XLSX readers it gives the model it was written from, and its structure, like that of every
// rewritten corpus package, passes a checker that shares no code with the writer.
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/writer/PeerLines.h"
#include "DovevADAZ/tests/writer/ReadableCorpusPackages.h"
#include "DovevADAZ/tests/writer/WorkbookDifferences.h"
#include "DovevADAZ/tests/writer/WriterSamplers.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace dovevadaz {
namespace {

using testsupport::expectedCell;
using testsupport::ExpectedCell;
using testsupport::expectedFeatureLines;
using testsupport::run;
using testsupport::runPeerScript;
using testsupport::sortedLines;
using testsupport::writeFile;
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
    EXPECT_EQ(differences, "");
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
    // Parts and relationships parts kept from a source go back byte for byte, so a package
    // whose kept parts are Strict (or whose kept relationships parts use Strict types) comes
    // back mixed, though every part and relationship the writer writes is Transitional.
    const std::set<std::string> mixedNamespaces = {
        "ClosedXML/universal-content-strict.xlsx",
        "Open-XML-SDK/3D_Bar-O12-XL-Charts.xlsx",
        "Open-XML-SDK/Hyperlinks_on_OArt_Objects-O12-XL-Hyperlinks.xlsx",
        "Open-XML-SDK/Photo_Formats-CGM-O12-XL-Pictures.xlsx",
        "Open-XML-SDK/filter_type.xlsx",
        "Open-XML-SDK/xl8galry.xlsx"};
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

/// The written sampler in a file of its own for another program to read; removed with the
/// object.
struct SamplerFile {
    std::filesystem::path path;
    explicit SamplerFile(const std::string &reader)
        : path(std::filesystem::temp_directory_path()
               / ("sampler-" + reader + "-" + std::to_string(::getpid()) + ".xlsx")) {
        writeFile(path, writtenSampler().data);
    }
    ~SamplerFile() { std::filesystem::remove(path); }
};

// openpyxl reads the written sampler with the model's number formats, merges, panes, filters,
// validations, rules, tables, names and properties.
TEST(WrittenSamplerPeers, OpenpyxlReadsTheModelsFeatures) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const SamplerFile file("features");
    const auto [status, output] = runPeerScript("interop-features-read-back.py", file.path);
    if (status == 77)
        GTEST_SKIP() << "openpyxl is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(sortedLines(output), expectedFeatureLines(testsupport::samplerWorkbook()));
}

/// Whether a warning line of Gnumeric names something Gnumeric itself does not read: table
/// parts, and conditional formats other than cell and formula rules (it warns the same for
/// Excel's own files). Every other warning is a fault of the package.
bool isGnumericGap(const std::string &line) {
    for (const std::string_view gap :
         {"Unexpected element 'tableParts'", "Ignoring unhandled conditional format of type '",
          "Unknown enum value 'notContains' for attribute operator",
          "Unexpected element 'cfvo' in state", "Unexpected element 'color' in state"})
        if (line.find(gap) != std::string::npos)
            return true;
    // The second line of a "state" warning names where the parser was.
    return line.starts_with("\tworksheet");
}

/// "sheet!cell" -> kind and value of each cell line (four fields) of interop-read-back.py;
/// every other line goes to `others`.
using ReadCells = std::map<std::string, std::pair<char, std::string>>;
ReadCells readCells(const std::string &output, std::vector<std::string> *others) {
    ReadCells read;
    for (const std::string &line : sortedLines(output)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');)
            fields.push_back(f);
        if (fields.size() != 4 || fields[2].size() != 1) {
            if (others)
                others->push_back(line);
            continue;
        }
        read[zedaridev::testsupport::unescaped(fields[0]) + "!" + fields[1]] = {
            fields[2][0], zedaridev::testsupport::unescaped(fields[3])};
    }
    return read;
}

/// Holds what a reader read to the sampler's values: every stored value read with its kind
/// (where the reader knows it) and value (a number, date, time or duration as the number it
/// stands for), and nothing else read.
void expectTheSamplersValues(ReadCells read) {
    const Workbook sampler = testsupport::samplerWorkbook();
    for (const Sheet &sheet : sampler.sheets)
        sheet.primaryTable().forEachStoredCell(
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                if (!cell.value())
                    return;
                const std::string where =
                    sheet.name + "!" + zedaridev::CellRef(row, column).description();
                const auto found = read.find(where);
                if (found == read.end()) {
                    ADD_FAILURE() << where << " was not read";
                    return;
                }
                const auto [kind, text] = found->second;
                read.erase(found);
                const ExpectedCell expected = expectedCell(*cell.value(), sampler.epoch);
                if (kind != '?') {
                    EXPECT_EQ(kind, expected.kind) << where << " reads " << text;
                }
                if (expected.kind != 'n') {
                    EXPECT_EQ(text, expected.text) << where;
                    return;
                }
                const std::optional<double> number = testsupport::libreOfficeNumber(text);
                ASSERT_TRUE(number && expected.number) << where << " reads " << text;
                EXPECT_NEAR(*number, *expected.number, std::abs(*expected.number) * 1e-15 + 1e-9)
                    << where;
            });
    for (const auto &[where, cell] : read)
        ADD_FAILURE() << "read a cell the sampler does not hold: " << where << " = " << cell.second;
}

// openpyxl and Gnumeric's ssconvert read every value of the written sampler as the model holds
// it, and nothing else; openpyxl prints no warning, ssconvert none but for what it cannot read.
TEST(WrittenSamplerPeers, OtherReadersSeeTheModelsValues) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    for (const std::string reader : {"openpyxl", "ssconvert"}) {
        SCOPED_TRACE(reader);
        const SamplerFile file(reader);
        // Warnings (standard error) are mixed in; a cell line has four fields.
        const auto [status, output] =
            runPeerScript("interop-read-back.py " + reader, file.path, "2>&1");
        if (status == 77)
            continue; // not installed (scripts/setup.sh installs both)
        EXPECT_TRUE(status == 0 || (reader == "ssconvert" && status == 3))
            << "the reader failed or warned:\n"
            << output;
        std::vector<std::string> warnings;
        expectTheSamplersValues(readCells(output, &warnings));
        for (const std::string &line : warnings)
            EXPECT_TRUE(reader == "ssconvert" && isGnumericGap(line)) << "warning: " << line;
    }
}

// Headless LibreOffice converts the written sampler to CSV with the model's values. It is not
// installed where CI runs, so its read was made by hand and committed:
//   CORVANE_SAMPLER_PACKAGE=/tmp/sampler.xlsx
//   build/ci/DovevADAZ/DovevADAZTests --gtest_filter='WrittenSampler.ReadsBackAsTheModel'
//   /usr/bin/python3 scripts/interop-read-back.py soffice /tmp/sampler.xlsx
//   > DovevADAZ/tests/testdata/writer/written-sampler-soffice.tsv
TEST(WrittenSamplerPeers, LibreOfficeReadTheModelsValues) {
    const std::string committed = zedaridev::testsupport::readFileBytes(
        zedaridev::testsupport::testdataPath("writer/written-sampler-soffice.tsv"));
    ASSERT_FALSE(committed.empty()) << "the committed LibreOffice read-back is missing";
    std::vector<std::string> others;
    expectTheSamplersValues(readCells(committed, &others));
    EXPECT_TRUE(others.empty()) << others.front();
}

// Where LibreOffice is installed, it still reads the written sampler as committed.
TEST(WrittenSamplerPeers, LibreOfficeReadsTheSamplerAsCommitted) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0
        || ::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    const SamplerFile file("soffice");
    const auto [status, output] = runPeerScript("interop-read-back.py soffice", file.path);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, zedaridev::testsupport::readFileBytes(zedaridev::testsupport::testdataPath(
                          "writer/written-sampler-soffice.tsv")));
}

} // namespace
} // namespace dovevadaz
