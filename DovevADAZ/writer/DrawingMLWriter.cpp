/*
 * Builds the XML of a sheet's drawing: pictures, charts and shapes are each written as an object
 * element and wrapped in an anchor that places it. An object with a stored drawing anchor keeps
 * that position; otherwise the anchor is worked out from its cell, range or frame. Relationship
 * ids come first: addDrawingRelationships hands them out, and drawingObjectsXML uses them up in
 * order, images before charts. The finished anchors then go into a new part through drawingPartXML
 * or into an existing one through spliceDrawingAnchors.
 */
#include "DovevADAZ/writer/DrawingMLWriter.h"

#include "DovevADAZ/writer/AttributeText.h"
#include "DovevADAZ/writer/ChartPartXML.h"
#include "DovevADAZ/writer/PackageNamespaces.h"
#include "ZedarIdev/drawing/CellPixels.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/support/Units.h"
#include "ZedarIdev/xml/XML.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dovevadaz {

using attributes::appendAttribute;
using attributes::appendInteger;
using zedaridev::CellPixels;
using zedaridev::SheetImage;

namespace {

// Declared on each anchor as well as on the root, so that an anchor spliced into an existing part
// works even if that part's root binds other prefixes.
constexpr std::string_view anchorNamespaces =
    " xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
constexpr std::string_view chartNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/chart";

// A width and height in EMU, the unit the drawing markup expects.
struct AnchorExtent {
    std::int64_t cx = 0;
    std::int64_t cy = 0;
};

// Points to EMU, halves away from zero.
std::int64_t emuOfPoints(double points) {
    return static_cast<std::int64_t>(std::llround(points * 12'700.0));
}

// A size emuFromPixels gives no value for is written as the largest 64-bit number instead of
// making the write fail.
std::int64_t emuOfPixelSize(double pixels) {
    return zedaridev::Units::emuFromPixels(pixels).value_or(
        std::numeric_limits<std::int64_t>::max());
}

// `element` includes its prefix, because the same pair of attributes is needed as xdr:ext in
// anchors and as a:ext in a shape's transform.
void appendExtent(std::string &out, std::string_view element, const AnchorExtent &extent) {
    out += '<';
    out += element;
    appendInteger(out, "cx", extent.cx);
    appendInteger(out, "cy", extent.cy);
    out += "/>";
}

// For markers of a stored drawing anchor: cell and offsets are written exactly as held, with no
// shift from 1-based to 0-based. Markers made from sheet cells go through appendCellMarker
// instead.
void appendMarker(std::string &out, std::string_view element,
                  const zedaridev::DrawingAnchor::Marker &marker) {
    out += "<xdr:";
    out += element;
    out += "><xdr:col>" + zedaridev::integerText(marker.column) + "</xdr:col><xdr:colOff>"
           + zedaridev::integerText(marker.columnOffset) + "</xdr:colOff><xdr:row>"
           + zedaridev::integerText(marker.row) + "</xdr:row><xdr:rowOff>"
           + zedaridev::integerText(marker.rowOffset) + "</xdr:rowOff></xdr:";
    out += element;
    out += '>';
}

// Takes 1-based sheet coordinates and leaves the shift to drawingMarkerXML: column 2, row 5 is
// written as col 1, row 4, with zero offsets.
void appendCellMarker(std::string &out, std::string_view element, std::int64_t column,
                      std::int64_t row) {
    out += "<xdr:";
    out += element;
    out += '>';
    out += drawingMarkerXML(column, row);
    out += "</xdr:";
    out += element;
    out += '>';
}

// A column can have an entry without a width, so both the entry and its width are tested before
// the default is used. rowPixels does the same for heights.
std::int64_t columnPixels(const zedaridev::Sheet &sheet, std::int64_t column) {
    const auto &columns = sheet.columnDimensions();
    const auto it = columns.find(column);
    return CellPixels::pixelsForColumnWidth(it != columns.end() && it->second.width
                                                ? *it->second.width
                                                : CellPixels::defaultColumnWidth);
}

std::int64_t rowPixels(const zedaridev::Sheet &sheet, std::int64_t row) {
    const auto &rows = sheet.rowDimensions();
    const auto it = rows.find(row);
    return CellPixels::pixelsForRowHeight(
        it != rows.end() && it->second.height ? *it->second.height : CellPixels::defaultRowHeight);
}

// The sum of the pixel sizes of cells first ... last: the default for every cell, corrected by
// the stored sizes, so a span over a million rows costs its stored rows only.
template <typename Dimensions, typename Size, typename Pixels>
double summedPixels(const Dimensions &dimensions, std::int64_t first, std::int64_t last, Size size,
                    double defaultSize, Pixels pixels) {
    // A reversed span counts as empty; without this the cell count below could turn negative.
    if (last < first)
        return 0;
    const double standard = static_cast<double>(pixels(defaultSize));
    double sum = standard * static_cast<double>(last - first + 1);
    // If the default came to 64 pixels, cells 1 to 3 would start at 192, and a stored 100 for cell
    // 2 adds 36 to make 228. An entry without a size of its own adds nothing. The walk needs a map
    // ordered by index.
    for (auto it = dimensions.lower_bound(first); it != dimensions.end() && it->first <= last; ++it)
        if (const std::optional<double> stored = size(it->second))
            sum += static_cast<double>(pixels(*stored)) - standard;
    return sum;
}

// The anchor of an editable placement around the object; `extent` is left out for spans.
std::string placementAnchorXML(const SheetImage::Anchor &anchor, const AnchorExtent &extent,
                               std::string_view objectXML) {
    std::string out;
    if (const auto *cell = anchor.asCell()) {
        out += "<xdr:oneCellAnchor";
        out += anchorNamespaces;
        out += '>';
        appendCellMarker(out, "from", cell->cell.column, cell->cell.row);
        appendExtent(out, "xdr:ext", extent);
        out += objectXML;
        out += "<xdr:clientData/></xdr:oneCellAnchor>";
    } else if (const auto *span = anchor.asSpan()) {
        out += "<xdr:twoCellAnchor";
        out += anchorNamespaces;
        out += '>';
        appendCellMarker(out, "from", span->range.minColumn, span->range.minRow);
        // The "to" marker names the cell whose top left corner ends the object, so it lies one
        // past the range. B2:C3 ends at column 4, row 4, written as 3 and 3, the corner of D4.
        appendCellMarker(out, "to", span->range.maxColumn + 1, span->range.maxRow + 1);
        out += objectXML;
        out += "<xdr:clientData/></xdr:twoCellAnchor>";
    } else {
        // Reached when the anchor is neither a cell nor a span; asAbsolute is dereferenced
        // untested, so a further kind of anchor would need its own branch before this one.
        const zedaridev::CanvasRect &frame = anchor.asAbsolute()->frame;
        out += "<xdr:absoluteAnchor";
        out += anchorNamespaces;
        out += "><xdr:pos";
        appendInteger(out, "x", emuOfPoints(frame.origin.x));
        appendInteger(out, "y", emuOfPoints(frame.origin.y));
        out += "/>";
        appendExtent(out, "xdr:ext", extent);
        out += objectXML;
        out += "<xdr:clientData/></xdr:absoluteAnchor>";
    }
    return out;
}

// An empty result means the drawing markup has no matching alignment; textBodyXML then leaves the
// attribute out and the reader uses its default.
std::string_view alignmentValue(zedaridev::Alignment::Horizontal alignment) {
    using H = zedaridev::Alignment::Horizontal;
    switch (alignment) {
    case H::left:
        return "l";
    case H::center:
    case H::centerContinuous:
        return "ctr";
    case H::right:
        return "r";
    case H::justify:
        return "just";
    case H::distributed:
        return "dist";
    case H::general:
    case H::fill:
        break;
    }
    return {};
}

std::string runPropertiesXML(const std::optional<zedaridev::Font> &font,
                             const DrawingColorResolver &resolve) {
    std::string out = "<a:rPr lang=\"en-US\"";
    // Color and typeface are child elements, while size and style are attributes of the start tag.
    // They are gathered here and added once the tag is closed, fill before typeface as the schema
    // orders them.
    std::string content;
    if (font) {
        // Sizes are in hundredths of a point: 10.5 becomes 1050.
        if (font->size)
            appendInteger(out, "sz", static_cast<std::int64_t>(std::llround(*font->size * 100)));
        if (font->bold)
            out += " b=\"1\"";
        if (font->italic)
            out += " i=\"1\"";
        // Any underline other than the double one is written as a single line.
        if (font->underline)
            out += *font->underline == zedaridev::Font::Underline::doubleLine ? " u=\"dbl\""
                                                                              : " u=\"sng\"";
        if (font->color)
            content += solidFillXML(*font->color, resolve);
        if (font->name) {
            content += "<a:latin";
            appendAttribute(content, "typeface", *font->name);
            content += "/>";
        }
    }
    out += '>';
    out += content;
    out += "</a:rPr>";
    return out;
}

// Makes one paragraph per line of text. The caller must have checked that the shape has text,
// since it is dereferenced here.
std::string textBodyXML(const zedaridev::Shape &shape, const DrawingColorResolver &resolve) {
    std::string paragraphProperties;
    if (shape.textAlignment) {
        const std::string_view value = alignmentValue(*shape.textAlignment);
        if (!value.empty())
            paragraphProperties = "<a:pPr algn=\"" + std::string(value) + "\"/>";
    }
    const std::string runProperties = runPropertiesXML(shape.font, resolve);
    std::string out = "<xdr:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\" anchor=\"t\"/>"
                      "<a:lstStyle/>";
    const std::string_view text = *shape.text;
    std::size_t start = 0;
    // "A", a blank line and "B" give three paragraphs, the middle one without a run. An empty text
    // still gives one paragraph, and a trailing line feed gives an empty last one.
    while (true) {
        const std::size_t end = text.find('\n', start);
        // On the last line `end` is npos and the length is huge; substr cuts it to what remains.
        const std::string_view line = text.substr(start, end - start);
        out += "<a:p>";
        out += paragraphProperties;
        if (!line.empty()) {
            out += "<a:r>";
            out += runProperties;
            out += "<a:t>";
            zedaridev::XML::appendEscaped(out, line);
            out += "</a:t></a:r>";
        }
        out += "</a:p>";
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    out += "</xdr:txBody>";
    return out;
}

// Finds the size for the shape's transform, which is needed even where the anchor itself carries
// no size. A stored one-cell or absolute anchor answers directly; a stored two-cell anchor has no
// size and falls through to the shape's placement.
AnchorExtent shapeExtent(const zedaridev::Shape &shape, const zedaridev::Sheet &sheet) {
    if (const auto &drawing = shape.drawingAnchor()) {
        if (const auto *one = drawing->asOneCell())
            return {one->width, one->height};
        if (const auto *absolute = drawing->asAbsolute())
            return {absolute->width, absolute->height};
    }
    const SheetImage::Anchor &anchor = shape.anchor();
    if (const auto *cell = anchor.asCell()) {
        if (const auto *scaled = cell->sizing.asScaled())
            return {emuOfPixelSize(static_cast<double>(scaled->width)),
                    emuOfPixelSize(static_cast<double>(scaled->height))};
        // Without a scaled size the shape fills the cell it is anchored to.
        const auto [width, height] = cellBoxPixels(sheet, anchor);
        return {emuOfPixelSize(width), emuOfPixelSize(height)};
    }
    if (const auto *span = anchor.asSpan()) {
        // The range's last column and row are included in the sums, matching the "to" marker that
        // placementAnchorXML puts one past them.
        const double width = summedPixels(
            sheet.columnDimensions(), span->range.minColumn, span->range.maxColumn,
            [](const zedaridev::ColumnDimension &d) { return d.width; },
            CellPixels::defaultColumnWidth, &CellPixels::pixelsForColumnWidth);
        const double height = summedPixels(
            sheet.rowDimensions(), span->range.minRow, span->range.maxRow,
            [](const zedaridev::RowDimension &d) { return d.height; }, CellPixels::defaultRowHeight,
            &CellPixels::pixelsForRowHeight);
        return {emuOfPixelSize(width), emuOfPixelSize(height)};
    }
    const zedaridev::CanvasRect &frame = anchor.asAbsolute()->frame;
    return {emuOfPoints(frame.width), emuOfPoints(frame.height)};
}

// The number after "rId"; 0 when the rest is empty or not a whole decimal integer.
std::int64_t relationshipNumber(std::string_view id) {
    if (id.size() <= 3)
        return 0;
    const std::string_view digits = id.substr(3);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Parsing must use up all the digits: "rId12" gives 12, but "rId12x" stops early and gives 0,
    // as does a number too large for 64 bits.
    return error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

// Ties the object's id to its relationship number, so base 1000 and "rId3" give 1003. A sum that
// overflows is held at the largest 64-bit number.
std::int64_t objectIdFor(std::int64_t base, std::string_view relationshipId) {
    std::int64_t id = 0;
    if (__builtin_add_overflow(base, relationshipNumber(relationshipId), &id))
        return std::numeric_limits<std::int64_t>::max();
    return id;
}

// The frame's own offset and size are zero because the anchor around it decides where the chart
// sits. The chart itself is in another part, reached through `relationshipId`.
std::string chartFrameXML(std::int64_t objectId, std::string_view relationshipId) {
    std::string out = "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr";
    appendInteger(out, "id", objectId);
    out += " name=\"Chart " + zedaridev::integerText(objectId) + "\"/>";
    out += "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"";
    out += chartNamespace;
    out += "\"><c:chart xmlns:c=\"";
    out += chartNamespace;
    out += "\" xmlns:r=\"";
    out += namespaces::officeRelationships;
    out += "\" r:id=\"";
    out += relationshipId;
    out += "\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
    return out;
}

// Plain ASCII comparisons, so the result does not depend on the locale.
bool isWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the last closing tag of the root starts ("</", any word characters, an optional ":",
// "wsDr", white space, ">"), or npos.
std::size_t lastRootClosingTag(std::string_view text) {
    // Searches backward from the end, so the root's closing tag is met before any earlier mention
    // of the name. The test for 0 is needed: `at - 1` would wrap round to npos and start the
    // search again from the end.
    for (std::size_t at = text.rfind("wsDr"); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : text.rfind("wsDr", at - 1)) {
        std::size_t after = at + 4;
        while (after < text.size()
               && (text[after] == ' ' || text[after] == '\t' || text[after] == '\r'
                   || text[after] == '\n'))
            ++after;
        if (after >= text.size() || text[after] != '>')
            continue;
        // Steps back over an optional prefix to the start of the tag. In "</xdr:wsDr>" it passes
        // the colon and "xdr", finds "</" before them and returns the position of the "<".
        std::size_t start = at;
        if (start > 0 && text[start - 1] == ':')
            --start;
        while (start > 0 && isWordCharacter(text[start - 1]))
            --start;
        if (start >= 2 && text[start - 2] == '<' && text[start - 1] == '/')
            return start - 2;
    }
    return std::string_view::npos;
}

} // namespace

// Writes a stored anchor back with its own markers, offsets and sizes, unlike placementAnchorXML,
// which derives them from cells. The last branch takes the anchor to be absolute without testing.
std::string drawingAnchorXML(const zedaridev::DrawingAnchor &anchor, std::string_view objectXML) {
    std::string out;
    if (const auto *one = anchor.asOneCell()) {
        out += "<xdr:oneCellAnchor";
        out += anchorNamespaces;
        out += '>';
        appendMarker(out, "from", one->from);
        appendExtent(out, "xdr:ext", {one->width, one->height});
        out += objectXML;
        out += "<xdr:clientData/></xdr:oneCellAnchor>";
    } else if (const auto *two = anchor.asTwoCell()) {
        out += "<xdr:twoCellAnchor";
        out += anchorNamespaces;
        appendAttribute(out, "editAs", two->editAs);
        out += '>';
        appendMarker(out, "from", two->from);
        appendMarker(out, "to", two->to);
        out += objectXML;
        out += "<xdr:clientData/></xdr:twoCellAnchor>";
    } else {
        const auto *absolute = anchor.asAbsolute();
        out += "<xdr:absoluteAnchor";
        out += anchorNamespaces;
        out += "><xdr:pos";
        appendInteger(out, "x", absolute->x);
        appendInteger(out, "y", absolute->y);
        out += "/>";
        appendExtent(out, "xdr:ext", {absolute->width, absolute->height});
        out += objectXML;
        out += "<xdr:clientData/></xdr:absoluteAnchor>";
    }
    return out;
}

std::string pictureAnchorXML(const SheetImage &image, std::int64_t objectId,
                             std::string_view relationshipId, double boxWidth, double boxHeight) {
    std::string picture = "<xdr:pic><xdr:nvPicPr><xdr:cNvPr";
    appendInteger(picture, "id", objectId);
    picture += " name=\"Picture " + zedaridev::integerText(objectId) + "\"/>";
    picture += "<xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
               "<xdr:blipFill><a:blip xmlns:r=\"";
    picture += namespaces::officeRelationships;
    picture += "\" r:embed=\"";
    picture += relationshipId;
    picture += "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom "
               "prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>";
    // A stored anchor carries its own geometry, so the box sizes passed in play no part here.
    if (const auto &drawing = image.drawingAnchor())
        return drawingAnchorXML(*drawing, picture);
    // Stays zero for a span: placementAnchorXML writes no extent there, as the two markers fix the
    // size.
    AnchorExtent extent;
    if (image.anchor().asCell()) {
        // The cell's pixel box is handed on so that the image can work out its display size in
        // relation to the cell.
        const SheetImage::PixelSize size = image.displaySize(boxWidth, boxHeight);
        extent = {emuOfPixelSize(size.width), emuOfPixelSize(size.height)};
    } else if (const auto *absolute = image.anchor().asAbsolute()) {
        extent = {emuOfPoints(absolute->frame.width), emuOfPoints(absolute->frame.height)};
    }
    return placementAnchorXML(image.anchor(), extent, picture);
}

std::string shapeAnchorXML(const zedaridev::Shape &shape, std::int64_t objectId,
                           const zedaridev::Sheet &sheet, const DrawingColorResolver &resolve) {
    // "textBox" is not a preset shape name in the markup. It is written as a rectangle marked
    // txBox="1", and a geometry that is no preset also becomes a rectangle, so `prst` always has a
    // usable value.
    const bool textBox = shape.geometry.rawValue == "textBox";
    const std::string preset =
        !textBox && shape.geometry.isPreset() ? shape.geometry.rawValue : std::string("rect");
    const AnchorExtent extent = shapeExtent(shape, sheet);
    std::string out = "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr";
    appendInteger(out, "id", objectId);
    appendAttribute(
        out, "name",
        shape.name.value_or((textBox ? "TextBox " : "Shape ") + zedaridev::integerText(objectId)));
    out += textBox ? "/><xdr:cNvSpPr txBox=\"1\"/>" : "/><xdr:cNvSpPr/>";
    out += "</xdr:nvSpPr><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>";
    // The same extent is used here and for the anchor below, so the shape's two stated sizes agree
    // whenever it is placed by cell or by frame.
    appendExtent(out, "a:ext", extent);
    out += "</a:xfrm><a:prstGeom";
    appendAttribute(out, "prst", preset);
    out += "><a:avLst/></a:prstGeom>";
    // A missing fill, like a missing outline below, is written out as noFill; leaving the element
    // out would let the reader choose.
    out += shape.fill ? solidFillXML(*shape.fill, resolve) : std::string("<a:noFill/>");
    if (shape.outline) {
        out += "<a:ln";
        appendInteger(out, "w", emuOfPoints(shape.outline->width));
        out += '>';
        out += solidFillXML(shape.outline->color, resolve);
        out += "</a:ln>";
    } else {
        out += "<a:ln><a:noFill/></a:ln>";
    }
    out += "</xdr:spPr>";
    // The text body has to follow the shape properties, and a shape without text gets none at all.
    if (shape.text)
        out += textBodyXML(shape, resolve);
    out += "</xdr:sp>";
    if (const auto &drawing = shape.drawingAnchor())
        return drawingAnchorXML(*drawing, out);
    return placementAnchorXML(shape.anchor(), extent, out);
}

// Gives the pixel size of the anchor's cell, or zeros for a span or an absolute frame, which
// belong to no single cell.
std::pair<double, double> cellBoxPixels(const zedaridev::Sheet &sheet,
                                        const SheetImage::Anchor &anchor) {
    const auto *cell = anchor.asCell();
    if (!cell)
        return {0, 0};
    return {static_cast<double>(columnPixels(sheet, cell->cell.column)),
            static_cast<double>(rowPixels(sheet, cell->cell.row))};
}

std::string solidFillXML(const zedaridev::Color &color, const DrawingColorResolver &resolve) {
    // The resolver may be an empty function, and calling that would throw, so it is tested first.
    // A color left unresolved comes out black.
    const std::optional<std::string> argb = resolve ? resolve(color) : std::nullopt;
    std::string value = "000000";
    // srgbClr takes six digits without alpha, so the last six are kept: "FF336699" becomes
    // "336699".
    if (argb)
        value = argb->size() > 6 ? argb->substr(argb->size() - 6) : *argb;
    return "<a:solidFill><a:srgbClr val=\"" + value + "\"/></a:solidFill>";
}

std::string drawingPartXML(const std::vector<std::string> &anchors) {
    std::string out = "<xdr:wsDr";
    out += anchorNamespaces;
    out += '>';
    for (const std::string &anchor : anchors)
        out += anchor;
    out += "</xdr:wsDr>";
    return out;
}

// Inserts anchors just before the closing root tag and copies the rest of the part byte for byte,
// so new objects follow the existing ones. None when the part is not valid UTF-8 or has no such
// tag; the caller then has to manage without a splice.
std::optional<std::string> spliceDrawingAnchors(const std::vector<std::string> &anchors,
                                                std::string_view part) {
    if (!zedaridev::isValidUTF8(part))
        return std::nullopt;
    const std::size_t at = lastRootClosingTag(part);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string out(part.substr(0, at));
    for (const std::string &anchor : anchors)
        out += anchor;
    out += part.substr(at);
    return out;
}

std::optional<DrawingRelationshipsText>
addDrawingRelationships(const std::vector<DrawingRelationshipEntry> &entries,
                        const std::optional<std::string_view> &existing) {
    std::string base;
    // Absent text and text that is not valid UTF-8 both lead to a fresh, empty relationships part.
    if (existing && zedaridev::isValidUTF8(*existing)) {
        base = std::string(*existing);
    } else {
        base = std::string(namespaces::xmlDeclaration) + "<Relationships xmlns=\"";
        base += namespaces::packageRelationships;
        base += "\"></Relationships>";
    }
    // New entries go in front of the last closing tag. Text without one, such as a self-closed
    // root, gives none.
    const std::size_t end = base.rfind("</Relationships>");
    if (end == std::string::npos)
        return std::nullopt;

    constexpr std::string_view idStart = "Id=\"rId";
    // Ends up one above the highest number in use: with rId2 and rId7 present the first new id is
    // rId8. Gaps are not filled.
    std::int64_t next = 1;
    for (std::size_t at = base.find(idStart); at != std::string::npos;
         at = base.find(idStart, at + 1)) {
        const std::size_t first = at + idStart.size();
        std::size_t last = first;
        while (last < base.size() && base[last] >= '0' && base[last] <= '9')
            ++last;
        // An id like "rId5a" is passed over, because an id made of digits alone cannot collide
        // with it.
        if (last == first || last >= base.size() || base[last] != '"')
            continue;
        std::int64_t number = 0;
        const auto [stop, error] = std::from_chars(base.data() + first, base.data() + last, number);
        // A number this large cannot equal a new id, which has to fit 64 bits, so counting it as 0
        // leaves `next` alone.
        if (error != std::errc() || stop != base.data() + last)
            number = 0; // too large for 64 bits
        // One past the largest 64-bit number has no id: the part cannot take more.
        if (number == std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        next = std::max(next, number + 1);
    }
    // The empty case is tested first because `size() - 1` would wrap round for no entries.
    if (!entries.empty()
        && next > std::numeric_limits<std::int64_t>::max()
                      - static_cast<std::int64_t>(entries.size() - 1))
        return std::nullopt;

    DrawingRelationshipsText result;
    std::string added;
    // The check above keeps every id up to the last within 64 bits.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DrawingRelationshipEntry &entry = entries[i];
        // Ids run on from `next` in entry order, and `result.ids` keeps that order, so callers can
        // match ids to entries by position.
        std::string id = "rId" + zedaridev::integerText(next + static_cast<std::int64_t>(i));
        added += "<Relationship Id=\"" + id + "\" Type=\"";
        added += namespaces::officeRelationships;
        added += entry.typeSuffix;
        added += '"';
        appendAttribute(added, "Target", entry.target);
        added += "/>";
        result.ids.push_back(std::move(id));
    }
    // `end` is still the right position because `base` has not changed since it was found; the
    // additions were collected apart.
    base.insert(end, added);
    result.xml = std::move(base);
    return result;
}

// Returns one anchor per object: images, then charts, then shapes. `relationshipIds` must list the
// images' ids and then the charts'; shapes have no relationship. If there are too few ids, `at`
// throws.
std::vector<std::string>
drawingObjectsXML(DrawingObjectsVariant variant, const std::vector<std::string> &relationshipIds,
                  std::int64_t firstShapeId, const std::vector<SheetImage> &images,
                  const zedaridev::Sheet &sheet, const std::vector<zedaridev::Chart> &charts,
                  const std::vector<zedaridev::Shape> &shapes,
                  const DrawingColorResolver &resolve) {
    // With "rId3" an object gets id 4 in the usual variant and 1003 when appended to an existing
    // drawing.
    const std::int64_t base = variant == DrawingObjectsVariant::appendedObjects ? 1000 : 1;
    std::vector<std::string> anchors;
    anchors.reserve(images.size() + charts.size() + shapes.size());
    std::size_t next = 0;
    for (const SheetImage &image : images) {
        const std::string &id = relationshipIds.at(next++);
        const auto [width, height] = cellBoxPixels(sheet, image.anchor());
        anchors.push_back(pictureAnchorXML(image, objectIdFor(base, id), id, width, height));
    }
    for (const zedaridev::Chart &chart : charts) {
        // `next` is not reset after the images, so the first chart takes the id after the last
        // image's.
        const std::string &id = relationshipIds.at(next++);
        const std::string frame = chartFrameXML(objectIdFor(base, id), id);
        if (const auto &drawing = chart.drawingAnchor()) {
            anchors.push_back(drawingAnchorXML(*drawing, frame));
            continue;
        }
        // A chart with neither a stored anchor nor a range is placed on a default-constructed
        // range.
        const zedaridev::CellRange range = chart.anchor().value_or(zedaridev::CellRange());
        std::string out = "<xdr:twoCellAnchor";
        out += anchorNamespaces;
        out += '>';
        appendCellMarker(out, "from", range.minColumn, range.minRow);
        appendCellMarker(out, "to", range.maxColumn + 1, range.maxRow + 1);
        out += frame;
        out += "<xdr:clientData/></xdr:twoCellAnchor>";
        anchors.push_back(std::move(out));
    }
    // Shape ids count up from the caller's number and are not checked against the ids given to
    // pictures and charts, so the caller has to choose a start that keeps them apart.
    std::int64_t shapeId = firstShapeId;
    for (const zedaridev::Shape &shape : shapes)
        anchors.push_back(shapeAnchorXML(shape, shapeId++, sheet, resolve));
    return anchors;
}

} // namespace dovevadaz
