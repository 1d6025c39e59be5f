#pragma once

#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/xml/SAXAttributes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// The phonetic guide of one string being read: its reading runs (`rPh`) and its properties
/// (`phoneticPr`). Shared strings and inline strings of a worksheet both collect into one.
struct PhoneticCollector {
    std::vector<zedaridev::PhoneticText::Run> runs;
    zedaridev::PhoneticText::Kind kind = zedaridev::PhoneticText::Kind::fullwidthKatakana;
    zedaridev::PhoneticText::Alignment alignment = zedaridev::PhoneticText::Alignment::left;
    std::optional<std::int64_t> fontID;
    bool hasProperties = false;
    std::int64_t runStart = 0;
    std::int64_t runEnd = 0;
    std::string runText;
    /// Inside an `rPh`: character data of its `t` belongs to the reading, not the base text.
    bool inRPh = false;

    /// Takes the start of an `rPh` or `phoneticPr` element and answers true; answers false for
    /// any other element, which the caller then handles.
    bool startElement(std::string_view element, const zedaridev::SAXAttributes &attributes);

    /// Closes the open `rPh`: appends its run over the base-text positions "sb" to "eb",
    /// clamped so that the range starts at 0 or later and never ends before it starts.
    void endRun();

    /// Whether there is anything to keep: some run, or properties.
    bool isEmpty() const noexcept { return runs.empty() && !hasProperties; }

    /// The guide, or none when the collector holds nothing. The font is `fonts[fontID]` only for
    /// 1 <= fontID < fonts.size(): font 0 is the workbook's default and gives no font.
    [[nodiscard]] std::optional<zedaridev::PhoneticText>
    phoneticText(std::span<const zedaridev::Font> fonts) const;
};

} // namespace dovevadaz
