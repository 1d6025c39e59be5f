// What other programs see of widths, heights, row and column formats and the default font we
// write: a new workbook and packages from the shared corpus get them, and openpyxl reads them
// back through scripts/interop-size-read-back.py, while Gnumeric's ssconvert must convert the
// result without a warning where it gave none before. What LibreOffice reads of the same edits
// is checked in LibreOfficeEditsTest.cpp.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PeerReaders.h"
#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::CellRange;
using zedaridev::CellStyle;
using Scope = ExcelDocument::FormatScope;

// Writes the bytes to a temporary file that the caller removes once the peer programs have read
// it. The process id keeps test processes running side by side apart, and the label keeps apart
// the files one test holds at the same time. The stream closes on return, so the bytes are flushed
// before another program opens the path.
fs::path writtenFile(const zedaridev::ByteBuffer &bytes, const std::string &label) {
    const fs::path file = fs::temp_directory_path()
                          / ("size-interop-" + label + "-" + std::to_string(::getpid()) + ".xlsx");
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    return file;
}

// Gnumeric asserts on a row of height 0 (ht="0.0", which the schema allows), so the files it
// reads hide no row.
void apply(ExcelDocument &document, bool hideRow = true) {
    // Columns are numbered from 1, so 3 is C and 4 is D. A width or height of 0 is how a column or
    // row is hidden: D is expected back with width 0.0 and its hidden field 1.
    document.setColumnWidth(0, 3, 20);
    document.setColumnWidth(0, 4, 0);
    document.setRowHeight(0, 3, 30.5);
    if (hideRow)
        document.setRowHeight(0, 4, 0);
    const auto bold = [](CellStyle &style) { style.font.bold = true; };
    // The corners are first row, first column, last row, last column: this is rows 6 and 7 over
    // the full width, and the next call is column F over the full height. Their neighbours, row 8
    // and column G, are left alone so that the tests can see a format that spreads too far.
    document.updateAxisStyles(0, CellRange(6, 1, 7, 16'384), Scope::rows, bold);
    document.updateAxisStyles(0, CellRange(1, 6, 1'048'576, 6), Scope::columns, bold);
    zedaridev::Font font;
    font.name = "Cambria";
    font.size = 14;
    // The default font changes after the axis formats are in place, so the bold rows and column
    // also have to come through that change.
    document.setDefaultFont(font);
}

// "col C" or "row 3" or "font" to the fields after it.
std::map<std::string, std::vector<std::string>> fieldsByItem(const std::string &output) {
    std::map<std::string, std::vector<std::string>> items;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // Blank lines and lines without a tab carry no item. Passing this check also means that
        // skipping two fields below cannot run past the end.
        if (fields.size() < 2)
            continue;
        // A line "col, C, 20.0, 0, 0" split at its tabs becomes the key "col C" with the fields
        // 20.0, 0, 0. The font line has no address, so its fields start one place earlier and its
        // key is the bare word.
        const bool named = fields[0] != "font";
        const std::string key = named ? fields[0] + " " + fields[1] : fields[0];
        items[key].assign(fields.begin() + (named ? 2 : 1), fields.end());
    }
    return items;
}

// The label names the subject in failure messages and becomes part of its temporary file name, so
// it has to be usable in a path.
struct Subject {
    std::string label;
    ExcelDocument document;
};

// Builds new documents on every call, because the tests edit them in place. Corpus packages that
// are not there are left out, so without the corpus the new workbook is still tested.
std::vector<Subject> subjects() {
    std::vector<Subject> list;
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        // The values differ from cell to cell (G8 holds 87), and the block reaches into rows 6 and
        // 7 and column F, so the formats land on axes with stored cells.
        for (std::int64_t row = 1; row <= 8; ++row)
            for (std::int64_t column = 1; column <= 7; ++column)
                sheet.setValue(zedaridev::CellValue::integer(row * 10 + column), row, column);
    });
    list.push_back({"new-workbook", ExcelDocument::initFromWorkbook(std::move(workbook))});
    for (const char *path :
         {"poi/GroupTest.xlsx", "poi/WidthsAndHeights.xlsx", "XlsxWriter/autofit12.xlsx"}) {
        const fs::path file = zedaridev::testsupport::corpusPath() / path;
        if (!fs::exists(file))
            continue;
        list.push_back({fs::path(path).stem().string(),
                        ExcelDocument::initFromPackage(zedaridev::ByteBuffer::copyOf(
                            std::string_view(zedaridev::testsupport::readFileBytes(file))))});
    }
    return list;
}

TEST(AxisEditsInterop, OpenpyxlReadsSizesAxisStylesAndTheDefaultFont) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    for (Subject &subject : subjects()) {
        SCOPED_TRACE(subject.label);
        // Corpus workbooks have sheet names of their own, so the script is told which sheet to
        // read.
        const std::string sheet = subject.document.workbook().sheets[0].name;
        apply(subject.document);
        const fs::path file = writtenFile(subject.document.save(), subject.label);
        const testsupport::PeerOutput read = testsupport::runPeerScript(
            "interop-size-read-back.py openpyxl '" + sheet
                + "' col:C col:D col:F col:G row:3 row:4 row:6 row:7 row:8 font",
            file);
        fs::remove(file);
        if (read.status == 77)
            GTEST_SKIP() << "openpyxl is not installed (scripts/setup.sh installs it)";
        EXPECT_EQ(read.status, 0) << read.output;
        std::map<std::string, std::vector<std::string>> items = fieldsByItem(read.output);
        // An absent item or a short line gives a readable word instead of an access out of bounds.
        // Looking up an unknown item adds an empty entry, which is why the map is not const.
        const auto field = [&](const std::string &item, std::size_t index) {
            const std::vector<std::string> &fields = items[item];
            return index < fields.size() ? fields[index] : std::string("(missing)");
        };
        // The fields of a column are its width, hidden and bold; those of a row are its height,
        // whether that height was set, hidden and bold. A dash stands for a row without a height
        // of its own.
        const std::map<std::string, std::vector<std::string>> expected = {
            {"col C", {"20.0", "0", "0"}},      {"col D", {"0.0", "1", "0"}},
            {"row 3", {"30.5", "1", "0", "0"}}, {"row 6", {"-", "0", "0", "1"}},
            {"row 7", {"-", "0", "0", "1"}},    {"font", {"Cambria", "14.0"}},
        };
        for (const auto &[item, fields] : expected)
            EXPECT_EQ(items[item], fields) << item << "\n" << read.output;
        // The width of F is whatever the file gave it; only the format is ours.
        EXPECT_EQ(field("col F", 2), "1") << read.output;
        // G and row 8 lie just past the bold axes and must have stayed plain, while row 4 is the
        // hidden one.
        EXPECT_EQ(field("col G", 2), "0") << read.output;
        EXPECT_EQ(field("row 4", 2), "1") << read.output;
        EXPECT_EQ(field("row 8", 3), "0") << read.output;
    }
}

TEST(AxisEditsInterop, SsconvertConvertsTheEditedFilesWithoutWarnings) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    for (Subject &subject : subjects()) {
        SCOPED_TRACE(subject.label);
        // This copy has to be saved before the edits, since they change the document itself and
        // the comparison needs its earlier state.
        const fs::path before = writtenFile(subject.document.save(), subject.label + "-before");
        apply(subject.document, /*hideRow=*/false);
        const fs::path after = writtenFile(subject.document.save(), subject.label + "-after");
        const testsupport::PeerOutput original =
            testsupport::runPeerScript("interop-size-read-back.py ssconvert -", before);
        const testsupport::PeerOutput edited =
            testsupport::runPeerScript("interop-size-read-back.py ssconvert -", after);
        fs::remove(before);
        fs::remove(after);
        if (edited.status == 77)
            GTEST_SKIP() << "ssconvert is not installed (scripts/setup.sh installs it)";
        // A corpus package can already end in status 3 before we touch it, so the edited file is
        // held to the status of its own earlier copy and not to 0.
        ASSERT_TRUE(original.status == 0 || original.status == 3) << original.output;
        EXPECT_EQ(edited.status, original.status) << edited.output;
    }
}

} // namespace
} // namespace excelengine
