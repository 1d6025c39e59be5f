/*
 * Holds a sheet's protection switches together with two separate forms of password record. The
 * legacy form is a single hash kept in one field, while the modern form spreads over algorithm
 * name, salted hash, salt value and spin count and is handled by shared helpers. Setting or
 * clearing one form leaves the other untouched, and neither changes whether protection is enabled.
 * Equality and hashing span the switches and both password forms.
 */
#include "ZedarIdev/features/SheetProtection.h"

#include "ZedarIdev/features/LegacyPasswordHash.h"
#include "ZedarIdev/features/detail/PasswordFields.h"
#include "ZedarIdev/support/Hash.h"

namespace zedaridev {

// The parameters are all bools matched by position, so two swapped arguments compile without
// complaint; keep the order in step with the callers. Password fields are not parameters and are
// filled in afterwards.
SheetProtection::SheetProtection(bool enabled, bool allowsSelectingLockedCells,
                                 bool allowsSelectingUnlockedCells, bool allowsFormattingCells,
                                 bool allowsFormattingColumns, bool allowsFormattingRows,
                                 bool allowsInsertingColumns, bool allowsInsertingRows,
                                 bool allowsInsertingHyperlinks, bool allowsDeletingColumns,
                                 bool allowsDeletingRows, bool allowsSorting, bool allowsFiltering,
                                 bool allowsPivotTables, bool allowsEditingObjects,
                                 bool allowsEditingScenarios)
    : enabled(enabled)
    , allowsSelectingLockedCells(allowsSelectingLockedCells)
    , allowsSelectingUnlockedCells(allowsSelectingUnlockedCells)
    , allowsFormattingCells(allowsFormattingCells)
    , allowsFormattingColumns(allowsFormattingColumns)
    , allowsFormattingRows(allowsFormattingRows)
    , allowsInsertingColumns(allowsInsertingColumns)
    , allowsInsertingRows(allowsInsertingRows)
    , allowsInsertingHyperlinks(allowsInsertingHyperlinks)
    , allowsDeletingColumns(allowsDeletingColumns)
    , allowsDeletingRows(allowsDeletingRows)
    , allowsSorting(allowsSorting)
    , allowsFiltering(allowsFiltering)
    , allowsPivotTables(allowsPivotTables)
    , allowsEditingObjects(allowsEditingObjects)
    , allowsEditingScenarios(allowsEditingScenarios) {}

// Starts from the default-constructed record and turns off only the enabled switch, so the
// permissions keep whatever the constructor's defaults give them.
SheetProtection SheetProtection::unprotected() {
    SheetProtection protection;
    protection.enabled = false;
    return protection;
}

// Compares the whole record, not just the enabled switch: a disabled record with one permission
// changed from its default is not default.
bool SheetProtection::isDefault() const {
    return *this == unprotected();
}

// Only an absent password clears the hash. An empty string still counts as a password and is
// hashed.
void SheetProtection::setPassword(std::optional<std::string_view> password) {
    if (password)
        passwordHash = LegacyPasswordHash::hash(*password);
    else
        passwordHash.reset();
}

// The password is hashed afresh and compared with the stored hash. With no stored hash the result
// is false for any input, the empty password included.
bool SheetProtection::verifyPassword(std::string_view password) const {
    return passwordHash && *passwordHash == LegacyPasswordHash::hash(password);
}

void SheetProtection::setModernPassword(std::optional<std::string_view> password,
                                        std::int64_t spinCount,
                                        std::optional<std::span<const std::uint8_t>> salt) {
    // The parameter hides the member of the same name, so `this->` is needed to pass the stored
    // count alongside the other three fields; the plain `spinCount` is the requested one. The
    // legacy hash is not handed over.
    detail::setModernPassword({algorithmName, saltedHash, saltValue, this->spinCount}, password,
                              spinCount, salt);
}

// No parameter hides the member here, so `spinCount` is the stored count, and the check uses the
// parameters saved with the hash.
bool SheetProtection::verifyModernPassword(std::string_view password) const {
    return detail::verifyModernPassword(algorithmName, saltedHash, saltValue, spinCount, password);
}

// Written out field by field because the texts need Unicode comparison, which a defaulted operator
// would not give. A new field must be added here by hand; if it is forgotten, records differing
// only in it compare equal, and `isDefault` can report true for a changed record.
bool operator==(const SheetProtection &a, const SheetProtection &b) {
    using detail::sameText;
    return a.enabled == b.enabled && sameText(a.passwordHash, b.passwordHash)
           && sameText(a.algorithmName, b.algorithmName) && sameText(a.saltedHash, b.saltedHash)
           && sameText(a.saltValue, b.saltValue) && a.spinCount == b.spinCount
           && a.allowsSelectingLockedCells == b.allowsSelectingLockedCells
           && a.allowsSelectingUnlockedCells == b.allowsSelectingUnlockedCells
           && a.allowsFormattingCells == b.allowsFormattingCells
           && a.allowsFormattingColumns == b.allowsFormattingColumns
           && a.allowsFormattingRows == b.allowsFormattingRows
           && a.allowsInsertingColumns == b.allowsInsertingColumns
           && a.allowsInsertingRows == b.allowsInsertingRows
           && a.allowsInsertingHyperlinks == b.allowsInsertingHyperlinks
           && a.allowsDeletingColumns == b.allowsDeletingColumns
           && a.allowsDeletingRows == b.allowsDeletingRows && a.allowsSorting == b.allowsSorting
           && a.allowsFiltering == b.allowsFiltering && a.allowsPivotTables == b.allowsPivotTables
           && a.allowsEditingObjects == b.allowsEditingObjects
           && a.allowsEditingScenarios == b.allowsEditingScenarios;
}

} // namespace zedaridev

std::size_t
std::hash<zedaridev::SheetProtection>::operator()(const zedaridev::SheetProtection &p) const {
    using zedaridev::detail::textHash;
    zedaridev::Hasher hasher;
    // Texts are fed through `textHash` to agree with `sameText` in the equality above. The spin
    // count's presence goes in before its value, which keeps an absent count apart from a stored
    // zero.
    hasher.add(p.enabled)
        .addHash(textHash(p.passwordHash))
        .addHash(textHash(p.algorithmName))
        .addHash(textHash(p.saltedHash))
        .addHash(textHash(p.saltValue))
        .add(p.spinCount.has_value())
        .add(p.spinCount.value_or(0));
    // Each permission is fed separately in a fixed order. A record allowing only column insertion
    // feeds true then false for the two insertion flags, and one allowing only row insertion feeds
    // false then true.
    for (bool flag :
         {p.allowsSelectingLockedCells, p.allowsSelectingUnlockedCells, p.allowsFormattingCells,
          p.allowsFormattingColumns, p.allowsFormattingRows, p.allowsInsertingColumns,
          p.allowsInsertingRows, p.allowsInsertingHyperlinks, p.allowsDeletingColumns,
          p.allowsDeletingRows, p.allowsSorting, p.allowsFiltering, p.allowsPivotTables,
          p.allowsEditingObjects, p.allowsEditingScenarios})
        hasher.add(flag);
    return hasher.value();
}
