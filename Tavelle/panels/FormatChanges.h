#pragma once

#include "ZedarIdev/styles/Alignment.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/Color.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavelle {

/// A change of one style, run by the window on the style of every target of a format command.
/// It modifies only the fields it names.
using StyleChange = std::function<void(zedaridev::CellStyle &)>;

/// The style changes that the format inspector and the toolbar's quick format controls hand to
/// the window, and the values their controls show. Each builder captures what it needs by value,
/// so a change can run after the control that made it is gone.
namespace FormatChanges {

/// The font colour becomes `color`; none means automatic.
StyleChange textColor(std::optional<zedaridev::Color> color);
/// A solid pattern fill whose foreground and background are both `color`; none gives the empty
/// fill.
StyleChange fillColor(std::optional<zedaridev::Color> color);
/// The empty fill.
StyleChange clearFill();
/// Thin left, right, top and bottom sides in `color`; no diagonal; outline on.
StyleChange allBorders(std::optional<zedaridev::Color> color);
/// A thin bottom side in `color`; the other sides and the flags stay.
StyleChange bottomBorder(std::optional<zedaridev::Color> color);
/// The empty border.
StyleChange noBorders();
/// The colour of the four sides and the diagonal becomes `color`, their line styles staying (so a
/// side without a line gets the colour too).
StyleChange borderColor(std::optional<zedaridev::Color> color);

/// The font name becomes `name` exactly as typed (empty text clears it) and the font scheme is
/// cleared, so the name is not taken from the theme again.
StyleChange fontName(std::string name);
StyleChange fontSize(double size);
/// Inverts the weight found in each target's own style when the change runs.
StyleChange toggleBold();
StyleChange toggleItalic();
/// Single underline when the target has none; any underline (double ones too) is removed.
StyleChange toggleUnderline();

StyleChange horizontalAlignment(zedaridev::Alignment::Horizontal horizontal);
StyleChange verticalAlignment(zedaridev::Alignment::Vertical vertical);
StyleChange wrapsText(bool on);
StyleChange shrinksToFit(bool on);
/// Stores `degrees` (clamped to -90 … 90) in the file's rotation convention.
StyleChange rotation(std::int64_t degrees);

/// The number format becomes `code` as typed, unchecked; empty text stores "General".
StyleChange numberFormat(std::string code);

/// One item of the number format presets menu.
struct NumberFormatPreset {
    std::string_view title;
    std::string_view code;
};
/// General, Number, Currency, Percent, Date and Text, in menu order.
const std::array<NumberFormatPreset, 6> &numberFormatPresets() noexcept;

/// The font sizes the inspector sets, by step or typed.
inline constexpr double smallestFontSize = 6;
inline constexpr double largestFontSize = 96;

/// The size the "Size" stepper starts from: the style's font size, 11 when it has none.
double shownFontSize(const zedaridev::CellStyle &style);
/// The whole part of the shown size, truncated toward zero (10.5 shows 10); 0 for a size that is
/// not finite or too large for a whole number.
std::int64_t shownFontSizeText(double size);
/// The size after `steps` steps of 1 from `size`, kept within 6 … 96; none when the step would
/// not change it (already at the end of the range).
std::optional<double> steppedFontSize(double size, int steps);

/// The degrees the rotation stepper shows for a stored rotation: counter-clockwise 0 … 90 as
/// they are, 91 … 180 as -1 … -90, stacked text (255) as 0; clamped to -90 … 90.
std::int64_t rotationDegrees(std::int64_t stored);
/// The stored rotation for `degrees`, clamped to -90 … 90: negative degrees store 90 - degrees.
std::int64_t storedRotation(std::int64_t degrees);
/// "Stacked Text" for a stored 255, else the shown degrees and "°".
std::string rotationText(std::int64_t stored);
/// The degrees after `steps` steps of 15 from what a stored rotation shows, kept within
/// -90 … 90; none when the step would not change them.
std::optional<std::int64_t> steppedRotation(std::int64_t stored, int steps);

/// The colour the toolbar's border commands start with: the bottom side's colour, else the left
/// side's (which may be absent too).
std::optional<zedaridev::Color> initialBorderColor(const zedaridev::CellStyle &style);

} // namespace FormatChanges
} // namespace tavelle
