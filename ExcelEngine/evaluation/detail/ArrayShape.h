#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluator.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

// The one rule for the shape that arrays meet in: operators, element-wise calls and the
// element-wise IF, IFERROR and IFNA.

namespace excelengine::detail {

/// The size two broadcast operands give along one axis, or none when they do not fit.
inline std::optional<std::int64_t> broadcastSize(std::int64_t a, std::int64_t b) noexcept {
    if (a == b)
        return a;
    if (a == 1 || b == 1)
        return (a == 0 || b == 0) ? 0 : std::max(a, b);
    return std::nullopt;
}

/// The rows and columns of an array result.
struct Shape {
    std::int64_t rows = 1;
    std::int64_t columns = 1;
};

/// The shape operands broadcast to, operators' and element-wise calls' alike: along each axis
/// the sizes must be equal or one of them 1, which stretches to the other. None when they do
/// not fit, when an operand has no columns or when the shape holds more than the element limit
/// (all "#VALUE!"). Null operands take no part.
inline std::optional<Shape> broadcastShape(std::span<const FormulaArray *const> operands,
                                           std::int64_t elementLimit) noexcept {
    std::optional<Shape> shape;
    for (const FormulaArray *operand : operands) {
        if (!operand)
            continue;
        if (operand->columns == 0)
            return std::nullopt;
        if (!shape) {
            shape = Shape{operand->rows, operand->columns};
            continue;
        }
        const auto rows = broadcastSize(shape->rows, operand->rows);
        const auto columns = broadcastSize(shape->columns, operand->columns);
        if (!rows || !columns)
            return std::nullopt;
        shape = Shape{*rows, *columns};
    }
    if (!shape)
        return Shape{};
    if (shape->rows > elementLimit / shape->columns)
        return std::nullopt;
    return shape;
}

} // namespace excelengine::detail
