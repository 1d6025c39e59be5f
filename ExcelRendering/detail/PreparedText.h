#pragma once

#include "ExcelModel/ExcelCellStyle.h"
#include "ExcelModel/ExcelFont.h"
#include "ExcelModel/SceneGeometry.h"

#include <QString>

#include <string_view>
#include <vector>

namespace excelrendering::detail {

/// How the text painter lays a text out.
enum class TextPath {
    /// Nothing to draw: empty text or an empty rectangle.
    none,
    /// One line from the shared line measurements: unrotated, unwrapped, not shrinking, left,
    /// centre or right aligned, without line breaks and not fill-repeated.
    singleLine,
    /// Lines broken into the rectangle's width and stacked top-down.
    framed,
    /// A frame turned by the style's rotation (1...180).
    rotated,
};

/// What the text painter draws for a text, a style and a rectangle: the text after stacking
/// (rotation 255) and fill repetition, whether the runs still format it, and the path.
struct PreparedText {
    QString text;
    bool runsApply = false;
    TextPath path = TextPath::none;
};

PreparedText prepareText(std::string_view text, const std::vector<excelmodel::ExcelTextRun> &runs,
                         const excelmodel::ExcelCellStyle &style, const excelmodel::Rect &rect);

} // namespace excelrendering::detail
