/*
 * Runs the tile layers and GridTilesPool on real threads, where the order of work is not under the
 * test's control. Renders go to pool workers, which post their results to a scheduler that the
 * test thread drains later. One test follows a whole pass along that path, another checks that a
 * batch finishes while the only worker is blocked, and the last checks that destroying the Qt
 * application waits for a running render. The tests use scopes, promises and a shared flag to fix
 * the few orderings they depend on.
 */
#include "Tavelle/grid/GridTilesPool.h"

#include "Tavelle/state/Scheduler.h"
#include "ZedarIdev/support/ThreadPool.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

/// A manual scheduler that workers may post to while the test thread runs it.
struct LockedScheduler : tavelle::Scheduler {
    std::mutex mutex;
    tavelle::ManualScheduler inner;

    void post(std::function<void()> task) override {
        const std::lock_guard lock(mutex);
        inner.post(std::move(task));
    }
    void postAfter(Clock::duration delay, std::weak_ptr<const void> target,
                   std::function<void()> task) override {
        const std::lock_guard lock(mutex);
        inner.postAfter(delay, std::move(target), std::move(task));
    }
    Clock::time_point now() const override { return inner.now(); }
    // Tasks run with the mutex held, and std::mutex is not recursive, so a task run from here must
    // not post to this scheduler. Returns how many tasks ran.
    std::size_t runPending() {
        const std::lock_guard lock(mutex);
        return inner.runPending();
    }
};

struct CountedTile : tavelle::GridTileBitmap {
    double x = 0, y = 0;
};

TEST(GridTilesPoolConcurrent, PaintsOnWorkersAndInstallsOnTheMainThread) {
    auto scheduler = std::make_shared<LockedScheduler>();
    // Atomic because the painter runs on the test thread and on several workers at once.
    std::atomic<int> painted = 0;
    const auto paint = [&painted](const excelmodel::ExcelScene &scene, excelmodel::ExcelAppearance,
                                  double, double) -> tavelle::GridTileImage {
        ++painted;
        auto tile = std::make_shared<CountedTile>();
        tile->x = scene.viewport.x;
        tile->y = scene.viewport.y;
        return tile;
    };
    // Declared outside the block so that the layers are still there to take the results after the
    // pool has gone.
    std::shared_ptr<tavelle::GridTileLayers> layers;
    {
        zedaridev::ThreadPool pool(4);
        layers = std::make_shared<tavelle::GridTileLayers>(
            tavelle::GridPane::main, paint, std::make_shared<tavelle::GridTilesPool>(pool),
            scheduler);
        tavelle::GridTileSource source;
        source.generation = "g1";
        source.sheetSize = {100000, 100000};
        source.scene = [](tavelle::GridPane, tavelle::TileKey key) {
            excelmodel::ExcelScene scene;
            scene.viewport = {static_cast<double>(key.column) * 256,
                              static_cast<double>(key.row) * 256, 256, 256};
            return scene;
        };
        layers->configure(source, {0, 0}, 1);
        layers->update({0, 0, 2560, 1280});
        // The pool's destruction runs what is queued, so every result is posted after it.
    }
    // The rectangle covers 10 by 5 tiles and the margin makes it 11 by 6, or 66. Six are painted
    // during the pass and never go through the scheduler, which leaves 60 installs.
    EXPECT_EQ(scheduler->runPending(), 60u);
    EXPECT_EQ(painted.load(), 66);
    EXPECT_TRUE(layers->pending().empty());
    ASSERT_EQ(layers->layers().size(), 66u);
    for (const auto &[key, layer] : layers->layers()) {
        const auto *tile = static_cast<const CountedTile *>(layer.image.get());
        ASSERT_NE(tile, nullptr);
        // Workers finish in no fixed order, so each bitmap is matched against its own key; a
        // result installed on the wrong tile would show here.
        EXPECT_EQ(tile->x, static_cast<double>(key.column) * 256);
        EXPECT_EQ(tile->y, static_cast<double>(key.row) * 256);
    }
}

TEST(GridTilesPoolConcurrent, RunAllDoesNotWaitForWorkersBusyElsewhere) {
    zedaridev::ThreadPool pool(1);
    tavelle::GridTilesPool workers(pool);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Occupies the pool's only worker until `release` is set, which happens after `runAll`
    // returns. If `runAll` waited for a worker, the test would hang here rather than fail.
    workers.submit([released] { released.wait(); });

    // Sized before the jobs are made, so each job writes its own element and the vector never
    // reallocates under them.
    std::vector<std::thread::id> ranOn(5);
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < ranOn.size(); ++i)
        jobs.emplace_back([&ranOn, i] { ranOn[i] = std::this_thread::get_id(); });
    bool meanwhile = false;
    workers.runAll(jobs, [&] { meanwhile = true; });
    EXPECT_TRUE(meanwhile);
    for (const auto id : ranOn)
        EXPECT_EQ(id, std::this_thread::get_id());
    // Needed before `pool` is destroyed, as its destruction waits for the blocked job. The checks
    // above are EXPECT, which does not return early, so this line is reached.
    release.set_value();
}

// Painting uses Qt state that goes with the application object, so a render still running on a
// worker when it is destroyed could hang or crash the process at exit.
TEST(GridTilesPoolConcurrent, TheApplicationWaitsForSubmittedRendersWhenItGoes) {
    // Qt allows one application object at a time, and this test has to destroy it itself to see
    // the wait.
    if (QCoreApplication::instance())
        GTEST_SKIP() << "another test of this process made the application object";
    // QCoreApplication keeps a reference to `argc` and uses `argv` for its whole life, so both are
    // declared outside its block.
    int argc = 1;
    char name[] = "tiles";
    char *argv[] = {name, nullptr};
    // Shared with the render, which outlives this frame when the wait is missing.
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        QCoreApplication application(argc, argv);
        std::promise<void> started;
        tavelle::GridTilesPool::shared()->submit([&started, ended] {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            *ended = true;
        });
        // Makes sure that the render has begun before the application goes. The 100 ms sleep then
        // keeps it running into the destructor, so `ended` can be true below only if something
        // waited for it.
        started.get_future().wait();
    }
    EXPECT_TRUE(*ended);
}

} // namespace
