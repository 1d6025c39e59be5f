#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/Decimal.h"

#include <cmath>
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

/// A computed decimal as a cell's number, or "#NUM!" when there is none or no double can hold
/// it (a result that cannot be shown or stored). A coefficient has at most 38 digits, so only
/// exponents past 270 can reach the largest double.
inline zedaridev::CellValue numberOrNum(const std::optional<zedaridev::Decimal> &result) {
    if (!result || (result->exponent() > 270 && !std::isfinite(result->toDouble())))
        return ErrorValues::num();
    return zedaridev::CellValue::number(*result);
}

} // namespace excelengine::detail
