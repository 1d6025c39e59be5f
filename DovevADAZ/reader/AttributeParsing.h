#pragma once

#include "DovevADAZ/AttributeFlags.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/xml/SAXAttributes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

/// The shared rules by which every part reader turns attribute text into model values. All are
/// pure functions that never fail and never read the process locale: text they cannot use gives
/// no value, and each caller decides which default then applies.

namespace dovevadaz {

/// A whole decimal integer: an optional "+" or "-" and at least one ASCII digit, nothing else,
/// within the signed 64-bit range. Leading zeros are allowed ("007" is 7, "-0" is 0); empty text,
/// a lone sign, spaces, a point or an exponent give no value.
[[nodiscard]] std::optional<std::int64_t> integerAttribute(std::string_view text) noexcept;
/// As above; an absent attribute gives no value.
[[nodiscard]] std::optional<std::int64_t>
integerAttribute(std::optional<std::string_view> text) noexcept;

/// A finite decimal number written as C does, with nothing before or after it: "1.5", "-2",
/// "1e3", "+.5", "1." are numbers; "1,5", " 1", "1 ", "nan", "inf", "infinity" and hexadecimal
/// floats are not. A value too large for a double gives no value, one too small reads as zero
/// with its sign, so no non-finite value ever comes from an attribute.
[[nodiscard]] std::optional<double> decimalAttribute(std::string_view text) noexcept;
/// As above; an absent attribute gives no value.
[[nodiscard]] std::optional<double> decimalAttribute(std::optional<std::string_view> text) noexcept;

/// The colour a colour element's attributes describe, by the first rule that applies:
/// no attributes give none; "rgb" gives `rgb` with its text upper-cased and otherwise unchecked;
/// an integer "theme" gives `theme` with the number of "tint" (0 when absent or not a number);
/// an integer "indexed" gives `indexed`; "auto" with any text gives `automatic`; else none.
/// A "theme" or "indexed" that is not an integer is passed over, so a later rule still applies.
[[nodiscard]] std::optional<zedaridev::Color>
parseColorAttributes(const zedaridev::SAXAttributes &attributes);
/// The same rules over an owning attribute map (kept attributes of a captured element).
[[nodiscard]] std::optional<zedaridev::Color>
parseColorAttributes(const std::unordered_map<std::string, std::string> &attributes);

/// A worksheet row number, 1 to 1,048,576: an integer in that range, or a decimal number in that
/// range without a fractional part ("5.0" and "1e3" give 5 and 1,000). An integer out of range is
/// not read a second time; anything else gives no value.
[[nodiscard]] std::optional<std::int64_t> parseRowNumber(std::string_view text) noexcept;

} // namespace dovevadaz
