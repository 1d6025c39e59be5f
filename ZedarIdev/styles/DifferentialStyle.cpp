/*
 * Builds a differential style from two optional colours and hashes its six optional parts in
 * declaration order.
 */
#include "ZedarIdev/styles/DifferentialStyle.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

namespace zedaridev {

DifferentialStyle DifferentialStyle::fromColors(std::optional<Color> fillColor,
                                                std::optional<Color> fontColor) {
    DifferentialStyle style;
    if (fontColor) {
        // The font is created only when there is a colour to put in it; a present font without
        // fields would make isEmpty() false.
        style.font.emplace();
        style.font->color = std::move(fontColor);
    }
    if (fillColor)
        style.fill = Fill::solid(*fillColor);
    return style;
}

void DifferentialStyle::hashInto(Hasher &hasher) const {
    detail::hashField(hasher, font);
    detail::hashField(hasher, fill);
    detail::hashField(hasher, border);
    detail::hashField(hasher, numberFormat);
    detail::hashField(hasher, alignment);
    detail::hashField(hasher, protection);
}

} // namespace zedaridev
