#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// One package relationship as its part states it.
struct Relationship {
    /// Such as "rId3".
    std::string id;
    /// The relationship type URI.
    std::string type;
    /// As written: relative to the owner's directory unless it starts with "/".
    std::string target;
    /// "External" for targets outside the package; none when the source gives none.
    std::optional<std::string> targetMode;

    /// The signed decimal number after the case-sensitive prefix "rId" ("rId7" gives 7); none
    /// when the id lacks the prefix, nothing follows it, or the rest is not a number that fits
    /// 64 bits. Writers use it to keep kept ids free when they number their own.
    [[nodiscard]] std::optional<std::int64_t> idNumber() const noexcept;

    friend bool operator==(const Relationship &, const Relationship &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Relationship> {
    std::size_t operator()(const zedaridev::Relationship &relationship) const noexcept;
};
