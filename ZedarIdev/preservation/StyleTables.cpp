/*
 * Hashes the style tables, source XML included, so equal styles written differently can still hash
 * apart, just as they compare unequal.
 */
#include "ZedarIdev/preservation/StyleTables.h"

#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

void StyleTables::hashInto(Hasher &hasher) const {
    feedFields(hasher, fonts, fills, borders, numberFormats, fontXML, fillXML, borderXML,
               rootAttributes, cellStyleXfXML, cellStyleXfs, namedStyleXfIndex, cellXfs, dxfs,
               dxfXML);
}

} // namespace zedaridev
