#pragma once

#include "Tavelle/grid/GridTileLayers.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zedaridev {
class ThreadPool;
}

namespace tavelle {

/// The tile painters of every pane of every window: the jobs of a `ThreadPool`, its own threads
/// for the shared pool.
class GridTilesPool final : public GridTileWorkers {
public:
    /// Paints on `pool`'s threads.
    explicit GridTilesPool(zedaridev::ThreadPool &pool);
    /// Waits for the jobs given to `submit`, which refer to the object.
    ~GridTilesPool() override;
    GridTilesPool(const GridTilesPool &) = delete;
    GridTilesPool &operator=(const GridTilesPool &) = delete;
    /// The pool every grid shares, on threads of its own, started at its first job. When the
    /// application object is destroyed, its renders end and its threads are joined: painting
    /// uses Qt state that goes with the application (a render still running then could hang or
    /// crash the process), and each painting thread keeps font caches that Qt frees only when
    /// the thread ends while Qt is still up. A later job starts new threads.
    static std::shared_ptr<GridTilesPool> shared();

    /// Main thread only, as `runAll`.
    void submit(std::function<void()> job) override;
    /// Waits until every job given to `submit` has ended.
    void waitForSubmitted();
    /// Runs the jobs on as many workers as are free and, once `meanwhile` is done, on the
    /// calling thread too: a worker still busy with queued renders never holds up a job the
    /// caller can take itself.
    void runAll(std::vector<std::function<void()>> &jobs,
                const std::function<void()> &meanwhile) override;

private:
    GridTilesPool() = default;
    /// The threads to paint on, started for the shared pool when it has none.
    zedaridev::ThreadPool &workers();
    /// Waits for the renders, then ends the shared pool's threads.
    void endThreads();

    zedaridev::ThreadPool *m_pool = nullptr;
    std::unique_ptr<zedaridev::ThreadPool> m_ownThreads;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::size_t m_submitted = 0;
};

} // namespace tavelle
