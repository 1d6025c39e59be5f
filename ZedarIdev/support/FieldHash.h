#pragma once

#include "ZedarIdev/support/Hash.h"

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zedaridev {

/// Feeds one record field into `hasher` consistently with the field's equality: a value through
/// its `hashInto` when it has one, else through `std::hash`; an optional as a presence mark and
/// its value; a list, set or ordered map as its length and then its elements in order, so that
/// moving an element between neighbouring fields changes the hash.
template <typename T>
void feedField(Hasher &hasher, const T &value);

template <typename T>
void feedField(Hasher &hasher, const std::optional<T> &value) {
    hasher.add(value.has_value());
    if (value)
        feedField(hasher, *value);
}

template <typename T>
void feedField(Hasher &hasher, const std::vector<T> &values) {
    hasher.add(values.size());
    for (const T &value : values)
        feedField(hasher, value);
}

template <typename T>
void feedField(Hasher &hasher, const std::set<T> &values) {
    hasher.add(values.size());
    for (const T &value : values)
        feedField(hasher, value);
}

template <typename K, typename V>
void feedField(Hasher &hasher, const std::map<K, V> &entries) {
    hasher.add(entries.size());
    for (const auto &[key, value] : entries) {
        feedField(hasher, key);
        feedField(hasher, value);
    }
}

template <typename T>
void feedField(Hasher &hasher, const T &value) {
    if constexpr (requires { value.hashInto(hasher); })
        value.hashInto(hasher);
    else
        hasher.add(value);
}

/// Feeds every argument in order: `feedFields(hasher, a.x, a.y, a.z)`.
template <typename... T>
void feedFields(Hasher &hasher, const T &...values) {
    (feedField(hasher, values), ...);
}

} // namespace zedaridev
