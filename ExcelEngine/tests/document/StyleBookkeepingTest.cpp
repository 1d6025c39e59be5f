/*
 * Tests the checks and lookups needed before a cell edit is stored: whether the target cell and
 * the new style are allowed, which style an edit starts from, and how styles and cells are keyed
 * and grouped. Most tests are tables of cases in which several rules apply at once, so they fix
 * the order of the rules as well as their limits. Refusals are compared by their full sentence,
 * with "(no error)" standing for acceptance.
 */
#include "ExcelEngine/document/StyleBookkeeping.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using testsupport::excelErrorSentence;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::Sheet;

TEST(ValidateCellTarget, ChecksSheetThenKindThenLimits) {
    Sheet unread("Unread");
    // Marking the sheet as unread is what makes index 1 count as something other than a grid
    // worksheet.
    unread.preserved.write().isUnread = true;
    const ExcelDocument document =
        ExcelDocument::initFromWorkbook(zedaridev::Workbook({Sheet("Grid"), unread}));
    struct Case {
        std::int64_t sheet;
        std::int64_t row;
        std::int64_t column;
        std::string sentence;
    };
    const std::string missing = "The selected sheet does not exist.";
    const std::string notGrid = "(other case) This sheet is not a grid worksheet and cannot be "
                                "edited.";
    const std::string outside = "The cell is outside Excel's row or column limits.";
    // Sheets count from 0, rows and columns from 1. The first case breaks both the sheet and the
    // cell rules and must report the sheet, and {1, 0, 0} must report the sheet's kind before its
    // bad cell. The limits are inclusive: row 1,048,576 with column 16,384 passes, and one more in
    // either direction is refused.
    const Case cases[] = {
        {2, 0, 0, missing},         {-1, 1, 1, missing},
        {1, 0, 0, notGrid},         {0, 0, 1, outside},
        {0, 1'048'577, 1, outside}, {0, 1, 0, outside},
        {0, 1, 16'385, outside},    {0, 1'048'576, 16'384, "(no error)"},
        {0, 1, 1, "(no error)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sheet) + " " + CellRef(c.row, c.column).description());
        // The kind passed here is the expected one. The sentence for the unread sheet carries the
        // "(other case)" prefix because that error has a different kind.
        EXPECT_EQ(excelErrorSentence(
                      [&] {
                          detail::DocumentInternals::validateCellTarget(document, c.sheet, c.row,
                                                                        c.column);
                      },
                      ExcelError::Kind::invalidInput),
                  c.sentence);
    }
}

TEST(ValidateCellStyle, Bounds) {
    struct Case {
        std::string_view name;
        // Applied to a fresh default style, so a case shows only the setting it tests.
        std::function<void(CellStyle &)> change;
        std::string sentence;
    };
    const auto size = [](std::optional<double> points) {
        return [points](CellStyle &style) { style.font.size = points; };
    };
    const auto rotation = [](std::int64_t degrees) {
        return [degrees](CellStyle &style) { style.alignment.textRotation = degrees; };
    };
    const auto format = [](std::string code) {
        return [code](CellStyle &style) { style.numberFormat = code; };
    };
    const std::string ok = "(no error)";
    // A font size must be above 0 and at most 409, or absent. Rotation may be 0 to 180 or the
    // single value 255. A number format may have 255 units, not counted in bytes: 254 zeros and
    // the two-byte "\xC3\xA9" fill 256 bytes but count as 255 and pass, while one more zero is
    // refused. A line feed is allowed, but the control character U+0001 is not.
    const Case cases[] = {
        {"size 409", size(409.0), ok},
        {"size 409.5", size(409.5), testsupport::styleSentence},
        {"size 0", size(0.0), testsupport::styleSentence},
        {"size -1", size(-1.0), testsupport::styleSentence},
        {"infinite size", size(std::numeric_limits<double>::infinity()),
         testsupport::styleSentence},
        {"no size", size(std::nullopt), ok},
        {"rotation 0", rotation(0), ok},
        {"rotation 180", rotation(180), ok},
        {"rotation 255", rotation(255), ok},
        {"rotation 181", rotation(181), testsupport::rotationSentence},
        {"rotation 254", rotation(254), testsupport::rotationSentence},
        {"rotation -1", rotation(-1), testsupport::rotationSentence},
        {"255 units", format(std::string(254, '0') + "\xC3\xA9"), ok},
        {"256 units", format(std::string(255, '0') + "\xC3\xA9"), testsupport::styleSentence},
        {"line feed", format("0\n0"), ok},
        {"U+0001", format("0\x01"), testsupport::styleSentence},
        {"size checked before rotation",
         [](CellStyle &style) {
             // Both values are out of range, and the size sentence must be the one reported.
             style.font.size = 0;
             style.alignment.textRotation = 400;
         },
         testsupport::styleSentence},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CellStyle style;
        c.change(style);
        EXPECT_EQ(
            excelErrorSentence([&] { validateCellStyle(style); }, ExcelError::Kind::invalidInput),
            c.sentence);
    }
}

TEST(NormalStyle, FirstBuiltinZeroOrNamedNormalElseDefault) {
    zedaridev::Workbook workbook;
    CellStyle bold;
    bold.font.bold = true;
    CellStyle italic;
    italic.font.italic = true;
    // The third member is the builtin id. "Body" has id 0 and stands before "Normal", so its
    // italic style is taken although its name says nothing of the kind.
    workbook.namedStyles.write() = {{"Good", bold, 26, false},
                                    {"Body", italic, 0, false},
                                    {"Normal", bold, std::nullopt, false}};
    EXPECT_EQ(normalStyle(workbook), italic);
    // With no id 0 in the list the name decides, even though this "Normal" carries id 3.
    workbook.namedStyles.write() = {{"Good", bold, 26, false}, {"Normal", bold, 3, false}};
    EXPECT_EQ(normalStyle(workbook), bold);
    // The name is matched with its case, so "normal" does not count and the default style is
    // returned.
    workbook.namedStyles.write() = {{"normal", bold, std::nullopt, false}};
    EXPECT_EQ(normalStyle(workbook), CellStyle::defaultStyle());
}

// The order that results is: a cell listed in cellStyles, then the row's style, the column's, the
// style the model holds for the cell, and last the normal style.
TEST(StartingStyle, Precedence) {
    CellStyle own, rowStyle, columnStyle, normal;
    own.font.bold = true;
    rowStyle.font.italic = true;
    columnStyle.font.underline = zedaridev::Font::Underline::single;
    normal.font.size = 13;
    Sheet sheet("S");
    sheet.modifyPrimaryTable([&](zedaridev::Table &table) {
        table.setStyle(1, 1, [&](CellStyle &style) { style = own; });
        table.setStyle(5, 5, [&](CellStyle &style) { style = own; });
        zedaridev::RowDimension row;
        row.style = rowStyle;
        table.setRowDimensions({{1, row}, {2, row}});
        zedaridev::ColumnDimension column;
        column.style = columnStyle;
        table.setColumnDimensions({{1, column}, {3, column}, {5, column}});
    });
    // Cell (5,5) has a model style but is left out of this map, so column 5 wins over it. Cell
    // (9,9) is the reverse: it is listed but has no model style, and gets a plain default
    // CellStyle and not the normal one.
    const std::unordered_map<CellRef, std::int64_t> cellStyles = {{{1, 1}, 4}, {{9, 9}, 4}};
    EXPECT_EQ(startingStyle(1, 1, sheet, normal, cellStyles), own);         // cell has s
    EXPECT_EQ(startingStyle(9, 9, sheet, normal, cellStyles), CellStyle()); // s, no model style
    EXPECT_EQ(startingStyle(2, 1, sheet, normal, cellStyles), rowStyle);
    EXPECT_EQ(startingStyle(3, 3, sheet, normal, cellStyles), columnStyle);
    EXPECT_EQ(startingStyle(5, 5, sheet, normal, cellStyles), columnStyle); // column first
    EXPECT_EQ(startingStyle(5, 6, sheet, normal, cellStyles), normal);
    EXPECT_EQ(startingStyle(6, 6, sheet, normal, {}), normal);
    Sheet styledOnly("T");
    styledOnly.modifyPrimaryTable(
        [&](zedaridev::Table &table) { table.setStyle(2, 2, [&](CellStyle &s) { s = own; }); });
    // With no row or column style in the way, the model's own style is used even though the map is
    // empty.
    EXPECT_EQ(startingStyle(2, 2, styledOnly, normal, {}), own);
}

TEST(StyleKey, EqualityAndHashCoverBothFields) {
    CellStyle bold;
    bold.font.bold = true;
    const ExcelDocument::StyleKey a{bold, 3};
    const std::hash<ExcelDocument::StyleKey> hash;
    EXPECT_EQ(a, (ExcelDocument::StyleKey{bold, 3}));
    EXPECT_EQ(hash(a), hash(ExcelDocument::StyleKey{bold, 3}));
    EXPECT_NE(a, (ExcelDocument::StyleKey{bold, 4}));
    EXPECT_NE(a, (ExcelDocument::StyleKey{CellStyle(), 3}));
    // Unequal keys may in general share a hash. This pair is checked to show that the number takes
    // part in the hash and not the style alone.
    EXPECT_NE(hash(a), hash(ExcelDocument::StyleKey{bold, 4}));
}

TEST(GroupCellRefsByRow, GroupsEveryCellUnderItsRow) {
    EXPECT_TRUE(groupCellRefsByRow({}).empty());
    RowGrouping grouping = groupCellRefsByRow({{2, 1}, {2, 5}, {7, 3}});
    ASSERT_EQ(grouping.size(), 2u);
    // Sorted first so that the test does not depend on the order of cells within a row's group.
    std::sort(grouping[2].begin(), grouping[2].end());
    EXPECT_EQ(grouping[2], (std::vector<CellRef>{{2, 1}, {2, 5}}));
    EXPECT_EQ(grouping[7], (std::vector<CellRef>{{7, 3}}));
}

} // namespace
} // namespace excelengine
