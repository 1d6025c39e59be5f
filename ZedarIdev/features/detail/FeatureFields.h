#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev::detail {

/// Texts of feature records compare as Unicode text: canonically equivalent spellings are
/// equal ("é" precomposed and "e" + U+0301). The hashes agree wherever the comparison does.
bool sameText(const std::string &a, const std::string &b);
/// Both absent, or both present and equal as Unicode text.
bool sameText(const std::optional<std::string> &a, const std::optional<std::string> &b);
/// Same length and equal as Unicode text element by element.
bool sameText(const std::vector<std::string> &a, const std::vector<std::string> &b);

std::size_t textHash(const std::string &text);
/// Absence hashes apart from every text.
std::size_t textHash(const std::optional<std::string> &text);
/// The element count followed by each element.
std::size_t textHash(const std::vector<std::string> &texts);

/// The text unchanged between two straight double quotes, as error sentences name things.
std::string inQuotes(std::string_view text);

/// The raw text of an optional enumeration, so that it is hashed as its text.
template <typename E>
std::optional<std::string_view> rawTextOf(const std::optional<E> &value) {
    if (!value)
        return std::nullopt;
    return toString(*value);
}

} // namespace zedaridev::detail
