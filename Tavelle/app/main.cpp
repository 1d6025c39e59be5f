#include "Tavelle/app/TavelleApp.h"

#include <QApplication>

#include <filesystem>
#include <vector>

// ombrel [FILE…]: opens each file in its own window, or a new document without one. Exits with
// status 1 when no window could be opened, otherwise when the last window closes, or on SIGTERM,
// SIGHUP or SIGINT, which close every window without saving and end with 128 plus the signal's
// number, also when they come before the first window.
int main(int argc, char **argv) {
    QApplication application(argc, argv);
    tavelle::TavelleApp app(application);
    std::vector<std::filesystem::path> files;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        files.emplace_back(arguments[i].toStdString());
    return app.run(files);
}
