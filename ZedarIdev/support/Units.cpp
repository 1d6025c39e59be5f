/*
 * Converts between document measures in double arithmetic and turns the result into an integer
 * where callers need whole units. Every integer result goes through integral, which refuses what
 * an int64_t cannot hold; towardZero and rounded differ only in how they drop the fraction first.
 * The centimetre-to-twip conversion chains three of the others, so changing the rounding in one of
 * them changes its results too. stripLeadingPair stands apart and works on text.
 */
#include "ZedarIdev/support/Units.h"

#include "ZedarIdev/support/Unicode.h"

#include <cmath>

namespace zedaridev::Units {

namespace {

// 2^63 is exact as a double; every double in [-2^63, 2^63) with no fraction fits an int64_t.
constexpr double twoToThe63 = 9223372036854775808.0;

std::optional<std::int64_t> integral(double value) {
    // The cast below is undefined for a value outside the target range, so the check must come
    // first. NaN fails both comparisons and would slip through without isfinite.
    if (!std::isfinite(value) || value < -twoToThe63 || value >= twoToThe63)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> towardZero(double value) {
    return integral(std::trunc(value));
}

// std::nearbyint rounds in the current mode, which is to nearest with ties to even unless a
// caller changed it; nothing in this program does.
std::optional<std::int64_t> rounded(double value) {
    return integral(std::nearbyint(value));
}

// Keeps as many decimals as scale has zeros: 0.39370078 with scale 10000 becomes 3937.0078, then
// 3937, then 0.3937.
double roundedTo(double value, double scale) {
    return std::nearbyint(value * scale) / scale;
}

} // namespace

std::optional<std::int64_t> twipsFromInches(double inches) {
    return towardZero(inches * 20 * 72);
}

double inchesFromTwips(double twips) {
    return twips / 72 / 20;
}

double centimetresFromTwips(double twips) {
    return twips / 72 / 20 * 2.54;
}

std::optional<std::int64_t> twipsFromCentimetres(double centimetres) {
    const auto emu = emuFromCentimetres(centimetres);
    if (!emu)
        return std::nullopt;
    // For 1 cm, 360000 EMU gives 0.3937 inches, then 566.928, which is cut to 566.
    return twipsFromInches(inchesFromEMU(static_cast<double>(*emu)));
}

std::optional<std::int64_t> emuFromCentimetres(double centimetres) {
    return towardZero(centimetres * 360000);
}

double inchesFromEMU(double emu) {
    return roundedTo(emu / 914400, 10000);
}

std::optional<std::int64_t> emuFromPixels(double pixels) {
    return towardZero(pixels * 9525);
}

std::optional<std::int64_t> pixelsFromEMU(double emu) {
    return rounded(emu / 9525);
}

double centimetresFromEMU(double emu) {
    return roundedTo(emu / 360000, 10000);
}

std::optional<std::int64_t> emuFromInches(double inches) {
    return towardZero(inches * 914400);
}

double pointsFromPixels(double pixels, double pixelsPerInch) {
    return pixels * 72 / pixelsPerInch;
}

std::optional<std::int64_t> pixelsFromPoints(double points, double pixelsPerInch) {
    // A partial pixel counts as a whole one: 10 points at 96 pixels per inch is 13.33, so 14.
    return integral(std::ceil(points * pixelsPerInch / 72));
}

std::optional<std::int64_t> angleFromDegrees(double degrees) {
    return rounded(degrees * 60000);
}

double degreesFromAngle(double angle) {
    return roundedTo(angle / 60000, 100);
}

std::string stripLeadingPair(std::string_view text) {
    const auto characters = graphemes(text);
    if (characters.size() < 7)
        return std::string(text);
    // The pointer difference is a byte offset only because the graphemes are views into text
    // itself.
    const auto offset = static_cast<std::size_t>(characters[2].data() - text.data());
    return std::string(text.substr(offset));
}

} // namespace zedaridev::Units
