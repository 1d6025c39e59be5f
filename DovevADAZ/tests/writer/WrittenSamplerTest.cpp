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

/// Runs `/usr/bin/python3 scripts/<scriptAndArguments> 'file'` from the source tree, with
/// `redirection` (such as "2>&1") after it.
std::pair<int, std::string> runPeerScript(const std::string &scriptAndArguments,
                                          const std::filesystem::path &file,
                                          const std::string &redirection = "") {
    return run("/usr/bin/python3 " + (zedaridev::testsupport::sourceDir() / "scripts").string()
               + "/" + scriptAndArguments + " '" + file.string() + "' " + redirection);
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

/// A field as the peer scripts print it: absent as "-", flags as 1 or 0, tab, line feed,
/// carriage return and backslash escaped.
std::string field(const std::optional<std::string> &text) {
    if (!text)
        return "-";
    std::string out;
    for (const char c : *text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string field(bool flag) {
    return flag ? "1" : "0";
}

template <typename Enum>
std::string field(const std::optional<Enum> &value) {
    return value ? std::string(toString(*value)) : "-";
}

std::string joined(const std::vector<std::string> &fields, std::string_view separator) {
    std::string out;
    for (const std::string &f : fields)
        out += (out.empty() && &f == &fields.front() ? "" : std::string(separator)) + f;
    return out;
}

/// The lines scripts/interop-features-read-back.py prints for a workbook that holds what the
/// model holds, sorted.
std::vector<std::string> expectedFeatureLines(const Workbook &workbook) {
    std::vector<std::string> lines;
    const auto add = [&](const std::vector<std::string> &fields) {
        lines.push_back(joined(fields, "\t"));
    };
    for (const Sheet &sheet : workbook.sheets) {
        const std::string name = field(sheet.name);
        sheet.primaryTable().forEachStoredCell([&](std::int64_t row, std::int64_t column,
                                                   const zedaridev::Cell &cell) {
            const std::string &code = cell.style().numberFormat;
            if (cell.value() && !code.empty() && code != "General")
                add({"format", name, zedaridev::CellRef(row, column).description(), field(code)});
        });
        for (const zedaridev::CellRange &merge : sheet.merges())
            add({"merge", name, merge.description()});
        if (sheet.freezePanes())
            add({"freeze", name, sheet.freezePanes()->description()});
        if (sheet.autoFilter) {
            std::vector<std::string> offsets;
            for (const zedaridev::FilterColumn &column : *sheet.filterColumns)
                offsets.push_back(std::to_string(column.columnOffset));
            add({"filter", name, sheet.autoFilter->description(), joined(offsets, ",")});
        }
        for (const zedaridev::DataValidation &v : *sheet.dataValidations) {
            const bool typed = v.kind != zedaridev::DataValidation::Kind::none;
            add({"validation", name, v.ranges.description(),
                 typed ? std::string(toString(v.kind)) : "-", field(v.comparison),
                 field(v.formula1), field(v.formula2), field(v.errorStyle), field(v.allowsBlank),
                 field(v.hidesDropDown), field(v.promptTitle), field(v.prompt), field(v.errorTitle),
                 field(v.error)});
        }
        for (const zedaridev::ConditionalFormatting &block : *sheet.conditionalFormatting)
            for (const zedaridev::ConditionalFormattingRule &r : block.rules)
                add({"rule", name, block.ranges.description(), std::string(toString(r.kind)),
                     std::to_string(r.priority), field(r.comparison), joined(r.formulas, ";"),
                     field(r.text), field(r.timePeriod), r.rank ? std::to_string(*r.rank) : "-",
                     field(r.bottom), field(r.style.has_value() && !r.style->isEmpty())});
        for (const zedaridev::StructuredTable &t : *sheet.structuredTables) {
            std::vector<std::string> columns;
            for (const zedaridev::StructuredTableColumn &c : t.columns)
                columns.push_back(field(c.name) + ":" + field(c.totalsRowFunction) + ":"
                                  + field(c.totalsRowLabel));
            add({"table", name, field(t.name), t.ref.description(),
                 std::to_string(t.headerRowCount), std::to_string(t.totalsRowCount),
                 field(t.styleInfo ? t.styleInfo->name : std::nullopt), joined(columns, "|")});
        }
        for (const auto &[local, formula] : *sheet.definedNames)
            add({"name", name, field(local), field(formula)});
        std::vector<std::string> area;
        for (const zedaridev::CellRange &range : *sheet.printArea)
            area.push_back(range.absoluteText());
        if (!area.empty())
            add({"printArea", name, joined(area, " ")});
        if (sheet.printTitleRows)
            add({"printTitles", name,
                 "$" + std::to_string(sheet.printTitleRows->first) + ":$"
                     + std::to_string(sheet.printTitleRows->last)});
    }
    for (const auto &[global, formula] : *workbook.definedNames)
        add({"name", "-", field(global), field(formula)});
    add({"property", "creator", field(workbook.metadata.creator)});
    add({"property", "title", field(workbook.metadata.title)});
    add({"property", "keywords", field(workbook.metadata.keywords)});
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> sortedLines(const std::string &output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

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

/// What a reader of scripts/interop-read-back.py must print for a value: its kind and text;
/// numbers (and temporal values, as serial numbers) as a double to compare.
struct ExpectedCell {
    char kind;
    std::string text;
    std::optional<double> number;
};

ExpectedCell expectedCell(const zedaridev::CellValue &value, const zedaridev::DateEpoch &epoch) {
    using Kind = zedaridev::CellValue::Kind;
    const std::optional<zedaridev::CellValue> result = value.resultValue();
    if (!result)
        return {'?', "", std::nullopt};
    switch (result->kind()) {
    case Kind::boolean:
        return {'b', *result->boolValue() ? "TRUE" : "FALSE", std::nullopt};
    case Kind::error:
        return {'e', *result->errorCode(), std::nullopt};
    case Kind::text:
    case Kind::richText:
        return {'s', *result->plainText(), std::nullopt};
    case Kind::date:
    case Kind::time:
    case Kind::duration:
        return {'n', "", result->serialNumber(epoch)};
    default:
        return {'n', "", result->doubleValue()};
    }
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
