#include "ZedarIdev/features/DataBar.h"

#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/EnumText.h"

namespace zedaridev {

namespace {
constexpr std::array<std::string_view, 3> axisPositionTexts = {"automatic", "middle", "none"};
constexpr std::array<std::string_view, 3> directionTexts = {"context", "leftToRight",
                                                            "rightToLeft"};
} // namespace

bool DataBar::needsExtension() const noexcept {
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
    using detail::hashOptional;
    const auto feedColor = [&hasher](const Color &c) { c.hashInto(hasher); };
    minimum.hashInto(hasher);
    maximum.hashInto(hasher);
    color.hashInto(hasher);
    hashOptional(hasher, minLength, [&hasher](std::int64_t n) { hasher.add(n); });
    hashOptional(hasher, maxLength, [&hasher](std::int64_t n) { hasher.add(n); });
    hasher.add(showsValue);
    hashOptional(hasher, negativeColor, feedColor);
    hashOptional(hasher, axisColor, feedColor);
    hashOptional(hasher, axisPosition, [&hasher](AxisPosition p) { hasher.add(toString(p)); });
    hashOptional(hasher, direction, [&hasher](Direction d) { hasher.add(toString(d)); });
    hasher.add(gradient);
    hashOptional(hasher, borderColor, feedColor);
}

} // namespace zedaridev
