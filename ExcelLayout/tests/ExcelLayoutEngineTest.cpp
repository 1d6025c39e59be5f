/*
 * Checks the scene that ExcelLayoutEngine::layout builds for one rectangle of a sheet: which cells
 * appear, their text, colours and overflow rectangles, the grid lines and the diagnostics. Apart
 * from the first test, each one describes a sheet in a lambda, hands it to Layout, asks for a
 * rectangle or a named range and reads the scene that comes back, often through cellAt. Layout
 * keeps the workbook, its geometry and a formula session together, so expected rectangles come
 * from the same geometry the engine was given. The first test calls the engine directly because it
 * needs bad sheet indexes and no session.
 */
#include "ExcelLayout/ExcelLayoutEngine.h"

#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/features/ConditionalFormatting.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using excellayout::ExcelLayoutEngine;
using excellayout::SheetGeometry;
using excelmodel::ExcelScene;
using excelmodel::ExcelSceneCell;
using excelmodel::Rect;
using zedaridev::CellRange;
using zedaridev::CellValue;
using zedaridev::Sheet;

// A fixed moment for the session, so that results do not depend on the clock of the machine
// running the tests.
constexpr zedaridev::AbsoluteTime layoutDate{1'700'000'000};
// 41 characters against a default column width of 8.43, so in a default column the text has a
// reason to run into its neighbours.
const std::string longText = "A text far too long for one narrow column";

// A workbook of one sheet made by `build`, laid out through a session of its own.
class Layout {
public:
    // The geometry covers at least 200 rows and 30 columns, which leaves room for ranges the sheet
    // has no cells in. Content further out widens it, which the test with a value in column 80
    // relies on.
    explicit Layout(const std::function<void(Sheet &)> &build)
        : m_workbook(makeWorkbook(build))
        , m_geometry(m_workbook.sheets[0], 200, 30)
        , m_session(m_workbook, layoutDate) {}

    const SheetGeometry &geometry() const { return m_geometry; }
    zedaridev::Workbook &workbook() { return m_workbook; }

    // Each call lays out sheet 0 again but reuses the one session and geometry. Passing the same
    // memo to several calls lets them share work between scenes; null gives a layout that stands
    // on its own.
    ExcelScene of(const Rect &rect, bool showFormulas = false,
                  excellayout::ExcelLayoutMemo *memo = nullptr) {
        return ExcelLayoutEngine::layout(m_workbook, 0, m_geometry, showFormulas, &m_session, {},
                                         {}, rect, {.memo = memo});
    }
    // The rectangle of the range, merges ignored.
    Rect range(std::string_view text) const {
        // The text must parse, since the result is dereferenced unchecked. A range reaching
        // outside the geometry gives the zero rectangle, which the engine answers with its "No
        // visible worksheet." scene, so tests must stay within the laid out rows and columns.
        return m_geometry.rangeRect(*CellRange::parse(text));
    }
    ExcelScene ofRange(std::string_view text, bool showFormulas = false) {
        return of(range(text), showFormulas);
    }

private:
    // Static because it runs while m_workbook is still being initialised. The sheet is copied into
    // the workbook, so `build` has to finish its edits before that copy is made.
    static zedaridev::Workbook makeWorkbook(const std::function<void(Sheet &)> &build) {
        Sheet sheet("Sheet1");
        build(sheet);
        return zedaridev::Workbook({sheet});
    }

    // The order of these three members matters: they are initialised as declared, and both the
    // geometry and the session are built from the finished workbook.
    zedaridev::Workbook m_workbook;
    SheetGeometry m_geometry;
    excelengine::FormulaEvaluator::Session m_session;
};

// Searches by the cell's own row and column; a merge is therefore found under its top left cell.
// The pointer leads into the scene, so the scene must be a named object that outlives it.
const ExcelSceneCell *cellAt(const ExcelScene &scene, std::int64_t row, std::int64_t column) {
    for (const ExcelSceneCell &cell : scene.cells)
        if (cell.row == row && cell.column == column)
            return &cell;
    // Null means that the scene left the cell out, which several tests expect as the right answer.
    return nullptr;
}

// Edits the style a cell already has and leaves its value in place, so tests call it after
// setValue.
void setStyle(Sheet &sheet, std::int64_t row, std::int64_t column,
              const std::function<void(zedaridev::CellStyle &)> &edit) {
    sheet.setStyle(row, column, edit);
}

// A bad index and a rectangle without a finite, positive size end in the same scene: one
// diagnostic, grid lines on, and everything else empty or zero.
TEST(ExcelLayoutEngineEntry, GivesTheNoWorksheetSceneForBadIndexesAndRectangles) {
    const zedaridev::Workbook workbook({Sheet("Sheet1")});
    const SheetGeometry geometry(workbook.sheets[0], 200, 30);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::string_view name;
        std::int64_t sheetIndex;
        Rect rect;
    };
    // The workbook has one sheet, so index 1 is the first one past the end. Each row spoils a
    // single argument and keeps the other valid, so a failure points at one check.
    const Case cases[] = {
        {"index equal to the count", 1, {0, 0, 100, 100}},
        {"negative index", -1, {0, 0, 100, 100}},
        {"zero width", 0, {0, 0, 0, 100}},
        {"negative height", 0, {0, 0, 100, -5}},
        {"NaN width", 0, {0, 0, nan, 100}},
        {"infinite height", 0, {0, 0, 100, infinity}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExcelScene scene = ExcelLayoutEngine::layout(workbook, c.sheetIndex, geometry, false,
                                                           nullptr, {}, {}, c.rect);
        // Comparing the whole vector also proves that no second diagnostic is added.
        EXPECT_EQ(scene.diagnostics, std::vector<std::string>{"No visible worksheet."});
        EXPECT_TRUE(scene.showsGridLines);
        EXPECT_TRUE(scene.cells.empty() && scene.rowLines.empty() && scene.columnLines.empty());
        EXPECT_EQ(scene.size, excelmodel::Size{});
        EXPECT_EQ(scene.viewport, Rect{});
    }
    // The short overload makes its own geometry, so it has to check the index before it can read a
    // sheet.
    EXPECT_EQ(ExcelLayoutEngine::layout(workbook, 3, false, {0, 0, 10, 10}).diagnostics,
              std::vector<std::string>{"No visible worksheet."});
}

// A rectangle with a proper size but no overlap is not an error: the scene has no diagnostic and
// still reports the full sheet size. Grid lines read as on even though this sheet turns them off,
// because the sheet's setting is applied only when something is laid out.
TEST(ExcelLayoutEngineEntry, RectangleOutsideTheSheetGivesAnEmptyScene) {
    Layout layout([](Sheet &sheet) {
        sheet.view.showsGridLines = false;
        sheet.setValue(CellValue("x"), 1, 1);
    });
    const excelmodel::Size size = layout.geometry().size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN origin counts as lying outside the sheet, whereas a NaN width in the test above counts
    // as no worksheet at all.
    for (const Rect &rect : {Rect{size.width + 10, 0, 100, 100}, Rect{nan, 0, 100, 100}}) {
        const ExcelScene scene = layout.of(rect);
        EXPECT_TRUE(scene.cells.empty() && scene.rowLines.empty() && scene.diagnostics.empty());
        EXPECT_TRUE(scene.showsGridLines);
        EXPECT_EQ(scene.size, size);
    }
    // Checked for the finite rectangle alone, because NaN does not compare equal to itself.
    EXPECT_EQ(layout.of({size.width + 10, 0, 100, 100}).viewport,
              (Rect{size.width + 10, 0, 100, 100}));
    // Inside the sheet the sheet's own setting holds.
    EXPECT_FALSE(layout.ofRange("A1:B2").showsGridLines);
}

// Row offsets hold the top of the first row and then the bottom of each row, so offsets[n] is the
// lower edge of row n. Hidden rows add no height and would otherwise repeat a line at the same
// position.
TEST(ExcelLayoutEngineGrid, LinesSkipHiddenRows) {
    Layout layout([](Sheet &sheet) {
        for (const std::int64_t row : {5, 6})
            sheet.updateRowDimension(row, [](zedaridev::RowDimension &d) { d.hidden = true; });
    });
    const std::vector<double> &offsets = layout.geometry().rowOffsets();
    const ExcelScene scene = layout.ofRange("B3:C7");
    // With rows of 15 points these are 30, 45, 60 and 75. Offsets 4, 5 and 6 are all 60, the
    // shared edge of row 4 and the hidden rows, and must give one line.
    EXPECT_EQ(scene.rowLines,
              (std::vector<double>{offsets[2], offsets[3], offsets[4], offsets[7]}));
    const std::vector<double> &columns = layout.geometry().columnOffsets();
    EXPECT_EQ(scene.columnLines, (std::vector<double>{columns[1], columns[2], columns[3]}));
    EXPECT_EQ(scene.viewport, layout.range("B3:C7"));
}

// The tile C3 does not contain the merge's top left cell B2, yet the scene must carry that cell
// with the rectangle of the whole merge. Otherwise a tile inside a large merge would be drawn
// blank.
TEST(ExcelLayoutEngineCells, MergeSeenThroughAnInnerCellIsLaidOutOnce) {
    Layout layout([](Sheet &sheet) {
        sheet.setValue(CellValue::text(longText), 2, 2);
        sheet.merge(*CellRange::parse("B2:D4"));
    });
    const ExcelScene scene = layout.ofRange("C3");
    ASSERT_EQ(scene.cells.size(), 1U);
    const ExcelSceneCell &cell = scene.cells.front();
    EXPECT_EQ(cell.row, 2);
    EXPECT_EQ(cell.column, 2);
    EXPECT_EQ(cell.rect, layout.range("B2:D4"));
    EXPECT_TRUE(cell.isMerged);
    // The text is long enough to overflow, but a merged cell keeps it inside the merge.
    EXPECT_FALSE(cell.textOverflowRect);
    // The nine cells of the merge still give one scene cell when all of them lie in the rectangle.
    EXPECT_EQ(layout.ofRange("A1:F6").cells.size(), 1U);
}

// The long text in A1 may run over empty neighbours up to the first cell that stops it. The
// expected rectangle includes A1 itself and ends at the column before that stop.
TEST(ExcelLayoutEngineOverflow, RunsRightUntilAStop) {
    struct Case {
        std::string_view name;
        std::function<void(Sheet &)> build;
        // The range the overflow rectangle covers, or nullopt when the text must have none.
        std::optional<std::string_view> reach;
    };
    const Case cases[] = {
        {"to the cell before a value", [](Sheet &sheet) { sheet.setValue(CellValue(1.0), 1, 5); },
         "A1:D1"},
        {"not past a number", [](Sheet &sheet) { sheet.setValue(CellValue(1.0), 1, 2); },
         std::nullopt},
        {"not into a merge", [](Sheet &sheet) { sheet.merge(*CellRange::parse("C1:D2")); },
         "A1:B1"},
        {"to the clip's edge", [](Sheet &) {}, "A1:H1"},
        {"not past a calculated value",
         [](Sheet &sheet) {
             // No result is stored with this formula, so C1 can stop the text only because the
             // session calculated 2 for it.
             sheet.setValue(CellValue::formula("1+1", zedaridev::SheetFormat::xlsx), 1, 3);
         },
         "A1:B1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout([&](Sheet &sheet) {
            // The text goes in before the case's own edits, so a case can only add obstacles
            // around A1.
            sheet.setValue(CellValue::text(longText), 1, 1);
            c.build(sheet);
        });
        // H is the last column asked for. In the case without obstacles the rectangle ends there,
        // although the geometry has at least 30 columns.
        const ExcelScene scene = layout.ofRange("A1:H1");
        const ExcelSceneCell *cell = cellAt(scene, 1, 1);
        ASSERT_NE(cell, nullptr);
        if (c.reach)
            EXPECT_EQ(cell->textOverflowRect, layout.range(*c.reach));
        else
            EXPECT_FALSE(cell->textOverflowRect);
    }
}

// Each case takes away one condition for overflow and leaves the neighbours empty, so an obstacle
// cannot be the reason for the missing rectangle.
TEST(ExcelLayoutEngineOverflow, OnlyLeftAlignedPlainText) {
    using Horizontal = zedaridev::Alignment::Horizontal;
    struct Case {
        std::string_view name;
        std::function<void(zedaridev::CellStyle &)> style;
        // Without a value the case uses the long text.
        std::optional<CellValue> value;
        bool withIcon;
    };
    const Case cases[] = {
        {"right-aligned", [](auto &s) { s.alignment.horizontal = Horizontal::right; }, {}, false},
        {"centred", [](auto &s) { s.alignment.horizontal = Horizontal::center; }, {}, false},
        {"wrapped", [](auto &s) { s.alignment.wrapsText = true; }, {}, false},
        {"rotated", [](auto &s) { s.alignment.textRotation = 45; }, {}, false},
        {"shrink to fit", [](auto &s) { s.alignment.shrinksToFit = true; }, {}, false},
        {"a number", [](auto &) {}, CellValue(12345678901234.0), false},
        {"with an icon", [](auto &) {}, CellValue(5.0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout([&](Sheet &sheet) {
            sheet.setValue(c.value.value_or(CellValue::text(longText)), 1, 1);
            setStyle(sheet, 1, 1, [&](zedaridev::CellStyle &style) {
                // Left is set first and the case's edit comes second, so alignment cases can
                // replace it. For the number it matters most: left alignment alone must not make a
                // number overflow.
                style.alignment.horizontal = Horizontal::left;
                c.style(style);
            });
            // The icon rule covers only A1, the cell under test.
            if (c.withIcon)
                sheet.conditionalFormatting.write().push_back(
                    *zedaridev::ConditionalFormatting::parse(
                        "A1",
                        {zedaridev::ConditionalFormattingRule::iconSetRule(
                            zedaridev::IconSet::threeIcons("3Arrows"), 1)},
                        false));
        });
        const ExcelScene scene = layout.ofRange("A1:F1");
        const ExcelSceneCell *cell = cellAt(scene, 1, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(cell->textOverflowRect);
        // Text must still be there; otherwise an empty cell would pass the check above for the
        // wrong reason.
        EXPECT_FALSE(cell->text.empty());
    }
}

// A tile must also draw text that starts outside it, or long text would be cut at tile borders.
// The engine therefore looks left of the tile for cells whose overflow reaches in.
TEST(ExcelLayoutEngineOverflow, SourcesLeftOfTheTile) {
    Layout near([](Sheet &sheet) { sheet.setValue(CellValue::text(longText), 5, 1); });
    const ExcelScene scene = near.ofRange("D3:F8");
    const ExcelSceneCell *source = cellAt(scene, 5, 1);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->textOverflowRect);
    // The rectangle starts at the source in A and ends at F, the tile's last column, so it is not
    // trimmed to the tile's left edge.
    EXPECT_EQ(*source->textOverflowRect, near.range("A5:F5"));
    // The source is the only cell: the empty cells of the tile and those between A and D add
    // nothing.
    EXPECT_EQ(scene.cells.size(), 1U);

    // C5 stops the text of A5 at column B, short of the tile at D. A5 is then left out, and C5
    // becomes the source for the row.
    Layout blocked([](Sheet &sheet) {
        sheet.setValue(CellValue::text(longText), 5, 1);
        sheet.setValue(CellValue::text(longText), 5, 3);
    });
    const ExcelScene blockedScene = blocked.ofRange("D3:F8");
    EXPECT_EQ(cellAt(blockedScene, 5, 1), nullptr);
    const ExcelSceneCell *nearer = cellAt(blockedScene, 5, 3);
    ASSERT_NE(nearer, nullptr);
    EXPECT_EQ(nearer->textOverflowRect, blocked.range("C5:F5"));

    // The tile starts at column 66 (BN): a source 63 columns to its left is found, one 65
    // columns to its left is not.
    for (const auto &[column, found] : {std::pair{3, true}, std::pair{1, false}}) {
        SCOPED_TRACE(column);
        Layout far([&](Sheet &sheet) {
            // Even 82 characters come nowhere near 63 columns of 48 points, 3,024 points in all.
            // Being found thus depends on how far left the search goes and on the free run, not on
            // the measured text.
            sheet.setValue(CellValue::text(longText + longText), 2, column);
            // Layout asks for 30 columns only, so without this value BN would lie outside the
            // geometry and its range would give the zero rectangle. Row 10 keeps the value out of
            // row 2 and below the tile.
            sheet.setValue(CellValue(1.0), 10, 80); // widens the sheet past the tile
        });
        const ExcelScene farScene = far.ofRange("BN1:BO3");
        EXPECT_EQ(cellAt(farScene, 2, column) != nullptr, found);
    }
}

// Checks text and font colour together, since both follow from the one section of the number
// format that is chosen.
TEST(ExcelLayoutEngineCells, DrawsTheSectionAFormatChoosesInItsColour) {
    // Before, 5 under the conditioned code was drawn "5" in red (the first section, whose
    // condition failed), -3 "-3"; 12.5 under [Red]@ was a red "@" and the date past the
    // calendar showed its code's letters. Later still, a text was drawn uncoloured under its
    // section's colour, and a date a file stores past 9999-12-31 as a date ("1/1/10000").
    constexpr std::string_view conditioned = "[>=100][Red]0;[<0][Blue]0;0.00";
    struct Case {
        CellValue value;
        std::string_view format;
        std::string_view text;
        excelmodel::ExcelColor color;
    };
    // Under the conditioned code 500 meets >=100 and is red, -3 meets <0 and is a blue "3" with no
    // minus sign of its own, and 5 meets neither and takes the last section, "5.00". A number
    // under a lone text section falls back to its general form without the section's colour. Dates
    // beyond the calendar fill with number signs; 2958466 is the serial number one day after
    // 9999-12-31.
    const Case cases[] = {
        {CellValue(500.0), conditioned, "500", excelmodel::ExcelColor::fromHex("FF0000")},
        {CellValue(5.0), conditioned, "5.00", excelmodel::ExcelColor::black()},
        {CellValue(-3.0), conditioned, "3", excelmodel::ExcelColor::fromHex("0000FF")},
        {CellValue(12.5), "[Red]@", "12.5", excelmodel::ExcelColor::black()},
        {CellValue("xyz"), "\"<\"@\">\"", "<xyz>", excelmodel::ExcelColor::black()},
        {CellValue(1e15), "yyyy-mm-dd", "###########", excelmodel::ExcelColor::black()},
        {CellValue("t"), "[Magenta]@", "t", excelmodel::ExcelColor::fromHex("FF00FF")},
        {CellValue("t"), "[Red]@\" x\"", "t x", excelmodel::ExcelColor::fromHex("FF0000")},
        {CellValue("t"), "0;0;0;[Red]@", "t", excelmodel::ExcelColor::fromHex("FF0000")},
        {CellValue(2958466.0), "m/d/yyyy", "###########", excelmodel::ExcelColor::black()},
        {CellValue::date({zedaridev::CivilDate::fromFields(10000, 1, 1), {}}), "m/d/yyyy",
         "###########", excelmodel::ExcelColor::black()},
    };
    Layout layout([&](Sheet &sheet) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // Case i sits in row i + 1 of column A; the checking loop below counts the same way.
            const auto row = static_cast<std::int64_t>(i) + 1;
            sheet.setValue(cases[i].value, row, 1);
            setStyle(sheet, row, 1,
                     [&](auto &style) { style.numberFormat = std::string(cases[i].format); });
        }
    });
    // The range ends at row 11 because there are 11 cases. A new case needs a longer range, or its
    // cell is not in the scene and the null check fails.
    const ExcelScene scene = layout.ofRange("A1:A11");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].format);
        const ExcelSceneCell *cell = cellAt(scene, static_cast<std::int64_t>(i) + 1, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text, cases[i].text);
        EXPECT_EQ(cell->style.font.color, cases[i].color);
    }
}

// One sheet holds many small cases, and the later cells refer to the earlier ones: A5 is -5 and A6
// is 5, which feed the arrays in C and D, and the zero in A3 feeds E1. Changing those values
// changes the expected table below.
TEST(ExcelLayoutEngineCells, TextFollowsValueFormatAndSheetSettings) {
    Layout layout([](Sheet &sheet) {
        sheet.view.showsZeros = false;
        sheet.setValue(CellValue("one\ntwo"), 1, 1);
        sheet.setValue(CellValue::formula("2+3", zedaridev::SheetFormat::xlsx), 2, 1);
        sheet.setValue(CellValue(0.0), 3, 1);
        // Negative zero must be hidden like zero. Its fill shows that hiding removes the text and
        // not the cell's look.
        sheet.setValue(CellValue(-0.0), 4, 1);
        setStyle(sheet, 4, 1, [](auto &style) {
            style.fill = zedaridev::Fill::solid(zedaridev::Color::rgb("FFFF0000"));
        });
        for (const std::int64_t row : {5, 6}) {
            sheet.setValue(CellValue(row == 5 ? -5.0 : 5.0), row, 1);
            // The minus sign in the second section is literal text, so -5 reads "-5" in red while
            // 5 takes the first section and stays black.
            setStyle(sheet, row, 1, [](auto &style) { style.numberFormat = "0;[Red]-0"; });
        }
        // A file's legacy array over C1:C2 (0 stored after its anchor), a dynamic array typed
        // in D1, a file's formula whose result is 0 and one with a future function's prefix.
        sheet.setValue(
            CellValue::formula("A5:A6*2", zedaridev::SheetFormat::xlsx, CellValue(-10.0)), 1, 3);
        // The stored 0 differs from A6*2 = 10, so the value shown in C2 tells whether it was
        // recalculated as part of the array.
        sheet.setValue(CellValue(0.0), 2, 3);
        // Ties the anchor C1 to the range C1:C2. D1 gets no such entry, so its second value
        // reaches D2 by spilling, and its formula is shown without braces.
        sheet.primaryTableForWriting().setArrayFormulas({{{1, 3}, CellRange(1, 3, 2, 3)}});
        sheet.setValue(CellValue::formula("A5:A6*3", zedaridev::SheetFormat::xlsx), 1, 4);
        sheet.setValue(CellValue::formula("A3", zedaridev::SheetFormat::xlsx, CellValue(0.0)), 1,
                       5);
        sheet.setValue(CellValue::formula("_xlfn.CONCAT(\"a\",\"b\")", zedaridev::SheetFormat::xlsx,
                                          CellValue("ab")),
                       2, 5);
    });
    const ExcelScene scene = layout.ofRange("A1:A6");
    // Returns a copy, and a blank cell when none is found. ASSERT_NE cannot be used in a lambda
    // that returns a value, so the failure is recorded and the test goes on without a null
    // dereference.
    const auto at = [&](std::int64_t row) {
        const ExcelSceneCell *cell = cellAt(scene, row, 1);
        EXPECT_NE(cell, nullptr) << "row " << row;
        return cell != nullptr ? *cell : ExcelSceneCell{};
    };
    // The line break in the value turns wrapping on; no style was set on A1.
    EXPECT_TRUE(at(1).style.wrapsText);
    EXPECT_EQ(at(2).text, "5");
    EXPECT_TRUE(at(2).isNumeric);
    // The calculated number is what the general alignment sees.
    EXPECT_EQ(at(2).style.horizontal, excelmodel::ExcelHorizontalAlignment::right);
    EXPECT_EQ(at(3).text, "");
    EXPECT_EQ(at(4).text, "");
    ASSERT_NE(at(4).style.fill.asSolid(), nullptr);
    EXPECT_EQ(at(4).style.fill.asSolid()->color, excelmodel::ExcelColor::fromHex("FF0000"));
    EXPECT_EQ(at(5).text, "-5");
    EXPECT_EQ(at(5).style.font.color, excelmodel::ExcelColor::fromHex("FF0000"));
    EXPECT_EQ(at(6).style.font.color, excelmodel::ExcelColor::black());

    // B2 is empty, so the formula text has somewhere to run. Shown as a formula, A2 is text: it is
    // no longer numeric and overflows like any left-aligned text.
    const ExcelScene formulas = layout.ofRange("A2:C2", /*showFormulas=*/true);
    const ExcelSceneCell *formula = cellAt(formulas, 2, 1);
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->text, "=2+3");
    EXPECT_FALSE(formula->isNumeric);
    EXPECT_TRUE(formula->textOverflowRect);

    // Every cell whose value comes from a formula shows it as the formula bar does: an array's
    // in each of its cells, as typed. Before, C2 showed the 0 the file stores after the anchor,
    // D2 its value, E1 nothing (its result 0 was hidden as a zero) and E2 the prefix.
    struct Case {
        const char *cell;
        const char *value;
        const char *formula;
    };
    // The values follow from A5 and A6: -5*2 = -10 and 5*2 = 10 in C, -5*3 = -15 and 5*3 = 15 in
    // D. A3 is a plain zero without a formula, so it stays hidden in both views.
    const Case cases[] = {
        {"C1", "-10", "{=A5:A6*2}"},
        {"C2", "10", "{=A5:A6*2}"},
        {"D1", "-15", "=A5:A6*3"},
        {"D2", "15", "=A5:A6*3"},
        {"E1", "", "=A3"},
        {"E2", "ab", "=CONCAT(\"a\",\"b\")"},
        {"A3", "", ""},
    };
    const ExcelScene values = layout.ofRange("A1:E3");
    const ExcelScene shown = layout.ofRange("A1:E3", /*showFormulas=*/true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        const zedaridev::CellRef cell = *zedaridev::CellRef::parse(c.cell);
        const ExcelSceneCell *value = cellAt(values, cell.row, cell.column);
        const ExcelSceneCell *formula = cellAt(shown, cell.row, cell.column);
        // The cells with empty text, E1 and A3, must be in the scene too; hiding a zero does not
        // drop its cell.
        ASSERT_TRUE(value != nullptr && formula != nullptr);
        EXPECT_EQ(value->text, c.value);
        EXPECT_EQ(formula->text, c.formula);
        // The first character of an empty string is the terminator, so the A3 row is exempt: it
        // has no formula and may stay numeric.
        EXPECT_FALSE(formula->isNumeric && *c.formula != 0);
    }
}

// None of these cells has a value. A note or a fill is enough to keep a cell in the scene, while a
// comment thread alone is not.
TEST(ExcelLayoutEngineCells, EmptyCellsAreKeptOnlyForSomethingToShow) {
    Layout layout([](Sheet &sheet) {
        sheet.modifyPrimaryTable([](zedaridev::Table &table) {
            table.modifyCell(1, 1, [](zedaridev::Cell &cell) {
                cell.setNote(zedaridev::CellNote("note", "me"));
            });
            table.modifyCell(2, 1, [](zedaridev::Cell &cell) {
                cell.setThread(zedaridev::CommentThread("thread", "me", std::nullopt));
            });
        });
        // The style belongs to the row and no cell is stored in it, so the scene has to make cells
        // for A3 and B3 from the row's style.
        sheet.updateRowDimension(3, [](zedaridev::RowDimension &dimension) {
            zedaridev::CellStyle filled;
            filled.fill = zedaridev::Fill::solid(zedaridev::Color::rgb("FF00FF00"));
            dimension.style = filled;
        });
    });
    const ExcelScene scene = layout.ofRange("A1:B4");
    const ExcelSceneCell *note = cellAt(scene, 1, 1);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->hasNote);
    EXPECT_EQ(note->text, "");
    EXPECT_EQ(cellAt(scene, 2, 1), nullptr);
    EXPECT_NE(cellAt(scene, 3, 1), nullptr);
    EXPECT_NE(cellAt(scene, 3, 2), nullptr);
    // The three are A1, A3 and B3. The count also rules out entries for column B of the other rows
    // and for the plain row 4.
    EXPECT_EQ(scene.cells.size(), 3U);
}

// Each unsupported feature on the sheet gives one line, in alphabetical order whatever order the
// features were set in: right-to-left is set first here and comes out last.
TEST(ExcelLayoutEngineNotes, ListedOnceAndSorted) {
    Layout layout([](Sheet &sheet) {
        sheet.setValue(CellValue(1.0), 1, 1);
        sheet.setValue(CellValue(2.0), 2, 1);
        sheet.view.rightToLeft = true;
        sheet.hasUnmodelledConditionalFormats = true;
        sheet.addSparkline(zedaridev::SparklineGroup::Kind::line(), "A1:A2", {1, 3});
        auto rule = zedaridev::ConditionalFormattingRule::average(true, {}, 1);
        // The rule is built as an average rule and then changed to a time period, the kind that
        // produces the relative-date line. It covers two cells but must be reported once.
        rule.kind = zedaridev::ConditionalFormattingRule::Kind::timePeriod;
        sheet.conditionalFormatting.write().push_back(
            *zedaridev::ConditionalFormatting::parse("A1:A2", {rule}, false));
    });
    EXPECT_EQ(layout.ofRange("A1:B2").diagnostics,
              (std::vector<std::string>{
                  "Relative-date conditional formatting is preserved but not rendered.",
                  "Some conditional formatting is preserved but not rendered.",
                  "Sparklines are preserved but not rendered.",
                  "This sheet requests right-to-left layout; the grid is displayed "
                  "left-to-right."}));
}

// The colour scale and the top rule depend on all 300 values, not just those in the tile. The
// scale runs from 0 to 36, the remainders of 37, so a tile computed from its own rows alone would
// be coloured differently.
TEST(ExcelLayoutEngineMemo, SharedWorkGivesTheSameScenes) {
    Layout layout([](Sheet &sheet) {
        for (std::int64_t row = 1; row <= 300; ++row)
            sheet.setValue(CellValue(static_cast<double>(row % 37)), row, 1);
        sheet.conditionalFormatting.write().push_back(*zedaridev::ConditionalFormatting::parse(
            "A1:A300",
            {zedaridev::ConditionalFormattingRule::colorScaleRule(
                 {zedaridev::ConditionalValue::min(), zedaridev::ConditionalValue::max()},
                 {zedaridev::Color::rgb("FFFFFFFF"), zedaridev::Color::rgb("FF0000FF")}, 2),
             zedaridev::ConditionalFormattingRule::top10(5, {}, false, true, 1)},
            false));
    });
    // Lives across the loop so that later ranges find what earlier ones stored. The sheet does not
    // change in between, which sharing requires.
    excellayout::ExcelLayoutMemo memo;
    // A1:B40 comes up twice: first with an empty memo, then after another range has used it.
    for (const std::string_view range : {"A1:B40", "A100:B140", "A1:B40", "A250:C300"}) {
        SCOPED_TRACE(range);
        const ExcelScene fresh = layout.ofRange(range);
        const ExcelScene shared = layout.of(layout.range(range), false, &memo);
        // Equal counts come first because the loop below uses one index for both scenes.
        ASSERT_EQ(fresh.cells.size(), shared.cells.size());
        // Two empty scenes would agree without comparing anything.
        ASSERT_FALSE(fresh.cells.empty());
        for (std::size_t i = 0; i < fresh.cells.size(); ++i) {
            const auto *freshFill = fresh.cells[i].style.fill.asSolid();
            const auto *sharedFill = shared.cells[i].style.fill.asSolid();
            // The pointers are null for a fill that is not solid, so this guards the reads below
            // and also proves that the colour scale reached each cell.
            ASSERT_TRUE(freshFill != nullptr && sharedFill != nullptr);
            EXPECT_EQ(freshFill->color, sharedFill->color);
            EXPECT_EQ(fresh.cells[i].text, shared.cells[i].text);
        }
    }
}

} // namespace
