#include "Tavelle/app/WorkbookView.h"

#include <QApplication>

// Scaffolding: the application's entry is being written.
int main(int argc, char **argv) {
    QApplication application(argc, argv);
    return 0;
}
