/*
 * Checks two metadata types that compare very differently. Identities are equal and hash alike
 * whatever their source, so isSameSource has to be asked to tell sources apart, while cell
 * metadata compares by its exact text.
 */
#include "ZedarIdev/cells/MetadataSourceIdentity.h"

#include "ZedarIdev/cells/XLSXCellMetadata.h"

#include <gtest/gtest.h>

using namespace zedaridev;

TEST(MetadataSourceIdentity, AlwaysEqualButSameSourceOnlyForOneFreshIdentity) {
    const MetadataSourceIdentity none;
    const auto fresh = MetadataSourceIdentity::fresh();
    const auto copy = fresh;
    const auto other = MetadataSourceIdentity::fresh();

    EXPECT_EQ(none, fresh);
    EXPECT_EQ(fresh, other);
    EXPECT_EQ(std::hash<MetadataSourceIdentity>{}(none),
              std::hash<MetadataSourceIdentity>{}(fresh));

    // An identity without an identifier matches no source, not even itself, so two unknown origins
    // are not taken for one.
    EXPECT_FALSE(none.isSameSource(none));
    EXPECT_FALSE(none.isSameSource(fresh));
    EXPECT_TRUE(fresh.isSameSource(copy));
    EXPECT_FALSE(fresh.isSameSource(other));
    ASSERT_TRUE(fresh.identifier().has_value());
    EXPECT_EQ((*fresh.identifier())[6] >> 4, 4); // a version 4 (random) UUID
}

TEST(XLSXCellMetadata, ComparesTextVerbatim) {
    // The text is not read as a number, so 1 and 01 differ.
    const XLSXCellMetadata one{"1", std::nullopt};
    EXPECT_EQ(one, (XLSXCellMetadata{"1", std::nullopt}));
    EXPECT_EQ(std::hash<XLSXCellMetadata>{}(one),
              std::hash<XLSXCellMetadata>{}(XLSXCellMetadata{"1", std::nullopt}));
    EXPECT_NE(one, (XLSXCellMetadata{"01", std::nullopt}));
    EXPECT_NE(one, (XLSXCellMetadata{"1", "1"}));
}
