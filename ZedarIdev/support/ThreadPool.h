#pragma once

#include "ZedarIdev/support/OperationCancellation.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace zedaridev {

/// A fixed set of worker threads taking jobs from one locked queue.
///
/// A job runs under the cancellation context of the thread that submitted it, so a library
/// operation started inside `OperationCancellation::run` can be cancelled in its workers too.
/// Destruction runs the jobs still queued, then joins the workers. A job must not wait for
/// another job of the same pool (with every worker waiting, nothing would run).
class ThreadPool {
public:
    /// Starts `threadCount` workers (at least one).
    explicit ThreadPool(unsigned threadCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    /// The process-wide pool, one worker per hardware thread, started on first use.
    static ThreadPool &shared();

    unsigned threadCount() const noexcept { return static_cast<unsigned>(m_workers.size()); }

    /// Queues `job`; the future gives its result or rethrows its exception.
    template <typename Job>
    std::future<std::invoke_result_t<Job &>> submit(Job &&job) {
        using Result = std::invoke_result_t<Job &>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Job>(job));
        std::future<Result> result = task->get_future();
        enqueue([context = OperationCancellation::current(), task]() mutable {
            OperationCancellation::Binding binding(std::move(context));
            (*task)();
        });
        return result;
    }

    /// Waits until every job has ended, then rethrows the failure of the first job in `jobs`
    /// that failed, if any. A caller whose jobs use data of its own frame calls this instead of
    /// `get` on each: leaving at the first failure would free that data under jobs still running.
    static void waitForAll(std::vector<std::future<void>> &jobs);

private:
    void enqueue(std::function<void()> job);
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::vector<std::jthread> m_workers;
};

} // namespace zedaridev
