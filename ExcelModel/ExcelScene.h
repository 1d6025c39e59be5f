#pragma once

#include "ExcelModel/ExcelCellStyle.h"
#include "ExcelModel/ExcelColor.h"
#include "ExcelModel/ExcelFont.h"
#include "ExcelModel/ExcelTransform.h"
#include "ExcelModel/ExcelVectorGraphic.h"
#include "ExcelModel/SceneGeometry.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The display list of one laid-out rectangle of a sheet and the records it holds.
///
/// Everything here is a plain value in resolved form: painting a scene needs neither the
/// workbook nor its styles, theme or formulas. A scene is laid out on the main thread and painted
/// on others, so it is handed out as `std::shared_ptr<const ExcelScene>`; picture bytes are a
/// shared immutable `ByteBuffer`, so copying a scene never copies a picture, and a decoded-picture
/// cache can recognise a picture by its storage (`ByteBuffer::identity`).
namespace excelmodel {

/// A conditional-format data bar: `fraction` 0...1 of the cell's usable width.
struct ExcelDataBar {
    double fraction = 0;
    ExcelColor color;
    /// Grows from the right edge of the cell.
    bool rightToLeft = false;
};

/// A number shown under General (the whole code or the section of it that applies), whose
/// text the painter may shorten to fewer significant digits where it does not fit its cell.
struct ExcelGeneralNumber {
    /// The integer or number value as the cell holds it; made a decimal only when a shorter text
    /// is wanted, since most numbers fit.
    zedaridev::CellValue value;
    /// The cell's number-format code.
    std::string format;
};

/// One drawn cell. Rows and columns are 1-based.
struct ExcelSceneCell {
    std::int64_t row = 1;
    std::int64_t column = 1;
    /// For a merged cell, the rectangle of the whole range.
    Rect rect;
    std::string text;
    /// Rich-text runs; empty for plain text.
    std::vector<ExcelTextRun> runs;
    ExcelCellStyle style;
    std::optional<ExcelDataBar> dataBar;
    /// The icon a conditional-format icon set attaches.
    std::optional<std::string> icon;
    /// A note or a comment thread.
    bool hasNote = false;
    bool hasHyperlink = false;
    /// The displayed value is a number.
    bool isNumeric = false;
    /// Present when `text` is the widest General text of a number (see `ExcelGeneralNumber`).
    std::optional<ExcelGeneralNumber> generalNumber;
    /// The top-left cell of a merged range; `rect` covers the whole range.
    bool isMerged = false;
    /// Where the text may run beyond the cell, when it may.
    std::optional<Rect> textOverflowRect;
};

/// A picture: `vector` is drawn into `rect` when present, otherwise `data` (the encoded bytes as
/// the workbook stores them; for a vector picture its raster fallback) is decoded. A large
/// picture is carried whole by every tile it meets, so the vector is shared and immutable like
/// the bytes: the tiles of one render revision hold one conversion.
struct ExcelSceneImage {
    Rect rect;
    zedaridev::ByteBuffer data;
    std::shared_ptr<const ExcelVectorGraphic> vector;
};

/// One series of a chart preview; an absent value is a gap.
struct ExcelChartSeries {
    std::string name;
    std::vector<std::optional<double>> values;
    std::vector<std::string> categories;
    ExcelColor color;
};

/// A chart preview.
struct ExcelSceneChart {
    /// Raw texts equal the case names.
    enum class Kind { column, bar, line, pie };
    static constexpr std::array<Kind, 4> allKinds = {Kind::column, Kind::bar, Kind::line,
                                                     Kind::pie};

    Rect rect;
    Kind kind = Kind::column;
    std::string title;
    std::vector<ExcelChartSeries> series;
    bool legend = false;
};

std::string_view toString(ExcelSceneChart::Kind kind) noexcept;
/// The kind whose raw text is exactly `text` (case-sensitive).
[[nodiscard]] std::optional<ExcelSceneChart::Kind>
chartKindFromString(std::string_view text) noexcept;

/// A drawing shape, built from its frame, preset geometry, text, font, fill and outline; the
/// other fields start at their defaults and are set afterwards.
struct ExcelSceneShape {
    ExcelSceneShape(Rect rect, std::string geometry, std::string text, ExcelFont font,
                    std::optional<ExcelColor> fill, ExcelBorderSide outline)
        : rect(rect)
        , geometry(std::move(geometry))
        , text(std::move(text))
        , font(std::move(font))
        , fill(fill)
        , outline(std::move(outline)) {}

    /// What enclosing group shapes contribute: maps the coordinates of `rect`, `rotation` and
    /// the flips to sheet points.
    ExcelTransform placement = ExcelTransform::identity();
    /// Clockwise about the centre of `rect`, in degrees.
    double rotation = 0;
    bool flipH = false;
    bool flipV = false;
    /// Rich text; empty for plain text.
    std::vector<ExcelTextRun> runs;
    ExcelHorizontalAlignment horizontal = ExcelHorizontalAlignment::center;
    ExcelVerticalAlignment vertical = ExcelVerticalAlignment::center;
    /// Text insets in points: left, top, right, bottom.
    std::vector<double> insets = {5, 3, 5, 3};
    /// Whether the text is cut at the top and bottom of the box inside the insets. Otherwise
    /// lines that do not fit it run past the shape above and below, as a text body lets them
    /// unless it says otherwise.
    bool clipsTextVertically = false;
    /// Line-end decorations at the start and end of the outline.
    std::string head = "none";
    std::string tail = "none";
    /// Painted before `fill`.
    ExcelFill gradient;
    Rect rect;
    /// Preset geometry name ("rect", "ellipse", "triangle", ...).
    std::string geometry;
    std::string text;
    ExcelFont font;
    /// Solid fill; absent means none.
    std::optional<ExcelColor> fill;
    /// Width 0 means no outline.
    ExcelBorderSide outline;
};

/// The display list of one laid-out rectangle. Painters draw each list in order.
struct ExcelScene {
    /// The whole sheet: width of all columns, height of all rows.
    Size size;
    /// The rectangle that was laid out.
    Rect viewport;
    std::vector<ExcelSceneCell> cells;
    /// The y positions of horizontal grid lines.
    std::vector<double> rowLines;
    /// The x positions of vertical grid lines.
    std::vector<double> columnLines;
    bool showsGridLines = true;
    std::vector<ExcelSceneImage> images;
    std::vector<ExcelSceneChart> charts;
    std::vector<ExcelSceneShape> shapes;
    /// Display notes: sentences on what the scene shows differently from the workbook or not
    /// at all, each once, sorted.
    std::vector<std::string> diagnostics;
};

} // namespace excelmodel
