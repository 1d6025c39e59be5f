/*
 * Checks the `_xHHHH_` escaping of control characters in both directions. Two tables fix exact
 * results for escape and unescape, and a randomized test then requires unescape to give back
 * whatever text escape was given.
 */
#include "ZedarIdev/xml/OOXMLEscape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

using namespace zedaridev;

TEST(OOXMLEscape, Escape) {
    struct Case {
        std::string_view input;
        std::string_view escaped;
    };
    // Text that already looks like an escape gets its first underscore written as `_x005F_`, or
    // unescaping would change it. The NUL row passes lengths because a view built from a plain
    // literal stops at the NUL.
    const Case cases[] = {
        {"a\x01z", "a_x0001_z"},
        {"\x1A\x1F\x0B", "_x001a__x001f__x000b_"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {std::string_view("nul\0", 4), std::string_view("nul\0", 4)},
        {"_x0041_", "_x005F_x0041_"},
        {"_x005F_", "_x005F_x005F_"},
        {"_xabcD_ _x12_ _xZZZZ_ _x0041", "_x005F_xabcD_ _x12_ _xZZZZ_ _x0041"},
        {"plain_text", "plain_text"},
        // The escape of the control character would close the literal into a pattern.
        {"_x0aFa\x1F", "_x005F_x0aFa_x001f_"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(OOXMLEscape::escape(c.input), c.escaped);
    }
}

TEST(OOXMLEscape, Unescape) {
    struct Case {
        std::string_view input;
        std::string_view unescaped;
    };
    // Results are not scanned again: the underscore from `_x005F_` does not join the following
    // `x0041_` into a new escape.
    const Case cases[] = {
        {"no escapes", "no escapes"},
        {"_x000A_|_x000a_", "\n|\n"},
        {"_x0041_", "A"},
        {"_x12_ _xZZZZ_ _x110000_ _xD800_", "_x12_ _xZZZZ_ _x110000_ _xD800_"},
        {"__x0042_x", "_Bx"},
        {"_x00e9_", "\xC3\xA9"},
        {"_x005F_x0041_", "_x0041_"},
        {"_x", "_x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(OOXMLEscape::unescape(c.input), c.unescaped);
    }
}

TEST(OOXMLEscape, UnescapeUndoesEscape) {
    std::mt19937 random(5);
    // Fragments such as `_x`, `0`, `4`, `1` and `_` can meet to form a whole escape.
    const std::string_view pieces[] = {"_",    "x",    "0",  "4",  "1",  "_x",       "F",      "a",
                                       "\x01", "\x1F", "\t", "\n", "\r", "\xC3\xA9", "_x0041_"};
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        ASSERT_EQ(OOXMLEscape::unescape(OOXMLEscape::escape(text)), text)
            << testing::PrintToString(text);
    }
}
