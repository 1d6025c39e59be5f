#pragma once

/// The small text producers that the shared strings, worksheet and feature-part writers share:
/// the phonetic guide of a shared string item, the space rule of `t` elements, the run links a
/// cell cannot carry, and the message of a caught error.

#include "ZedarIdev/cells/Hyperlink.h"
#include "ZedarIdev/cells/PhoneticText.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

class StyleRegistry;

/// True when a `t` element must carry ` xml:space="preserve"` for its text to read back: the
/// text begins or ends with a space or an ideographic space (U+3000), or holds a line feed or a
/// tab anywhere. A carriage return or a no-break space alone does not need it.
bool needsSpacePreserve(std::string_view text) noexcept;

/// The `rPh` runs and the `phoneticPr` element of a shared string item; empty for no guide.
/// The guide's font is registered in `registry` when it is new.
std::string phoneticXML(const std::optional<zedaridev::PhoneticText> &phonetic,
                        StyleRegistry &registry);
/// Appends the same text to `out`.
void appendPhoneticXML(std::string &out, const zedaridev::PhoneticText &phonetic,
                       StyleRegistry &registry);

/// The links of `links` that differ from `kept` in target, tooltip, display or internality,
/// in list order.
std::vector<zedaridev::Hyperlink> hyperlinksExcept(const std::vector<zedaridev::Hyperlink> &links,
                                                   const zedaridev::Hyperlink &kept);

/// The text a conversion warning quotes for a caught error: the bare message of an invalid
/// workbook, the full sentence of any other error.
std::string errorText(const std::exception &error);

} // namespace dovevadaz
