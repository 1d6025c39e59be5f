/*
 * Feeds the eight optional attributes of a differential font to the hasher in declaration order.
 */
#include "ZedarIdev/styles/DifferentialFont.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

namespace zedaridev {

void DifferentialFont::hashInto(Hasher &hasher) const {
    detail::hashField(hasher, name);
    detail::hashField(hasher, size);
    detail::hashField(hasher, bold);
    detail::hashField(hasher, italic);
    detail::hashField(hasher, strikethrough);
    // Presence goes in before the text, so an absent underline still leaves its mark in the
    // sequence.
    hasher.add(underline.has_value());
    if (underline)
        hasher.add(toString(*underline));
    detail::hashField(hasher, color);
    hasher.add(verticalAlignment.has_value());
    if (verticalAlignment)
        hasher.add(toString(*verticalAlignment));
}

} // namespace zedaridev
