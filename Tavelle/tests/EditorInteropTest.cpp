#include "ExcelEngine/tests/document/PeerReaders.h"
#include "Tavelle/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tavelle::EditorState;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using zedaridev::CellRef;

class EditorInterop : public testing::TestWithParam<std::string> {};

// A hundred entries into the first sheet of real files, with undos and redos among them; the
// saved copy must show other readers the values the editor shows for every touched cell.
TEST_P(EditorInterop, SavedHistoryReadsBackAsTheEditorShowsIt) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::vector<std::string> files = {
        "sheetjs-test_files/1904.xlsx", "sheetjs-test_files/outline.xlsx",
        "XlsxWriter/data_validation01.xlsx", "XlsxWriter/dynamic_array01.xlsx"};
    int checked = 0;
    for (const std::string &name : files) {
        SCOPED_TRACE(name);
        const std::string bytes =
            zedaridev::testsupport::readFileBytes(zedaridev::testsupport::corpusPath() / name);
        if (bytes.empty())
            continue;
        WorkbookFile file = WorkbookFile::read(zedaridev::ByteBuffer::copyOf(bytes), name,
                                               tavelle::WorkbookContentType::xlsx);
        EditorState state;
        state.isEditMode.set(true);
        const WorkbookBinding binding = WorkbookBinding::to(file);
        std::set<CellRef> touched;
        for (int step = 0; step < 100; ++step) {
            if (step % 10 == 9) {
                state.undo(binding);
            } else if (step % 15 == 14) {
                state.redo(binding);
            } else {
                // Below what the files use, so an undone entry leaves an empty cell.
                const CellRef cell(1001 + step % 12, 1 + step % 5);
                touched.insert(cell);
                state.performSetCellInputs(binding, 0, {{cell, std::to_string(step * 3) + ".5"}});
            }
        }
        ASSERT_FALSE(state.error()) << *state.error();
        const fs::path saved = fs::temp_directory_path()
                               / ("editor-interop-" + std::to_string(::getpid()) + "-"
                                  + std::to_string(checked) + ".xlsx");
        {
            const zedaridev::ByteBuffer written = file.write(tavelle::WorkbookContentType::xlsx);
            std::ofstream(saved, std::ios::binary)
                .write(written.view().data(), static_cast<std::streamsize>(written.view().size()));
        }
        const auto result =
            excelengine::testsupport::runPeerScript("interop-read-back.py " + GetParam(), saved);
        fs::remove(saved);
        if (result.status == 77)
            GTEST_SKIP() << GetParam() << " is not installed";
        EXPECT_EQ(result.status, 0) << result.output;
        const auto cells = excelengine::testsupport::parsedLines(result.output);
        const std::string sheetName = file.document.workbook().sheets[0].name;
        auto &session = state.calculationSession(file.document.workbook());
        for (const CellRef &cell : touched) {
            const auto shown = session.value(cell.row, cell.column, 0);
            const auto found = cells.find(sheetName + "\t" + cell.description());
            if (!shown) {
                EXPECT_EQ(found, cells.end()) << cell.description();
                continue;
            }
            ASSERT_TRUE(shown->doubleValue()) << cell.description();
            ASSERT_NE(found, cells.end()) << cell.description();
            EXPECT_EQ(std::stod(found->second.value), *shown->doubleValue()) << cell.description();
        }
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no corpus file was found";
}

INSTANTIATE_TEST_SUITE_P(Readers, EditorInterop, testing::Values("openpyxl", "ssconvert"),
                         [](const auto &info) { return info.param; });

} // namespace
