/*
 * Feeds a sheet's properties to the hasher, the same six fields that equality compares.
 */
#include "ZedarIdev/sheet/SheetProperties.h"

#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

void SheetProperties::hashInto(Hasher &hasher) const {
    feedFields(hasher, tabColor, summaryBelow, summaryRight, fitsToPage, codeName, filterMode);
}

} // namespace zedaridev
