#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelLayout/ExcelLayoutMemo.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelModel/ExcelScene.h"
#include "ZedarIdev/cells/AbsoluteTime.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zedaridev {
class Workbook;
}

namespace excelengine {
struct SourceDrawing;
struct SourcePicture;
struct SVGGraphic;
} // namespace excelengine

namespace excellayout {

/// What a caller may add to a layout call beyond the scene's inputs.
struct ExcelLayoutOptions {
    /// The clock a session made by the layout reads its calculation date from.
    using Clock = zedaridev::AbsoluteTime (*)() noexcept;

    /// Shared work of earlier calls over the same workbook state and session; see
    /// `ExcelLayoutMemo`. The scene is the same with or without it.
    ExcelLayoutMemo *memo = nullptr;
    /// Read only when no session is given.
    Clock clock = &zedaridev::AbsoluteTime::now;
};

/// Lays out one rectangle of one sheet as an `ExcelScene`: the grid lines that cross it, one
/// scene cell for each cell with something to show (formatted text, rich runs, the resolved
/// display style with its conditional decoration, note and hyperlink markers, room for
/// overflowing text), the sheet's pictures, charts and shapes, and the display notes.
///
/// Work is bounded by the rectangle, not by the sheet: only visible rows and columns are
/// visited, stored cells are found by address, overflow scans look at most 64 columns to either
/// side, and each distinct (style, value kind) is resolved once a call. Reads the workbook and
/// never changes it; never throws. For the main thread: a call uses its session alone.
class ExcelLayoutEngine {
public:
    ExcelLayoutEngine() = delete;

    using Session = excelengine::FormulaEvaluator::Session;

    using Options = ExcelLayoutOptions;

    /// The note of the scene for a sheet that cannot be shown.
    static constexpr std::string_view noVisibleWorksheetNote = "No visible worksheet.";

    /// The scene of `rect` (sheet points) on sheet `sheetIndex`, whose geometry is `geometry`.
    /// When `showFormulas` is set, a cell whose value comes from a formula shows that formula
    /// as typed (`excelengine::shownFormula`: a cell of an array formula or of a dynamic array's
    /// result shows the array's), as text. Without a session the call makes its own, dated by
    /// the clock of `options`.
    ///
    /// `pictures` and `drawings` are the sheet's drawing part as read for display; when either
    /// is given, the sheet model's pictures (or shapes) are not laid out. Pictures, charts and
    /// shapes whose frames meet the rectangle are carried whole. With a memo, an SVG picture is
    /// converted once and its scenes share the result.
    ///
    /// An invalid sheet index or a rectangle without finite positive extent gives a scene whose
    /// only content is the note "No visible worksheet."; a rectangle outside the sheet, or
    /// without visible rows or columns, an empty scene with the sheet's size and `rect` as its
    /// viewport.
    static excelmodel::ExcelScene layout(const zedaridev::Workbook &workbook,
                                         std::int64_t sheetIndex, const SheetGeometry &geometry,
                                         bool showFormulas, Session *calculation,
                                         std::span<const excelengine::SourceDrawing> drawings,
                                         std::span<const excelengine::SourcePicture> pictures,
                                         const excelmodel::Rect &rect, Options options = {});

    /// The same over a geometry of at least 200 rows and 30 columns built for the sheet, with a
    /// session of its own and no drawings or pictures.
    static excelmodel::ExcelScene layout(const zedaridev::Workbook &workbook,
                                         std::int64_t sheetIndex, bool showFormulas,
                                         const excelmodel::Rect &rect);

    /// The scene of a sheet that cannot be shown.
    static excelmodel::ExcelScene noVisibleWorksheetScene();

    /// The drawable form of an SVG graphic: its view box and aspect rule, and one item per
    /// element in order with the element's segments and transform. Paints take the element's
    /// fill or stroke opacity as alpha (a colour's own alpha is replaced); a gradient without
    /// stops paints nothing and one with a single stop is that stop's colour. A stroke is kept
    /// only above width 0. Cap texts "butt", "round", "square" and join texts "miter", "round",
    /// "bevel" give 0, 1, 2 (anything else 0). Pure; safe on any thread.
    static excelmodel::ExcelVectorGraphic vectorGraphic(const excelengine::SVGGraphic &svg);

    /// An element's outline in drawable form, one segment for each. Pure; safe on any thread.
    static std::vector<excelmodel::ExcelVectorGraphic::Segment>
    vectorSegments(const std::vector<excelengine::SVGGraphic::Segment> &segments);
};

} // namespace excellayout
