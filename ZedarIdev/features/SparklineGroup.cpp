#include "ZedarIdev/features/SparklineGroup.h"

#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/EnumText.h"

namespace zedaridev {

namespace {
constexpr std::array<std::string_view, 3> emptyCellsTexts = {"gap", "zero", "span"};
} // namespace

const SparklineGroup::Kind &SparklineGroup::Kind::line() {
    static const Kind kind("line");
    return kind;
}

const SparklineGroup::Kind &SparklineGroup::Kind::column() {
    static const Kind kind("column");
    return kind;
}

const SparklineGroup::Kind &SparklineGroup::Kind::stacked() {
    static const Kind kind("stacked");
    return kind;
}

bool operator==(const SparklineGroup::Kind &a, const SparklineGroup::Kind &b) {
    return detail::sameText(a.rawValue, b.rawValue);
}

bool operator==(const SparklineGroup::Sparkline &a, const SparklineGroup::Sparkline &b) {
    return detail::sameText(a.dataRange, b.dataRange) && a.location == b.location;
}

std::optional<SparklineGroup::EmptyCells>
SparklineGroup::emptyCellsFromString(std::string_view text) noexcept {
    return fromRawText<EmptyCells>(emptyCellsTexts, text);
}

std::string_view toString(SparklineGroup::EmptyCells emptyCells) noexcept {
    return rawText(emptyCellsTexts, emptyCells);
}

void SparklineGroup::hashInto(Hasher &hasher) const {
    using detail::hashOptional;
    const auto feedColor = [&hasher](const Color &c) { c.hashInto(hasher); };
    hasher.add(kind).add(sparklines.size());
    for (const Sparkline &sparkline : sparklines)
        hasher.addHash(detail::textHash(sparkline.dataRange))
            .add(sparkline.location.row)
            .add(sparkline.location.column);
    for (const std::optional<Color> *c : {&color, &negativeColor, &axisColor, &highColor, &lowColor,
                                          &firstColor, &lastColor, &markersColor})
        hashOptional(hasher, *c, feedColor);
    hasher.add(showsHighPoint)
        .add(showsLowPoint)
        .add(showsFirstPoint)
        .add(showsLastPoint)
        .add(showsNegativePoints)
        .add(showsMarkers)
        .add(showsAxis);
    // Hasher folds -0.0 into 0.0, which compare equal.
    hashOptional(hasher, lineWidth, [&hasher](double width) { hasher.add(width); });
    hasher.add(toString(emptyCells));
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::SparklineGroup::Kind>::operator()(
    const zedaridev::SparklineGroup::Kind &kind) const {
    return zedaridev::detail::textHash(kind.rawValue);
}
