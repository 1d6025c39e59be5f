#include "ExcelRendering/FontLineMetrics.h"

#include "ExcelRendering/RenderResourceCache.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace excelrendering {
namespace {

using painttest::ensureGuiApplication;

// The families workbooks name resolve to the metric-compatible faces installed in their place,
// and each is set with its horizontal header's figures (in units of its em): those of the font
// it stands in for, not Qt's Windows figures (Carlito's would be 1950 and 550).
TEST(FontLineMetrics, AreTheHeaderFiguresOfTheFaceANameResolvesTo) {
    ensureGuiApplication();
    const struct {
        const char *name;
        const char *face;
        double size;
        double unitsPerEm, ascent, descent, leading;
    } cases[] = {
        {"Calibri", "Carlito", 11, 2048, 1536, 512, 452},
        {"Arial", "Liberation Sans", 10, 2048, 1854, 434, 67},
        {"Cambria", "Caladea", 12, 1000, 900, 250, 0},
        {"Carlito", "Carlito", 22, 2048, 1536, 512, 452},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        excelmodel::ExcelFont font;
        font.name = c.name;
        font.size = c.size;
        auto &cache = RenderResourceCache::shared();
        ASSERT_EQ(QFontInfo(cache.font(font)).family(), c.face);
        const FontLineMetrics metrics = cache.lineMetrics(font);
        EXPECT_NEAR(metrics.ascent, c.size * c.ascent / c.unitsPerEm, 1e-9);
        EXPECT_NEAR(metrics.descent, c.size * c.descent / c.unitsPerEm, 1e-9);
        EXPECT_NEAR(metrics.leading, c.size * c.leading / c.unitsPerEm, 1e-9);
        // The bold face has the same figures; so has the font bound to a screen's resolution,
        // in its pixels.
        font.bold = true;
        EXPECT_EQ(cache.lineMetrics(font), metrics);
        QFont screen(QString::fromUtf8(c.name));
        screen.setPixelSize(int(c.size));
        EXPECT_NEAR(FontLineMetrics::of(screen).ascent, metrics.ascent, 1e-9);
    }
}

// Table bytes: big-endian 16-bit fields at the given offsets, zero elsewhere.
QByteArray table(qsizetype size, std::initializer_list<std::pair<qsizetype, int>> fields) {
    QByteArray bytes(size, '\0');
    for (const auto &[offset, value] : fields) {
        const auto word = std::uint16_t(std::int16_t(value));
        bytes[offset] = char(word >> 8);
        bytes[offset + 1] = char(word & 0xFF);
    }
    return bytes;
}

// Font files are input: each field is read only when its table is long enough, unusable
// figures give way to the next table, and a face with none gives nothing.
TEST(FontLineMetrics, ReadsOnlyWhatTheTablesHold) {
    const QByteArray head = table(54, {{18, 1000}});
    const QByteArray hhea = table(36, {{4, 800}, {6, -200}, {8, 100}});
    const QByteArray os2 = table(78, {{68, 700}, {70, -300}, {72, 50}});
    const struct {
        const char *name;
        QByteArray head, hhea, os2;
        std::optional<FontLineMetrics> expected;
    } cases[] = {
        {"header figures first", head, hhea, os2, FontLineMetrics{8, 2, 1}},
        {"a header cut before its line gap", head, hhea.left(9), os2, FontLineMetrics{7, 3, 0.5}},
        {"a header without ascent", head, table(36, {{6, -200}}), os2, FontLineMetrics{7, 3, 0.5}},
        {"no header, typographic figures", head, {}, os2, FontLineMetrics{7, 3, 0.5}},
        {"a short OS/2 table too", head, {}, os2.left(73), std::nullopt},
        {"no head table", {}, hhea, os2, std::nullopt},
        {"a head cut inside its units per em", head.left(19), hhea, os2, std::nullopt},
        {"units per em below 16", table(54, {{18, 15}}), hhea, os2, std::nullopt},
        {"units per em above 16384", table(54, {{18, 16385}}), hhea, os2, std::nullopt},
        {"a positive descender and a negative gap", head,
         table(36, {{4, 800}, {6, 200}, {8, -100}}), os2, FontLineMetrics{8, 2, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FontLineMetrics::fromTables(c.head, c.hhea, c.os2, 10), c.expected);
    }
    EXPECT_EQ(FontLineMetrics::fromTables(head, hhea, os2, 0), std::nullopt);
    EXPECT_DOUBLE_EQ((FontLineMetrics{8, 2, -1}).lineHeight(), 10);
}

} // namespace
} // namespace excelrendering
