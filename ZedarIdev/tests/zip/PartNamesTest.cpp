#include "ZedarIdev/zip/PartNames.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {
namespace {

TEST(ResolveRelationshipTarget, Examples) {
    struct Case {
        std::string_view target;
        std::string_view base;
        std::string_view path;
    };
    const std::vector<Case> cases = {
        {"../comments1.xml", "xl/worksheets", "xl/comments1.xml"},
        {"../../x.xml", "xl", "x.xml"},
        {"./../drawings//drawing1.xml", "xl/worksheets", "xl/drawings/drawing1.xml"},
        {"media/image1.png", "xl/", "xl/media/image1.png"},
        {"a/./b/../c", "xl", "xl/a/c"},
        {"/xl/media/image1.png", "xl/worksheets", "xl/media/image1.png"},
        {"/xl/media/image1.png", "", "xl/media/image1.png"},
        {"", "xl/worksheets", "xl/worksheets"},
        {"..", "", ""},
        // An absolute target is cleaned like a relative one.
        {"//xl//media/", "x", "xl/media"},
        {"/../x.xml", "y", "x.xml"},
        {"./a//b.xml", "", "a/b.xml"},
        // Percent escapes and case are part of the name: a package stores "a%20b.xml" so.
        {"A%20b.xml", "xl", "xl/A%20b.xml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " from " + std::string(c.base));
        EXPECT_EQ(resolveRelationshipTarget(c.target, c.base), c.path);
    }
}

// Targets and bases built from "..", ".", empty and plain components, with leading and trailing
// slashes: the result never has an empty, "." or ".." component, and resolving it again from the
// root changes nothing.
TEST(ResolveRelationshipTarget, NeverLeavesTheRootOrAnEmptyComponent) {
    std::mt19937 random(20261212);
    const std::vector<std::string> pieces = {"..", ".", "", "xl", "media", "a.xml"};
    const auto generate = [&] {
        std::string text = random() % 3 == 0 ? "/" : "";
        const std::size_t count = random() % 6;
        for (std::size_t i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()] + (i + 1 < count ? "/" : "");
        if (random() % 3 == 0)
            text += '/';
        return text;
    };
    for (int round = 0; round < 5000; ++round) {
        const std::string target = generate();
        const std::string base = generate();
        const std::string path = resolveRelationshipTarget(target, base);
        SCOPED_TRACE(target + " from " + base + " gives " + path);
        EXPECT_FALSE(path.starts_with('/') || path.ends_with('/'));
        EXPECT_EQ(path.find("//"), std::string::npos);
        for (const std::string_view dots : {".", ".."})
            EXPECT_FALSE(path == dots || path.starts_with(std::string(dots) + "/")
                         || path.ends_with("/" + std::string(dots))
                         || path.find("/" + std::string(dots) + "/") != std::string::npos);
        EXPECT_EQ(resolveRelationshipTarget(path, ""), path);
        EXPECT_EQ(resolveRelationshipTarget("/" + path, base), path);
    }
}

} // namespace
} // namespace zedaridev
