/*
 * Compares and hashes the text fields of feature records so that equality and hash agree. The
 * optional and vector overloads hand their elements to the plain string one, so the treatment of
 * Unicode sits in a single place.
 */
#include "ZedarIdev/features/detail/FeatureFields.h"

#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <functional>

namespace zedaridev::detail {

bool sameText(const std::string &a, const std::string &b) {
    return canonicallyEqual(a, b);
}

bool sameText(const std::optional<std::string> &a, const std::optional<std::string> &b) {
    if (!a || !b)
        return !a && !b;
    return canonicallyEqual(*a, *b);
}

bool sameText(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    // The four-iterator form of std::equal gives false for lists of different length instead of
    // reading past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string &x, const std::string &y) { return sameText(x, y); });
}

std::size_t textHash(const std::string &text) {
    // Normalizing first gives canonically equivalent spellings the same bytes, and so the same
    // hash.
    return std::hash<std::string>{}(nfcNormalized(text));
}

std::size_t textHash(const std::optional<std::string> &text) {
    if (!text)
        return 0x51ed27;
    return textHash(*text);
}

std::size_t textHash(const std::vector<std::string> &texts) {
    Hasher hasher;
    hasher.add(texts.size());
    for (const std::string &text : texts)
        hasher.addHash(textHash(text));
    return hasher.value();
}

// Quotes inside the text are not escaped.
std::string inQuotes(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

} // namespace zedaridev::detail
