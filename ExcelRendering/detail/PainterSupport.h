#pragma once

#include "ExcelModel/ExcelCellStyle.h"
#include "ExcelModel/ExcelColor.h"
#include "ExcelModel/SceneGeometry.h"

#include <QColor>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cmath>

/// Conversions between the scene's plain values and Qt's, shared by the painters.
namespace excelrendering::detail {

/// The colour with each component held to 0...1; a component that is not a number counts as 0.
inline QColor toQColor(const excelmodel::ExcelColor &color) {
    const auto unit = [](double value) {
        return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    };
    return QColor::fromRgbF(float(unit(color.red)), float(unit(color.green)),
                            float(unit(color.blue)), float(unit(color.alpha)));
}

inline QRectF toQRectF(const excelmodel::Rect &rect) {
    return QRectF(rect.minX(), rect.minY(), rect.maxX() - rect.minX(), rect.maxY() - rect.minY());
}

inline bool isFinite(const excelmodel::Rect &rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width)
           && std::isfinite(rect.height);
}

/// The pen of an outline or a border side: its dash lengths are absolute, Qt counts them in pen
/// widths. An odd list is repeated once; a list with an entry that is negative or not finite, or
/// with no length at all, or one that would repeat too often along `length`, strokes solid.
/// Butt caps, miter joins.
QPen outlinePen(const excelmodel::ExcelBorderSide &side, double length);

} // namespace excelrendering::detail
