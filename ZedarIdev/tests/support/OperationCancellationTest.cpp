#include "ZedarIdev/support/OperationCancellation.h"

#include "ZedarIdev/support/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

using namespace zedaridev;

namespace {

std::stop_source stoppedSource() {
    std::stop_source source;
    source.request_stop();
    return source;
}

} // namespace

TEST(OperationCancellation, StoppedTaskOutsideRunNeverThrows) {
    const std::stop_source source = stoppedSource();
    OperationCancellation::Binding task(source.get_token());
    EXPECT_NO_THROW(OperationCancellation::check());
}

TEST(OperationCancellation, RunOnStoppedTokenThrowsBeforeStarting) {
    const std::stop_source source = stoppedSource();
    bool started = false;
    EXPECT_THROW(OperationCancellation::run(source.get_token(), [&] { started = true; }),
                 OperationCancelled);
    EXPECT_FALSE(started);
}

TEST(OperationCancellation, CheckInsideRunThrowsOnceStopped) {
    std::stop_source source;
    int stepsDone = 0;
    EXPECT_THROW(OperationCancellation::run(source.get_token(),
                                            [&] {
                                                OperationCancellation::check();
                                                ++stepsDone;
                                                source.request_stop();
                                                OperationCancellation::check();
                                                ++stepsDone;
                                            }),
                 OperationCancelled);
    EXPECT_EQ(stepsDone, 1);
    // The binding ended with run: the thread is back to no task and no flag.
    EXPECT_NO_THROW(OperationCancellation::check());
    EXPECT_FALSE(OperationCancellation::current().cancellable);
}

TEST(OperationCancellation, RunPassesResultsAndNests) {
    std::stop_source source;
    const int result = OperationCancellation::run(source.get_token(), [] {
        return OperationCancellation::run(
            [] { return OperationCancellation::current().cancellable ? 42 : -1; });
    });
    EXPECT_EQ(result, 42);
}

TEST(OperationCancellationConcurrent, ScopeReachesPoolWorkers) {
    ThreadPool pool(3);
    std::stop_source source;
    std::atomic<int> cancelledJobs = 0;
    std::atomic<int> silentJobs = 0;
    OperationCancellation::run(source.get_token(), [&] {
        std::vector<std::future<void>> jobs;
        source.request_stop();
        for (int i = 0; i < 8; ++i)
            jobs.push_back(pool.submit([&] {
                try {
                    OperationCancellation::check();
                } catch (const OperationCancelled &) {
                    ++cancelledJobs;
                    throw;
                }
            }));
        for (auto &job : jobs)
            EXPECT_THROW(job.get(), OperationCancelled);
    });
    // Jobs submitted outside any run see neither the token nor the flag.
    std::vector<std::future<bool>> plain;
    for (int i = 0; i < 8; ++i)
        plain.push_back(pool.submit([&] {
            OperationCancellation::check();
            ++silentJobs;
            return OperationCancellation::current().token.stop_possible();
        }));
    for (auto &job : plain)
        EXPECT_FALSE(job.get());
    EXPECT_EQ(cancelledJobs, 8);
    EXPECT_EQ(silentJobs, 8);
}

// A nested run with a token of its own must still stop when the outer task is cancelled, and
// when its own token is; the work runs on the shared pool while another thread cancels.
TEST(OperationCancellationConcurrent, NestedRunStopsOnEitherToken) {
    for (const bool cancelOuter : {true, false}) {
        SCOPED_TRACE(cancelOuter ? "outer cancelled" : "inner cancelled");
        std::stop_source outer;
        std::stop_source inner;
        std::atomic<bool> working = false;
        std::jthread canceller([&] {
            while (!working)
                std::this_thread::yield();
            (cancelOuter ? outer : inner).request_stop();
        });
        const auto nestedWork = [&] {
            return OperationCancellation::run(inner.get_token(), [&] {
                auto job = ThreadPool::shared().submit([&] {
                    working = true;
                    // Bounded, so that a check that never fires fails the test instead of
                    // hanging it.
                    const auto deadline =
                        std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (std::chrono::steady_clock::now() < deadline) {
                        OperationCancellation::check();
                        std::this_thread::yield();
                    }
                    return false;
                });
                return job.get();
            });
        };
        EXPECT_THROW(OperationCancellation::run(outer.get_token(), nestedWork), OperationCancelled);
    }
}

TEST(OperationCancellation, NestedRunRefusesAtOnceUnderACancelledTask) {
    const std::stop_source outer = stoppedSource();
    std::stop_source inner;
    bool started = false;
    OperationCancellation::Binding task(outer.get_token());
    EXPECT_THROW(OperationCancellation::run(inner.get_token(), [&] { started = true; }),
                 OperationCancelled);
    EXPECT_FALSE(started);
}

TEST(ThreadPoolConcurrent, RunsEveryQueuedJobBeforeJoining) {
    std::atomic<int> done = 0;
    {
        ThreadPool pool(2);
        for (int i = 0; i < 100; ++i)
            (void)pool.submit([&] { ++done; });
    }
    EXPECT_EQ(done, 100);
}

// The parallel readers hand their jobs data of their own frame (text, chunk tables), so a wait
// that rethrew the first failure at once would free that data under the jobs still running: the
// slow good jobs here would write into a vector already gone. The failure rethrown is that of
// the first failed job in the list, not of the one that failed first.
TEST(ThreadPoolConcurrent, WaitForAllOutlastsEveryJobThenRethrowsTheFirstFailure) {
    ThreadPool pool(4);
    std::vector<int> finished(4, 0);
    std::vector<std::future<void>> jobs;
    jobs.push_back(pool.submit([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        throw std::runtime_error("first job");
    }));
    for (std::size_t k = 1; k < 3; ++k)
        jobs.push_back(pool.submit([&finished, k] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            finished[k] = 1;
        }));
    jobs.push_back(pool.submit([] { throw std::runtime_error("last job"); }));
    try {
        ThreadPool::waitForAll(jobs);
        ADD_FAILURE() << "the failure was not rethrown";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "first job");
    }
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 1, 0}));
}
