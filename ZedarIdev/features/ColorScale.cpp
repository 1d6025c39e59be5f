/*
 * Builds two- and three-colour scales whose outer thresholds are the minimum and maximum, and
 * hashes both lists. The midpoint is stored as given, and values and colours must be listed in the
 * same order to stay paired.
 */
#include "ZedarIdev/features/ColorScale.h"

#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

ColorScale ColorScale::twoColor(Color low, Color high) {
    return ColorScale({ConditionalValue::min(), ConditionalValue::max()},
                      {std::move(low), std::move(high)});
}

ColorScale ColorScale::threeColor(Color low, Color middle, Color high, ConditionalValue midpoint) {
    return ColorScale({ConditionalValue::min(), std::move(midpoint), ConditionalValue::max()},
                      {std::move(low), std::move(middle), std::move(high)});
}

void ColorScale::hashInto(Hasher &hasher) const {
    feedFields(hasher, values, colors);
}

} // namespace zedaridev
