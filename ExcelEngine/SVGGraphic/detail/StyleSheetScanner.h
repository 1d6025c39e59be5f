#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace excelengine::detail {

/// One rule a style sheet scan finds: the text before its block and the text inside its braces
/// (views into the scanned text).
struct StyleRuleText {
    std::string_view selectors;
    std::string_view body;
};

/// Every rule of a style sheet text, left to right: a run of characters other than braces, "{",
/// a run of characters other than braces, "}". The search resumes after each "}". This is what
/// the pattern ([^{}]+)\{([^{}]*)\} finds, in one pass without backtracking: a text without
/// braces, or a block without an end, costs a step per byte.
std::vector<StyleRuleText> scanStyleRules(std::string_view text);

/// The text with every comment removed: "/*" to the first "*/" after it (line breaks included),
/// the search resuming after each comment; an unclosed "/*" and what follows it stay. This is
/// what replacing /\*.*?\*/ (with "." matching line breaks) by nothing gives.
std::string removeStyleComments(std::string_view text);

/// The text with every occurrence of `piece` removed, left to right without overlaps, as a
/// replace-all of a literal gives it.
std::string removeOccurrences(std::string_view text, std::string_view piece);

/// True when the whole selector is an optional type ("*" or a letter followed by word
/// characters and "-") followed by any number of "." or "#" parts, each with at least one word
/// character or "-": the pattern ^([A-Za-z][\w-]*|\*)?([.#][\w-]+)*$, where \w takes the
/// Unicode word characters (letters, marks, decimal digits, connector punctuation and the two
/// zero-width joiners).
bool isSimpleSelector(std::string_view selector);

} // namespace excelengine::detail
