/*
 * Runs queued jobs on worker threads that sleep on a condition variable; the queue and the stop
 * flag are guarded by one mutex, and jobs run outside it.
 */
#include "ZedarIdev/support/ThreadPool.h"

#include <algorithm>

namespace zedaridev {

ThreadPool::ThreadPool(unsigned threadCount) {
    threadCount = std::max(threadCount, 1u);
    m_workers.reserve(threadCount);
    for (unsigned i = 0; i < threadCount; ++i)
        m_workers.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
    {
        // Setting the flag under the mutex keeps a worker that has just tested the predicate from
        // missing the wake-up.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_workers.clear(); // joins
}

ThreadPool &ThreadPool::shared() {
    static ThreadPool pool(std::max(std::thread::hardware_concurrency(), 1u));
    return pool;
}

void ThreadPool::waitForAll(std::vector<std::future<void>> &jobs) {
    for (std::future<void> &job : jobs)
        job.wait();
    for (std::future<void> &job : jobs)
        job.get();
}

void ThreadPool::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void ThreadPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // An empty queue here means the pool is stopping; while jobs remain, workers keep
            // taking them even after the flag is set.
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job();
    }
}

} // namespace zedaridev
