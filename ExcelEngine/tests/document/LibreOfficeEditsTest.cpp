// What headless LibreOffice reads of packages we rewrote or edited: a new workbook and packages
// of the shared corpus, each as it was, rewritten by the XLSX writer, and after each kind of
// edit (a duplicated sheet, cell formats once and 50 times, a number typed below the data,
// widths, heights, row and column styles and the default font, frozen panes, orientation,
// outlines and a rich-text cell), are converted to CSV in one LibreOffice run
// (scripts/interop-read-back.py soffice). LibreOffice is too heavy for CI: the run is made by
// hand where it is installed (the committed one with LibreOffice 25.2.3 of bookworm-backports)
// and its table is committed beside the tests. The committed table is held to what each edit
// must leave: every package converted, and every value as LibreOffice read it in the unedited
// package, but for what the edit itself changes.
#include "DovevADAZ/XLSXCodec.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "PeerReaders.h"
#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;

const std::string committedTable = "interop/soffice-edits.tsv";
const std::string numberTyped = "12345";
const std::string richTextJoined = "=1+1 plain";

// A1:G6 numbers and H1 = SUM(A:A), which a number typed below column A changes.
ExcelDocument newWorkbook() {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        for (std::int64_t row = 1; row <= 6; ++row)
            for (std::int64_t column = 1; column <= 7; ++column)
                sheet.setValue(CellValue::integer(row * 10 + column), row, column);
        sheet.setValue(
            CellValue::formula("SUM(A:A)", zedaridev::SheetFormat::xlsx, CellValue::integer(216)),
            1, 8);
    });
    return ExcelDocument::initFromWorkbook(std::move(workbook));
}

// Packages of other programs: outlines, sizes, array formulas, references between sheets, number
// formats, the 1904 date system, charts, tables and conditional formats, structured references.
const char *const corpusSubjects[] = {
    "poi/GroupTest.xlsx",          "poi/WidthsAndHeights.xlsx",
    "XlsxWriter/autofit12.xlsx",   "XlsxWriter/outline01.xlsx",
    "sheetjs-test_files/outline.xlsx", "poi/tile-range-test.xlsx",
    "XlsxWriter/tutorial02.xlsx",  "PhpSpreadsheet/1904_Calendar.xlsx",
    "poi/simple-monthly-budget.xlsx",  "XlsxWriter/formula_results01.xlsx",
    "PhpSpreadsheet/TableWithoutFilter.xlsx",
};

void formatCells(ExcelDocument &document) {
    document.updateCellStyles(0, CellRange(2, 2, 3, 3),
                              [](CellStyle &style) { style.font.bold = true; });
    document.updateCellStyles(0, CellRange(2, 4, 3, 4), [](CellStyle &style) {
        style.fill =
            zedaridev::Fill(zedaridev::PatternFill::solid(zedaridev::Color::rgb("FF00B050")));
    });
    document.updateCellStyles(0, CellRange(5, 2, 5, 3), [](CellStyle &style) {
        style.border = zedaridev::Border::allSides(zedaridev::Side::Style::thin, std::nullopt);
    });
    document.updateCellStyles(0, CellRange(2, 5, 2, 5), [](CellStyle &style) {
        style.alignment.horizontal = zedaridev::Alignment::Horizontal::center;
    });
    document.updateCellStyles(0, CellRange(2, 6, 3, 6),
                              [](CellStyle &style) { style.numberFormat = "0.000"; });
}

void setSizesAndDefaultFont(ExcelDocument &document) {
    document.setColumnWidth(0, 3, 20);
    document.setColumnWidth(0, 4, 0);
    document.setRowHeight(0, 3, 30.5);
    document.setRowHeight(0, 4, 0);
    const auto bold = [](CellStyle &style) { style.font.bold = true; };
    document.updateAxisStyles(0, CellRange(6, 1, 7, 16'384), ExcelDocument::FormatScope::rows,
                              bold);
    document.updateAxisStyles(0, CellRange(1, 6, 1'048'576, 6),
                              ExcelDocument::FormatScope::columns, bold);
    zedaridev::Font font;
    font.name = "Cambria";
    font.size = 14;
    document.setDefaultFont(font);
}

void setViewsAndRichText(ExcelDocument &document) {
    using Action = ExcelDocument::OutlineAction;
    const std::int64_t below = document.workbook().sheets[0].maxRow() + 2;
    document.setFrozenPanes(0, CellRef(3, 2));
    document.setPageOrientation(0, true);
    document.outlineAxes(0, 5, 9, /*columns=*/false, Action::group);
    document.outlineAxes(0, 5, 9, false, Action::collapse);
    document.outlineAxes(0, 3, 5, /*columns=*/true, Action::group);
    zedaridev::Font bold;
    bold.bold = true;
    document.editRichTextCell(0, below, 2,
                              {{"=1+1 ", bold, std::nullopt}, {"plain", std::nullopt, std::nullopt}});
}

struct Package {
    std::string name; // subject--check
    ByteBuffer bytes;
};

// Every subject as it was ("source") and after each check's edit; an edit the document refuses
// (a protected sheet, a table in a duplicated sheet) gives no package.
std::vector<Package> packages() {
    std::vector<std::pair<std::string, ByteBuffer>> subjects;
    subjects.emplace_back("new-workbook", newWorkbook().save());
    for (const char *path : corpusSubjects) {
        const fs::path file = zedaridev::testsupport::corpusPath() / path;
        if (fs::exists(file))
            subjects.emplace_back(
                fs::path(path).stem().string(),
                ByteBuffer::copyOf(std::string_view(zedaridev::testsupport::readFileBytes(file))));
    }
    const zedaridev::CodecSet codecs{dovevadaz::xlsxCodec(), dovevadaz::xlsmCodec()};
    const std::vector<std::pair<std::string, std::function<void(ExcelDocument &)>>> edits = {
        {"duplicate",
         [](ExcelDocument &document) { document.applySheetEdit(SheetEdit::duplicate(0, "Copy")); }},
        {"format", formatCells},
        {"format50", excelengine::testsupport::formatFiftyTimes},
        {"number",
         [](ExcelDocument &document) {
             document.editCell(0, CellRef(document.workbook().sheets[0].maxRow() + 1, 1),
                               numberTyped);
         }},
        {"sizes", setSizesAndDefaultFont},
        {"views", setViewsAndRichText},
    };
    std::vector<Package> list;
    for (const auto &[label, bytes] : subjects) {
        list.push_back({label + "--source", bytes});
        list.push_back({label + "--rewrite",
                        codecs.write(codecs.read(bytes).workbook, zedaridev::SheetFormat::xlsx).data});
        const ExcelDocument original = ExcelDocument::initFromPackage(bytes);
        for (const auto &[check, edit] : edits) {
            ExcelDocument document = original;
            try {
                edit(document);
            } catch (const ExcelError &) {
                continue;
            }
            list.push_back({label + "--" + check, document.save()});
        }
    }
    return list;
}

// One package as LibreOffice read it.
struct Read {
    bool converted = false;
    std::vector<std::string> sheets;
    std::map<std::string, std::string> cells; // "sheet TAB cell" -> value
};

// The multi-file lines of interop-read-back.py soffice, by package name.
std::map<std::string, Read> parsedTable(const std::string &text) {
    std::map<std::string, Read> packages;
    Read *current = nullptr;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 3 && fields[0] == "file") {
            current = &packages[zedaridev::testsupport::unescaped(fields[1])];
            current->converted = fields[2] != "not converted";
            if (current->converted) {
                std::istringstream names(fields[2]);
                for (std::string name; std::getline(names, name, '/');)
                    current->sheets.push_back(zedaridev::testsupport::unescaped(name));
            }
            continue;
        }
        if (current && fields.size() == 4)
            current->cells[zedaridev::testsupport::unescaped(fields[0]) + "\t" + fields[1]] =
                zedaridev::testsupport::unescaped(fields[3]);
    }
    return packages;
}

// A number as LibreOffice writes it in the CSV; a percentage as its number.
std::optional<double> numberIn(std::string_view text) {
    const double scale = text.ends_with('%') ? 100 : 1;
    if (scale != 1)
        text.remove_suffix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value / scale;
}

// The same text, or the same number however a number format shows it.
bool agree(const std::string &a, const std::string &b) {
    if (a == b)
        return true;
    const auto x = numberIn(a);
    const auto y = numberIn(b);
    return x && y && std::abs(*x - *y) <= 1e-12 * std::max(std::abs(*x), std::abs(*y));
}

bool shownAsNumberWhenFormatted(std::string_view text) {
    const auto digits = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i)
            if (i >= text.size() || text[i] < '0' || text[i] > '9')
                return false;
        return true;
    };
    const bool isoDate = digits(0, 4) && text.size() >= 10 && text[4] == '-' && digits(5, 2)
                         && text[7] == '-' && digits(8, 2);
    return isoDate || text == "TRUE" || text == "FALSE";
}

// Totals that an edit changes by hiding rows: SUBTOTAL(109, ...) leaves hidden rows out, and the
// sizes edit hides row 4, the views edit rows 5 to 9.
const std::set<std::string> totalsOverHiddenRows = {
    "TableWithoutFilter--sizes\tSheet1\tC8", "TableWithoutFilter--sizes\tSheet1\tE8",
    "TableWithoutFilter--sizes\tSheet1\tC10", "TableWithoutFilter--views\tSheet1\tC8",
    "TableWithoutFilter--views\tSheet1\tE8", "TableWithoutFilter--views\tSheet1\tC10",
};

// Holds each edited package's read to its source's: see the file comment.
void expectEditsReadAsTheirSources(const std::map<std::string, Read> &table) {
    int checked = 0;
    for (const auto &[name, read] : table) {
        const std::size_t dashes = name.rfind("--");
        ASSERT_NE(dashes, std::string::npos) << name;
        const std::string subject = name.substr(0, dashes);
        const std::string check = name.substr(dashes + 2);
        SCOPED_TRACE(name);
        EXPECT_TRUE(read.converted) << "LibreOffice did not convert it";
        if (check == "source" || !read.converted)
            continue;
        const auto source = table.find(subject + "--source");
        ASSERT_NE(source, table.end()) << "no source read for " << subject;
        ASSERT_TRUE(source->second.converted);
        ++checked;

        std::map<std::string, std::string> expected = source->second.cells;
        std::vector<std::string> sheets = source->second.sheets;
        if (check == "duplicate") {
            // The copy comes last and reads as the first sheet.
            ASSERT_FALSE(sheets.empty());
            const std::string first = sheets[0] + "\t";
            sheets.push_back("Copy");
            for (const auto &[key, value] : source->second.cells)
                if (key.starts_with(first))
                    expected["Copy\t" + key.substr(first.size())] = value;
        }
        EXPECT_EQ(read.sheets, sheets);
        int typed = 0;
        for (const auto &[key, value] : read.cells) {
            const auto was = expected.find(key);
            if (was == expected.end()) {
                // The one cell the edit fills.
                const bool fills = (check == "number" && value == numberTyped)
                                   || (check == "views" && value == richTextJoined);
                EXPECT_TRUE(fills) << "read a cell that was empty: " << key << " = " << value;
                typed += fills;
                continue;
            }
            const std::string before = was->second;
            expected.erase(was);
            if (agree(value, before))
                continue;
            if (totalsOverHiddenRows.contains(name + "\t" + key))
                continue;
            // A date or Boolean given a number format by the edit shows as its number.
            if (check.starts_with("format") && numberIn(value) && shownAsNumberWhenFormatted(before))
                continue;
            // A formula over the typed number, recalculated.
            const auto now = numberIn(value);
            const auto then = numberIn(before);
            EXPECT_TRUE(check == "number" && now && then
                        && std::abs(*now - *then - std::stod(numberTyped)) < 1e-9)
                << key << " reads " << value << ", was " << before;
        }
        for (const auto &[key, value] : expected)
            ADD_FAILURE() << "no longer read: " << key << " = " << value;
        EXPECT_EQ(typed, check == "number" || check == "views" ? 1 : 0);
    }
    EXPECT_GT(checked, 0) << "the table holds no edited package";
}

// LibreOffice's read of every package, made by hand where it is installed, from the source tree:
//   CORVANE_LIBREOFFICE_EDITS_OUT=ExcelEngine/tests/testdata/interop/soffice-edits.tsv
//   build/ci/ExcelEngine/ExcelEngineTests --gtest_filter='LibreOfficeEdits.*'
TEST(LibreOfficeEditsCommitted, EditedPackagesReadAsTheirSources) {
    const std::string text =
        zedaridev::testsupport::readFileBytes(zedaridev::testsupport::testdataPath(committedTable));
    ASSERT_FALSE(text.empty()) << "the committed LibreOffice read-back is missing";
    expectEditsReadAsTheirSources(parsedTable(text));
}

TEST(LibreOfficeEditsCommitted, AnEditThatChangesAValueIsCaught) {
    std::map<std::string, Read> table =
        parsedTable(zedaridev::testsupport::readFileBytes(
            zedaridev::testsupport::testdataPath(committedTable)));
    Read &format = table.at("new-workbook--format");
    format.cells.at("Sheet1\tB2") = "13";
    EXPECT_NONFATAL_FAILURE(expectEditsReadAsTheirSources(table), "reads 13, was 22");
    format.cells.erase("Sheet1\tB2");
    EXPECT_NONFATAL_FAILURE(expectEditsReadAsTheirSources(table), "no longer read");
}

TEST(LibreOfficeEdits, ReadsTheEditedPackagesAsCommitted) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0
        || ::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    if (!fs::is_directory(zedaridev::testsupport::corpusPath()))
        GTEST_SKIP() << "no corpus";
    const fs::path directory =
        fs::temp_directory_path() / ("libreoffice-edits-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    std::string files;
    fs::path last;
    for (const Package &package : packages()) {
        last = directory / (package.name + ".xlsx");
        std::ofstream(last, std::ios::binary)
            .write(package.bytes.view().data(),
                   static_cast<std::streamsize>(package.bytes.view().size()));
        files += " '" + last.string() + "'";
    }
    // The last file goes where runPeerScript puts its file.
    files.erase(files.rfind(" '"));
    const ::excelengine::testsupport::PeerOutput result =
        ::excelengine::testsupport::runPeerScript("interop-read-back.py soffice" + files, last);
    fs::remove_all(directory);
    ASSERT_NE(result.status, 77);
    EXPECT_EQ(result.status, 0) << result.output;
    if (const char *out = std::getenv("CORVANE_LIBREOFFICE_EDITS_OUT")) {
        std::ofstream(out, std::ios::binary) << result.output;
        return;
    }
    expectEditsReadAsTheirSources(parsedTable(result.output));
    EXPECT_EQ(result.output, zedaridev::testsupport::readFileBytes(
                                 zedaridev::testsupport::testdataPath(committedTable)))
        << "LibreOffice reads the packages otherwise than the committed table says";
}

} // namespace
} // namespace excelengine
