/*
 * Builds a protected range from a list of cell ranges, and defines equality and hashing for it.
 * Both go through text helpers rather than raw bytes, so they must keep covering the same fields:
 * records that compare equal have to hash alike.
 */
#include "ZedarIdev/features/ProtectedRange.h"

#include "ZedarIdev/features/detail/PasswordFields.h"
#include "ZedarIdev/support/Hash.h"

namespace zedaridev {

std::optional<ProtectedRange> ProtectedRange::fromSqref(std::string name, std::string_view sqref) {
    auto ranges = MultiCellRange::parse(sqref);
    if (!ranges)
        return std::nullopt;
    // Only the name and ranges are set here, so the password fields stay absent until a caller
    // fills them.
    return ProtectedRange(std::move(name), std::move(*ranges));
}

bool operator==(const ProtectedRange &a, const ProtectedRange &b) {
    using detail::sameText;
    return sameText(a.name, b.name) && a.ranges == b.ranges
           && sameText(a.passwordHash, b.passwordHash) && sameText(a.algorithmName, b.algorithmName)
           && sameText(a.saltedHash, b.saltedHash) && sameText(a.saltValue, b.saltValue)
           && a.spinCount == b.spinCount && sameText(a.securityDescriptor, b.securityDescriptor);
}

} // namespace zedaridev

std::size_t
std::hash<zedaridev::ProtectedRange>::operator()(const zedaridev::ProtectedRange &r) const {
    using zedaridev::detail::textHash;
    // Presence of the spin count is fed apart from its value, so an absent count (false, 0) and a
    // stored zero (true, 0) give different input.
    return zedaridev::Hasher()
        .addHash(textHash(r.name))
        .add(r.ranges)
        .addHash(textHash(r.passwordHash))
        .addHash(textHash(r.algorithmName))
        .addHash(textHash(r.saltedHash))
        .addHash(textHash(r.saltValue))
        .add(r.spinCount.has_value())
        .add(r.spinCount.value_or(0))
        .addHash(textHash(r.securityDescriptor))
        .value();
}
