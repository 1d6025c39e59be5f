/*
 * Checks how a layout cache decides between reusing a scene and building a new one. A viewport is
 * first widened to whole 256-unit squares, and the widened rectangle is joined with the revision,
 * sheet, size and formula flag into a text key. The first two tests of this chain call the static
 * snapping and key functions directly. The last one drives a single cache through a sequence of
 * calls and reads its generation count after each, so its steps depend on their order.
 */
#include "ExcelLayout/ExcelLayoutCache.h"

#include "ExcelEngine/document/SourceDrawing.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using excellayout::ExcelLayoutCache;
using excellayout::SheetGeometry;
using excelmodel::Rect;

TEST(ExcelLayoutCacheSnap, WidensOutwardToTheGrid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::string_view name;
        Rect viewport;
        std::optional<Rect> snapped;
    };
    // The near edge rounds down and the far edge rounds up, and the size is their difference: x
    // 300 with width 500 ends at 800, so the edges become 256 and 1024 and the width 768. A
    // negative width is a span to the left, here 200 to 300. Parts below zero are cut off, so -100
    // to 200 gives 0 to 256. An edge already on the grid stays put.
    const Case cases[] = {
        {"example", {300, 10, 500, 400}, Rect{256, 0, 768, 512}},
        {"same squares", {260, 100, 700, 300}, Rect{256, 0, 768, 512}},
        {"negative width", {300, 10, -100, 50}, Rect{0, 0, 512, 256}},
        {"tiny", {0, 0, 1, 1}, Rect{0, 0, 256, 256}},
        {"negative origin", {-100, -50, 300, 200}, Rect{0, 0, 256, 256}},
        {"across a boundary", {255, 0, 2, 10}, Rect{0, 0, 512, 256}},
        {"on the grid", {256, 256, 256, 256}, Rect{256, 256, 256, 256}},
        {"zero width", {10, 10, 0, 10}, std::nullopt},
        {"zero height", {10, 10, 10, 0}, std::nullopt},
        {"NaN origin", {nan, 10, 10, 10}, std::nullopt},
        {"infinite width", {0, 0, infinity, 10}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison of doubles works here because the expected edges are whole multiples of
        // 256, and the NaN row expects no rectangle at all.
        EXPECT_EQ(ExcelLayoutCache::snappedViewport(c.viewport), c.snapped);
    }
}

class ExcelLayoutCacheScene : public ::testing::Test {
protected:
    ExcelLayoutCacheScene()
        : workbook(makeWorkbook())
        , geometry(workbook.sheets[0], 200, 30)
        , otherGeometry(workbook.sheets[1], 200, 30) {}

    static zedaridev::Workbook makeWorkbook() {
        zedaridev::Sheet first("First");
        first.setValue(zedaridev::CellValue("a"), 1, 1);
        zedaridev::Sheet second("Second");
        // The changed column width makes this sheet's size differ from the first one's.
        second.setColumnWidth(30, 2);
        return zedaridev::Workbook({first, second});
    }

    excelmodel::ExcelScene scene(std::int64_t revision, const Rect &viewport,
                                 std::int64_t sheet = 0, bool showFormulas = false,
                                 std::span<const excelengine::SourceDrawing> drawings = {}) {
        return cache.scene(workbook, sheet, sheet == 0 ? geometry : otherGeometry, revision,
                           showFormulas, nullptr, drawings, {}, viewport);
    }

    // Must stay declared before the geometries: members are initialized in declaration order, and
    // both are built from its sheets.
    zedaridev::Workbook workbook;
    SheetGeometry geometry;
    SheetGeometry otherGeometry;
    ExcelLayoutCache cache;
};

TEST(ExcelLayoutCacheKey, JoinsTheFieldsInShortestForm) {
    // Whole numbers keep a trailing ".0", while 48.75 and 0.1 appear without padding digits.
    EXPECT_EQ(ExcelLayoutCache::key(7, 0, {4096, 16384}, false, Rect{256, 0, 768, 512}),
              "7:0:4096.0:16384.0:false:256.0:0.0:768.0:512.0");
    EXPECT_EQ(ExcelLayoutCache::key(-2, 3, {48.75, 0.1}, true, Rect{0, 256, 256, 1024}),
              "-2:3:48.75:0.1:true:0.0:256.0:256.0:1024.0");
}

TEST_F(ExcelLayoutCacheScene, RebuildsOnlyWhenTheKeyChanges) {
    const excelmodel::ExcelScene first = scene(7, {300, 10, 500, 400});
    EXPECT_EQ(cache.generationCount(), 1);
    EXPECT_EQ(first.viewport, (Rect{256, 0, 768, 512}));
    // A different request, but 260 to 960 and 100 to 400 widen to the same squares as the first
    // call, so no new build is counted.
    const excelmodel::ExcelScene again = scene(7, {260, 100, 700, 300});
    EXPECT_EQ(cache.generationCount(), 1);
    EXPECT_EQ(again.viewport, first.viewport);
    EXPECT_EQ(again.cells.size(), first.cells.size());

    // Drawings are not in the key: the caller changes the revision when they change.
    const std::vector<excelengine::SourceDrawing> drawings(1);
    scene(7, {300, 10, 500, 400}, 0, false, drawings);
    EXPECT_EQ(cache.generationCount(), 1);

    // Invalid viewports change nothing.
    const excelmodel::ExcelScene empty = scene(7, {10, 10, 0, 10});
    EXPECT_EQ(cache.generationCount(), 1);
    EXPECT_TRUE(empty.cells.empty() && empty.diagnostics.empty() && empty.showsGridLines);
    EXPECT_EQ(empty.viewport, Rect{});
    scene(7, {std::numeric_limits<double>::infinity(), 10, 10, 10});
    EXPECT_EQ(cache.generationCount(), 1);

    // From here each call differs from the one before in just the input named in the message, so a
    // failed count points to that input.
    std::int64_t expected = 1;
    scene(8, {300, 10, 500, 400});
    EXPECT_EQ(cache.generationCount(), ++expected) << "revision";
    scene(8, {300, 10, 500, 400}, 0, true);
    EXPECT_EQ(cache.generationCount(), ++expected) << "showFormulas";
    scene(8, {300, 10, 500, 400}, 1, true);
    EXPECT_EQ(cache.generationCount(), ++expected) << "sheet and its size";
    // 2000 to 2500 widens to 1792 to 2560, away from the earlier 256 to 1024.
    scene(8, {2000, 10, 500, 400}, 1, true);
    EXPECT_EQ(cache.generationCount(), ++expected) << "other squares";
    scene(8, {2000, 10, 500, 400}, 1, true);
    EXPECT_EQ(cache.generationCount(), expected);

    // A sheet index outside the workbook is laid out, and cached, as the note scene.
    const excelmodel::ExcelScene missing =
        cache.scene(workbook, 5, geometry, 8, false, nullptr, {}, {}, {0, 0, 10, 10});
    EXPECT_EQ(missing.diagnostics, std::vector<std::string>{"No visible worksheet."});
    EXPECT_EQ(cache.generationCount(), ++expected);
}

} // namespace
