#pragma once

#include "Tavelle/GridTileLayers.h"

#include <functional>
#include <memory>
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
    /// The pool every grid shares, over `ThreadPool::shared()`.
    static std::shared_ptr<GridTilesPool> shared();

    void submit(std::function<void()> job) override;
    /// Runs the jobs on as many workers as are free and, once `meanwhile` is done, on the
    /// calling thread too: a worker still busy with queued renders never holds up a job the
    /// caller can take itself.
    void runAll(std::vector<std::function<void()>> &jobs,
                const std::function<void()> &meanwhile) override;

private:
    zedaridev::ThreadPool &m_pool;
};

} // namespace tavelle
