#pragma once

#include "ZedarIdev/cells/MultiCellRange.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// One `protectedRange` of a worksheet: ranges that a password may unlock on a protected sheet.
/// The hash fields are carried as the file held them, as in `SheetProtection`.
struct ProtectedRange {
    std::string name;
    MultiCellRange ranges;
    std::optional<std::string> passwordHash;
    std::optional<std::string> algorithmName;
    std::optional<std::string> saltedHash;
    std::optional<std::string> saltValue;
    std::optional<std::int64_t> spinCount;
    std::optional<std::string> securityDescriptor;

    ProtectedRange(std::string name, MultiCellRange ranges,
                   std::optional<std::string> securityDescriptor = std::nullopt)
        : name(std::move(name))
        , ranges(std::move(ranges))
        , securityDescriptor(std::move(securityDescriptor)) {}

    /// The record for a space-separated list of A1 ranges, or nothing when any piece of the
    /// list does not parse.
    static std::optional<ProtectedRange> fromSqref(std::string name, std::string_view sqref);

    /// Every field; texts compare as Unicode text (canonically equivalent spellings are equal).
    friend bool operator==(const ProtectedRange &a, const ProtectedRange &b);
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ProtectedRange> {
    std::size_t operator()(const zedaridev::ProtectedRange &range) const;
};
