/*
 * Compares and hashes icon sets and builds the plain three-icon one. Names are compared through
 * detail::sameText and hashed through detail::textHash, and the two must agree, or equal sets
 * could land in different hash buckets.
 */
#include "ZedarIdev/features/IconSet.h"

#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

bool operator==(const IconSet::Icon &a, const IconSet::Icon &b) {
    return detail::sameText(a.setName, b.setName) && a.index == b.index;
}

IconSet IconSet::threeIcons(std::string name) {
    return IconSet(std::move(name),
                   {ConditionalValue::percent(0), ConditionalValue::percent(33),
                    ConditionalValue::percent(67)},
                   /*showsValue=*/true, /*percent=*/true, /*reverse=*/false);
}

void IconSet::Icon::hashInto(Hasher &hasher) const {
    feedFields(hasher, detail::textHash(setName), index);
}

// Covers the same fields as operator== below; a field fed here but not compared there would let
// equal sets hash apart.
void IconSet::hashInto(Hasher &hasher) const {
    feedFields(hasher, detail::textHash(name), values, showsValue, percent, reverse, customIcons);
}

bool operator==(const IconSet &a, const IconSet &b) {
    return detail::sameText(a.name, b.name) && a.values == b.values && a.showsValue == b.showsValue
           && a.percent == b.percent && a.reverse == b.reverse && a.customIcons == b.customIcons;
}

} // namespace zedaridev
