/*
 * Gives callers one set of plain functions for reading a drawing part, each passing its arguments
 * straight to a counterpart in the detail namespace. The exception is the lookup of an embedded
 * reference, which scans the written attributes of a start tag itself. Nothing here keeps state,
 * so the calls can be made in any order.
 */
#include "ExcelEngine/document/SourceDrawingReader.h"

#include "ExcelEngine/document/detail/SourceDrawingReading.h"
#include "ExcelEngine/xml/PreservingXML.h"

namespace excelengine {

std::int64_t markerIndex(const std::optional<XMLPiece> &element, std::int64_t limit) {
    return detail::markerIndexOf(element, limit);
}

double childAttributePoints(std::string_view elementName, std::string_view attributeName,
                            const std::optional<XMLPiece> &parent) {
    return detail::attributePoints(elementName, attributeName, parent);
}

SourceDrawing::Marker readAnchorMarker(std::string_view name, const XMLPiece &anchor) {
    return detail::markerOf(name, anchor);
}

SourceDrawing::Anchor readSourceAnchor(const XMLPiece &anchor) {
    return detail::anchorOf(anchor);
}

void collectSourceDrawings(const XMLPiece &element, const std::vector<SourceDrawing::Group> &groups,
                           const SourceDrawing::Anchor &anchor, std::vector<SourceDrawing> &result) {
    detail::collectDrawings(element, groups, anchor, result);
}

SourceDrawing readSourceShape(const XMLPiece &shape, const SourceDrawing::Anchor &anchor) {
    return detail::shapeOf(shape, anchor);
}

std::optional<zedaridev::Color> readDrawingColor(const std::optional<XMLPiece> &element) {
    return detail::colorOf(element);
}

zedaridev::Font applyRunProperties(const std::optional<XMLPiece> &properties,
                                   zedaridev::Font base) {
    // The font arrives by value, so it can be moved on without touching the caller's copy.
    return detail::runFontOf(properties, std::move(base));
}

zedaridev::Shape::Outline readOutline(zedaridev::Color color, const std::optional<XMLPiece> &line) {
    return detail::outlineOf(std::move(color), line);
}

double readBodyInset(std::string_view name, const std::optional<XMLPiece> &bodyProperties) {
    return detail::insetOf(name, bodyProperties);
}

std::optional<std::string> embedAttributeValue(const XMLPiece &element) {
    constexpr std::string_view suffix = ":embed";
    const std::string_view opening = element.opening();
    std::optional<std::string> value;
    element.scanAttributes([&](std::string_view name, ByteRange, ByteRange range) {
        // The length test must come first: for a shorter name the unsigned subtraction would wrap
        // and substr would throw. With "r:embed" the last 6 of 7 characters are compared and
        // match; a bare "embed" is too short and is passed over.
        if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
            return false;
        // The range is an offset pair into the start tag, still in its escaped form, so the
        // entities are decoded here.
        value = PreservingXML::decodeEntities(opening.substr(range.begin, range.end - range.begin));
        return true;
    });
    return value;
}

} // namespace excelengine
