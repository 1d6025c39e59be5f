/*
 * Checks when a row record counts as default, and that equality and hashing go by the values of
 * its height and style.
 */
#include "ZedarIdev/styles/RowDimension.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

using namespace zedaridev;

TEST(RowDimension, OnlyTheDefaultRecordIsDefault) {
    struct Case {
        std::string_view name;
        // Lambdas without captures convert to a plain function pointer, so each row can carry its
        // own change.
        void (*change)(RowDimension &);
    };
    // Being set is what counts: a height of 0.0 or a style equal to the default one already makes
    // the record differ.
    const Case cases[] = {
        {"height 0.0", [](RowDimension &d) { d.height = 0.0; }},
        {"height -0.0", [](RowDimension &d) { d.height = -0.0; }},
        {"height NaN", [](RowDimension &d) { d.height = std::nan(""); }},
        {"hidden", [](RowDimension &d) { d.hidden = true; }},
        {"level -1", [](RowDimension &d) { d.outlineLevel = -1; }},
        {"collapsed", [](RowDimension &d) { d.collapsed = true; }},
        {"thick top", [](RowDimension &d) { d.thickTop = true; }},
        {"thick bottom", [](RowDimension &d) { d.thickBottom = true; }},
        {"default style present", [](RowDimension &d) { d.style = CellStyle::defaultStyle(); }},
    };
    EXPECT_TRUE(RowDimension{}.isDefault());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RowDimension dimension;
        c.change(dimension);
        EXPECT_FALSE(dimension.isDefault());
    }
}

TEST(RowDimension, HeightComparesByValue) {
    RowDimension a;
    RowDimension b;
    a.height = 0.0;
    b.height = -0.0;
    EXPECT_EQ(a, b);
    // The two zeros differ in their bits, so hashing the raw bytes would break this.
    EXPECT_EQ(std::hash<RowDimension>{}(a), std::hash<RowDimension>{}(b));

    RowDimension notANumber;
    notANumber.height = std::nan("");
    // Such a record cannot be found again in a hash set.
    EXPECT_NE(notANumber, notANumber);

    // Changed back to all defaults, a record is default again.
    RowDimension changed;
    changed.hidden = true;
    changed.style = CellStyle{};
    changed.hidden = false;
    changed.style.reset();
    EXPECT_TRUE(changed.isDefault());
}

TEST(RowDimension, StylesCompareByValue) {
    RowDimension a;
    RowDimension b;
    a.style = CellStyle{};
    b.style = CellStyle{};
    // This writes the size the style already has, so the records stay equal.
    b.style->font.size = 11.0;
    EXPECT_EQ(a, b);
    b.style->font.bold = true;
    EXPECT_NE(a, b);
    // Unequal hashes show that the style takes part in the hash.
    EXPECT_NE(std::hash<RowDimension>{}(a), std::hash<RowDimension>{}(b));
}
