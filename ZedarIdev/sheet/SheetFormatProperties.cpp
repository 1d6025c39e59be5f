#include "ZedarIdev/sheet/SheetFormatProperties.h"

#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

void SheetFormatProperties::hashInto(Hasher &hasher) const {
    feedFields(hasher, baseColumnWidth, defaultColumnWidth, defaultRowHeight, customHeight,
               zeroHeight);
}

} // namespace zedaridev
