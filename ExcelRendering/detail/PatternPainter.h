#pragma once

#include "ExcelModel/ExcelCellStyle.h"

#include <QRectF>

class QPainter;

namespace excelrendering::detail {

/// Which lines and dots of a pattern are laid out.
enum class PatternExtent {
    /// Only those that can reach a pixel the painter may still change (its device met with its
    /// clip): what the fill painter uses.
    visible,
    /// All of them, across the whole rectangle: the plain form, which tests hold equal.
    whole,
};

/// Paints a named pattern into `rect` (non-empty): its background, then lines or dots in the
/// foreground colour, from the rectangle's own top-left corner, clipped to it.
void drawPattern(const excelmodel::ExcelFill::Pattern &pattern, QPainter &painter,
                 const QRectF &rect, PatternExtent extent);

} // namespace excelrendering::detail
