#pragma once

#include "ZedarIdev/support/PlaneGeometry.h"

namespace excelmodel {

/// An affine transform mapping (x, y) to (a·x + c·y + tx, b·x + d·y + ty), handed to the
/// drawing service in field order.
using ExcelTransform = zedaridev::AffineTransform;

} // namespace excelmodel
