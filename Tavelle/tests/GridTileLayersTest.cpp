/*
 * Exercises how GridTileLayers covers a pane with 256-point tiles, painting some during the pass
 * and the rest in the background. The fixture replaces the workers and the main-thread scheduler
 * with ones that a test advances by hand. A pass configures the source and then updates the
 * visible rectangle; background jobs wait in the worker queue, and running them posts results that
 * are installed when the scheduler runs. Stopping between those two steps lets a test change the
 * generation, scroll away or release the pane while results are under way.
 */
#include "Tavelle/grid/GridTileLayers.h"

#include "Tavelle/state/Scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using tavelle::GridPane;
using tavelle::GridTileLayers;
using tavelle::GridTileSource;
using tavelle::TileKey;
using Appearance = excelmodel::ExcelAppearance;

/// What the fake painter was asked to paint.
struct PaintedTile : tavelle::GridTileBitmap {
    zedaridev::Rect viewport;
    Appearance appearance = Appearance::light;
    double scale = 0;
};

/// Workers that run `runAll` at once and keep submitted jobs until `runQueued`.
struct QueuedWorkers : tavelle::GridTileWorkers {
    std::vector<std::function<void()>> queued;
    // Counts calls of `runAll`, not jobs, so six tiles painted together add one.
    int synchronousBatches = 0;

    void submit(std::function<void()> job) override { queued.push_back(std::move(job)); }
    // Jobs and then `meanwhile` run on the calling thread before this returns, so tiles painted
    // this way can be checked straight after a pass, with no queue or scheduler step.
    void runAll(std::vector<std::function<void()>> &jobs,
                const std::function<void()> &meanwhile) override {
        ++synchronousBatches;
        for (auto &job : jobs)
            job();
        meanwhile();
    }
    void runQueued() {
        // The queue is emptied before the first job runs, so a job that submits another adds to
        // the next batch and does not grow the vector being iterated.
        auto jobs = std::move(queued);
        queued.clear();
        for (auto &job : jobs)
            job();
    }
};

/// A pane over a sheet of 10,000 × 10,000 points whose painter records what it painted; the
/// painter fails while `failing` is set.
struct TileFixture {
    std::shared_ptr<QueuedWorkers> workers = std::make_shared<QueuedWorkers>();
    std::shared_ptr<tavelle::ManualScheduler> scheduler =
        std::make_shared<tavelle::ManualScheduler>();
    // The painter holds its own copy of this pointer, so flipping the flag changes the behaviour
    // of layers that are already built.
    std::shared_ptr<bool> failing = std::make_shared<bool>(false);
    std::shared_ptr<GridTileLayers> layers;
    // Counts the scenes requested through this fixture's sources; if a pass leaves it unchanged,
    // that pass prepared no tile for painting.
    int scenes = 0;

    explicit TileFixture(GridPane pane = GridPane::main) {
        layers = std::make_shared<GridTileLayers>(
            pane,
            [failing = failing](const excelmodel::ExcelScene &scene, Appearance appearance, double,
                                double scale) -> tavelle::GridTileImage {
                if (*failing)
                    return nullptr;
                auto painted = std::make_shared<PaintedTile>();
                painted->viewport = {scene.viewport.x, scene.viewport.y, scene.viewport.width,
                                     scene.viewport.height};
                painted->appearance = appearance;
                painted->scale = scale;
                return painted;
            },
            workers, scheduler);
    }

    GridTileSource source(std::string generation, Appearance appearance = Appearance::light) {
        GridTileSource source;
        source.generation = std::move(generation);
        source.appearance = appearance;
        source.sheetSize = {10000, 10000};
        source.zoom = 1;
        // The callback captures the fixture by plain pointer, so it must not be called after the
        // fixture is gone.
        source.scene = [this](GridPane, TileKey key) {
            ++scenes;
            excelmodel::ExcelScene scene;
            // At zoom 1 a tile spans 256 points, so column 5, row 2 gives the origin (1280, 512).
            // The painter copies this viewport, which lets a test tell which key a bitmap was made
            // for.
            scene.viewport = {static_cast<double>(key.column) * 256,
                              static_cast<double>(key.row) * 256, 256, 256};
            return scene;
        };
        return source;
    }

    // `configure` has to come first, since `update` makes no layers until a source is set. The
    // pane origin is fixed at (0, 0); tests that need another origin call both methods themselves.
    void pass(const GridTileSource &source, const zedaridev::Rect &rect, double scale = 1) {
        layers->configure(source, {0, 0}, scale);
        layers->update(rect);
    }
    /// Paints what was queued and installs it on the main thread.
    void finishRenders() {
        // Running the jobs is what posts the installs, so with the two steps swapped these results
        // would stay in the scheduler.
        workers->runQueued();
        scheduler->runPending();
    }
    // Returns null both for a missing layer and for a layer without an image. The downcast holds
    // because this fixture's painter creates nothing but PaintedTile. The layer keeps ownership of
    // the result.
    const PaintedTile *image(TileKey key) const {
        const auto found = layers->layers().find(key);
        if (found == layers->layers().end())
            return nullptr;
        return static_cast<const PaintedTile *>(found->second.image.get());
    }
    std::vector<TileKey> withImages() const {
        std::vector<TileKey> keys;
        for (const auto &[key, layer] : layers->layers())
            if (layer.image)
                keys.push_back(key);
        // Sorting makes the result independent of the container's iteration order. It goes by row
        // first, while key literals put the column first, so {4, 0} comes before {0, 1}.
        std::sort(keys.begin(), keys.end(), [](TileKey a, TileKey b) {
            return std::pair(a.row, a.column) < std::pair(b.row, b.column);
        });
        return keys;
    }
};

TEST(GridTileLayersTileKeys, CoversTheRectangleWithinTheExtentRowByRow) {
    struct Case {
        const char *name;
        zedaridev::Rect rect;
        double width, height;
        std::vector<TileKey> keys;
    };
    // Keys are {column, row}, and a tile's far edge is exclusive: a rectangle ending at 512 needs
    // columns 0 and 1 but not 2. In the second case x runs from 300 to 600, columns 1 and 2, and y
    // from 200 to 300, rows 0 and 1. The negative size spans 502 to 512 and 246 to 256, which is
    // column 1, row 0 alone.
    const std::vector<Case> cases = {
        {"ends exactly on x = 512", {0, 0, 512, 10}, 5000, 5000, {{0, 0}, {1, 0}}},
        {"row by row, left to right",
         {300, 200, 300, 100},
         5000,
         5000,
         {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
        {"sub-0.001 wide from a tile edge", {256, 0, 0.0005, 10}, 5000, 5000, {}},
        {"clipped to the extent", {-100, -100, 5000, 200}, 300, 5000, {{0, 0}, {1, 0}}},
        {"outside the extent", {600, 0, 100, 100}, 500, 500, {}},
        {"empty extent", {0, 0, 100, 100}, 0, 500, {}},
        {"negative size reads as ordered edges", {512, 256, -10, -10}, 5000, 5000, {{1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GridTileLayers::tileKeys(c.rect, c.width, c.height, 256), c.keys);
    }
}

TEST(GridTileLayersUpdate, PaintsTheFirstSixEmptyVisibleTilesAndQueuesTheRest) {
    TileFixture fixture;
    // Visible: columns 0-4 of rows 0-1, ten tiles; the margin adds column 5 and row 2.
    fixture.pass(fixture.source("g1"), {0, 0, 1280, 512});
    // Five tiles of row 0 and the first of row 1 make up the six painted during the pass.
    EXPECT_EQ(fixture.withImages(),
              (std::vector<TileKey>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}}));
    EXPECT_EQ(fixture.workers->synchronousBatches, 1);
    // Six columns by three rows give 18 layers, so 12 are left pending after the six immediate
    // paints.
    EXPECT_EQ(fixture.layers->layers().size(), 18u);
    EXPECT_EQ(fixture.layers->pending().size(), 12u);
    EXPECT_TRUE(fixture.layers->pending().contains({1, 1}));
    EXPECT_TRUE(fixture.layers->pending().contains({5, 2}));
    const auto &frame = fixture.layers->layers().at({3, 2}).frame;
    EXPECT_EQ(frame, (zedaridev::Rect{768, 512, 256, 256}));

    // A second pass before the results arrive paints and queues nothing again.
    const int scenes = fixture.scenes;
    fixture.pass(fixture.source("g1"), {0, 0, 1280, 512});
    EXPECT_EQ(fixture.scenes, scenes);
    // The queue has not been run yet, so these are still the first pass's 12 jobs.
    EXPECT_EQ(fixture.workers->queued.size(), 12u);

    fixture.finishRenders();
    EXPECT_TRUE(fixture.layers->pending().empty());
    EXPECT_EQ(fixture.withImages().size(), 18u);
    EXPECT_EQ(fixture.image({5, 2})->viewport, (zedaridev::Rect{1280, 512, 256, 256}));
    EXPECT_EQ(fixture.layers->drawn().at({5, 2}).generation, "g1");
}

TEST(GridTileLayersUpdate, NewGenerationOrAppearanceRepaintsInTheBackgroundKeepingOldImages) {
    struct Case {
        const char *name;
        std::string generation;
        Appearance appearance;
    };
    for (const Case &c : {Case{"generation", "g2", Appearance::light},
                          Case{"appearance", "g1", Appearance::dark}}) {
        SCOPED_TRACE(c.name);
        TileFixture fixture;
        // 300 points reach into columns and rows 0 and 1, and the margin adds index 2: nine tiles,
        // four painted at once and five queued.
        fixture.pass(fixture.source("g1"), {0, 0, 300, 300});
        fixture.finishRenders();
        const auto *old = fixture.image({0, 0});
        ASSERT_NE(old, nullptr);

        fixture.pass(fixture.source(c.generation, c.appearance), {0, 0, 300, 300});
        // Each tile already has an image, so none is painted during the pass and all nine wait for
        // the background.
        EXPECT_EQ(fixture.layers->pending().size(), fixture.layers->layers().size());
        EXPECT_EQ(fixture.image({0, 0}), old);
        fixture.finishRenders();
        // Comparing addresses is enough here: the replacement is allocated while the layer still
        // holds the old bitmap, so the two cannot share an address.
        EXPECT_NE(fixture.image({0, 0}), old);
        EXPECT_EQ(fixture.image({0, 0})->appearance, c.appearance);
        EXPECT_EQ(fixture.layers->drawn().at({0, 0}),
                  (GridTileLayers::Drawn{c.generation, c.appearance}));
    }
}

TEST(GridTileLayersInstall, DropsResultsNoLongerWanted) {
    // A late result of an older generation.
    {
        TileFixture fixture;
        fixture.pass(fixture.source("g1"), {0, 0, 300, 300});
        // The g1 renders finish here, but their installs stay in the scheduler while the source
        // moves on to g2.
        fixture.workers->runQueued();
        fixture.pass(fixture.source("g2"), {0, 0, 300, 300});
        // Discards whatever the g2 pass queued, so the scheduler delivers g1 results only. Tile
        // {2, 2} lies in the margin and was never painted during a pass, so an image there could
        // only come from a stale install.
        fixture.workers->queued.clear();
        fixture.scheduler->runPending();
        EXPECT_FALSE(fixture.layers->pending().contains({2, 2}));
        EXPECT_EQ(fixture.layers->drawn().count({2, 2}), 0u);
        EXPECT_EQ(fixture.image({2, 2}), nullptr);
    }
    // A result for a tile that scrolled out of the kept area meanwhile.
    {
        TileFixture fixture;
        fixture.pass(fixture.source("g1"), {0, 0, 300, 300});
        ASSERT_TRUE(fixture.layers->pending().contains({2, 2}));
        // The new rectangle touches columns and rows 19 and 20, or 18 to 21 with the margin, so
        // {2, 2} loses its layer while its render is still queued.
        fixture.pass(fixture.source("g1"), {5000, 5000, 300, 300});
        fixture.finishRenders();
        EXPECT_FALSE(fixture.layers->layers().contains({2, 2}));
        EXPECT_FALSE(fixture.layers->drawn().contains({2, 2}));
        EXPECT_FALSE(fixture.layers->pending().contains({2, 2}));
    }
    // A result for a pane that was released: the install hop holds it only weakly.
    {
        TileFixture fixture;
        fixture.pass(fixture.source("g1"), {0, 0, 300, 300});
        std::weak_ptr<GridTileLayers> weak = fixture.layers;
        fixture.workers->runQueued();
        fixture.layers.reset();
        // The jobs were run and destroyed above, so a strong reference could survive only in the
        // posted installs. Those must still run without harm once the pane is gone, and the count
        // above zero shows that they did.
        EXPECT_TRUE(weak.expired());
        EXPECT_GT(fixture.scheduler->runPending(), 0u);
    }
}

TEST(GridTileLayersUpdate, TileWithoutBitmapIsRetriedAtTheNextPass) {
    TileFixture fixture;
    *fixture.failing = true;
    fixture.pass(fixture.source("g1"), {0, 0, 200, 200});
    fixture.finishRenders();
    // A null image is not recorded as drawn, yet its pending mark ends; if the mark stayed, the
    // next pass would take the tile as already under way.
    EXPECT_TRUE(fixture.layers->drawn().empty());
    EXPECT_TRUE(fixture.layers->pending().empty());

    *fixture.failing = false;
    fixture.pass(fixture.source("g1"), {0, 0, 200, 200});
    // Checked before any queued job runs, so this image comes from the pass itself: the tile is
    // visible and still empty.
    EXPECT_NE(fixture.image({0, 0}), nullptr);
    fixture.finishRenders();
    EXPECT_EQ(fixture.withImages().size(), fixture.layers->layers().size());
}

TEST(GridTileLayersUpdate, SkipsWithoutSourceAndEmptiesAZeroExtentPane) {
    TileFixture fixture(GridPane::top);
    fixture.layers->update({0, 0, 500, 500});
    EXPECT_TRUE(fixture.layers->layers().empty());
    EXPECT_TRUE(fixture.workers->queued.empty());

    auto frozen = fixture.source("g1");
    // The second component gives the top pane its height: 100 produces layers, 0 leaves the pane
    // without extent.
    frozen.frozen = {0, 100};
    fixture.pass(frozen, {0, 0, 500, 100});
    // The renders run but their installs are not delivered, so the tiles are still pending when
    // the pane loses its extent.
    fixture.workers->runQueued();
    ASSERT_FALSE(fixture.layers->layers().empty());
    ASSERT_FALSE(fixture.layers->pending().empty());
    const auto pending = fixture.layers->pending().size();

    frozen.frozen = {0, 0};
    fixture.layers->configure(frozen, {0, 0}, 1);
    fixture.layers->update({0, 0, 500, 100});
    EXPECT_TRUE(fixture.layers->layers().empty());
    EXPECT_TRUE(fixture.layers->drawn().empty());
    // Emptying the pane drops layers and drawn records but keeps the marks of results that have
    // yet to arrive.
    EXPECT_EQ(fixture.layers->pending().size(), pending);
}

TEST(GridTileLayersUpdate, RectangleOutsideThePaneKeepsOnlyMarginTilesInTheBackground) {
    TileFixture fixture;
    auto source = fixture.source("g1");
    source.sheetSize = {600, 600};
    // Origin (52, 32): the rectangle lies just right of the pane, within one tile's margin.
    fixture.layers->configure(source, {52, 32}, 1);
    // In pane coordinates the rectangle starts at x = 610, past the pane's width of 600. Widened
    // by 256 and clipped, it spans 354 to 600 by 0 to 456, which is columns 1 and 2 of rows 0 and
    // 1. None of these is visible, so nothing is painted at once.
    fixture.layers->update({652 + 10, 32, 200, 200});
    EXPECT_EQ(fixture.withImages(), std::vector<TileKey>{});
    EXPECT_EQ(fixture.layers->pending().size(), 4u);
    EXPECT_TRUE(fixture.layers->pending().contains({2, 0}));
    // The frame adds the origin, 52 + 512 and 32 + 256, and keeps the full tile size even though
    // the pane ends at x = 652.
    EXPECT_EQ(fixture.layers->layers().at({2, 1}).frame, (zedaridev::Rect{564, 288, 256, 256}));
}

TEST(GridTileLayersUpdate, NewLayersAndRendersTakeTheCurrentScale) {
    TileFixture fixture;
    fixture.pass(fixture.source("g1"), {0, 0, 200, 200}, 1.5);
    EXPECT_EQ(fixture.image({0, 0})->scale, 1.5);
    EXPECT_EQ(fixture.layers->layers().at({0, 0}).contentsScale, 1.5);
    fixture.pass(fixture.source("g1"), {0, 0, 200, 200}, 2);
    fixture.finishRenders();
    // This tile was queued during the first pass, so its render keeps the scale of that moment
    // although the pane has since moved to 2.
    EXPECT_EQ(fixture.image({1, 1})->scale, 1.5);
    // A current tile is not painted again for a new scale alone.
    EXPECT_EQ(fixture.image({0, 0})->scale, 1.5);
}

} // namespace
