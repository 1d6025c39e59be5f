#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string_view>

namespace zedaridev::testsupport {

/// One row of a table that checks equality and hashing field by field: a change to make to a
/// copy of a base value, and whether the copy must still equal the base.
template <typename T>
struct ValueChange {
    std::string_view name;
    std::function<void(T &)> change;
    bool staysEqual = false;
};

/// For each row: the changed copy equals the base exactly when the row says so, and its hash
/// agrees with the base's exactly then too (a field left out of the hash, or hashed when
/// equality ignores it, shows up here).
template <typename T>
void expectChangesCompareAndHash(const T &base, std::span<const ValueChange<T>> changes) {
    const std::hash<T> hash;
    for (const ValueChange<T> &row : changes) {
        SCOPED_TRACE(row.name);
        T changed = base;
        row.change(changed);
        EXPECT_EQ(changed == base, row.staysEqual);
        EXPECT_EQ(hash(changed) == hash(base), row.staysEqual);
    }
}

} // namespace zedaridev::testsupport
