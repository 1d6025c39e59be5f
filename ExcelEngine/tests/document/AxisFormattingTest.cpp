/*
 * Formats whole rows, columns and sheets and compares the worksheet XML, the style table and the
 * model read back with exact expectations. The first two tests run the writers of col elements on
 * bare fragments, where a style is just a number; the others go through updateAxisStyles on a
 * document. Most of those documents carry the fixture's style table, whose formats take indexes 0
 * to 3, so the formats an edit adds count up from 4. Adding a format to the fixture therefore
 * shifts the indexes expected throughout. The last test checks limits on new workbooks and that a
 * refused edit leaves nothing behind.
 */
#include "ExcelEngine/document/AxisEdits.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::CellRange;
using zedaridev::CellStyle;
using Scope = ExcelDocument::FormatScope;

// Cell formats: 0 plain; 1 bold with an unlisted attribute; 2 the gray fill with another one;
// 3 right-aligned.
const std::string axisFixtureStyles =
    "<styleSheet xmlns=\"" + dovevadaz::testsupport::mainNamespace
    + "\">"
      R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
      R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
      R"(<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
      R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1" quotePrefix="1"/>)"
      R"(<xf numFmtId="0" fontId="0" fillId="1" borderId="0" xfId="0" applyFill="1" pivotButton="1"/>)"
      R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="right"/></xf>)"
      "</cellXfs></styleSheet>";

// The parts of a one-sheet workbook are made first, then its worksheet and style table are
// replaced, so the given children are the whole content of the worksheet and the tests can compare
// the part as exact text.
ExcelDocument axisFixtureDocument(const std::string &worksheetChildren) {
    testsupport::Parts parts = testsupport::workbookParts({""});
    parts[testsupport::sheetPath] = dovevadaz::testsupport::worksheetXML(worksheetChildren);
    parts[testsupport::stylesPath] = axisFixtureStyles;
    return testsupport::openedDocument(parts);
}

// Entry i is the format that "s" on a cell or row and "style" on a col refer to as i. The text is
// returned as written, so attributes the model does not know stay visible. The document must hold
// a package, as the styles are read from there and not from the model.
std::vector<std::string> axisCellFormats(const ExcelDocument &document) {
    const PreservingXML tree(
        detail::DocumentInternals::package(document)->read(testsupport::stylesPath));
    std::vector<XMLPiece> xfs;
    tree.root.firstElement("cellXfs")->collectElements("xf", xfs);
    std::vector<std::string> written;
    for (const XMLPiece &xf : xfs)
        written.push_back(xf.written());
    return written;
}

bool axisContains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Each col of the part as "min-max:style".
std::vector<std::string> columnRanges(const std::string &xml) {
    // Parsing the written text again checks what a reader would find, not the tree that was
    // edited. The ranges keep the order of the part, so comparing the list also checks the
    // sorting.
    const PreservingXML tree(ByteBuffer::copyOf(xml));
    std::vector<XMLPiece> cols;
    tree.root.collectElements("col", cols);
    std::vector<std::string> ranges;
    for (const XMLPiece &col : cols)
        ranges.push_back(col.attribute("min").value_or("?") + "-"
                         + col.attribute("max").value_or("?") + ":"
                         + col.attribute("style").value_or("-"));
    return ranges;
}

// Changes a single property, so whatever else a resulting format holds must come from the format
// it was derived from.
void makeBold(CellStyle &style) {
    style.font.bold = true;
}

void makeItalic(CellStyle &style) {
    style.font.italic = true;
}

TEST(WriteColumnStyles, CoversEveryColumnAndKeepsExistingAttributes) {
    struct Case {
        std::string_view name;
        std::string_view cols;
        std::vector<std::string> ranges;
    };
    // In the second case the cols come unsorted, 6 before 2-3. Sorted, they leave the gaps 1, 4-5
    // and 7-16384, and a new col fills each, giving five elements that cover the sheet. When a col
    // already ends at 16384, nothing is added after it.
    const std::vector<Case> cases = {
        {"no cols children", "<cols/>", {"1-16384:7"}},
        {"gaps before, between and after, white space dropped",
         "<cols>\n <col min=\"6\" max=\"6\" width=\"5\"/>\n <col min=\"2\" max=\"3\" "
         "style=\"2\"/>\n</cols>",
         {"1-1:7", "2-3:7", "4-5:7", "6-6:7", "7-16384:7"}},
        {"a col reaching the last column",
         R"(<cols><col min="1" max="16384"/></cols>)",
         {"1-16384:7"}},
        {"overlapping ranges",
         R"(<cols><col min="1" max="5"/><col min="3" max="4"/></cols>)",
         {"1-5:7", "3-4:7", "5-16384:7"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML tree(ByteBuffer::copyOf(c.cols));
        tree.root.editFirst("cols", [](XMLPiece &cols) { writeColumnStyles(cols, 7); });
        const std::string written(tree.data().view());
        EXPECT_EQ(columnRanges(written), c.ranges) << written;
        // The line breaks between the original cols must not survive, since the elements are put
        // in a new order.
        EXPECT_FALSE(axisContains(written, "\n"));
    }
    // Here the exact text counts. The existing col keeps its width, its attribute order and its
    // self-closing form, and just its style turns from 2 to 7. The cols added for column 1 and for
    // 4-16384 take over the x: prefix, without which they would not belong to the same namespace.
    PreservingXML kept(ByteBuffer::copyOf(
        R"(<x:cols><x:col min="2" max="3" width="9" style="2" customWidth="1"/></x:cols>)"));
    kept.root.editFirst("cols", [](XMLPiece &cols) { writeColumnStyles(cols, 7); });
    EXPECT_EQ(
        std::string(kept.data().view()),
        R"(<x:cols><x:col max="1" min="1" style="7"></x:col><x:col min="2" max="3" width="9" style="7" customWidth="1"/>)"
        R"(<x:col max="16384" min="4" style="7"></x:col></x:cols>)");
}

// What each of columns 1 to 12 carries: the attributes other than min and max of every col
// covering it, in order.
std::vector<std::string> attributesByColumn(const XMLPiece &root) {
    // Two lists of cols that split their ranges differently give the same result here as long as
    // every column ends up with the same attributes. With cols 1-6 of width 2 and 4-8 of width 3,
    // column 4 gives "[width=2 ][width=3 ]", so overlaps show as well.
    std::vector<XMLPiece> cols;
    root.collectElements("col", cols);
    // Thirteen entries let the column number serve as the index; entry 0 stays empty. Twelve
    // columns reach past the last one in the test cases, so a style written too far right is
    // noticed.
    std::vector<std::string> columns(13);
    for (const XMLPiece &col : cols) {
        std::string rest;
        std::vector<std::pair<std::string, std::string>> sorted;
        for (const auto &[name, value] : col.attributesDictionary())
            if (name != "min" && name != "max")
                sorted.emplace_back(name, value);
        // Attribute order carries no meaning in XML, so it must not make two columns differ.
        std::sort(sorted.begin(), sorted.end());
        for (const auto &[name, value] : sorted)
            rest += name + "=" + value + " ";
        const std::int64_t min = std::stoll(*col.attribute("min"));
        const std::int64_t max = std::stoll(*col.attribute("max"));
        // The bounds are clamped to 1 and 12, so a col that reaches further right cannot index
        // past the vector.
        for (std::int64_t column = std::max<std::int64_t>(min, 1);
             column <= std::min<std::int64_t>(max, 12); ++column)
            columns[static_cast<std::size_t>(column)] += "[" + rest + "]";
    }
    return columns;
}

TEST(WriteColumnStyleRuns, GivesWhatWritingEachColumnAloneGivesInFewerElements) {
    struct Case {
        std::string_view name;
        std::string_view cols;
        std::map<std::int64_t, std::int64_t> styles;
        std::size_t elements;
    };
    // In the first case 2-9 splits into 2-3, 4-6 and 7-9, three elements where one column at a
    // time would leave five. In the second, column 4 has no new style and parts the two columns of
    // style 6, giving 1, 2, 3, 4, 5 and 6-10. In the third, 1 and 2 share a new col but 3 stays
    // apart, because it comes from the hidden range; column 5 gets none. In the last, both ranges
    // split around 5-6, into two and three elements.
    const std::vector<Case> cases = {
        {"a run inside a width range",
         R"(<cols><col min="2" max="9" width="9" style="1"/></cols>)",
         {{4, 5}, {5, 5}, {6, 5}},
         3},
        {"two styles and a gap in one range",
         R"(<cols><col min="1" max="10" width="9"/></cols>)",
         {{2, 5}, {3, 6}, {5, 6}},
         6},
        {"uncovered columns get new elements per run",
         "<cols>\n<col min=\"3\" max=\"4\" hidden=\"1\"/>\n</cols>",
         {{1, 7}, {2, 7}, {3, 7}, {4, 8}, {6, 8}, {7, 8}},
         4},
        {"overlapping ranges",
         R"(<cols><col min="1" max="6" width="2"/><col min="4" max="8" width="3"/></cols>)",
         {{5, 1}, {6, 1}},
         5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML batch(ByteBuffer::copyOf(c.cols));
        batch.root.editFirst("cols", [&](XMLPiece &cols) { writeColumnStyleRuns(cols, c.styles); });
        // Starts again from the same text, so the two trees differ just in how the styles were
        // written.
        PreservingXML oneByOne(ByteBuffer::copyOf(c.cols));
        for (const auto &[column, style] : c.styles)
            oneByOne.root.editFirst("cols", [&](XMLPiece &cols) {
                writeColumnElements(cols, column, {{"style", std::to_string(style)}});
            });
        const std::string written(batch.data().view());
        // The texts cannot be compared, as the runs are meant to take fewer elements. What counts
        // is that each column carries the same attributes either way.
        EXPECT_EQ(attributesByColumn(batch.root), attributesByColumn(oneByOne.root)) << written;
        std::vector<XMLPiece> elements;
        batch.root.collectElements("col", elements);
        EXPECT_EQ(elements.size(), c.elements) << written;
        std::int64_t previous = 0;
        for (const XMLPiece &element : elements) {
            const std::int64_t min = std::stoll(*element.attribute("min"));
            // Equal starts are allowed because overlapping ranges stay: in the last case two cols
            // begin at column 5, one from each original range.
            EXPECT_LE(previous, min) << written;
            previous = min;
        }
    }
}

TEST(UpdateAxisStyles, RowsGetTheirElementsAndTheirCellsTheirOwnIndexes) {
    ExcelDocument document = axisFixtureDocument(
        R"(<dimension ref="A1:B4"/><sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"
        R"(<row r="4" spans="1:2"><c r="B4" s="3"><v>2</v></c></row><row r="5" s="1" customFormat="1"/></sheetData>)");
    // Row 3 has no element yet, so one is put in between rows 1 and 4. The dimension stays as it
    // was because no cell is added, and row 1, outside the range, must come back unchanged.
    document.updateAxisStyles(0, CellRange(3, 1, 5, 16'384), Scope::rows, makeBold);

    // Rows 3 and 4 have no "s": both become bold from format 0 and share format 4. Row 5 is
    // bold already, yet derives from its format 1, so it gets a format of its own; B4 derives
    // from its own format 3.
    EXPECT_EQ(
        testsupport::partText(document, testsupport::sheetPath),
        dovevadaz::testsupport::worksheetXML(
            R"(<dimension ref="A1:B4"/><sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"
            R"(<row r="3" s="4" customFormat="1"></row>)"
            R"(<row r="4" spans="1:2" s="4" customFormat="1"><c r="B4" s="6"><v>2</v></c></row>)"
            R"(<row r="5" s="5" customFormat="1"/></sheetData>)"));
    const std::vector<std::string> formats = axisCellFormats(document);
    // Four formats from the fixture and three new ones. Format 5 still has the quotePrefix of
    // format 1 and format 4 has none. This is why row 5 cannot share format 4 although both are
    // bold in Calibri 11: sharing would lose the attribute.
    ASSERT_EQ(formats.size(), 7u);
    EXPECT_FALSE(axisContains(formats[4], "quotePrefix"));
    EXPECT_TRUE(axisContains(formats[5], "quotePrefix=\"1\"")) << formats[5];
    EXPECT_TRUE(axisContains(formats[6], "horizontal=\"right\"")) << formats[6];

    // The model is read again from the package.
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    // The style of a row is optional, so its presence is tested before its font is read.
    EXPECT_TRUE(sheet.rowDimension(3).style && sheet.rowDimension(3).style->font.bold);
    EXPECT_TRUE(sheet.style(4, 2).font.bold);
    EXPECT_EQ(sheet.style(4, 2).alignment.horizontal, zedaridev::Alignment::Horizontal::right);
    EXPECT_FALSE(sheet.style(1, 1).font.bold);
    EXPECT_TRUE(document.isChanged());

    // The cells scope is cell formatting of the range.
    document.updateAxisStyles(0, CellRange(1, 1, 1, 1), Scope::cells, makeItalic);
    EXPECT_TRUE(document.workbook().sheets[0].style(1, 1).font.italic);
    // The italic went to the cell A1 alone. Had the row been given a style, cells entered later in
    // row 1 would be italic too.
    EXPECT_FALSE(document.workbook().sheets[0].rowDimension(1).style);
}

TEST(UpdateAxisStyles, ColumnInsideAWidthRangeSplitsIt) {
    // Column C lies in the middle of the range B to D, so both ends have to survive the split. C7
    // holds no value but is a stored cell, and D1 is a neighbour that must stay plain.
    ExcelDocument document = axisFixtureDocument(
        R"(<cols><col min="2" max="4" width="9" customWidth="1"/></cols>)"
        R"(<sheetData><row r="1"><c r="C1"><v>1</v></c><c r="D1"><v>2</v></c></row><row r="7"><c r="C7" t="s"/></row></sheetData>)");
    // The range names row 1 only; with the columns scope the format still reaches C7, since just
    // the columns of the range count.
    document.updateAxisStyles(0, CellRange(1, 3, 1, 3), Scope::columns, makeBold);
    const std::string part = testsupport::partText(document, testsupport::sheetPath);
    // The range 2-4 becomes three cols that repeat its width, and the middle one alone gets the
    // new style. Dropping the width from any piece would resize that column.
    EXPECT_TRUE(axisContains(part, R"(<cols><col min="2" max="2" width="9" customWidth="1"/>)"
                                   R"(<col min="3" max="3" width="9" customWidth="1" style="4"/>)"
                                   R"(<col min="4" max="4" width="9" customWidth="1"/></cols>)"))
        << part;
    // Every stored cell of the column, in any row, gets one format: cells start from the
    // workbook's Normal style, the column from the default style, so theirs is another.
    EXPECT_TRUE(axisContains(part, R"(<c r="C1" s="5">)")) << part;
    EXPECT_TRUE(axisContains(part, R"(<c r="C7" t="s" s="5"/>)")) << part;
    EXPECT_TRUE(axisContains(part, R"(<c r="D1"><v>2</v>)")) << part;
    // Four formats from the fixture, one for the column and one that C1 and C7 share.
    EXPECT_EQ(axisCellFormats(document).size(), 6u);
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    EXPECT_TRUE(sheet.columnDimension(3).style && sheet.columnDimension(3).style->font.bold);
    EXPECT_EQ(sheet.columnDimension(3).width, 9.0);
    EXPECT_FALSE(sheet.columnDimension(4).style);
}

TEST(UpdateAxisStyles, SheetScopeCoversEveryColumnAndFollowsOwnStyles) {
    // The fixture has one of each starting point: columns with a style, a column with a width but
    // no style, columns without a col, a row with a style holding a cell without one, and cells
    // with and without a format.
    ExcelDocument document = axisFixtureDocument(
        R"(<cols><col min="2" max="3" width="9" style="2" customWidth="1"/><col min="6" max="6" width="5" customWidth="1"/></cols>)"
        R"(<sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1" s="3"><v>2</v></c></row>)"
        R"(<row r="2" s="1" customFormat="1"><c r="A2"><v>3</v></c></row></sheetData>)");
    // The default range is enough here, as the sheet scope reaches every column up to 16384.
    document.updateAxisStyles(0, CellRange(), Scope::sheet, makeItalic);
    const std::string part = testsupport::partText(document, testsupport::sheetPath);

    // 4: the sheet-wide format (and column 6's, which has no style of its own); 5: columns 2
    // and 3 from their fill; 6: row 2 and A2 from the row's bold; 7: A1 from the Normal
    // style; 8: B1 from its own format.
    EXPECT_EQ(columnRanges(part),
              (std::vector<std::string>{"1-1:4", "2-3:5", "4-5:4", "6-6:4", "7-16384:4"}));
    // A col that had no style takes the sheet-wide format and keeps its own width.
    EXPECT_TRUE(axisContains(part, R"(<col min="6" max="6" width="5" customWidth="1" style="4"/>)"))
        << part;
    EXPECT_TRUE(axisContains(part, R"(<c r="A1" s="7">)")) << part;
    EXPECT_TRUE(axisContains(part, R"(<c r="B1" s="8">)")) << part;
    EXPECT_TRUE(axisContains(part, R"(<row r="2" s="6" customFormat="1"><c r="A2" s="6">)"))
        << part;
    const std::vector<std::string> formats = axisCellFormats(document);
    // Four formats from the fixture and the five numbered 4 to 8 above. A higher count would mean
    // that equal results were no longer shared.
    ASSERT_EQ(formats.size(), 9u);
    EXPECT_TRUE(axisContains(formats[5], "pivotButton=\"1\"")) << formats[5];

    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    const CellStyle &column2 = *sheet.columnDimension(2).style;
    EXPECT_TRUE(column2.font.italic);
    // The gray fill of format 2 is still there, so the italic was added to the column's own format
    // and did not replace it.
    EXPECT_NE(column2.fill, CellStyle().fill);
    // The last column had no col before; its style comes from the col that fills 7-16384.
    EXPECT_TRUE(sheet.columnDimension(16'384).style->font.italic);
    // A2 names no format of its own but stands in a bold row, so it has to end up bold and italic.
    // Starting it from the Normal style would have lost the bold.
    EXPECT_TRUE(sheet.style(2, 1).font.bold && sheet.style(2, 1).font.italic);
    EXPECT_EQ(sheet.style(1, 2).alignment.horizontal, zedaridev::Alignment::Horizontal::right);

    // Without cols, a cols with one col over the whole sheet goes before sheetData.
    ExcelDocument plain = axisFixtureDocument("<sheetPr/><sheetData/>");
    // This document has its own copy of the style table, so its first new format is again 4.
    plain.updateAxisStyles(0, CellRange(), Scope::sheet, makeItalic);
    EXPECT_EQ(
        testsupport::partText(plain, testsupport::sheetPath),
        dovevadaz::testsupport::worksheetXML(
            R"(<sheetPr/><cols><col max="16384" min="1" style="4"></col></cols><sheetData/>)"));
}

TEST(UpdateAxisStyles, LimitsAndRefusals) {
    const std::string styleSentence = "Font size must be between 0 and 409 points; number formats "
                                      "must be valid text of at most 255 characters.";
    const std::string rotationSentence =
        "Cell text rotation must be between 0 and 180, or 255 for vertical text.";
    // The kind matters for refused edits; the accepted cases fill it with a value that plays no
    // part.
    struct Case {
        std::string_view name;
        CellRange range;
        Scope scope;
        std::function<void(CellStyle &)> change;
        bool isProtected;
        ExcelError::Kind kind;
        std::string sentence;
    };
    using Kind = ExcelError::Kind;
    // The number is captured by value, because the returned change runs long after this call has
    // ended.
    const auto size = [](double points) {
        return [points](CellStyle &style) { style.font.size = points; };
    };
    const auto rotation = [](std::int64_t degrees) {
        return [degrees](CellStyle &style) { style.alignment.textRotation = degrees; };
    };
    const std::string accepted = "(no error)";
    // The limits are tested from both sides: 100,000 rows pass and 100,001 do not, 409 points pass
    // and 409.5 do not, and a rotation of 180 passes while 181 does not, with 255 as the one value
    // beyond. Size 0 is refused, so the lower limit itself is excluded. The range past the sheet
    // has just two rows, which keeps it clear of the limit on the number of axes.
    const std::vector<Case> cases = {
        {"100,000 rows", CellRange(1, 1, 100'000, 1), Scope::rows, makeBold, false,
         Kind::invalidInput, accepted},
        {"100,001 rows", CellRange(1, 1, 100'001, 1), Scope::rows, makeBold, false,
         Kind::invalidInput, "Format at most 100,000 axes in one operation."},
        {"protection allowing all formatting", CellRange(), Scope::columns, makeBold, true,
         Kind::protectedSheet, "Unprotect the sheet before changing axis formatting."},
        {"last row past the sheet", CellRange(1'048'576, 1, 1'048'577, 1), Scope::rows, makeBold,
         false, Kind::invalidInput, "The cell is outside Excel's row or column limits."},
        {"font size 409", CellRange(), Scope::rows, size(409), false, Kind::invalidInput, accepted},
        {"font size 0", CellRange(), Scope::rows, size(0), false, Kind::invalidInput,
         styleSentence},
        {"font size 409.5", CellRange(), Scope::rows, size(409.5), false, Kind::invalidInput,
         styleSentence},
        {"font size -1", CellRange(), Scope::columns, size(-1), false, Kind::invalidInput,
         styleSentence},
        {"rotation 180", CellRange(), Scope::rows, rotation(180), false, Kind::invalidInput,
         accepted},
        {"rotation 255", CellRange(), Scope::sheet, rotation(255), false, Kind::invalidInput,
         accepted},
        {"rotation 181", CellRange(), Scope::rows, rotation(181), false, Kind::invalidInput,
         rotationSentence},
        {"rotation -1", CellRange(), Scope::sheet, rotation(-1), false, Kind::invalidInput,
         rotationSentence},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document =
            ExcelDocument::initFromWorkbook(zedaridev::Workbook::initDefault());
        // The protection is set in the model directly and not by an edit, so the document still
        // counts as unchanged when the refusal is checked.
        if (c.isProtected)
            testsupport::Fields::workbook(document).modifySheet(
                std::size_t(0), [](zedaridev::Sheet &sheet) {
                    sheet.protection = zedaridev::SheetProtection();
                    // Every permission to format is granted, and the edit must be refused all the
                    // same: for axis formats it is the protection itself that counts.
                    sheet.protection.allowsFormattingCells = true;
                    sheet.protection.allowsFormattingColumns = true;
                    sheet.protection.allowsFormattingRows = true;
                });
        // A copy taken before the call, to show that a refusal leaves the model equal to what it
        // was.
        const ExcelDocument before = document;
        EXPECT_EQ(testsupport::excelErrorSentence(
                      [&] { document.updateAxisStyles(0, c.range, c.scope, c.change); }, c.kind),
                  c.sentence);
        if (c.sentence == accepted) {
            EXPECT_TRUE(document.isChanged());
            const std::int64_t row = std::max(c.range.minRow, c.range.maxRow);
            // A row needs a style in the rows scope alone; columns and sheets carry theirs on the
            // cols. The row after the range must have none in any scope: with 100,000 rows, row
            // 100,001 stays plain.
            ASSERT_TRUE(document.workbook().sheets[0].rowDimension(row).style
                        || c.scope != Scope::rows);
            EXPECT_FALSE(document.workbook().sheets[0].rowDimension(row + 1).style);
        } else {
            EXPECT_FALSE(document.isChanged());
            // A document made from a workbook starts without a package, and a refused edit must
            // not have built one on the way.
            EXPECT_FALSE(detail::DocumentInternals::package(document));
            EXPECT_EQ(document.workbook(), before.workbook());
        }
    }

    ExcelDocument noData = axisFixtureDocument("<dimension ref=\"A1\"/>");
    EXPECT_EQ(testsupport::excelErrorSentence(
                  [&] { noData.updateAxisStyles(0, CellRange(), Scope::rows, makeBold); },
                  Kind::invalidPackage),
              "The worksheet has no sheetData element.");
    // The edit fails for want of a place to put rows, and the bold format it needed must not stay
    // behind in the style table.
    EXPECT_EQ(testsupport::partText(noData, testsupport::stylesPath), axisFixtureStyles);
    EXPECT_FALSE(noData.isChanged());
}

} // namespace
} // namespace excelengine
