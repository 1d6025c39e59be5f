/*
 * Builds the thresholds for colour scales, data bars and icon sets, and converts their kinds to
 * and from raw text through one table, which the hash reads too.
 */
#include "ZedarIdev/features/ConditionalValue.h"

#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"
#include "ZedarIdev/support/NumberText.h"

namespace zedaridev {

namespace {
// Same order as the enumerators of `Kind`, with max before min; keep the two in step when a kind
// is added.
constexpr std::array<std::string_view, 6> valueKindTexts = {"num", "percent", "max",
                                                       "min", "formula", "percentile"};
} // namespace

ConditionalValue ConditionalValue::percent(std::int64_t value) {
    return ConditionalValue(Kind::percent, integerText(value), true);
}

ConditionalValue ConditionalValue::percentile(std::int64_t value) {
    return ConditionalValue(Kind::percentile, integerText(value), true);
}

ConditionalValue ConditionalValue::number(std::string value) {
    return ConditionalValue(Kind::num, std::move(value), true);
}

const ConditionalValue &ConditionalValue::min() {
    // Built on the first call, which the language guards against concurrent callers; all callers
    // then share this one constant object.
    static const ConditionalValue lowest(Kind::min, std::nullopt, true);
    return lowest;
}

const ConditionalValue &ConditionalValue::max() {
    static const ConditionalValue highest(Kind::max, std::nullopt, true);
    return highest;
}

std::optional<ConditionalValue::Kind>
ConditionalValue::kindFromString(std::string_view text) noexcept {
    return fromRawText<Kind>(valueKindTexts, text);
}

std::string_view toString(ConditionalValue::Kind kind) noexcept {
    return rawText(valueKindTexts, kind);
}

void ConditionalValue::hashInto(Hasher &hasher) const {
    // Equality accepts canonically equivalent spellings of `value`, so the text goes in through
    // textHash: equal thresholds must hash equally.
    feedFields(hasher, toString(kind), detail::textHash(value), greaterThanOrEqual);
}

bool operator==(const ConditionalValue &a, const ConditionalValue &b) {
    return a.kind == b.kind && detail::sameText(a.value, b.value)
           && a.greaterThanOrEqual == b.greaterThanOrEqual;
}

} // namespace zedaridev
