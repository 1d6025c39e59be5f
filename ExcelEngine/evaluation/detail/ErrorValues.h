#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/Decimal.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace excelengine::detail {

/// The error values the evaluator raises, each built once and shared (a copy only touches a
/// reference count).
struct ErrorValues {
    static const zedaridev::CellValue &num();
    static const zedaridev::CellValue &ref();
    static const zedaridev::CellValue &circ();
    static const zedaridev::CellValue &name();
    static const zedaridev::CellValue &value();
    static const zedaridev::CellValue &div0();
    static const zedaridev::CellValue &na();
    static const zedaridev::CellValue &spill();
    static const zedaridev::CellValue &calc();
    /// The shared value for a standard code, a new one for any other text.
    static zedaridev::CellValue of(std::string_view code);
};

inline bool isErrorValue(const std::optional<zedaridev::CellValue> &v) noexcept {
    return v && v->kind() == zedaridev::CellValue::Kind::error;
}

/// Where a decimal lies against the numbers a double holds: past the largest finite double,
/// nonzero below the smallest normal one, or inside. A coefficient has at most 38 digits, so only
/// exponents past 270 or below -270 are looked at further.
enum class DoubleRange : std::uint8_t { inside, above, below };
inline DoubleRange doubleRangeOf(const zedaridev::Decimal &x) noexcept {
    if (x.exponent() <= 270 && x.exponent() >= -270)
        return DoubleRange::inside;
    const double magnitude = std::fabs(x.toDouble());
    if (!std::isfinite(magnitude))
        return DoubleRange::above;
    return magnitude < std::numeric_limits<double>::min() && !x.isZero() ? DoubleRange::below
                                                                         : DoubleRange::inside;
}

/// A computed decimal as a cell's number, as spreadsheets calculate in doubles: "#NUM!" when
/// there is none or no double can hold it (a result that cannot be shown or stored), 0 for a
/// magnitude below the smallest normal double.
inline zedaridev::CellValue numberOrNum(const std::optional<zedaridev::Decimal> &result) {
    if (!result)
        return ErrorValues::num();
    switch (doubleRangeOf(*result)) {
    case DoubleRange::above:
        return ErrorValues::num();
    case DoubleRange::below:
        return zedaridev::CellValue::number(zedaridev::Decimal());
    case DoubleRange::inside:
        break;
    }
    return zedaridev::CellValue::number(*result);
}

/// A cell's result as a double holds it: a number that did not come through `numberOrNum` (a
/// literal, a text read as a number) is put in range the same way; other values stay.
inline void keepInDoubleRange(std::optional<zedaridev::CellValue> &value) {
    if (!value || value->kind() != zedaridev::CellValue::Kind::number)
        return;
    if (const std::optional<zedaridev::Decimal> number = value->decimalValue();
        number && doubleRangeOf(*number) != DoubleRange::inside)
        value = numberOrNum(number);
}

} // namespace excelengine::detail
