#pragma once

#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zedaridev::detail {

/// Feeds one value: through its own `hashInto` when it has one, else through `Hasher::add`; an
/// optional as a presence mark followed by the value when present, so that an absent field never
/// hashes like a present one.
template <typename T>
void hashField(Hasher &hasher, const T &value) {
    feedField(hasher, value);
}

} // namespace zedaridev::detail
