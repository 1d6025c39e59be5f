#include "DovevADAZ/reader/StylesParser.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace dovevadaz {
namespace {

// Sheet workers share one prepared parser and look up without a lock: every lookup must only
// read, so ThreadSanitizer sees no race and the prepared objects stay the ones handed out.
TEST(StylesParserConcurrent, PreparedLookupsFromEightThreadsOnlyRead) {
    constexpr int formatCount = 40;
    std::string part = R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="[h]:mm"/>)"
                       R"(</numFmts><fonts><font/><font><b/></font></fonts><cellXfs>)";
    for (int i = 0; i < formatCount; ++i)
        part += "<xf numFmtId=\""
                + std::to_string(i % 3 == 0   ? 0
                                 : i % 3 == 1 ? 14
                                              : 164)
                + "\" fontId=\"" + std::to_string(i % 2 == 0 ? 9 : 1) + "\"/>";
    part += "</cellXfs></styleSheet>";
    StylesParser parser;
    zedaridev::SAXDriver::parseData(part, "xl/styles.xml", parser);
    parser.assignNamedStyleNames();
    parser.prepareLookups();

    std::vector<const zedaridev::SharedStyle *> before;
    std::vector<StylesParser::NumericKind> kinds;
    for (int i = 0; i < formatCount; ++i) {
        before.push_back(parser.sharedStyle(i).get());
        kinds.push_back(parser.numericKind(i));
    }

    constexpr int threadCount = 8;
    constexpr int lookupsPerThread = 1'000'000;
    std::atomic<int> mismatches{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, seed = t] {
            std::mt19937 random(static_cast<std::uint32_t>(seed));
            // A quarter of the indexes fall outside the table, on both sides.
            std::uniform_int_distribution<std::int64_t> index(-10, formatCount + 9);
            int wrong = 0;
            for (int n = 0; n < lookupsPerThread; ++n) {
                const std::int64_t i = index(random);
                const bool inRange = i >= 0 && i < formatCount;
                const auto shared = parser.sharedStyle(i);
                const auto kind = parser.numericKind(i);
                const auto &style = parser.style(i);
                if (inRange) {
                    const auto at = static_cast<std::size_t>(i);
                    wrong += shared.get() != before[at] || kind != kinds[at]
                             || &style != &parser.cellXfs()[at];
                } else {
                    wrong += shared != nullptr || kind != StylesParser::NumericKind::plain
                             || &style != &zedaridev::CellStyle::defaultStyle();
                }
            }
            mismatches += wrong;
        });
    }
    threads.clear();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(parser.preparedCount(), static_cast<std::size_t>(formatCount));
    for (int i = 0; i < formatCount; ++i)
        EXPECT_EQ(parser.sharedStyle(i).get(), before[static_cast<std::size_t>(i)]);
    // Formats with general numbers and an unknown font are the default style (no object);
    // equal formats share one object.
    EXPECT_EQ(before[0], nullptr);
    EXPECT_NE(before[1], nullptr);
    EXPECT_EQ(before[1], before[7]);
    EXPECT_EQ(kinds[1], StylesParser::NumericKind::date);
    EXPECT_EQ(kinds[2], StylesParser::NumericKind::duration);
}

} // namespace
} // namespace dovevadaz
