#pragma once

#include "ZedarIdev/support/Decimal.h"

#include <optional>

namespace excelengine::detail {

// The running sum of decimals. Values are added exactly into a 128-bit integer scaled to the
// finest exponent seen so far; only when that would overflow does the sum fold into a Decimal,
// so a column of ordinary numbers costs a few integer operations per cell.
class DecimalSum {
public:
    // False when the sum leaves the decimal range.
    bool add(const zedaridev::Decimal &value) noexcept {
        const int e = value.exponent();
        __extension__ using Wide = __int128;
        const zedaridev::Decimal::Coefficient magnitude = value.coefficient();
        if (magnitude >> 100 == 0) {
            Wide term = static_cast<Wide>(magnitude);
            if (value.isNegative())
                term = -term;
            // The overflow check writes the wrapped sum, so it writes to a copy: on overflow the
            // sum so far must fold as it stands.
            Wide sum = 0;
            if (rescale(e) && shift(term, e - m_exponent)
                && !__builtin_add_overflow(m_scaled, term, &sum)) {
                m_scaled = sum;
                return true;
            }
        }
        return flush() && fold(value);
    }

    // `add` of the whole number's decimal, without making the decimal while the sum's scale is
    // whole or finer: the term is then the number scaled to it, whatever its trailing zeros.
    // A sum of whole numbers alone stays at scale 0, which takes a few instructions inline.
    bool addInteger(std::int64_t value) noexcept {
        Wide sum = 0;
        if (m_exponent == 0 && !__builtin_add_overflow(m_scaled, Wide{value}, &sum)) {
            m_scaled = sum;
            return true;
        }
        return addScaledInteger(value);
    }

    std::optional<zedaridev::Decimal> total() noexcept {
        if (!flush())
            return std::nullopt;
        return m_folded;
    }

private:
    __extension__ using Wide = __int128;

    // `addInteger` at a finer scale, or where the 128-bit sum would overflow: kept out of line
    // so that the inline part stays small in the loops that call it for every cell.
    [[gnu::noinline]] bool addScaledInteger(std::int64_t value) noexcept {
        if (m_exponent <= 0) {
            Wide term = value;
            Wide sum = 0;
            if (shift(term, -m_exponent) && !__builtin_add_overflow(m_scaled, term, &sum)) {
                m_scaled = sum;
                return true;
            }
        }
        return add(zedaridev::Decimal(static_cast<long long>(value)));
    }

    // Moves the scale down to `e` when the new value is finer; false when the scaled sum would
    // overflow.
    bool rescale(int e) noexcept {
        if (e >= m_exponent)
            return true;
        if (m_scaled == 0) {
            m_exponent = e;
            return true;
        }
        Wide scaled = m_scaled;
        if (!shift(scaled, m_exponent - e))
            return false;
        m_scaled = scaled;
        m_exponent = e;
        return true;
    }

    static bool shift(Wide &value, int places) noexcept {
        for (; places > 0; --places)
            if (__builtin_mul_overflow(value, Wide{10}, &value))
                return false;
        return true;
    }

    bool fold(const zedaridev::Decimal &value) noexcept {
        const auto sum = zedaridev::Decimal::add(m_folded, value);
        if (!sum)
            return false;
        m_folded = *sum;
        return true;
    }

    bool flush() noexcept {
        if (m_scaled == 0)
            return true;
        const bool negative = m_scaled < 0;
        // Negated as unsigned, which is defined for the most negative value too.
        const auto bits = static_cast<zedaridev::Decimal::Coefficient>(m_scaled);
        const zedaridev::Decimal::Coefficient magnitude =
            negative ? zedaridev::Decimal::Coefficient{0} - bits : bits;
        const auto part = zedaridev::Decimal::fromParts(negative, magnitude, m_exponent);
        m_scaled = 0;
        return part && fold(*part);
    }

    Wide m_scaled = 0;
    int m_exponent = 0;
    zedaridev::Decimal m_folded;
};

} // namespace excelengine::detail
