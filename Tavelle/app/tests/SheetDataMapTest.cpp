/*
 * Tests the panel that draws where a sheet's data lies and jumps to a cell when clicked. MapProbe
 * records the jumps of a panel over a small sheet; its model is built when the panel is first
 * shown, so the tests call show before they read captions, sizes or buttons. A jump reports one
 * cell and closes the panel. The window test builds the panel over a real editor state and checks
 * what a jump does to the selection, the flag focus and the panel's own switch.
 */
#include "Tavelle/app/SheetDataMap.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/app/tests/support/Appearance.h"
#include "Tavelle/app/tests/support/PanelGolden.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using zedaridev::CellRef;

// The value is just row plus column; the map tests depend on which cells are filled, not on what
// they hold.
zedaridev::Sheet mapSheet(std::initializer_list<CellRef> cells) {
    zedaridev::Sheet sheet("Regions");
    for (const CellRef &cell : cells)
        sheet.setValue(zedaridev::CellValue(cell.row + cell.column), cell.row, cell.column);
    return sheet;
}

/// A data map that records its jumps.
struct MapProbe {
    std::vector<CellRef> jumps;
    tavelle::SheetDataMap panel;

    // The panel's closure holds `this` and writes to `jumps`, so the vector is declared before the
    // panel and the probe must not be moved.
    MapProbe(zedaridev::Sheet sheet, CellRef selected)
        : panel(std::move(sheet), selected, [this](CellRef cell) { jumps.push_back(cell); }) {}

    // Looks for a button unless another type is given. It returns null when nothing matches, which
    // the tests use to show that a control is absent.
    template <typename T = QPushButton>
    T *find(const char *name) {
        return panel.findChild<T *>(QString::fromLatin1(name));
    }
};

TEST(SheetDataMap, EmptySheetShowsThePlaceholderOnly) {
    MapProbe probe(zedaridev::Sheet("Blank"), {1, 1});
    EXPECT_FALSE(probe.panel.model().has_value()) << "built when first shown";
    probe.panel.show();
    ASSERT_TRUE(probe.panel.model().has_value());
    EXPECT_NE(probe.find<QLabel>("empty-sheet"), nullptr);
    EXPECT_EQ(probe.find<QWidget>("sheet-data-map"), nullptr);
    EXPECT_EQ(probe.find("first-data-cell"), nullptr);
}

TEST(SheetDataMap, CaptionsAndButtonsJumpThenClose) {
    // The two outer cells fix the range B2:K40, K being column 11. E7 lies inside it and raises
    // only the count to 3.
    const struct {
        const char *button;
        CellRef expected;
    } cases[] = {{"first-data-cell", {2, 2}}, {"last-data-cell", {40, 11}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // A new panel for each button, because the jump closes it.
        MapProbe probe(mapSheet({{2, 2}, {40, 11}, {7, 5}}), {2, 2});
        probe.panel.show();
        ASSERT_NE(probe.find<QLabel>("data-map-range"), nullptr);
        EXPECT_EQ(probe.find<QLabel>("data-map-range")->text(), QStringLiteral("B2:K40"));
        EXPECT_EQ(probe.find<QLabel>("data-map-count")->text(),
                  QStringLiteral("3 populated cells"));
        EXPECT_EQ(probe.find<QLabel>("empty-sheet"), nullptr);
        QTest::mouseClick(probe.find(c.button), Qt::LeftButton);
        EXPECT_EQ(probe.jumps, std::vector<CellRef>{c.expected});
        EXPECT_FALSE(probe.panel.isVisible());
    }
}

TEST(SheetDataMap, TapsOnTheCanvasJumpToTheNearestData) {
    // Rows 1 to 80 and columns 1 to 40: one bucket per cell.
    MapProbe probe(mapSheet({{1, 1}, {80, 40}}), {1, 1});
    probe.panel.resize(480, 600);
    probe.panel.show();
    // Lets the layout settle, so the canvas has its final size before the click positions are
    // worked out from it.
    QApplication::processEvents();
    auto *canvas = probe.find<QWidget>("sheet-data-map");
    ASSERT_NE(canvas, nullptr);
    // The drawing sits in the middle of the canvas widget. Half its size from the centre reaches
    // its corner, and stepping back 2 pixels keeps the click inside the last bucket.
    const auto &size = probe.panel.model()->canvasSize;
    ASSERT_TRUE(size.has_value());
    // 40 columns share a width of 1.3 and 80 rows a height of 1, so a bucket is about 2.6 times as
    // wide as it is high.
    EXPECT_NEAR(size->width / size->height, 1.3, 0.02);
    // Near the bottom-right corner of the canvas: the last bucket.
    QTest::mouseClick(canvas, Qt::LeftButton, {},
                      QPoint(canvas->width() / 2 + int(size->width / 2) - 2,
                             canvas->height() / 2 + int(size->height / 2) - 2));
    EXPECT_EQ(probe.jumps, std::vector<CellRef>{CellRef(80, 40)});
    EXPECT_FALSE(probe.panel.isVisible());

    // The centre of this map is near row 40, column 20. J30 is about ten rows and ten columns
    // away, much closer than A1 or the far corner.
    MapProbe middle(mapSheet({{1, 1}, {80, 40}, {30, 10}}), {1, 1});
    middle.panel.show();
    QApplication::processEvents();
    auto *middleCanvas = middle.find<QWidget>("sheet-data-map");
    ASSERT_NE(middleCanvas, nullptr);
    // Just left of the centre: nearest to the block of J30.
    QTest::mouseClick(middleCanvas, Qt::LeftButton, {},
                      QPoint(middleCanvas->width() / 2 - 10, middleCanvas->height() / 2));
    EXPECT_EQ(middle.jumps, std::vector<CellRef>{CellRef(30, 10)});
}

TEST(SheetDataMap, DoneClosesWithoutAJump) {
    MapProbe probe(mapSheet({{5, 3}}), {5, 3});
    probe.panel.show();
    QTest::mouseClick(probe.find("done"), Qt::LeftButton);
    EXPECT_FALSE(probe.panel.isVisible());
    EXPECT_TRUE(probe.jumps.empty());
}

TEST(WindowSheetDataMap, JumpSelectsAndLeavesFlagFocusOnlyOutsideTheFlags) {
    const struct {
        const char *name;
        zedaridev::CellRef data;
        bool staysInFlagFocus;
    } cases[] = {
        {"inside the flagged row", {2, 4}, true},
        {"outside the flagged rows", {9, 4}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zedaridev::Sheet sheet("Data");
        sheet.setValue(zedaridev::CellValue(1), c.data.row, c.data.column);
        tavelle::WorkbookFile file{
            excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({sheet})),
            std::nullopt, false};
        tavelle::EditorState state;
        // Flags are kept by sheet name and row number; only row 2 is flagged, so D2 is inside the
        // flag focus and D9 is outside.
        state.display().setRowFlags({{"Data", {2}}});
        state.display().setFocusFlags(true);
        // Set by hand as it would be while the map is open, so that closing the map has a switch
        // to turn off.
        state.panels().setShowDataMap(true);
        const auto map = tavelle::windowSheetDataMap(state, tavelle::WorkbookBinding::to(file));
        ASSERT_NE(map, nullptr);
        map->show();
        auto *first = map->findChild<QPushButton *>(QStringLiteral("first-data-cell"));
        ASSERT_NE(first, nullptr);
        QTest::mouseClick(first, Qt::LeftButton);
        // The jump selects the cell in both cases; only a cell the flag focus would hide also ends
        // that focus.
        EXPECT_EQ(state.sheetSelection().focus().peek(), c.data);
        EXPECT_EQ(state.display().focusFlags().peek(), c.staysInFlagFocus);
        EXPECT_FALSE(state.panels().showDataMap().peek()) << "closing the map turns its switch off";
    }
}

TEST(SheetDataMap, MatchesItsGoldens) {
    // Kept until the end of the test, so it covers both the light and the dark picture.
    const tavelle::paneltest::GoldenFontScope fonts;
    zedaridev::Sheet sheet("Regions");
    // A dense block, a sparse diagonal and a lone far cell.
    for (std::int64_t row = 1; row <= 30; ++row)
        for (std::int64_t column = 1; column <= 6; ++column)
            sheet.setValue(zedaridev::CellValue(row), row, column);
    // The integer division puts two steps in a column: steps 2 and 3 both land in column 9. The
    // diagonal runs from row 3, column 8 to row 180, column 38.
    for (std::int64_t step = 1; step <= 60; ++step)
        sheet.setValue(zedaridev::CellValue(step), step * 3, step / 2 + 8);
    // Lies beyond the diagonal's end, so this one cell stretches the mapped range to row 200,
    // column 40.
    sheet.setValue(zedaridev::CellValue(1), 200, 40);
    for (const bool dark : {false, true}) {
        MapProbe probe(sheet, {20, 3});
        tavelle::paneltest::useAppearance(probe.panel, dark);
        tavelle::paneltest::showForGolden(probe.panel, 420, 560);
        tavelle::paneltest::expectPanelGolden(probe.panel, dark ? "data-map-dark" : "data-map");
    }
}

} // namespace
