#pragma once

#include "ExcelModel/ExcelVectorGraphic.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;

namespace excelrendering {

/// Paints vector pictures (`ExcelVectorGraphic`) with QPainter: the scene's SVG pictures, the
/// picture-editing overlay's fitting and paths, and PNG renderings of SVG pictures. Stateless;
/// every function may run on any thread with its own painter.
///
/// Content that cannot be drawn is skipped without a report: an item whose points or transform
/// are not finite, a gradient without stops, a bounding-box gradient over an empty box, and a
/// gradient reaching beyond 1e7 device pixels or finer than 1e-7 of its space per pixel, where
/// Qt's own arithmetic fails. A dash list with a negative or non-finite length, or whose lengths
/// sum to zero, strokes solid, as an SVG renderer does; so does one that would take more than
/// 100,000 rounds along its path.
class ExcelVectorPainter {
public:
    ExcelVectorPainter() = delete;

    /// The transform from the graphic's view box into `rect`: stretched, or with
    /// `keepsAspectRatio` scaled by the smaller factor and centred. The identity when the view
    /// box has no positive width or height.
    static QTransform fitTransform(const excelmodel::ExcelVectorGraphic &graphic,
                                   const excelmodel::Rect &rect);

    /// The path of a segment list. A `line` or `cubic` on an empty path first starts a subpath
    /// at its point (a cubic at its first control point); a `close` on an empty path does
    /// nothing.
    static QPainterPath path(const std::vector<excelmodel::ExcelVectorGraphic::Segment> &segments);

    /// Draws the graphic fitted into `rect` (nothing when `rect` has no positive width or height),
    /// clipped to it, antialiased. The painter's state is restored afterwards.
    static void paint(const excelmodel::ExcelVectorGraphic &graphic, QPainter &painter,
                      const excelmodel::Rect &rect);

    /// Fills `path` with `paint` by the even-odd or the non-zero rule. A gradient's stops are
    /// clamped to 0...1 and kept in their order (a stop before a larger one moves up to it);
    /// with `boundingBox` units its geometry is taken relative to `boundingBox`, and an empty
    /// box draws nothing. Outside its ends a gradient extends with its end colours.
    static void fill(const excelmodel::ExcelVectorGraphic::Paint &paint, const QPainterPath &path,
                     bool evenOdd, QPainter &painter, const QRectF &boundingBox);

    /// The graphic as a PNG of width × height pixels on a transparent background; none when a
    /// side is outside 1...8192 pixels (at most 256 MiB of bitmap) or the image cannot be made
    /// or encoded.
    [[nodiscard]] static std::optional<zedaridev::ByteBuffer>
    pngData(const excelmodel::ExcelVectorGraphic &graphic, int width, int height);
};

} // namespace excelrendering
