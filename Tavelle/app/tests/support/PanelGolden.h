#pragma once

#include "ExcelRendering/tests/support/PaintingTestSupport.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tavelle::paneltest {

/// Lays `panel` out at `width` × `height` in a fixed font, so the pictures do not follow the
/// machine's default font, and shows it.
inline void showForGolden(QWidget &panel, int width, int height) {
    panel.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    panel.resize(width, height);
    panel.show();
    QApplication::processEvents();
}

/// Compares the panel's picture with the committed golden `name` (tests/testdata/golden), or
/// writes it when CORVANE_UPDATE_GOLDENS is set. The goldens were made that way and checked by
/// eye. Font rasterisation may move a level here and there between FreeType builds: a channel may
/// differ by 2, and a thousandth of the pixels by more.
inline void expectPanelGolden(QWidget &panel, const std::string &name) {
    QApplication::processEvents();
    const QImage image = panel.grab().toImage();
    const std::filesystem::path path =
        zedaridev::testsupport::testdataPath("golden/" + name + ".png");
    if (std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr) {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return;
    }
    const QImage golden(QString::fromStdString(path.string()));
    ASSERT_FALSE(golden.isNull()) << path;
    ASSERT_EQ(golden.size(), image.size());
    const auto difference = excelrendering::painttest::difference(image, golden, 2);
    EXPECT_LE(difference.pixels, image.width() * image.height() / 1000)
        << "largest channel difference " << difference.largest;
}

} // namespace tavelle::paneltest
