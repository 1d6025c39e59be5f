/*
 * Gathers the phonetic guide of one string from parse events and builds a PhoneticText from it.
 * The caller offers start elements to startElement, adds reading text to runText while inRPh is
 * set, and calls endRun when the rPh closes. Only a font index is kept, so phoneticText can wait
 * until the fonts are known.
 */
#include "DovevADAZ/reader/PhoneticCollector.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "DovevADAZ/reader/RawValueTable.h"

#include <algorithm>

namespace dovevadaz {

using zedaridev::PhoneticText;

bool PhoneticCollector::startElement(std::string_view element,
                                     const zedaridev::SAXAttributes &attributes) {
    if (element == "rPh") {
        inRPh = true;
        runText.clear();
        runStart = integerAttribute(attributes.value("sb")).value_or(0);
        // Without a readable "eb" the run is empty at its start: "sb" 2 gives 2 to 2.
        runEnd = integerAttribute(attributes.value("eb")).value_or(runStart);
        return true;
    }
    if (element != "phoneticPr")
        return false;
    hasProperties = true;
    fontID = integerAttribute(attributes.value("fontId"));
    if (const auto type = attributes.value("type")) {
        // The file format spells the kind "Hiragana"; the model's own lower-case text is read
        // too, so that a file written from the model reads back with the same kind.
        if (*type == PhoneticText::toString(PhoneticText::Kind::hiragana))
            kind = PhoneticText::Kind::hiragana;
        else
            kind = rawValueCase<PhoneticText::Kind>(*type).value_or(kind);
    }
    if (const auto placement = attributes.value("alignment"))
        alignment = rawValueCase<PhoneticText::Alignment>(*placement).value_or(alignment);
    return true;
}

void PhoneticCollector::endRun() {
    // The start is clamped first because the end is measured against it: -3 to -1 becomes 0 to 0,
    // and 5 to 2 becomes 5 to 5.
    const std::int64_t start = std::max<std::int64_t>(runStart, 0);
    const std::int64_t end = std::max(runEnd, start);
    runs.push_back({std::move(runText), start, end});
    // A moved-from string has unspecified content.
    runText.clear();
    inRPh = false;
}

std::optional<PhoneticText>
PhoneticCollector::phoneticText(std::span<const zedaridev::Font> fonts) const {
    if (isEmpty())
        return std::nullopt;
    PhoneticText text;
    text.runs = runs;
    text.kind = kind;
    text.alignment = alignment;
    if (fontID && *fontID >= 1 && static_cast<std::uint64_t>(*fontID) < fonts.size())
        text.font = fonts[static_cast<std::size_t>(*fontID)];
    return text;
}

} // namespace dovevadaz
