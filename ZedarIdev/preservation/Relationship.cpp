/*
 * Extracts the number from a relationship id and hashes a relationship over the four fields that
 * its equality compares.
 */
#include "ZedarIdev/preservation/Relationship.h"

#include "ZedarIdev/support/FieldHash.h"

#include <charconv>
#include <string_view>

namespace zedaridev {

std::optional<std::int64_t> Relationship::idNumber() const noexcept {
    constexpr std::string_view prefix = "rId";
    std::string_view rest(id);
    if (!rest.starts_with(prefix))
        return std::nullopt;
    // After the prefix, "+7" loses its plus and gives 7, while "+-7" keeps it, so the parse fails
    // instead of yielding -7.
    rest.remove_prefix(prefix.size());
    // from_chars takes a leading minus but not a plus; both signs are part of a signed number.
    if (rest.starts_with('+') && !rest.substr(1).starts_with('-'))
        rest.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // The end check rejects trailing text: "rId7a" parses as 7 but stops before the "a". Overflow
    // is reported through the error code.
    if (rest.empty() || error != std::errc() || end != rest.data() + rest.size())
        return std::nullopt;
    return value;
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::Relationship>::operator()(
    const zedaridev::Relationship &relationship) const noexcept {
    zedaridev::Hasher hasher;
    zedaridev::feedFields(hasher, relationship.id, relationship.type, relationship.target,
                          relationship.targetMode);
    return hasher.value();
}
