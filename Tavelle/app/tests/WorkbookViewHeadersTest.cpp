#include "DovevADAZ/tests/reader/FrozenPaneCases.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/AxisGroupBar.h"
#include "Tavelle/app/GridCanvasView.h"
#include "Tavelle/app/GridScrollerView.h"
#include "Tavelle/app/HeaderOverlayView.h"
#include "Tavelle/app/HeaderStripView.h"
#include "Tavelle/app/WorkbookView.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/SheetSizes.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using tavelle::HeaderOverlayView;
using tavelle::HeaderStripView;
using zedaridev::CellRange;
using zedaridev::CellRef;

/// A shown window in editing mode over one sheet, its strips and overlay at hand.
struct HeadersWindow {
    QTemporaryDir directory;
    tavelle::Preferences preferences{std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)};
    tavelle::WorkbookFile file;
    std::unique_ptr<tavelle::WorkbookView> view;

    explicit HeadersWindow(zedaridev::Sheet sheet, bool editMode = true)
        : HeadersWindow(tavelle::WorkbookFile(excelengine::ExcelDocument::initFromWorkbook(
                                                  zedaridev::Workbook({std::move(sheet)})),
                                              std::nullopt, false),
                        editMode) {}
    HeadersWindow(tavelle::WorkbookFile opened, bool editMode)
        : file(std::move(opened)) {
        tavelle::setAlertRecorder([](const std::string &) {});
        view = std::make_unique<tavelle::WorkbookView>(tavelle::WorkbookBinding::to(file), editMode,
                                                       std::nullopt, preferences);
        view->resize(1000, 700);
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        settle();
    }
    ~HeadersWindow() {
        view.reset();
        tavelle::setAlertRecorder({});
    }
    static void settle() {
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    }
    HeaderStripView &strip(bool columns) const {
        return *view->findChild<HeaderStripView *>(columns ? QStringLiteral("column-headers")
                                                           : QStringLiteral("row-headers"));
    }
    HeaderOverlayView &overlay() const {
        return *view->findChild<HeaderOverlayView *>(QStringLiteral("header-overlay"));
    }
    const zedaridev::Sheet &stored() const { return file.document.workbook().sheets[0]; }
    /// Pixels a point takes at zoom 1 on the screen the window is on.
    double scale() const { return view->state().viewportState().pointScale().peek(); }
    /// The header strips' width and height: 52 and 32 points on whole pixels.
    double headerWidth() const { return std::round(52 * scale()); }
    double headerHeight() const { return std::round(32 * scale()); }
    /// The right edge of a column in the column strip, at zoom 1 and scroll position 0.
    double edge(std::int64_t column) const {
        return headerWidth()
               + scale()
                     * strip(true)
                           .model()
                           ->geometry.columnOffsets()[static_cast<std::size_t>(column)];
    }
    void mouse(QWidget &target, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, target.mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
        QApplication::sendEvent(&target, &event);
        settle();
    }
};

TEST(WorkbookViewHeaders, FrozenRowsAreOverlayHeadersTheStripIgnores) {
    zedaridev::Sheet sheet("Sheet1");
    sheet.setFreezePanes(CellRef(4, 1));
    HeadersWindow window(sheet);
    HeaderOverlayView &overlay = window.overlay();
    EXPECT_TRUE(overlay.columnHeaders().empty());
    ASSERT_EQ(overlay.rowHeaders().size(), 3u);
    const double frozen = window.scale() * window.strip(false).model()->geometry.rowOffsets()[3];
    const double top = window.headerHeight();
    EXPECT_EQ(window.strip(false).model()->leading, top + frozen);
    EXPECT_EQ(window.strip(true).model()->leading, window.headerWidth());
    EXPECT_EQ(overlay.rowHeaders()[2]->geometry().bottom() + 1, std::lround(top + frozen));

    // A press under the overlay reaches no row; one below it selects the row there.
    window.mouse(window.strip(false), QEvent::MouseButtonPress, {20, top + 5}, Qt::LeftButton);
    window.mouse(window.strip(false), QEvent::MouseButtonRelease, {20, top + 5}, {});
    EXPECT_FALSE(window.view->state().sheetSelection().axisSelection().get());
    window.mouse(window.strip(false), QEvent::MouseButtonPress, {20, top + frozen + 2},
                 Qt::LeftButton);
    window.mouse(window.strip(false), QEvent::MouseButtonRelease, {20, top + frozen + 2}, {});
    EXPECT_EQ(window.view->state().sheetSelection().selection(),
              CellRange(4, 1, 4, CellRef::columnLimit));
    // The overlay's row 2 selects its row too, and shows it selected after the update.
    QTest::mouseClick(&overlay.rowHeaders()[1]->control(), Qt::LeftButton);
    window.settle();
    EXPECT_EQ(window.view->state().sheetSelection().selection(),
              CellRange(2, 1, 2, CellRef::columnLimit));
    EXPECT_TRUE(window.overlay().rowHeaders()[1]->control().selected());
}

// A sheet of 300 numbered rows whose first row is frozen, saved while scrolled to row 58, as
// spreadsheet programs write it: the pane's split says one row, its top-left cell A58. Before,
// the window froze rows 1 to 57, which filled it, and Go to moved the selection but not the grid.
TEST(WorkbookViewHeaders, SheetSavedScrolledBelowItsFrozenRowScrolls) {
    std::string rows;
    for (int row = 1; row <= 300; ++row) {
        const std::string number = std::to_string(row);
        rows +=
            "<row r=\"" + number + "\"><c r=\"A" + number + "\"><v>" + number + "</v></c></row>";
    }
    excelengine::testsupport::Parts parts = excelengine::testsupport::workbookParts({rows});
    parts[excelengine::testsupport::sheetPath] = dovevadaz::testsupport::worksheetXML(
        dovevadaz::testsupport::sheetViewsWithPane(
            R"(<pane ySplit="1" topLeftCell="A58" activePane="bottomLeft" state="frozen"/>)")
        + "<sheetData>" + rows + "</sheetData>");
    HeadersWindow window(tavelle::WorkbookFile::read(excelengine::testsupport::packed(parts),
                                                     "Scrolled.xlsx",
                                                     tavelle::WorkbookContentType::xlsx),
                         /*editMode=*/false);
    EXPECT_EQ(window.stored().freezePanes(), CellRef(2, 1));

    window.view->openSheet(tavelle::ModalSheet::goTo);
    window.settle();
    QDialog *goTo = window.view->sheetDialog(tavelle::ModalSheet::goTo);
    ASSERT_NE(goTo, nullptr);
    auto *field = goTo->findChild<QLineEdit *>(QStringLiteral("go-to-text"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("A200"));
    QTest::keyClick(field, Qt::Key_Return);
    window.settle();
    EXPECT_EQ(window.view->state().sheetSelection().focus().get(), CellRef(200, 1));

    // Row 200's header lies in the scrolling part of the row strip, below the frozen row.
    const HeaderStripView &strip = window.strip(false);
    const QRectF row200 = tavelle::headerRect(*strip.model(), strip.offset(), 200);
    EXPECT_GE(row200.top(), strip.model()->leading);
    EXPECT_LE(row200.bottom(), strip.height());
    // Row 1 alone stays frozen, on screen just under the column headers.
    const auto &frozen = window.overlay().rowHeaders();
    ASSERT_EQ(frozen.size(), 1u);
    EXPECT_EQ(frozen[0]->index(), 1);
    EXPECT_TRUE(frozen[0]->isVisible());
    EXPECT_EQ(frozen[0]->geometry().top(), std::lround(window.headerHeight()));
}

TEST(WorkbookViewHeaders, HeaderMenuOpensInsteadOfTheGridsAndTheCornerSelectsTheUsedRange) {
    zedaridev::Sheet sheet("Sheet1");
    sheet.setValue(zedaridev::CellValue::number(zedaridev::Decimal(5)), 20, 4);
    HeadersWindow window(sheet);
    HeaderStripView &columns = window.strip(true);
    const QPoint onC(static_cast<int>(window.edge(2)) + 10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, onC, columns.mapToGlobal(onC));
    QApplication::sendEvent(&columns, &event);
    window.settle();
    ASSERT_TRUE(columns.contextMenu());
    EXPECT_EQ(columns.contextMenu()->actions().size(), 12);
    EXPECT_FALSE(window.view->gridContextMenu());
    EXPECT_EQ(window.view->state().sheetSelection().selection(),
              CellRange(1, 3, CellRef::rowLimit, 3));
    columns.contextMenu()->close();

    QTest::mouseClick(&window.overlay().cornerButton(), Qt::LeftButton);
    window.settle();
    EXPECT_EQ(window.view->state().sheetSelection().selection(), CellRange(1, 1, 20, 4));
}

TEST(WorkbookViewHeaders, DraggingAnEdgePreviewsThenWritesAndADoubleClickFits) {
    zedaridev::Sheet sheet("Sheet1");
    sheet.setValue(zedaridev::CellValue::text("a text much wider than one column"), 1, 2);
    HeadersWindow window(sheet);
    HeaderStripView &columns = window.strip(true);
    const double edge = window.edge(2) - 1;
    const double start = window.edge(2);
    window.mouse(columns, QEvent::MouseButtonPress, {edge, 10}, Qt::LeftButton);
    window.mouse(columns, QEvent::MouseMove, {edge + 30, 10}, Qt::LeftButton);
    // The preview lays the column out wider before anything is written.
    EXPECT_TRUE(window.view->viewState().layout().resizePreview());
    EXPECT_NEAR(window.edge(2), start + 30, 1);
    EXPECT_TRUE(window.stored().columnDimensions().empty());
    window.mouse(columns, QEvent::MouseButtonRelease, {edge + 30, 10}, {});
    EXPECT_FALSE(window.view->viewState().layout().resizePreview());
    const double dragged = *window.stored().columnDimensions().at(2).width;
    EXPECT_NEAR(tavelle::pointsForCharacters(dragged),
                (start - window.edge(1) + 30) / window.scale(), 1);

    QTest::mouseDClick(&columns, Qt::LeftButton, {},
                       QPoint(static_cast<int>(window.edge(2)) - 2, 10));
    window.settle();
    EXPECT_GT(*window.stored().columnDimensions().at(2).width, dragged);
}

/// The bounding box of the pixels of `image` inside `area` within 40 of `ink` in every channel,
/// or of those further than that from `ink` when `unlike`.
QRect inkBox(const QImage &image, const QRect &area, QColor ink, bool unlike = false) {
    QRect box;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1);
             ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool near = std::abs(c.red() - ink.red()) <= 40
                              && std::abs(c.green() - ink.green()) <= 40
                              && std::abs(c.blue() - ink.blue()) <= 40;
            if (near != unlike)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

TEST(WorkbookViewHeaders, ClicksLandWhereHeadersAndCellsAreDrawnAtEveryPointScale) {
    // At one pixel a point and at a 96-DPI screen's 4/3, the header margin, the labels and the
    // resize zone grow with the cells, and a press hits what is drawn under it.
    int labelHeight[2] = {0, 0};
    for (const int at : {0, 1}) {
        const double scale = at == 0 ? 1.0 : 4.0 / 3;
        SCOPED_TRACE(scale);
        HeadersWindow window(zedaridev::Sheet("Sheet1"));
        window.view->state().viewportState().setPointScale(scale);
        window.settle();
        ASSERT_EQ(window.scale(), scale);
        HeaderStripView &columns = window.strip(true);
        const QRectF c = tavelle::headerRect(*columns.model(), 0, 3);
        EXPECT_EQ(c.left(), window.edge(2));
        EXPECT_EQ(c.height(), std::round(32 * scale));

        // The label of column C: drawn inside its header, 12 points high; a press on it selects C.
        const QImage strip = columns.grab().toImage();
        const QRect inside = c.toAlignedRect().adjusted(2, 2, -2, -2);
        const QRect label = inkBox(strip, inside, strip.pixelColor(inside.topLeft()), true);
        ASSERT_FALSE(label.isEmpty());
        labelHeight[at] = label.height();
        window.mouse(columns, QEvent::MouseButtonPress, QRectF(label).center(), Qt::LeftButton);
        window.mouse(columns, QEvent::MouseButtonRelease, QRectF(label).center(), {});
        EXPECT_EQ(window.view->state().sheetSelection().selection(),
                  CellRange(1, 3, CellRef::rowLimit, 3));

        // The resize zone is the last 5 points before C's drawn right boundary.
        const struct {
            double before;
            Qt::CursorShape cursor;
        } zone[] = {{0.5, Qt::SplitHCursor}, {4.5, Qt::SplitHCursor}, {5.5, Qt::ArrowCursor}};
        for (const auto &z : zone) {
            SCOPED_TRACE(z.before);
            window.mouse(columns, QEvent::MouseMove, {c.right() - z.before * scale, 10}, {});
            EXPECT_EQ(columns.cursor().shape(), z.cursor);
        }

        // The selection box of D5 is drawn under the headers of D and 5; a click inside its
        // corner selects D5, one just outside it C4.
        select(window.view->state(), CellRef(5, 4), false);
        window.settle();
        QWidget &canvas = window.view->gridCanvas();
        const QRect box = inkBox(canvas.grab().toImage(), canvas.rect(),
                                 window.view->palette().color(QPalette::Highlight))
                              .translated(canvas.mapTo(window.view.get(), QPoint(0, 0)));
        ASSERT_FALSE(box.isEmpty());
        const QPointF d =
            columns.mapTo(window.view.get(), tavelle::headerRect(*columns.model(), 0, 4).topLeft());
        HeaderStripView &rows = window.strip(false);
        const QPointF five =
            rows.mapTo(window.view.get(), tavelle::headerRect(*rows.model(), 0, 5).topLeft());
        EXPECT_NEAR(box.left(), d.x(), 1);
        EXPECT_NEAR(box.top(), five.y(), 1);
        const auto click = [&](QPoint at) {
            QWidget *viewport = window.view->gridView().viewport();
            const QPoint local = viewport->mapFrom(window.view.get(), at);
            QWidget *target = viewport->childAt(local);
            target = target ? target : viewport;
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(viewport, local));
            window.settle();
            return window.view->state().sheetSelection().selection();
        };
        EXPECT_EQ(click(box.topLeft() + QPoint(-2, -2)), CellRange(CellRef(4, 3)));
        EXPECT_EQ(click(box.topLeft() + QPoint(2, 2)), CellRange(CellRef(5, 4)));
    }
    EXPECT_GE(labelHeight[1], labelHeight[0] + 2) << "the label grows with the point scale";
}

TEST(WorkbookViewHeaders, OutlineBarShowsBandsInEditingModeAndExpandsAHiddenOne) {
    zedaridev::Sheet sheet("Sheet1");
    std::map<std::int64_t, zedaridev::RowDimension> rows;
    for (const std::int64_t row : {2, 3, 4})
        rows[row].outlineLevel = 1;
    rows[3].hidden = true;
    sheet.setRowDimensions(rows);

    HeadersWindow viewing(sheet, false);
    EXPECT_FALSE(viewing.view->axisGroupBar()->isVisible());

    HeadersWindow window(sheet);
    tavelle::AxisGroupBar *bar = window.view->axisGroupBar();
    ASSERT_TRUE(bar->isVisible());
    const auto buttons = bar->buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Rows 2\u20134"));
    buttons[0]->click();
    window.settle();
    EXPECT_FALSE(window.stored().rowDimensions().at(3).hidden);
    // The band now collapses: the same range is hidden again.
    window.view->axisGroupBar()->buttons()[0]->click();
    window.settle();
    for (const std::int64_t row : {2, 3, 4})
        EXPECT_TRUE(window.stored().rowDimensions().at(row).hidden) << row;
    EXPECT_FALSE(window.stored().rowDimensions().contains(5)
                 && window.stored().rowDimensions().at(5).hidden);
}

} // namespace
