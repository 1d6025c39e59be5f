#pragma once

#include "ExcelRendering/tests/support/GoldenImage.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace tavelle::paneltest {

/// Lays `panel` out at `width` × `height` with DejaVu Sans as its font, so the texts that follow
/// the panel's font do not follow the machine's default, and shows it.
inline void showForGolden(QWidget &panel, int width, int height) {
    panel.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    panel.resize(width, height);
    panel.show();
    QApplication::processEvents();
}

/// Compares the panel's picture with the committed golden `name` (tests/testdata/golden), or
/// writes it when CORVANE_UPDATE_GOLDENS is set. The goldens were made that way and checked by
/// eye.
inline void expectPanelGolden(QWidget &panel, const std::string &name) {
    QApplication::processEvents();
    excelrendering::painttest::expectGolden(
        panel.grab().toImage(), zedaridev::testsupport::testdataPath("golden/" + name + ".png"),
        std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr);
}

} // namespace tavelle::paneltest
