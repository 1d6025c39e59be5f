#pragma once

#include "Tavelle/GridTileLayers.h"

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

/// The tile painters of every pane of every window: the jobs of a `ThreadPool`, by default the
/// process-wide one.
class GridTilesPool final : public GridTileWorkers {
public:
    explicit GridTilesPool(zedaridev::ThreadPool &pool);
    /// Waits for the jobs given to `submit`, which refer to the object.
    ~GridTilesPool() override;
    GridTilesPool(const GridTilesPool &) = delete;
    GridTilesPool &operator=(const GridTilesPool &) = delete;
    /// The pool every grid shares, over `ThreadPool::shared()`. Its renders end before the
    /// application object is destroyed: painting uses Qt's own process-wide state, which goes
    /// with it, so a render still running at exit could hang or crash the process.
    static std::shared_ptr<GridTilesPool> shared();

    void submit(std::function<void()> job) override;
    /// Waits until every job given to `submit` has ended.
    void waitForSubmitted();
    /// Runs the jobs on as many workers as are free and, once `meanwhile` is done, on the
    /// calling thread too: a worker still busy with queued renders never holds up a job the
    /// caller can take itself.
    void runAll(std::vector<std::function<void()>> &jobs,
                const std::function<void()> &meanwhile) override;

private:
    zedaridev::ThreadPool &m_pool;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::size_t m_submitted = 0;
};

} // namespace tavelle
