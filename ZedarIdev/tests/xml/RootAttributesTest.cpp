/*
 * Checks that a root start tag puts namespaces first, then modelled attributes in the order added,
 * then kept ones by name, with values escaped.
 */
#include "ZedarIdev/xml/RootAttributes.h"

#include <gtest/gtest.h>

using namespace zedaridev;

TEST(RootAttributes, ModelledValuesWinAndKeptOnesFollowInNameOrder) {
    RootAttributes root("pivotTableDefinition", {{"", "main"}, {"r", "rel"}});
    root.add("name", "a");
    root.add("cacheId", "1");
    root.add("name", "b");
    root.add("dataOnRows", std::nullopt);
    root.addRemaining({{"zeta", "1"}, {"name", "c"}, {"alpha", "2"}});
    EXPECT_EQ(root.startTag(), "<pivotTableDefinition xmlns=\"main\" xmlns:r=\"rel\" name=\"a\" "
                               "cacheId=\"1\" alpha=\"2\" zeta=\"1\">");
    // The four are name, cacheId, alpha and zeta: the nullopt dataOnRows adds nothing, and
    // namespace declarations are not counted.
    EXPECT_EQ(root.names.size(), 4u);
    EXPECT_FALSE(root.names.contains("xmlns"));
}

TEST(RootAttributes, ValuesAreEscaped) {
    RootAttributes root("worksheet", {});
    root.add("title", "a<b & \"c\"\n");
    EXPECT_EQ(root.startTag(), "<worksheet title=\"a&lt;b &amp; &quot;c&quot;&#10;\">");
}
