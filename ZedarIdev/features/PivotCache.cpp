/*
 * Feeds pivot caches, their fields and their items into a Hasher, each level passing on to the one
 * below. Equality is defaulted in the header, so a new field is compared at once but takes part in
 * the hash only when added to the lists here.
 */
#include "ZedarIdev/features/PivotCache.h"

#include "ZedarIdev/support/FieldHash.h"

#include <string_view>
#include <type_traits>

namespace zedaridev {

void PivotItem::hashInto(Hasher &hasher) const {
    // The case index goes in first, so the text "#N/A" (0) and the error "#N/A" (4) feed different
    // input. A missing item has no payload and adds its index alone.
    hasher.add(value.index());
    // Hasher folds -0.0 into 0.0, so the number case hashes as it compares.
    std::visit(
        [&hasher](const auto &item) {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, Text>)
                hasher.add(std::string_view(item.text));
            else if constexpr (std::is_same_v<T, Error>)
                hasher.add(std::string_view(item.code));
            else if constexpr (!std::is_same_v<T, Missing>)
                hasher.add(item.value);
        },
        value);
    feedFields(hasher, otherAttributes, fragments);
}

void PivotCacheField::hashInto(Hasher &hasher) const {
    feedFields(hasher, name, numberFormatID, sharedItems, sharedItemAttributes, otherAttributes,
               fragments);
}

void PivotCache::hashInto(Hasher &hasher) const {
    feedFields(hasher, sourceRef, sourceSheet, sourceName, fields, refreshesOnLoad, recordCount,
               refreshedBy, otherAttributes, fragments, sourceFragment, namespaces, definitionPath, recordsPath, relationshipId,
               cacheId, recordsXML);
}

} // namespace zedaridev
