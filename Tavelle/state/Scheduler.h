#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace tavelle {

/// Runs work later on the thread that owns the scheduler: on the next turn of its event loop,
/// or after a delay while a target still lives. Reads a monotonic clock. The editor state's
/// settling and the grid's repaints go through it, so tests can run them on a clock of their
/// own.
class Scheduler {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~Scheduler() = default;

    /// Runs `task` on the next turn, after the work already posted.
    virtual void post(std::function<void()> task) = 0;
    /// Runs `task` once `delay` has passed, unless `target` is gone by then; the target is held
    /// weakly, and alive while the task runs.
    virtual void postAfter(Clock::duration delay, std::weak_ptr<const void> target,
                           std::function<void()> task) = 0;
    /// The monotonic clock's time.
    virtual Clock::time_point now() const = 0;
};

/// The scheduler of a Qt event loop: the thread of QCoreApplication's loop, with timers for
/// delays. Work posted and not yet run is dropped with the scheduler.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler &) = delete;
    QtScheduler &operator=(const QtScheduler &) = delete;

    void post(std::function<void()> task) override;
    void postAfter(Clock::duration delay, std::weak_ptr<const void> target,
                   std::function<void()> task) override;
    Clock::time_point now() const override { return Clock::now(); }

private:
    /// Receives the posted calls; deleting it cancels them.
    std::unique_ptr<QObject> m_context;
};

/// A scheduler on a clock that moves only when told: `runPending` runs the turn's work and
/// `advance` moves the clock and runs what fell due, in order of due time and then of posting.
class ManualScheduler final : public Scheduler {
public:
    void post(std::function<void()> task) override;
    void postAfter(Clock::duration delay, std::weak_ptr<const void> target,
                   std::function<void()> task) override;
    Clock::time_point now() const override { return m_now; }

    /// Runs the tasks due now that were posted before the call, one turn of a loop (what they
    /// post waits for the next); gives how many ran.
    std::size_t runPending();
    /// Moves the clock forward, running what falls due on the way at its due time, turn after
    /// turn; gives how many ran.
    std::size_t advance(Clock::duration duration);
    /// Tasks not yet run (a delayed task whose target is gone still counts until its time).
    std::size_t pendingCount() const noexcept { return m_tasks.size(); }

private:
    struct Entry {
        Clock::time_point due;
        std::uint64_t order = 0;
        bool holdsTarget = false;
        std::weak_ptr<const void> target;
        std::function<void()> task;
    };
    std::size_t runDue();

    Clock::time_point m_now{};
    std::uint64_t m_nextOrder = 0;
    std::vector<Entry> m_tasks;
};

} // namespace tavelle
