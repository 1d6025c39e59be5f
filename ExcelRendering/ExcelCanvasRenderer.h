#pragma once

#include "ExcelModel/ExcelAppearance.h"
#include "ExcelModel/ExcelCellStyle.h"
#include "ExcelModel/ExcelFont.h"
#include "ExcelModel/ExcelScene.h"
#include "ExcelModel/SceneGeometry.h"

#include <QTextCharFormat>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace excelrendering {
class ImageBox;
}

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
    /// How far `render` sets a cell's text in from the cell's left and right edges, and from
    /// its top and bottom, in points.
    static constexpr double cellTextInsetX = 3;
    static constexpr double cellTextInsetY = 0.5;
    /// How close to a cell's left and right borders a number may come when it does not fit
    /// between the insets, in points: about a pixel. LibreOffice 7.4 draws a number whose ends
    /// lie 1.47 points from the borders whole, and one 0.94 points from them as hashes.
    static constexpr double cellTextBorderGap = 1;

    /// Where top-aligned text starts: at the rectangle's top, as in a shape's text box, or, as
    /// in a cell, below its first line's gap as far as the rectangle has room beneath the
    /// text, so that accents rising past the font's ascent stay inside a row tall enough.
    enum class TopSetting { atTop, belowLineGap };

    /// Paints `text` in `style` (its font, alignments, wrapping, shrinking, indent and rotation)
    /// into `rect`, clipped to it widened by `overhang` above and below: a cell's text may show
    /// up to the cell's edges beyond the rectangle it is set in. An infinite overhang cuts the
    /// text only at the rectangle's left and right edges, so that lines that do not fit its
    /// height run past it. `runs` format the text only when their texts joined spell `text`
    /// exactly; otherwise the whole text takes the style's font. Lines are placed by their
    /// ascent and descent: top-aligned text starts at the top (or by `top`), bottom-aligned text
    /// ends with its last descent on the bottom, centred text has them about the middle, and a
    /// block that fits the rectangle never starts above it.
    static void drawText(std::string_view text, const std::vector<excelmodel::ExcelTextRun> &runs,
                         const excelmodel::ExcelCellStyle &style, QPainter &painter,
                         const excelmodel::Rect &rect, double overhang = 0,
                         TopSetting top = TopSetting::atTop);

    /// The text to show for `cell` in the text rectangle `rect`: its text, or for a number that
    /// does not fit (in a cell that is not shrinking, merged or not) a shorter text: a number
    /// under General (`generalNumber`) shows the widest of its texts with fewer significant
    /// digits that fits, any other number, and a General one that nothing fits, a row of "#"
    /// as wide as fits, from 1 to 4,096 of them; a date past the calendar (its text is
    /// `ExcelFormulaTextFormatter::pastCalendarText`) always such a row. A rotated number fits when
    /// its line, turned by the rotation, lies in the rectangle (a side narrower than the line is
    /// high cuts it across whatever its length, so there only the length's share counts), and its
    /// hashes are as many as fit so. A stacked number (rotation 255) fits when its characters, one
    /// a line, are no more lines than the rectangle is high, whatever its width; its hashes, and
    /// its shorter General texts, are as many characters as there are such lines. A number with
    /// fill alignment that fits, neither wrapped nor rotated, is repeated as many whole times
    /// as fit (at most 500), to be drawn left-aligned: `render` never fills a number again.
    /// Text that is not a number, and any text in a rectangle without finite positive extent,
    /// is returned whole, for the painter to clip or fill.
    static std::string displayText(const excelmodel::ExcelSceneCell &cell,
                                   const excelmodel::Rect &rect);

    /// What `render` shows for a cell in its text rectangle `rect` (the cell less
    /// `cellTextInsetX` at each side), and where.
    struct ShownText {
        std::string text;
        excelmodel::Rect rect;
    };

    /// The text `displayText` gives for `rect`, except that a number on one unturned line (not
    /// filled, shrunk or beside an icon) is fitted to the cell less `cellTextBorderGap` at each
    /// border: a number, or a General text of it, that fits there but not in `rect` is shown in
    /// `rect` grown evenly at both sides by as much as the text needs, so it is drawn whole
    /// rather than as hashes. A number that does not fit even there, and a date past the
    /// calendar, get the hashes `displayText` gives for `rect`, in `rect`.
    static ShownText shownText(const excelmodel::ExcelSceneCell &cell,
                               const excelmodel::Rect &rect);

    /// The room `text` takes in `font` alone, in points: one line per line break, and with a
    /// `wrapWidth` also broken at word boundaries (inside a word longer than the width, anywhere)
    /// into lines of at most that width. The width is the widest line's advance, the height the
    /// sum of the lines' ascent, descent and leading. The empty text takes no room; a wrap width
    /// that is not finite and above 0 counts as none. Kept in `RenderResourceCache::shared()` by
    /// font, text and width.
    static excelmodel::Size textSize(std::string_view text, const excelmodel::ExcelFont &font,
                                     std::optional<double> wrapWidth);

    /// The advance of the widest glyph of the face `font` resolves to, in points.
    static double widestCharacter(const excelmodel::ExcelFont &font);

    /// The character format of `font`: the resolved font, its colour, single underline,
    /// strike-out and baseline offset.
    static QTextCharFormat textAttributes(const excelmodel::ExcelFont &font);

    /// Paints `fill` into `rect`: a solid colour, a gradient (clipped to `rect`) or a named
    /// pattern of lines or dots over its background. An empty rectangle draws nothing. A solid
    /// fill leaves the painter's brush set to its colour; the others restore the state.
    static void drawFill(const excelmodel::ExcelFill &fill, QPainter &painter,
                         const excelmodel::Rect &rect);

    /// Paints one shape: placed, rotated and flipped about its frame's centre, its outline from
    /// the preset geometry (unknown names draw the frame), gradient, fill, stroke, text inside
    /// its insets (turned with the shape but never mirrored, and cut at the insets' top and
    /// bottom only when the shape clips its text) and, for straight lines, its line ends.
    static void drawShape(const excelmodel::ExcelSceneShape &shape, QPainter &painter);

    /// Paints `scene` at the zoom `scale` into a painter whose user space is y-down points with
    /// its origin at the output's top-left corner: the background over the viewport's size
    /// times the scale, then the content through `drawContent`. A scale that is not finite
    /// paints at 1; others are held to 0.25...4. The painter's state is restored afterwards.
    static void render(const excelmodel::ExcelScene &scene, QPainter &painter,
                       excelmodel::ExcelAppearance appearance, double scale);

    /// Paints the scene's content in sheet points, in this order: grid lines; each cell's fill,
    /// merged cover, data bar, icon, text (unless it may overflow) and note marker; the texts
    /// that may overflow; the borders; pictures; shapes; charts. Cells, pictures and charts
    /// that do not meet the scene's viewport are skipped.
    static void drawContent(const excelmodel::ExcelScene &scene, QPainter &painter,
                            excelmodel::ExcelAppearance appearance);

    /// The decoded picture of `image` as painted on a device of `deviceRatio` pixels per point
    /// at zoom 1, through the shared `images` cache. It is decoded to no more pixels than its
    /// frame needs at the largest zoom (4) on that device, and within 256 MiB of pixels; null
    /// when the bytes are no decodable picture.
    static std::shared_ptr<const ImageBox> decodedPicture(const excelmodel::ExcelSceneImage &image,
                                                          double deviceRatio);

    /// Paints the preview of `chart`: a white card with a border, the title, the plot with its
    /// axes and series (or a pie) and the legend, clipped to the chart's rectangle. A chart 40
    /// points or less in either direction draws nothing.
    static void drawChart(const excelmodel::ExcelSceneChart &chart, QPainter &painter);

    /// The pie of the chart's first series in `plot`: one wedge per positive finite value,
    /// clockwise from the top, coloured from a seven-colour palette by value index.
    static void drawPieChart(const excelmodel::ExcelSceneChart &chart, QPainter &painter,
                             const excelmodel::Rect &plot);

    /// The axes and the columns, bars or lines of every series in `plot`, over the value range
    /// `low`...`high`.
    static void drawSeriesChart(const excelmodel::ExcelSceneChart &chart, QPainter &painter,
                                const excelmodel::Rect &plot, double low, double high);

    /// An axis label: the value with at most four significant digits, as "%.4g" gives it in the
    /// C locale (1,500,000 reads "1.5e+06").
    static std::string chartAxisLabel(double value);

    /// The value grid lines with their labels, the zero line and the category labels.
    static void drawChartAxes(const excelmodel::ExcelSceneChart &chart, QPainter &painter,
                              const excelmodel::Rect &plot, double low, double high);
};

} // namespace excelrendering
