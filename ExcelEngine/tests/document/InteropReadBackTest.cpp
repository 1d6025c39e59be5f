// What other programs read from a package we wrote: a new workbook is saved through the document
// layer and read back by openpyxl and Gnumeric's ssconvert (installed by scripts/setup.sh, so
// CI runs them) and by headless LibreOffice when it is installed. LibreOffice is too heavy for
// CI: its read-back of the same workbook was run by hand and is committed beside the tests,
// and is held against the same expectations.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace excelengine {
namespace {

using ::excelengine::testsupport::parsedLines;
using ::excelengine::testsupport::PeerOutput;
using ::excelengine::testsupport::ReadCell;
using ::excelengine::testsupport::runPeerScript;

using zedaridev::CellValue;

// A written cell and what a reader must give back for it: its kind (n number, s text,
// b Boolean, e error) where the reader knows it, and its value: numbers compared as doubles,
// everything else as exact text. LibreOffice's CSV gives a date as its ISO text instead.
struct Sample {
    std::string sheet;
    std::string cell;
    CellValue value;
    char kind;
    std::string expected;
    std::string isoDate = {};
};

CellValue decimal(std::string_view text) {
    return CellValue::number(*zedaridev::Decimal::parse(text));
}

const std::vector<Sample> &samples() {
    static const std::vector<Sample> list = [] {
        const auto date = *zedaridev::CivilDate::fromParts(2024, 2, 29);
        return std::vector<Sample>{
            {"Values", "A1", CellValue::integer(42), 'n', "42"},
            {"Values", "A2", CellValue::integer(-7), 'n', "-7"},
            {"Values", "A3", decimal("0.1"), 'n', "0.1"},
            {"Values", "A4", decimal("1234567.891"), 'n', "1234567.891"},
            {"Values", "A5", CellValue::fromDouble(1e300), 'n', "1e300"},
            {"Values", "A6", CellValue::text("plain"), 's', "plain"},
            {"Values", "A7", CellValue::text("comma, \"quote\"\nline"), 's',
             "comma, \"quote\"\nline"},
            {"Values", "A8", CellValue::text("\u00fcn\u00efc\u00f6d\u00e9 \u65e5\u672c"), 's',
             "\u00fcn\u00efc\u00f6d\u00e9 \u65e5\u672c"},
            {"Values", "A9", CellValue::boolean(true), 'b', "TRUE"},
            {"Values", "A10", CellValue::boolean(false), 'b', "FALSE"},
            {"Values", "A11", CellValue::error("#DIV/0!"), 'e', "#DIV/0!"},
            {"Values", "A12", CellValue::error("#N/A"), 'e', "#N/A"},
            {"Values", "A13", CellValue::date(date), 'n', "45351", "2024-02-29"},
            {"Values", "A14",
             CellValue::formula("=A1*2", zedaridev::SheetFormat::xlsx, CellValue::integer(84)), 'n',
             "84"},
            {"Values", "A15",
             CellValue::formula("=CONCATENATE(\"a\",\"b\")", zedaridev::SheetFormat::xlsx,
                                CellValue::text("ab")),
             's', "ab"},
            {"Values", "A16", CellValue::text("12"), 's', "12"},
            {"Values", "B1", CellValue::text(" leading and trailing "), 's',
             " leading and trailing "},
            {"Second sheet", "C3", CellValue::integer(1), 'n', "1"},
        };
    }();
    return list;
}

void writeFile(const std::filesystem::path &file, const zedaridev::ByteBuffer &bytes) {
    std::ofstream out(file, std::ios::binary);
    const std::string_view view = bytes.view();
    out.write(view.data(), static_cast<std::streamsize>(view.size()));
}

zedaridev::ByteBuffer savedSamples() {
    std::vector<zedaridev::Sheet> sheets;
    for (const Sample &sample : samples()) {
        if (sheets.empty() || sheets.back().name != sample.sheet)
            sheets.emplace_back(sample.sheet);
        const auto at = zedaridev::CellRef::parse(sample.cell);
        sheets.back().setValue(sample.value, at->row, at->column);
    }
    return ExcelDocument::initFromWorkbook(zedaridev::Workbook(std::move(sheets))).save();
}

void expectSamples(const std::map<std::string, ReadCell> &cells, const std::string &reader) {
    std::map<std::string, ReadCell> unexpected = cells;
    for (const Sample &sample : samples()) {
        const std::string key = sample.sheet + "\t" + sample.cell;
        SCOPED_TRACE(reader + " " + sample.sheet + "!" + sample.cell);
        const auto found = cells.find(key);
        ASSERT_NE(found, cells.end()) << "the reader saw no value";
        unexpected.erase(key);
        const ReadCell &read = found->second;
        if (read.kind != '?') {
            EXPECT_EQ(read.kind, sample.kind) << read.value;
        }
        if (sample.kind != 'n') {
            EXPECT_EQ(read.value, sample.expected);
            continue;
        }
        if (read.kind == '?' && !sample.isoDate.empty() && read.value == sample.isoDate)
            continue;
        char *end = nullptr;
        const double number = std::strtod(read.value.c_str(), &end);
        ASSERT_EQ(*end, '\0') << "not a number: " << read.value;
        const double expected = std::strtod(sample.expected.c_str(), nullptr);
        EXPECT_NEAR(number, expected, std::abs(expected) * 1e-15) << read.value;
    }
    for (const auto &[key, cell] : unexpected)
        ADD_FAILURE() << reader << " read a cell we did not write: " << key << " = " << cell.value;
}

class InteropReadBack : public testing::TestWithParam<std::string> {};

TEST_P(InteropReadBack, ReadsTheValuesWeWrote) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path()
        / ("interop-" + GetParam() + "-" + std::to_string(::getpid()) + ".xlsx");
    writeFile(file, savedSamples());
    const PeerOutput result = runPeerScript("interop-read-back.py " + GetParam(), file);
    std::filesystem::remove(file);
    if (result.status == 77)
        GTEST_SKIP() << GetParam() << " is not installed (scripts/setup.sh installs it)";
    // Status 3: the reader warned about the package; the lines were still printed.
    EXPECT_EQ(result.status, 0) << GetParam() << " failed or warned; output:\n" << result.output;
    expectSamples(parsedLines(result.output), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Readers, InteropReadBack,
                         testing::Values("openpyxl", "ssconvert", "soffice"),
                         [](const auto &info) { return info.param; });

// A new workbook whose B2 holds =SEQUENCE(3): the spill is saved as an array formula over
// B2:B4 with its values, which is what other programs read.
std::filesystem::path savedSpill(const std::string &reader) {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        sheet.setValue(CellValue::formula("=SEQUENCE(3)", zedaridev::SheetFormat::xlsx), 2, 2);
    });
    const std::filesystem::path file =
        std::filesystem::temp_directory_path()
        / ("interop-spill-" + reader + "-" + std::to_string(::getpid()) + ".xlsx");
    writeFile(file, ExcelDocument::initFromWorkbook(workbook).save());
    return file;
}

// The major and minor version the installed LibreOffice reports ("LibreOffice 7.4.7.2 40(Build:2)"
// gives 7 and 4), or 0 and 0 when none runs.
std::pair<int, int> libreOfficeVersion() {
    FILE *pipe = ::popen("soffice --version 2>/dev/null", "r");
    if (!pipe)
        return {0, 0};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    int major = 0, minor = 0;
    if (!read || std::sscanf(line, "LibreOffice %d.%d", &major, &minor) != 2)
        return {0, 0};
    return {major, minor};
}

class InteropDynamicArray : public testing::TestWithParam<std::string> {};

TEST_P(InteropDynamicArray, ReadsTheSpilledValues) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    // LibreOffice knows SEQUENCE from 24.8 on; an older one recalculates it to #NAME?.
    if (GetParam() == "soffice" && libreOfficeVersion() < std::pair(24, 8))
        GTEST_SKIP() << "no LibreOffice 24.8 or later, the first that knows SEQUENCE";
    const std::filesystem::path file = savedSpill(GetParam());
    const PeerOutput result = runPeerScript("interop-read-back.py " + GetParam(), file);
    std::filesystem::remove(file);
    if (result.status == 77)
        GTEST_SKIP() << GetParam() << " is not installed";
    EXPECT_EQ(result.status, 0) << GetParam() << " failed or warned; output:\n" << result.output;
    const std::map<std::string, ReadCell> cells = parsedLines(result.output);
    for (int row = 2; row <= 4; ++row) {
        const auto found = cells.find("Sheet1\tB" + std::to_string(row));
        ASSERT_NE(found, cells.end()) << "nothing read in B" << row << "; output:\n"
                                      << result.output;
        if (found->second.kind != '?') {
            EXPECT_EQ(found->second.kind, 'n');
        }
        char *end = nullptr;
        EXPECT_EQ(std::strtod(found->second.value.c_str(), &end), row - 1) << found->second.value;
    }
}

// Gnumeric (1.12.55) has no SEQUENCE, so its recalculating read gives #NAME?; what it shows
// without calculating is the values the package caches.
INSTANTIATE_TEST_SUITE_P(Readers, InteropDynamicArray,
                         testing::Values("openpyxl", "ssconvert-shown", "soffice"),
                         [](const auto &info) {
                             // Test names take no dash.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(InteropDynamicArrayFormula, OpenpyxlReadsAnArrayFormulaOverTheSpill) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::filesystem::path file = savedSpill("arrays");
    const PeerOutput result = runPeerScript("interop-read-back.py openpyxl-arrays", file);
    std::filesystem::remove(file);
    if (result.status == 77)
        GTEST_SKIP() << "openpyxl is not installed";
    EXPECT_EQ(result.status, 0) << result.output;
    const std::map<std::string, ReadCell> cells = parsedLines(result.output);
    ASSERT_EQ(cells.size(), 1u) << result.output;
    EXPECT_EQ(cells.begin()->first, "Sheet1\tB2");
    EXPECT_EQ(cells.begin()->second.kind, 'a');
    EXPECT_EQ(cells.begin()->second.value, "B2:B4 =_xlfn.SEQUENCE(3)");
}

// LibreOffice's read-back of the same workbook, made by hand with
//   /usr/bin/python3 scripts/interop-read-back.py soffice FILE
// on the package this test writes (kept with CORVANE_KEEP_INTEROP_PACKAGE=FILE).
TEST(InteropReadBackCommitted, LibreOfficeReadTheValuesWeWrote) {
    const std::string text = zedaridev::testsupport::readFileBytes(
        zedaridev::testsupport::testdataPath("interop/soffice-samples.tsv"));
    ASSERT_FALSE(text.empty()) << "the committed LibreOffice read-back is missing";
    expectSamples(parsedLines(text), "soffice (committed)");
}

TEST(InteropReadBackCommitted, KeepsThePackageForAHandRun) {
    const char *keep = std::getenv("CORVANE_KEEP_INTEROP_PACKAGE");
    if (!keep)
        GTEST_SKIP() << "set CORVANE_KEEP_INTEROP_PACKAGE=FILE to keep the written package";
    writeFile(keep, savedSamples());
    EXPECT_TRUE(std::filesystem::exists(keep));
}

} // namespace
} // namespace excelengine
