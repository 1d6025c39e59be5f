/*
 * Converts, compares and hashes the parts of a sparkline group. Kind and data range texts go
 * through the Unicode text helpers both for equality and for hashing, so two values that compare
 * equal also feed equal hashes. The group's hash takes in each sparkline in turn and turns the
 * empty-cell choice into its file word first.
 */
#include "ZedarIdev/features/SparklineGroup.h"

#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

namespace {
// Indexed by the enum value, so the order must follow `EmptyCells`: gap, zero, span.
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

// Feeds the text hash instead of the raw bytes, because equality accepts canonically equivalent
// spellings: "é" as one scalar or as "e" plus an accent must hash alike.
void SparklineGroup::Sparkline::hashInto(Hasher &hasher) const {
    feedFields(hasher, detail::textHash(dataRange), location.row, location.column);
}

void SparklineGroup::hashInto(Hasher &hasher) const {
    // A line width of -0.0 hashes as 0.0: Hasher folds the sign of zero.
    feedFields(hasher, kind, sparklines, color, negativeColor, axisColor, highColor, lowColor,
               firstColor, lastColor, markersColor, showsHighPoint, showsLowPoint, showsFirstPoint,
               showsLastPoint, showsNegativePoints, showsMarkers, showsAxis, lineWidth,
               toString(emptyCells));
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::SparklineGroup::Kind>::operator()(
    const zedaridev::SparklineGroup::Kind &kind) const {
    return zedaridev::detail::textHash(kind.rawValue);
}
