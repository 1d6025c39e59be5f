/*
 * Checks the matcher that recovers the arguments from a message, given the format with %@
 * placeholders that the message follows. The fixed pieces must cover the text from start to end,
 * and each placeholder needs at least one character. Earlier arguments end at the first place
 * where the next piece occurs, and the last one takes what remains before the suffix.
 */
#include "Tavelle/document/DiagnosticPattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::DiagnosticPattern;

// Unset arguments mean that the text must not match, whereas an empty list means a match of a
// format without placeholders.
struct PatternCase {
    const char *name;
    const char *format;
    std::string text;
    std::optional<std::vector<std::string>> arguments;
};

TEST(DiagnosticPattern, MatchesAnchoredWithShortestEarlierArguments) {
    // In the overlap case, "aba" would need its single b for both "ab" and "ba". The bytes C3 A9
    // are one UTF-8 character, so an argument takes both or neither. That literal is split in two
    // because a and b are hex digits and would otherwise extend the escape. With three parts, the
    // second ends at the first separator, which leaves the repeated one to the third.
    const std::vector<PatternCase> cases = {
        {"one part", "Missing package part %@.", "Missing package part xl/a.xml.",
         std::vector<std::string>{"xl/a.xml"}},
        {"first separator ends the first part", "malformed part %@: %@",
         "malformed part a.xml: b: c", std::vector<std::string>{"a.xml", "b: c"}},
        {"a part spans lines", "malformed part %@: %@", "malformed part x\ny: one\ntwo",
         std::vector<std::string>{"x\ny", "one\ntwo"}},
        {"empty part refused", "malformed part %@: %@", "malformed part : x", std::nullopt},
        {"empty last part refused", "malformed part %@: %@", "malformed part x: ", std::nullopt},
        {"prefix and suffix may not overlap", "ab%@ba", "aba", std::nullopt},
        {"text ends after the prefix", "corrupted container: %@",
         "corrupted container: ", std::nullopt},
        {"leading placeholder", "%@ is locked on a protected sheet.",
         "E5 is locked on a protected sheet.", std::vector<std::string>{"E5"}},
        {"missing suffix", "%@ is locked on a protected sheet.", "E5 is locked", std::nullopt},
        {"suffix must end the text", "Truncated ZIP part %@.", "Truncated ZIP part a. b.",
         std::vector<std::string>{"a. b"}},
        {"trailing text after the format", "no sheet named %@", "no sheet named", std::nullopt},
        {"adjacent placeholders take one character first", "%@%@",
         "\xC3\xA9"
         "ab",
         std::vector<std::string>{"\xC3\xA9", "ab"}},
        {"one character is too short for two parts", "%@%@", "\xC3\xA9", std::nullopt},
        {"three parts in quotes", "table \"%@\": totals-row function \"%@\" of column \"%@\" is",
         "table \"T\": totals-row function \"f\" of column \"a\" of column \"b\" is",
         std::vector<std::string>{"T", "f", "a\" of column \"b"}},
        {"no placeholder is an exact match", "unrecognized format", "unrecognized format",
         std::vector<std::string>{}},
        {"no placeholder, other text", "unrecognized format", "unrecognized formats", std::nullopt},
        {"case-sensitive", "Missing package part %@.", "missing package part a.", std::nullopt},
    };
    for (const PatternCase &row : cases) {
        SCOPED_TRACE(row.name);
        const auto match = DiagnosticPattern(row.format).match(row.text);
        // Stops on a mismatch, so that a match below implies row.arguments is set and can be
        // dereferenced.
        ASSERT_EQ(match.has_value(), row.arguments.has_value());
        if (match) {
            EXPECT_EQ(std::vector<std::string>(match->begin(), match->end()), *row.arguments);
        }
    }
}

// The shape that makes a backtracking matcher slow: a first piece that occurs everywhere and a
// last piece that never follows. One forward scan decides it.
TEST(DiagnosticPattern, RefusesALongNearMissWithoutBacktracking) {
    std::string text = "formula syntax error at ";
    for (int index = 0; index < 200'000; ++index)
        text += "1: ";
    // The final x means that " levels" never occurs, although 200,000 separators offer a place to
    // split.
    text += "x";
    const DiagnosticPattern pattern("formula syntax error at %@: %@ levels");
    EXPECT_FALSE(pattern.match(text));
    // Without the closing piece the same text matches: the first argument stops at the first ": ",
    // and the second is all the rest, later separators included.
    const auto lazy = DiagnosticPattern("formula syntax error at %@: %@").match(text);
    ASSERT_TRUE(lazy);
    EXPECT_EQ((*lazy)[0], "1");
    EXPECT_EQ((*lazy)[1].size(), text.size() - std::string("formula syntax error at 1: ").size());
}

} // namespace
