#pragma once

#include "ExcelModel/ExcelColor.h"

namespace excelmodel {

/// The window's light or dark look, which decides only the colours of the bare canvas; the
/// document's own colours never depend on it.
enum class ExcelAppearance { light, dark };

/// The canvas background: white ("FFFFFF") or "171D24".
const ExcelColor &background(ExcelAppearance appearance);
/// The colour that replaces black text on the bare canvas: black or "E4EAF1".
const ExcelColor &foreground(ExcelAppearance appearance);
/// The sheet's grid lines: black at alpha 0.07 or white at alpha 0.1.
const ExcelColor &gridLine(ExcelAppearance appearance);

} // namespace excelmodel
