#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zedaridev {

/// A worksheet's protection, as its `sheetProtection` element declares it. Each `allows` flag is
/// true when the action is permitted: the opposite sense of the element's attributes, where "1"
/// locks the action. The record only describes the declaration; it decides no edit.
///
/// Hash texts are carried as the file held them. A legacy hash is hexadecimal text; a modern
/// hash is the group `algorithmName`, `saltedHash` and `saltValue` (Base64) and `spinCount`.
/// The set operations each replace only their own group.
struct SheetProtection {
    bool enabled = true;
    std::optional<std::string> passwordHash;
    std::optional<std::string> algorithmName;
    std::optional<std::string> saltedHash;
    std::optional<std::string> saltValue;
    std::optional<std::int64_t> spinCount;
    bool allowsSelectingLockedCells = true;
    bool allowsSelectingUnlockedCells = true;
    bool allowsFormattingCells = false;
    bool allowsFormattingColumns = false;
    bool allowsFormattingRows = false;
    bool allowsInsertingColumns = false;
    bool allowsInsertingRows = false;
    bool allowsInsertingHyperlinks = false;
    bool allowsDeletingColumns = false;
    bool allowsDeletingRows = false;
    bool allowsSorting = false;
    bool allowsFiltering = false;
    bool allowsPivotTables = false;
    bool allowsEditingObjects = true;
    bool allowsEditingScenarios = true;

    /// A protected sheet with the standard permissions.
    SheetProtection() = default;
    /// The reader's constructor: `enabled` and the 15 flags in declaration order; no hashes.
    SheetProtection(bool enabled, bool allowsSelectingLockedCells,
                    bool allowsSelectingUnlockedCells, bool allowsFormattingCells,
                    bool allowsFormattingColumns, bool allowsFormattingRows,
                    bool allowsInsertingColumns, bool allowsInsertingRows,
                    bool allowsInsertingHyperlinks, bool allowsDeletingColumns,
                    bool allowsDeletingRows, bool allowsSorting, bool allowsFiltering,
                    bool allowsPivotTables, bool allowsEditingObjects, bool allowsEditingScenarios);

    /// What a new sheet holds: not enabled, no hashes, the standard permissions.
    static SheetProtection unprotected();

    /// Equal to `unprotected()`; a writer leaves the element out then.
    bool isDefault() const;

    /// Sets `passwordHash` to the legacy hash of `password`, or clears it without one.
    void setPassword(std::optional<std::string_view> password);
    /// True only when `passwordHash` equals the legacy hash of `password` exactly (upper case).
    bool verifyPassword(std::string_view password) const;

    /// Fills the modern hash group from `password` (a fresh random salt when none is given), or
    /// clears the group without one. Throws `unsupportedFeature`, changing nothing, for a spin
    /// count outside 1...10,000,000.
    void setModernPassword(std::optional<std::string_view> password,
                           std::int64_t spinCount = 100'000,
                           std::optional<std::span<const std::uint8_t>> salt = std::nullopt);
    /// True when the modern group holds a SHA-512 hash of `password`; false for another
    /// algorithm, a missing field, a spin count of 0 or less, or Base64 that is not strict.
    /// Throws `unsupportedFeature` for a stored spin count above 10,000,000.
    bool verifyModernPassword(std::string_view password) const;

    /// Every field; texts compare as Unicode text (canonically equivalent spellings are equal).
    friend bool operator==(const SheetProtection &a, const SheetProtection &b);
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SheetProtection> {
    std::size_t operator()(const zedaridev::SheetProtection &protection) const;
};
