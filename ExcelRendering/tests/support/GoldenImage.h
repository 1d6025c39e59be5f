#pragma once

#include "ExcelRendering/tests/support/PaintingTestSupport.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>

namespace excelrendering::painttest {

/// Writes `image` to `path` when `update`, otherwise compares it with the golden there: a channel
/// may differ by 2, and a thousandth of the pixels by more (font rasterisation moves a level here
/// and there between FreeType builds).
inline void expectGolden(const QImage &image, const std::filesystem::path &path, bool update) {
    if (update) {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return;
    }
    const QImage golden(QString::fromStdString(path.string()));
    ASSERT_FALSE(golden.isNull()) << path;
    ASSERT_EQ(golden.size(), image.size());
    const auto found = difference(image, golden, 2);
    EXPECT_LE(found.pixels, image.width() * image.height() / 1000)
        << "largest channel difference " << found.largest;
}

} // namespace excelrendering::painttest
