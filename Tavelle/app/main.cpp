#include "Tavelle/app/TavelleApp.h"

#include <QApplication>

#include <filesystem>
#include <vector>

// ombrel [FILE…]: opens each file in its own window, or a new document without one. Exits with
// status 1 when no window could be opened, otherwise when the last window closes, or on SIGTERM,
// SIGHUP or SIGINT, which close every window without saving and end with 128 plus the signal's
// number, also when they come before the first window.
int main(int argc, char **argv) {
    // Takes away the arguments Qt itself reads (-platform, -style, ...).
    QApplication application(argc, argv);
    tavelle::TavelleApp app(application);
    // The names as the bytes they were given: text decoded from them would lose a name that is
    // not UTF-8, and no such file would be found.
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i)
        files.emplace_back(argv[i]);
    return app.run(files);
}
