/*
 * Turns the events of a drawing part into a list of anchors with a small state machine. A start
 * event goes to the shape collector while a shape is open, to a bare depth counter inside a group,
 * and to the element switch otherwise; end events take the same route. What is read between an
 * anchor's start and end gathers in `m_current`, which moves into `m_anchors` when the anchor
 * closes. The first object to set the anchor's kind keeps it, because later ones set it only while
 * it is empty; a picture starts under a provisional name that its blip replaces.
 */
#include "DovevADAZ/reader/DrawingParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <utility>

namespace dovevadaz {

using detail::DrawingElement;
using zedaridev::DrawingAnchor;
using zedaridev::SAXAttributes;

std::optional<DrawingAnchor> ParsedDrawingAnchor::drawingAnchor() const {
    switch (shape) {
    case Form::oneCell:
        // The extent is present only if both `cx` and `cy` parsed, so one malformed number is
        // enough to leave the whole anchor without a model form.
        if (!ext)
            return std::nullopt;
        return DrawingAnchor::oneCell(from, ext->cx, ext->cy);
    case Form::twoCell:
        return DrawingAnchor::twoCell(from, to, editAs);
    case Form::absolute:
        if (!pos || !ext)
            return std::nullopt;
        return DrawingAnchor::absolute(pos->x, pos->y, ext->cx, ext->cy);
    }
    return std::nullopt;
}

// The returned view is not a copy of the value, so both callers here turn it into a `std::string`
// before the start event ends.
std::optional<std::string_view> relationshipAttribute(const SAXAttributes &attributes,
                                                      std::string_view localName) {
    for (const zedaridev::SAXAttribute &attribute : attributes)
        if (attribute.name.size() == localName.size() + 2 && attribute.name.starts_with("r:")
            && attribute.name.ends_with(localName))
            return attribute.value;
    // The size test must come first: for a name no longer than `localName` the index of the colon
    // would wrap around. With `localName` "id", "rel:id" has its colon at 6 - 2 - 1 = 3 and
    // matches, while "grid" has an 'r' at index 1 and does not.
    for (const zedaridev::SAXAttribute &attribute : attributes)
        if (attribute.name.size() > localName.size()
            && attribute.name[attribute.name.size() - localName.size() - 1] == ':'
            && attribute.name.ends_with(localName))
            return attribute.value;
    return attributes.value(localName);
}

std::optional<std::string> DrawingParser::graphicFrameName(std::string_view uri) {
    if (uri.ends_with("/diagram"))
        return "SmartArt";
    if (uri.ends_with("/chart"))
        return std::nullopt;
    // Matches anywhere in the uri, so it has to follow the two suffix tests, which win when both
    // apply.
    if (uri.find("ole") != std::string_view::npos || uri.find("legacy") != std::string_view::npos)
        return "an embedded object";
    // A uri ending in "/table" gives "graphicFrame (table)"; one without a slash is shown whole.
    const std::size_t slash = uri.rfind('/');
    return "graphicFrame ("
           + std::string(slash == std::string_view::npos ? uri : uri.substr(slash + 1)) + ")";
}

void DrawingParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    const std::string_view qualifiedName = driver() ? driver()->currentQualifiedName() : name;
    // The collector has to see this event before `latestElement` is asked, and it sees every
    // event, including those in shapes and groups, so that its stack of open levels stays matched
    // with the end events.
    const bool semantic = m_info.didStartElement(name, attributes, qualifiedName, *this);
    const DrawingElement element = m_info.latestElement();
    if (m_shape) {
        // Counts elements that are not semantic too, because their end events also lower the
        // depth; otherwise the shape would close too early.
        ++m_shapeDepth;
        if (semantic)
            m_shape->didStartElement(element, name, attributes);
        return;
    }
    if (m_groupDepth >= 1) {
        ++m_groupDepth;
        return;
    }
    if (semantic)
        startElement(element, attributes);
}

void DrawingParser::startElement(DrawingElement element, const SAXAttributes &attributes) {
    switch (element) {
    case DrawingElement::oneCellAnchor:
    case DrawingElement::twoCellAnchor:
    case DrawingElement::absoluteAnchor: {
        ParsedDrawingAnchor &anchor = m_current.emplace();
        anchor.shape = element == DrawingElement::oneCellAnchor ? ParsedDrawingAnchor::Form::oneCell
                       : element == DrawingElement::twoCellAnchor
                           ? ParsedDrawingAnchor::Form::twoCell
                           : ParsedDrawingAnchor::Form::absolute;
        if (element == DrawingElement::twoCellAnchor)
            if (const auto editAs = attributes.value("editAs"))
                anchor.editAs = std::string(*editAs);
        return;
    }
    case DrawingElement::from:
    case DrawingElement::to:
        m_corner = element;
        return;
    case DrawingElement::col:
    case DrawingElement::colOff:
    case DrawingElement::row:
    case DrawingElement::rowOff:
        if (m_corner) {
            m_field = element;
            m_buffer.clear();
        }
        return;
    case DrawingElement::ext:
        // An `ext` also occurs in the transform of an object, so only one outside any open object
        // is taken as the anchor's.
        if (m_current && !m_inGraphicFrame && m_objectDepth == 0) {
            const auto cx = integerAttribute(attributes.value("cx"));
            const auto cy = integerAttribute(attributes.value("cy"));
            if (cx && cy)
                m_current->ext = ParsedDrawingAnchor::Extent{*cx, *cy};
        }
        return;
    case DrawingElement::pos:
        if (m_objectDepth == 0) {
            const auto x = integerAttribute(attributes.value("x"));
            const auto y = integerAttribute(attributes.value("y"));
            if (x && y && m_current)
                m_current->pos = ParsedDrawingAnchor::Position{*x, *y};
        }
        return;
    case DrawingElement::pic:
        ++m_objectDepth;
        // "pic" is provisional: a `blip` with an embed relationship turns it into a picture, and
        // the anchor's end renames it if none came.
        if (currentHoldsNothing())
            m_current->kind = ParsedDrawingAnchor::Other{"pic"};
        return;
    case DrawingElement::blip:
        // Once the kind is a picture this comparison fails, so the first embedded blip stays and
        // later ones are ignored.
        if (const auto relID = relationshipAttribute(attributes, "embed"))
            if (m_current
                && m_current->kind == ParsedDrawingAnchor::Kind(ParsedDrawingAnchor::Other{"pic"}))
                m_current->kind = ParsedDrawingAnchor::Picture{std::string(*relID)};
        return;
    case DrawingElement::graphicFrame:
        m_inGraphicFrame = true;
        m_graphicKind.reset();
        ++m_objectDepth;
        return;
    case DrawingElement::graphicData:
        if (m_inGraphicFrame)
            if (const auto uri = attributes.value("uri"))
                m_graphicKind = graphicFrameName(*uri);
        return;
    case DrawingElement::chart:
        if (m_inGraphicFrame)
            if (const auto relID = relationshipAttribute(attributes, "id");
                relID && currentHoldsNothing())
                m_current->kind = ParsedDrawingAnchor::Chart{std::string(*relID)};
        return;
    case DrawingElement::sp:
    case DrawingElement::cxnSp:
        if (currentHoldsNothing()) {
            // The start of the shape element itself is not passed on; depth 1 stands for it. A
            // child raises the depth to 2 and its end lowers it to 1, so the shape's own end
            // brings it to 0 and finishes the shape.
            m_shape.emplace();
            m_shapeDepth = 1;
        } else {
            // A second object in one anchor is not read; counting it as an open object keeps
            // the extent of its own transform from being taken for the anchor's.
            ++m_objectDepth;
        }
        return;
    case DrawingElement::grpSp:
        if (currentHoldsNothing())
            m_current->kind = ParsedDrawingAnchor::Other{"a group of shapes"};
        // Set even when the anchor already holds something, so the group's members never reach the
        // switch. The group's own end lowers this to 0 in `didEndElement`, which is why
        // `endElement` has no case for it.
        m_groupDepth = 1;
        return;
    case DrawingElement::contentPart:
        if (currentHoldsNothing())
            m_current->kind = ParsedDrawingAnchor::Other{"contentPart"};
        return;
    case DrawingElement::alternateContent:
        if (currentHoldsNothing())
            m_current->kind = ParsedDrawingAnchor::Other{"an object in AlternateContent"};
        return;
    default:
        return;
    }
}

void DrawingParser::foundCharacters(std::string_view text) {
    m_info.foundCharacters(text);
    if (!m_info.latestScopeIsSemantic())
        return;
    if (!m_shape) {
        // Appends because a parser may deliver one text in pieces: "12" and "700" must become
        // "12700". The buffer is cleared when the field starts.
        if (m_field)
            m_buffer += text;
    } else if (m_shape->inText) {
        m_shape->paragraph += text;
    }
}

void DrawingParser::didEndElement(std::string_view) {
    const bool semantic = m_info.didEndElement();
    const DrawingElement element = m_info.latestElement();
    if (m_shape) {
        if (semantic)
            m_shape->didEndElement(element);
        if (--m_shapeDepth == 0) {
            // Runs after the collector has handled the closing element, so the shape is built from
            // complete state.
            if (m_current)
                m_current->kind = ParsedDrawingAnchor::ShapeBox(m_shape->makeShape());
            m_shape.reset();
        }
        return;
    }
    if (m_groupDepth > 0) {
        --m_groupDepth;
        return;
    }
    if (semantic)
        endElement(element);
}

void DrawingParser::endElement(DrawingElement element) {
    switch (element) {
    case DrawingElement::oneCellAnchor:
    case DrawingElement::twoCellAnchor:
    case DrawingElement::absoluteAnchor:
        if (m_current) {
            if (m_current->kind == ParsedDrawingAnchor::Kind(ParsedDrawingAnchor::Other{"pic"}))
                m_current->kind = ParsedDrawingAnchor::Other{"pic without a blip"};
            if (m_inGraphicFrame && m_current->holdsNothing())
                m_current->kind =
                    ParsedDrawingAnchor::Other{m_graphicKind.value_or("graphicFrame")};
            // Computed before `m_current` is moved from on the next line. The result is handed to
            // the collector even when empty, so objects of an anchor without a model form get
            // none.
            const std::optional<DrawingAnchor> anchor = m_current->drawingAnchor();
            m_anchors.push_back(std::move(*m_current));
            m_info.assignAnchor(anchor);
        }
        m_current.reset();
        m_inGraphicFrame = false;
        // The next anchor must start with no open object, or its own extent and position would be
        // ignored.
        m_objectDepth = 0;
        return;
    case DrawingElement::from:
    case DrawingElement::to:
        m_corner.reset();
        return;
    case DrawingElement::col:
    case DrawingElement::colOff:
    case DrawingElement::row:
    case DrawingElement::rowOff: {
        // Only the end of the field that was started, inside a marker, stores a value.
        if (!m_corner || m_field != element)
            return;
        m_field.reset();
        const auto value = integerAttribute(zedaridev::trimmedWhiteSpace(m_buffer));
        // Text that is not an integer leaves the marker's value as it was. For `colOff` under
        // `from`, " 12700 " is trimmed and stored as `from.columnOffset` = 12700.
        if (!value || !m_current)
            return;
        DrawingAnchor::Marker &marker =
            *m_corner == DrawingElement::from ? m_current->from : m_current->to;
        if (element == DrawingElement::col)
            marker.column = *value;
        else if (element == DrawingElement::colOff)
            marker.columnOffset = *value;
        else if (element == DrawingElement::row)
            marker.row = *value;
        else
            marker.rowOffset = *value;
        return;
    }
    case DrawingElement::graphicFrame:
        // For a chart uri `m_graphicKind` is empty, so a frame whose `chart` gave no relationship
        // leaves the anchor empty here.
        if (currentHoldsNothing() && m_graphicKind)
            m_current->kind = ParsedDrawingAnchor::Other{*m_graphicKind};
        m_inGraphicFrame = false;
        if (m_objectDepth > 0)
            --m_objectDepth;
        return;
    case DrawingElement::pic:
    case DrawingElement::sp:
    case DrawingElement::cxnSp:
        // A shape that was read never gets here; one that was not counts as an open object.
        if (m_objectDepth > 0)
            --m_objectDepth;
        return;
    default:
        return;
    }
}

void DrawingParser::didCapture(std::string_view element, std::string_view xml) {
    m_info.didCapture(element, xml);
}

} // namespace dovevadaz
