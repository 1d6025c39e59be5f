#pragma once

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CanvasPoint.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The XML edits behind moving, resizing and re-sourcing a picture of a kept drawing part.
/// Lengths come in points; the part stores EMU (12,700 to the point).
namespace excelengine {

/// v × 12,700 rounded half away from zero, 0 for a result that is not finite, clamped to
/// −9e15 ... 9e15.
std::int64_t emuFromPoints(double points);

/// Points to pixels at 96 per inch, rounded half away from zero, at least 1; none for a size
/// that is not finite, not above 0 or whose pixel count does not fit 64 bits.
std::optional<std::int64_t> pixelsFromPoints(double points);

/// Writes a marker (from, to) element: its first col, colOff, row and rowOff elements (itself
/// first, then depth first) get column − 1, the EMU of x, row − 1 and the EMU of y as their whole
/// text. Missing children are skipped; false when one was, so that the caller can refuse an
/// edit the marker would not show.
bool writeAnchorMarker(XMLPiece &marker, const SourceDrawing::Marker &position);
/// cx and cy of the anchor element's first direct `ext` child; nothing without one.
void setAnchorExtent(XMLPiece &anchor, double width, double height);
/// The offset (first `off`) and extent (first `ext` inside the first `xfrm`) of a shape's spPr,
/// from the frame normalised to a non-negative width and height. Missing elements are skipped.
void writeShapeFrame(XMLPiece &shapeProperties, const zedaridev::CanvasRect &frame);
/// Sets the element's attribute whose name ends in ":embed" to `id`, or adds r:embed.
void setEmbedAttribute(XMLPiece &element, std::string_view id);
/// Writes `anchor` into an anchor element of the matching kind (cells: twoCellAnchor, cell:
/// oneCellAnchor, absolute: absoluteAnchor); any other is refused with `unsafeEdit` "The
/// picture's anchor type changed; reopen the workbook and try again.", and a marker missing,
/// or missing one of its four numbers, with `unsafeEdit` "The picture's anchor is incomplete,
/// so the picture cannot be moved.".
void writePictureAnchor(const SourceDrawing::Anchor &anchor, XMLPiece &anchorElement);

/// Attaches the SVG source `svgID` to the picture whose anchor is at `index` among the anchors
/// of a wsDr element: the SVG extension on its first blip and the aspect lock on its first
/// cNvPicPr. Nothing happens when there is no such anchor.
void attachSVGToPicture(XMLPiece &drawing, std::int64_t index, std::string_view svgID);

/// What `updatePictureElement` changes in the picture at one anchor position.
struct PictureElementUpdate {
    std::int64_t index = 0;
    std::optional<SourceDrawing::Anchor> anchor;
    std::optional<zedaridev::CanvasRect> frame;
    std::optional<std::string> svgID;
    std::optional<std::string> pngID;
};

/// Applies the update to the picture anchored at `update.index` of a wsDr element; the refusal,
/// when there is one, is stored in `error` ("The picture is no longer on this sheet.", "The
/// selected drawing is not a picture.", the anchor kind's, "The picture has no SVG source.").
/// What was written before a refusal stays; the caller drops the tree then.
void updatePictureElement(XMLPiece &drawing, const PictureElementUpdate &update,
                          std::optional<ExcelError> &error);

} // namespace excelengine
