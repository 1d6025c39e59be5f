/*
 * Exercises tavelle::fillCells, which copies the first row of a selection down or its first column
 * right over the other selected cells. Most tests build a one-sheet document, call the local fill
 * helper, which turns a range into a cell list and passes on a copy of the sheet, and then read
 * contents, styles or package XML back. Two tests start from a row holding one value of each kind:
 * one saves and reopens the document, the other has openpyxl read the saved file. The last test
 * calls fillCells directly with too many targets and checks the error message.
 */
#include "Tavelle/commands/FillCells.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using excelengine::ExcelDocument;
using tavelle::FillDirection;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;

// The single sheet has index 0, which the tests pass to editCells and setCellStyle and the helpers
// use to read back.
ExcelDocument emptyDocument() {
    return ExcelDocument::initFromWorkbook(zedaridev::Workbook({zedaridev::Sheet("Data")}));
}

// Both ends are inclusive and cells come row by row, so A1:B2 gives A1, B1, A2, B2. The source row
// or column is in the list too; fillCells tells it from the targets by the first row and column it
// is given.
std::vector<CellRef> rangeCells(const CellRange &range) {
    std::vector<CellRef> cells;
    for (std::int64_t row = range.minRow; row <= range.maxRow; ++row)
        for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column)
            cells.emplace_back(row, column);
    return cells;
}

/// Fills `range` of the document's first sheet from its first row (down) or column (right).
void fill(ExcelDocument &document, const CellRange &range, FillDirection direction) {
    // A copy, taken before the document is edited, so the sheet handed over as the shown one still
    // has the contents from before the fill.
    const zedaridev::Sheet shown = document.workbook().sheets[0];
    tavelle::fillCells(document, rangeCells(range), direction, range.minRow, range.minColumn, shown,
                       0);
}

/// What the cell holds as a person would type it back: "" for none, "'" and the text for a
/// text, the formula's "=" text, else the value's display text.
std::string held(const ExcelDocument &document, std::string_view address) {
    const auto cell = document.workbook().sheets[0].storedCellAtAddress(address);
    // An unstored cell and a stored cell without a value both give "", so an expected "" means
    // only that nothing is held there.
    if (!cell || !cell->value())
        return "";
    const CellValue &value = *cell->value();
    if (value.kind() == CellValue::Kind::text)
        return "'" + value.displayText();
    return value.displayText();
}

// An unstored cell reports the default style's format, so callers needn't care whether a fill left
// a default-styled cell stored.
std::string numberFormat(const ExcelDocument &document, std::string_view address) {
    const auto cell = document.workbook().sheets[0].storedCellAtAddress(address);
    return cell ? cell->style().numberFormat : CellStyle::defaultStyle().numberFormat;
}

// Reads the count attribute the styles part declares on cellXfs rather than counting its children.
// A missing attribute gives -1, which no real count can equal. Comparing two results shows how
// many formats an edit added.
std::int64_t cellFormatCount(const ExcelDocument &document) {
    const excelengine::PreservingXML styles(
        excelengine::detail::DocumentInternals::package(document)->read("xl/styles.xml"));
    return std::stoll(styles.root.firstElement("cellXfs")->attribute("count").value_or("-1"));
}

// References move by the distance from source to target unless a $ pins that part: from A1 to A3,
// C1 becomes C3 while B$1 stays. Expected texts use the notation of held, so a leading apostrophe
// proves the target holds text and not a number or formula that looks the same.
TEST(FillCells, CopiesContentsAndRebasesFormulas) {
    struct Case {
        const char *name;
        CellRange range;
        FillDirection direction;
        // Entries are put in as typed input before the fill. They may lie on targets, to show that
        // old contents are replaced, or outside the range, to show that they survive.
        std::vector<ExcelDocument::CellEntry> sources;
        std::vector<std::pair<std::string_view, std::string_view>> expected;
    };
    const Case cases[] = {
        {"down with a mixed reference",
         CellRange(1, 1, 3, 2),
         FillDirection::down,
         {{CellRef(1, 1), "=C1+B$1"}, {CellRef(1, 2), "5"}},
         {{"A2", "=C2+B$1"}, {"A3", "=C3+B$1"}, {"B2", "5"}, {"B3", "5"}}},
        {"right with an absolute column",
         CellRange(1, 1, 1, 3),
         FillDirection::right,
         {{CellRef(1, 1), "=$A2+A2"}},
         {{"B1", "=$A2+B2"}, {"C1", "=$A2+C2"}}},
        {"text that looks like a number stays text",
         CellRange(1, 1, 3, 1),
         FillDirection::down,
         {{CellRef(1, 1), "'007"}},
         {{"A2", "'007"}, {"A3", "'007"}}},
        {"text that looks like a formula stays text",
         CellRange(2, 1, 2, 3),
         FillDirection::right,
         {{CellRef(2, 1), "'=A1"}},
         {{"B2", "'=A1"}, {"C2", "'=A1"}}},
        {"an empty source empties the targets",
         CellRange(1, 1, 3, 1),
         FillDirection::down,
         {{CellRef(2, 1), "x"}, {CellRef(3, 1), "=1+1"}},
         {{"A2", ""}, {"A3", ""}}},
        {"whole columns are not moved",
         CellRange(1, 2, 3, 2),
         FillDirection::down,
         {{CellRef(1, 2), "=SUM(A:A)"}},
         {{"B2", "=SUM(A:A)"}, {"B3", "=SUM(A:A)"}}},
        {"targets beside the selection stay",
         CellRange(1, 1, 2, 1),
         FillDirection::down,
         {{CellRef(1, 1), "1"}, {CellRef(3, 1), "9"}},
         {{"A2", "1"}, {"A3", "9"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps one case's cells from meeting another's expectations.
        ExcelDocument document = emptyDocument();
        document.editCells(0, c.sources);
        fill(document, c.range, c.direction);
        for (const auto &[address, text] : c.expected)
            EXPECT_EQ(held(document, address), text) << address;
    }
}

TEST(FillCells, CopiesCellFormats) {
    ExcelDocument document = emptyDocument();
    // The formula goes in before A1 gets the text format "@", so the source is a formula under a
    // text format and not text typed into such a cell.
    document.editCells(0, {{CellRef(1, 1), "=B1*2"}, {CellRef(1, 2), "x"}});
    CellStyle text;
    text.numberFormat = "@";
    document.setCellStyle(0, CellRange(1, 1, 1, 1), text);
    CellStyle bold;
    bold.font.bold = true;
    document.setCellStyle(0, CellRange(1, 2, 1, 2), bold);
    // A filled target given another format first loses it.
    CellStyle percent;
    percent.numberFormat = "0%";
    document.setCellStyle(0, CellRange(3, 3, 3, 3), percent);

    // A1:C3 takes in column C, whose source C1 has neither value nor style, so C3 must lose its
    // "0%" just as A3 and B3 gain a format.
    fill(document, CellRange(1, 1, 3, 3), FillDirection::down);

    // A formula under "@" arrives as a formula and keeps its "@".
    EXPECT_EQ(held(document, "A3"), "=B3*2");
    EXPECT_EQ(numberFormat(document, "A3"), "@");
    EXPECT_TRUE(document.workbook().sheets[0].cellAtAddress("B2").style().font.bold);
    // C1 was never stored: its targets take the default style.
    EXPECT_EQ(numberFormat(document, "C3"), "General");
}

// With a single row selected, that row is the source and no targets remain. Comparing the raw
// sheet XML and the format count catches a needless rewrite or added format that would leave the
// cell values looking the same.
TEST(FillCells, OneRowFillDownChangesNothing) {
    ExcelDocument document = emptyDocument();
    document.editCells(0, {{CellRef(4, 1), "1"}, {CellRef(4, 2), "=A4"}});
    // Keeps the state before the fill as the baseline for both comparisons below.
    const ExcelDocument before = document;
    fill(document, CellRange(4, 1, 4, 5), FillDirection::down);
    EXPECT_EQ(held(document, "B4"), "=A4");
    EXPECT_EQ(cellFormatCount(document), cellFormatCount(before));
    EXPECT_EQ(
        excelengine::detail::DocumentInternals::package(document)->read("xl/worksheets/sheet1.xml"),
        excelengine::detail::DocumentInternals::package(before)->read("xl/worksheets/sheet1.xml"));
}

TEST(FillCells, FormatsEachBandOfEqualStylesOnce) {
    // Before the fix every target got a cell format of its own: a 40 x 20 fill added 780.
    ExcelDocument document = emptyDocument();
    // Each source holds its own column number, so a value copied from the wrong column would show.
    std::vector<ExcelDocument::CellEntry> sources;
    for (std::int64_t column = 1; column <= 20; ++column)
        sources.emplace_back(CellRef(1, column), std::to_string(column));
    document.editCells(0, sources);
    // Ten bands of two columns each, with font sizes 10 to 19: band 0 covers columns 1 and 2, band
    // 9 columns 19 and 20.
    for (std::int64_t band = 0; band < 10; ++band) {
        CellStyle style;
        style.font.size = 10.0 + static_cast<double>(band);
        document.setCellStyle(0, CellRange(1, band * 2 + 1, 1, band * 2 + 2), style);
    }
    // Counted after the sources are styled, so only formats added by the fill make up the
    // difference.
    const std::int64_t formats = cellFormatCount(document);

    fill(document, CellRange(1, 1, 40, 20), FillDirection::down);

    // The 39 target rows by 20 columns make 780 targets, yet the count grows by one per band.
    EXPECT_EQ(cellFormatCount(document), formats + 10);
    const auto &sheet = document.workbook().sheets[0];
    // Both columns of the first and last bands, in the last filled row, where a band cut short at
    // either edge would show.
    for (const std::int64_t column : {1, 2, 19, 20}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(sheet.cell(40, column).style(), sheet.cell(1, column).style());
        EXPECT_EQ(sheet.cell(40, column).value()->displayText(), std::to_string(column));
    }
}

/// A first row holding one value of each kind under a format that shows it, as a file gives them:
/// column A a number, B a 20-digit decimal, C a date, D a date and time, E a time of day, F a
/// duration, G a Boolean, H an error.
ExcelDocument kindsDocument() {
    using zedaridev::CivilDate;
    using zedaridev::TimeOfDay;
    zedaridev::Sheet sheet("Data");
    // The order fixes the columns: the round-trip test names kinds by position and the openpyxl
    // test relies on C to F. Values are set on the sheet directly, without passing through typed
    // input, so the sources keep their exact kinds.
    const std::pair<CellValue, const char *> kinds[] = {
        {CellValue::number(*zedaridev::Decimal::parse("2.5")), "General"},
        {CellValue::number(*zedaridev::Decimal::parse("1234567890.1234567891")), "General"},
        {CellValue::date(CivilDate::fromFields(2024, 3, 1)), "yyyy-mm-dd"},
        {CellValue::date(
             zedaridev::CivilDateTime{CivilDate::fromFields(2024, 3, 1), TimeOfDay{12, 30, 5, 0}}),
         "yyyy-mm-dd hh:mm:ss"},
        {CellValue::time(TimeOfDay{18, 0, 0, 0}), "hh:mm:ss"},
        {CellValue::duration(zedaridev::Duration::fromMilliseconds(183'600'000)), "[h]:mm:ss"},
        {CellValue::boolean(true), "General"},
        {CellValue::error("#DIV/0!"), "General"},
    };
    std::int64_t column = 1;
    for (const auto &[value, format] : kinds) {
        sheet.setValue(value, 1, column);
        sheet.setStyle(1, column, [format](CellStyle &style) { style.numberFormat = format; });
        ++column;
    }
    return ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(sheet)}));
}

TEST(FillCells, FilledValuesReadBackAsTheirSources) {
    // Before the fix a date went in as "2024-03-01 00:00:00", which reads back as text, and the
    // 20-digit decimal through a double.
    ExcelDocument document = kindsDocument();
    fill(document, CellRange(1, 1, 3, 8), FillDirection::down);
    // Comparing after a save and reopen covers the written file as well as the document in memory;
    // sources and targets are both read from the reopened copy.
    const ExcelDocument reopened = ExcelDocument::open(document.save(), "kinds.xlsx");
    const auto &sheet = reopened.workbook().sheets[0];
    const char *names[] = {"number", "decimal",  "date",    "date-time",
                           "time",   "duration", "Boolean", "error"};
    for (std::int64_t column = 1; column <= 8; ++column) {
        SCOPED_TRACE(names[column - 1]);
        const CellValue source = *sheet.cell(1, column).value();
        for (const std::int64_t row : {2, 3}) {
            const zedaridev::Cell target = sheet.cell(row, column);
            // Stops the test here if the target is empty, since the comparisons below dereference
            // the value.
            ASSERT_NE(target.value(), nullptr);
            // Typed input has no error constants: an error arrives as its code in text.
            if (source.kind() == CellValue::Kind::error)
                EXPECT_EQ(*target.value(), CellValue::text("#DIV/0!"));
            else
                EXPECT_EQ(*target.value(), source);
            EXPECT_EQ(target.style(), sheet.cell(1, column).style());
        }
    }
}

TEST(FillCellsInterop, OpenpyxlReadsTheSourceKindsInFilledRows) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    ExcelDocument document = kindsDocument();
    // C1:F4 covers only the date, date-time, time and duration columns, with row 1 as the source
    // and rows 2 to 4 as targets.
    fill(document, CellRange(1, 3, 4, 6), FillDirection::down);
    // The process id in the name keeps test processes running at the same time from sharing a
    // file.
    const std::filesystem::path saved = std::filesystem::temp_directory_path()
                                        / ("fill-interop-" + std::to_string(::getpid()) + ".xlsx");
    document.save(saved);
    const auto result = excelengine::testsupport::runPeerScript("interop-typed-values.py", saved);
    // Removed before the status is looked at, so neither the skip nor a failed assertion leaves
    // the file behind.
    std::filesystem::remove(saved);
    if (result.status == 77)
        GTEST_SKIP() << "openpyxl is not installed";
    ASSERT_EQ(result.status, 0) << result.output;
    // cell -> "type value"
    std::map<std::string, std::string> read;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        // A line holds cell, type and value separated by tabs. The first tab ends the map key and
        // the second becomes a space, so C1 maps to "datetime datetime.datetime(2024, 3, 1, 0,
        // 0)".
        const auto tab = line.find('\t');
        std::string rest = line.substr(tab + 1);
        rest[rest.find('\t')] = ' ';
        read[line.substr(0, tab)] = rest;
    }
    // The duration of 183,600,000 ms is 51 hours, which Python shows as 2 days and 10,800 seconds.
    // The plain date comes back as a datetime at midnight.
    const std::map<std::string, std::string> expected = {
        {"C", "datetime datetime.datetime(2024, 3, 1, 0, 0)"},
        {"D", "datetime datetime.datetime(2024, 3, 1, 12, 30, 5)"},
        {"E", "time datetime.time(18, 0)"},
        {"F", "timedelta datetime.timedelta(days=2, seconds=10800)"},
    };
    for (const auto &[column, value] : expected) {
        for (const int row : {1, 2, 3, 4}) {
            const std::string cell = column + std::to_string(row);
            SCOPED_TRACE(cell);
            // Indexing a cell the script didn't report yields an empty string, so a missing cell
            // fails the comparison under its own trace. Row 1 is checked too, which tells a badly
            // written source from a bad fill.
            EXPECT_EQ(read[cell], value);
        }
    }
}

// Rows 1 to 100,002 are listed and row 1 is the source, leaving 100,001 targets, one over the
// limit. The message is compared word for word, so rewording it in the engine breaks this test.
TEST(FillCells, RefusalThrowsTheDocumentSentence) {
    ExcelDocument document = emptyDocument();
    document.editCells(0, {{CellRef(1, 1), "1"}});
    std::vector<CellRef> targets;
    for (std::int64_t row = 1; row <= 100'002; ++row)
        targets.emplace_back(row, 1);
    const zedaridev::Sheet shown = document.workbook().sheets[0];
    try {
        tavelle::fillCells(document, targets, FillDirection::down, 1, 1, shown, 0);
        FAIL() << "a fill of 100,001 targets went through";
    } catch (const excelengine::ExcelError &error) {
        EXPECT_STREQ(error.what(), "Format at most 100,000 cells in one operation.");
    }
}

} // namespace
