/*
 * Provides the shared "Normal" style, hashes named styles, and derives the cell style that a named
 * style gives to cells.
 */
#include "ZedarIdev/styles/NamedStyle.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

namespace zedaridev {

const NamedStyle &NamedStyle::normal() {
    static const NamedStyle style{"Normal", CellStyle::defaultStyle(), 0, false};
    return style;
}

CellStyle NamedStyle::appliedStyle() const {
    // Works on a copy, so the stored style keeps its own namedStyle value.
    CellStyle applied = style;
    applied.namedStyle = name;
    return applied;
}

void NamedStyle::hashInto(Hasher &hasher) const {
    hasher.add(std::string_view(name));
    style.hashInto(hasher);
    detail::hashField(hasher, builtinID);
    hasher.add(hidden);
}

} // namespace zedaridev
