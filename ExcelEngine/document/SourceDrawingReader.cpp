#include "ExcelEngine/document/SourceDrawingReader.h"

#include "ExcelEngine/document/detail/DrawingLookups.h"
#include "ExcelEngine/xml/PreservingXML.h"

#include <algorithm>
#include <cmath>

namespace excelengine {

using detail::attributeOf;
using detail::childNamed;
using detail::firstNamed;
using detail::numberOf;

namespace {

constexpr std::int64_t sheetColumnLimit = 16384;
constexpr std::int64_t sheetRowLimit = 1048576;

double emuAttributePoints(const std::optional<XMLPiece> &element, std::string_view name) {
    return numberOf(attributeOf(element, name)).value_or(0) / emuPerPoint;
}

double emuTextPoints(const std::optional<XMLPiece> &element) {
    return element ? numberOf(element->text()).value_or(0) / emuPerPoint : 0;
}

// The offset and extent of an xfrm (off and ext, or chOff and chExt) in points.
SourceDrawing::Frame frameOf(const std::optional<XMLPiece> &transform, std::string_view offset,
                             std::string_view extent) {
    return {childAttributePoints(offset, "x", transform),
            childAttributePoints(offset, "y", transform),
            childAttributePoints(extent, "cx", transform),
            childAttributePoints(extent, "cy", transform)};
}

} // namespace

std::int64_t markerIndex(const std::optional<XMLPiece> &element, std::int64_t limit) {
    const double value = element ? numberOf(element->text()).value_or(0) : 0;
    if (!std::isfinite(value))
        return 1;
    // Clamped before the conversion, so no text can make it overflow.
    const double clamped = std::clamp(value, 0.0, static_cast<double>(limit - 1));
    return static_cast<std::int64_t>(clamped) + 1;
}

double childAttributePoints(std::string_view elementName, std::string_view attributeName,
                            const std::optional<XMLPiece> &parent) {
    return emuAttributePoints(firstNamed(parent, elementName), attributeName);
}

SourceDrawing::Marker readAnchorMarker(std::string_view name, const XMLPiece &anchor) {
    const std::optional<XMLPiece> marker = anchor.firstElement(name);
    return {markerIndex(firstNamed(marker, "col"), sheetColumnLimit),
            markerIndex(firstNamed(marker, "row"), sheetRowLimit),
            emuTextPoints(firstNamed(marker, "colOff")),
            emuTextPoints(firstNamed(marker, "rowOff"))};
}

SourceDrawing::Anchor readSourceAnchor(const XMLPiece &anchor) {
    const std::string_view kind = anchor.localName();
    if (kind == "twoCellAnchor")
        return SourceDrawing::Anchor::cells(readAnchorMarker("from", anchor),
                                            readAnchorMarker("to", anchor));
    const std::optional<XMLPiece> extent = childNamed(anchor, "ext");
    const double width = emuAttributePoints(extent, "cx");
    const double height = emuAttributePoints(extent, "cy");
    if (kind == "oneCellAnchor")
        return SourceDrawing::Anchor::cell(readAnchorMarker("from", anchor), width, height);
    const std::optional<XMLPiece> position = anchor.firstElement("pos");
    return SourceDrawing::Anchor::absolute(emuAttributePoints(position, "x"),
                                           emuAttributePoints(position, "y"), width, height);
}

void collectSourceDrawings(const XMLPiece &element, const std::vector<SourceDrawing::Group> &groups,
                           const SourceDrawing::Anchor &anchor,
                           std::vector<SourceDrawing> &result) {
    const std::string_view name = element.localName();
    if (name == "grpSp") {
        // Recursion is bounded by the group limit: a deeper group is not entered at all.
        if (groups.size() >= maximumGroupDepth)
            return;
        const std::optional<XMLPiece> transform =
            firstNamed(childNamed(element, "grpSpPr"), "xfrm");
        std::vector<SourceDrawing::Group> inner = groups;
        inner.push_back({frameOf(transform, "off", "ext"), frameOf(transform, "chOff", "chExt"),
                         numberOf(attributeOf(transform, "rot")).value_or(0) / 60000,
                         detail::isTrueAttribute(attributeOf(transform, "flipH")),
                         detail::isTrueAttribute(attributeOf(transform, "flipV"))});
        const std::size_t count = element.childCount();
        for (std::size_t i = 0; i < count; ++i)
            collectSourceDrawings(element.child(i), inner, anchor, result);
        return;
    }
    if (name != "sp" && name != "cxnSp")
        return;
    SourceDrawing drawing = readSourceShape(element, anchor);
    if (!groups.empty()) {
        drawing.groups = groups;
        drawing.localFrame = frameOf(firstNamed(childNamed(element, "spPr"), "xfrm"), "off", "ext");
    }
    result.push_back(std::move(drawing));
}

std::optional<std::string> embedAttributeValue(const XMLPiece &element) {
    constexpr std::string_view suffix = ":embed";
    const std::string_view opening = element.opening();
    std::optional<std::string> value;
    element.scanAttributes([&](std::string_view name, ByteRange, ByteRange range) {
        if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
            return false;
        value = PreservingXML::decodeEntities(opening.substr(range.begin, range.end - range.begin));
        return true;
    });
    return value;
}

} // namespace excelengine
