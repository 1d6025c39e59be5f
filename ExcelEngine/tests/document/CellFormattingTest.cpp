/*
 * Checks what setCellStyle and updateCellStyles do to the worksheet part, the styles part and the
 * workbook model, which must agree after an edit. Most tests open a small fixture package with
 * cell formats 0 to 3, edit it and read the result twice: as XML through cellIndexes and
 * writtenCellFormats, and as styles through the model's sheet. Formats are appended and never
 * replaced, so new indexes start at 4, and their numbers depend on the order in which cells first
 * need them. The later tests cover merged areas, clearing, the size limit and refusals, after
 * which the stored parts must be as before.
 */
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using zedaridev::CellRange;
using zedaridev::CellStyle;

// Cell formats: 0 plain; 1 bold with an unlisted attribute (row 2's); 2 the gray fill with
// another one (column C's); 3 right-aligned (cell B1's own).
const std::string formatFixtureStyles =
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

// A1 and A2 are both written without an s attribute, but they do not start alike: the tests expect
// format 0 as the base of A1 and row 2's format 1 as the base of A2.
const std::string formatFixtureSheetData =
    R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1" s="3"><v>2</v></c></row>)"
    R"(<row r="2" s="1" customFormat="1"><c r="A2"><v>3</v></c></row>)";

// Column C styled with format 2, row 2 with format 1, cell B1 with format 3, E5:F6 merged.
ExcelDocument formatFixtureDocument(const std::string &sheetData = "<sheetData>"
                                                                   + formatFixtureSheetData
                                                                   + "</sheetData>") {
    // The generated worksheet and styles are replaced whole. In the new worksheet cols stands
    // before sheetData and mergeCells after it, the order the file format requires. Passing other
    // sheetData changes the rows but keeps the styled column C and the merged area.
    testsupport::Parts parts = testsupport::workbookParts({""});
    parts[testsupport::sheetPath] = dovevadaz::testsupport::worksheetXML(
        R"(<dimension ref="A1:B2"/><cols><col min="3" max="3" width="9" style="2" customWidth="1"/></cols>)"
        + sheetData + R"(<mergeCells count="1"><mergeCell ref="E5:F6"/></mergeCells>)");
    parts[testsupport::stylesPath] = formatFixtureStyles;
    return testsupport::openedDocument(parts);
}

// The "s" of each c element of the worksheet by its "r"; "-" for a c without one.
std::map<std::string, std::string> cellIndexes(const ExcelDocument &document) {
    // Reads the part as stored, not the model, so it also shows cells that the model has dropped.
    // Indexes stay text, as in the attribute, and the size of the map is the number of different
    // addresses.
    const PreservingXML tree(
        detail::DocumentInternals::package(document)->read(testsupport::sheetPath));
    std::vector<XMLPiece> cells;
    tree.root.collectElements("c", cells);
    std::map<std::string, std::string> indexes;
    for (const XMLPiece &cell : cells)
        indexes[cell.attribute("r").value_or("?")] = cell.attribute("s").value_or("-");
    return indexes;
}

// The xf elements of cellXfs, written.
std::vector<std::string> writtenCellFormats(const ExcelDocument &document) {
    // The position in the result is the format's index, as the elements are collected in document
    // order. The search starts inside cellXfs, so xf elements elsewhere in the part are not
    // counted. The part must have a cellXfs element.
    const PreservingXML tree(
        detail::DocumentInternals::package(document)->read(testsupport::stylesPath));
    std::vector<XMLPiece> xfs;
    tree.root.firstElement("cellXfs")->collectElements("xf", xfs);
    std::vector<std::string> written;
    for (const XMLPiece &xf : xfs)
        written.push_back(xf.written());
    return written;
}

// Everything but bold is left at its default, so setting this style also takes away a fill or an
// alignment the cell had.
CellStyle boldStyle() {
    CellStyle style;
    style.font.bold = true;
    return style;
}

bool textContains(const std::string &text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Setting one style on A1:C3 must not give one format for all nine cells: cells with different
// bases need different formats, because a new format carries over attributes of its base that the
// model does not know.
TEST(SetCellStyle, AppendsOneFormatPerBaseIndexInRowMajorOrder) {
    const ExcelDocument original = formatFixtureDocument();
    // The edit is made on a copy, so that the checks below can show that the original does not
    // change with it.
    ExcelDocument document = original;
    document.setCellStyle(0, CellRange(1, 1, 3, 3), boldStyle());

    // Bases: A1, A3, B3 format 0; B1 its own 3; C1 and C3 column C's 2; row 2's 1 for all of
    // row 2, C2 included (the row comes before the column). First needed in that order.
    const std::map<std::string, std::string> expected = {{"A1", "4"}, {"B1", "5"}, {"C1", "6"},
                                                         {"A2", "7"}, {"B2", "7"}, {"C2", "7"},
                                                         {"A3", "4"}, {"B3", "4"}, {"C3", "6"}};
    EXPECT_EQ(cellIndexes(document), expected);
    const std::vector<std::string> formats = writtenCellFormats(document);
    // The fixture's four formats and one for each of four bases. Positions 4 to 7 come from bases
    // 0, 3, 2 and 1, in the order A1, B1, C1 and A2 need them.
    ASSERT_EQ(formats.size(), 8u);
    EXPECT_FALSE(textContains(formats[4], "quotePrefix")
                 || textContains(formats[4], "pivotButton"));
    // Base 3 is right-aligned, but the style set here has no alignment, so the element must go.
    // The unlisted attributes of bases 2 and 1 must stay, as the next two checks show.
    EXPECT_FALSE(textContains(formats[5], "<alignment")) << formats[5];
    EXPECT_TRUE(textContains(formats[6], "pivotButton=\"1\"")) << formats[6];
    EXPECT_TRUE(textContains(formats[7], "quotePrefix=\"1\"")) << formats[7];
    // The count attribute has to keep step with the number of xf elements.
    EXPECT_TRUE(textContains(testsupport::partText(document, testsupport::stylesPath),
                             "<cellXfs count=\"8\">"));
    // The used range of the model, which holds the merged area's top-left cell E5 too.
    EXPECT_TRUE(textContains(testsupport::partText(document, testsupport::sheetPath),
                             "<dimension ref=\"A1:E5\"/>"))
        << testsupport::partText(document, testsupport::sheetPath);

    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    for (std::int64_t row = 1; row <= 3; ++row)
        for (std::int64_t column = 1; column <= 3; ++column)
            EXPECT_EQ(sheet.style(row, column), boldStyle()) << row << "," << column;
    EXPECT_TRUE(document.isChanged());
    EXPECT_FALSE(original.isChanged());
    EXPECT_EQ(testsupport::partText(original, testsupport::sheetPath),
              testsupport::partText(formatFixtureDocument(), testsupport::sheetPath));

    // Only the two edited parts differ; the saved package reads back with the styles.
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    // Compares every other part through save and reopen, so an edit that rewrote one of them by
    // the way would be found.
    for (const std::string &name : detail::DocumentInternals::package(original)->partNames())
        if (name != testsupport::sheetPath && name != testsupport::stylesPath) {
            EXPECT_EQ(testsupport::partText(reopened, name), testsupport::partText(original, name))
                << name;
        }
    EXPECT_EQ(reopened.workbook().sheets[0].style(2, 3).font.bold, true);
    EXPECT_EQ(reopened.workbook().sheets[0].style(3, 3).font.bold, true);
    // C4 lies just below the range and still takes its style from column C, which is not bold.
    EXPECT_EQ(reopened.workbook().sheets[0].style(4, 3).font.bold, false);
}

// The range is B1:C3. The callback notes each style before changing it, so the test can check both
// the starting styles and the order of the calls.
TEST(UpdateCellStyles, ChangesEachCellsStartingStyleOnceInRowMajorOrder) {
    const ExcelDocument original = formatFixtureDocument();
    ExcelDocument document = original;
    std::vector<CellStyle> seen;
    document.updateCellStyles(0, CellRange(1, 2, 3, 3), [&](CellStyle &style) {
        seen.push_back(style);
        style.font.italic = true;
    });
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    // B1 its own style, C1 column C's, B2 and C2 row 2's, B3 the first cell format (which A1,
    // written without a format, reads as), C3 column C's.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_TRUE(seen[0].alignment.horizontal);
    EXPECT_FALSE(seen[0].font.bold);
    EXPECT_EQ(seen[1].fill, seen[5].fill);
    // Without this, the comparison above would also pass if both cells had started from the
    // default fill.
    EXPECT_NE(seen[1].fill, CellStyle().fill);
    EXPECT_TRUE(seen[2].font.bold && seen[3].font.bold);
    EXPECT_EQ(seen[4], original.workbook().sheets[0].style(1, 1));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Turns the call number back into a cell, two columns to a row: call 3 gives row 1 + 3 / 2
        // = 2 and column 2 + 3 % 2 = 3, which is C2.
        const std::int64_t row = 1 + static_cast<std::int64_t>(i) / 2;
        const std::int64_t column = 2 + static_cast<std::int64_t>(i) % 2;
        CellStyle expected = seen[i];
        expected.font.italic = true;
        EXPECT_EQ(sheet.style(row, column), expected) << row << "," << column;
    }
    // Four distinct pairs of new style and base: B1; C1 and C3; B2 and C2; B3.
    EXPECT_EQ(writtenCellFormats(document).size(), 4u + 4u);
    EXPECT_EQ(sheet.style(1, 1), original.workbook().sheets[0].style(1, 1)) << "A1 is outside";
}

// Cells sharing one starting style, each changed in another way: every call must see that
// style as stored, not a part of what the call before made of it, whether the result repeats
// the last one (bold twice) or goes back to the starting style (no change).
TEST(UpdateCellStyles, EachCallStartsFromTheCellsOwnStyleWhateverTheLastCallChanged) {
    // Seven rows, 8 to 14, one for each change below. They lie clear of styled row 2 and the
    // merged area, so format 3 alone decides the starting style.
    std::string rows;
    for (int row = 8; row <= 14; ++row)
        rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row)
                + "\" s=\"3\"><v>1</v></c></row>";
    ExcelDocument document = formatFixtureDocument("<sheetData>" + rows + "</sheetData>");
    // The order matters: the first two are equal, the empty one follows a change of fill, and the
    // sixth touches three parts of the style at once. Anything left over from one call would show
    // in the next.
    const std::vector<std::function<void(CellStyle &)>> changes = {
        [](CellStyle &style) { style.font.bold = true; },
        [](CellStyle &style) { style.font.bold = true; },
        [](CellStyle &style) {
            style.fill = zedaridev::Fill::solid(zedaridev::Color::rgb("FF00B050"));
        },
        [](CellStyle &) {},
        [](CellStyle &style) { style.numberFormat = "0.00"; },
        [](CellStyle &style) {
            style.font.italic = true;
            // Clears the right alignment that the stored style has, so a part going back to its
            // default is covered too.
            style.alignment = zedaridev::Alignment();
            style.border = zedaridev::Border::allSides(zedaridev::Side::Style::thin, std::nullopt);
        },
        [](CellStyle &style) { style.protection.locked = false; },
    };
    const CellStyle stored = document.workbook().sheets[0].style(8, 1);
    // The starting style must differ from the default, or a reset to the default would go
    // unnoticed.
    ASSERT_TRUE(stored.alignment.horizontal);
    std::vector<CellStyle> seen;
    document.updateCellStyles(0, CellRange(8, 1, 14, 1), [&](CellStyle &style) {
        seen.push_back(style);
        // The size already includes the current call, so the first one uses change 0. Should there
        // be more calls than changes, the last change is repeated instead of reading past the end;
        // the size check afterwards reports it.
        changes[std::min(seen.size(), changes.size()) - 1](style);
    });
    ASSERT_EQ(seen.size(), changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i], stored);
        CellStyle expected = stored;
        // The same change on a fresh copy of the stored style gives the expected result,
        // independent of the other calls.
        changes[i](expected);
        EXPECT_EQ(document.workbook().sheets[0].style(8 + static_cast<std::int64_t>(i), 1),
                  expected);
    }
}

TEST(SetCellStyle, LeavesTheCoveredCellsOfMergedAreas) {
    ExcelDocument document = formatFixtureDocument();
    std::int64_t calls = 0;
    document.updateCellStyles(0, CellRange(4, 4, 7, 7), [&](CellStyle &style) {
        ++calls;
        style.font.bold = true;
    });
    // D4:G7 has 16 cells, and F5, E6 and F6 are covered by the merged area E5:F6, which leaves 13.
    EXPECT_EQ(calls, 13);
    const std::map<std::string, std::string> indexes = cellIndexes(document);
    // No row or column format reaches into D4:G7, so all 13 cells share base 0 and one new format,
    // the first free index.
    EXPECT_EQ(indexes.at("E5"), "4");
    for (const char *covered : {"F5", "E6", "F6"})
        EXPECT_FALSE(indexes.contains(covered)) << covered;
    EXPECT_TRUE(document.workbook().sheets[0].style(5, 5).font.bold);
    EXPECT_FALSE(document.workbook().sheets[0].style(6, 6).font.bold);

    // Wholly inside the area without its top-left cell: no cell, no format, yet the worksheet
    // is stored again and the document is changed.
    ExcelDocument inside = formatFixtureDocument("<sheetData/>");
    // The range is F5:F6, two covered cells. An edit that finds nothing to format is accepted, not
    // refused.
    inside.setCellStyle(0, CellRange(5, 6, 6, 6), boldStyle());
    EXPECT_TRUE(inside.isChanged());
    EXPECT_EQ(writtenCellFormats(inside).size(), 4u);
    // The fixture's self-closing element now has separate start and end tags, which shows that the
    // part was written anew.
    EXPECT_TRUE(textContains(testsupport::partText(inside, testsupport::sheetPath),
                             "<sheetData></sheetData>"));
    EXPECT_EQ(inside.workbook(), formatFixtureDocument("<sheetData/>").workbook());
}

// Clearing works differently in the two places: the model forgets the style, while the file gets a
// new format with the default look for each base.
TEST(SetCellStyle, DefaultStyleClearsModelStylesButWritesAFormat) {
    ExcelDocument document = formatFixtureDocument();
    document.setCellStyle(0, CellRange(1, 1, 2, 2), boldStyle());
    document.setCellStyle(0, CellRange(1, 1, 2, 2), CellStyle());
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    // A1 holds a value, so its cell stays in the model and only loses its style. B2 had nothing
    // but its style and goes.
    EXPECT_FALSE(sheet.storedCell(1, 1)->styleRef());
    EXPECT_FALSE(sheet.storedCell(1, 1)->hasCustomStyle());
    EXPECT_FALSE(sheet.storedCell(2, 2)) << "a cell left with nothing is removed";
    // Three bases each time (0, B1's own 3 and row 2's 1; then the three formats the first
    // operation appended): a repeated operation appends again.
    const std::vector<std::string> formats = writtenCellFormats(document);
    ASSERT_EQ(formats.size(), 4u + 3u + 3u);
    const std::map<std::string, std::string> indexes = cellIndexes(document);
    // The first operation gives A1 format 4, B1 format 5 and row 2 format 6. The second takes
    // these as bases and appends 7, 8 and 9 in the same order, so B2 has an s in the file although
    // the model no longer stores it.
    EXPECT_EQ(indexes.at("A1"), "7");
    EXPECT_EQ(indexes.at("B2"), "9");
    EXPECT_FALSE(textContains(formats[7], "applyFont")) << formats[7];
}

TEST(SetCellStyle, SizeLimitAndCorners) {
    struct Case {
        std::string_view name;
        CellRange range;
        bool accepted;
    };
    // The limit counts cells, not rows or columns: 100,000 is still accepted, 316 × 316 is 99,856,
    // and 317 × 316 is 100,172 and refused. The last case names A2:C3 from its bottom-right
    // corner.
    const std::vector<Case> cases = {
        {"100,000 cells in one column", CellRange(1, 1, 100'000, 1), true},
        {"316 by 316", CellRange(1, 1, 316, 316), true},
        {"317 by 316", CellRange(1, 1, 317, 316), false},
        {"corners given the other way round", CellRange(3, 3, 2, 1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new workbook: the package is made by the edit, so a refusal leaves none.
        ExcelDocument document =
            ExcelDocument::initFromWorkbook(zedaridev::Workbook::initDefault());
        const std::string sentence =
            testsupport::excelErrorSentence([&] { document.setCellStyle(0, c.range, boldStyle()); },
                                            ExcelError::Kind::invalidInput);
        if (!c.accepted) {
            EXPECT_EQ(sentence, "Format at most 100,000 cells in one operation.");
            // A document made from a workbook has no package until an edit needs one, so a package
            // here would mean that the refusal came too late.
            EXPECT_FALSE(detail::DocumentInternals::package(document));
            EXPECT_FALSE(document.isChanged());
            continue;
        }
        EXPECT_EQ(sentence, "(no error)");
        // The range keeps its corners as given, so they are put in order here: (3, 3, 2, 1)
        // becomes rows 2 to 3 and columns 1 to 3.
        const std::int64_t maxRow = std::max(c.range.minRow, c.range.maxRow);
        const std::int64_t maxColumn = std::max(c.range.minColumn, c.range.maxColumn);
        const std::int64_t minRow = std::min(c.range.minRow, c.range.maxRow);
        const std::int64_t minColumn = std::min(c.range.minColumn, c.range.maxColumn);
        const zedaridev::Sheet &sheet = document.workbook().sheets[0];
        EXPECT_TRUE(sheet.style(maxRow, maxColumn).font.bold);
        EXPECT_TRUE(sheet.style(minRow, minColumn).font.bold);
        EXPECT_FALSE(sheet.style(maxRow + 1, maxColumn).font.bold);
        // The new workbook starts without cells, so the stored ones are just those formatted: for
        // the reversed corners (3 - 2 + 1) × (3 - 1 + 1) = 6.
        EXPECT_EQ(sheet.primaryTable().storedCellCount(),
                  static_cast<std::size_t>((maxRow - minRow + 1) * (maxColumn - minColumn + 1)));
        const std::map<std::string, std::string> indexes = cellIndexes(document);
        EXPECT_EQ(indexes.size(), sheet.primaryTable().storedCellCount());
        // All cells share one base, so a single format is appended, and even the last cell must
        // point to that last index.
        EXPECT_EQ(indexes.at(zedaridev::CellRef(maxRow, maxColumn).description()),
                  std::to_string(writtenCellFormats(document).size() - 1));
    }
}

// Each case must fail with its exact kind and sentence, and must leave neither a changed mark nor
// an added format behind.
TEST(SetCellStyle, RefusalsLeaveTheDocumentAsItWas) {
    CellStyle tooLarge = boldStyle();
    // Just above the limit of 409 points.
    tooLarge.font.size = 409.5;
    struct Case {
        std::string_view name;
        std::function<void(ExcelDocument &)> edit;
        ExcelError::Kind kind;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"sheet past the last",
         [](ExcelDocument &d) { d.setCellStyle(1, CellRange(), boldStyle()); },
         ExcelError::Kind::invalidInput, "The selected sheet does not exist."},
        {"bottom-right corner past the last row",
         [](ExcelDocument &d) { d.setCellStyle(0, CellRange(1, 1, 1'048'577, 1), boldStyle()); },
         ExcelError::Kind::invalidInput, "The cell is outside Excel's row or column limits."},
        {"protected sheet",
         [](ExcelDocument &d) {
             // Protects the sheet directly in the model, past the editing methods. This alone does
             // not mark the document as changed, so the isChanged check still speaks for the
             // refused edit.
             testsupport::Fields::workbook(d).modifySheet(
                 std::size_t(0),
                 [](zedaridev::Sheet &sheet) { sheet.protection = zedaridev::SheetProtection(); });
             d.setCellStyle(0, CellRange(), boldStyle());
         },
         ExcelError::Kind::protectedSheet, "The sheet does not allow cell formatting."},
        {"bad font size", [&](ExcelDocument &d) { d.setCellStyle(0, CellRange(), tooLarge); },
         ExcelError::Kind::invalidInput,
         "Font size must be between 0 and 409 points; number formats must be valid text of at "
         "most 255 characters."},
        {"bad rotation from a change",
         [](ExcelDocument &d) {
             // The value is set inside the callback, so it can only be refused after the callback
             // has run. 181 is the first value past the normal range.
             d.updateCellStyles(0, CellRange(1, 1, 2, 2),
                                [](CellStyle &style) { style.alignment.textRotation = 181; });
         },
         ExcelError::Kind::invalidInput,
         "Cell text rotation must be between 0 and 180, or 255 for vertical text."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExcelDocument original = formatFixtureDocument();
        ExcelDocument document = original;
        EXPECT_EQ(testsupport::excelErrorSentence([&] { c.edit(document); }, c.kind), c.sentence);
        // The protected case has altered the model itself, so it cannot equal the original there.
        if (c.kind != ExcelError::Kind::protectedSheet) {
            EXPECT_EQ(document.workbook(), original.workbook());
        }
        EXPECT_FALSE(document.isChanged());
        // The whole text is compared, so even a single appended format or a changed count would
        // fail.
        EXPECT_EQ(testsupport::partText(document, testsupport::stylesPath), formatFixtureStyles);
    }
}

TEST(SetCellStyle, WorksheetWithoutSheetDataIsRefusedAfterFormatsWereAdded) {
    testsupport::Parts parts = testsupport::workbookParts({""});
    // Replaces the worksheet with one that has a dimension but no sheetData, so there is no place
    // to write cells.
    parts[testsupport::sheetPath] = dovevadaz::testsupport::worksheetXML("<dimension ref=\"A1\"/>");
    parts[testsupport::stylesPath] = formatFixtureStyles;
    const ExcelDocument original = testsupport::openedDocument(parts);
    ExcelDocument document = original;
    EXPECT_EQ(
        testsupport::excelErrorSentence([&] { document.setCellStyle(0, CellRange(), boldStyle()); },
                                        ExcelError::Kind::invalidPackage),
        "The worksheet has no sheetData element.");
    // The styles are fine and the fault lies in the worksheet, so this shows that one part is not
    // stored without the other. The model and the changed mark must stay as they were too.
    EXPECT_EQ(testsupport::partText(document, testsupport::stylesPath), formatFixtureStyles);
    EXPECT_EQ(document.workbook(), original.workbook());
    EXPECT_FALSE(document.isChanged());
}

} // namespace
} // namespace excelengine
