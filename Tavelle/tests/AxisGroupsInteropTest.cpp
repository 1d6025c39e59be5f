#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "Tavelle/grid/AxisGroups.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace axisGroupsInteropTest {
namespace {

namespace fs = std::filesystem;

// openpyxl writes nested row and column groups (levels 1 to 7, some collapsed and hidden) and
// derives the bands from its own reading of the file; the bands of the same file read here must
// be the same, in the same order.
TEST(AxisGroupsInterop, BandsOfOpenpyxlGroupsMatchItsOwnDerivation) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const fs::path file =
        fs::temp_directory_path() / ("outline-bands-" + std::to_string(::getpid()) + ".xlsx");
    const auto peer = excelengine::testsupport::runPeerScript("interop-outline-bands.py", file);
    if (peer.status != 0)
        GTEST_SKIP() << "openpyxl did not run: " << peer.output;
    std::vector<std::string> expected;
    std::istringstream lines(peer.output);
    for (std::string line; std::getline(lines, line);)
        expected.push_back(line);

    const auto document = excelengine::ExcelDocument::open(file);
    fs::remove(file);
    std::vector<std::string> found;
    int deepest = 0;
    for (const zedaridev::Sheet &sheet : document.workbook().sheets)
        for (const tavelle::AxisGroup &band : tavelle::axisGroups(sheet)) {
            found.push_back(sheet.name + ":" + band.id() + ":"
                            + (band.hidden ? "hidden" : "shown"));
            deepest = std::max(deepest, static_cast<int>(band.level));
        }
    EXPECT_EQ(deepest, 7);
    EXPECT_EQ(found, expected);
}

} // namespace
} // namespace axisGroupsInteropTest
