// What other programs see of the cell formats we append: bold, a fill, borders, an alignment
// and a custom number format are applied to ranges of a new workbook and of packages from the
// shared corpus, and openpyxl and Gnumeric's ssconvert (installed by scripts/setup.sh) read them
// back through scripts/interop-style-read-back.py: on the formatted cells, and on their
// neighbours exactly what they read there before the edit. Neither may warn where it did not
// warn on the unedited package, also after 50 operations on one file. What LibreOffice reads of
// the same edits is checked in LibreOfficeEditsTest.cpp.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "PeerReaders.h"
#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::CellRange;
using zedaridev::CellStyle;

// A reader's view of one cell: bold, fill, borders, horizontal alignment, number format.
struct CellFormat {
    // The text is kept as the script printed it, so two cells count as equal only when all five
    // strings match.
    std::string bold, fill, borders, horizontal, numberFormat;
    friend bool operator==(const CellFormat &, const CellFormat &) = default;
};

// GoogleTest prints both sides of a failed comparison with this operator instead of dumping raw
// bytes.
std::ostream &operator<<(std::ostream &out, const CellFormat &format) {
    return out << format.bold << "|" << format.fill << "|" << format.borders << "|"
               << format.horizontal << "|" << format.numberFormat;
}

struct ReadBack {
    int status = -1;
    // Keyed by cell address such as B2; a repeated address would overwrite the earlier entry.
    std::map<std::string, CellFormat> cells;
    std::string output;
};

// Formatted cells and the neighbours that must read as before.
const std::vector<std::string> formattedCells = {"B2", "C3", "D2", "D3", "B5",
                                                 "C5", "E2", "F2", "F3"};
// No address may stand in both lists, because the tests expect 9 + 12 = 21 separate entries. E3 is
// the tightest check: it lies between the formatted D3 and F3 and below the formatted E2.
const std::vector<std::string> neighbourCells = {"A1", "B1", "A2", "B4", "C4", "D4",
                                                 "E3", "E1", "F4", "G2", "D5", "B6"};

// Runs five separate operations, with corners given as row, column, row, column: B2:C3, D2:D3,
// B5:C5, E2 and F2:F3. A changed range must be matched in both cell lists and in the expectations
// of the first test. B3 and C2 are formatted too, but not read back.
void applyFormats(ExcelDocument &document, std::size_t sheet) {
    const auto sheetIndex = static_cast<std::int64_t>(sheet);
    document.updateCellStyles(sheetIndex, CellRange(2, 2, 3, 3),
                              [](CellStyle &style) { style.font.bold = true; });
    document.updateCellStyles(sheetIndex, CellRange(2, 4, 3, 4), [](CellStyle &style) {
        // The colour begins with its alpha byte; the test expects both readers to report it
        // without that byte, as 00B050.
        style.fill =
            zedaridev::Fill(zedaridev::PatternFill::solid(zedaridev::Color::rgb("FF00B050")));
    });
    document.updateCellStyles(sheetIndex, CellRange(5, 2, 5, 3), [](CellStyle &style) {
        style.border = zedaridev::Border::allSides(zedaridev::Side::Style::thin, std::nullopt);
    });
    document.updateCellStyles(sheetIndex, CellRange(2, 5, 2, 5), [](CellStyle &style) {
        style.alignment.horizontal = zedaridev::Alignment::Horizontal::center;
    });
    document.updateCellStyles(sheetIndex, CellRange(2, 6, 3, 6),
                              [](CellStyle &style) { style.numberFormat = "0.000"; });
}

// The process id keeps test processes running side by side apart; within one process, files that
// exist together need different labels. The stream closes on return, so the bytes are written out
// before a reader starts. The caller removes the file.
fs::path formattedFile(const zedaridev::ByteBuffer &bytes, const std::string &label) {
    const fs::path file = fs::temp_directory_path()
                          / ("style-interop-" + label + "-" + std::to_string(::getpid()) + ".xlsx");
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    return file;
}

// Asks for both lists in one run, as one comma-separated argument (B2,C3,D2 and so on). The quotes
// keep a sheet name with spaces a single argument.
ReadBack readBack(const std::string &reader, const fs::path &file, const std::string &sheet) {
    std::string cells;
    for (const auto *list : {&formattedCells, &neighbourCells})
        for (const std::string &cell : *list)
            cells += (cells.empty() ? "" : ",") + cell;
    const testsupport::PeerOutput run = testsupport::runPeerScript(
        "interop-style-read-back.py " + reader + " '" + sheet + "' " + cells, file);
    ReadBack result{run.status, {}, run.output};
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // A cell line has an address and five format fields, split at tabs. Lines with another
        // number of fields, such as messages, stay in the output but give no cell. An empty field
        // in the middle counts, but an empty last one does not: getline finds nothing after the
        // final tab.
        if (fields.size() == 6)
            result.cells[fields[0]] = {fields[1], fields[2], fields[3], fields[4], fields[5]};
    }
    return result;
}

// Looks for the interpreter alone. A reader that is not installed shows up later, as status 77
// from the script.
bool toolsMissing() {
    return ::access("/usr/bin/python3", X_OK) != 0;
}

// The new workbook: values in A1:G6 of one sheet.
ExcelDocument newFormattedWorkbook() {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        // Gives each cell its own value, B2 for example 22 and G6 67. The block covers all
        // addresses in both lists.
        for (std::int64_t row = 1; row <= 6; ++row)
            for (std::int64_t column = 1; column <= 7; ++column)
                sheet.setValue(zedaridev::CellValue::integer(row * 10 + column), row, column);
    });
    return ExcelDocument::initFromWorkbook(std::move(workbook));
}

struct FormatSubject {
    std::string label;
    ExcelDocument document;
};

// Builds new documents on each call, because the test edits them. A corpus file that is absent is
// passed over, so without the corpus the new workbook is still tested.
std::vector<FormatSubject> formatSubjects() {
    std::vector<FormatSubject> list;
    list.push_back({"new-workbook", newFormattedWorkbook()});
    // Packages of other programs that both readers open without a word.
    for (const char *path :
         {"poi/GroupTest.xlsx", "poi/WidthsAndHeights.xlsx", "XlsxWriter/autofit12.xlsx"}) {
        const fs::path file = zedaridev::testsupport::corpusPath() / path;
        if (!fs::exists(file))
            continue;
        // The stem has no directory part, so GroupTest can serve as a label inside a file name.
        list.push_back({fs::path(path).stem().string(),
                        ExcelDocument::initFromPackage(zedaridev::ByteBuffer::copyOf(
                            std::string_view(zedaridev::testsupport::readFileBytes(file))))});
    }
    return list;
}

class CellFormattingInterop : public testing::TestWithParam<std::string> {};

TEST_P(CellFormattingInterop, ReadersSeeTheFormatsOnTheFormattedCellsOnly) {
    if (toolsMissing())
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::string reader = GetParam();
    for (FormatSubject &subject : formatSubjects()) {
        SCOPED_TRACE(subject.label);
        const std::string sheet = subject.document.workbook().sheets[0].name;
        // Must be saved before applyFormats changes the same document. Both files come from save,
        // so a difference between them is due to the edit.
        const fs::path before = formattedFile(subject.document.save(), subject.label + "-before");
        applyFormats(subject.document, 0);
        const fs::path after = formattedFile(subject.document.save(), subject.label + "-after");
        const ReadBack original = readBack(reader, before, sheet);
        const ReadBack edited = readBack(reader, after, sheet);
        // Removed before the first check, since a skip or a failed ASSERT leaves the test at once.
        fs::remove(before);
        fs::remove(after);
        if (edited.status == 77)
            GTEST_SKIP() << reader << " is not installed (scripts/setup.sh installs it)";
        // Status 3 is accepted for the unedited package, and the edited one must then give 3 as
        // well; a move from 0 to 3 fails.
        ASSERT_TRUE(original.status == 0 || original.status == 3) << original.output;
        EXPECT_EQ(edited.status, original.status) << "the reader warns or fails after the edit:\n"
                                                  << edited.output;
        // Stops here if a cell is absent, as the at() calls below would throw.
        ASSERT_EQ(edited.cells.size(), formattedCells.size() + neighbourCells.size())
            << edited.output;

        const auto &cells = edited.cells;
        for (const char *cell : {"B2", "C3"})
            EXPECT_EQ(cells.at(cell).bold, "1") << cell;
        for (const char *cell : {"D2", "D3"})
            EXPECT_EQ(cells.at(cell).fill, "00B050") << cell;
        // The readers name the same line differently: four sides read 1,1,1,1 from ssconvert and
        // thin,thin,thin,thin from openpyxl.
        const std::string thin = reader == "ssconvert" ? "1" : "thin";
        for (const char *cell : {"B5", "C5"})
            EXPECT_EQ(cells.at(cell).borders, thin + "," + thin + "," + thin + "," + thin) << cell;
        EXPECT_EQ(cells.at("E2").horizontal, "center");
        for (const char *cell : {"F2", "F3"})
            EXPECT_EQ(cells.at(cell).numberFormat, "0.000") << cell;
        for (const std::string &cell : neighbourCells)
            EXPECT_EQ(cells.at(cell), original.cells.at(cell)) << cell;
    }
}

TEST_P(CellFormattingInterop, FiftyOperationsOnOneFileStillOpenSilently) {
    if (toolsMissing())
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::string reader = GetParam();
    ExcelDocument document = newFormattedWorkbook();
    excelengine::testsupport::formatFiftyTimes(document);
    const fs::path file = formattedFile(document.save(), "fifty");
    // The name must be the one Workbook::initDefault gives its sheet.
    const ReadBack result = readBack(reader, file, "Sheet1");
    fs::remove(file);
    if (result.status == 77)
        GTEST_SKIP() << reader << " is not installed (scripts/setup.sh installs it)";
    // Stricter than the test above: a new workbook has no earlier warnings to allow for, so only 0
    // passes.
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.cells.size(), formattedCells.size() + neighbourCells.size());

    const PreservingXML styles(detail::DocumentInternals::package(document)->read("xl/styles.xml"));
    std::cout << "after 50 operations:";
    // Printed for information, with no expectation on the numbers. A collection the part does not
    // have is left out, and one without a count shows a question mark.
    for (const char *collection : {"numFmts", "fonts", "fills", "borders", "cellXfs"})
        if (const std::optional<XMLPiece> element = styles.root.firstElement(collection))
            std::cout << " " << collection << " " << element->attribute("count").value_or("?");
    std::cout << "\n";
}

// The reader name becomes the end of the test name, where GoogleTest takes only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Readers, CellFormattingInterop, testing::Values("openpyxl", "ssconvert"),
                         [](const auto &info) { return info.param; });

} // namespace
} // namespace excelengine
