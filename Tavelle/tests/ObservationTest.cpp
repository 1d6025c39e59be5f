/*
 * Exercises change tracking from a single value up to a scheduled redraw. Calling a Tracked value
 * records it with the current observation, while peek() looks without recording; a later set() or
 * modify() then notifies whoever read it. The first tests pin down when notices fire and in what
 * order, the middle ones who hears them, and the last two how CoalescedUpdate turns notices into
 * work that waits until the ManualScheduler is run by hand.
 */
#include "Tavelle/state/Observation.h"

#include "Tavelle/state/CoalescedUpdate.h"
#include "Tavelle/state/Scheduler.h"
#include "Tavelle/tests/support/NoticeLog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using tavelle::Observation;
using tavelle::ObservationScope;
using tavelle::Tracked;
using tavelle::TrackedEquality;
using tavelle::tavelletest::NoticeLog;

TEST(Observation, NoticesSurroundTheStoreAndOnlyChangesAreTold) {
    Tracked<int> count{1};
    NoticeLog log([&] { (void)count(); }, [&] { return std::to_string(count.peek()); });
    count.set(1);
    EXPECT_TRUE(log.lines().empty());
    count.set(2);
    // set() drops an equal value before any notice, but modify() edits in place, so even adding 0
    // yields the pair "will 2", "did 2".
    count.modify([](int &value) { value += 0; });
    count.modify([](int &value) { ++value; });
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"will 1", "did 2", "will 2", "did 2", "will 2", "did 3"}));
}

TEST(Observation, FieldsWithoutEqualityNotifyEveryAssignment) {
    Tracked<std::vector<int>, TrackedEquality::none> stack{std::vector<int>{1, 2}};
    NoticeLog log([&] { (void)stack(); });
    // Storing the same contents still counts as a change here, because TrackedEquality::none
    // leaves set() nothing to compare with.
    stack.set(stack.peek());
    stack.set(stack.peek());
    EXPECT_EQ(log.changeCount(), 2u);
    EXPECT_EQ(stack.peek(), (std::vector<int>{1, 2}));
}

TEST(Observation, AReaderIsToldOnceAndOnlyOfWhatItRead) {
    Tracked<int> read{0};
    Tracked<int> other{0};
    int told = 0;
    const auto observation = Observation::make(nullptr, [&] { ++told; });
    {
        const ObservationScope scope(observation);
        (void)read();
        (void)read();
    }
    (void)read(); // outside the scope: not recorded
    other.set(5);
    EXPECT_EQ(told, 0);
    read.set(1);
    // The change to 1 used up the observation, so this one goes unheard; a reader must read again
    // under a new observation to hear more.
    read.set(2);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(observation->isActive());

    // Nested scopes record into the innermost and restore the outer one.
    int outerTold = 0;
    int innerTold = 0;
    const auto outer = Observation::make(nullptr, [&] { ++outerTold; });
    const auto inner = Observation::make(nullptr, [&] { ++innerTold; });
    {
        const ObservationScope outerScope(outer);
        {
            const ObservationScope innerScope(inner);
            (void)other();
        }
        (void)read();
    }
    EXPECT_EQ(Observation::current(), nullptr);
    // Only the inner observation read this value, so the outer count stays 0 until the other value
    // changes.
    other.set(6);
    EXPECT_EQ(innerTold, 1);
    EXPECT_EQ(outerTold, 0);
    read.set(3);
    EXPECT_EQ(outerTold, 1);
}

TEST(Observation, StoreHookRunsAfterEveryAssignmentWithThePreviousValue) {
    Tracked<int> value{1};
    std::vector<std::string> seen;
    value.onStore([&](const int &previous) {
        seen.push_back(std::to_string(previous) + "->" + std::to_string(value.peek()));
    });
    // The hook sees "1->1" although readers would hear nothing of an equal set().
    value.set(1);
    value.set(4);
    value.modify([](int &stored) { stored *= 2; });
    EXPECT_EQ(seen, (std::vector<std::string>{"1->1", "1->4", "4->8"}));
}

TEST(Observation, ManyChangesMakeOneUpdateOnTheNextTurn) {
    tavelle::ManualScheduler scheduler;
    Tracked<int> first{0};
    Tracked<std::string> second;
    std::vector<std::string> drawn;
    tavelle::CoalescedUpdate update(scheduler,
                                    [&] { drawn.push_back(std::to_string(first()) + second()); });
    // The first run draws "0" at once and records both reads; without it the sets below would
    // reach no one.
    update.run();
    for (int index = 1; index <= 5; ++index) {
        first.set(index);
        second.set(std::string(static_cast<std::size_t>(index), 'x'));
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"0"}));
    EXPECT_TRUE(update.isPending());
    // Ten assignments collapse into one task, which draws only the final values, 5 and five x's.
    EXPECT_EQ(scheduler.runPending(), 1u);
    EXPECT_EQ(drawn, (std::vector<std::string>{"0", "5xxxxx"}));
    EXPECT_EQ(scheduler.runPending(), 0u);
    // The update read again, so a later change is heard.
    first.set(6);
    EXPECT_EQ(scheduler.runPending(), 1u);
    // Three runs: the direct one plus one for each of the two turns that had work.
    EXPECT_EQ(update.runCount(), 3u);
    EXPECT_EQ(drawn.back(), "6xxxxx");
}

TEST(Observation, UpdatePostedBeforeItsOwnerWentIsDropped) {
    tavelle::ManualScheduler scheduler;
    Tracked<int> value{0};
    int runs = 0;
    {
        tavelle::CoalescedUpdate update(scheduler, [&] {
            ++runs;
            (void)value();
        });
        update.run();
        // Leaves a task queued in the scheduler, which outlives the update; running it later must
        // not call the destroyed update's function.
        value.set(1);
    }
    value.set(2);
    scheduler.runPending();
    EXPECT_EQ(runs, 1);
}

} // namespace
