/*
 * Feeds the properties into a hasher in a fixed order, texts and the creator first, the three
 * times last.
 */
#include "ZedarIdev/workbook/DocumentProperties.h"

#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

namespace {

void hashTime(Hasher &hasher, const std::optional<AbsoluteTime> &time) {
    // The flag separates an absent time from a present one of 0 seconds.
    hasher.add(time.has_value());
    if (time)
        hasher.add(time->secondsSince1970);
}

} // namespace

void DocumentProperties::hashInto(Hasher &hasher) const {
    feedFields(hasher, creator, lastModifiedBy, title, subject, description, keywords, category,
               contentStatus, identifier, language, version, revision);
    hashTime(hasher, created);
    hashTime(hasher, modified);
    hashTime(hasher, lastPrinted);
}

} // namespace zedaridev
