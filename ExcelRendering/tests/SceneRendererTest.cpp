#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "ExcelRendering/ExcelCanvas.h"
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/PictureDecoder.h"
#include "ExcelRendering/RenderResourceCache.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"

#include <QBuffer>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace excelrendering {
namespace {

using excelmodel::ExcelAppearance;
using excelmodel::ExcelBorderSide;
using excelmodel::ExcelColor;
using excelmodel::ExcelDataBar;
using excelmodel::ExcelFill;
using excelmodel::ExcelScene;
using excelmodel::ExcelSceneCell;
using excelmodel::ExcelSceneImage;
using excelmodel::Rect;
using zedaridev::ByteBuffer;

const QColor sceneRed(255, 0, 0);
const QColor sceneBlue(0, 0, 255);
const QColor noteRed(0xE6, 0x50, 0x50);

ExcelScene sceneOver(Rect viewport) {
    ExcelScene scene;
    scene.viewport = viewport;
    scene.size = {viewport.maxX(), viewport.maxY()};
    scene.showsGridLines = false;
    return scene;
}

ExcelSceneCell sceneCell(Rect rect, std::string text = "") {
    ExcelSceneCell cell;
    cell.rect = rect;
    cell.text = std::move(text);
    return cell;
}

// The scene rendered into a red image of `width` × `height` pixels with `ratio` device pixels
// per point, so whatever the renderer leaves untouched stays red.
QImage rendered(const ExcelScene &scene, double scale,
                ExcelAppearance appearance = ExcelAppearance::light, int width = 0, int height = 0,
                double ratio = 1) {
    painttest::ensureGuiApplication();
    if (width == 0) {
        width = int(std::ceil(scene.viewport.width
                              * std::clamp(std::isfinite(scale) ? scale : 1, 0.25, 4.0) * ratio));
        height = int(std::ceil(scene.viewport.height
                               * std::clamp(std::isfinite(scale) ? scale : 1, 0.25, 4.0) * ratio));
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(sceneRed);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ExcelCanvasRenderer::render(scene, painter, appearance, scale);
    painter.end();
    return image;
}

QColor pixelAt(const QImage &image, double x, double y, double scale = 1) {
    return image.pixelColor(int(x * scale), int(y * scale));
}

bool near(const QColor &a, const QColor &b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

int countNear(const QImage &image, const QColor &color, int tolerance = 12) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += near(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    return count;
}

// A real PNG of `side` × `side` pixels in one colour.
ByteBuffer solidPng(int side, QColor color) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return ByteBuffer::copyOf(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// The CRC-32 of a PNG chunk's type and data.
quint32 pngChunkCRC(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header declares `side` × `side` pixels, with one tiny image stream after it.
ByteBuffer pngOfDeclaredSide(quint32 side) {
    const auto bigEndian = [](QByteArray &out, quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((value >> shift) & 0xFF));
    };
    const auto chunk = [&](QByteArray &out, const QByteArray &typeAndData) {
        bigEndian(out, quint32(typeAndData.size() - 4));
        out += typeAndData;
        bigEndian(out, pngChunkCRC(typeAndData));
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header("IHDR");
    bigEndian(header, side);
    bigEndian(header, side);
    header += QByteArray("\x08\x06\x00\x00\x00", 5);
    chunk(png, header);
    chunk(png, QByteArray("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12));
    chunk(png, QByteArray("IEND"));
    return ByteBuffer::copyOf(std::string_view(png.constData(), std::size_t(png.size())));
}

TEST(SceneRender, ClampsTheScaleAndCoversTheViewportWithTheBackground) {
    struct Case {
        double scale;
        double applied;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case &c : {Case{10, 4}, Case{0.1, 0.25}, Case{inf, 1}, Case{nan, 1}, Case{2, 2}}) {
        SCOPED_TRACE(c.scale);
        const ExcelScene scene = sceneOver(Rect{100, 40, 40, 20});
        const QImage image = rendered(scene, c.scale, ExcelAppearance::dark, 200, 100);
        const QColor dark(0x17, 0x1D, 0x24);
        EXPECT_TRUE(near(image.pixelColor(int(40 * c.applied) - 1, int(20 * c.applied) - 1), dark));
        if (40 * c.applied < 200) {
            EXPECT_TRUE(near(image.pixelColor(int(40 * c.applied), 0), sceneRed));
        }
        EXPECT_EQ(countNear(image, dark, 0), int(40 * c.applied) * int(20 * c.applied));
    }
}

TEST(SceneRender, CoversGridLinesOnlyUnderAMergedCellWithoutFill) {
    ExcelScene scene = sceneOver(Rect{0, 0, 60, 40});
    scene.showsGridLines = true;
    scene.columnLines = {10, 20, 30, 40, 50};
    scene.rowLines = {10, 20, 30};
    ExcelSceneCell merged = sceneCell(Rect{0, 0, 30, 40});
    merged.isMerged = true;
    ExcelSceneCell filled = merged;
    filled.rect = Rect{30, 0, 30, 40};
    filled.style.fill = ExcelFill::solid(ExcelColor{0, 1, 0, 1});
    scene.cells = {merged, filled};
    const QImage image = rendered(scene, 1);
    for (int y = 0; y < 40; ++y) {
        EXPECT_EQ(image.pixelColor(10, y), QColor(Qt::white)) << y;
        EXPECT_EQ(image.pixelColor(20, y), QColor(Qt::white)) << y;
        EXPECT_EQ(image.pixelColor(40, y), QColor(0, 255, 0)) << y;
    }
    scene.cells.clear();
    EXPECT_NE(rendered(scene, 1).pixelColor(10, 5), QColor(Qt::white));
}

TEST(SceneRender, LightensBlackTextOnlyWithoutFillInTheDark) {
    struct Case {
        const char *name;
        bool filled;
        bool runs;
        bool light;
    };
    for (const Case &c :
         {Case{"bare", false, false, true}, Case{"bare runs", false, true, true},
          Case{"yellow", true, false, false}, Case{"yellow runs", true, true, false}}) {
        SCOPED_TRACE(c.name);
        ExcelScene scene = sceneOver(Rect{0, 0, 120, 30});
        ExcelSceneCell cell = sceneCell(Rect{0, 0, 120, 30}, "MMMM WWWW");
        cell.style.font.size = 20;
        if (c.runs)
            cell.runs = {{"MMMM ", excelmodel::ExcelFont{}}, {"WWWW", excelmodel::ExcelFont{}}};
        if (c.filled)
            cell.style.fill = ExcelFill::solid(ExcelColor{1, 1, 0, 1});
        scene.cells = {cell};
        const QImage image = rendered(scene, 2, ExcelAppearance::dark);
        const int lightText = countNear(image, QColor(0xE4, 0xEA, 0xF1), 20);
        const int blackText = countNear(image, QColor(0, 0, 0), 20);
        EXPECT_GT(c.light ? lightText : blackText, 50);
        EXPECT_EQ(c.light ? blackText : lightText, 0);
    }
}

TEST(SceneRender, DrawsDataBarsByTheirClampedFraction) {
    struct Case {
        const char *name;
        double width;
        double fraction;
        bool rightToLeft;
        double from; // the bar's expected extent in x; from == to means no bar
        double to;
    };
    for (const Case &c :
         {Case{"over", 100, 1.5, false, 3, 97}, Case{"negative", 100, -0.2, false, 0, 0},
          Case{"half", 100, 0.5, false, 3, 50}, Case{"nan", 100, std::nan(""), false, 0, 0},
          Case{"narrow", 5, 1, false, 0, 0}, Case{"right to left", 100, 0.5, true, 50, 97}}) {
        SCOPED_TRACE(c.name);
        ExcelScene scene = sceneOver(Rect{0, 0, 100, 20});
        ExcelSceneCell cell = sceneCell(Rect{0, 0, c.width, 20});
        cell.dataBar = ExcelDataBar{c.fraction, ExcelColor{0, 0, 1, 1}, c.rightToLeft};
        scene.cells = {cell};
        const QImage image = rendered(scene, 2);
        // Blue at alpha 0.45 over white.
        const QColor bar(140, 140, 255);
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, 20), bar, 6)) {
                first = first < 0 ? x : first;
                last = x;
            }
        if (c.from == c.to) {
            EXPECT_EQ(first, -1);
            continue;
        }
        EXPECT_EQ(first, int(c.from * 2));
        EXPECT_EQ(last + 1, int(c.to * 2));
        EXPECT_FALSE(near(image.pixelColor(first, 3), bar, 6)); // 2 points clear at the top
        EXPECT_TRUE(near(image.pixelColor(first, 5), bar, 6));
    }
}

// "ÉÅ Hgjy" in cells of the fonts and row heights workbooks use, on a 96-dpi screen (4/3 pixels
// a point): Calibri 11 in the default 15-point row and in the 13.8- and 12.8-point rows other
// spreadsheets write for it, Arial 10 in the same rows, and both at 20 points in the 26.25-point
// row that size takes. Top, centred and bottom-aligned, on the single-line path and, wrapped, on
// the framed one, every row of ink the text has shows, accents included; top-aligned text starts
// no lower than in a row three times its size, and bottom-aligned text ends on the bottom of its
// cell. Before lines were placed by their ascent and descent, bottom and centre alignment set
// the font's line gap below the text: Calibri's descenders ended 6 pixels above the bottom and
// the accents of its capitals were cut at the top of 13.8-point rows. Top-aligned text started
// at the very top of its cell, which cut those accents in every row, by two points at 20 points.
TEST(SceneRender, AlignedTextFitsTheRowsOfItsFont) {
    const double scale = 4.0 / 3.0;
    // Pixel rows at most between the descenders and the bottom of a bottom-aligned cell.
    const int blankBelowAtMost = 4;
    const struct {
        const char *family;
        double size;
        double rowHeight;
        // Calibri's accents rise 0.86 of the size, 1.25 points past its ascent; centred in a
        // 12.8-point row the line leaves them 0.9 points up to the cell's top.
        int rowsLostCentred;
    } rows[] = {
        {"Calibri", 11, 15, 0},    {"Calibri", 11, 13.8, 0}, {"Calibri", 11, 12.8, 1},
        {"Arial", 10, 15, 0},      {"Arial", 10, 13.8, 0},   {"Arial", 10, 12.8, 0},
        {"Calibri", 20, 26.25, 0}, {"Arial", 20, 26.25, 0},
    };
    const struct {
        const char *name;
        excelmodel::ExcelVerticalAlignment vertical;
    } alignments[] = {{"top", excelmodel::ExcelVerticalAlignment::top},
                      {"centre", excelmodel::ExcelVerticalAlignment::center},
                      {"bottom", excelmodel::ExcelVerticalAlignment::bottom}};
    struct Ink {
        int rows = 0;  // pixel rows from the highest ink to the lowest
        int above = 0; // whole blank pixel rows between the cell's top and the ink
        int below = 0; // and between the ink and the cell's bottom
    };
    const auto measure = [&](ExcelSceneCell cell, double height) {
        cell.rect = Rect{0, 0, 90, height};
        ExcelScene scene = sceneOver(Rect{0, 0, 90, height + 10});
        scene.cells = {cell};
        const QImage image = rendered(scene, scale);
        const int cellRows = int(height * scale);
        const QRect ink = painttest::inkBounds(image.copy(0, 0, image.width(), cellRows));
        return ink.isEmpty() ? Ink{} : Ink{ink.height(), ink.top(), cellRows - 1 - ink.bottom()};
    };
    for (const bool wraps : {false, true}) {
        for (const auto &alignment : alignments) {
            for (const auto &row : rows) {
                SCOPED_TRACE(std::string(row.family) + " " + std::to_string(row.size) + " "
                             + alignment.name + " in " + std::to_string(row.rowHeight)
                             + (wraps ? " points, wrapped" : " points"));
                ExcelSceneCell cell = sceneCell(Rect{}, "ÉÅ Hgjy");
                cell.style.font.name = row.family;
                cell.style.font.size = row.size;
                cell.style.wrapsText = wraps;
                const double tall = std::max(30.0, 3 * row.size);
                // All the ink of the text: centred in a tall row nothing reaches an edge.
                cell.style.vertical = excelmodel::ExcelVerticalAlignment::center;
                const Ink whole = measure(cell, tall);
                ASSERT_GT(whole.above, 0);
                cell.style.vertical = alignment.vertical;
                const Ink reference = measure(cell, tall);
                ASSERT_GT(reference.rows, 12);
                const Ink ink = measure(cell, row.rowHeight);
                const bool centred =
                    alignment.vertical == excelmodel::ExcelVerticalAlignment::center;
                EXPECT_GE(ink.rows, whole.rows - (centred ? row.rowsLostCentred : 0));
                if (alignment.vertical == excelmodel::ExcelVerticalAlignment::top) {
                    EXPECT_LE(ink.above, reference.above);
                } else if (alignment.vertical == excelmodel::ExcelVerticalAlignment::bottom) {
                    EXPECT_LE(ink.below, blankBelowAtMost);
                    EXPECT_NEAR(ink.below, reference.below, 1);
                } else {
                    // As far off the middle as in the tall row.
                    EXPECT_NEAR(ink.above - ink.below, reference.above - reference.below, 2);
                }
            }
        }
    }
}

// A number too wide for the 3-point insets but not for the cell less its border gaps is drawn
// whole, reaching into the insets; one too wide for that, and a date past the calendar in any
// width, are hashes. Before, the first was hashes too, and the date past the calendar was
// eleven hashes however wide its cell.
TEST(SceneRender, DrawsANumberIntoItsInsetsBeforeHashingIt) {
    painttest::ensureGuiApplication();
    ExcelSceneCell number = sceneCell(Rect{}, "6779.07");
    number.isNumeric = true;
    number.style.horizontal = excelmodel::ExcelHorizontalAlignment::right;
    const double width = QFontMetricsF(RenderResourceCache::shared().font(number.style.font))
                             .horizontalAdvance(QString::fromStdString(number.text));
    const double inset = ExcelCanvasRenderer::cellTextInsetX;
    const double gap = ExcelCanvasRenderer::cellTextBorderGap;
    const auto textRect = [&](const ExcelSceneCell &cell) {
        return Rect{cell.rect.x + inset, cell.rect.y, cell.rect.width - 2 * inset,
                    cell.rect.height};
    };
    constexpr double scale = 4;
    const auto inkOf = [&](const ExcelSceneCell &cell) {
        // Wider than the cell, so that no pixel past the cell's edge is left red.
        ExcelScene scene = sceneOver(Rect{0, 0, std::ceil(cell.rect.maxX()) + 8, 20});
        scene.cells = {cell};
        const QRect ink = painttest::inkBounds(rendered(scene, scale));
        return std::pair{ink.left() / scale, (ink.right() + 1) / scale};
    };
    const auto isHashRow = [](const std::string &text) {
        return !text.empty() && text.find_first_not_of('#') == std::string::npos;
    };

    // Between the border gaps and the insets: whole, in the insets as far as it needs.
    ExcelSceneCell fits = number;
    fits.rect = Rect{0, 0, width + 2 * gap + 0.5, 20};
    const ExcelCanvasRenderer::ShownText shown =
        ExcelCanvasRenderer::shownText(fits, textRect(fits));
    EXPECT_EQ(shown.text, fits.text);
    EXPECT_GE(shown.rect.minX(), fits.rect.minX() + gap - 1e-9);
    EXPECT_LE(shown.rect.maxX(), fits.rect.maxX() - gap + 1e-9);
    const auto [left, right] = inkOf(fits);
    EXPECT_LT(left, inset - 0.5);
    EXPECT_GT(right, fits.rect.maxX() - inset + 0.5);
    EXPECT_GE(left, gap - 0.5);
    EXPECT_LE(right, fits.rect.maxX() - gap + 0.5);

    // Within the border gaps: hashes, as many as the insets hold.
    ExcelSceneCell tooWide = number;
    tooWide.rect = Rect{0, 0, width + gap, 20};
    const ExcelCanvasRenderer::ShownText hashed =
        ExcelCanvasRenderer::shownText(tooWide, textRect(tooWide));
    EXPECT_TRUE(isHashRow(hashed.text)) << hashed.text;
    EXPECT_EQ(hashed.rect, textRect(tooWide));

    // A date past the calendar fills a wide cell with hashes.
    ExcelSceneCell pastCalendar = number;
    pastCalendar.text = excelengine::ExcelFormulaTextFormatter::pastCalendarText;
    pastCalendar.rect = Rect{0, 0, 150, 20};
    const std::string hashes =
        ExcelCanvasRenderer::shownText(pastCalendar, textRect(pastCalendar)).text;
    EXPECT_TRUE(isHashRow(hashes)) << hashes;
    EXPECT_GT(hashes.size(), pastCalendar.text.size() * 2);
    const auto [hashLeft, hashRight] = inkOf(pastCalendar);
    EXPECT_LT(hashLeft, 10);
    EXPECT_GT(hashRight, 140);
}

TEST(SceneRender, ShiftsTextPastAnIcon) {
    const auto textStart = [](bool icon) {
        ExcelScene scene = sceneOver(Rect{0, 0, 120, 20});
        ExcelSceneCell cell = sceneCell(Rect{0, 0, 120, 20}, "H");
        if (icon)
            cell.icon = "";
        scene.cells = {cell};
        return painttest::inkBounds(rendered(scene, 2)).left() / 2.0;
    };
    EXPECT_NEAR(textStart(true) - textStart(false), 17, 0.5);

    ExcelScene scene = sceneOver(Rect{0, 0, 120, 20});
    ExcelSceneCell cell = sceneCell(Rect{0, 0, 120, 20});
    cell.icon = "▲";
    scene.cells = {cell};
    const QRect icon = painttest::inkBounds(rendered(scene, 2));
    EXPECT_GE(icon.left(), 3 * 2);
    EXPECT_LE(icon.right(), 19 * 2);
}

TEST(SceneRender, DrawsIconSetGlyphsInColourAndEastAsianText) {
    // Before the fix no installed font had these glyphs: each drew the same empty box.
    const auto single = [](const std::string &icon, const std::string &text) {
        ExcelScene scene = sceneOver(Rect{0, 0, 60, 20});
        ExcelSceneCell cell = sceneCell(Rect{0, 0, 60, 20}, text);
        if (!icon.empty())
            cell.icon = icon;
        scene.cells = {cell};
        return rendered(scene, 2);
    };
    // Pixels of a strong colour whose hue lies in [from, to) degrees.
    const auto hued = [](const QImage &image, int from, int to) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y).toHsv();
                count += c.saturation() > 120 && c.value() > 120 && c.hue() >= from && c.hue() < to
                             ? 1
                             : 0;
            }
        return count;
    };
    const struct {
        const char *glyph;
        int from, to;
    } icons[] = {{"🔴", 0, 20}, {"🟡", 40, 65}, {"🟢", 80, 160}};
    for (const auto &icon : icons) {
        SCOPED_TRACE(icon.glyph);
        EXPECT_GT(hued(single(icon.glyph, ""), icon.from, icon.to), 40);
    }
    // Two characters drawn as boxes look alike; drawn from a font they differ.
    EXPECT_NE(single("", "漢"), single("", "字"));
    EXPECT_NE(single("", "か"), single("", "カ"));
}

TEST(SceneRender, OverflowTextLiesOverFillsAndUnderBorders) {
    ExcelScene scene = sceneOver(Rect{0, 0, 200, 20});
    ExcelSceneCell spilling =
        sceneCell(Rect{0, 0, 40, 20}, "IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII");
    spilling.style.font.size = 14;
    spilling.textOverflowRect = Rect{0, 0, 200, 20};
    ExcelSceneCell neighbour = sceneCell(Rect{40, 0, 160, 20});
    neighbour.style.fill = ExcelFill::solid(ExcelColor{1, 1, 0, 1});
    neighbour.style.borders.left.width = 2;
    neighbour.style.borders.left.color = ExcelColor{0, 0, 1, 1};
    scene.cells = {spilling, neighbour};
    const QImage image = rendered(scene, 2);
    // Dark text pixels on the neighbour's yellow.
    EXPECT_GT(countNear(image.copy(90, 0, 300, 40), QColor(0, 0, 0), 60), 50);
    for (int y = 4; y < 36; ++y)
        EXPECT_TRUE(near(image.pixelColor(80, y), sceneBlue, 4)) << y;
}

TEST(SceneRender, ShowsOnlyTheSpillingTextOfACellOutsideTheViewport) {
    ExcelScene scene = sceneOver(Rect{100, 0, 100, 20});
    ExcelSceneCell cell = sceneCell(Rect{0, 0, 50, 20}, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    cell.style.fill = ExcelFill::solid(ExcelColor{0, 1, 0, 1});
    cell.hasNote = true;
    cell.textOverflowRect = Rect{0, 0, 300, 20};
    scene.cells = {cell};
    const QImage image = rendered(scene, 1);
    EXPECT_EQ(countNear(image, QColor(0, 255, 0), 30), 0);
    EXPECT_EQ(countNear(image, noteRed, 30), 0);
    EXPECT_GT(painttest::inkCount(image, image.rect()), 50);

    scene.cells[0].textOverflowRect.reset();
    EXPECT_EQ(painttest::inkCount(rendered(scene, 1), QRect(0, 0, 100, 20)), 0);
}

TEST(SceneRender, DrawsANoteMarkerInTheTopRightCorner) {
    ExcelScene scene = sceneOver(Rect{0, 0, 40, 20});
    ExcelSceneCell cell = sceneCell(Rect{0, 0, 40, 20});
    cell.hasNote = true;
    scene.cells = {cell};
    const QImage image = rendered(scene, 4);
    EXPECT_TRUE(near(pixelAt(image, 39.5, 0.5, 4), noteRed));
    EXPECT_FALSE(near(pixelAt(image, 35.5, 4.5, 4), noteRed));
    EXPECT_FALSE(near(pixelAt(image, 34, 0.5, 4), noteRed));
}

TEST(SceneRender, StrokesBordersByScenesOrderAndDoubleSidesApart) {
    ExcelScene scene = sceneOver(Rect{0, 0, 80, 40});
    ExcelSceneCell left = sceneCell(Rect{0, 10, 40, 20});
    left.style.borders.right.width = 2;
    left.style.borders.right.color = ExcelColor{1, 0, 0, 1};
    ExcelSceneCell right = sceneCell(Rect{40, 10, 40, 20});
    right.style.borders.left.width = 2;
    right.style.borders.left.color = ExcelColor{0, 0, 1, 1};
    scene.cells = {left, right};
    EXPECT_TRUE(near(pixelAt(rendered(scene, 2), 40, 20, 2), sceneBlue, 4));
    std::swap(scene.cells[0], scene.cells[1]);
    EXPECT_TRUE(near(pixelAt(rendered(scene, 2), 40, 20, 2), sceneRed, 4));

    ExcelSceneCell boxed = sceneCell(Rect{10, 10, 60, 20});
    boxed.style.borders.bottom.width = 0.75;
    boxed.style.borders.bottom.doubleLine = true;
    scene.cells = {boxed};
    const QImage image = rendered(scene, 4);
    const auto darkAt = [&](double y) { return qGray(pixelAt(image, 40, y, 4).rgb()) < 100; };
    EXPECT_TRUE(darkAt(29.0));  // one point above the edge at y 30
    EXPECT_TRUE(darkAt(31.0));  // one point below
    EXPECT_FALSE(darkAt(30.0)); // nothing on the edge itself
    EXPECT_FALSE(darkAt(27.5));
}

// A dotted thin border (dots of 1 point, gaps of 2) along 60 points shows 20 dots at every
// zoom, thinner than a device pixel or not.
TEST(SceneRender, KeepsDashLengthsInPointsAtEveryZoom) {
    ExcelScene scene = sceneOver(Rect{0, 0, 80, 20});
    ExcelSceneCell cell = sceneCell(Rect{10, 5, 60, 10});
    cell.style.borders.top = ExcelBorderSide{0.75, ExcelColor::black(), {1, 2}, false};
    scene.cells = {cell};
    for (const double zoom : {1.0, 4.0 / 3, 2.0, 4.0}) {
        SCOPED_TRACE(zoom);
        const QImage image = rendered(scene, zoom);
        int dots = 0;
        bool inDot = false;
        for (int x = int(9 * zoom); x < int(71 * zoom); ++x) {
            // The line straddles y 5: the darker of the two rows it covers.
            const int gray = std::min(qGray(image.pixel(x, int(5 * zoom) - 1)),
                                      qGray(image.pixel(x, int(5 * zoom))));
            const bool dark = gray < 200;
            dots += dark && !inDot ? 1 : 0;
            inDot = dark;
        }
        EXPECT_EQ(dots, 20);
    }
}

TEST(SceneRender, KeepsGridLinesOneDevicePixelWide) {
    for (double ratio : {1.0, 2.0})
        for (double zoom : {0.25, 1.0, 4.0}) {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << " zoom " << zoom);
            ExcelScene scene = sceneOver(Rect{0, 0, 200, 100});
            scene.showsGridLines = true;
            scene.columnLines = {20.3, 64, 128.7};
            scene.rowLines = {15.5, 60.2};
            const QImage image = rendered(scene, zoom, ExcelAppearance::light, 0, 0, ratio);
            const auto lineRuns = [](auto pixelAtIndex, int length) {
                std::vector<int> runs;
                int run = 0;
                for (int i = 0; i <= length; ++i) {
                    const bool line = i < length && pixelAtIndex(i).red() < 250;
                    if (line)
                        ++run;
                    else if (run > 0) {
                        runs.push_back(run);
                        run = 0;
                    }
                }
                return runs;
            };
            const int probeY = int(5 * zoom * ratio);
            const auto across =
                lineRuns([&](int x) { return image.pixelColor(x, probeY); }, image.width());
            EXPECT_EQ(across, std::vector<int>({1, 1, 1}));
            const int probeX = int(5 * zoom * ratio);
            const auto down =
                lineRuns([&](int y) { return image.pixelColor(probeX, y); }, image.height());
            EXPECT_EQ(down, std::vector<int>({1, 1}));
        }
}

TEST(SceneRenderPictures, LeavesAnUndecodablePictureUntouched) {
    for (const ByteBuffer &bytes :
         {ByteBuffer::copyOf(std::string_view("not a picture")), ByteBuffer()}) {
        ExcelScene scene = sceneOver(Rect{0, 0, 40, 40});
        scene.images.push_back(ExcelSceneImage{Rect{10, 10, 20, 20}, bytes, nullptr});
        EXPECT_EQ(painttest::inkCount(rendered(scene, 1), QRect(0, 0, 40, 40)), 0);
    }
}

TEST(SceneRenderPictures, DecodesOncePerPictureAndSizeAcrossTilesAndScenes) {
    const ByteBuffer png = solidPng(64, QColor(0, 0, 255));
    ExcelScene first = sceneOver(Rect{0, 0, 50, 50});
    first.images.push_back(ExcelSceneImage{Rect{10, 10, 100, 100}, png, nullptr});
    ExcelScene second = first;
    second.viewport = Rect{50, 50, 50, 50};
    // Another scene with its own copy of the bytes: found by equal bytes, not storage.
    ExcelScene copied = first;
    copied.images[0].data = ByteBuffer::copyOf(png.span());

    const QImage image = rendered(first, 1);
    EXPECT_TRUE(near(pixelAt(image, 30, 30), sceneBlue, 2));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    const auto decoded = ExcelCanvasRenderer::decodedPicture(first.images[0], 1);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->value.size(), QSize(64, 64));
    rendered(second, 1);
    rendered(copied, 2);
    EXPECT_EQ(ExcelCanvasRenderer::decodedPicture(copied.images[0], 1), decoded);

    // A frame that needs fewer pixels than the picture has gets its own, smaller decode.
    ExcelSceneImage small{Rect{0, 0, 4, 4}, png, nullptr};
    const auto smaller = ExcelCanvasRenderer::decodedPicture(small, 2);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->value.size(), QSize(32, 32));
    EXPECT_EQ(ExcelCanvasRenderer::decodedPicture(first.images[0], 1), decoded);
    ExcelScene both = sceneOver(Rect{0, 0, 120, 120});
    both.images = {first.images[0], ExcelSceneImage{Rect{0, 0, 8, 8}, png, nullptr}};
    const QImage two = rendered(both, 1);
    EXPECT_TRUE(near(pixelAt(two, 4, 4), sceneBlue, 2));
    EXPECT_TRUE(near(pixelAt(two, 100, 100), sceneBlue, 2));
}

TEST(SceneRenderPictures, RefusesAPictureDeclaringSixtyThousandPixelsASide) {
    const ByteBuffer png = pngOfDeclaredSide(60000);
    ASSERT_TRUE(PictureDecoder::probe(png));
    EXPECT_EQ(PictureDecoder::probe(png)->size, QSize(60000, 60000));
    for (Rect frame : {Rect{0, 0, 40, 40}, Rect{0, 0, 30000, 30000}}) {
        ExcelScene scene = sceneOver(Rect{0, 0, 40, 40});
        scene.images.push_back(ExcelSceneImage{frame, png, nullptr});
        EXPECT_EQ(ExcelCanvasRenderer::decodedPicture(scene.images[0], 2), nullptr);
        EXPECT_EQ(painttest::inkCount(rendered(scene, 1), QRect(0, 0, 40, 40)), 0);
    }
}

TEST(SceneRenderConcurrent, EightThreadsPaintTilesOfOneSceneAlike) {
    painttest::ensureGuiApplication();
    // One scene of every kind of content, cut into four tiles that share its picture bytes.
    ExcelScene whole = sceneOver(Rect{0, 0, 160, 160});
    whole.showsGridLines = true;
    whole.columnLines = {40, 80, 120};
    whole.rowLines = {20, 40, 60, 80, 100, 120, 140};
    ExcelSceneCell cell = sceneCell(Rect{0, 0, 80, 20}, "A text that spills over");
    cell.textOverflowRect = Rect{0, 0, 160, 20};
    cell.hasNote = true;
    cell.style.borders.bottom.width = 1;
    ExcelSceneCell bar = sceneCell(Rect{0, 20, 40, 20}, "7");
    bar.dataBar = ExcelDataBar{0.6, ExcelColor{0.2, 0.4, 0.8, 1}, false};
    whole.cells = {cell, bar};
    whole.images.push_back(
        ExcelSceneImage{Rect{60, 50, 60, 60}, solidPng(48, QColor(0, 160, 0)), nullptr});
    excelmodel::ExcelSceneChart chart;
    chart.rect = Rect{10, 100, 140, 55};
    chart.series.push_back({"S", {1, 3, 2}, {}, ExcelColor{0.8, 0.2, 0.2, 1}});
    whole.charts.push_back(chart);
    std::vector<ExcelScene> tiles;
    for (double y : {0.0, 80.0})
        for (double x : {0.0, 80.0}) {
            ExcelScene tile = whole;
            tile.viewport = Rect{x, y, 80, 80};
            tiles.push_back(tile);
        }
    std::vector<QImage> serial;
    for (const auto &tile : tiles)
        serial.push_back(rendered(tile, 2));
    std::vector<QImage> parallel(8 * tiles.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
                image.fill(sceneRed);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                ExcelCanvasRenderer::render(tiles[i], painter, ExcelAppearance::light, 2);
                painter.end();
                parallel[std::size_t(t) * tiles.size() + i] = image;
            }
        });
    for (auto &thread : threads)
        thread.join();
    for (std::size_t i = 0; i < parallel.size(); ++i)
        EXPECT_EQ(painttest::difference(parallel[i], serial[i % tiles.size()]).pixels, 0) << i;
}

TEST(ExcelCanvasWidget, GrabsWhatRenderPaints) {
    painttest::ensureGuiApplication();
    auto scene = std::make_shared<ExcelScene>(sceneOver(Rect{10, 20, 90, 50}));
    scene->showsGridLines = true;
    scene->columnLines = {30, 60};
    scene->rowLines = {40};
    ExcelSceneCell cell = sceneCell(Rect{30, 40, 30, 20}, "12");
    cell.style.fill = ExcelFill::solid(ExcelColor{1, 0.8, 0.2, 1});
    scene->cells = {cell};
    ExcelCanvas canvas(scene, ExcelAppearance::dark, 8);
    EXPECT_EQ(canvas.magnification(), 4);
    EXPECT_EQ(canvas.accessibleName(), "Worksheet");
    EXPECT_EQ(canvas.sizeHint(), QSize(360, 200));
    canvas.resize(canvas.sizeHint());
    const QImage grabbed = canvas.grab().toImage();
    QImage expected(360, 200, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    ExcelCanvasRenderer::render(*scene, painter, ExcelAppearance::dark, 4);
    painter.end();
    const auto diff = painttest::difference(grabbed, expected, 2);
    EXPECT_EQ(diff.pixels, 0) << "largest " << diff.largest;
}

} // namespace
} // namespace excelrendering
