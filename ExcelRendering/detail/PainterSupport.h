#pragma once

#include "ExcelModel/ExcelColor.h"
#include "ExcelModel/SceneGeometry.h"

#include <QColor>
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

} // namespace excelrendering::detail
