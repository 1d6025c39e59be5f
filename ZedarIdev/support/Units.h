#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// Conversions between the measures that package parts use: twips (1/20 point), points
/// (1/72 inch), inches, centimetres, EMU (914,400 per inch, 360,000 per centimetre, 9,525 per
/// pixel at 96 pixels per inch), pixels at a given resolution and DrawingML angles (60,000ths of
/// a degree).
///
/// Each formula is evaluated in the order written, one double operation at a time, so results
/// match those of other software bit for bit. "Rounded" means to nearest with ties to even.
/// A conversion to an integer gives no result when its real is not finite or lies outside the
/// signed 64-bit range; negative values and zero pass through unchanged.
namespace Units {

/// inches x 20 x 72, truncated toward zero.
[[nodiscard]] std::optional<std::int64_t> twipsFromInches(double inches);
/// twips / 72 / 20.
double inchesFromTwips(double twips);
/// twips / 72 / 20 x 2.54.
double centimetresFromTwips(double twips);
/// Through EMU and inches rounded to 4 decimals: 1 cm gives 566 twips.
[[nodiscard]] std::optional<std::int64_t> twipsFromCentimetres(double centimetres);
/// cm x 360,000, truncated toward zero.
[[nodiscard]] std::optional<std::int64_t> emuFromCentimetres(double centimetres);
/// EMU / 914,400, rounded to 4 decimals.
double inchesFromEMU(double emu);
/// pixels x 9,525, truncated toward zero.
[[nodiscard]] std::optional<std::int64_t> emuFromPixels(double pixels);
/// EMU / 9,525, rounded.
[[nodiscard]] std::optional<std::int64_t> pixelsFromEMU(double emu);
/// EMU / 360,000, rounded to 4 decimals.
double centimetresFromEMU(double emu);
/// inches x 914,400, truncated toward zero.
[[nodiscard]] std::optional<std::int64_t> emuFromInches(double inches);
/// pixels x 72 / pixelsPerInch.
double pointsFromPixels(double pixels, double pixelsPerInch);
/// points x pixelsPerInch / 72, rounded up (toward positive infinity).
[[nodiscard]] std::optional<std::int64_t> pixelsFromPoints(double points, double pixelsPerInch);
/// degrees x 60,000, rounded.
[[nodiscard]] std::optional<std::int64_t> angleFromDegrees(double degrees);
/// angle / 60,000, rounded to 2 decimals.
double degreesFromAngle(double angle);

/// `text` without its first two user-perceived characters when it has 7 or more; unchanged
/// otherwise.
std::string stripLeadingPair(std::string_view text);

} // namespace Units

} // namespace zedaridev
