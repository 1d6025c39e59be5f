/*
 * Turns one rectangle of a sheet into a scene to paint. The rectangle is clipped to the sheet, and
 * the addresses to lay out are gathered: visible cells, the anchors of merges, and cells to the
 * left whose text may run in. Each address then goes through value, base style, conditional
 * decoration, display style, text and overflow, and is dropped if nothing of it is to be shown in
 * the clip. Pictures, charts and shapes follow and add to the same notes, which are sorted and
 * made unique last. One session, one conditional resolver and one style cache serve the whole
 * pass.
 */
#include "ExcelLayout/ExcelLayoutEngine.h"

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/evaluation/ShownFormula.h"
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "ExcelLayout/ConditionalResolver.h"
#include "ExcelLayout/DisplayStyle.h"
#include "ExcelLayout/ResolvedStyleCache.h"
#include "ExcelLayout/detail/DrawingLayout.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/NamedStyle.h"
#include "ZedarIdev/styles/Theme.h"
#include "ZedarIdev/support/LineBreaks.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace excellayout {

using excelmodel::ExcelColor;
using excelmodel::ExcelScene;
using excelmodel::ExcelSceneCell;
using excelmodel::Rect;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;

namespace {

// Used in both directions, and the two must agree: the search for overflow sources looks this many
// columns left of the clip, and a text runs this many columns right. A source 64 columns left of
// the first visible column can then just reach that column.
constexpr std::int64_t overflowReach = 64;
// Scene cells reserved before a layout fills them: more than a tile at zoom 1 holds.
constexpr std::size_t maximumReservedCells = 1024;

// One zero side is enough. The test is for exactly 0, so a negative or NaN side does not count as
// empty.
bool isEmptyRect(const Rect &rect) {
    return !(rect.width != 0 && rect.height != 0);
}

// The common part of two rectangles, none when they do not overlap or touch (or when a
// coordinate is not finite).
std::optional<Rect> intersection(const Rect &a, const Rect &b) {
    // Rectangles that only touch give a result with a zero side, not none: spans 0 to 100 and 100
    // to 200 give left 100 and width 0. The caller therefore tests the result with isEmptyRect as
    // well.
    const double left = std::max(a.minX(), b.minX());
    const double right = std::min(a.maxX(), b.maxX());
    const double top = std::max(a.minY(), b.minY());
    const double bottom = std::min(a.maxY(), b.maxY());
    // Written as a negated "in order" test so that a NaN edge, for which every comparison is
    // false, also ends in none.
    if (!(left <= right && top <= bottom) || !std::isfinite(right - left)
        || !std::isfinite(bottom - top))
        return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

// Rectangles meet when they share some area: rectangles that only touch do not.
bool meets(const Rect &a, const Rect &b) {
    // The strict comparison is what leaves out shared edges: a cell that ends at x = 100 does not
    // meet a clip that starts there, so neighbours of the clip are not laid out.
    return std::max(a.minX(), b.minX()) < std::min(a.maxX(), b.maxX())
           && std::max(a.minY(), b.minY()) < std::min(a.maxY(), b.maxY());
}

// Also the starting point of a full layout, which then replaces the grid line flag by the sheet's
// own setting.
ExcelScene emptyScene(excelmodel::Size size, const Rect &viewport) {
    ExcelScene scene;
    scene.size = size;
    scene.viewport = viewport;
    scene.showsGridLines = true;
    return scene;
}

// A style equal to the default counts as no style even when the cell holds one, so the layout goes
// on to the row's or column's style for such a cell.
bool hasCustomStyle(const zedaridev::Cell &cell) {
    const auto &shared = cell.styleRef();
    if (!shared)
        return false;
    // Worked out once, on the first call. Different hashes settle the question cheaply; equal
    // hashes can still belong to different styles, so the full comparison follows.
    static const std::size_t defaultHash = std::hash<CellStyle>{}(CellStyle::defaultStyle());
    return shared->hash() != defaultHash || !(shared->style() == CellStyle::defaultStyle());
}

// The address comparison spares the full one when the reference is the shared default itself.
bool isDefaultStyle(const CellStyle &style) {
    return &style == &CellStyle::defaultStyle() || style == CellStyle::defaultStyle();
}

// Dates, times and durations count as numbers here, which also means that their text never runs
// into neighbouring cells.
bool isNumericKind(CellValue::Kind kind) {
    switch (kind) {
    case CellValue::Kind::integer:
    case CellValue::Kind::number:
    case CellValue::Kind::date:
    case CellValue::Kind::time:
    case CellValue::Kind::duration:
        return true;
    default:
        return false;
    }
}

// The first match in list order wins, whether by built-in ID or by name. The layout holds the
// result by reference, so the workbook must not change during the call.
const CellStyle &normalStyle(const zedaridev::Workbook &workbook) {
    for (const zedaridev::NamedStyle &named : *workbook.namedStyles)
        if (named.builtinID == 0 || named.name == "Normal")
            return named.style;
    return CellStyle::defaultStyle();
}

// The merges that cover some of the rows first...last, in the geometry's order.
class MergeBand {
public:
    // Only rows are compared, so merges to the left and right of the clip are kept too. The
    // overflow searches need them, since they leave the visible columns. The band stores pointers
    // into the given vector, which must outlive it and stay unchanged.
    MergeBand(const std::vector<CellRange> &merges, std::int64_t first, std::int64_t last) {
        for (const CellRange &merge : merges)
            if (merge.maxRow >= first && merge.minRow <= last)
                m_merges.push_back(&merge);
    }
    // The first merge holding the cell; the cell's row must lie in the band.
    const CellRange *containing(std::int64_t row, std::int64_t column) const {
        for (const CellRange *merge : m_merges)
            if (merge->contains(row, column))
                return merge;
        return nullptr;
    }
    // Tests only the top-left cell, so it is false for the other cells of a merge, for which
    // containing gives the merge.
    bool isAnchor(std::int64_t row, std::int64_t column) const {
        return std::any_of(m_merges.begin(), m_merges.end(), [&](const CellRange *merge) {
            return merge->minRow == row && merge->minColumn == column;
        });
    }

private:
    std::vector<const CellRange *> m_merges;
};

// The paint of an SVG fill or stroke with the element's opacity for it as alpha.
std::optional<excelmodel::ExcelVectorGraphic::Paint>
vectorPaint(const excelengine::SVGGraphic::Paint &paint, double opacity) {
    // The alpha is set after the text is parsed, so the given value replaces whatever alpha the
    // parsed colour had.
    const auto colorOf = [](const std::string &text, double alpha) {
        ExcelColor color = ExcelColor::fromHex(text);
        color.alpha = alpha;
        return color;
    };
    if (const auto *color = paint.asColor())
        return colorOf(color->text, opacity);
    const auto *gradient = paint.asGradient();
    // A paint that is neither a colour nor a gradient ends here as well and paints nothing.
    if (gradient == nullptr || gradient->stops.empty())
        return std::nullopt;
    // Opacities multiply: an element at 0.5 with a single stop at 0.5 gives a solid colour with
    // alpha 0.25.
    if (gradient->stops.size() == 1)
        return colorOf(gradient->stops.front().color, opacity * gradient->stops.front().opacity);
    excelmodel::ExcelVectorGraphic::Gradient result;
    result.radial = gradient->radial;
    result.start = gradient->start;
    result.end = gradient->end;
    result.radius = gradient->radius;
    result.transform = gradient->transform;
    // The flag is inverted on the way: the source says whether coordinates are in user space, the
    // result whether they are relative to the bounding box.
    result.boundingBox = !gradient->userSpace;
    result.stops.reserve(gradient->stops.size());
    for (const excelengine::SVGGraphic::Gradient::Stop &stop : gradient->stops)
        result.stops.push_back({stop.offset, colorOf(stop.color, opacity * stop.opacity)});
    return result;
}

int lineCapCode(std::string_view text) {
    if (text == "round")
        return 1;
    if (text == "square")
        return 2;
    return 0;
}

int lineJoinCode(std::string_view text) {
    if (text == "round")
        return 1;
    if (text == "bevel")
        return 2;
    return 0;
}

} // namespace

excelmodel::ExcelVectorGraphic
ExcelLayoutEngine::vectorGraphic(const excelengine::SVGGraphic &svg) {
    using Graphic = excelmodel::ExcelVectorGraphic;
    Graphic graphic;
    graphic.viewBox = svg.viewBox;
    graphic.keepsAspectRatio = svg.keepsAspectRatio;
    graphic.items.reserve(svg.elements.size());
    for (const excelengine::SVGGraphic::Element &element : svg.elements) {
        // The reference is used only until the next element is appended, so it stays valid while
        // the item is being filled.
        Graphic::Item &item = graphic.items.emplace_back();
        item.segments = vectorSegments(element.segments);
        item.transform = element.transform;
        item.fill = vectorPaint(element.fill, element.fillOpacity);
        // A width of 0, below 0 or NaN leaves the stroke unset; the width itself is still copied
        // below.
        if (element.strokeWidth > 0)
            item.stroke = vectorPaint(element.stroke, element.strokeOpacity);
        item.strokeWidth = element.strokeWidth;
        item.evenOdd = element.evenOdd;
        item.lineCap = lineCapCode(element.lineCap);
        item.lineJoin = lineJoinCode(element.lineJoin);
        item.miterLimit = element.miterLimit;
        item.dash = element.dash;
        item.opacity = element.opacity;
    }
    return graphic;
}

std::vector<excelmodel::ExcelVectorGraphic::Segment>
ExcelLayoutEngine::vectorSegments(const std::vector<excelengine::SVGGraphic::Segment> &segments) {
    using Graphic = excelmodel::ExcelVectorGraphic;
    std::vector<Graphic::Segment> result;
    result.reserve(segments.size());
    // The lambda names its return type because a visit needs the same type from each alternative,
    // while the branches make different ones.
    for (const excelengine::SVGGraphic::Segment &segment : segments)
        result.push_back(std::visit(
            [](const auto &piece) -> Graphic::Segment {
                using Piece = std::decay_t<decltype(piece)>;
                // The last branch takes whatever the first three do not, so a further kind of
                // segment needs a branch of its own above it, or it would come out as a close.
                if constexpr (std::is_same_v<Piece, excelengine::SVGGraphic::Segment::Move>)
                    return Graphic::Move{piece.point};
                else if constexpr (std::is_same_v<Piece, excelengine::SVGGraphic::Segment::Line>)
                    return Graphic::Line{piece.point};
                else if constexpr (std::is_same_v<Piece, excelengine::SVGGraphic::Segment::Cubic>)
                    return Graphic::Cubic{piece.control1, piece.control2, piece.end};
                else
                    return Graphic::Close{};
            },
            segment.payload()));
    return result;
}

ExcelScene ExcelLayoutEngine::noVisibleWorksheetScene() {
    ExcelScene scene = emptyScene({}, {});
    scene.diagnostics.emplace_back(noVisibleWorksheetNote);
    return scene;
}

ExcelScene ExcelLayoutEngine::layout(const zedaridev::Workbook &workbook, std::int64_t sheetIndex,
                                     bool showFormulas, const Rect &rect) {
    // The index is tested before the sheet is read to build the geometry. The sign is tested
    // first, because a negative index cast to unsigned would become a huge one.
    if (sheetIndex < 0 || static_cast<std::uint64_t>(sheetIndex) >= workbook.sheets.size())
        return noVisibleWorksheetScene();
    const SheetGeometry geometry(workbook.sheets[static_cast<std::size_t>(sheetIndex)], 200, 30);
    return layout(workbook, sheetIndex, geometry, showFormulas, nullptr, {}, {}, rect);
}

ExcelScene ExcelLayoutEngine::layout(const zedaridev::Workbook &workbook, std::int64_t sheetIndex,
                                     const SheetGeometry &geometry, bool showFormulas,
                                     Session *calculation,
                                     std::span<const excelengine::SourceDrawing> drawings,
                                     std::span<const excelengine::SourcePicture> pictures,
                                     const Rect &rect, Options options) {
    // Only the extent is tested here. An origin that is not finite passes, fails in the
    // intersection below and gives the empty scene without the note.
    if (sheetIndex < 0 || static_cast<std::uint64_t>(sheetIndex) >= workbook.sheets.size()
        || !std::isfinite(rect.width) || !(rect.width > 0) || !std::isfinite(rect.height)
        || !(rect.height > 0))
        return noVisibleWorksheetScene();
    const zedaridev::Sheet &sheet = workbook.sheets[static_cast<std::size_t>(sheetIndex)];
    const zedaridev::Table &table = sheet.primaryTable();

    const excelmodel::Size size = geometry.size();
    // The clip limits the work only; the scene still reports the caller's rectangle as its
    // viewport, even where that reaches past the sheet.
    const std::optional<Rect> clipped = intersection(rect, Rect{0, 0, size.width, size.height});
    if (!clipped || isEmptyRect(*clipped))
        return emptyScene(size, rect);
    const Rect clip = *clipped;
    const std::vector<std::int64_t> rows = geometry.visibleRows(clip);
    const std::vector<std::int64_t> columns = geometry.visibleColumns(clip);
    if (rows.empty() || columns.empty())
        return emptyScene(size, rect);

    // A session made here serves this call only; it is made only once there is something to lay
    // out.
    std::optional<Session> ownSession;
    // The session lives in the optional above until the call returns, so the pointer stays good
    // for the cells and for the charts laid out after them.
    if (calculation == nullptr)
        calculation = &ownSession.emplace(workbook, options.clock());
    Session &session = *calculation;

    const zedaridev::Theme &theme =
        workbook.theme ? *workbook.theme : zedaridev::Theme::defaultTheme();
    const std::vector<double> &rowOffsets = geometry.rowOffsets();
    const std::vector<double> &columnOffsets = geometry.columnOffsets();

    ExcelScene scene = emptyScene(size, rect);
    scene.rowLines.reserve(rows.size() + 1);
    // Rows count from 1 and offset r is the bottom of row r, so its top is offset r - 1. Visible
    // rows 3 to 5 give offsets 2, 3, 4 and 5: one line more than there are rows. Columns work the
    // same way.
    scene.rowLines.push_back(rowOffsets[static_cast<std::size_t>(rows.front() - 1)]);
    for (const std::int64_t row : rows)
        scene.rowLines.push_back(rowOffsets[static_cast<std::size_t>(row)]);
    scene.columnLines.reserve(columns.size() + 1);
    scene.columnLines.push_back(columnOffsets[static_cast<std::size_t>(columns.front() - 1)]);
    for (const std::int64_t column : columns)
        scene.columnLines.push_back(columnOffsets[static_cast<std::size_t>(column)]);
    scene.showsGridLines = sheet.view.showsGridLines;

    // Two equal offsets mean that the row takes no space, and its cells are skipped. The row must
    // be at least 1, because the offset before it is read.
    const auto hasHeight = [&](std::int64_t row) {
        return rowOffsets[static_cast<std::size_t>(row)]
               > rowOffsets[static_cast<std::size_t>(row - 1)];
    };
    const auto hasWidth = [&](std::int64_t column) {
        return columnOffsets[static_cast<std::size_t>(column)]
               > columnOffsets[static_cast<std::size_t>(column - 1)];
    };

    // Cells to lay out: every visible cell, a merged one as its merge's top-left cell.
    const MergeBand merges(geometry.merges(), rows.front(), rows.back());
    std::vector<CellRef> cells;
    cells.reserve(rows.size() * columns.size());
    for (const std::int64_t row : rows) {
        if (!hasHeight(row))
            continue;
        for (const std::int64_t column : columns) {
            if (!hasWidth(column))
                continue;
            // A merge adds its anchor once for each of its visible cells: a 2 by 2 merge fully in
            // view adds it four times. The anchor may itself lie outside the visible rows or
            // columns. The repeats are removed below.
            if (const CellRange *merge = merges.containing(row, column))
                cells.emplace_back(merge->minRow, merge->minColumn);
            else
                cells.emplace_back(row, column);
        }
    }

    // Overflow sources: the nearest value left of the clip in each row, when no merge lies
    // between.
    std::vector<CellRef> sources;
    const std::int64_t firstColumn = columns.front();
    if (firstColumn >= 2) {
        // Asked once for the sheet, so that the session is consulted for cells without a stored
        // value only when the sheet has spilled results.
        const bool spills = !session.spillRanges(sheetIndex).empty();
        zedaridev::Table::CellFinger finger;
        for (const std::int64_t row : rows) {
            if (!hasHeight(row))
                continue;
            // With first visible column 70 the search runs from 69 down to 6, which is 64 columns;
            // with 10 it stops at column 1.
            const std::int64_t lowest = std::max<std::int64_t>(1, firstColumn - overflowReach);
            for (std::int64_t k = firstColumn - 1; k >= lowest; --k) {
                // Text does not run across a merge, so nothing farther left can reach the clip.
                if (merges.containing(row, k) != nullptr)
                    break;
                const zedaridev::Cell *stored = table.storedCell(row, k, finger);
                // The nearest value ends the search whatever its kind, since it would block any
                // text from farther left. Whether its own text reaches the clip is decided in the
                // main loop.
                if ((stored != nullptr && stored->value() != nullptr)
                    || (spills && session.value(row, k, sheetIndex))) {
                    sources.emplace_back(row, k);
                    break;
                }
            }
        }
    }
    cells.insert(cells.end(), sources.begin(), sources.end());
    // Sorting brings equal addresses together, without which unique would leave repeats and a
    // merge would be laid out several times.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    // The binary search in the main loop needs this order.
    std::sort(sources.begin(), sources.end());

    ConditionalResolver resolver(workbook, sheetIndex, theme, session, options.memo);
    const CellStyle &normal = normalStyle(workbook);
    ResolvedStyleCache styles(DisplayStyleResolver(theme, *workbook.indexedColors));
    const auto &rowDimensions = sheet.rowDimensions();
    const auto &columnDimensions = sheet.columnDimensions();
    const double clipRight = clip.maxX();

    std::vector<std::string> notes;
    zedaridev::Table::CellFinger finger;
    // The overflow scan runs ahead of the main loop along the row, so it has a finger of its own
    // and leaves the main loop's alone.
    zedaridev::Table::CellFinger scanFinger;
    // Room for a tile's cells at once: growing moved each scene cell, a large record, several
    // times. Bounded, and given back below when most addresses were empty, since the window
    // keeps hundreds of tile scenes.
    scene.cells.reserve(std::min(cells.size(), maximumReservedCells));
    for (const CellRef &address : cells) {
        const std::int64_t row = address.row;
        const std::int64_t column = address.column;
        const Rect cellRect = geometry.cellRect(address);
        const bool isSource = std::binary_search(sources.begin(), sources.end(), address);
        const bool insideClip = meets(cellRect, clip);
        // A source lies outside the clip and is let through for now; it is tested again once its
        // overflow is known.
        if (isEmptyRect(cellRect) || (!insideClip && !isSource))
            continue;
        const zedaridev::Cell *stored = table.storedCell(row, column, finger);

        std::optional<CellValue> value;
        // The formula shown instead of the value: the one the formula bar shows for the cell,
        // an array's in each of its cells.
        std::string formulaText;
        bool showsFormula = false;
        if (showFormulas) {
            // A cell with no formula to show falls through to its calculated value below.
            if (auto formula = excelengine::shownFormula(session, sheet, sheetIndex, address)) {
                value = std::move(formula->formula);
                formulaText = std::move(formula->text);
                showsFormula = true;
            }
        }
        if (!showsFormula)
            value = session.value(row, column, sheetIndex);
        // Points into the local value, which must not be reassigned from here on; null stands for
        // an empty cell.
        const CellValue *shown = value ? &*value : nullptr;

        // The first style found wins: the cell's own, the row's, the column's, then the workbook's
        // normal style. The shared pointer is set only for the cell's own style.
        const CellStyle *base = &normal;
        const zedaridev::SharedStyle *baseShared = nullptr;
        if (stored != nullptr && hasCustomStyle(*stored)) {
            base = &stored->style();
            baseShared = stored->styleRef().get();
        } else if (const auto dimension = rowDimensions.find(row);
                   dimension != rowDimensions.end() && dimension->second.style) {
            base = &*dimension->second.style;
        } else if (const auto dimension = columnDimensions.find(column);
                   dimension != columnDimensions.end() && dimension->second.style) {
            base = &*dimension->second.style;
        }

        std::optional<ConditionalDecoration> decoration;
        // The decoration is built from the base style and brings a complete style, which replaces
        // the base from here on.
        if (resolver.touches(row, column))
            decoration = resolver.decoration(row, column, shown, *base);
        const CellStyle &decorated = decoration ? decoration->style : *base;
        const bool isAnchor = merges.isAnchor(row, column);
        // An empty cell is kept if it anchors a merge, has a data bar or icon, or has a style
        // other than the default, such as a fill. Failing these, only a note or hyperlink keeps
        // it.
        if (shown == nullptr && !isAnchor
            && !(decoration && (decoration->dataBar || decoration->icon))
            && isDefaultStyle(decorated)) {
            if (stored == nullptr || (!stored->note() && !stored->hyperlink()))
                continue;
        }

        const ValueKind kind = valueKind(shown);
        ExcelSceneCell sceneCell;
        sceneCell.row = row;
        sceneCell.column = column;
        sceneCell.rect = cellRect;
        // The lookup by shared style is used only without a decoration, because a decorated style
        // may differ from the one the cell shares.
        sceneCell.style = decoration || baseShared == nullptr
                              ? styles.displayStyle(decorated, kind)
                              : styles.displayStyle(baseShared, kind);
        excelmodel::ExcelCellStyle &style = sceneCell.style;
        // A colour from the number format overrides the font colour of the display style. It must
        // be set before the rich runs are made, since runs without a font copy this one.
        if (const std::optional<std::string> hex =
                excelengine::ExcelFormulaTextFormatter::color(value, decorated.numberFormat,
                                                              workbook.epoch))
            style.font.color = excelmodel::ExcelColor::fromHex(*hex);
        if (showsFormula) {
            sceneCell.text = std::move(formulaText);
        } else {
            // A number shown through General gets its widest text, which the painter shortens
            // to the cell's width.
            excelengine::ExcelFormulaTextFormatter::FittingText fitting =
                excelengine::ExcelFormulaTextFormatter::fittingText(value, decorated.numberFormat,
                                                                    workbook.epoch);
            sceneCell.text = std::move(fitting.text);
            if (fitting.general)
                sceneCell.generalNumber =
                    excelmodel::ExcelGeneralNumber{*shown, decorated.numberFormat};
        }
        // A formula's cached result is no zero to hide: its text is what is shown.
        if ((!showsFormula && shown != nullptr && !sheet.view.showsZeros
             && shown->doubleValue() == 0.0)
            || (decoration && decoration->hidesValue)) {
            // The number goes along with the text, so that the painter has nothing left to format.
            // An empty text also rules out overflow below.
            sceneCell.text.clear();
            sceneCell.generalNumber.reset();
        }
        // This comes before the overflow test, which leaves wrapped text inside its cell.
        if (zedaridev::holdsLineBreak(sceneCell.text))
            style.wrapsText = true;
        if (shown != nullptr && shown->kind() == CellValue::Kind::richText)
            for (const zedaridev::TextRun &run : shown->runs())
                sceneCell.runs.push_back(
                    {run.text, run.font ? styles.resolver().font(*run.font) : style.font});
        // A shown formula is text even when its result is a number, so a long one may run into
        // empty neighbours.
        sceneCell.isNumeric = !showsFormula && shown != nullptr && isNumericKind(shown->kind());

        // Text runs right into empty neighbours: at most 64 columns and never further than
        // needed to pass the clip's right edge.
        const bool mayOverflow = !sceneCell.text.empty() && !sceneCell.isNumeric && !isAnchor
                                 && style.horizontal == excelmodel::ExcelHorizontalAlignment::left
                                 && !style.wrapsText && !style.shrinksToFit && style.rotation == 0
                                 && !(decoration && decoration->icon);
        if (mayOverflow) {
            double x = cellRect.maxX();
            std::int64_t j = column;
            // The limit is the last column that may be reached: 69 for a cell in column 5, or the
            // sheet's last column if that comes first.
            const std::int64_t limit =
                std::min(column + overflowReach, SheetGeometry::maximumColumns);
            // With a cell ending at 100, a clip edge at 250 and empty neighbours 64 wide, x goes
            // to 164, 228 and 292 and the scan stops after three columns.
            while (j < limit && x < clipRight) {
                const std::int64_t next = j + 1;
                const zedaridev::Cell *neighbour = table.storedCell(row, next, scanFinger);
                // The stored value is tested first as the cheaper check; the session is then
                // asked, because a spilled result can fill a cell that stores nothing. A blocking
                // neighbour is left out of the overflow.
                if ((neighbour != nullptr && neighbour->value() != nullptr)
                    || session.value(row, next, sheetIndex) || merges.containing(row, next))
                    break;
                x = geometry.plainCellRect(row, next).maxX();
                j = next;
            }
            // The rectangle includes the cell itself: a cell from 20 to 100 whose text may run to
            // 292 gets a width of 272. It stays unset when the first neighbour blocks.
            if (x > cellRect.maxX())
                sceneCell.textOverflowRect =
                    Rect{cellRect.minX(), cellRect.minY(), x - cellRect.minX(), cellRect.height};
        }
        // Drops a source whose text stops short of the clip or only touches its edge. This can be
        // known only now, since overflow depends on the text, the style and the neighbours.
        if (!insideClip
            && !(sceneCell.textOverflowRect && meets(*sceneCell.textOverflowRect, clip)))
            continue;

        if (stored != nullptr) {
            // A comment thread sets the same marker as a note.
            sceneCell.hasNote = stored->note() || stored->thread();
            sceneCell.hasHyperlink = stored->hyperlink().has_value();
        }
        if (decoration) {
            sceneCell.dataBar = decoration->dataBar;
            sceneCell.icon = decoration->icon;
        }
        sceneCell.isMerged = isAnchor;
        scene.cells.push_back(std::move(sceneCell));
    }

    // With 1024 reserved, 300 cells lead to a shrink and 600 do not, so a well-filled scene is
    // spared another move of its cells.
    if (scene.cells.size() < scene.cells.capacity() / 2)
        scene.cells.shrink_to_fit();

    // Read after the loop, when the resolver has dealt with each cell. All notes must be added
    // before the sort below.
    notes.insert(notes.end(), resolver.diagnostics().begin(), resolver.diagnostics().end());
    const detail::DrawingContext drawingContext{workbook, sheetIndex, geometry, styles.resolver(),
                                                clip};
    detail::layOutPictures(drawingContext, pictures, options.memo, scene, notes);
    detail::layOutCharts(drawingContext, session, scene, notes);
    detail::layOutShapes(drawingContext, drawings, scene, notes);
    if (!sheet.sparklines->empty())
        notes.emplace_back("Sparklines are preserved but not rendered.");
    if (sheet.hasUnmodelledConditionalFormats)
        notes.emplace_back("Some conditional formatting is preserved but not rendered.");
    if (sheet.view.rightToLeft)
        notes.emplace_back(
            "This sheet requests right-to-left layout; the grid is displayed left-to-right.");
    // Byte order of UTF-8 is the order of the characters' scalar values.
    std::sort(notes.begin(), notes.end());
    // Needs the sorted order to find repeats, so a note raised by several cells or drawings
    // appears once.
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    scene.diagnostics = std::move(notes);
    return scene;
}

} // namespace excellayout
