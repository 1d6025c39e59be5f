/*
 * Checks how a conversion warning turns into text, compares, hashes and carries its code. A small
 * helper builds warnings that differ only in sheet and cell, and the first two tests start from
 * it. The description test compares whole strings, while the equality test varies the optional
 * context and puts the results in an unordered set. The last test pins the text of the built-in
 * codes, since a code is compared as plain text.
 */
#include "ZedarIdev/codec/ConversionWarning.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace zedaridev;

namespace {

// Kind, subject, message and the absent context are fixed, so two results can differ only in their
// location.
ConversionWarning warning(std::optional<std::string> sheet, std::optional<CellRef> cell) {
    return {ConversionWarning::Kind::dropped,
            ConversionWarning::Subject::formatting,
            std::move(sheet),
            cell,
            "lost",
            std::nullopt};
}

} // namespace

TEST(ConversionWarning, DescriptionPrefixes) {
    struct Case {
        std::string_view name;
        ConversionWarning warning;
        std::string_view expected;
    };
    // CellRef takes the row first, so CellRef(7, 2) is column 2, row 7 and prints as B7. An absent
    // sheet drops its prefix, but an empty one still leaves the colon.
    const Case cases[] = {
        {"sheet and cell", warning("Data", CellRef(7, 2)), "Data!B7: lost"},
        {"sheet only", warning("Data", std::nullopt), "Data: lost"},
        {"cell only", warning(std::nullopt, CellRef(7, 2)), "B7: lost"},
        {"neither", warning(std::nullopt, std::nullopt), "lost"},
        {"name with ! and spaces", warning("Q1 ! data", CellRef(1, 1)), "Q1 ! data!A1: lost"},
        {"empty sheet name is still a sheet", warning("", std::nullopt), ": lost"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.warning.description(), c.expected);
    }
}

TEST(ConversionWarning, EqualityAndHashingCoverTheContext) {
    using W = ConversionWarning;
    const W plain = warning("S", CellRef(1, 1));
    W emptyContext = plain;
    // A context that is present but holds an empty code must still differ from no context at all.
    emptyContext.context = W::Context{W::Code{""}, std::nullopt, std::nullopt, std::nullopt};
    W unreadable = plain;
    unreadable.context = W::Context{W::Code::drawingUnreadable(), "xl/drawings/drawing1.xml",
                                    std::nullopt, W::Preservation::preserved};
    W partial = unreadable;
    partial.context->preservation = W::Preservation::partial;
    W emptyPart = unreadable;
    emptyPart.context->part = "";

    const W all[] = {plain, emptyContext, unreadable, partial, emptyPart};
    // The set drops a value only if it equals one already inside, so all five must survive even if
    // some hashes collide.
    std::unordered_set<W> distinct(std::begin(all), std::end(all));
    EXPECT_EQ(distinct.size(), std::size(all));
    for (std::size_t i = 0; i < std::size(all); ++i)
        for (std::size_t j = 0; j < std::size(all); ++j)
            EXPECT_EQ(all[i] == all[j], i == j) << i << " vs " << j;
    W copy = unreadable;
    EXPECT_EQ(copy, unreadable);
    // Equal values must hash alike, or a set would miss them on lookup.
    EXPECT_EQ(std::hash<W>{}(copy), std::hash<W>{}(unreadable));
}

TEST(ConversionWarning, CodesAreOpenText) {
    using Code = ConversionWarning::Code;
    EXPECT_EQ(Code::drawingUnreadable().rawValue, "drawing.unreadable");
    EXPECT_EQ(Code::drawingUnmodelled().rawValue, "drawing.unmodelled");
    EXPECT_EQ(Code::drawingRebuilt().rawValue, "drawing.rebuilt");
    EXPECT_EQ(Code::drawingSimplified().rawValue, "drawing.simplified");
    EXPECT_EQ(Code::dynamicArrayMetadata().rawValue, "formulas.dynamicArrayMetadata");
    const Code custom{"vendor.something"};
    EXPECT_EQ(custom, Code{"vendor.something"});
    EXPECT_EQ(custom.description(), "vendor.something");
    EXPECT_FALSE(custom == Code::drawingRebuilt());
    EXPECT_EQ(std::hash<Code>{}(custom), std::hash<Code>{}(Code{"vendor.something"}));
}
