/*
 * Sets, verifies and compares the password fields of a workbook's protection. The revisions
 * password is stored as a legacy hash, while the modern group of algorithm, hash, salt and spin
 * count is handed to shared helpers. Equality and hashing cover the same nine fields and must be
 * changed together.
 */
#include "ZedarIdev/features/WorkbookProtection.h"

#include "ZedarIdev/features/LegacyPasswordHash.h"
#include "ZedarIdev/features/detail/PasswordFields.h"
#include "ZedarIdev/support/Hash.h"

namespace zedaridev {

// Compares with a fresh default, so a field added to `operator==` is covered here as well.
bool WorkbookProtection::isDefault() const {
    return *this == WorkbookProtection();
}

void WorkbookProtection::setRevisionsPassword(std::optional<std::string_view> password) {
    if (password)
        revisionsPasswordHash = LegacyPasswordHash::hash(*password);
    else
        revisionsPasswordHash.reset();
}

// `this->spinCount` is the stored field to be replaced; the plain `spinCount` is the argument that
// hides it.
void WorkbookProtection::setModernPassword(std::optional<std::string_view> password,
                                           std::int64_t spinCount,
                                           std::optional<std::span<const std::uint8_t>> salt) {
    detail::setModernPassword({algorithmName, saltedHash, saltValue, this->spinCount}, password,
                              spinCount, salt);
}

bool WorkbookProtection::verifyModernPassword(std::string_view password) const {
    return detail::verifyModernPassword(algorithmName, saltedHash, saltValue, spinCount, password);
}

bool operator==(const WorkbookProtection &a, const WorkbookProtection &b) {
    using detail::sameText;
    return a.locksStructure == b.locksStructure && a.locksWindows == b.locksWindows
           && a.locksRevision == b.locksRevision && sameText(a.passwordHash, b.passwordHash)
           && sameText(a.revisionsPasswordHash, b.revisionsPasswordHash)
           && sameText(a.algorithmName, b.algorithmName) && sameText(a.saltedHash, b.saltedHash)
           && sameText(a.saltValue, b.saltValue) && a.spinCount == b.spinCount;
}

} // namespace zedaridev

std::size_t
std::hash<zedaridev::WorkbookProtection>::operator()(const zedaridev::WorkbookProtection &p) const {
    using zedaridev::detail::textHash;
    // Texts go in as text hashes to match `sameText`. The presence flag keeps an absent spin count
    // apart from a stored 0, as both feed 0 as the value.
    return zedaridev::Hasher()
        .add(p.locksStructure)
        .add(p.locksWindows)
        .add(p.locksRevision)
        .addHash(textHash(p.passwordHash))
        .addHash(textHash(p.revisionsPasswordHash))
        .addHash(textHash(p.algorithmName))
        .addHash(textHash(p.saltedHash))
        .addHash(textHash(p.saltValue))
        .add(p.spinCount.has_value())
        .add(p.spinCount.value_or(0))
        .value();
}
