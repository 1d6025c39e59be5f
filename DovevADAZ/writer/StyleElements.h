#pragma once

/// The element writers of the styles part that other parts share: colours, fonts (also the
/// properties of a rich-text run), fills, borders, alignment, protection and differential
/// formats. Each returns one element's text without whitespace between elements; attribute
/// values go through `XML::escape` except the RGB text of a colour, which is written as stored.
/// A double that is not finite (size, tint, gradient value) is never written: its attribute is
/// left out.

#include "ZedarIdev/styles/Alignment.h"
#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/DifferentialStyle.h"
#include "ZedarIdev/styles/Fill.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/styles/Protection.h"

#include <optional>
#include <string>
#include <string_view>

namespace dovevadaz {

/// An empty element `name` naming the colour: `rgb`, `theme` with `tint` when the tint is not
/// zero (the shortest round-trip text: -1.0, 1e-05), `indexed`, or `auto="1"`. The empty text
/// for an absent colour.
std::string colorElementXML(std::string_view name, const std::optional<zedaridev::Color> &color);

/// One font: `element` ("font" in the styles part, "rPr" for a run) holding, each only when it
/// applies, b, i, strike, u, vertAlign, sz, color, the face name under `nameElement` ("name" or
/// "rFont"), family, charset and scheme.
std::string fontElementXML(const zedaridev::Font &font, std::string_view element,
                           std::string_view nameElement);

/// The `patternFill` or `gradientFill` element of a fill (the content of a `fill` element). A
/// pattern of type none without colours is `<patternFill/>`.
std::string fillContentXML(const zedaridev::Fill &fill);

/// One `border` element with its five sides; a side without a style is an empty element even
/// when it has a colour.
std::string borderElementXML(const zedaridev::Border &border);

/// The `alignment` element, with each attribute only when it differs from the default.
std::string alignmentElementXML(const zedaridev::Alignment &alignment);

/// The `protection` element; `locked` and `hidden` are always written, as "1" or "0".
std::string protectionElementXML(const zedaridev::Protection &protection);

/// One `dxf` element holding the parts the differential format sets, in the order font,
/// numFmt, fill, alignment, border, protection. An empty font is left out. A number format
/// takes the built-in id of its code (locale-dependent ids included) or 164; it is not entered
/// among the custom formats of the styles part.
std::string dxfElementXML(const zedaridev::DifferentialStyle &dxf);

} // namespace dovevadaz
