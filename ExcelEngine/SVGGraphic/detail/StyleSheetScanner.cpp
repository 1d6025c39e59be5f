/*
 * Cuts a style sheet text into rules, removes comments or fixed pieces from text, and decides
 * whether a selector has the simple form. The functions share no state and do not call one
 * another. Rules come back as untrimmed views, so the scanned text must outlive them, while the
 * removing functions return new strings. The rule scan does not know comments and counts braces
 * inside them, so comments have to be removed before it. Selector lists are not split here, and a
 * comma makes a selector fail the check.
 */
#include "ExcelEngine/SVGGraphic/detail/StyleSheetScanner.h"

#include "ZedarIdev/support/Unicode.h"

#include <unicode/uchar.h>

namespace excelengine::detail {

namespace {

bool isBrace(char c) {
    return c == '{' || c == '}';
}

std::size_t nextBrace(std::string_view text, std::size_t from) {
    return text.find_first_of("{}", from);
}

/// A word character as regular expressions take "\w" over Unicode.
bool isSelectorWordCharacter(char32_t scalar) {
    if (scalar < 0x80)
        return (scalar >= 'a' && scalar <= 'z') || (scalar >= 'A' && scalar <= 'Z')
               || (scalar >= '0' && scalar <= '9') || scalar == '_';
    // The zero-width joiners are format characters, which neither the alphabetic property nor the
    // mask below covers.
    if (scalar == 0x200C || scalar == 0x200D)
        return true;
    const auto c = static_cast<UChar32>(scalar);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
        return true;
    const auto mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

bool isSelectorNameCharacter(char32_t scalar) {
    return scalar == '-' || isSelectorWordCharacter(scalar);
}

} // namespace

std::vector<StyleRuleText> scanStyleRules(std::string_view text) {
    std::vector<StyleRuleText> rules;
    std::size_t at = 0;
    while (at < text.size()) {
        // A rule needs at least one character before its "{", so a brace at this point cannot
        // begin one.
        if (isBrace(text[at])) {
            ++at;
            continue;
        }
        // Every start inside one run of non-braces reaches the same brace, so a run that cannot
        // start a rule is passed over whole.
        const auto open = nextBrace(text, at);
        if (open == std::string_view::npos)
            break;
        if (text[open] == '}') {
            at = open + 1;
            continue;
        }
        const auto close = nextBrace(text, open + 1);
        if (close == std::string_view::npos)
            break;
        // A block inside a block: the outer prelude is dropped and the scan resumes inside. In
        // "@media print { a { x } }" the one rule found is " a " with the body " x ".
        if (text[close] == '{') {
            at = open + 1;
            continue;
        }
        rules.push_back({text.substr(at, open - at), text.substr(open + 1, close - open - 1)});
        at = close + 1;
    }
    return rules;
}

std::string removeStyleComments(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const auto open = text.find("/*", at);
        if (open == std::string_view::npos)
            break;
        const auto close = text.find("*/", open + 2);
        // Without an end no later comment can end either.
        if (close == std::string_view::npos)
            break;
        result.append(text.substr(at, open - at));
        at = close + 2;
    }
    result.append(text.substr(at));
    return result;
}

// The piece must not be empty, because the search advances by its length. Text that joins up after
// a removal is not searched again: taking "ab" out of "aabb" leaves "ab".
std::string removeOccurrences(std::string_view text, std::string_view piece) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const auto found = text.find(piece, at);
        if (found == std::string_view::npos)
            break;
        result.append(text.substr(at, found - at));
        at = found + piece.size();
    }
    result.append(text.substr(at));
    return result;
}

// Both parts are optional, so an empty selector passes. "div.a#b" passes too, while "a b" fails at
// the space.
bool isSimpleSelector(std::string_view selector) {
    std::size_t at = 0;
    const auto scalarAt = [&](std::size_t index) {
        return zedaridev::decodeUTF8Scalar(selector.substr(index));
    };
    if (at < selector.size() && selector[at] == '*') {
        ++at;
    } else if (at < selector.size()
               && ((selector[at] >= 'A' && selector[at] <= 'Z')
                   || (selector[at] >= 'a' && selector[at] <= 'z'))) {
        ++at;
        while (at < selector.size() && selector[at] != '.' && selector[at] != '#') {
            const auto decoded = scalarAt(at);
            if (!isSelectorNameCharacter(decoded.scalar))
                return false;
            at += decoded.length;
        }
    }
    while (at < selector.size()) {
        if (selector[at] != '.' && selector[at] != '#')
            return false;
        ++at;
        const auto nameStart = at;
        while (at < selector.size() && selector[at] != '.' && selector[at] != '#') {
            const auto decoded = scalarAt(at);
            if (!isSelectorNameCharacter(decoded.scalar))
                return false;
            at += decoded.length;
        }
        // Refuses a "." or "#" without a name, as in "a..b" or a lone ".".
        if (at == nameStart)
            return false;
    }
    return true;
}

} // namespace excelengine::detail
