/*
 * Checks how SVGGraphic reads the small languages inside attributes: colours, numbers, lengths,
 * declarations, transforms and path data. Most tests run a table of texts against expected values
 * and name the failing row through a scoped trace. Two tests use random input instead: the
 * transform scanner is compared with a regular expression, and arcs are compared with the ellipse
 * they were drawn from. Malformed text is expected to give no value or the part read before the
 * error, not an exception.
 */
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/SVGGraphic/detail/TransformScanner.h"
#include "ZedarIdev/support/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace excelengine {
namespace {

using Point = SVGGraphic::Point;
using Segment = SVGGraphic::Segment;

TEST(SVGParseColor, ReadsHexFunctionsAndNames) {
    struct Case {
        std::string_view text;
        // Empty for whatever is not a solid colour, which includes none, currentColor, transparent
        // and url() as well as malformed text.
        std::optional<std::string> color;
    };
    // Short hex digits are doubled and alpha is dropped, so #abcd gives AABBCC. Channels are
    // clamped and rounded: in rgba(300,-5,12.5,0.5) they become 255, 0 and 13, hence FF000D.
    // Percentages are sensitive to the arithmetic used: 10% of 255 is 25.5 and gives 1A (26),
    // while 50% is 127.5 and gives 7F (127), so rearranging the calculation can change a result.
    const Case cases[] = {
        {" #ABC\n", "AABBCC"},
        {"#abcd", "AABBCC"},
        {"#a0B1c2", "A0B1C2"},
        {"#aabbccdd", "AABBCC"},
        {"#12345", std::nullopt},
        {"#ggg", std::nullopt},
        {"#", std::nullopt},
        {"#abc ", "AABBCC"},
        {"RGB(10%, 20%, 30%)", "1A334D"},
        {"rgb(1 2 3)", "010203"},
        {"rgb(1/2/3)", "010203"},
        {"rgb(255, 0, 128)", "FF0080"},
        {"rgb(100%,50%,0%)", "FF7F00"},
        {"rgba(300,-5,12.5,0.5)", "FF000D"},
        {"rgb(0.5,1.5,2.4999)", "010202"},
        {"rgb(1,2)", std::nullopt},
        {"rgb(a,b,c)", std::nullopt},
        {"rgb(1,2,3", std::nullopt},
        {"rgb(\t1,2,3)", std::nullopt},
        {"rgb(1e999,0,0)", std::nullopt},
        {"rgb(1,2,3)x", std::nullopt},
        {"Crimson", "DC143C"},
        {"green", "008000"},
        {" GREY ", "808080"},
        {"transparent", std::nullopt},
        {"none", std::nullopt},
        {"currentColor", std::nullopt},
        {"url(#g)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SVGGraphic::parseColor(c.text), c.color);
    }
}

TEST(SVGNamedColors, HoldsTheKeywordTable) {
    const auto &names = SVGGraphic::namedColors();
    EXPECT_EQ(names.size(), 68u);
    EXPECT_EQ(names.at("cornflowerblue"), "6495ED");
    EXPECT_EQ(names.at("gray"), names.at("grey"));
    EXPECT_FALSE(names.contains("transparent"));
    // Equal addresses mean that both calls return the same table, not a fresh one for each lookup.
    EXPECT_EQ(&names, &SVGGraphic::namedColors());
}

TEST(SVGParseNumberList, StopsAtTheFirstNonNumber) {
    struct Case {
        std::string_view text;
        std::vector<double> numbers;
    };
    // Separators may repeat, and a second decimal point starts a new number, so "0.5.5" gives 0.5
    // twice and "1..5" gives 1 and 0.5. A sign also starts one: "-.5e1+3" is -5 and 3. An exponent
    // without digits discards its number here, so "1e" gives an empty list, whereas scanNumber
    // reads 1 from the same text.
    const Case cases[] = {
        {"10 20,30", {10, 20, 30}},
        {"10 px 20", {10}},
        {"1,,2", {1, 2}},
        {" 1 , 2 ", {1, 2}},
        {"1\n2", {1, 2}},
        {"1\u20032", {1, 2}},
        {"0.5.5", {0.5, 0.5}},
        {"1..5", {1, 0.5}},
        {"5.", {5}},
        {"5.x 3", {5}},
        {"-.5e1+3", {-5, 3}},
        {"1e", {}},
        {"2E+ 3", {}},
        {"4 1e2", {4, 100}},
        // An overflowing value ends the list, so no infinity reaches a viewBox or transform.
        {"1 1e999 2", {1}},
        {".", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SVGGraphic::parseNumberList(c.text), c.numbers);
    }
}

TEST(SVGScanNumber, TakesTheExponentOnlyWithDigits) {
    struct Case {
        std::u32string_view text;
        std::optional<double> value;
        // Where scanning stopped. Separators passed over before a failed read still count, so "
        // ,x" leaves 2, but a number that overflows leaves the index at its start.
        std::size_t indexAfter;
    };
    // An "e" with no digits after it is left unread: "1e+x" gives 1 and stops at index 1. In
    // "2E-2," the exponent is complete, so the scan stops at the comma, index 4.
    const Case cases[] = {
        {U"  12abc", 12, 4},
        {U"1e5", 1e5, 3},
        {U"1e", 1, 1},
        {U"1e+x", 1, 1},
        {U"2E-2,", 0.02, 4},
        {U"x", std::nullopt, 0},
        {U" ,x", std::nullopt, 2},
        {U"1e999", std::nullopt, 0},
        {U"-.5", -0.5, 3},
        {U"+.x", std::nullopt, 0},
        {U"", std::nullopt, 0},
    };
    for (const auto &c : cases) {
        // The trace shows the length of the text, not the text itself, and several rows share a
        // length.
        SCOPED_TRACE(testing::PrintToString(std::u32string(c.text).size()));
        // Passed by reference, so it is both the starting position and the result and has to be
        // reset for each row.
        std::size_t index = 0;
        EXPECT_EQ(SVGGraphic::scanNumber(c.text, index), c.value);
        EXPECT_EQ(index, c.indexAfter);
    }
}

TEST(SVGParseLength, ConvertsUnitsAndRefusesNonPositive) {
    struct Case {
        std::optional<std::string_view> text;
        std::optional<double> length;
    };
    // Units convert at 96 to the inch: 3pt is 3 * 96 / 72 = 4 and 2pc is 2 * 16 = 32. An em counts
    // as a fixed 16 and an ex as 8. Unit names are case-sensitive, and surrounding spaces, tabs
    // and no-break spaces are dropped but a line feed is not. The mm and cm rows compute the
    // factor first because the comparison is exact, and another order of operations could differ
    // in the last bit.
    const Case cases[] = {
        {"12", 12},
        {"12px", 12},
        {"1in", 96},
        {"3pt", 4},
        {"2pc", 32},
        {" 5 mm ", 5 * (96.0 / 25.4)},
        {"2.5cm", 2.5 * (96.0 / 2.54)},
        {"1em", 16},
        {"1ex", 8},
        {"\t7\u00A0", 7},
        {"50%", std::nullopt},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"-5px", std::nullopt},
        {"5MM", std::nullopt},
        {"12PX", std::nullopt},
        {"auto", std::nullopt},
        {"10\n", std::nullopt},
        {"1e999", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        EXPECT_EQ(SVGGraphic::parseLength(c.text), c.length);
    }
}

TEST(SVGParseDeclarations, KeepsTheLastOfEachName) {
    using Map = std::unordered_map<std::string, std::string>;
    struct Case {
        std::string_view text;
        Map declarations;
    };
    // Names are lowered before they are stored, so "A:x;a:y" leaves one entry with the later
    // value. The text splits at the first colon, which keeps "a:b" whole as a font value. Nothing
    // at all after the colon drops the declaration, while a lone space keeps it with an empty
    // value. The !important suffix is removed only in lower case.
    const Case cases[] = {
        {"a:1;;b : 2 ;c", {{"a", "1"}, {"b", "2"}}},
        {"A:x;a:y", {{"a", "y"}}},
        {"color: red !important", {{"color", "red"}}},
        {"color: red !IMPORTANT", {{"color", "red !IMPORTANT"}}},
        {"Fill: red ; stroke:blue !important;fill:#fff", {{"fill", "#fff"}, {"stroke", "blue"}}},
        {"fill;fill:;:red", {}},
        {"::red", {}},
        {"fill: ", {{"fill", ""}}},
        {"font: a:b", {{"font", "a:b"}}},
        {"x:1 !important\n", {{"x", "1"}}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SVGGraphic::parseDeclarations(c.text), c.declarations);
    }
}

// Compares with a tolerance because the cosine of 90 degrees comes out as a tiny nonzero number in
// floating point.
void expectTransformNear(const SVGGraphic::Transform &actual,
                         const SVGGraphic::Transform &expected) {
    // Both arrays must list the fields in the same order; the index in a failure message refers to
    // it.
    const double a[] = {actual.a, actual.b, actual.c, actual.d, actual.tx, actual.ty};
    const double e[] = {expected.a, expected.b, expected.c, expected.d, expected.tx, expected.ty};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(a[i], e[i], 1e-12) << "component " << i;
}

TEST(SVGParseTransform, MultipliesFunctionsFirstAppliedLast) {
    struct Case {
        std::optional<std::string_view> text;
        SVGGraphic::Transform transform;
    };
    // Unknown names are skipped, and Scale with a capital is one of them. A centre for rotate
    // counts only with exactly three arguments; with two or four the turn is about the origin. A
    // matrix with fewer than six numbers has no effect, while extra scale arguments are ignored.
    // Arguments follow the number list rules, so "1 px 2" gives translate just the 1.
    const Case cases[] = {
        {std::nullopt, {}},
        {"rotate(90)", {0, 1, -1, 0, 0, 0}},
        {"rotate(90 10 10)", {0, 1, -1, 0, 20, 0}},
        {"rotate(90, 10 1 1)", {0, 1, -1, 0, 0, 0}},
        {"rotate(90 10)", {0, 1, -1, 0, 0, 0}},
        {"matrix(1 0 0 1 5)", {}},
        {"matrix(1,2,3,4,5,6)", {1, 2, 3, 4, 5, 6}},
        {"scale()", {}},
        {"translate(5)", {1, 0, 0, 1, 5, 0}},
        {"scale(2)", {2, 0, 0, 2, 0, 0}},
        {"scale(2 3 4)", {2, 0, 0, 3, 0, 0}},
        {"translate(10,0) scale(2)", {2, 0, 0, 2, 10, 0}},
        {"scale(2) translate(10,0)", {2, 0, 0, 2, 20, 0}},
        {"skewX(45)", {1, 0, 1, 1, 0, 0}},
        {"skewY(45)", {1, 1, 0, 1, 0, 0}},
        {"foo, translate \n(3 4) bar(1)", {1, 0, 0, 1, 3, 4}},
        {"Scale(2) translate(1 px 2)", {1, 0, 0, 1, 1, 0}},
        {"translate(1e999 5)", {}},
        {"translate(1 2", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        expectTransformNear(SVGGraphic::parseTransform(c.text), c.transform);
    }
    // Relative to the centre (10,10) the point is (0,-10). The turn takes that to (10,0), which is
    // (20,10) in absolute terms.
    const auto rotated = SVGGraphic::parseTransform("rotate(90 10 10)").apply({10, 0});
    EXPECT_NEAR(rotated.x, 20, 1e-12);
    EXPECT_NEAR(rotated.y, 10, 1e-12);
    // The function written last acts first: (1,1) scales to (2,2) and then moves to (12,2).
    const auto chained = SVGGraphic::parseTransform("translate(10,0) scale(2)").apply({1, 1});
    EXPECT_EQ(chained, (Point{12, 2}));
}

// The scanner stands in for a regex engine on file content; the regex is the reference here.
TEST(SVGTransformScanner, FindsWhatThePatternFinds) {
    // Group 1 is the function name and group 2 the raw arguments, which may be empty or contain
    // "(" but end at the first ")".
    const std::regex pattern(R"((matrix|translate|scale|rotate|skewX|skewY)\s*\(([^)]*)\))");
    // Cut-off names and half-built calls probe near misses, repeated closing brackets make
    // complete calls more frequent, and the last piece is a two-byte character.
    const std::string_view pieces[] = {
        "matrix", "translate", "scale",    "rotate",  "skewX", "skewY", "skew", "rot",     "sca",
        "scale(", "rotate (",  "skewY\n(", "matrix(", "(",     ")",     ")",    ")",       " ",
        "\t",     "\n",        ",",        "1",       "-2.5",  "e",     "x",    "\xC3\xA9"};
    // The fixed seed repeats the same texts on each run with a given standard library. The
    // distributions may differ between libraries, so the minimum at the end must leave a margin.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> pieceIndex(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    int textsWithMatches = 0;
    for (int round = 0; round < 100000; ++round) {
        std::string text;
        for (int count = length(random); count > 0; --count)
            text += pieces[pieceIndex(random)];
        std::vector<std::pair<std::string, std::string>> expected;
        for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end;
             ++match)
            expected.emplace_back((*match)[1].str(), (*match)[2].str());
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto &function : detail::scanTransformFunctions(text))
            found.emplace_back(std::string(function.name), std::string(function.arguments));
        // Stops at the first difference, since the printed text is enough to reproduce it.
        ASSERT_EQ(found, expected) << "text: " << text;
        textsWithMatches += !found.empty();
    }
    // The pieces must make matches often enough for the comparison to mean something.
    EXPECT_GT(textsWithMatches, 20000);
}

// The tables give four decimals, such as 6.6667, so points are compared within 0.005. A failed
// assertion leaves only this helper, and the caller goes on with its next row.
void expectSegmentsNear(const std::vector<Segment> &actual, const std::vector<Segment> &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    const auto near = [](Point p, Point q) {
        EXPECT_NEAR(p.x, q.x, 0.005);
        EXPECT_NEAR(p.y, q.y, 0.005);
    };
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        // Must come before the cubic comparison: with equal kinds, asCubic() on the expected
        // segment cannot be null when the actual one is a cubic.
        ASSERT_EQ(actual[i].kind(), expected[i].kind());
        if (const auto *cubic = actual[i].asCubic()) {
            near(cubic->control1, expected[i].asCubic()->control1);
            near(cubic->control2, expected[i].asCubic()->control2);
        }
        // Segments without an end point need no more than the kind check.
        if (const auto end = actual[i].endPoint())
            near(*end, *expected[i].endPoint());
    }
}

// An error keeps the segments already read and drops the unfinished command with what follows it,
// so "M0 0L10" leaves just the move. Leading numbers without a command give nothing, but a path
// may start with L.
TEST(SVGParsePathData, ReadsCommandsUpToTheFirstError) {
    struct Case {
        std::string_view text;
        std::vector<Segment> segments;
    };
    const auto move = Segment::move;
    const auto line = Segment::line;
    // Quadratic curves and arcs are expected as cubics too. For "M0 0Q10 10 20 0" each control
    // point lies two thirds of the way from an end to (10,10): from (0,0) that is (6.6667,6.6667),
    // and from (20,0) it is (13.3333,6.6667).
    const auto cubic = Segment::cubic;
    // S and T mirror the previous control point: (3,4) about (5,6) gives (7,8). With no such curve
    // before them they use the current point. After z, relative commands start from the subpath's
    // start, so "l1 0" reaches (2,1). Arc flags are single digits that may run together, so "1020
    // 0" reads as 1, 0, 20, 0. An arc with a zero radius becomes a line, and one that ends where
    // it starts adds nothing.
    const Case cases[] = {
        {"M10 10 20 20", {move({10, 10}), line({20, 20})}},
        {"m10 10 5 5", {move({10, 10}), line({15, 15})}},
        {"M0 0L10", {move({0, 0})}},
        {"M1 2h3v4H0V-1", {move({1, 2}), line({4, 2}), line({4, 6}), line({0, 6}), line({0, -1})}},
        {"M0 0Q10 10 20 0", {move({0, 0}), cubic({6.6667, 6.6667}, {13.3333, 6.6667}, {20, 0})}},
        {"M0 0T10 0", {move({0, 0}), cubic({0, 0}, {3.3333, 0}, {10, 0})}},
        {"M0 0Q10 10 20 0T40 0",
         {move({0, 0}), cubic({6.6667, 6.6667}, {13.3333, 6.6667}, {20, 0}),
          cubic({26.6667, -6.6667}, {33.3333, -6.6667}, {40, 0})}},
        {"M0 0C1 2 3 4 5 6S9 9 10 10",
         {move({0, 0}), cubic({1, 2}, {3, 4}, {5, 6}), cubic({7, 8}, {9, 9}, {10, 10})}},
        {"M0 0L5 5S9 9 10 10", {move({0, 0}), line({5, 5}), cubic({5, 5}, {9, 9}, {10, 10})}},
        {"M1 1c1 1 2 2 3 3s1 1 2 2",
         {move({1, 1}), cubic({2, 2}, {3, 3}, {4, 4}), cubic({5, 5}, {5, 5}, {6, 6})}},
        {"M0 0 L10 0 Z 5 5", {move({0, 0}), line({10, 0}), Segment::close()}},
        {"M1 1 L2 2 z l1 0", {move({1, 1}), line({2, 2}), Segment::close(), line({2, 1})}},
        {"10 10", {}},
        {"L5 5", {line({5, 5})}},
        {"M0 0 X1 1", {move({0, 0})}},
        {"M1e2 0", {move({100, 0})}},
        {"M0 0L1e 5", {move({0, 0})}},
        {"M0 0L1 1e999", {move({0, 0})}},
        {"M0 0A0 5 0 0 1 10 0", {move({0, 0}), line({10, 0})}},
        {"M5 5A5 5 0 0 1 5 5", {move({5, 5})}},
        {"M0 0 A10 10 0 0 1 20 0",
         {move({0, 0}), cubic({0, -5.5228}, {4.4772, -10}, {10, -10}),
          cubic({15.5228, -10}, {20, -5.5228}, {20, 0})}},
        {"M0 0a10 10 0 1020 0",
         {move({0, 0}), cubic({0, 5.5228}, {4.4772, 10}, {10, 10}),
          cubic({15.5228, 10}, {20, 5.5228}, {20, 0})}},
        {"M0 0A10 10 0 2 0 20 0", {move({0, 0})}},
        {"M0 0A10 10 0 0", {move({0, 0})}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        expectSegmentsNear(SVGGraphic::parsePathData(c.text), c.segments);
    }
}

// Arcs drawn from a known ellipse: the cubics must end exactly at the written end point and
// keep within a thousandth of the radius of the ellipse.
TEST(SVGParsePathData, ArcCubicsFollowTheEllipse) {
    std::mt19937 random(1215);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::uniform_real_distribution<double> radius(0.5, 80);
    std::uniform_real_distribution<double> angle(-180, 180);
    // Stays clear of zero and of a full turn, where start and end would meet and no arc would be
    // drawn.
    std::uniform_real_distribution<double> turn(0.05, 2 * std::numbers::pi - 0.05);
    for (int round = 0; round < 2000; ++round) {
        const Point centre{coordinate(random), coordinate(random)};
        const double rx = radius(random);
        const double ry = radius(random);
        const double degrees = angle(random);
        const double phi = degrees * std::numbers::pi / 180;
        const double theta1 = angle(random) * std::numbers::pi / 180;
        const double delta = random() % 2 ? turn(random) : -turn(random);
        // Takes the point at `theta` on an ellipse aligned with the axes, rotates it by phi and
        // moves it to the centre.
        const auto onEllipse = [&](double theta) {
            return Point{centre.x + std::cos(phi) * rx * std::cos(theta)
                             - std::sin(phi) * ry * std::sin(theta),
                         centre.y + std::sin(phi) * rx * std::cos(theta)
                             + std::cos(phi) * ry * std::sin(theta)};
        };
        const Point start = onEllipse(theta1);
        const Point end = onEllipse(theta1 + delta);
        using zedaridev::shortestDoubleText;
        // The large-arc flag is 1 when the turn exceeds half a circle, and the sweep flag is 1
        // when the angle grows. The exact end point check below relies on the number text reading
        // back to the same double.
        const std::string path = "M" + shortestDoubleText(start.x) + " "
                                 + shortestDoubleText(start.y) + "A" + shortestDoubleText(rx) + " "
                                 + shortestDoubleText(ry) + " " + shortestDoubleText(degrees) + " "
                                 + (std::abs(delta) > std::numbers::pi ? "1" : "0") + " "
                                 + (delta > 0 ? "1" : "0") + " " + shortestDoubleText(end.x) + ","
                                 + shortestDoubleText(end.y);
        SCOPED_TRACE(path);
        const auto segments = SVGGraphic::parsePathData(path);
        // One move, then one to four cubics.
        ASSERT_GE(segments.size(), 2u);
        ASSERT_LE(segments.size(), 5u);
        // Exact equality: the last cubic must take the written end point itself, not one
        // recomputed from angles, or rounding would leave a small gap.
        EXPECT_EQ(segments.back().endPoint(), end);
        Point from = start;
        for (std::size_t i = 1; i < segments.size(); ++i) {
            const auto *cubic = segments[i].asCubic();
            ASSERT_NE(cubic, nullptr);
            // The step 0.125 is exact in binary, so the loop takes nine samples and does reach t =
            // 1.
            for (double t = 0; t <= 1; t += 0.125) {
                const double s = 1 - t;
                const Point q{s * s * s * from.x + 3 * s * s * t * cubic->control1.x
                                  + 3 * s * t * t * cubic->control2.x + t * t * t * cubic->end.x,
                              s * s * s * from.y + 3 * s * s * t * cubic->control1.y
                                  + 3 * s * t * t * cubic->control2.y + t * t * t * cubic->end.y};
                const double dx = q.x - centre.x;
                const double dy = q.y - centre.y;
                // Undoes the placement: with the centre subtracted, rotating by -phi and dividing
                // by the radii maps the ellipse to the unit circle, so the distance from the
                // origin should be 1.
                const double x = std::cos(phi) * dx + std::sin(phi) * dy;
                const double y = -std::sin(phi) * dx + std::cos(phi) * dy;
                ASSERT_NEAR(std::hypot(x / rx, y / ry), 1, 1e-3) << "segment " << i << " t " << t;
            }
            // The next cubic begins where this one ends.
            from = cubic->end;
        }
    }
}

} // namespace
} // namespace excelengine
