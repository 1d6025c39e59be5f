/*
 * Converts pattern types and gradient kinds to and from raw texts, builds gradients, and answers
 * queries on a fill of either sort. The queries on Fill ask patternFill() first and turn to the
 * gradient when that is null. A gradient's first and last stops serve as its two colours, so these
 * answers rely on the order set by the GradientFill constructor. Hashing takes the same branch,
 * down to the colour of each stop.
 */
#include "ZedarIdev/styles/Fill.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

#include <algorithm>
#include <cmath>

namespace zedaridev {

namespace {

// The texts stand in the order of the PatternType cases, and both conversions use this one table,
// so a new case needs its text at the same place.
constexpr std::array<std::string_view, 19> patternTypeTexts = {
    "none",       "solid",     "gray125",        "gray0625",        "darkGray",
    "mediumGray", "lightGray", "darkHorizontal", "darkVertical",    "darkDown",
    "darkUp",     "darkGrid",  "darkTrellis",    "lightHorizontal", "lightVertical",
    "lightDown",  "lightUp",   "lightGrid",      "lightTrellis"};
constexpr std::array<std::string_view, 2> gradientKindTexts = {"linear", "path"};

} // namespace

std::optional<PatternFill::PatternType>
PatternFill::patternTypeFromString(std::string_view text) noexcept {
    return fromRawText<PatternType>(patternTypeTexts, text);
}

std::string_view toString(PatternFill::PatternType type) noexcept {
    return rawText(patternTypeTexts, type);
}

void PatternFill::hashInto(Hasher &hasher) const {
    hasher.add(patternType);
    detail::hashField(hasher, foregroundColor);
    detail::hashField(hasher, backgroundColor);
}

// The parameter stops has been moved into the member by the time the body runs, so the sort has to
// name this->stops to reach the data.
GradientFill::GradientFill(Kind kind, std::vector<Stop> stops, double degree, double left,
                           double right, double top, double bottom)
    : kind(kind)
    , degree(degree)
    , left(left)
    , right(right)
    , top(top)
    , bottom(bottom)
    , stops(std::move(stops)) {
    // Positions that are not numbers go last: plain "<" would not be a strict weak order for
    // them, and sorting with it is undefined.
    std::stable_sort(this->stops.begin(), this->stops.end(), [](const Stop &a, const Stop &b) {
        // True only when a is a number and b is not, so two NaN positions tie and keep their given
        // order: 0.5, NaN, 0.2 becomes 0.2, 0.5, NaN.
        if (std::isnan(a.position) || std::isnan(b.position))
            return !std::isnan(a.position) && std::isnan(b.position);
        return a.position < b.position;
    });
}

GradientFill GradientFill::linear(const Color &from, const Color &to, double degree) {
    return GradientFill(Kind::linear, {{0.0, from}, {1.0, to}}, degree, 0.0, 0.0, 0.0, 0.0);
}

GradientFill GradientFill::path(const Color &from, const Color &to, double inset) {
    return GradientFill(Kind::path, {{0.0, from}, {1.0, to}}, 0.0, inset, inset, inset, inset);
}

std::optional<GradientFill::Kind> GradientFill::kindFromString(std::string_view text) noexcept {
    return fromRawText<Kind>(gradientKindTexts, text);
}

std::string_view toString(GradientFill::Kind kind) noexcept {
    return rawText(gradientKindTexts, kind);
}

void GradientFill::hashInto(Hasher &hasher) const {
    hasher.add(kind).add(degree).add(left).add(right).add(top).add(bottom);
    // The count marks where the variable-length list of stops ends within the hashed sequence.
    hasher.add(stops.size());
    for (const Stop &stop : stops) {
        hasher.add(stop.position);
        stop.color.hashInto(hasher);
    }
}

const Fill &Fill::none() {
    static const Fill fill;
    return fill;
}

PatternFill::PatternType Fill::patternType() const noexcept {
    const PatternFill *pattern = patternFill();
    return pattern ? pattern->patternType : PatternFill::PatternType::none;
}

std::optional<Color> Fill::primaryColor() const {
    if (const PatternFill *pattern = patternFill())
        return pattern->foregroundColor;
    const auto &stops = gradientFill()->stops;
    // Stops may be empty, and front() on an empty vector is undefined.
    if (stops.empty())
        return std::nullopt;
    return stops.front().color;
}

std::optional<Color> Fill::secondaryColor() const {
    if (const PatternFill *pattern = patternFill())
        return pattern->backgroundColor;
    const auto &stops = gradientFill()->stops;
    if (stops.empty())
        return std::nullopt;
    // With a single stop this is the same colour that primaryColor() gives.
    return stops.back().color;
}

bool Fill::isEmpty() const noexcept {
    const PatternFill *pattern = patternFill();
    // All three conditions count: a solid pattern without colours is not empty, nor is type none
    // with a colour.
    return pattern && pattern->patternType == PatternFill::PatternType::none
           && !pattern->foregroundColor && !pattern->backgroundColor;
}

void Fill::hashInto(Hasher &hasher) const {
    // The case index goes in first, keeping patterns and gradients apart.
    hasher.add(m_payload.index());
    if (const PatternFill *pattern = patternFill())
        pattern->hashInto(hasher);
    else
        gradientFill()->hashInto(hasher);
}

} // namespace zedaridev
