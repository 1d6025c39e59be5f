/*
 * Writes and checks the salted SHA-512 hash that a protection record keeps as four optional
 * fields. Setting stores digest and salt as Base64 next to the algorithm name and spin count;
 * verifying decodes them, hashes the candidate with the same salt and count, and compares digests.
 */
#include "ZedarIdev/features/detail/PasswordFields.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/features/ModernPasswordHash.h"
#include "ZedarIdev/support/Base64.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>

namespace zedaridev::detail {

void setModernPassword(ModernHashFields fields, std::optional<std::string_view> password,
                       std::int64_t spinCount, std::optional<std::span<const std::uint8_t>> salt) {
    // Clearing comes before the spin count check, so any count is accepted when there is no
    // password.
    if (!password) {
        fields.algorithmName.reset();
        fields.saltedHash.reset();
        fields.saltValue.reset();
        fields.spinCount.reset();
        return;
    }
    if (spinCount < 1 || spinCount > ModernPasswordHash::maximumSpinCount)
        throw ModernPasswordHash::refusedSpinCount(spinCount, ModernPasswordHash::maximumSpinCount);
    // Declared outside the branch because `salt` becomes a view of it and is read again for the
    // Base64 text.
    ModernPasswordHash::Salt freshSalt;
    if (!salt) {
        freshSalt = ModernPasswordHash::makeSalt();
        salt = freshSalt;
    }
    // The hash is computed before the first field is assigned, so an exception from it leaves the
    // old values in place.
    const SHA512::Digest digest = ModernPasswordHash::hash(*password, *salt, spinCount);
    fields.saltedHash = base64Encoded(digest);
    fields.saltValue = base64Encoded(*salt);
    fields.algorithmName = std::string(ModernPasswordHash::algorithmName);
    fields.spinCount = spinCount;
}

bool verifyModernPassword(const std::optional<std::string> &algorithmName,
                          const std::optional<std::string> &saltedHash,
                          const std::optional<std::string> &saltValue,
                          const std::optional<std::int64_t> &spinCount, std::string_view password) {
    if (!algorithmName || *algorithmName != ModernPasswordHash::algorithmName)
        return false;
    // A count of zero or less is a plain mismatch, while one above the maximum throws.
    if (!saltedHash || !saltValue || !spinCount || *spinCount <= 0)
        return false;
    if (*spinCount > ModernPasswordHash::maximumSpinCount)
        throw ModernPasswordHash::refusedSpinCount(*spinCount,
                                                   ModernPasswordHash::maximumSpinCount);
    const auto salt = base64Decoded(*saltValue);
    const auto expected = base64Decoded(*saltedHash);
    if (!salt || !expected)
        return false;
    const SHA512::Digest digest = ModernPasswordHash::hash(password, *salt, *spinCount);
    // A decoded hash of another length than the digest compares as unequal.
    return std::equal(digest.begin(), digest.end(), expected->begin(), expected->end());
}

} // namespace zedaridev::detail
