/*
 * Compares the hand-written style sheet scanners with regular expressions that define the expected
 * behaviour. Random texts, glued together from short pieces likely to form or almost form a match,
 * go through both, and the results must be identical. Each random test also counts its matches, so
 * it cannot pass on texts that exercise nothing. Fixed tables cover non-ASCII selectors and the
 * removal of literal pieces.
 */
#include "ExcelEngine/SVGGraphic/detail/StyleSheetScanner.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace excelengine {
namespace {

// The scanners stand in for a regex engine on file content; the regexes are the reference here.
std::string randomSheetText(std::mt19937 &random, std::span<const std::string_view> pieces) {
    // `pieces` must not be empty, or size() - 1 would wrap around to a huge index. The generator
    // comes in by reference so that each call continues the sequence; a copy would yield the same
    // text every round.
    std::uniform_int_distribution<std::size_t> pieceIndex(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 16);
    std::string text;
    for (int count = length(random); count > 0; --count)
        text += pieces[pieceIndex(random)];
    return text;
}

TEST(SVGStyleSheetScanner, FindsTheRulesThePatternFinds) {
    // A rule needs at least one character before its brace, while the body may be empty. Neither
    // part can contain a brace, so in "a{b{c}" the match is "b{c}" and the "a{" is passed over.
    const std::regex pattern(R"(([^{}]+)\{([^{}]*)\})");
    // Braces appear twice among the pieces to make complete rules more frequent.
    const std::string_view pieces[] = {"{",        "}",  "{",  "}",  "a",       "b c",
                                       ".x",       "#y", " ",  "\n", ";",       ":",
                                       "fill:red", "@m", "*/", "/*", "\xC3\xA9"};
    std::mt19937 random(20261215);
    int textsWithRules = 0;
    for (int round = 0; round < 100000; ++round) {
        const auto text = randomSheetText(random, pieces);
        std::vector<std::pair<std::string, std::string>> expected;
        for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end;
             ++match)
            expected.emplace_back((*match)[1].str(), (*match)[2].str());
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto &rule : detail::scanStyleRules(text))
            found.emplace_back(std::string(rule.selectors), std::string(rule.body));
        ASSERT_EQ(found, expected) << "text: " << text;
        textsWithRules += !found.empty();
    }
    EXPECT_GT(textsWithRules, 15000);
}

TEST(SVGStyleSheetScanner, RemovesTheCommentsThePatternRemoves) {
    // ECMAScript has no option for "." to match line breaks; [\s\S] is that dot.
    const std::regex pattern(R"(/\*[\s\S]*?\*/)");
    const std::string_view pieces[] = {"/*", "*/", "/", "*", "a", "{", "}", "\n", " ", "*/*"};
    std::mt19937 random(77);
    int textsWithComments = 0;
    for (int round = 0; round < 100000; ++round) {
        const auto text = randomSheetText(random, pieces);
        const auto expected = std::regex_replace(text, pattern, "");
        const auto found = detail::removeStyleComments(text);
        ASSERT_EQ(found, expected) << "text: " << text;
        textsWithComments += found != text;
    }
    EXPECT_GT(textsWithComments, 20000);
}

TEST(SVGStyleSheetScanner, ChecksSelectorsAsThePatternDoes) {
    // std::regex takes \w as ASCII only; the scanner's Unicode word characters are checked
    // by the table below.
    const std::regex pattern(R"(([A-Za-z][\w-]*|\*)?([.#][\w-]+)*)");
    const std::string_view pieces[] = {"a", "Z", "9", "_", "-", ".",    "#",
                                       "*", " ", ">", ":", "[", "rect", "x1"};
    std::mt19937 random(5);
    int accepted = 0;
    for (int round = 0; round < 100000; ++round) {
        const auto text = randomSheetText(random, pieces);
        // Matches the whole text, so a blank, ">" or ":" anywhere causes a refusal.
        const bool expected = std::regex_match(text, pattern);
        ASSERT_EQ(detail::isSimpleSelector(text), expected) << "selector: " << text;
        accepted += expected;
    }
    EXPECT_GT(accepted, 5000);
    struct Case {
        std::string_view selector;
        bool simple;
    } cases[] = {
        {"r\xC3\xA9gion.\xE5\x90\x8D", true}, // letters of any script
        {".a\xCC\x81", true},                 // a combining mark
        {"#\xD9\xA3", true},                  // an Arabic-Indic digit
        {".a\xE2\x80\xBF", true},             // connector punctuation
        {"\xC3\xA9t\xC3\xA9", false},         // a type must begin with an ASCII letter
        {".a\xC2\xA0", false},                // no-break space
        {".\xE2\x80\x94", false},             // em dash
        {".a\xF0\x9F\x98\x80", false},        // emoji
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(detail::isSimpleSelector(c.selector), c.simple);
    }
}

TEST(SVGStyleSheetScanner, RemovesLiteralPiecesLeftToRight) {
    EXPECT_EQ(detail::removeOccurrences("<![CDATA[a]]>b<![CDATA[", "<![CDATA["), "a]]>b");
    // The first occurrence starts at the second bracket; cutting it out leaves the first "]" and
    // the last ">".
    EXPECT_EQ(detail::removeOccurrences("]]]>>", "]]>"), "]>");
    EXPECT_EQ(detail::removeOccurrences("", "]]>"), "");
}

} // namespace
} // namespace excelengine
