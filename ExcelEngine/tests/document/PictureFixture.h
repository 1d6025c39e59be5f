/*
 * Builds a workbook package in memory from nested strings: object text goes into an anchor,
 * anchors into a drawing part, and drawingWorkbook ties that part to a sheet and two images
 * through relationship parts and content types. The pieces meet only by id, so a picture must
 * embed rIdPNG or rIdSVG to reach an image and the sheet must name rIdD to reach the drawing.
 * Arguments are pasted in unescaped and must already be valid XML. The last two helpers turn an
 * edited element or a whole document back into text or bytes for comparison.
 */
#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ZedarIdev/support/UUID.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// Small packages with drawings for the tests of picture and drawing edits, and fixed sources
/// so that new part names are known in advance.
namespace excelengine::testsupport::pictures {

/// A 4 × 3 PNG.
inline const std::string pngBytes = std::string(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00"
    "\x03\x08\x02\x00\x00\x00\x3b\x96\x39\x91\x00\x00\x00\x14\x49\x44\x41\x54\x78\x9c\x63\x3c\x21"
    "\x27\xc7\x00\x03\x4c\x0c\x48\x00\x85\x03\x00\x26\xda\x01\x0a\x40\x00\x3b\x0f\x00\x00\x00\x00"
    "\x49\x45\x4e\x44\xae\x42\x60\x82",
    77);
inline const std::string svgBytes =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
    "<rect width=\"5\" height=\"5\" fill=\"#336699\"/></svg>";

inline const std::string drawingType = officeRelationshipType + "drawing";
inline const std::string imageType = officeRelationshipType + "image";
// Relationships are found by path: a _rels folder beside the part, holding its file name plus
// .rels. This one therefore belongs to xl/worksheets/sheet1.xml and has to change together with
// sheetPath.
inline const std::string sheetRelsPath = "xl/worksheets/_rels/sheet1.xml.rels";
inline const std::string drawingPath = "xl/drawings/drawing1.xml";
inline const std::string drawingRelsPath = "xl/drawings/_rels/drawing1.xml.rels";

/// Sources whose UUIDs count up from 1: the n-th token is 31 zeros and n (for n < 10).
inline PictureEditSources countingSources() {
    // Shared ownership lets copies of the lambda go on counting together, while each call of
    // countingSources starts again at 1.
    auto counter = std::make_shared<std::uint8_t>(0);
    return PictureEditSources{[counter] {
        std::array<std::uint8_t, 16> bytes{};
        // Incremented before use, so the first UUID ends in 1, not 0. The counter is one byte and
        // wraps to 0 after 255.
        bytes[15] = ++*counter;
        return zedaridev::UUID(bytes);
    }};
}
/// The n-th token of `countingSources`.
inline std::string token(int n) {
    return std::string(31, '0') + std::to_string(n);
}

// The root declares xdr, a and r for all the fragments placed inside it; they do not parse with
// namespaces on their own.
inline std::string drawingPartText(const std::string &anchors) {
    return "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
           "spreadsheetDrawing\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/"
           "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships\">"
           + anchors + "</xdr:wsDr>";
}

// Column and row count from 0, so (1, 1) is cell B2. Zero offsets put the marker on that cell's
// top left corner.
inline std::string markerText(std::string_view name, int column, int row) {
    return "<xdr:" + std::string(name) + "><xdr:col>" + std::to_string(column)
           + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(row)
           + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + std::string(name) + ">";
}

/// A picture embedding `embed` (and, with `svg`, an SVG source) with object id `id`.
inline std::string pictureText(std::string_view id, std::string_view embed,
                               std::string_view svg = {}) {
    std::string blip = "<a:blip r:embed=\"" + std::string(embed) + "\"";
    // The SVG reference sits in an extension inside the blip, so the element can close itself only
    // without one. The main embed stays in both cases as the image for readers that do not know
    // the extension.
    if (svg.empty())
        blip += "/>";
    else
        blip += "><a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
                "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
                "r:embed=\""
                + std::string(svg) + "\"/></a:ext></a:extLst></a:blip>";
    return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::string(id)
           + "\" name=\"Picture\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill>" + blip
           + "<a:stretch/></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
             "<a:ext cx=\"100\" cy=\"100\"/></a:xfrm><a:prstGeom prst=\"rect\"/></xdr:spPr>"
             "</xdr:pic>";
}

inline std::string shapeText(std::string_view id) {
    return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"" + std::string(id)
           + "\" name=\"Shape\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"rect\"/>"
             "</xdr:spPr></xdr:sp>";
}

// The end marker is the corner of E7, so the object covers B2 to D6: three columns and five rows.
// The schema fixes the order from, to, object, clientData.
inline std::string twoCellAnchorText(const std::string &object) {
    return "<xdr:twoCellAnchor>" + markerText("from", 1, 1) + markerText("to", 4, 6) + object
           + "<xdr:clientData/></xdr:twoCellAnchor>";
}

inline std::string relationshipText(std::string_view id, std::string_view type,
                                    std::string_view target) {
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(type)
           + "\" Target=\"" + std::string(target) + "\"/>";
}

inline std::string relationshipsText(const std::string &relationships) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships\">"
           + relationships + "</Relationships>";
}

/// One sheet with a drawing part of `anchors`, whose relationships reach image1.png (rIdPNG)
/// and image2.svg (rIdSVG); `sheetChildren` follow the sheet data.
inline Parts drawingWorkbook(const std::string &anchors,
                             const std::string &sheetChildren = "<drawing r:id=\"rIdD\"/>") {
    Parts parts = workbookParts({""});
    // Replaces the sheet made by workbookParts. With other sheetChildren that leave out rIdD, the
    // drawing part and its relationship still exist but the sheet does not refer to them.
    parts[sheetPath] = dovevadaz::testsupport::worksheetXML("<sheetData/>" + sheetChildren);
    parts[sheetRelsPath] =
        relationshipsText(relationshipText("rIdD", drawingType, "../drawings/drawing1.xml"));
    parts[drawingPath] = drawingPartText(anchors);
    // The two targets differ in form on purpose of coverage: the first resolves from xl/drawings
    // to xl/media/image1.png, the second starts at the package root.
    parts[drawingRelsPath] =
        relationshipsText(relationshipText("rIdPNG", imageType, "../media/image1.png")
                          + relationshipText("rIdSVG", imageType, "/xl/media/image2.svg"));
    parts["xl/media/image1.png"] = pngBytes;
    parts["xl/media/image2.svg"] = svgBytes;
    std::string &types = parts["[Content_Types].xml"];
    // Overrides must stand inside the Types element, hence the insertion before its closing tag.
    // If that tag were absent, insert would throw std::out_of_range.
    types.insert(types.rfind("</Types>"),
                 "<Override PartName=\"/xl/drawings/drawing1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"
                 "<Override PartName=\"/xl/media/image1.png\" ContentType=\"image/png\"/>"
                 "<Override PartName=\"xl/media/image2.svg\" ContentType=\"image/svg+xml\"/>");
    return parts;
}

/// The written text of the element `text` after `edit` was applied to it.
inline std::string editedElement(const std::string &text,
                                 const std::function<void(XMLPiece &)> &edit) {
    PreservingXML tree(zedaridev::ByteBuffer::copyOf(text));
    // Children with an empty tag are passed over, and the edit runs on each remaining top-level
    // child, so text with two sibling elements has both edited.
    for (std::size_t i = 0; i < tree.root.childCount(); ++i)
        if (!tree.root.child(i).tag().empty())
            tree.root.editChild(i, edit);
    return tree.root.written();
}

/// The package's archive bytes, to tell whether an operation changed the document.
inline std::string packageBytes(const ExcelDocument &document) {
    // The string copies the viewed bytes before the temporary result of write is destroyed at the
    // end of the statement.
    return std::string(detail::DocumentInternals::package(document)->write().view());
}

} // namespace excelengine::testsupport::pictures
