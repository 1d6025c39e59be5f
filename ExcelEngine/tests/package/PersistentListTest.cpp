#include "ExcelEngine/package/detail/PersistentList.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace excelengine::detail {
namespace {

// Sizes around each level boundary of the 32-way tree; replacing items at both ends and in the
// middle must change exactly that item, in the new list only.
TEST(PersistentList, ReplacesOneItemAtAnyDepthAndKeepsTheOriginal) {
    for (const std::size_t size : {1u, 31u, 32u, 33u, 1024u, 1025u, 40000u}) {
        SCOPED_TRACE(size);
        std::vector<int> items(size);
        std::iota(items.begin(), items.end(), 0);
        const PersistentList<int> original(items);
        ASSERT_EQ(original.toVector(), items);
        for (const std::size_t at : {std::size_t(0), size / 2, size - 1}) {
            const PersistentList<int> changed = original.with(at, -1);
            std::vector<int> expected = items;
            expected[at] = -1;
            EXPECT_EQ(changed.toVector(), expected);
            EXPECT_EQ(changed[at], -1);
            EXPECT_EQ(original.toVector(), items);
        }
    }
    EXPECT_TRUE(PersistentList<int>(std::vector<int>{}).toVector().empty());
}

} // namespace
} // namespace excelengine::detail
