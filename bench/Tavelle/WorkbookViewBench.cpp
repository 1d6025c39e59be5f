#include "Tavelle/app/CellTextInput.h"
#include "Tavelle/app/GridCanvasView.h"
#include "Tavelle/app/GridScrollerView.h"
#include "Tavelle/app/WorkbookView.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/ExcelEngine/BenchmarkWorkbook.h"
#include "bench/support/OffscreenApplication.h"

namespace {

void pressKey(QWidget *target, int key, const QString &text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

/// Types `number` into the cell and presses Return, as the keyboard would: each key goes where
/// the keyboard focus is, and the event loop turns between keys (the cell editor takes the
/// keyboard on such a turn and replays what reached the grid before).
void typeAndCommit(QWidget *grid, const std::string &number) {
    const auto focused = [grid] {
        return QApplication::focusWidget() ? QApplication::focusWidget() : grid;
    };
    for (const char digit : number) {
        pressKey(focused(), Qt::Key_0 + (digit - '0'), QString(QChar(digit)));
        QApplication::processEvents();
    }
    pressKey(focused(), Qt::Key_Return);
}

/// A shown 1280 × 820 window in editing mode over the million-cell workbook.
struct MillionCellWindow {
    QTemporaryDir directory;
    tavelle::Preferences preferences{std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)};
    tavelle::WorkbookFile file =
        tavelle::WorkbookFile::read(excelengine::benchsupport::workbookPackage(), "cells.xlsx",
                                    tavelle::WorkbookContentType::xlsx);
    tavelle::WorkbookView view{tavelle::WorkbookBinding::to(file), true, "cells", preferences};

    MillionCellWindow() {
        view.resize(1280, 820);
        view.show();
        QApplication::processEvents();
    }
};

// From the keys of a number to the repainted window over the million-cell workbook: the digits
// begin and fill the in-cell editor, Return commits them as one edit and moves down, the view's
// update runs, and the grid paints. Putting the focus back on the cell is not timed.
void BM_TypeToPaint1M(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    MillionCellWindow window;
    tavelle::WorkbookView &view = window.view;
    tavelle::WorkbookFile &file = window.file;
    QWidget *grid = view.gridKeys();
    QWidget *viewport = view.gridView().viewport();
    const auto settle = [&] {
        QApplication::processEvents();
        QApplication::processEvents();
    };
    pressKey(grid, Qt::Key_Down);
    pressKey(grid, Qt::Key_Down);
    pressKey(grid, Qt::Key_Right);
    // The first edit of a document parses its worksheet part once; the window has paid that by
    // the time its user types the next number.
    typeAndCommit(grid, "0");
    settle();

    std::int64_t number = 100;
    for (auto _ : state) {
        state.PauseTiming();
        pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Up);
        settle();
        ++number;
        state.ResumeTiming();
        typeAndCommit(grid, std::to_string(number));
        // The view's update, then the paint it asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        viewport->repaint();
    }
    const auto value = file.document.workbook().sheets[0].value(3, 2);
    if (!value || value->editText() != std::to_string(number))
        state.SkipWithError("the typed number is not in the cell");
}
BENCHMARK(BM_TypeToPaint1M)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Types a first character into the focused cell and gives the cell editor it opened, or skips
/// the benchmark when none took the keyboard.
tavelle::CellTextEditor *startTyping(MillionCellWindow &window, benchmark::State &state, int key,
                                     const char *text) {
    pressKey(window.view.gridKeys(), key, QString::fromLatin1(text));
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    tavelle::CellTextEditor *editor = window.view.cellEditor();
    if (!editor || !editor->focused()) {
        state.SkipWithError("typing did not open the cell editor");
        return nullptr;
    }
    return editor;
}

// From one character typed into a running edit of a cell of the million-cell workbook to the
// repaint that shows it: the editor's key handling, the draft and runs written into the editor
// state and the pending edit, the window's update (which brings the editor in step) and the
// editor's paint.
void BM_KeystrokeToGlyph(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    MillionCellWindow window;
    tavelle::CellTextEditor *editor = startTyping(window, state, Qt::Key_A, "a");
    if (!editor)
        return;

    std::int64_t typed = 0;
    for (auto _ : state) {
        pressKey(editor, Qt::Key_X, QStringLiteral("x"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        editor->viewport()->repaint();
        ++typed;
    }
    if (window.view.state().cellDraft().draft().peek()
        != "a" + std::string(static_cast<std::size_t>(typed), 'x'))
        state.SkipWithError("the typed characters are not in the draft");
}
BENCHMARK(BM_KeystrokeToGlyph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

// From an arrow key at the grid of the million-cell workbook to the repainted selection: the
// key's decision, the focus moved, the window's update and the grid's paint. Down and Up take
// turns, so the focus stays in view. Target: at most 16 ms on the main thread, so the selection
// moves in the frame after the key.
void BM_ArrowKeyMove(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    MillionCellWindow window;
    QWidget *grid = window.view.gridKeys();
    QWidget *viewport = window.view.gridView().viewport();
    QApplication::processEvents();
    std::int64_t moves = 0;
    for (auto _ : state) {
        pressKey(grid, moves % 2 == 0 ? Qt::Key_Down : Qt::Key_Up);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        viewport->repaint();
        ++moves;
    }
    const zedaridev::CellRef expected(moves % 2 == 0 ? 1 : 2, 1);
    if (window.view.state().sheetSelection().focus().peek() != expected)
        state.SkipWithError("the arrow keys did not move the focus");
}
BENCHMARK(BM_ArrowKeyMove)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same keystroke while the draft is a formula of 30 references: every update tokenizes the
// draft again, and the canvas repaints the 30 boxes.
void BM_KeystrokeToGlyph30References(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    MillionCellWindow window;
    tavelle::CellTextEditor *editor = startTyping(window, state, Qt::Key_Equal, "=");
    if (!editor)
        return;
    std::string formula;
    for (int reference = 0; reference < 30; ++reference)
        formula += (reference ? "+" : "")
                   + zedaridev::CellRef(reference + 2, reference % 8 + 2).description();
    for (const char character : formula)
        pressKey(editor, 0, QString(QChar(character)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    tavelle::GridCanvasView &canvas = window.view.gridCanvas();
    if (canvas.model().overlays.references.size() != 30) {
        state.SkipWithError("the draft's references are not boxed");
        return;
    }

    for (auto _ : state) {
        pressKey(editor, Qt::Key_Space, QStringLiteral(" "));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        editor->viewport()->repaint();
        canvas.repaint();
    }
    if (canvas.model().overlays.references.size() != 30)
        state.SkipWithError("the boxes were lost while typing");
}
BENCHMARK(BM_KeystrokeToGlyph30References)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(300);

// From a click on a cell of the million-cell workbook to the repainted grid showing the new
// selection: the canvas's press and release, the pointer's selection, the window's update and
// the paint of the visible grid (its tiles are already painted; the overlay moves).
void BM_SelectionClick(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    MillionCellWindow window;
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    tavelle::GridCanvasView &canvas = window.view.gridCanvas();
    QWidget *viewport = window.view.gridView().viewport();
    const zedaridev::CellRef cells[] = {zedaridev::CellRef(5, 3), zedaridev::CellRef(9, 6)};
    const auto click = [&](zedaridev::CellRef cell) {
        const QPointF point =
            canvas.mapFrom(viewport, QPointF(window.view.cellArea(cell).center()));
        QMouseEvent press(QEvent::MouseButtonPress, point, canvas.mapToGlobal(point),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, canvas.mapToGlobal(point),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &release);
    };

    std::size_t clicks = 0;
    for (auto _ : state) {
        // Two cells in turn: no click is the second on its cell.
        click(cells[clicks++ % 2]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        viewport->repaint();
    }
    if (window.view.state().sheetSelection().focus().peek() != cells[(clicks - 1) % 2]
        || window.view.state().cellDraft().editing().peek())
        state.SkipWithError("the clicks did not select their cells");
}
BENCHMARK(BM_SelectionClick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

} // namespace
