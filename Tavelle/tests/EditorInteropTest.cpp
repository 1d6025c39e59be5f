/*
 * Checks that a workbook edited through the editor state and then saved reads the same in an
 * independent program. Each file goes through one fixed loop, where the step number alone decides
 * between an entry, a structural edit, an undo and a redo, so a failure can be repeated exactly.
 * The edits pass through a binding into the workbook file, which is written to a temporary path
 * and listed by a Python script. The script's output is then compared cell by cell with the
 * calculation session's values. Missing tools skip the test, and missing files are passed over as
 * long as one is found.
 */
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tavelle::EditorState;
using tavelle::GridStructureCommand;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using zedaridev::CellRef;

// The parameter is the reader's name. It becomes the script's argument, the skip message and the
// last part of the test name.
class EditorInterop : public testing::TestWithParam<std::string> {};

// A hundred edits of the first sheet of real files: entries, row, column and cell insertions,
// deletions and moves, with undos and redos among them. The saved copy must show other readers
// the values the editor shows over the whole edited region.
TEST_P(EditorInterop, SavedHistoryReadsBackAsTheEditorShowsIt) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::vector<std::string> files = {
        "sheetjs-test_files/1904.xlsx", "sheetjs-test_files/outline.xlsx",
        "XlsxWriter/data_validation01.xlsx", "XlsxWriter/dynamic_array01.xlsx"};
    // Below what the files use, so an undone entry leaves an empty cell.
    constexpr std::int64_t firstRow = 1001, lastRow = 1040, lastColumn = 10;
    // The first call places the anchor and the second extends from it. The qualified name is
    // needed because this lambda hides the function of the same name.
    const auto select = [](EditorState &state, CellRef from, CellRef to) {
        tavelle::select(state, from, false);
        tavelle::select(state, to, true);
    };
    using Structural = std::function<void(EditorState &, const WorkbookBinding &)>;
    // The position in this list is the edit's kind, used to pick it in the loop and to count it in
    // applied. The edits without explicit cells work on the current selection, so they select
    // first; the perform calls take the sheet index and cells as arguments.
    const std::vector<Structural> structural = {
        [&](EditorState &state, const WorkbookBinding &binding) {
            select(state, CellRef(1003, 1), CellRef(1004, 2));
            changeStructure(state, binding, GridStructureCommand::insertRows);
        },
        [&](EditorState &state, const WorkbookBinding &binding) {
            select(state, CellRef(1002, 3), CellRef(1002, 3));
            moveFocusedRowOrColumn(state, binding, /*columns=*/false, +1);
        },
        [](EditorState &state, const WorkbookBinding &binding) {
            performInsertCells(state, binding, 0, zedaridev::CellRange(1001, 1, 1002, 2),
                               /*down=*/true);
        },
        [](EditorState &state, const WorkbookBinding &binding) {
            // The destination at row 1020, column 4 lies below the rows that entries use and still
            // inside the compared region.
            performMoveCells(state, binding, 0, zedaridev::CellRange(1001, 1, 1003, 2), 0, 1020, 4);
        },
        [&](EditorState &state, const WorkbookBinding &binding) {
            select(state, CellRef(1005, 2), CellRef(1006, 2));
            changeStructure(state, binding, GridStructureCommand::deleteRows);
        },
        [](EditorState &state, const WorkbookBinding &binding) {
            performInsertMovedRowsOrColumns(state, binding, 0, 1001, 1002, /*columns=*/false, 1010);
        },
        [&](EditorState &state, const WorkbookBinding &binding) {
            select(state, CellRef(1001, 2), CellRef(1001, 2));
            changeStructure(state, binding, GridStructureCommand::insertColumnsAfter);
        },
        [&](EditorState &state, const WorkbookBinding &binding) {
            select(state, CellRef(1001, 5), CellRef(1001, 5));
            changeStructure(state, binding, GridStructureCommand::deleteColumns);
        },
    };
    int checked = 0;
    std::vector<int> applied(structural.size());
    for (const std::string &name : files) {
        SCOPED_TRACE(name);
        const std::string bytes =
            zedaridev::testsupport::readFileBytes(zedaridev::testsupport::corpusPath() / name);
        // An absent file gives no bytes and is skipped; the check on checked after the loop fails
        // only if this happens to all of them.
        if (bytes.empty())
            continue;
        WorkbookFile file = WorkbookFile::read(zedaridev::ByteBuffer::copyOf(bytes), name,
                                               tavelle::WorkbookContentType::xlsx);
        EditorState state;
        state.display().setIsEditMode(true);
        // The binding leads to this same file object, so edits made through it are what file.write
        // saves later.
        const WorkbookBinding binding = WorkbookBinding::to(file);
        std::vector<std::string> refusals;
        for (int step = 0; step < 100; ++step) {
            // Undo is tested first, so steps 29, 59 and 89, which also satisfy the redo condition,
            // undo. Redo is left with steps 14, 44 and 74.
            if (step % 10 == 9) {
                undo(state, binding);
            } else if (step % 15 == 14) {
                redo(state, binding);
            } else if (step % 10 == 6) {
                const std::int64_t before = state.history().revision().get();
                // Steps 6, 16, up to 96 give 0 to 9, taken modulo the eight edits: kinds 0 to 7
                // run once, then 0 and 1 again.
                const std::size_t kind = static_cast<std::size_t>(step / 10) % structural.size();
                structural[kind](state, binding);
                // Some files hold what a structural edit refuses to shift; the refusal is the
                // document layer's to test, and the history must go on from it.
                if (const auto refused = state.history().error().get()) {
                    refusals.push_back(std::to_string(step) + ": " + *refused);
                    state.history().setError(std::nullopt);
                }
                // A changed revision is the sign that the edit took effect, and the comparison
                // adds 1 or 0. Counts run across files, so a kind refused by one file can still
                // succeed in another.
                applied[kind] += state.history().revision().get() != before;
            } else {
                // Entries cycle through rows 1001 to 1012 and columns 1 to 5. Step 7 writes 21.5
                // to row 1008, column 3. Halves are exact in binary, which lets the values be
                // compared for equality below.
                const CellRef cell(firstRow + step % 12, 1 + step % 5);
                performSetCellInputs(state, binding, 0, {{cell, std::to_string(step * 3) + ".5"}});
            }
        }
        for (const std::string &refusal : refusals)
            std::cout << name << " refused " << refusal << "\n";
        // Structural refusals were cleared in the loop, so an error still set here comes from an
        // entry, an undo or a redo.
        ASSERT_FALSE(state.history().error().get()) << *state.history().error().get();
        // The process id keeps parallel test processes apart, and the counter separates the files
        // of one run.
        const fs::path saved = fs::temp_directory_path()
                               / ("editor-interop-" + std::to_string(::getpid()) + "-"
                                  + std::to_string(checked) + ".xlsx");
        {
            const zedaridev::ByteBuffer written = file.write(tavelle::WorkbookContentType::xlsx);
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the script opens it.
            std::ofstream(saved, std::ios::binary)
                .write(written.view().data(), static_cast<std::streamsize>(written.view().size()));
        }
        const auto result =
            excelengine::testsupport::runPeerScript("interop-read-back.py " + GetParam(), saved);
        // Removed before the status is examined, so that neither a skip nor a failed assertion
        // leaves the copy behind.
        fs::remove(saved);
        if (result.status == 77)
            GTEST_SKIP() << GetParam() << " is not installed";
        EXPECT_EQ(result.status, 0) << result.output;
        const auto cells = excelengine::testsupport::parsedLines(result.output);
        const std::string sheetName = file.document.workbook().sheets[0].name;
        auto &session = calculationSession(state, file.document.workbook());
        for (std::int64_t row = firstRow; row <= lastRow; ++row) {
            for (std::int64_t column = 1; column <= lastColumn; ++column) {
                const CellRef cell(row, column);
                const auto shown = session.value(row, column, 0);
                const auto found = cells.find(sheetName + "\t" + cell.description());
                // A cell the editor shows as empty must be missing from the reader's output
                // altogether.
                if (!shown) {
                    EXPECT_EQ(found, cells.end()) << cell.description();
                    continue;
                }
                // The region holds nothing but numeric entries. Both checks are assertions because
                // the lines after them dereference the number and the iterator.
                ASSERT_TRUE(shown->doubleValue()) << cell.description();
                ASSERT_NE(found, cells.end()) << cell.description();
                EXPECT_EQ(std::stod(found->second.value), *shown->doubleValue())
                    << cell.description();
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no corpus file was found";
    for (std::size_t kind = 0; kind < applied.size(); ++kind)
        EXPECT_GT(applied[kind], 0) << "structural edit " << kind << " was refused everywhere";
}

INSTANTIATE_TEST_SUITE_P(Readers, EditorInterop, testing::Values("openpyxl", "ssconvert"),
                         [](const auto &info) { return info.param; });

} // namespace
