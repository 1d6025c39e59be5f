#pragma once

#include "DovevADAZ/reader/detail/DrawingNames.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/styles/Alignment.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/xml/SAXAttributes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// The theme colour index of a DrawingML scheme colour name ("bg1" and "lt1" 0, "tx1" and
/// "dk1" 1, "bg2" and "lt2" 2, "tx2" and "dk2" 3, "accent1" to "accent6" 4 to 9, "hlink" 10,
/// "folHlink" 11); none for any other name.
[[nodiscard]] std::optional<std::int64_t> themeColorIndex(std::string_view name) noexcept;

/// Reads the subtree of one `sp` or `cxnSp` into what the editable `Shape` holds: name,
/// geometry, text, the first run's font, the first stated paragraph alignment, one solid fill and
/// one outline, with the colours of the style references as fallbacks. The drawing part reader
/// feeds it the semantic start and end events below the shape element (not the element's own)
/// and appends character data to `paragraph` while `inText` is set. Anything else of the shape
/// is left to the description collector.
struct ShapeCollector {
    std::optional<std::string> name;
    bool isTextBox = false;
    std::optional<std::string> preset;
    bool hasCustomGeometry = false;
    std::optional<zedaridev::Color> fill;
    /// The shape properties state a fill (`solidFill` or `noFill`).
    bool fillStated = false;
    std::optional<zedaridev::Color> line;
    std::optional<std::int64_t> lineWidthEMU;
    /// The shape properties have an `ln`.
    bool lineStated = false;
    std::optional<zedaridev::Color> styleFill;
    std::optional<zedaridev::Color> styleLine;
    std::vector<std::string> paragraphs;
    std::string paragraph;
    bool inParagraph = false;
    bool inText = false;
    std::optional<zedaridev::Alignment::Horizontal> alignment;
    std::optional<zedaridev::Font> font;
    bool fontTaken = false;
    std::optional<zedaridev::Font> runFont;
    bool inSpPr = false;
    bool inLn = false;
    bool inTxBody = false;
    bool inRPr = false;
    bool inStyle = false;
    std::optional<std::string> styleSlot;
    std::int64_t styleIndex = 0;
    std::optional<zedaridev::Color> pendingColor;
    bool inColor = false;
    std::optional<double> lumMod;
    std::optional<double> lumOff;
    std::optional<double> shade;

    void didStartElement(std::string_view name, const zedaridev::SAXAttributes &attributes);
    void didEndElement(std::string_view name);
    /// The same events for a name the caller has already looked up.
    void didStartElement(detail::DrawingElement element, std::string_view name,
                         const zedaridev::SAXAttributes &attributes);
    void didEndElement(detail::DrawingElement element);

    /// The finished shape; its placement is left at the defaults of a new `Shape`.
    zedaridev::Shape makeShape() const;

    /// The pending colour with the tint its modifiers give a theme colour.
    std::optional<zedaridev::Color> resolvedPendingColor() const;
};

/// The font of DrawingML run properties: `sz` in hundredths of a point, `b`, `i` and `u`;
/// every other field absent or false.
zedaridev::Font drawingRunFont(const zedaridev::SAXAttributes &attributes);

} // namespace dovevadaz
