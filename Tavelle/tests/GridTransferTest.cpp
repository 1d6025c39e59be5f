/*
 * Exercises the clipboard record that carries cells between documents: taking it from a selection,
 * passing it through JSON and pasting it elsewhere. A typical test builds a one-sheet source,
 * takes a record through copyOf, pastes it into a fresh target and reads the target back through
 * valueAt or the worksheet's XML. The record holds a small workbook as bytes beside the shown
 * texts, the source row and column numbers, an optional axis and optional spill positions, and
 * paste refuses it when these parts disagree in size. Refusals are compared by error case through
 * expectRefusal. The last two tests cover pasteTextValues, which writes plain texts without a
 * record.
 */
#include "Tavelle/commands/GridTransfer.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "Tavelle/document/EditorError.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/support/Base64.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gridTransferTest {
namespace {

using excelengine::ExcelDocument;
using tavelle::EditorError;
using tavelle::GridTransfer;
using Axis = tavelle::GridTransfer::Axis;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;
using zedaridev::Color;
using zedaridev::Sheet;
using zedaridev::Workbook;

// A range counts as whole columns when it runs from row 1 to lastRow, and as whole rows when it
// runs from column 1 to lastColumn, so the tests build their whole-line ranges from these two
// limits.
constexpr std::int64_t lastRow = CellRef::rowLimit;
constexpr std::int64_t lastColumn = CellRef::columnLimit;

/// A one-sheet document with cells entered as typed.
ExcelDocument documentWith(const std::vector<ExcelDocument::CellEntry> &entries) {
    ExcelDocument document = ExcelDocument::initFromWorkbook(Workbook({Sheet("Data")}));
    // Skipped for an empty list, so documentWith({}) gives a sheet that no edit has touched.
    if (!entries.empty())
        document.editCells(0, entries);
    return document;
}

// Copies from the first sheet with no flags set. Leaving the axis out makes a plain block copy,
// even where the range covers whole lines, and a block is not clipped to the used area.
GridTransfer copyOf(const Workbook &workbook, const CellRange &range,
                    std::optional<Axis> axis = std::nullopt) {
    // Evaluates over the same workbook that is copied, because the shown texts of formulas and
    // spilled cells come from results and not from stored input. It ends with this call, so the
    // record has to hold its own data.
    excelengine::FormulaEvaluator::Session session(workbook);
    return GridTransfer::fromSelection(workbook, 0, range, axis, nullptr, nullptr, session);
}

/// The clipboard workbook of a record, read back.
Sheet clipboardSheet(const GridTransfer &record) {
    const ExcelDocument document =
        ExcelDocument::initFromPackage(zedaridev::ByteBuffer(record.workbookData));
    // Returned by value, since the document that owns the sheet ends with this call.
    return document.workbook().sheets[0];
}

// Reads what the cell stores, not what it evaluates to: a formula cell gives a value of kind
// formula, and an empty cell gives nullopt. Tests that need a result use an evaluator session
// instead.
std::optional<CellValue> valueAt(const ExcelDocument &document, std::int64_t row,
                                 std::int64_t column) {
    return document.workbook().sheets[0].value(row, column);
}

// Passes when the operation throws an EditorError of the expected case. An exception of another
// type is not caught here and fails the whole test, so a refusal raised by a lower layer cannot
// pass for an editor refusal.
template <typename F>
void expectRefusal(F &&operation, EditorError::Case expected) {
    try {
        operation();
        // ADD_FAILURE records the failure without leaving the test, so a loop over cases still
        // runs the remaining ones.
        ADD_FAILURE() << "no refusal";
    } catch (const EditorError &error) {
        EXPECT_EQ(error.errorCase(), expected) << error.description();
    }
}

// An axis needs a range that is complete in one direction and not in the other. Rows 3 to 5 over
// the full width give rows, while the whole sheet is complete both ways and gives no axis.
// Reaching the last column is not enough: the same rows starting at column 2 count as a block.
TEST(GridTransferAxis, FollowsWholeLines) {
    struct Case {
        std::string_view name;
        std::optional<CellRange> range;
        std::optional<Axis> axis;
    };
    const Case cases[] = {
        {"no range", std::nullopt, std::nullopt},
        {"whole rows", CellRange(3, 1, 5, lastColumn), Axis::rows},
        {"whole columns", CellRange(1, 2, lastRow, 4), Axis::columns},
        {"whole sheet", CellRange(1, 1, lastRow, lastColumn), std::nullopt},
        {"block", CellRange(1, 1, 5, 5), std::nullopt},
        {"rows not from column A", CellRange(3, 2, 5, lastColumn), std::nullopt},
    };
    for (const Case &c : cases) {
        // Puts the case's name into a failure message, as the cases share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GridTransfer::axisOf(c.range), c.axis);
    }
}

// Writing and reading must give back an equal record, and reading must also accept a record with
// unknown keys, another key order and the optional fields left out.
TEST(GridTransferJSON, RoundTripsAndAcceptsWhatOtherWritersOmit) {
    GridTransfer record;
    // 250 does not fit a signed byte, so the round trip also shows that the bytes are treated as
    // unsigned.
    record.workbookData = {1, 2, 3, 250};
    // The texts cover an empty string, a character outside ASCII and a tab, which JSON has to
    // escape.
    record.displayed = {{"a", "b"}, {"", "ü\t"}};
    record.sourceRows = {2, 5};
    // 16384 is the highest column number a record may hold; the malformed cases below refuse
    // 16385.
    record.sourceColumns = {1, 16384};
    record.axis = Axis::columns;
    record.spillChildren = std::vector<std::int64_t>{3};
    EXPECT_EQ(GridTransfer::fromJSON(record.jsonData()), record);

    // The key "future" must be ignored, not refused. The Base64 text AAE= stands for the sextets
    // 0, 0 and 4, which make the two bytes 0 and 1.
    const GridTransfer bare = GridTransfer::fromJSON(
        R"({"sourceColumns":[3],"displayed":[["x"]],"future":{"k":1},"sourceRows":[1],)"
        R"("workbookData":"AAE="})");
    EXPECT_EQ(bare.workbookData, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_FALSE(bare.axis);
    // A missing list is kept apart from an empty one: a copy that checked for spills and found
    // none to mark carries an empty list.
    EXPECT_FALSE(bare.spillChildren);
    EXPECT_EQ(bare.sourceColumns, std::vector<std::int64_t>{3});
}

// Each record is refused as a whole with clipboardMalformed; nothing is repaired or dropped to
// make it fit.
TEST(GridTransferJSON, RefusesMalformedRecords) {
    const std::string good = R"("workbookData":"AAE=","displayed":[["x","y"]])";
    // Line numbers must be whole JSON numbers from 1 up to the sheet's limit and strictly
    // ascending, so both 2,2 and 3,2 are refused. Base64 must be padded and free of spaces. A
    // record of one row and one column has the single position 0, so a spill child of 1 is already
    // out of range, as is -1.
    const std::string_view cases[] = {
        "not json",
        "[1]",
        R"({"displayed":[["x"]],"sourceRows":[1],"sourceColumns":[1]})",
        R"({"workbookData":"AAE","displayed":[["x"]],"sourceRows":[1],"sourceColumns":[1]})",
        R"({"workbookData":"A AE=","displayed":[["x"]],"sourceRows":[1],"sourceColumns":[1]})",
        R"({"workbookData":"AAE=","displayed":[[1]],"sourceRows":[1],"sourceColumns":[1]})",
        R"({"workbookData":"AAE=","displayed":[["x"]],"sourceRows":[0],"sourceColumns":[1]})",
        R"({"workbookData":"AAE=","displayed":[["x"]],"sourceRows":[1048577],"sourceColumns":[1]})",
        R"({"workbookData":"AAE=","displayed":[["x"]],"sourceRows":[1.5],"sourceColumns":[1]})",
        R"({"workbookData":"AAE=","displayed":[["x"]],"sourceRows":["1"],"sourceColumns":[1]})",
        R"({"workbookData":"AAE=","displayed":[["x"]],"sourceRows":[1],"sourceColumns":[16385]})",
        R"({"workbookData":"AAE=","displayed":[["x"],["y"]],"sourceRows":[2,2],"sourceColumns":[1]})",
        R"({"workbookData":"AAE=","displayed":[["x"],["y"]],"sourceRows":[3,2],"sourceColumns":[1]})",
        R"({"workbookData":"AAE=","displayed":[["x"]],"sourceRows":[1],"sourceColumns":[1],"axis":"cells"})",
        R"({"workbookData":"AAE=","displayed":[["x"]],"sourceRows":[1],"sourceColumns":[1],"axis":1})",
        R"({"workbookData":"AAE=","displayed":[["x"]],"sourceRows":[1],"sourceColumns":[1],"spillChildren":[1]})",
        R"({"workbookData":"AAE=","displayed":[["x"]],"sourceRows":[1],"sourceColumns":[1],"spillChildren":[-1]})",
    };
    for (const std::string_view json : cases) {
        SCOPED_TRACE(json);
        expectRefusal([&] { (void)GridTransfer::fromJSON(json); },
                      EditorError::Case::clipboardMalformed);
    }
    // Base64 past 64 MiB is refused before it is decoded.
    const std::string huge = R"({"workbookData":")" + std::string((std::size_t(64) << 20) + 4, 'A')
                             + R"(","displayed":[["x"]],"sourceRows":[1],"sourceColumns":[1]})";
    // The text is 67,108,868 characters long, a multiple of four and made up of valid Base64
    // digits, so its length is the one thing wrong with it.
    expectRefusal([&] { (void)GridTransfer::fromJSON(huge); },
                  EditorError::Case::clipboardMalformed);
}

// With an axis the range is cut down to the used area, so copying a whole column does not touch a
// million rows. Without one the full size of the range counts against the limit.
TEST(GridTransferCopy, ClipsWholeLinesToTheUsedArea) {
    const ExcelDocument empty = documentWith({});
    const GridTransfer columns =
        copyOf(empty.workbook(), CellRange(1, 2, lastRow, 3), Axis::columns);
    // An empty sheet has no used area, yet one line is kept, so that the record still has a
    // position.
    EXPECT_EQ(columns.sourceRows, std::vector<std::int64_t>{1});
    EXPECT_EQ(columns.sourceColumns, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(columns.axis, Axis::columns);
    const GridTransfer rows = copyOf(empty.workbook(), CellRange(4, 1, 4, lastColumn), Axis::rows);
    EXPECT_EQ(rows.sourceColumns, std::vector<std::int64_t>{1});

    // The spill of C1 reaches column E past the last stored column.
    const ExcelDocument spilled = documentWith({{CellRef(2, 3), "=SEQUENCE(1,3)"}});
    // The anchor in column 3 spills over columns 3 to 5, and the copied rows start at column 1, so
    // the clipped width is 1 to 5. Clipping by stored cells alone would stop at column 3 and lose
    // two results.
    const GridTransfer wide =
        copyOf(spilled.workbook(), CellRange(2, 1, 2, lastColumn), Axis::rows);
    EXPECT_EQ(wide.sourceColumns, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

    // The whole sheet has no axis, so it is not clipped and is refused even though the sheet is
    // empty.
    expectRefusal([&] { (void)copyOf(empty.workbook(), CellRange(1, 1, lastRow, lastColumn)); },
                  EditorError::Case::selectionTooLarge);
    // One column of 100,001 cells given as a block: the cells are counted from the range and not
    // from the content.
    expectRefusal([&] { (void)copyOf(empty.workbook(), CellRange(1, 1, 100'001, 1)); },
                  EditorError::Case::selectionTooLarge);
    const tavelle::FlagSet flags{50};
    // Built here because copyOf passes no flags, so fromSelection has to be called directly.
    excelengine::FormulaEvaluator::Session session(empty.workbook());
    expectRefusal(
        [&] {
            (void)GridTransfer::fromSelection(empty.workbook(), 0, CellRange(1, 1, 5, 5),
                                              std::nullopt, &flags, nullptr, session);
        },
        EditorError::Case::selectionTooLarge);
}

// The clipboard workbook must look right without its source: theme colours become fixed ones, and
// cells, columns and rows without settings of their own receive the source's defaults explicitly.
TEST(GridTransferCopy, KeepsStylesSizesAndShownTexts) {
    Workbook workbook({Sheet("Data")});
    CellStyle normal;
    // A size set on purpose, so that a cell which took the Normal style can be told from one with
    // a default font.
    normal.font.size = 14;
    workbook.namedStyles.write() = {zedaridev::NamedStyle{"Normal", normal, 0}};
    CellStyle themed;
    // A theme colour has a meaning only together with the source workbook's theme, so the copy has
    // to store the resolved RGB value.
    themed.font.color = Color::theme(4);
    themed.numberFormat = "0%";
    CellStyle automatic;
    automatic.font.color = Color::automatic();
    workbook.modifySheet(0, [&](Sheet &sheet) {
        sheet.setCell(zedaridev::Cell(CellValue::number(*zedaridev::Decimal::parse("0.5")), themed),
                      1, 1);
        sheet.setCell(zedaridev::Cell(CellValue::text("x"), automatic), 1, 2);
        sheet.setColumnWidth(20, 2);
        sheet.setRowHeight(30, 1);
        // Column 1 gets no width of its own, so its copied width follows from this base: 10
        // characters plus 5/7 of a character for padding is 10.714, which gives the 10.71 expected
        // below.
        sheet.sheetFormat.baseColumnWidth = 10;
    });
    // Two rows by three columns, larger than the two stored cells, so that absent cells, an
    // unsized column and an unsized row are copied too.
    const GridTransfer record = copyOf(workbook, CellRange(1, 1, 2, 3));
    // The texts are the formatted ones, so 0.5 under "0%" reads 50%. Absent cells keep their place
    // as empty strings, which keeps the table at two rows of three.
    EXPECT_EQ(record.displayed,
              (std::vector<std::vector<std::string>>{{"50%", "x", ""}, {"", "", ""}}));
    const Sheet clipboard = clipboardSheet(record);
    EXPECT_EQ(clipboard.name, "Clipboard");
    // Resolved in the source workbook, because that is where theme colour 4 is defined.
    const std::optional<std::string> blue = workbook.resolveColor(Color::theme(4));
    ASSERT_TRUE(blue);
    EXPECT_EQ(clipboard.style(1, 1).font.color, Color::rgb(*blue));
    EXPECT_EQ(clipboard.style(1, 1).numberFormat, "0%");
    // Automatic is not a theme colour and must not be turned into a fixed one.
    EXPECT_EQ(clipboard.style(1, 2).font.color, Color::automatic());
    // An absent cell takes the Normal style; every position is stored.
    ASSERT_TRUE(clipboard.storedCell(2, 3));
    EXPECT_EQ(clipboard.style(2, 3).font.size, 14);
    EXPECT_EQ(clipboard.columnDimension(2).width, 20);
    // A column without a width of its own carries the default its sheet's base width gives.
    EXPECT_EQ(clipboard.columnDimension(1).width, 10.71);
    EXPECT_EQ(clipboard.rowDimension(1).height, 30);
    EXPECT_EQ(clipboard.rowDimension(2).height, workbook.sheets[0].sheetFormat.defaultRowHeight);
}

// A spilled cell is marked only when its anchor is inside the copied range. That decides the
// paste: marked cells are left to the anchor's formula, unmarked ones are written as constants.
TEST(GridTransferCopy, MarksSpillCellsWhoseAnchorTravels) {
    const ExcelDocument document = documentWith({{CellRef(1, 1), "=SEQUENCE(3)"}});
    const GridTransfer whole = copyOf(document.workbook(), CellRange(1, 1, 3, 1));
    // The positions count from zero within the copied range: the anchor is 0 and its two children
    // are 1 and 2.
    EXPECT_EQ(whole.spillChildren, (std::vector<std::int64_t>{1, 2}));

    // Leaves the anchor in row 1 out, so the list is present but empty, and the shown results 2
    // and 3 are what travels.
    const GridTransfer tail = copyOf(document.workbook(), CellRange(2, 1, 3, 1));
    EXPECT_EQ(tail.spillChildren, std::vector<std::int64_t>{});
    EXPECT_EQ(tail.displayed, (std::vector<std::vector<std::string>>{{"2"}, {"3"}}));

    // Pasted elsewhere: the anchor's formula spills again and the children stay empty inputs;
    // the children of an anchor left behind arrive as constants.
    ExcelDocument target = documentWith({});
    // After the document come the sheet index, the top row and left column, two pointers for
    // flags, the values-only switch, the insert switch and the target's axis.
    whole.paste(target, 0, 5, 2, nullptr, nullptr, false, false, std::nullopt);
    ASSERT_TRUE(valueAt(target, 5, 2));
    EXPECT_EQ(valueAt(target, 5, 2)->kind(), CellValue::Kind::formula);
    // A constant here would stand in the way of the spill from row 5, so the child's cell has to
    // stay empty.
    EXPECT_FALSE(valueAt(target, 6, 2));
    tail.paste(target, 0, 1, 4, nullptr, nullptr, false, false, std::nullopt);
    EXPECT_EQ(valueAt(target, 1, 4), CellValue::integer(2));
    EXPECT_EQ(valueAt(target, 2, 4), CellValue::integer(3));
}

// Relative references move by the distance between the source's top left cell, row 2 and column 2,
// and the target's. Absolute parts stay as they are, and a reference pushed off the sheet becomes
// #REF!.
TEST(GridTransferPaste, ShiftsRelativeReferences) {
    const ExcelDocument source =
        documentWith({{CellRef(2, 2), "=A1+$A$1"}, {CellRef(2, 3), "=B1"}});
    const GridTransfer record = copyOf(source.workbook(), CellRange(2, 2, 2, 3));
    struct Case {
        std::string_view name;
        CellRef target;
        std::string first;
        std::string second;
    };
    // Pasting at row 5, column 4 moves references three rows down and two columns right, so A1
    // becomes C4 and B1 becomes D4. Pasting at row 1, column 1 moves them one up and one left,
    // which takes both from row 1 to row 0 and so to #REF!.
    const Case cases[] = {
        {"down and right", CellRef(5, 4), "=C4+$A$1", "=D4"},
        {"off the top edge", CellRef(1, 1), "=#REF!+$A$1", "=#REF!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument target = documentWith({});
        const CellRange pasted = record.paste(target, 0, c.target.row, c.target.column, nullptr,
                                              nullptr, false, false, std::nullopt);
        // The paste returns the range it wrote, one row by two columns from the target cell.
        EXPECT_EQ(pasted,
                  CellRange(c.target.row, c.target.column, c.target.row, c.target.column + 1));
        EXPECT_EQ(valueAt(target, c.target.row, c.target.column)->displayText(), c.first);
        EXPECT_EQ(valueAt(target, c.target.row, c.target.column + 1)->displayText(), c.second);
    }
}

// An ordinary paste must carry values by kind and not by retyping their texts, which would turn
// "007" into 7 and cut the long decimal to a double's precision.
TEST(GridTransferPaste, WritesEachValueAsItself) {
    Workbook workbook({Sheet("Data")});
    CellStyle textFormat;
    textFormat.numberFormat = "@";
    // The index ties this list to the expected one and to the sheet: entry i goes to row i + 1. A
    // time or duration arrives as a fraction of a day, so 12:00 becomes 0.5 and 129,600,000 ms,
    // which is 36 hours, becomes 1.5. The error arrives as text.
    const std::vector<CellValue> values = {
        CellValue::text("007"),
        CellValue::integer(42),
        CellValue::number(*zedaridev::Decimal::parse("12345678901234567890.25")),
        CellValue::boolean(true),
        CellValue::date(zedaridev::CivilDate::fromFields(2024, 3, 1)),
        CellValue::date(zedaridev::CivilDateTime{zedaridev::CivilDate::fromFields(2024, 3, 1),
                                                 zedaridev::TimeOfDay{6, 0, 0, 0}}),
        CellValue::time(zedaridev::TimeOfDay{12, 0, 0, 0}),
        CellValue::duration(zedaridev::Duration::fromMilliseconds(129'600'000)),
        CellValue::error("#N/A"),
    };
    // What the target holds afterwards, where the value cannot travel as itself.
    const std::vector<CellValue> expected = {
        values[0],
        values[1],
        values[2],
        values[3],
        values[4],
        values[5],
        CellValue::number(*zedaridev::Decimal::parse("0.5")),
        CellValue::number(*zedaridev::Decimal::parse("1.5")),
        CellValue::text("#N/A"),
    };
    workbook.modifySheet(0, [&](Sheet &sheet) {
        for (std::size_t i = 0; i < values.size(); ++i)
            sheet.setValue(values[i], static_cast<std::int64_t>(i) + 1, 1);
        // Sits beside the list in column 2, so the copied range is two columns wide.
        sheet.setCell(zedaridev::Cell(CellValue::integer(7), textFormat), 1, 2);
    });
    const GridTransfer record =
        copyOf(workbook, CellRange(1, 1, static_cast<std::int64_t>(values.size()), 2));
    ExcelDocument target = documentWith({});
    record.paste(target, 0, 1, 1, nullptr, nullptr, false, false, std::nullopt);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].displayText());
        EXPECT_EQ(valueAt(target, static_cast<std::int64_t>(i) + 1, 1), expected[i]);
    }
    // A number under "@" stays a number and keeps "@".
    EXPECT_EQ(valueAt(target, 1, 2), CellValue::integer(7));
    EXPECT_EQ(target.workbook().sheets[0].style(1, 2).numberFormat, "@");
}

// The `c` element of the cell at `address` in a worksheet's XML, up to its end; empty when the
// part has none.
std::string cellElement(const std::string &sheet, const std::string &address) {
    // The closing quote is part of the search text, so that A1 does not match A10 or A11.
    const std::size_t start = sheet.find("<c r=\"" + address + "\"");
    if (start == std::string::npos)
        return {};
    const std::size_t opened = sheet.find('>', start);
    // A cell without content closes itself and has no end tag. Searching on for one would run into
    // a later cell and return that cell's content as well.
    if (sheet[opened - 1] == '/')
        return sheet.substr(start, opened + 1 - start);
    const std::size_t end = sheet.find("</c>", opened);
    // The 4 is the length of the end tag, which belongs to the returned element.
    return sheet.substr(start, end + 4 - start);
}

// The value of an attribute of an element's opening tag; empty when it has none.
std::string attributeOf(const std::string &element, const std::string &name) {
    // The leading space makes the name match from its start, so that looking for t does not find
    // an attribute whose name merely ends in t.
    const std::size_t found = element.find(" " + name + "=\"");
    // A match behind the first closing bracket belongs to a child element and does not count.
    if (found == std::string::npos || found > element.find('>'))
        return {};
    // Skips the space, the name, the equals sign and the quote: for t that is 1 + 3 characters,
    // which lands on the value's first character.
    const std::size_t begin = found + name.size() + 3;
    return element.substr(begin, element.find('"', begin) - begin);
}

// The text inside the first `tag` element of `element`; empty when it has none.
std::string textOf(const std::string &element, const std::string &tag) {
    // The bracket is left open after the tag name, so that a tag with attributes is found too.
    const std::size_t open = element.find("<" + tag);
    if (open == std::string::npos)
        return {};
    const std::size_t begin = element.find('>', open) + 1;
    return element.substr(begin, element.find("</" + tag + ">", begin) - begin);
}

// Paste Values Only and Insert Copied Values Only write what each copied cell showed as a
// value of its own kind, as the saved worksheet stores it. Before the fix every value was
// written as its displayed text: numbers became text, and 1/3 and long integers lost digits.
TEST(GridTransferPaste, ValuesOnlyWritesEachValueAsAValue) {
    struct Case {
        std::string_view name;
        std::string typed;
        // The stored cell's "t" and the text of its `v` (or inline string); both empty for no
        // value.
        std::string type;
        std::string stored;
    };
    // Case i is typed into row i + 1. The date is stored as its serial day number, 45352, and the
    // apostrophe before 007 marks the entry as text without being part of the value.
    const std::vector<Case> cases = {
        {"number", "12.5", "", "12.5"},
        // Every digit of the double, as the formula's own stored result has it.
        {"a third", "=1/3", "", "0.3333333333333333"},
        {"15-digit integer", "123456789012345", "", "123456789012345"},
        {"negative", "-7.25", "", "-7.25"},
        {"date", "2024-03-01", "", "45352"},
        {"percent-formatted number", "0.25", "", "0.25"},
        {"Boolean", "TRUE", "b", "1"},
        {"error", "=1/0", "e", "#DIV/0!"},
        {"text that looks like a number", "'007", "inlineStr", "007"},
        {"text", "abc", "inlineStr", "abc"},
        {"empty", "", "", ""},
    };
    std::vector<ExcelDocument::CellEntry> typed;
    for (std::size_t i = 0; i < cases.size(); ++i)
        typed.emplace_back(CellRef(static_cast<std::int64_t>(i) + 1, 1), cases[i].typed);
    ExcelDocument source = documentWith(typed);
    CellStyle percent;
    percent.numberFormat = "0%";
    // Row 6 is the percent case, the sixth in the list, so this line has to follow if the cases
    // are reordered.
    source.setCellStyle(0, CellRange(6, 1, 6, 1), percent);
    const auto n = static_cast<std::int64_t>(cases.size());
    // Whole rows, because inserting needs the same axis on both sides. The copy is clipped to the
    // used column 1, so a single column of values is pasted.
    const GridTransfer record =
        copyOf(source.workbook(), CellRange(1, 1, n, lastColumn), Axis::rows);

    struct Paste {
        std::string_view name;
        bool insert;
        std::int64_t column;
    };
    // The plain paste goes to column 3, leaving the text in A1 in place. The insert goes to column
    // 1 and pushes that text down below the eleven new rows.
    for (const Paste &paste : {Paste{"Paste Values Only", false, 3},
                               Paste{"Insert Copied Values Only", true, 1}}) {
        SCOPED_TRACE(paste.name);
        ExcelDocument target = documentWith({{CellRef(1, 1), "below"}});
        record.paste(target, 0, 1, paste.column, nullptr, nullptr, true, paste.insert,
                     Axis::rows);
        const std::string sheet =
            excelengine::testsupport::partText(target, excelengine::testsupport::sheetPath);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            const std::string cell = cellElement(
                sheet, CellRef(static_cast<std::int64_t>(i) + 1, paste.column).description());
            EXPECT_EQ(attributeOf(cell, "t"), cases[i].type) << cell;
            // An inline string keeps its text in a t element inside the cell, while the other
            // kinds use v.
            EXPECT_EQ(textOf(cell, cases[i].type == "inlineStr" ? "t" : "v"), cases[i].stored)
                << cell;
        }
        // The numbers add up where text would count nothing.
        target.editCell(0, CellRef(20, paste.column), "=SUM(A1:C4)");
        excelengine::FormulaEvaluator::Session session(target.workbook());
        // A result that is not a number falls back to 0 and so fails the comparison.
        EXPECT_NEAR(session.value(20, paste.column, 0)->doubleValue().value_or(0),
                    12.5 + 1.0 / 3 + 123456789012345 - 7.25, 1e-3);
    }
}

// Values only replaces contents and leaves the look alone: both cells stay bold and
// percent-formatted, and the formula =1+1 arrives as its result 2.
TEST(GridTransferPaste, ValuesOnlyKeepsTheTargetFormatting) {
    const ExcelDocument source = documentWith({{CellRef(1, 1), "0.25"}, {CellRef(1, 2), "=1+1"}});
    ExcelDocument styled = documentWith({});
    styled.setCellStyle(0, CellRange(1, 1, 1, 2), [] {
        CellStyle style;
        style.font.bold = true;
        style.numberFormat = "0%";
        return style;
    }());
    Workbook sourceWorkbook = source.workbook();
    const GridTransfer record = copyOf(sourceWorkbook, CellRange(1, 1, 1, 2));
    // A record from an earlier version, whose workbook has no sheet of values, pastes the
    // texts the cells showed.
    GridTransfer textsOnly = record;
    const zedaridev::ByteBuffer bytes =
        ExcelDocument::initFromWorkbook(Workbook({Sheet("Clipboard")})).save();
    // The replaced workbook has a blank sheet named Clipboard and nothing else, so the shown texts
    // are the one source left for the values.
    textsOnly.workbookData.assign(bytes.data(), bytes.data() + bytes.size());
    textsOnly.displayed = {{"25%", "2"}};
    struct Case {
        std::string_view name;
        const GridTransfer &record;
        bool numbers;
        std::string first;
        std::string second;
    };
    // The texts are written literally: 25% stays a text and is not parsed into 0.25, which is why
    // the second case expects no numbers.
    const Case cases[] = {
        {"values", record, true, "0.25", "2"},
        {"texts of an earlier version", textsOnly, false, "25%", "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy of the styled document for each case, so that one paste does not affect the
        // next.
        ExcelDocument target = styled;
        c.record.paste(target, 0, 1, 1, nullptr, nullptr, true, false, std::nullopt);
        for (const auto &[column, text] : {std::pair{1, c.first}, std::pair{2, c.second}}) {
            const std::optional<CellValue> value = valueAt(target, 1, column);
            ASSERT_TRUE(value);
            EXPECT_EQ(value->isNumeric(), c.numbers) << column;
            EXPECT_EQ(value->displayText(), text) << column;
        }
        EXPECT_TRUE(target.workbook().sheets[0].style(1, 1).font.bold);
        EXPECT_EQ(target.workbook().sheets[0].style(1, 2).numberFormat, "0%");
    }
}

// The width travels only if the record was taken from whole columns and the target selection is
// whole columns too. In other pastes the target keeps its own width.
TEST(GridTransferPaste, SetsWidthsOnlyFromWholeColumnsOntoWholeColumns) {
    Workbook workbook({Sheet("Data")});
    workbook.modifySheet(0, [](Sheet &sheet) {
        sheet.setValue(CellValue::integer(1), 1, 2);
        sheet.setColumnWidth(30, 2);
    });
    const GridTransfer record = copyOf(workbook, CellRange(1, 2, lastRow, 2), Axis::columns);
    ExcelDocument onColumns = documentWith({});
    onColumns.setColumnWidth(0, 5, 12);
    record.paste(onColumns, 0, 1, 5, nullptr, nullptr, false, false, Axis::columns);
    EXPECT_EQ(onColumns.workbook().sheets[0].columnDimension(5).width, 30);
    ExcelDocument onBlock = documentWith({});
    onBlock.setColumnWidth(0, 5, 12);
    // The same record and position with no target axis: the width stays at 12 while the value
    // still arrives.
    record.paste(onBlock, 0, 1, 5, nullptr, nullptr, false, false, std::nullopt);
    EXPECT_EQ(onBlock.workbook().sheets[0].columnDimension(5).width, 12);
    EXPECT_EQ(valueAt(onBlock, 1, 5), CellValue::integer(1));

    // Insert wants the same axis on both sides and no flags.
    const tavelle::FlagSet flags{1};
    // The record's axis is columns, so a rows target and a block target are both refused. The last
    // case has the matching axis but brings flags, which is refused just the same.
    for (const auto &[targetAxis, rows] :
         std::vector<std::pair<std::optional<Axis>, const tavelle::FlagSet *>>{
             {Axis::rows, nullptr}, {std::nullopt, nullptr}, {Axis::columns, &flags}}) {
        ExcelDocument target = documentWith({});
        expectRefusal(
            [&] { record.paste(target, 0, 1, 1, rows, nullptr, false, true, targetAxis); },
            EditorError::Case::clipboardAxisMismatch);
    }
    ExcelDocument inserted = documentWith({{CellRef(1, 1), "kept"}});
    record.paste(inserted, 0, 1, 1, nullptr, nullptr, false, true, Axis::columns);
    // Inserting makes room first, so the cell that stood in column 1 moves to column 2 and is not
    // overwritten.
    EXPECT_EQ(valueAt(inserted, 1, 1), CellValue::integer(1));
    EXPECT_EQ(valueAt(inserted, 1, 2), CellValue::text("kept"));
}

TEST(GridTransferPaste, RefusesRecordsThatDoNotHoldTogether) {
    const ExcelDocument source = documentWith({{CellRef(1, 1), "a"}});
    const GridTransfer good = copyOf(source.workbook(), CellRange(1, 1, 1, 1));
    // The intact record has one row and one column. The changes leave it with no row of texts,
    // with two texts for one column, and with a row of texts but no source row.
    const std::vector<std::function<void(GridTransfer &)>> breakages = {
        [](GridTransfer &record) { record.displayed.clear(); },
        [](GridTransfer &record) { record.displayed[0].push_back("extra"); },
        [](GridTransfer &record) { record.sourceRows.clear(); },
    };
    for (const auto &breakage : breakages) {
        // Broken in memory and not passed through fromJSON, so paste itself has to compare the
        // sizes before it uses them.
        GridTransfer record = good;
        breakage(record);
        ExcelDocument target = documentWith({});
        expectRefusal([&] { record.paste(target, 0, 1, 1, nullptr, nullptr, false, false, {}); },
                      EditorError::Case::clipboardMalformed);
    }
    // Bytes that are no workbook end the paste with the reader's refusal, not a crash.
    GridTransfer garbage = good;
    // Begins with the signature of a ZIP entry and ends right after, so the bytes look like a
    // package at first and then turn out incomplete.
    garbage.workbookData = {'P', 'K', 3, 4, 0, 0};
    ExcelDocument target = documentWith({});
    EXPECT_ANY_THROW(garbage.paste(target, 0, 1, 1, nullptr, nullptr, false, false, {}));
}

TEST(GridTransferPaste, TakesAMissingForeignCellAsEmpty) {
    // Another program's record whose workbook lacks the second position.
    const ExcelDocument foreign = documentWith({{CellRef(1, 1), "only"}});
    GridTransfer record;
    const zedaridev::ByteBuffer bytes = foreign.save();
    record.workbookData.assign(bytes.data(), bytes.data() + bytes.size());
    record.displayed = {{"only", ""}};
    record.sourceRows = {1};
    record.sourceColumns = {1, 2};
    ExcelDocument target = documentWith({{CellRef(3, 4), "old"}});
    // The range covers columns 3 and 4. The missing second cell counts as an empty value and
    // clears the old content of column 4, where skipping it would leave "old" standing.
    record.paste(target, 0, 3, 3, nullptr, nullptr, false, false, std::nullopt);
    EXPECT_EQ(valueAt(target, 3, 3), CellValue::text("only"));
    EXPECT_FALSE(valueAt(target, 3, 4));
}

TEST(PasteTextValues, WritesLiterallyAndRestoresFormerStyles) {
    ExcelDocument document = documentWith({});
    CellStyle percent;
    percent.numberFormat = "0%";
    document.setCellStyle(0, CellRange(1, 1, 1, 1), percent);
    // The texts are not interpreted: 0.5 stays a text even in a percent cell, and =1 does not
    // become a formula. An empty text leaves the cell without a value.
    tavelle::pasteTextValues(document, 0,
                             {{CellRef(1, 1), "0.5"}, {CellRef(1, 2), "=1"}, {CellRef(1, 3), ""}});
    EXPECT_EQ(valueAt(document, 1, 1), CellValue::text("0.5"));
    EXPECT_EQ(valueAt(document, 1, 2), CellValue::text("=1"));
    EXPECT_FALSE(valueAt(document, 1, 3));
    EXPECT_EQ(document.workbook().sheets[0].style(1, 1).numberFormat, "0%");
}

// A pasted text keeps the look its unformatted cell had, which is the first cell format's, not
// the Normal style's: the cell stays written without a format of its own.
TEST(PasteTextValues, KeepsTheLookOfAnUnformattedCell) {
    using namespace excelengine::testsupport;
    Parts parts = workbookParts({""});
    parts[stylesPath] = stylesWithBoldNormal();
    ExcelDocument document = openedDocument(parts);
    // Checks the starting point: the Normal style is bold but the unformatted cell is not. Without
    // that difference the later check could not tell which of the two the paste used.
    ASSERT_FALSE(document.workbook().sheets[0].style(2, 2).font.bold);
    tavelle::pasteTextValues(document, 0, {{CellRef(2, 2), "pasted"}});
    EXPECT_EQ(valueAt(document, 2, 2), CellValue::text("pasted"));
    EXPECT_FALSE(document.workbook().sheets[0].style(2, 2).font.bold);
    const std::string sheet = partText(document, sheetPath);
    const std::size_t cell = sheet.find("<c r=\"B2\"");
    ASSERT_NE(cell, std::string::npos);
    // Looks at the opening tag alone, up to its closing bracket, for the s attribute that would
    // give the cell a format index.
    EXPECT_EQ(sheet.substr(cell, sheet.find('>', cell) - cell).find(" s=\""), std::string::npos);
}

} // namespace
} // namespace gridTransferTest
