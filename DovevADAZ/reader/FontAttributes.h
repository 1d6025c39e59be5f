#pragma once

#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/xml/SAXAttributes.h"

#include <optional>
#include <string_view>

namespace dovevadaz {

/// A font being read from the children of a `font` or run-properties (`rPr`) element, one child
/// at a time. It starts with every optional part absent and every flag off, not from the
/// default font: a `font` with only a `b` child is a bold font with no name and no size.
struct FontAttributes {
    zedaridev::Font font;
    /// Some child element, known or not, has been applied.
    bool touched = false;

    /// Applies one child element (`b`, `i`, `strike`, `u`, `sz`, `name`/`rFont`, `family`,
    /// `scheme`, `vertAlign`, `charset`, `color`); any other child only sets `touched`. A later
    /// child of the same name overwrites the earlier value. Unreadable values give the part's
    /// absence (or, for the flags and underline, what an absent value means).
    void apply(std::string_view element, const zedaridev::SAXAttributes &attributes);
};

/// The underline a `u` element's "val" names: absent gives single, "none" gives no underline,
/// the four underline words their case and any other text single.
[[nodiscard]] std::optional<zedaridev::Font::Underline>
underlineAttribute(std::optional<std::string_view> value);

} // namespace dovevadaz
