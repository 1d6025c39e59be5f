/*
 * Decides whether a data bar needs the 2010 extension record, converts its two enumerations to and
 * from raw text, and feeds its fields to the hash.
 */
#include "ZedarIdev/features/DataBar.h"

#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

namespace {
constexpr std::array<std::string_view, 3> axisPositionTexts = {"automatic", "middle", "none"};
constexpr std::array<std::string_view, 3> directionTexts = {"context", "leftToRight",
                                                            "rightToLeft"};
} // namespace

bool DataBar::needsExtension() const noexcept {
    // An optional counts by being present, not by what it holds: `axisPosition` set to `automatic`
    // already gives true.
    return negativeColor || axisColor || axisPosition || direction || !gradient || borderColor;
}

std::optional<DataBar::AxisPosition>
DataBar::axisPositionFromString(std::string_view text) noexcept {
    return fromRawText<AxisPosition>(axisPositionTexts, text);
}

std::optional<DataBar::Direction> DataBar::directionFromString(std::string_view text) noexcept {
    return fromRawText<Direction>(directionTexts, text);
}

std::string_view toString(DataBar::AxisPosition position) noexcept {
    return rawText(axisPositionTexts, position);
}

std::string_view toString(DataBar::Direction direction) noexcept {
    return rawText(directionTexts, direction);
}

void DataBar::hashInto(Hasher &hasher) const {
    // All twelve fields go in, matching the defaulted equality. A new field joins that equality by
    // itself but reaches the hash only through this list.
    feedFields(hasher, minimum, maximum, color, minLength, maxLength, showsValue, negativeColor,
               axisColor, detail::rawTextOf(axisPosition), detail::rawTextOf(direction), gradient,
               borderColor);
}

} // namespace zedaridev
