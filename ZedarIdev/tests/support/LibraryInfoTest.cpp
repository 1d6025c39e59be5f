/*
 * Checks that the combined text is name, slash and version, and that shortening keeps at most two
 * version parts.
 */
#include "ZedarIdev/support/CorvaneInfo.h"

#include <gtest/gtest.h>

using namespace zedaridev;

TEST(CorvaneInfo, NamesAndShortVersion) {
    EXPECT_EQ(CorvaneInfo::nameAndVersion,
              std::string(CorvaneInfo::name) + "/" + std::string(CorvaneInfo::version));
    EXPECT_EQ(CorvaneInfo::shortVersion(), "2.1");
    struct Case {
        std::string_view version;
        std::string_view expected;
    };
    // Empty parts are skipped: "..3..4.5" gives "3.4" and "10." gives "10".
    const Case cases[] = {
        {"2.1.1", "2.1"}, {"7", "7"}, {"", ""}, {"..3..4.5", "3.4"}, {"10.", "10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(CorvaneInfo::shortVersionOf(c.version), c.expected);
    }
}
