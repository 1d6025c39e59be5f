#pragma once

#include "ExcelModel/ExcelCellStyle.h"
#include "ExcelModel/ExcelColor.h"
#include "ExcelModel/ExcelTransform.h"
#include "ExcelModel/SceneGeometry.h"

#include <optional>
#include <variant>
#include <vector>

namespace excelmodel {

/// A vector picture in drawable form: painted items in the user space of `viewBox`.
struct ExcelVectorGraphic {
    /// One path segment: a new subpath, a straight line, a cubic Bézier curve (first control
    /// point, second control point, end point) or the closing of the subpath.
    struct Move {
        Point point;
    };
    struct Line {
        Point point;
    };
    struct Cubic {
        Point control1;
        Point control2;
        Point end;
    };
    struct Close {};
    using Segment = std::variant<Move, Line, Cubic, Close>;

    /// A linear gradient runs from `start` to `end`; a radial one from `end` (its focal point,
    /// offset 0) out to the circle of `radius` around `start` (offset 1). With `boundingBox`
    /// the positions and radius are fractions of the painted item's bounding box, otherwise
    /// user-space units.
    struct Gradient {
        bool radial = false;
        std::vector<ExcelGradientStop> stops;
        Point start;
        Point end;
        double radius = 0;
        bool boundingBox = false;
        ExcelTransform transform;
    };
    using Paint = std::variant<ExcelColor, Gradient>;

    /// One painted path. `lineCap`: 0 butt, 1 round, 2 square; `lineJoin`: 0 miter, 1 round,
    /// 2 bevel. An empty dash list is a solid stroke.
    struct Item {
        std::vector<Segment> segments;
        /// From item coordinates to view-box coordinates.
        ExcelTransform transform;
        /// Absent: not filled.
        std::optional<Paint> fill;
        /// Absent: not stroked.
        std::optional<Paint> stroke;
        double strokeWidth = 1;
        /// The even-odd fill rule instead of non-zero winding.
        bool evenOdd = false;
        int lineCap = 0;
        int lineJoin = 0;
        double miterLimit = 4;
        std::vector<double> dash;
        /// The opacity of the whole item, 0...1.
        double opacity = 1;
    };

    Rect viewBox;
    /// Fitted into the target without distortion when true, stretched when false.
    bool keepsAspectRatio = true;
    std::vector<Item> items;
};

} // namespace excelmodel
