#pragma once

#include "ExcelEngine/evaluation/detail/SignificantDigits.h"
#include "ZedarIdev/support/Decimal.h"

#include <optional>

namespace excelengine::detail {

// The running sum of decimals. Values are added exactly into a 128-bit integer scaled to the
// finest exponent seen so far, and whole numbers into one of their own; only when that would
// overflow does the sum fold into a Decimal, so a column of ordinary numbers costs a few integer
// operations per cell. The largest term is kept beside the sum (at the same scale, so keeping it
// costs a comparison), and so are the smallest and whether a term had a fraction: the total
// is 0 where it is what larger terms leave as they cancel (`cancelledSum`).
class DecimalSum {
public:
    // False when the sum leaves the decimal range.
    bool add(const zedaridev::Decimal &value) noexcept {
        const int e = value.exponent();
        const zedaridev::Decimal::Coefficient magnitude = value.coefficient();
        if (magnitude >> 100 == 0) {
            Wide term = static_cast<Wide>(magnitude);
            // The overflow check writes the wrapped sum, so it writes to a copy: on overflow the
            // sum so far must fold as it stands.
            Wide sum = 0;
            if (rescale(e) && shift(term, e - m_exponent)) {
                m_largest = term > m_largest ? term : m_largest;
                if (term != 0 && (m_smallest == 0 || term < m_smallest))
                    m_smallest = term;
                m_fraction = m_fraction || e < 0;
                if (value.isNegative())
                    term = -term;
                if (!__builtin_add_overflow(m_scaled, term, &sum)) {
                    m_scaled = sum;
                    return true;
                }
            }
        }
        return flush() && fold(value);
    }

    // `add` of the whole number's decimal, without making the decimal: whole numbers are summed
    // apart, at scale 0, which takes a few instructions inline.
    bool addInteger(std::int64_t value) noexcept {
        const auto bits = static_cast<std::uint64_t>(value);
        const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - bits : bits;
        m_largestWhole = magnitude > m_largestWhole ? magnitude : m_largestWhole;
        // Zero wraps to the largest value, so it is never the smallest term.
        m_smallestWholeLess1 =
            magnitude - 1 < m_smallestWholeLess1 ? magnitude - 1 : m_smallestWholeLess1;
        Wide sum = 0;
        if (!__builtin_add_overflow(m_whole, Wide{value}, &sum)) [[likely]] {
            m_whole = sum;
            return true;
        }
        return foldWhole(value);
    }

    // The sum, 0 where it is a residue of cancelling terms; none when it left the range.
    std::optional<zedaridev::Decimal> total() noexcept {
        // The usual sum, of whole numbers or numbers of a few decimals, is settled in integers:
        // a total at least 5E-15 of the largest term stands (see `cancelledSum`).
        if (m_folded.isZero() && m_largestFolded.isZero()) {
            Wide whole = m_whole, largest = static_cast<Wide>(m_largestWhole), sum = 0;
            if (shift(whole, -m_exponent) && shift(largest, -m_exponent)
                && !__builtin_add_overflow(m_scaled, whole, &sum)) {
                largest = largest > m_largest ? largest : m_largest;
                const Wide magnitude = sum < 0 ? -sum : sum;
                Wide bound = 0;
                if (sum == 0)
                    return zedaridev::Decimal();
                if (__builtin_mul_overflow(magnitude, Wide{200'000'000'000'000}, &bound)
                    || bound >= largest)
                    return partOf(sum, m_exponent);
            }
        }
        if (!flush() || !flushWhole())
            return std::nullopt;
        return cancelledSum(m_folded, SumTerms{m_largestFolded, m_smallestFolded, !m_fraction});
    }

private:
    __extension__ using Wide = __int128;

    [[gnu::noinline]] bool foldWhole(std::int64_t value) noexcept {
        if (!flushWhole())
            return false;
        m_whole = value;
        return true;
    }

    // Moves the scale down to `e` when the new value is finer; false when the scaled sum or the
    // largest term would overflow.
    bool rescale(int e) noexcept {
        if (e >= m_exponent)
            return true;
        if (m_scaled == 0 && m_largest == 0) {
            m_exponent = e;
            return true;
        }
        // The smallest term is at most the largest, so it shifts whenever that does.
        Wide scaled = m_scaled, largest = m_largest, smallest = m_smallest;
        if (!shift(scaled, m_exponent - e) || !shift(largest, m_exponent - e))
            return false;
        static_cast<void>(shift(smallest, m_exponent - e));
        m_scaled = scaled;
        m_largest = largest;
        m_smallest = smallest;
        m_exponent = e;
        return true;
    }

    static bool shift(Wide &value, int places) noexcept {
        for (; places > 0; --places)
            if (__builtin_mul_overflow(value, Wide{10}, &value))
                return false;
        return true;
    }

    // The decimal of a scaled integer; none outside the decimal range.
    static std::optional<zedaridev::Decimal> partOf(Wide scaled, int exponent) noexcept {
        const bool negative = scaled < 0;
        // Negated as unsigned, which is defined for the most negative value too.
        const auto bits = static_cast<zedaridev::Decimal::Coefficient>(scaled);
        const zedaridev::Decimal::Coefficient magnitude =
            negative ? zedaridev::Decimal::Coefficient{0} - bits : bits;
        return zedaridev::Decimal::fromParts(negative, magnitude, exponent);
    }

    void keepLargest(const zedaridev::Decimal &term) noexcept {
        const zedaridev::Decimal magnitude = term.abs();
        if (m_largestFolded < magnitude)
            m_largestFolded = magnitude;
    }

    void keepSmallest(const zedaridev::Decimal &term) noexcept {
        const zedaridev::Decimal magnitude = term.abs();
        if (!magnitude.isZero() && (m_smallestFolded.isZero() || magnitude < m_smallestFolded))
            m_smallestFolded = magnitude;
    }

    bool addFolded(const zedaridev::Decimal &value) noexcept {
        const auto sum = zedaridev::Decimal::add(m_folded, value);
        if (!sum)
            return false;
        m_folded = *sum;
        return true;
    }

    bool fold(const zedaridev::Decimal &value) noexcept {
        keepLargest(value);
        keepSmallest(value);
        m_fraction = m_fraction || !value.isInteger();
        return addFolded(value);
    }

    // Folds a scaled sum and the largest and smallest terms added to it into the decimals, and
    // clears them.
    bool foldScaled(Wide &scaled, Wide &largest, Wide &smallest, int exponent) noexcept {
        if (largest != 0) {
            const auto term = partOf(largest, exponent);
            if (!term)
                return false;
            keepLargest(*term);
            largest = 0;
        }
        if (smallest != 0) {
            const auto term = partOf(smallest, exponent);
            if (!term)
                return false;
            keepSmallest(*term);
            smallest = 0;
        }
        if (scaled == 0)
            return true;
        const auto part = partOf(scaled, exponent);
        scaled = 0;
        return part && addFolded(*part);
    }

    bool flush() noexcept { return foldScaled(m_scaled, m_largest, m_smallest, m_exponent); }

    bool flushWhole() noexcept {
        Wide largest = static_cast<Wide>(m_largestWhole);
        Wide smallest = m_smallestWholeLess1 == noWholeTerm
                            ? Wide{0}
                            : static_cast<Wide>(m_smallestWholeLess1) + 1;
        m_largestWhole = 0;
        m_smallestWholeLess1 = noWholeTerm;
        return foldScaled(m_whole, largest, smallest, 0);
    }

    static constexpr std::uint64_t noWholeTerm = ~std::uint64_t{0};

    Wide m_scaled = 0;
    Wide m_largest = 0;  // the largest magnitude added to m_scaled, at its scale
    Wide m_smallest = 0; // the smallest non-zero one, at the same scale; 0 before any
    Wide m_whole = 0;
    std::uint64_t m_largestWhole = 0;
    std::uint64_t m_smallestWholeLess1 = noWholeTerm; // of the non-zero whole numbers
    int m_exponent = 0;
    bool m_fraction = false; // whether a term was not a whole number
    zedaridev::Decimal m_folded;
    zedaridev::Decimal m_largestFolded;
    zedaridev::Decimal m_smallestFolded;
};

} // namespace excelengine::detail
