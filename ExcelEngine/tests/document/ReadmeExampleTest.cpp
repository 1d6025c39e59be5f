#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DocumentFixture.h"
#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;

// The standard output and exit status of a shell command.
std::pair<std::string, int> runCommand(const std::string &command) {
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {"", -1};
    std::array<char, 256> buffer{};
    while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), count);
    return {output, ::pclose(pipe)};
}

// The README's example program (built beside this test) prints A1, enters a formula in A2 and
// saves a copy that opens with it, leaving the source file as it was; a file it cannot open
// gives the refusal's sentence and a failure status.
TEST(ReadmeExample, ReadsEditsAndSavesACopy) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "ReadmeExample";
    ASSERT_TRUE(fs::is_regular_file(program)) << program;
    const fs::path directory =
        fs::temp_directory_path() / ("readme-example-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    const fs::path source = directory / "Book.xlsx";
    const fs::path copy = directory / "Copy.xlsx";
    const zedaridev::ByteBuffer bytes = testsupport::packed(
        testsupport::workbookParts({R"(<row r="1"><c r="A1"><v>21</v></c></row>)"}));
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    const auto [output, status] =
        runCommand(program.string() + " " + source.string() + " " + copy.string() + " 2>&1");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "A1 = 21\n");
    const ExcelDocument saved = ExcelDocument::open(copy);
    const std::optional<zedaridev::CellValue> a2 = saved.workbook().sheets[0].value(2, 1);
    ASSERT_TRUE(a2);
    EXPECT_EQ(a2->displayText(), "=A1*2");
    EXPECT_EQ(zedaridev::testsupport::readFileBytes(source), std::string(bytes.view()));

    const auto [refusal, refusedStatus] =
        runCommand(program.string() + " " + program.string() + " " + copy.string() + " 2>&1");
    EXPECT_NE(refusedStatus, 0);
    EXPECT_EQ(refusal, "This file is not an Excel workbook (XLSX or XLSM) or CSV text and cannot "
                       "be opened.\n");
    fs::remove_all(directory);
}

} // namespace
} // namespace excelengine
