#pragma once

#include "DovevADAZ/reader/DrawingInfoCollector.h"
#include "DovevADAZ/reader/ShapeCollector.h"
#include "ZedarIdev/drawing/DrawingAnchor.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/xml/SAXAttributes.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace dovevadaz {

class SheetGridEMU;

/// One anchor of a drawing part as written: its form, markers, extent and position, and what it
/// holds. Marker values are 0-based and unchecked; whether the anchor can be placed is the
/// caller's decision.
struct ParsedDrawingAnchor {
    enum class Form { oneCell, twoCell, absolute };

    /// A `pic` whose `blip` names its image.
    struct Picture {
        std::string relID;
        friend bool operator==(const Picture &, const Picture &) = default;
    };
    /// A graphic frame whose `chart` names its chart part.
    struct Chart {
        std::string relID;
        friend bool operator==(const Chart &, const Chart &) = default;
    };
    /// An object the model does not hold, named for the reader's messages ("SmartArt", "a group
    /// of shapes", "pic without a blip", ...).
    struct Other {
        std::string name;
        friend bool operator==(const Other &, const Other &) = default;
    };
    struct None {
        friend bool operator==(const None &, const None &) = default;
    };
    /// An `sp` or `cxnSp` read into the model's shape. The shape is shared and never changed,
    /// so the anchors of a large part stay small and copy cheaply; equality compares shapes.
    struct ShapeBox {
        std::shared_ptr<const zedaridev::Shape> shape;

        explicit ShapeBox(zedaridev::Shape value)
            : shape(std::make_shared<const zedaridev::Shape>(std::move(value))) {}
        const zedaridev::Shape &operator*() const noexcept { return *shape; }
        const zedaridev::Shape *operator->() const noexcept { return shape.get(); }
        friend bool operator==(const ShapeBox &a, const ShapeBox &b) {
            return a.shape == b.shape || *a.shape == *b.shape;
        }
    };
    /// What the anchor holds; the cases in this order.
    using Kind = std::variant<Picture, Chart, ShapeBox, Other, None>;

    struct Extent {
        std::int64_t cx = 0;
        std::int64_t cy = 0;
        friend bool operator==(const Extent &, const Extent &) = default;
    };
    struct Position {
        std::int64_t x = 0;
        std::int64_t y = 0;
        friend bool operator==(const Position &, const Position &) = default;
    };

    /// The anchor element's form.
    Form shape = Form::twoCell;
    Kind kind = None{};
    zedaridev::DrawingAnchor::Marker from;
    /// Filled only from a `to` marker.
    zedaridev::DrawingAnchor::Marker to;
    std::optional<Extent> ext;
    std::optional<Position> pos;
    /// A two-cell anchor's `editAs` as written.
    std::optional<std::string> editAs;

    bool holdsNothing() const noexcept { return std::holds_alternative<None>(kind); }

    /// The model's exact anchor: one-cell needs `ext`, absolute needs `pos` and `ext`; none
    /// otherwise.
    [[nodiscard]] std::optional<zedaridev::DrawingAnchor> drawingAnchor() const;

    /// The cells a two-cell anchor covers: from the clamped cell of `from` to the cell of `to`,
    /// which counts only when an offset reaches into it; never before `from`'s cell.
    [[nodiscard]] zedaridev::CellRange cellSpan() const;
    /// The editable placement of a shape: one-cell anchors scaled to the extent's pixels (or
    /// fitting the cell without an extent), two-cell anchors their span, absolute anchors
    /// their position and extent in points.
    [[nodiscard]] zedaridev::SheetImage::Anchor shapePlacement() const;
    /// The editable placement of a picture of the given pixel size: as for shapes, except that
    /// a one-cell picture whose extent is its own size (or that has none) keeps its original
    /// size, and an absolute one without extent takes its pixel size at 96 pixels per inch.
    [[nodiscard]] zedaridev::SheetImage::Anchor imagePlacement(std::int64_t pixelWidth,
                                                               std::int64_t pixelHeight) const;
    /// The cells a chart covers: a two-cell anchor's span; otherwise from its top-left cell
    /// (the cell under an absolute position) to the cell its extent reaches on `grid`.
    [[nodiscard]] zedaridev::CellRange chartRange(const SheetGridEMU &grid) const;

    friend bool operator==(const ParsedDrawingAnchor &, const ParsedDrawingAnchor &) = default;
};

/// The value of a relationship attribute of an element: the attribute "r:" + `localName`, else
/// the first attribute named with any prefix and ":" + `localName`, else the bare `localName`.
[[nodiscard]] std::optional<std::string_view>
relationshipAttribute(const zedaridev::SAXAttributes &attributes, std::string_view localName);

/// Reads a sheet's drawing part (root `wsDr`) in one parse into one `ParsedDrawingAnchor` per
/// anchor element, in document order, and through `info` into the part's object descriptions.
/// Every event goes to `info` first, and only the elements it calls semantic are read, so
/// elements in unexpected namespaces and everything inside `AlternateContent` are skipped. Inside
/// a group of shapes nothing is read: the anchor holds "a group of shapes".
///
/// A part beyond the collector's limits or malformed XML fails the parse (`SAXDriver::parseData`
/// throws the `SheetError`); the anchors of a failed parse are not to be used.
class DrawingParser final : public zedaridev::SAXHandler {
public:
    DrawingParser() = default;

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;
    void didCapture(std::string_view element, std::string_view xml) override;

    /// The name of a graphic frame from its `graphicData` uri: "SmartArt" for a diagram, none
    /// for a chart (its `chart` element decides), "an embedded object" for OLE and legacy
    /// objects, else "graphicFrame (" + the uri's last path component + ")".
    [[nodiscard]] static std::optional<std::string> graphicFrameName(std::string_view uri);

    const std::vector<ParsedDrawingAnchor> &anchors() const noexcept { return m_anchors; }
    std::vector<ParsedDrawingAnchor> takeAnchors() { return std::move(m_anchors); }
    DrawingInfoCollector &info() noexcept { return m_info; }
    const DrawingInfoCollector &info() const noexcept { return m_info; }

private:
    void startElement(detail::DrawingElement element, const zedaridev::SAXAttributes &attributes);
    void endElement(detail::DrawingElement element);
    bool currentHoldsNothing() const noexcept { return m_current && m_current->holdsNothing(); }

    std::vector<ParsedDrawingAnchor> m_anchors;
    DrawingInfoCollector m_info;
    std::optional<ParsedDrawingAnchor> m_current;
    /// "from" or "to" while inside that marker.
    std::optional<detail::DrawingElement> m_corner;
    /// The marker child being read.
    std::optional<detail::DrawingElement> m_field;
    std::string m_buffer;
    bool m_inGraphicFrame = false;
    std::optional<std::string> m_graphicKind;
    std::optional<ShapeCollector> m_shape;
    int m_shapeDepth = 0;
    int m_groupDepth = 0;
    int m_objectDepth = 0;
};

} // namespace dovevadaz
