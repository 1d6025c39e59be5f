#pragma once

#include "ZedarIdev/styles/detail/StyleSupport.h"
#include "ZedarIdev/support/Hash.h"

#include <map>
#include <string>
#include <vector>

namespace zedaridev::detail {

/// The entry count, then each name and value in name order.
inline void addTextMap(Hasher &hasher, const std::map<std::string, std::string> &map) {
    hasher.add(map.size());
    for (const auto &[name, value] : map)
        hasher.add(std::string_view(name)).add(std::string_view(value));
}

/// The element count, then each element.
template <typename T>
void addList(Hasher &hasher, const std::vector<T> &list) {
    hasher.add(list.size());
    for (const T &element : list)
        hasher.add(element);
}

} // namespace zedaridev::detail
