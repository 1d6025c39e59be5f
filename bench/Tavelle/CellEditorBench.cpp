#include "Tavelle/app/CellTextInput.h"
#include "Tavelle/app/WorkbookView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/ExcelEngine/BenchmarkWorkbook.h"
#include "bench/support/OffscreenApplication.h"

namespace {

void sendKey(QWidget *target, int key, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// From one character typed into a running edit of a cell of the million-cell workbook to the
// repaint that shows it: the editor's key handling, the draft and runs written into the editor
// state and the pending edit, the window's update (which brings the editor in step) and the
// editor's paint.
void BM_KeystrokeToGlyph(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    QTemporaryDir directory;
    tavelle::Preferences preferences(std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat));
    tavelle::WorkbookFile file =
        tavelle::WorkbookFile::read(excelengine::benchsupport::workbookPackage(), "cells.xlsx",
                                    tavelle::WorkbookContentType::xlsx);
    tavelle::WorkbookView view(tavelle::WorkbookBinding::to(file), true, "cells", preferences);
    view.resize(1280, 820);
    view.show();
    QApplication::processEvents();
    sendKey(view.gridKeys(), Qt::Key_A, QStringLiteral("a"));
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    tavelle::CellTextEditor *editor = view.cellEditor();
    if (!editor || !editor->focused()) {
        state.SkipWithError("typing did not open the cell editor");
        return;
    }

    std::int64_t typed = 0;
    for (auto _ : state) {
        sendKey(editor, Qt::Key_X, QStringLiteral("x"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        editor->viewport()->repaint();
        ++typed;
    }
    if (view.state().draft.peek() != "a" + std::string(static_cast<std::size_t>(typed), 'x'))
        state.SkipWithError("the typed characters are not in the draft");
}
BENCHMARK(BM_KeystrokeToGlyph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

} // namespace
