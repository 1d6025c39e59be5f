/*
 * Checks that drawing anchors and picture IDs can serve as keys in hashed containers, where equal
 * values need equal hashes.
 */
#include "ExcelEngine/document/SourceDrawing.h"

#include "ExcelEngine/document/SourcePicture.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>
#include <vector>

namespace excelengine {
namespace {

TEST(SourceDrawingAnchor, HashAgreesWithEquality) {
    using Anchor = SourceDrawing::Anchor;
    const SourceDrawing::Marker b2{2, 2, 0, 0};
    const SourceDrawing::Marker d5{4, 5, 1.5, -2};
    // The anchors differ in corner order, the sign of one offset, swapped sizes or kind, so a hash
    // that merely added up the fields would give some of them the same value.
    const std::vector<Anchor> distinct = {
        Anchor::cells(b2, d5),          Anchor::cells(d5, b2),    Anchor::cells(b2, {4, 5, 1.5, 2}),
        Anchor::cell(b2, 10, 20),       Anchor::cell(b2, 20, 10), Anchor::absolute(0, 0, 10, 20),
        Anchor::absolute(0, 0, 20, 10),
    };
    const std::hash<Anchor> hash;
    for (std::size_t i = 0; i < distinct.size(); ++i)
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " " << j;
            if (i != j) {
                EXPECT_NE(hash(distinct[i]), hash(distinct[j])) << i << " " << j;
            }
        }
    // -0.0 and 0.0 compare equal although their bits differ, so hashing the raw bits would break
    // the rule that equal keys hash alike.
    EXPECT_EQ(Anchor::cell({1, 1, -0.0, 0}, 1, 1), Anchor::cell({1, 1, 0.0, 0}, 1, 1));
    EXPECT_EQ(hash(Anchor::cell({1, 1, -0.0, 0}, 1, 1)), hash(Anchor::cell({1, 1, 0.0, 0}, 1, 1)));
}

TEST(SourcePictureID, IdentifiesByPartAndIndex) {
    std::unordered_set<SourcePicture::ID> ids;
    EXPECT_TRUE(ids.insert({"xl/drawings/drawing1.xml", 0}).second);
    EXPECT_TRUE(ids.insert({"xl/drawings/drawing1.xml", 1}).second);
    EXPECT_TRUE(ids.insert({"xl/drawings/drawing2.xml", 0}).second);
    EXPECT_FALSE(ids.insert({"xl/drawings/drawing1.xml", 1}).second);
    EXPECT_EQ(ids.size(), 3u);
}

} // namespace
} // namespace excelengine
