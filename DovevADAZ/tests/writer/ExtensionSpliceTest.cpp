/*
 * Checks replaceExtensions, which takes a kept extension list as text, drops each ext that holds
 * one of the given uris and puts the new ones in just before the closing tag. One table drives the
 * test: a case gives the kept text, the uris and the additions, and the loop at the end compares
 * the whole returned string. A lost space or comment therefore fails as surely as a lost ext. An
 * empty result stands for no list at all.
 */
#include "DovevADAZ/writer/ExtensionSplice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {
namespace {

// The cases spell both uris out again inside their XML, so a change here has to be made there too,
// or the old ext would no longer match.
constexpr std::string_view spliceSparklineURI = "{05C60535-1F16-4fd2-B633-F4F36F0B64E0}";
constexpr std::string_view spliceRulesURI = "{78C0D931-6437-407d-A8EE-F0AAD7539E65}";

TEST(ReplaceExtensions, KeepsEveryByteOutsideTheReplacedExt) {
    const std::string newRules = R"(<ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><n/></ext>)";
    struct Case {
        std::string_view name;
        // No value means there is no kept list, which is a different input from a self-closing
        // one, though with the same addition both give the same result.
        std::optional<std::string> kept;
        std::vector<std::string_view> uris;
        // Written in the order given, after what is left of the old list. In the sparkline case
        // the old ext stood first, yet its replacement comes after OTHER and before the rules.
        std::vector<std::string> added;
        std::string expected;
    };
    // The uri counts wherever it stands inside an ext, even in its content, but not in a comment
    // or in a child of another name. Only the ext itself is cut: in the indented case its leading
    // two spaces and the newline after it both stay, which is why the expected text has a line of
    // two spaces before the new rules.
    const std::vector<Case> cases = {
        {"an unread ext stays before the new one",
         R"(<extLst><ext uri="{OTHER}"><y/></ext>)"
         R"(<ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><old/></ext></extLst>)",
         {spliceRulesURI},
         {newRules},
         R"(<extLst><ext uri="{OTHER}"><y/></ext>)" + newRules + "</extLst>"},
        {"prefixed list and children",
         R"(<x:extLst xmlns:x="urn:x"><x:ext uri="{OTHER}"/>)"
         R"(<x:ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><old/></x:ext></x:extLst>)",
         {spliceRulesURI},
         {newRules},
         R"(<x:extLst xmlns:x="urn:x"><x:ext uri="{OTHER}"/>)" + newRules + "</x:extLst>"},
        {"the list disappears with its only ext",
         R"(<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><old/></ext></extLst>)",
         {spliceRulesURI},
         {},
         ""},
        {"two ext with one uri both go",
         R"(<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><a/></ext>)"
         R"(<ext uri="{OTHER}"/><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><b/></ext>)"
         R"(</extLst>)",
         {spliceRulesURI},
         {},
         R"(<extLst><ext uri="{OTHER}"/></extLst>)"},
        {"a uri only in the content",
         R"(<extLst><ext uri="{OTHER}"/><ext><u>{78C0D931-6437-407d-A8EE-F0AAD7539E65}</u></ext>)"
         R"(</extLst>)",
         {spliceRulesURI},
         {},
         R"(<extLst><ext uri="{OTHER}"/></extLst>)"},
        // A uri outside any ext once stopped the removal, leaving the later ext beside its new
        // copy.
        {"a uri outside any ext stays, the ext after it goes",
         R"(<extLst><!-- {78C0D931-6437-407d-A8EE-F0AAD7539E65} --><ext uri="{OTHER}"/>)"
         R"(<ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><old/></ext></extLst>)",
         {spliceRulesURI},
         {newRules},
         R"(<extLst><!-- {78C0D931-6437-407d-A8EE-F0AAD7539E65} --><ext uri="{OTHER}"/>)" + newRules
             + "</extLst>"},
        {"a self-closing list is replaced",
         R"(<extLst/>)",
         {spliceRulesURI},
         {newRules},
         "<extLst>" + newRules + "</extLst>"},
        {"no fragment",
         std::nullopt,
         {spliceRulesURI},
         {newRules},
         "<extLst>" + newRules + "</extLst>"},
        {"no fragment and nothing new", std::nullopt, {spliceRulesURI}, {}, ""},
        // The text and comments between the children were once dropped.
        {"an indented list with a comment",
         "<extLst>\n  <!-- kept > as is -->\n  <ext uri=\"{OTHER}\"><y/></ext>\n"
         "  <ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\"><old/></ext>\n</extLst>",
         {spliceRulesURI},
         {newRules},
         "<extLst>\n  <!-- kept > as is -->\n  <ext uri=\"{OTHER}\"><y/></ext>\n  \n" + newRules
             + "</extLst>"},
        {"sparklines first, then the rules",
         R"(<extLst><ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}"><s/></ext>)"
         R"(<ext uri="{OTHER}"/></extLst>)",
         {spliceSparklineURI, spliceRulesURI},
         {"<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\"/>", newRules},
         R"(<extLst><ext uri="{OTHER}"/><ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}"/>)"
             + newRules + "</extLst>"},
        {"a child that is not an ext is never removed",
         R"(<extLst><other u="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"/></extLst>)",
         {spliceRulesURI},
         {},
         R"(<extLst><other u="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"/></extLst>)"},
        {"a CDATA section holding a closing tag",
         R"(<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><![CDATA[</ext>]]></ext>)"
         R"(<ext uri="{OTHER}"/></extLst>)",
         {spliceRulesURI},
         {},
         R"(<extLst><ext uri="{OTHER}"/></extLst>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<zedaridev::XMLFragment> kept;
        // The element name is given without a prefix even for the case whose text uses the x
        // prefix.
        if (c.kept)
            kept = zedaridev::XMLFragment{"extLst", *c.kept};
        EXPECT_EQ(replaceExtensions(kept, c.uris, c.added), c.expected);
    }
}

} // namespace
} // namespace dovevadaz
