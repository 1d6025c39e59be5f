/*
 * Checks the types that share memory by counting references: single pointers, batches of
 * references, copy-on-write values and byte slices, along with the hash. Most ownership checks
 * watch a counter that rises when the shared object is destroyed, so both an early and a repeated
 * destruction are seen. The concurrent tests then let threads copy and drop references at the same
 * time and expect the count to return to one.
 */
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/Cow.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/RcPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <string>
#include <type_traits>
#include <vector>

using namespace zedaridev;

namespace {

// The destructor reports through a pointer to the test's own variable, which must outlive the
// object. A plain int is enough because in the threaded tests the main thread drops the last
// reference after joining.
struct Counted : RefCounted {
    explicit Counted(int v, int *destroyed) : value(v), destroyedCount(destroyed) {}
    ~Counted() { ++*destroyedCount; }
    int value;
    int *destroyedCount;
};

// Eight threads store here at once, so it must be atomic; relaxed order keeps the store from
// adding synchronisation between them.
std::atomic<int> sinkValue{0};
void benchmarkSink(int value) { sinkValue.store(value, std::memory_order_relaxed); }

} // namespace

// The size of one pointer on a 64-bit platform; a 32-bit build stops here.
static_assert(sizeof(RcPtr<Counted>) == 8);
// std::vector moves its elements when it grows only if that cannot throw; otherwise it would copy
// each pointer and touch the count.
static_assert(std::is_nothrow_move_constructible_v<RcPtr<Counted>>);

TEST(RcPtr, SharesAndDestroysWithLastReference) {
    int destroyed = 0;
    {
        auto a = RcPtr<Counted>::make(7, &destroyed);
        EXPECT_TRUE(a.isUnique());
        RcPtr<Counted> b = a;
        EXPECT_FALSE(a.isUnique());
        EXPECT_EQ(b->value, 7);
        EXPECT_EQ(a->referenceCount(), 2u);
        a.reset();
        EXPECT_EQ(destroyed, 0);
        EXPECT_TRUE(b.isUnique());
        RcPtr<Counted> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(destroyed, 0);
        // detach leaves its reference with the raw pointer and adopt takes it over without
        // counting again. If adopt added one, the count would be 2 and the object would never be
        // destroyed.
        Counted *raw = c.detach();
        auto d = RcPtr<Counted>::adopt(raw);
        EXPECT_EQ(d->referenceCount(), 1u);
    }
    EXPECT_EQ(destroyed, 1);
}

// The object goes with its last reference whichever ends last: the batch, the pointers it
// handed out, or the owner it was filled from.
TEST(RcReferenceBatch, DestroysWithTheLastReferenceWhateverEndsLast) {
    enum class Last { batch, handedOut, owner };
    for (const Last last : {Last::batch, Last::handedOut, Last::owner}) {
        int destroyed = 0;
        auto owner = RcPtr<Counted>::make(3, &destroyed);
        auto batch = std::make_optional<RcReferenceBatch<Counted>>(owner);
        std::vector<RcPtr<Counted>> handedOut;
        // Past one batch, so a second one is counted.
        for (std::uint32_t i = 0; i < RcReferenceBatch<Counted>::batchSize + 5; ++i)
            handedOut.push_back(batch->share());
        EXPECT_EQ(handedOut.back().get(), owner.get());
        EXPECT_FALSE(owner.isUnique());
        // The two holders not being tested let go first, and the object must survive on the
        // remaining one alone.
        if (last != Last::owner)
            owner.reset();
        if (last != Last::handedOut)
            handedOut.clear();
        if (last != Last::batch)
            batch.reset();
        EXPECT_EQ(destroyed, 0);
        // Two of these three calls find their holder already empty, so the destruction comes from
        // the one named by last.
        owner.reset();
        handedOut.clear();
        batch.reset();
        EXPECT_EQ(destroyed, 1);
    }
    // A batch with no owner hands out an empty pointer.
    EXPECT_FALSE(RcReferenceBatch<Counted>().share());
}

TEST(Cow, CopySharesUntilOneSideWrites) {
    Cow<std::map<int, std::string>> original;
    original.write()[1] = "one";
    auto copy = original;
    EXPECT_TRUE(copy.identity(original));

    // The payload has two owners here, so write must give copy its own before changing it;
    // original keeps its single entry.
    copy.write()[2] = "two";
    EXPECT_FALSE(copy.identity(original));
    EXPECT_EQ(original.read().size(), 1u);
    EXPECT_EQ(copy.read().size(), 2u);

    // A sole owner writes in place: identity with an earlier snapshot of itself is kept.
    const auto *before = &copy.read();
    copy.write()[3] = "three";
    EXPECT_EQ(before, &copy.read());
}

TEST(Cow, EqualityComparesValuesAfterIdentity) {
    Cow<std::vector<int>> a(std::vector<int>{1, 2});
    Cow<std::vector<int>> b(std::vector<int>{1, 2});
    // The payloads are separate, so the equality below can only come from comparing the elements.
    EXPECT_FALSE(a.identity(b));
    EXPECT_EQ(a, b);
    b.write().push_back(3);
    EXPECT_NE(a, b);
}

TEST(ByteBuffer, SlicesShareStorage) {
    const ByteBuffer whole = ByteBuffer::copyOf(std::string_view("hello, world"));
    const ByteBuffer part = whole.slice(7, 5);
    EXPECT_EQ(part.view(), "world");
    // The same address, seven bytes in, shows that the slice copied nothing.
    EXPECT_EQ(part.data(), whole.data() + 7);
    // An offset equal to the size is allowed and gives an empty slice.
    EXPECT_EQ(whole.slice(12).size(), 0u);
    EXPECT_EQ(part, ByteBuffer::copyOf(std::string_view("world")));
    EXPECT_FALSE(part.identity(ByteBuffer::copyOf(std::string_view("world"))));
}

TEST(Hasher, FoldsNegativeZero) {
    // 0.0 and -0.0 compare equal, so they must hash alike or a hash table could miss a key it
    // holds.
    EXPECT_EQ(hashDouble(0.0), hashDouble(-0.0));
    EXPECT_EQ(Hasher().add(0.0).add(std::string_view("x")).value(),
              Hasher().add(-0.0).add(std::string_view("x")).value());
    EXPECT_NE(Hasher().add(1).add(2).value(), Hasher().add(2).add(1).value());
}

TEST(RcPtrConcurrent, CopiesFromManyThreadsKeepTheCount) {
    int destroyed = 0;
    auto shared = RcPtr<Counted>::make(1, &destroyed);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([shared] {
                for (int i = 0; i < 10000; ++i) {
                    RcPtr<Counted> copy = shared;
                    benchmarkSink(copy->value);
                }
            });
        for (auto &thread : threads)
            thread.join();
    }
    // The 80,000 loop copies and the threads' captured ones are gone by now. A lost update would
    // leave a wrong count or destroy the object early.
    EXPECT_EQ(shared->referenceCount(), 1u);
    shared.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(RcReferenceBatchConcurrent, BatchesOnManyThreadsKeepTheCount) {
    int destroyed = 0;
    auto shared = RcPtr<Counted>::make(1, &destroyed);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&shared] {
                RcReferenceBatch<Counted> batch(shared);
                std::vector<RcPtr<Counted>> kept;
                for (int i = 0; i < 5000; ++i)
                    kept.push_back(batch.share());
                // Drops 4,000 pointers while the batch is still alive. The other 1,000 go at the
                // end of the lambda, before the batch, since locals are destroyed in reverse
                // order.
                kept.resize(1000);
            });
        for (auto &thread : threads)
            thread.join();
    }
    EXPECT_EQ(shared->referenceCount(), 1u);
    shared.reset();
    EXPECT_EQ(destroyed, 1);
}

// A reader on another thread reads a shared payload and drops its copy; the owner, seeing it gone,
// writes in place. The drop must order the reader's reads before the owner's write, or the
// ThreadSanitizer build reports a race on the payload.
TEST(CowConcurrent, OwnerWritesInPlaceAfterReaderDropsItsCopy) {
    for (int round = 0; round < 50; ++round) {
        Cow<std::vector<int>> owner(std::vector<int>(64, round));
        std::atomic<bool> dropped{false};
        std::atomic<long> sum{0};
        // The copy is captured on the main thread before the reader starts, so the payload has two
        // owners from the beginning.
        std::thread reader([copy = owner, &dropped, &sum]() mutable {
            long total = 0;
            for (int v : copy.read())
                total += v;
            sum.store(total, std::memory_order_relaxed);
            copy = Cow<std::vector<int>>(); // drops the shared payload
            // Relaxed on purpose: only the payload's own count may order the accesses.
            dropped.store(true, std::memory_order_relaxed);
        });
        while (!dropped.load(std::memory_order_relaxed))
            std::this_thread::yield();
        // Points at the vector object itself, not its elements, so it changes only if write moves
        // to a new payload.
        const std::vector<int> *before = &owner.read();
        owner.write().assign(64, -1);
        EXPECT_EQ(before, &owner.read()) << "the sole owner must write in place";
        // Joining must come after the write: an earlier join would itself order the two threads
        // and hide a missing ordering in the count.
        reader.join();
        // The reader must have seen the old values, for example 64 * 3 = 192 in round 3, and none
        // of the -1 entries.
        EXPECT_EQ(sum.load(), 64L * round);
    }
}
