#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <functional>

/// What the painter tests and the painter fuzz target share: the one application object that
/// Qt's fonts need, images to paint into and probes that read them back.
namespace excelrendering::painttest {

/// Makes the test program's one QApplication (widgets included) on first call (on the main
/// thread, before any thread paints). Without a display chosen it runs offscreen.
inline void ensureGuiApplication() {
    static QApplication *application = [] {
        if (!std::getenv("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ExcelRenderingTests";
        static char *argv[] = {name, nullptr};
        // Never destroyed: Qt's fonts may still be in use while statics are torn down.
        return new QApplication(argc, argv);
    }();
    (void)application;
}

/// A white image of `width` × `height` points painted by `paint` at `scale` pixels per point,
/// antialiased.
inline QImage painted(double width, double height, double scale,
                      const std::function<void(QPainter &)> &paint) {
    ensureGuiApplication();
    QImage image(int(width * scale + 0.5), int(height * scale + 0.5),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    paint(painter);
    painter.end();
    return image;
}

/// Whether the pixel is visibly darker than white (or coloured).
inline bool isInk(QRgb pixel) {
    return qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200;
}

/// Whether the pixel under the point (x, y) of an image painted at `scale` is ink.
inline bool inkAt(const QImage &image, double x, double y, double scale) {
    const int px = int(x * scale), py = int(y * scale);
    if (px < 0 || py < 0 || px >= image.width() || py >= image.height())
        return false;
    return isInk(image.pixel(px, py));
}

/// The smallest pixel rectangle holding every ink pixel; empty when there is none.
inline QRect inkBounds(const QImage &image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isInk(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

/// The number of ink pixels in `area`.
inline int inkCount(const QImage &image, const QRect &area) {
    int count = 0;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += isInk(image.pixel(x, y)) ? 1 : 0;
    return count;
}

/// How two images of one size differ: the pixels where some channel differs by more than a
/// tolerance, and the largest channel difference anywhere.
struct ImageDifference {
    int pixels = 0;
    int largest = 0;
};

inline ImageDifference difference(const QImage &a, const QImage &b, int tolerance = 0) {
    ImageDifference result;
    if (a.size() != b.size())
        return {a.width() * a.height() + 1, 255};
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            const int channel =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            result.largest = std::max(result.largest, channel);
            result.pixels += channel > tolerance ? 1 : 0;
        }
    return result;
}

} // namespace excelrendering::painttest
