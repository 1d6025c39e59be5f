/*
 * Holds a set of feature flags in one 64-bit integer and offers set operations on it as plain bit
 * operations. Each named flag is a separate power of two, so flags combine by OR without
 * disturbing one another. Equality and hashing use the whole integer, so bits without a name count
 * there as well.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace zedaridev {

/// OpenDocument features a document used that the model does not represent, as bit flags; any
/// other bits are kept as read.
class UnmodelledODFFeatures {
public:
    static constexpr std::int64_t trackedChanges = 1;
    static constexpr std::int64_t ddeLinks = 2;
    static constexpr std::int64_t linkedSheets = 4;
    static constexpr std::int64_t linkedRanges = 8;

    constexpr UnmodelledODFFeatures() noexcept = default;
    constexpr explicit UnmodelledODFFeatures(std::int64_t rawValue) noexcept
        : m_rawValue(rawValue) {}
    // Members are joined by OR, so repeats do no harm: {1, 4, 4} gives 5.
    constexpr UnmodelledODFFeatures(std::initializer_list<std::int64_t> members) noexcept {
        for (std::int64_t member : members)
            m_rawValue |= member;
    }

    constexpr std::int64_t rawValue() const noexcept { return m_rawValue; }
    constexpr bool isEmpty() const noexcept { return m_rawValue == 0; }
    // Every bit of `member` must be set: 5 contains 4 but not 6, as 5 & 6 is 4. A `member` of 0 is
    // contained in any value.
    constexpr bool contains(std::int64_t member) const noexcept {
        return (m_rawValue & member) == member;
    }
    constexpr void insert(std::int64_t member) noexcept { m_rawValue |= member; }
    // Clears just the given bits, and bits that were not set stay clear: removing 3 from 5 leaves
    // 4.
    constexpr void remove(std::int64_t member) noexcept { m_rawValue &= ~member; }
    constexpr UnmodelledODFFeatures unionWith(UnmodelledODFFeatures other) const noexcept {
        return UnmodelledODFFeatures(m_rawValue | other.m_rawValue);
    }
    constexpr UnmodelledODFFeatures intersection(UnmodelledODFFeatures other) const noexcept {
        return UnmodelledODFFeatures(m_rawValue & other.m_rawValue);
    }
    // Keeps the bits set in exactly one of the two: 5 and 4 give 1.
    constexpr UnmodelledODFFeatures
    symmetricDifference(UnmodelledODFFeatures other) const noexcept {
        return UnmodelledODFFeatures(m_rawValue ^ other.m_rawValue);
    }

    /// The user-facing description of each present member, in ascending bit order; unknown bits
    /// add nothing.
    std::vector<std::string> descriptions() const;

    friend constexpr bool operator==(UnmodelledODFFeatures,
                                     UnmodelledODFFeatures) noexcept = default;

private:
    std::int64_t m_rawValue = 0;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::UnmodelledODFFeatures> {
    std::size_t operator()(zedaridev::UnmodelledODFFeatures features) const noexcept {
        return std::hash<std::int64_t>{}(features.rawValue());
    }
};
