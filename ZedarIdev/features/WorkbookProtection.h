#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zedaridev {

/// The workbook's `workbookProtection` element: three locks and their password hashes, carried
/// as the file held them. The set operations each replace only their own group of fields.
struct WorkbookProtection {
    bool locksStructure = false;
    bool locksWindows = false;
    bool locksRevision = false;
    std::optional<std::string> passwordHash;
    std::optional<std::string> revisionsPasswordHash;
    std::optional<std::string> algorithmName;
    std::optional<std::string> saltedHash;
    std::optional<std::string> saltValue;
    std::optional<std::int64_t> spinCount;

    /// The unprotected workbook: every lock off, no hashes.
    WorkbookProtection() = default;
    WorkbookProtection(bool locksStructure, bool locksWindows, bool locksRevision)
        : locksStructure(locksStructure)
        , locksWindows(locksWindows)
        , locksRevision(locksRevision) {}

    /// Every lock off and every optional field absent.
    bool isDefault() const;

    /// Sets `revisionsPasswordHash` to the legacy hash of `password`, or clears it.
    void setRevisionsPassword(std::optional<std::string_view> password);

    /// Fills the modern hash group from `password` (a fresh random salt when none is given), or
    /// clears it without one. Throws `unsupportedFeature`, changing nothing, for a spin count
    /// outside 1...10,000,000.
    void setModernPassword(std::optional<std::string_view> password,
                           std::int64_t spinCount = 100'000,
                           std::optional<std::span<const std::uint8_t>> salt = std::nullopt);
    /// True when the modern group holds a SHA-512 hash of `password`; false for another
    /// algorithm, a missing field, a spin count of 0 or less, or Base64 that is not strict.
    /// Throws `unsupportedFeature` for a stored spin count above 10,000,000.
    bool verifyModernPassword(std::string_view password) const;

    friend bool operator==(const WorkbookProtection &a, const WorkbookProtection &b);
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::WorkbookProtection> {
    std::size_t operator()(const zedaridev::WorkbookProtection &protection) const;
};
