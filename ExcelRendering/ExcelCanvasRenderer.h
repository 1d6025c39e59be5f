#pragma once

#include "ExcelModel/ExcelCellStyle.h"
#include "ExcelModel/ExcelFont.h"
#include "ExcelModel/ExcelScene.h"
#include "ExcelModel/SceneGeometry.h"

#include <QTextCharFormat>

#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace excelrendering {

/// The painters of a scene's parts. Each draws into a `QPainter` whose user space is sheet points
/// (y down), leaves the painter's state as it found it, reports nothing and skips what it cannot
/// draw. Text sizes are points of that user space on every device: fonts are bound to a 72-dpi
/// device (see `RenderResourceCache`), so a painter scaled by 2 draws text twice as tall.
///
/// Safe to call from several threads at once, each with its own painter; the only shared state
/// is `RenderResourceCache::shared()`.
class ExcelCanvasRenderer {
public:
    /// Paints `text` in `style` (its font, alignments, wrapping, shrinking, indent and rotation)
    /// into `rect`, clipped to it. `runs` format the text only when their texts joined spell
    /// `text` exactly; otherwise the whole text takes the style's font.
    static void drawText(std::string_view text, const std::vector<excelmodel::ExcelTextRun> &runs,
                         const excelmodel::ExcelCellStyle &style, QPainter &painter,
                         const excelmodel::Rect &rect);

    /// The text to show for `cell` in the text rectangle `rect`: its text, or for a number that
    /// does not fit (in a cell that is not merged, rotated or shrinking) a row of "#" as wide as
    /// fits, from 1 to 4,096 of them.
    static std::string displayText(const excelmodel::ExcelSceneCell &cell,
                                   const excelmodel::Rect &rect);

    /// The character format of `font`: the resolved font, its colour, single underline,
    /// strike-out and baseline offset.
    static QTextCharFormat textAttributes(const excelmodel::ExcelFont &font);

    /// Paints `fill` into `rect`: a solid colour, a gradient (clipped to `rect`) or a named
    /// pattern of lines or dots over its background. An empty rectangle draws nothing. A solid
    /// fill leaves the painter's brush set to its colour; the others restore the state.
    static void drawFill(const excelmodel::ExcelFill &fill, QPainter &painter,
                         const excelmodel::Rect &rect);

    /// Paints one shape: placed, rotated and flipped about its frame's centre, its outline from
    /// the preset geometry (unknown names draw the frame), gradient, fill, stroke, text (turned
    /// with the shape but never mirrored) and, for straight lines, its line ends.
    static void drawShape(const excelmodel::ExcelSceneShape &shape, QPainter &painter);
};

} // namespace excelrendering
