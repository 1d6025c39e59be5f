/*
 * Feeds all six fields of a column record to the hasher, the same ones the defaulted equality
 * compares.
 */
#include "ZedarIdev/styles/ColumnDimension.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

namespace zedaridev {

void ColumnDimension::hashInto(Hasher &hasher) const {
    detail::hashField(hasher, width);
    hasher.add(hidden).add(outlineLevel).add(collapsed).add(bestFit);
    detail::hashField(hasher, style);
}

} // namespace zedaridev
