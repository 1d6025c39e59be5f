/*
 * Runs the worksheet row, cell and column shifts over small pieces of XML and compares the written
 * text exactly, so attribute order, comments and the form of empty elements count too. Each table
 * case goes through a helper that parses the text, applies one shift to the first child of the
 * root and writes that element out again. Index is 1-based; a positive count inserts there, and a
 * negative one deletes that many rows or columns from there on. The lookup by row number after a
 * shift is tested separately, on a tree that stays in memory.
 */
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/xml/PreservingXML.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;
using RowAxis = zedaridev::FormulaExpr::Axis;

// The sheetData written after the shift; `asPieces` first makes every row's content a list,
// so the rows go the way of pieces instead of being rewritten from their text.
std::string sheetDataAfter(std::string_view sheetData, RowAxis axis, std::int64_t index,
                           std::int64_t count, bool asPieces = false) {
    PreservingXML tree(ByteBuffer::copyOf(sheetData), worksheetKeying());
    XMLPiece data = tree.root.child(0);
    // Putting the first child back unchanged alters no text, so both forms must end in the same
    // output. A row without children, such as r="7" in the cases, has no child 0 to put back and
    // is passed over.
    if (asPieces)
        for (std::size_t i = 0; i < data.childCount(); ++i)
            data.editChild(i, [](XMLPiece &row) {
                if (row.childCount() > 0)
                    row.setChild(0, row.child(0));
            });
    // The shift takes count before index, the reverse of this helper's parameters. Both are
    // integers, so a swap would still compile and shift the wrong place.
    shiftSheetDataRows(data, axis, count, index);
    return data.written();
}

std::string colsAfter(std::string_view cols, std::int64_t index, std::int64_t count) {
    XMLPiece element = PreservingXML(ByteBuffer::copyOf(cols)).root.child(0);
    shiftColumnDefinitions(element, count, index);
    return element.written();
}

TEST(ShiftSheetDataRows, MovesRowsAndCellsAndDropsTheDeleted) {
    struct Case {
        std::string_view name;
        std::string_view before;
        RowAxis axis;
        std::int64_t index, count;
        std::string_view after;
    };
    // In the first case row 5 becomes 5 - 2 = 3 and B5 becomes B3. The expected rows lose spans
    // even where nothing moved, as in row 2, while ht and s stay. References are written anew in
    // plain form: $c$2 with column B deleted becomes B2. A cell is shifted by its own r, so A7
    // becomes A8 though its row has none.
    const Case cases[] = {
        {"deleting rows 3 to 4",
         "<sheetData><row r=\"2\" spans=\"1:2\"><c r=\"A2\"><v>1</v></c></row>"
         "<row r=\"3\" spans=\"1:2\"><c r=\"A3\"/></row><row r=\"4\"><c r=\"B4\"/></row>"
         "<row r=\"5\" spans=\"2:2\" ht=\"20\"><c r=\"B5\" s=\"1\"><v>5</v></c></row></sheetData>",
         RowAxis::rows, 3, -2,
         "<sheetData><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"
         "<row r=\"3\" ht=\"20\"><c r=\"B3\" s=\"1\"><v>5</v></c></row></sheetData>"},
        {"inserting two columns at B",
         "<sheetData><row r=\"1\" spans=\"1:2\"><c r=\"A1\"/><c r=\"B1\"><v>2</v></c></row>"
         "</sheetData>",
         RowAxis::columns, 2, 2,
         "<sheetData><row r=\"1\"><c r=\"A1\"/><c r=\"D1\"><v>2</v></c></row></sheetData>"},
        {"deleting column B takes its cells, not its rows",
         "<sheetData><row r=\"1\"><c r=\"B1\"/></row><row r=\"2\"><c r=\"$c$2\"/></row>"
         "</sheetData>",
         RowAxis::columns, 2, -1,
         "<sheetData><row r=\"1\"></row><row r=\"2\"><c r=\"B2\"/></row></sheetData>"},
        {"what has no usable r stays in its place",
         "<sheetData><!-- note --><row spans=\"1:1\"><c r=\"A7\"/><c t=\"s\"/></row>"
         "<row r=\"x\"><c r=\"??\"/></row><row r=\"7\"/></sheetData>",
         RowAxis::rows, 1, 1,
         "<sheetData><!-- note --><row><c r=\"A8\"/><c t=\"s\"/></row>"
         "<row r=\"x\"><c r=\"??\"/></row><row r=\"8\"/></sheetData>"},
        {"rows and cells pushed off the sheet go",
         "<sheetData><row r=\"1048575\"><c r=\"A1048575\"/></row>"
         "<row r=\"1048576\"><c r=\"A1048576\"/></row><row r=\"3\"><c r=\"XFD3\"/></row>"
         "</sheetData>",
         RowAxis::rows, 2, 1,
         "<sheetData><row r=\"1048576\"><c r=\"A1048576\"/></row>"
         "<row r=\"4\"><c r=\"XFD4\"/></row></sheetData>"},
        {"a cell pushed past the last column goes",
         "<sheetData><row r=\"3\"><c r=\"A3\"/><c r=\"XFD3\"/></row></sheetData>", RowAxis::columns,
         2, 1, "<sheetData><row r=\"3\"><c r=\"A3\"/></row></sheetData>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sheetDataAfter(c.before, c.axis, c.index, c.count), c.after);
        EXPECT_EQ(sheetDataAfter(c.before, c.axis, c.index, c.count, /*asPieces=*/true), c.after);
    }
}

TEST(ShiftSheetDataRows, KeepsRowsFoundByTheirNewNumbers) {
    PreservingXML tree(ByteBuffer::copyOf("<sheetData><row r=\"1\"><c r=\"A1\"/></row>"
                                          "<row r=\"2\"><c r=\"A2\"/></row></sheetData>"),
                       worksheetKeying());
    XMLPiece data = tree.root.child(0);
    shiftSheetDataRows(data, RowAxis::rows, 3, 1);
    // Three rows inserted at 1 turn rows 1 and 2 into 4 and 5. Key 5 must therefore find position
    // 1, and the old key 2 must find nothing; a key index left from before the shift would fail
    // both.
    EXPECT_EQ(data.indexOfKeyedChild(5), std::optional<std::size_t>(1));
    EXPECT_EQ(data.indexOfKeyedChild(2), std::nullopt);
}

TEST(ShiftColumnDefinitions, MovesWidensAndDropsRanges) {
    struct Case {
        std::string_view name;
        std::string_view before;
        std::int64_t index, count;
        std::string_view after;
    };
    // When deleting C to E, 3-5 vanishes, 2-8 loses three columns and becomes 2-5, and 4-10 keeps
    // its columns 6 to 10, which land on 3-7. In the clipping case 16380 + 10 = 16390 is cut to
    // 16384, while a range whose min passes 16384 is dropped.
    const Case cases[] = {
        {"inserting two columns at B widens a range over it and moves one starting there",
         "<cols><col min=\"1\" max=\"3\" width=\"9\"/><col min=\"2\" max=\"2\"/></cols>", 2, 2,
         "<cols><col min=\"1\" max=\"5\" width=\"9\"/><col min=\"4\" max=\"4\"/></cols>"},
        {"deleting columns C to E",
         "<cols><col min=\"3\" max=\"5\"/><col min=\"2\" max=\"8\"/><col min=\"4\" max=\"10\"/>"
         "<col min=\"1\" max=\"1\"/></cols>",
         3, -3,
         "<cols><col min=\"2\" max=\"5\"/><col min=\"3\" max=\"7\"/><col min=\"1\" max=\"1\"/>"
         "</cols>"},
        {"an insertion clips at the last column and drops what passes it",
         "<cols><col min=\"15990\" max=\"16380\"/><col min=\"16384\" max=\"16384\"/></cols>", 16000,
         10, "<cols><col min=\"15990\" max=\"16384\"/></cols>"},
        {"bounds that are not integers stay as written",
         "<cols><col min=\"x\" max=\"4\"/><col max=\"9\"/><!-- c --></cols>", 1, 5,
         "<cols><col min=\"x\" max=\"4\"/><col max=\"9\"/><!-- c --></cols>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colsAfter(c.before, c.index, c.count), c.after);
    }
}

} // namespace
} // namespace excelengine
