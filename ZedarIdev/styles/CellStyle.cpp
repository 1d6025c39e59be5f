/*
 * Holds the shared default style and hashes a style by passing one hasher through its five parts,
 * then adding the number format and the style name.
 */
#include "ZedarIdev/styles/CellStyle.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

namespace zedaridev {

const CellStyle &CellStyle::defaultStyle() {
    static const CellStyle style;
    return style;
}

void CellStyle::hashInto(Hasher &hasher) const {
    font.hashInto(hasher);
    fill.hashInto(hasher);
    border.hashInto(hasher);
    alignment.hashInto(hasher);
    protection.hashInto(hasher);
    hasher.add(std::string_view(numberFormat));
    detail::hashField(hasher, namedStyle);
}

} // namespace zedaridev
