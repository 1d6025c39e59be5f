#pragma once

#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zedaridev::detail {

/// Feeds one value: through its own `hashInto` when it has one, else through `Hasher::add`.
template <typename T>
void hashField(Hasher &hasher, const T &value) {
    if constexpr (requires { value.hashInto(hasher); })
        value.hashInto(hasher);
    else
        hasher.add(value);
}

/// Feeds an optional as a presence mark followed by the value when present, so that an absent
/// field never hashes like a present one.
template <typename T>
void hashField(Hasher &hasher, const std::optional<T> &value) {
    hasher.add(value.has_value());
    if (value)
        hashField(hasher, *value);
}

} // namespace zedaridev::detail
