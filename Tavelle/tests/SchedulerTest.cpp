/*
 * Checks the order and lifetime rules of posted work on two schedulers, one with a clock moved by
 * hand and one driven by Qt's event loop. Posted tasks wait for a later turn, delayed ones also
 * wait for their due time, and a delayed task is dropped if its target has been destroyed by then.
 */
#include "Tavelle/state/Scheduler.h"

#include "Tavelle/tests/support/TestTranslator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(Scheduler, ManualClockRunsTasksInDueOrderAndOneTurnAtATime) {
    tavelle::ManualScheduler scheduler;
    std::vector<std::string> ran;
    const auto target = std::make_shared<int>(0);
    // Posted before the 10 ms task although due after it, so the final order shows that due time
    // decides.
    scheduler.postAfter(20ms, target, [&] { ran.push_back("late"); });
    scheduler.postAfter(10ms, target, [&] { ran.push_back("early"); });
    scheduler.post([&] {
        ran.push_back("first");
        scheduler.post([&] { ran.push_back("next turn"); });
    });
    scheduler.post([&] { ran.push_back("second"); });
    // One call runs only what was waiting when it began. The task posted by the first one is left
    // for the next call, hence 2 and then 1.
    EXPECT_EQ(scheduler.runPending(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(scheduler.runPending(), 1u);
    const auto start = scheduler.now();
    // 15 ms passes the task due at 10 but not the one at 20; another 5 ms reaches 20 exactly,
    // which is enough to run it.
    EXPECT_EQ(scheduler.advance(15ms), 1u);
    EXPECT_EQ(scheduler.now() - start, 15ms);
    EXPECT_EQ(scheduler.advance(5ms), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "next turn", "early", "late"}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(Scheduler, DelayedTaskOfAGoneTargetDoesNotRun) {
    tavelle::ManualScheduler scheduler;
    int ran = 0;
    auto target = std::make_shared<int>(0);
    scheduler.postAfter(10ms, target, [&] { ++ran; });
    // Releases the last owner before the task is due, so advance neither runs nor counts it.
    target.reset();
    EXPECT_EQ(scheduler.advance(1s), 0u);
    EXPECT_EQ(ran, 0);
}

TEST(Scheduler, QtSchedulerRunsOnTheEventLoop) {
    tavelle::tavelletest::ensureCoreApplication();
    std::vector<std::string> ran;
    auto kept = std::make_shared<int>(0);
    auto gone = std::make_shared<int>(0);
    {
        tavelle::QtScheduler scheduler;
        const auto before = scheduler.now();
        scheduler.post([&] { ran.push_back("posted"); });
        scheduler.postAfter(5ms, kept, [&] { ran.push_back("delayed"); });
        scheduler.postAfter(5ms, gone, [&] { ran.push_back("gone"); });
        gone.reset();
        EXPECT_TRUE(ran.empty());
        QElapsedTimer timer;
        timer.start();
        // Waits for real timers, so the loop ends once both tasks have run and gives up after 5
        // seconds rather than hang.
        while (ran.size() < 2 && timer.elapsed() < 5'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_GE(scheduler.now() - before, 5ms);
        // Work still posted when the scheduler goes is dropped with it.
        scheduler.post([&] { ran.push_back("dropped"); });
    }
    // Gives the event loop a chance to run the last post, which would show up in the list if it
    // outlived its scheduler.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "delayed"}));
}

} // namespace
