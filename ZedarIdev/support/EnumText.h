#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zedaridev {

/// The raw text of an enumeration value whose cases are numbered from 0 in the order of `texts`.
template <typename E, std::size_t N>
constexpr std::string_view rawText(const std::array<std::string_view, N> &texts, E value) noexcept {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? texts[index] : std::string_view();
}

/// The case whose raw text is exactly `text` (case-sensitive); none for any other text.
template <typename E, std::size_t N>
constexpr std::optional<E> fromRawText(const std::array<std::string_view, N> &texts,
                                       std::string_view text) noexcept {
    for (std::size_t i = 0; i < N; ++i)
        if (texts[i] == text)
            return static_cast<E>(i);
    return std::nullopt;
}

} // namespace zedaridev
