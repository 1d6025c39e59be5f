#pragma once

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace excelengine {

/// The local names of the elements that anchor a drawing object, the direct children of a
/// drawing part's wsDr element. Any other child of wsDr is neither an anchor nor counted.
inline constexpr std::array<std::string_view, 3> drawingAnchorNames = {
    "oneCellAnchor", "twoCellAnchor", "absoluteAnchor"};

/// One picture of a sheet as the editor shows and edits it, read straight from the sheet's
/// drawing part in the kept package. A plain value; the bytes are shared, not copied.
struct SourcePicture {
    /// Where a picture lives in the package. Stable across edits that add or remove no anchor
    /// before it.
    struct ID {
        /// The drawing part's package path without a leading "/" (xl/drawings/drawing1.xml).
        std::string part;
        /// The 0-based position of the picture's anchor among all anchors of the part's wsDr,
        /// those holding shapes, charts and groups included.
        std::int64_t index = 0;

        friend bool operator==(const ID &, const ID &) = default;
    };

    ID id;
    /// The name of the picture's cNvPr element; empty when there is none.
    std::string name;
    SourceDrawing::Anchor anchor = SourceDrawing::Anchor::absolute(0, 0, 0, 0);
    /// The bitmap the blip element embeds (for an SVG picture, its PNG fallback); absent when the
    /// reference cannot be followed.
    std::optional<zedaridev::ByteBuffer> image;
    /// The parsed SVG source of an svgBlip, drawn instead of the bitmap; absent when there is
    /// none or it could not be read.
    std::optional<SVGGraphic> svg;
    /// Why an svgBlip picture has no `svg`; absent otherwise.
    std::optional<std::string> svgDiagnostic;
    /// True when the picture's picLocks element has noChangeAspect "1" or "true".
    bool locksAspectRatio = false;
};

} // namespace excelengine

template <>
struct std::hash<excelengine::SourcePicture::ID> {
    std::size_t operator()(const excelengine::SourcePicture::ID &id) const noexcept {
        return zedaridev::Hasher().add(std::string_view(id.part)).add(id.index).value();
    }
};
