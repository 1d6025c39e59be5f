/*
 * Checks when a column record counts as default and that equal records hash alike. Each case
 * changes one field of a fresh record, so a field that isDefault overlooked would show up under
 * its own case name.
 */
#include "ZedarIdev/styles/ColumnDimension.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

using namespace zedaridev;

TEST(ColumnDimension, OnlyTheDefaultRecordIsDefault) {
    struct Case {
        std::string_view name;
        void (*change)(ColumnDimension &);
    };
    // Width and style count by being present, not by their value. A width of 0.0 or NaN, or a
    // style equal to the default cell style, already makes the record differ from the default.
    const Case cases[] = {
        {"width 0.0", [](ColumnDimension &d) { d.width = 0.0; }},
        {"width NaN", [](ColumnDimension &d) { d.width = std::nan(""); }},
        {"negative width", [](ColumnDimension &d) { d.width = -3.0; }},
        {"hidden", [](ColumnDimension &d) { d.hidden = true; }},
        {"level", [](ColumnDimension &d) { d.outlineLevel = 2; }},
        {"collapsed", [](ColumnDimension &d) { d.collapsed = true; }},
        {"best fit", [](ColumnDimension &d) { d.bestFit = true; }},
        {"default style present", [](ColumnDimension &d) { d.style = CellStyle{}; }},
    };
    EXPECT_TRUE(ColumnDimension{}.isDefault());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ColumnDimension dimension;
        c.change(dimension);
        EXPECT_FALSE(dimension.isDefault());
    }

    ColumnDimension a;
    ColumnDimension b;
    a.width = 8.43;
    b.width = 8.43;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ColumnDimension>{}(a), std::hash<ColumnDimension>{}(b));
}
