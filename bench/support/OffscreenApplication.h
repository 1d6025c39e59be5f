#pragma once

#include <QApplication>
#include <QByteArray>
#include <QtGlobal>

namespace benchsupport {

/// The process's one QApplication for the window benchmarks, on the offscreen platform unless
/// the caller chose another: the existing one when something made it already, else one made
/// now and never destroyed. Destroyed among the exit handlers, it would outlive Qt's own global
/// objects and crash in their teardown after the figures were printed.
inline QApplication &offscreenApplication() {
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "ombrel-bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    static QApplication *const application = new QApplication(argc, argv);
    return *application;
}

} // namespace benchsupport
