/*
 * Feeds very large or awkward documents to SVGGraphic::parse and checks how each one ends. The
 * helpers generate text that multiplies rules, classes or gradient links, and a table pairs each
 * document with its expected outcome. A successful parse and an ExcelError are both turned into
 * one string, so a single comparison covers either ending.
 */
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;

/// Text of about `size` bytes made of `piece` repeated.
std::string repeated(std::string_view piece, std::size_t size) {
    // The result never exceeds `size`: it holds as many whole pieces as fit, so "<g>" with 3 * 127
    // gives 127 copies. The piece must not be empty, or the loop would not end.
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() + piece.size() <= size)
        text += piece;
    return text;
}

// The 4096 bytes left over make room for the tags around the repeated text, so these documents
// stay under the size limit and reach the parser instead of being refused for size.
constexpr std::size_t nearLimit = SVGGraphic::maximumDataSize - 4096;

// Pairs each of 200,000 class rules with one path that uses it. Comparing each path with each rule
// would take 40 billion steps, so the case depends on finding rules by class. The text comes to
// roughly 10 MB, below the size limit.
std::string manyRules() {
    std::string sheet;
    std::string shapes;
    for (int index = 0; index < 200000; ++index) {
        const auto name = std::to_string(index);
        sheet += ".c" + name + "{fill:#0" + std::to_string(index % 10) + "0}";
        shapes += "<path class='c" + name + "' d='M0 0h1'/>";
    }
    return "<svg><style>" + sheet + "</style>" + shapes + "</svg>";
}

// The sizes are exact multiples: the rule is 14 bytes and the rect 28, so both repeat 100,000
// times. Every rule matches every rect, which makes the number of matches the cost here.
std::string manySameRules() {
    return "<svg><style>" + repeated("rect{fill:red}", 1400000) + "</style>"
           + repeated("<rect width='1' height='1'/>", 2800000) + "</svg>";
}

// The single rect names a million classes, of which the first 100,000 have a rule.
std::string manyClasses() {
    std::string sheet;
    std::string classes;
    for (int index = 0; index < 100000; ++index)
        sheet += ".c" + std::to_string(index) + "{fill:red}";
    for (int index = 0; index < 1000000; ++index)
        classes += " c" + std::to_string(index);
    return "<svg><style>" + sheet + "</style><rect width='1' height='1' class='" + classes
           + "'/></svg>";
}

// Gradient i refers to gradient i + 1. With `loop` the last one points back to g0, as in (8 + 1) %
// 9 = 0; without it the last refers to an id that is not defined. `length` must be positive
// because of the modulo below.
std::string gradientChain(int length, bool loop) {
    std::string text = "<svg>";
    for (int index = 0; index < length; ++index)
        text += "<linearGradient id='g" + std::to_string(index) + "' href='#g"
                + std::to_string(loop ? (index + 1) % length : index + 1) + "'/>";
    // The rects start from each link in turn, so a reader that follows the whole chain anew for
    // each rect repeats that walk 20,000 times.
    for (int index = 0; index < 20000; ++index)
        text += "<rect fill='url(#g" + std::to_string(index % length) + ")' width='1' height='1'/>";
    return text + "</svg>";
}

// Each of these must give a refusal with its sentence or a graphic, never a crash or a hang; the
// release build reads each within a second (run it under `timeout` to see).
TEST(SVGHostileDocument, GivesARefusalOrAGraphic) {
    const std::string unreadable = "The SVG image could not be read: ";
    struct Case {
        std::string_view name;
        std::string text;
        // Either "graphic N elements" or the full sentence of the expected error.
        std::string outcome;
    } cases[] = {
        {"billion laughs",
         "<!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>"
         "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]><svg><text>&c;</text></svg>",
         unreadable + "XML entities and DTDs are not supported."},
        {"128 levels nested", repeated("<g>", 3 * 127) + "", unreadable},
        {"over 16 MiB", "<svg>" + repeated(" ", SVGGraphic::maximumDataSize) + "</svg>",
         "SVG images larger than 16 MB are not supported."},
        {"brace-less sheet", "<svg><style>" + repeated("a b c ", nearLimit) + "</style></svg>",
         "graphic 0 elements"},
        {"sheet of opening braces", "<svg><style>" + repeated("{a", nearLimit) + "</style></svg>",
         "graphic 0 elements"},
        {"one huge rule",
         "<svg><style>rect{" + repeated("fill:red;", nearLimit)
             + "}</style><rect width='1' "
               "height='1'/></svg>",
         "graphic 1 elements"},
        {"one huge selector list",
         "<svg><style>" + repeated(",", nearLimit) + "rect{fill:red}</style></svg>",
         "graphic 0 elements"},
        {"200,000 rules and elements", manyRules(), "graphic 200000 elements"},
        {"the same rule 100,000 times", manySameRules(), "graphic 100000 elements"},
        {"a million classes on one element", manyClasses(), "graphic 1 elements"},
        {"unclosed comment",
         "<svg><style>rect{fill:red}/*" + repeated("*/*", nearLimit) + "</style></svg>",
         "graphic 0 elements"},
        {"gradient chain of 10,000", gradientChain(10000, false), "graphic 20000 elements"},
        {"gradient loop", gradientChain(9, true), "graphic 20000 elements"},
        {"fallback list",
         "<svg><rect width='1' height='1' fill='" + repeated("url(#x) ", nearLimit) + "'/></svg>",
         "graphic 1 elements"},
    };
    // 129 levels: the svg element and 128 groups.
    cases[1].text = "<svg>" + repeated("<g>", 3 * 128) + repeated("</g>", 4 * 128) + "</svg>";
    // The nested case gets its real text and outcome here, by position, so it must stay second in
    // the table and the array cannot be const.
    cases[1].outcome = unreadable + "The XML nesting limit was exceeded.";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string outcome;
        try {
            // Only ExcelError counts as a refusal; an exception of another type escapes the loop
            // and fails the test.
            const auto graphic = SVGGraphic::parse(ByteBuffer::copyOf(c.text));
            // The count covers drawn shapes, so documents holding nothing but a style sheet expect
            // 0.
            outcome = "graphic " + std::to_string(graphic.elements.size()) + " elements";
        } catch (const ExcelError &error) {
            outcome = error.description();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

} // namespace
} // namespace excelengine
