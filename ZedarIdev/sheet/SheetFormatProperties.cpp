/*
 * Derives a sheet's default column width, a stored width winning over the computed one, and hashes
 * the settings.
 */
#include "ZedarIdev/sheet/SheetFormatProperties.h"

#include "ZedarIdev/support/FieldHash.h"

#include <algorithm>
#include <cmath>

namespace zedaridev {

double SheetFormatProperties::effectiveDefaultColumnWidth() const {
    return defaultColumnWidth ? *defaultColumnWidth : baseDerivedColumnWidth();
}

double SheetFormatProperties::baseDerivedColumnWidth() const {
    const std::int64_t base = std::clamp<std::int64_t>(baseColumnWidth, 0, 255);
    // Rounds up to a multiple of 8: base 8 gives 61, then 64, hence a width of 8.43.
    const std::int64_t pixels = (base * 7 + 5 + 7) / 8 * 8;
    return std::round(static_cast<double>(pixels - 5) / 7 * 100) / 100;
}

// Derived widths are left out, as they follow from hashed fields.
void SheetFormatProperties::hashInto(Hasher &hasher) const {
    feedFields(hasher, baseColumnWidth, defaultColumnWidth, defaultRowHeight, customHeight,
               zeroHeight);
}

} // namespace zedaridev
