#pragma once

#include "ZedarIdev/support/PlaneGeometry.h"

/// The plain geometry values of a scene: points, sizes and rectangles in sheet points at zoom 1,
/// origin at the top-left corner of cell A1, y growing downward.
namespace excelmodel {

using Point = zedaridev::Point;
using Size = zedaridev::Size;
using Rect = zedaridev::Rect;

} // namespace excelmodel
