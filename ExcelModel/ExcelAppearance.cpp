/*
 * Picks the bare-canvas colours for a light or dark look. Each function returns a reference to a
 * function-local static, built on first use, so callers may hold it until program exit.
 */
#include "ExcelModel/ExcelAppearance.h"

namespace excelmodel {

const ExcelColor &background(ExcelAppearance appearance) {
    static const ExcelColor dark = ExcelColor::fromHex("171D24");
    return appearance == ExcelAppearance::dark ? dark : ExcelColor::white();
}

const ExcelColor &foreground(ExcelAppearance appearance) {
    static const ExcelColor dark = ExcelColor::fromHex("E4EAF1");
    return appearance == ExcelAppearance::dark ? dark : ExcelColor::black();
}

const ExcelColor &gridLine(ExcelAppearance appearance) {
    static const ExcelColor light{0, 0, 0, 0.07};
    static const ExcelColor dark{1, 1, 1, 0.1};
    return appearance == ExcelAppearance::dark ? dark : light;
}

} // namespace excelmodel
