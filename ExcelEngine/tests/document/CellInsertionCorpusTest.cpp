/*
 * Runs four structural edits over the Excel packages found below the corpus folder and tallies how
 * often each one is carried out or refused. A package is opened once, and each edit then works on
 * its own copy of that document, so the outcome of one edit does not carry over to the next. An
 * accepted edit is followed by a save and a reopening. The tallies gather across the whole corpus
 * and are judged only after the last package.
 */
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;
using zedaridev::CellRange;

// Every corpus package that opens takes cells inserted down and right and its second row and
// column moved on its first sheet, or refuses each with an ExcelError or the formula parser's
// SheetError; never another exception. Whatever it takes saves and opens again.
TEST(CellInsertionCorpus, EditsSucceedOrRefuseWithASentence) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    struct Edit {
        const char *name;
        std::function<void(ExcelDocument &)> run;
        int done = 0;
        int refused = 0;
    };
    // CellRange takes first row, first column, last row, last column, so (2, 2, 3, 3) is B2:C3.
    // Rows and columns count from 1, whereas the leading 0 is the index of the first sheet.
    std::vector<Edit> edits = {
        {"insert B2:C3 down",
         [](ExcelDocument &d) { d.insertCells(0, CellRange(2, 2, 3, 3), true); }},
        {"insert B2:C3 right",
         [](ExcelDocument &d) { d.insertCells(0, CellRange(2, 2, 3, 3), false); }},
        {"move row 2 down", [](ExcelDocument &d) { d.moveAxis(0, 2, false, 1); }},
        {"move column B right", [](ExcelDocument &d) { d.moveAxis(0, 2, true, 1); }},
    };
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        const std::string relative = fs::relative(file.path(), corpus).string();
        SCOPED_TRACE(relative);
        std::optional<ExcelDocument> opened;
        try {
            opened = ExcelDocument::initFromPackage(ByteBuffer::copyOf(
                std::string_view(zedaridev::testsupport::readFileBytes(file.path()))));
        } catch (const std::exception &) {
            continue; // the reader's refusals are tested elsewhere
        }
        // The edits all address sheet 0, which a workbook without sheets does not have.
        if (opened->workbook().sheets.size() == 0)
            continue;
        for (Edit &edit : edits) {
            ExcelDocument document = *opened;
            try {
                // Handlers are tried in order, so the two refusal types must stand ahead of
                // std::exception, whose handler reports a test failure.
                edit.run(document);
            } catch (const ExcelError &error) {
                ++edit.refused;
                if (std::getenv("CORVANE_SHOW_REFUSED"))
                    std::printf("%s refused %s: %s\n", edit.name, relative.c_str(), error.what());
                continue;
            } catch (const zedaridev::SheetError &) {
                ++edit.refused;
                continue;
            } catch (const std::exception &error) {
                ADD_FAILURE() << edit.name << " threw " << error.what();
                continue;
            }
            ++edit.done;
            EXPECT_NO_THROW(ExcelDocument::initFromPackage(document.save())) << edit.name;
        }
    }
    for (const Edit &edit : edits) {
        std::printf("%s: %d done, %d refused\n", edit.name, edit.done, edit.refused);
        // At least 11 packages must accept each edit. Without this floor, a run in which
        // everything was refused would still pass.
        EXPECT_GT(edit.done, 10) << edit.name;
    }
}

} // namespace
} // namespace excelengine
