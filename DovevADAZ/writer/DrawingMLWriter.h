#pragma once

/// The text builders of a sheet's drawing part: one anchor element per picture, shape or chart
/// frame, the part's root, the splice that appends anchors to a kept part, and the drawing's
/// relationships with their next free id. Pure functions of model values; nothing here touches
/// the package, and no builder throws.
///
/// Every anchor element declares the `xdr` and `a` namespaces itself, so an anchor can be
/// spliced into any drawing part; elements are written without white space between them.

#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/drawing/DrawingAnchor.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovevadaz {

/// Turns a colour into 8-digit ARGB hex text, or nothing (an automatic colour).
using DrawingColorResolver = std::function<std::optional<std::string>(const zedaridev::Color &)>;

/// The anchor element of a drawing anchor as read, around `objectXML` and an empty
/// `xdr:clientData`. Markers and lengths are written exactly as stored.
std::string drawingAnchorXML(const zedaridev::DrawingAnchor &anchor, std::string_view objectXML);

/// The anchor of a picture: its drawing anchor when it has one, else its editable placement. A
/// one-cell picture's extent is its display size in the cell box `boxWidth` x `boxHeight`
/// pixels; a span has no extent; an absolute frame is converted from points.
std::string pictureAnchorXML(const zedaridev::SheetImage &image, std::int64_t objectId,
                             std::string_view relationshipId, double boxWidth, double boxHeight);

/// The anchor of a shape: preset geometry (a text box as "rect" with `txBox`, any other
/// non-preset geometry as "rect"), fill, outline and text with its first font. The extent comes
/// from a one-cell or absolute drawing anchor, else from the editable placement and the sheet's
/// column widths and row heights.
std::string shapeAnchorXML(const zedaridev::Shape &shape, std::int64_t objectId,
                           const zedaridev::Sheet &sheet, const DrawingColorResolver &resolve);

/// The pixel size of the cell a one-cell placement sits at (8.43 characters and 15 points when
/// the sheet has no size of its own); 0 x 0 for spans and absolute frames.
std::pair<double, double> cellBoxPixels(const zedaridev::Sheet &sheet,
                                        const zedaridev::SheetImage::Anchor &anchor);

/// `a:solidFill` with the last six hex digits of the resolved colour, "000000" when it resolves
/// to nothing.
std::string solidFillXML(const zedaridev::Color &color, const DrawingColorResolver &resolve);

/// A new drawing part's root holding the anchors, without an XML declaration.
std::string drawingPartXML(const std::vector<std::string> &anchors);

/// The kept drawing part with the anchors inserted before the last closing tag of its root
/// (`wsDr` under any prefix or none, white space allowed before ">"); nothing when the bytes
/// are not UTF-8 or have no such tag.
[[nodiscard]] std::optional<std::string>
spliceDrawingAnchors(const std::vector<std::string> &anchors, std::string_view part);

/// A relationship a drawing part is to gain: its type suffix ("/image", "/chart") and target.
struct DrawingRelationshipEntry {
    std::string typeSuffix;
    std::string target;
};

/// The drawing's relationships part with one relationship per entry inserted before its last
/// "</Relationships>", numbered "rId" + n from one past the largest `Id="rId<digits>"` in the
/// part (1 without a part, or for one that is not UTF-8), and the new ids in entry order.
/// Nothing when the text has no "</Relationships>", or when the numbers would pass the largest
/// 64-bit integer.
struct DrawingRelationshipsText {
    std::string xml;
    std::vector<std::string> ids;
};
[[nodiscard]] std::optional<DrawingRelationshipsText>
addDrawingRelationships(const std::vector<DrawingRelationshipEntry> &entries,
                        const std::optional<std::string_view> &existing);

/// Which drawing the objects go into: object ids of pictures and charts are the relationship
/// number plus 1000 when appended to a kept part, plus 1 in a new part.
enum class DrawingObjectsVariant { appendedObjects, newPart };

/// The anchors of the pictures, charts and shapes, in that order. `relationshipIds` holds one
/// id per picture, then one per chart; every chart has a cell anchor. Shapes get ids from
/// `firstShapeId` up.
std::vector<std::string>
drawingObjectsXML(DrawingObjectsVariant variant, const std::vector<std::string> &relationshipIds,
                  std::int64_t firstShapeId, const std::vector<zedaridev::SheetImage> &images,
                  const zedaridev::Sheet &sheet, const std::vector<zedaridev::Chart> &charts,
                  const std::vector<zedaridev::Shape> &shapes, const DrawingColorResolver &resolve);

} // namespace dovevadaz
