#pragma once

#include "ZedarIdev/styles/Alignment.h"
#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/Fill.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/styles/Protection.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// The complete format of one cell. Cells share it through `SharedStyle`; row and column
/// dimensions carry it; readers build one per cell format of a file.
///
/// A value built with no arguments equals `defaultStyle()`, the style of a cell that has none.
/// Equality compares all seven fields and ignores none: the number format as exact text
/// ("general" is not "General"), and `namedStyle` too, so a style naming "Normal" is not the
/// default style. The value holds no cache: hashing walks the fields each time.
struct CellStyle {
    Font font = Font::defaultFont();
    Fill fill;
    Border border;
    Alignment alignment;
    Protection protection;
    /// The number-format code.
    std::string numberFormat = std::string(NumberFormat::general);
    /// Name of the named style this style derives from; none when it derives from none.
    std::optional<std::string> namedStyle;

    /// The shared default style, built once: the default font, the empty fill, the default
    /// border and alignment, locked and not hidden, format "General", no named style.
    static const CellStyle &defaultStyle();

    /// Feeds all seven fields, consistently with equality.
    void hashInto(Hasher &hasher) const;

    friend bool operator==(const CellStyle &, const CellStyle &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CellStyle> {
    std::size_t operator()(const zedaridev::CellStyle &style) const noexcept {
        zedaridev::Hasher hasher;
        style.hashInto(hasher);
        return hasher.value();
    }
};
