#pragma once

namespace excelmodel {

/// An affine transform mapping (x, y) to (a·x + c·y + tx, b·x + d·y + ty), handed to the
/// drawing service in field order.
struct ExcelTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static constexpr ExcelTransform identity() noexcept { return {}; }
};

} // namespace excelmodel
