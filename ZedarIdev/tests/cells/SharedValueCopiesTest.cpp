#include "ZedarIdev/cells/SharedValueCopies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zedaridev {
namespace {

// Copies equal their source and share its box, and the references taken in batches balance:
// once the copier and every copy are gone, the source still holds its text (a reference too
// few would have freed the box under it, which the sanitize preset reports).
TEST(SharedValueCopies, CopiesShareTheSourceAndBalanceTheirReferences) {
    const std::vector<CellValue> values = {CellValue::text(std::string(40, 'a')),
                                           CellValue::integer(7), CellValue::text("")};
    {
        std::vector<CellValue> copies;
        {
            SharedValueCopies copier(values);
            // More than a batch of references to the first value.
            for (int i = 0; i < 2500; ++i)
                copies.push_back(copier.copy(0));
            copies.push_back(copier.copy(1));
            copies.push_back(copier.copy(2));
        }
        for (std::size_t i = 0; i < 2500; ++i) {
            ASSERT_EQ(copies[i], values[0]);
            ASSERT_EQ(copies[i].sharedIdentity(), values[0].sharedIdentity());
        }
        EXPECT_EQ(copies[2500], values[1]);
        EXPECT_EQ(copies[2501], values[2]);
    }
    EXPECT_EQ(values[0].plainText(), std::string(40, 'a'));
    CellValue copy = values[0];
    EXPECT_EQ(copy, values[0]);
}

} // namespace
} // namespace zedaridev
