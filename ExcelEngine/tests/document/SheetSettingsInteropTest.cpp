// What openpyxl (installed by scripts/setup.sh) reads of frozen panes, the print orientation and
// outline groups we wrote, through scripts/interop-settings-read-back.py: on a new workbook and
// on packages from the shared corpus that already hold outline groups, the edited rows and
// columns read with their new levels and the others as before (what LibreOffice reads of such
// edits is checked in LibreOfficeEditsTest.cpp). A rich-text cell is read back by openpyxl,
// Gnumeric and LibreOffice where installed.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PeerReaders.h"
#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using Action = ExcelDocument::OutlineAction;

// One reader's view of the first sheet.
struct Settings {
    // Holds the script's exit status once readBack has filled it in. The test treats 77 as
    // openpyxl not being installed.
    int status = -1;
    std::string output;
    std::map<std::string, std::string> values;
    // Row or column number -> (level, hidden).
    std::map<int, std::pair<int, int>> rows;
    std::map<int, std::pair<int, int>> columns;
};

// Splits the script's output into tab-separated fields and sorts lines by their count. Two fields
// are a named value; four are an axis, so "row", 5, 2, 1 sets rows[5] to level 2, hidden 1, and a
// first field other than "row" goes to columns. Lines of another shape are kept only in output,
// where failure messages can show them.
Settings readBack(const fs::path &file) {
    const testsupport::PeerOutput run =
        testsupport::runPeerScript("interop-settings-read-back.py openpyxl", file);
    Settings settings{run.status, run.output, {}, {}, {}};
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        // An empty field at the end of a line is not produced by getline, so a name followed by a
        // tab and nothing else counts as one field and stores no value.
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 2)
            settings.values[fields[0]] = fields[1];
        else if (fields.size() == 4)
            (fields[0] == "row" ? settings.rows : settings.columns)[std::stoi(fields[1])] = {
                std::stoi(fields[2]), std::stoi(fields[3])};
    }
    return settings;
}

// The label keeps files of one run apart and the process id keeps parallel runs apart. The caller
// removes the file.
fs::path settingsFile(const zedaridev::ByteBuffer &bytes, const std::string &label) {
    const fs::path file =
        fs::temp_directory_path()
        / ("settings-interop-" + label + "-" + std::to_string(::getpid()) + ".xlsx");
    // The stream is closed when the function returns, so the file is complete before a reader
    // opens it.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    return file;
}

struct SettingsSubject {
    std::string label;
    ExcelDocument document;
};

// The new workbook is always in the list. A corpus package that is not on disk is left out, so the
// test still runs without the corpus.
std::vector<SettingsSubject> settingsSubjects() {
    std::vector<SettingsSubject> list;
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    // Fills A1 to A12, so the rows 5 to 9 grouped later hold cells and have filled neighbours on
    // both sides.
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        for (std::int64_t row = 1; row <= 12; ++row)
            sheet.setValue(zedaridev::CellValue::integer(row), row, 1);
    });
    list.push_back({"new-workbook", ExcelDocument::initFromWorkbook(std::move(workbook))});
    // Packages that already hold row outlines, one of them at the deepest level.
    for (const char *path :
         {"poi/GroupTest.xlsx", "XlsxWriter/outline01.xlsx", "sheetjs-test_files/outline.xlsx"}) {
        const fs::path file = zedaridev::testsupport::corpusPath() / path;
        if (!fs::exists(file))
            continue;
        // The label becomes part of a temporary file name, so only the stem is used:
        // poi/GroupTest.xlsx gives GroupTest, without the slash.
        list.push_back({fs::path(path).stem().string(),
                        ExcelDocument::initFromPackage(zedaridev::ByteBuffer::copyOf(
                            std::string_view(zedaridev::testsupport::readFileBytes(file))))});
    }
    return list;
}

// Gives 0 for an empty map, which matches a sheet without outlines. The hidden flag plays no part.
int highestLevel(const std::map<int, std::pair<int, int>> &axes) {
    int highest = 0;
    for (const auto &[number, state] : axes)
        highest = std::max(highest, state.first);
    return highest;
}

TEST(SheetSettingsInterop, OpenpyxlReadsPanesOrientationAndOutlines) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    for (SettingsSubject &subject : settingsSubjects()) {
        SCOPED_TRACE(subject.label);
        // Has to be saved before the edits below, which change this same document.
        const fs::path beforeFile =
            settingsFile(subject.document.save(), subject.label + "-before");
        ExcelDocument &document = subject.document;
        // Row 3, column 2: the first cell that still scrolls, read back as B3.
        document.setFrozenPanes(0, zedaridev::CellRef(3, 2));
        document.setPageOrientation(0, true);
        // Grouping the same rows twice raises them two levels, and collapsing then hides them.
        // Columns 3 to 5 are grouped once and not collapsed, so their hidden flag must stay as it
        // was.
        document.outlineAxes(0, 5, 9, /*columns=*/false, Action::group);
        document.outlineAxes(0, 5, 9, false, Action::group);
        document.outlineAxes(0, 5, 9, false, Action::collapse);
        document.outlineAxes(0, 3, 5, /*columns=*/true, Action::group);
        const fs::path afterFile = settingsFile(document.save(), subject.label + "-after");
        const Settings before = readBack(beforeFile);
        const Settings after = readBack(afterFile);
        // Removed before the skip and the assertions, since either can leave the test early.
        fs::remove(beforeFile);
        fs::remove(afterFile);
        if (after.status == 77)
            GTEST_SKIP() << "openpyxl is not installed (scripts/setup.sh installs it)";
        // A package may already read with status 3 before any edit. Requiring the same status
        // afterwards keeps that from being blamed on the edits.
        ASSERT_TRUE(before.status == 0 || before.status == 3) << before.output;
        EXPECT_EQ(after.status, before.status) << "openpyxl warns or fails after the edits:\n"
                                               << after.output;

        EXPECT_EQ(after.values.at("freeze"), "B3");
        EXPECT_EQ(after.values.at("orientation"), "landscape");
        // Goes well past the grouped rows to catch an edit that spills over. A row the script did
        // not list counts as level 0 and visible, both before and after.
        for (int row = 1; row <= 40; ++row) {
            const auto was = before.rows.find(row);
            const std::pair<int, int> old =
                was == before.rows.end() ? std::pair(0, 0) : was->second;
            const auto now = after.rows.find(row);
            const std::pair<int, int> read =
                now == after.rows.end() ? std::pair(0, 0) : now->second;
            // Outline levels stop at 7: a row at level 0 becomes 2, one at level 6 or 7 ends at 7.
            if (row >= 5 && row <= 9)
                EXPECT_EQ(read, std::pair(std::min(old.first + 2, 7), 1)) << "row " << row;
            else
                EXPECT_EQ(read, old) << "row " << row;
        }
        for (int column = 1; column <= 10; ++column) {
            const auto was = before.columns.find(column);
            const std::pair<int, int> old =
                was == before.columns.end() ? std::pair(0, 0) : was->second;
            const auto now = after.columns.find(column);
            const std::pair<int, int> read =
                now == after.columns.end() ? std::pair(0, 0) : now->second;
            if (column >= 3 && column <= 5)
                EXPECT_EQ(read, std::pair(std::min(old.first + 1, 7), old.second))
                    << "column " << column;
            else
                EXPECT_EQ(read, old) << "column " << column;
        }
        // The sheet-wide maximum has to agree with the levels read from the rows and columns
        // themselves. For a sheet without earlier outlines that is 2 for rows and 1 for columns.
        EXPECT_EQ(after.values.at("outlineLevelRow"), std::to_string(highestLevel(after.rows)));
        EXPECT_EQ(after.values.at("outlineLevelCol"), std::to_string(highestLevel(after.columns)));
    }
}

} // namespace
} // namespace excelengine

namespace excelengine {
namespace {

// A rich-text cell reads as its joined text in every reader that is installed; the cell beside
// it keeps its value.
TEST(RichTextInterop, ReadersSeeTheJoinedText) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        sheet.setValue(zedaridev::CellValue::integer(5), 1, 1);
    });
    ExcelDocument document = ExcelDocument::initFromWorkbook(std::move(workbook));
    zedaridev::Font bold;
    bold.bold = true;
    bold.size = 14;
    // Two runs in B2, the first with its own font and the second without one. The first begins
    // with an equals sign and ends in a space, so the check also shows that the text is not taken
    // for a formula and that the space between the runs survives.
    document.editRichTextCell(
        0, 2, 2, {{"=1+1 ", bold, std::nullopt}, {"plain", std::nullopt, std::nullopt}});
    const fs::path file = settingsFile(document.save(), "rich-text");
    // The parsed cells are keyed by sheet name, a tab and the cell reference, so the name is taken
    // from the document rather than assumed.
    const std::string sheet = document.workbook().sheets[0].name;
    for (const std::string reader : {"openpyxl", "ssconvert", "soffice"}) {
        SCOPED_TRACE(reader);
        const testsupport::PeerOutput read =
            testsupport::runPeerScript("interop-read-back.py " + reader, file);
        // Moves on to the next reader instead of skipping the test, so one missing program does
        // not hide the results of the others.
        if (read.status == 77)
            continue; // not installed
        EXPECT_EQ(read.status, 0) << read.output;
        const auto cells = testsupport::parsedLines(read.output);
        const auto rich = cells.find(sheet + "\tB2");
        // Stops the test here because the next line dereferences the iterator.
        ASSERT_NE(rich, cells.end()) << read.output;
        EXPECT_EQ(rich->second.value, "=1+1 plain");
        const auto number = cells.find(sheet + "\tA1");
        ASSERT_NE(number, cells.end()) << read.output;
        EXPECT_EQ(number->second.value, "5");
    }
    fs::remove(file);
}

} // namespace
} // namespace excelengine
