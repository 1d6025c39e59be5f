#include "Tavelle/grid/GridTilesPool.h"

#include "ZedarIdev/support/ThreadPool.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace tavelle {

namespace {

/// The jobs of one `runAll`, taken one at a time by whichever thread comes first.
struct TilePaintBatch {
    /// Read only for a job taken, so never after the batch ended.
    std::vector<std::function<void()>> *jobs = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t finished = 0;

    /// Takes jobs until none is left.
    void work() {
        while (true) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count)
                return;
            try {
                (*jobs)[index]();
            } catch (...) {
                // A painter reports nothing; the job's tile is simply left without an image.
            }
            const std::lock_guard lock(mutex);
            if (++finished == count)
                ended.notify_all();
        }
    }
};

/// The shared pool while it lives. A static application object can outlive it (it was made
/// first, so it goes last), and its exit routine must then find nothing to end.
GridTilesPool *livingSharedPool = nullptr;

} // namespace

GridTilesPool::GridTilesPool(zedaridev::ThreadPool &pool)
    : m_pool(&pool) {}

GridTilesPool::~GridTilesPool() {
    if (livingSharedPool == this)
        livingSharedPool = nullptr;
    waitForSubmitted();
}

std::shared_ptr<GridTilesPool> GridTilesPool::shared() {
    // Made by `new`: the constructor is private.
    static const std::shared_ptr<GridTilesPool> pool = [] {
        std::shared_ptr<GridTilesPool> made(new GridTilesPool);
        livingSharedPool = made.get();
        return made;
    }();
    return pool;
}

zedaridev::ThreadPool &GridTilesPool::workers() {
    if (!m_pool) {
        m_ownThreads = std::make_unique<zedaridev::ThreadPool>(
            std::max(std::thread::hardware_concurrency(), 1u));
        m_pool = m_ownThreads.get();
        // Runs while the application object is destroyed, on the main thread, which gives
        // every job: none can start during the wait.
        qAddPostRoutine([] {
            if (livingSharedPool)
                livingSharedPool->endThreads();
        });
    }
    return *m_pool;
}

void GridTilesPool::endThreads() {
    waitForSubmitted();
    m_pool = nullptr;
    m_ownThreads.reset(); // joins
}

void GridTilesPool::submit(std::function<void()> job) {
    {
        const std::lock_guard lock(m_mutex);
        ++m_submitted;
    }
    (void)workers().submit([this, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            // A painter reports nothing; the job's tile is simply left without an image.
        }
        const std::lock_guard lock(m_mutex);
        if (--m_submitted == 0)
            m_idle.notify_all();
    });
}

void GridTilesPool::waitForSubmitted() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_submitted == 0; });
}

void GridTilesPool::runAll(std::vector<std::function<void()>> &jobs,
                           const std::function<void()> &meanwhile) {
    if (jobs.empty()) {
        if (meanwhile)
            meanwhile();
        return;
    }
    auto batch = std::make_shared<TilePaintBatch>();
    batch->jobs = &jobs;
    batch->count = jobs.size();
    // A helper that starts after the batch ended finds no job left and never touches `jobs`.
    for (std::size_t helper = 0; helper < jobs.size(); ++helper)
        (void)workers().submit([batch] { batch->work(); });
    if (meanwhile)
        meanwhile();
    batch->work();
    std::unique_lock lock(batch->mutex);
    batch->ended.wait(lock, [&] { return batch->finished == batch->count; });
}

} // namespace tavelle
