#pragma once

#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <optional>
#include <string>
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

/// Feeds an optional field as a presence flag followed, when present, by what `feed` adds.
template <typename T, typename Feed>
void hashOptional(Hasher &hasher, const std::optional<T> &field, Feed feed) {
    hasher.add(field.has_value());
    if (field)
        feed(*field);
}

} // namespace zedaridev::detail
