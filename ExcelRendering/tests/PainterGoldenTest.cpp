#include "ExcelRendering/tests/support/GoldenImage.h"
#include "ExcelRendering/tests/support/PainterFixtures.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace excelrendering {
namespace {

struct Fixture {
    const char *name;
    void (*paint)(QPainter &);
};

const Fixture fixtures[] = {
    {"text", painttest::paintTextFixture},
    {"fills", painttest::paintFillFixture},
    {"shapes", painttest::paintShapeFixture},
};

QImage paintedFixture(const Fixture &fixture) {
    return painttest::painted(painttest::fixtureWidth, painttest::fixtureHeight, 2,
                              [&](QPainter &painter) { fixture.paint(painter); });
}

} // namespace

// Writes `image` as the golden `name` when `update`, otherwise compares it with the committed one.
void expectGolden(const QImage &image, const std::string &name, bool update) {
    painttest::expectGolden(image, zedaridev::testsupport::testdataPath("golden/" + name + ".png"),
                            update);
}

namespace {

// The golden images were made by this test with CORVANE_UPDATE_GOLDENS=1 and checked by eye.
// Font rasterisation may move a level here and there between FreeType builds: a channel may
// differ by 2, and a thousandth of the pixels by more.
TEST(PainterGoldens, MatchTheCommittedImages) {
    const bool update = std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr;
    for (const auto &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const QImage image = paintedFixture(fixture);
        expectGolden(image, std::string(fixture.name), update);
    }
}

TEST(PainterConcurrent, EightThreadsPaintTheSameImages) {
    painttest::ensureGuiApplication();
    // Sizes that no other test uses, so the threads meet on cold cache entries too.
    const auto paintColdText = [](QPainter &painter) {
        for (int i = 0; i < 12; ++i) {
            excelmodel::ExcelCellStyle style;
            style.font.size = 9.125 + i * 0.5;
            style.wrapsText = i % 3 == 0;
            style.rotation = i % 4 == 1 ? 30 : 0;
            style.font.bold = i % 2 == 0;
            ExcelCanvasRenderer::drawText(
                "Shared line " + std::to_string(i), {}, style, painter,
                excelmodel::Rect{double(i % 3) * 80, double(i / 3) * 40, 80, 40});
        }
    };
    std::vector<std::function<void(QPainter &)>> scenes = {paintColdText};
    for (const auto &fixture : fixtures)
        scenes.emplace_back(fixture.paint);

    constexpr int threadCount = 8;
    std::vector<std::vector<QImage>> results(threadCount);
    std::atomic<int> ready = 0;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < threadCount)
                    std::this_thread::yield();
                for (int round = 0; round < 2; ++round)
                    for (const auto &scene : scenes)
                        results[t].push_back(painttest::painted(
                            painttest::fixtureWidth, painttest::fixtureHeight, 2, scene));
            });
    }
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage reference =
            painttest::painted(painttest::fixtureWidth, painttest::fixtureHeight, 2, scenes[i]);
        ASSERT_FALSE(painttest::inkBounds(reference).isEmpty());
        for (int t = 0; t < threadCount; ++t) {
            EXPECT_EQ(results[t][i], reference) << "thread " << t;
            EXPECT_EQ(results[t][i + scenes.size()], reference) << "thread " << t;
        }
    }
}

} // namespace
} // namespace excelrendering
