/*
 * Checks how a cell limit is shared out: take() hands out cells in chunks, refund() accepts the
 * unused ones back, and remaining() tells what can still be drawn. The single-threaded cases fix
 * the chunk size, the treatment of zero and negative limits and the reuse of refunds. The last
 * case shares one budget between threads and compares the totals once all of them have joined.
 */
#include "ZedarIdev/codec/CellBudget.h"

#include "ZedarIdev/codec/ReadOptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace zedaridev {
namespace {

TEST(CellBudget, NoBudgetOnlyForTheUnlimitedValue) {
    EXPECT_EQ(CellBudget::create(ReadOptions::unlimitedCells), nullptr);
    EXPECT_EQ(CellBudget::create(ReadOptions().cellLimit), nullptr);
    // One below the unlimited value is already a real limit, so a budget exists, with its chunk at
    // the upper bound.
    const auto almost = CellBudget::create(ReadOptions::unlimitedCells - 1);
    ASSERT_NE(almost, nullptr);
    EXPECT_EQ(almost->chunk(), 4096);
}

TEST(CellBudget, ChunkGrowsWithTheLimit) {
    struct Case {
        std::int64_t limit;
        std::int64_t chunk;
    };
    // The rows follow limit / 64, rounded down and held between 16 and 4096: 1087 / 64 gives 16,
    // 1088 / 64 gives 17, 262143 / 64 gives 4095 and 262144 / 64 reaches 4096.
    for (const Case c : std::vector<Case>{{-5, 16},
                                          {0, 16},
                                          {1023, 16},
                                          {1024, 16},
                                          {1087, 16},
                                          {1088, 17},
                                          {100'000, 1'562},
                                          {262'143, 4'095},
                                          {262'144, 4'096},
                                          {10'000'000, 4'096}}) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(CellBudget(c.limit).chunk(), c.chunk);
    }
}

TEST(CellBudget, TakesInChunksUntilExhausted) {
    struct Case {
        std::string_view name;
        std::int64_t limit;
        std::vector<std::int64_t> draws;
    };
    // These limits all get the smallest chunk, 16, so twenty yields 16, then the 4 that are left,
    // then 0 however often it is asked.
    const std::vector<Case> cases = {
        {"negative limit", -3, {0, 0}},
        {"zero limit", 0, {0}},
        {"twenty", 20, {16, 4, 0, 0}},
        {"exact chunk", 32, {16, 16, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CellBudget budget(c.limit);
        EXPECT_EQ(budget.limit(), std::max<std::int64_t>(c.limit, 0));
        for (std::int64_t expected : c.draws)
            EXPECT_EQ(budget.take(), expected);
        EXPECT_EQ(budget.remaining(), 0);
    }
}

TEST(CellBudget, RefundedCellsAreHandedOutAgain) {
    CellBudget budget(20);
    EXPECT_EQ(budget.take(), 16);
    EXPECT_EQ(budget.take(), 4);
    budget.refund(0);
    // A negative refund is ignored; it must not lower the remainder.
    budget.refund(-3);
    EXPECT_EQ(budget.remaining(), 0);
    // A reader drew 16 and stored 5: it gives 11 back, and the next draw gets them.
    budget.refund(11);
    EXPECT_EQ(budget.remaining(), 11);
    EXPECT_EQ(budget.take(), 11);
    EXPECT_EQ(budget.take(), 0);
}

// Eight sheet readers draw, store a random part of their allowance and refund the rest, as the
// parallel sheet reader does. The cells stored never pass the limit and the budget accounts for
// every cell in the end.
TEST(CellBudgetConcurrent, StoredCellsNeverExceedTheLimit) {
    constexpr std::int64_t limit = 5'000;
    CellBudget budget(limit);
    std::atomic<std::int64_t> stored{0};
    std::atomic<std::int64_t> mostStored{0};
    std::vector<std::thread> readers;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        readers.emplace_back([&, seed] {
            std::mt19937 random(seed);
            for (int sheet = 0; sheet < 200; ++sheet) {
                std::int64_t allowance = 0;
                const int cells = static_cast<int>(random() % 40);
                for (int cell = 0; cell < cells; ++cell) {
                    if (allowance == 0)
                        allowance = budget.take();
                    // Still zero after a draw means the budget is empty for now. The next sheet
                    // tries again, since another reader may have refunded cells by then.
                    if (allowance == 0)
                        break;
                    --allowance;
                    const std::int64_t now = stored.fetch_add(1) + 1;
                    std::int64_t seen = mostStored.load();
                    // A failed exchange reloads seen, so the loop ends once this count is stored
                    // or another thread has stored a larger one.
                    while (now > seen && !mostStored.compare_exchange_weak(seen, now)) {
                    }
                }
                // Without this refund, cells drawn but not stored would be missing from the final
                // balance.
                budget.refund(allowance);
            }
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_LE(mostStored.load(), limit);
    EXPECT_GT(stored.load(), 0);
    EXPECT_EQ(budget.remaining(), limit - stored.load());
}

} // namespace
} // namespace zedaridev
