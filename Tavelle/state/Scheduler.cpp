/*
 * Implements two schedulers: one hands work to Qt's event loop through a context object, the other
 * keeps it in a list and runs it when told. In the manual one each entry carries a due time and a
 * rising order number; `advance` moves the clock to the earliest due time and `runDue` runs one
 * turn there, until nothing more falls due by the end.
 */
#include "Tavelle/state/Scheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tavelle {

QtScheduler::QtScheduler()
    : m_context(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

void QtScheduler::post(std::function<void()> task) {
    QMetaObject::invokeMethod(m_context.get(), std::move(task), Qt::QueuedConnection);
}

void QtScheduler::postAfter(Clock::duration delay, std::weak_ptr<const void> target,
                            std::function<void()> task) {
    // Rounded up so that the timer never aims short of the delay: 1.2 ms becomes 2 ms, and a
    // negative delay becomes 0.
    const auto milliseconds =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Clock::duration::zero()));
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, m_context.get(),
                       [target = std::move(target), task = std::move(task)] {
                           // The locked pointer lives until the task returns, which keeps the
                           // target alive during it.
                           if (const auto alive = target.lock())
                               task();
                       });
}

void ManualScheduler::post(std::function<void()> task) {
    m_tasks.push_back({m_now, m_nextOrder++, false, {}, std::move(task)});
}

void ManualScheduler::postAfter(Clock::duration delay, std::weak_ptr<const void> target,
                                std::function<void()> task) {
    m_tasks.push_back({m_now + std::max(delay, Clock::duration::zero()), m_nextOrder++, true,
                       std::move(target), std::move(task)});
}

std::size_t ManualScheduler::runDue() {
    // One turn: what a task posts for now waits for the next.
    const std::uint64_t postedBefore = m_nextOrder;
    std::size_t ran = 0;
    while (true) {
        // The earliest due task of the turn, first posted among equals.
        auto next = m_tasks.end();
        for (auto entry = m_tasks.begin(); entry != m_tasks.end(); ++entry) {
            if (entry->order >= postedBefore || entry->due > m_now)
                continue;
            if (next == m_tasks.end() || entry->due < next->due
                || (entry->due == next->due && entry->order < next->order))
                next = entry;
        }
        if (next == m_tasks.end())
            return ran;
        // Taken out of the list before it runs, because the task may post and so reallocate
        // `m_tasks`.
        Entry entry = std::move(*next);
        m_tasks.erase(next);
        if (entry.holdsTarget) {
            const auto alive = entry.target.lock();
            if (!alive)
                continue;
            entry.task();
        } else {
            entry.task();
        }
        ++ran;
    }
}

std::size_t ManualScheduler::runPending() {
    return runDue();
}

std::size_t ManualScheduler::advance(Clock::duration duration) {
    const Clock::time_point end = m_now + duration;
    std::size_t ran = 0;
    while (true) {
        auto next = std::min_element(m_tasks.begin(), m_tasks.end(),
                                     [](const Entry &a, const Entry &b) { return a.due < b.due; });
        if (next == m_tasks.end() || next->due > end)
            break;
        // Work left over from an earlier time must not turn the clock back.
        m_now = std::max(m_now, next->due);
        // With a task due in 3 ms that posts another after 4 ms, advancing by 10 ms runs them at 3
        // and 7 and leaves the clock at 10.
        ran += runDue();
    }
    m_now = end;
    return ran;
}

} // namespace tavelle
