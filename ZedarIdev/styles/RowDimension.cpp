/*
 * Feeds all seven fields of a row record to the hasher, marking whether height and style are
 * present.
 */
#include "ZedarIdev/styles/RowDimension.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

namespace zedaridev {

void RowDimension::hashInto(Hasher &hasher) const {
    detail::hashField(hasher, height);
    hasher.add(hidden).add(outlineLevel).add(collapsed).add(thickTop).add(thickBottom);
    detail::hashField(hasher, style);
}

} // namespace zedaridev
