#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelModel/ExcelScene.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zedaridev {
class DrawingAnchor;
class SheetImage;
class Workbook;
} // namespace zedaridev

namespace excelengine {
struct SourceDrawing;
struct SourcePicture;
} // namespace excelengine

namespace excellayout {
class DisplayStyleResolver;
class ExcelLayoutMemo;
class SheetGeometry;
} // namespace excellayout

/// The drawing steps of a layout call: pictures, then chart previews, then shapes, each
/// appending to the scene and to the call's display notes. Only what meets the clip rectangle
/// is laid out, and it is carried whole; frames that are not finite meet nothing.
namespace excellayout::detail {

/// What the three steps read of one layout call.
struct DrawingContext {
    const zedaridev::Workbook &workbook;
    std::int64_t sheetIndex;
    const SheetGeometry &geometry;
    const DisplayStyleResolver &styles;
    excelmodel::Rect clip;
};

/// The frame of an anchor as the drawing part states it (EMU, 0-based markers), by the rule of
/// `SheetGeometry::anchorFrame`: pictures, charts and shapes of the model are all placed so,
/// offsets inside their cells included.
excelmodel::Rect drawingAnchorFrame(const SheetGeometry &geometry,
                                    const zedaridev::DrawingAnchor &anchor);

/// The frame of a picture of the sheet model, before the clip is applied: by its drawing
/// anchor when it has one, else by its anchor.
excelmodel::Rect modelImageFrame(const SheetGeometry &geometry, const zedaridev::SheetImage &image);

/// The source pictures when there are any, else the model's pictures. SVG conversions are
/// taken from and left in `memo` when one is given.
void layOutPictures(const DrawingContext &context,
                    std::span<const excelengine::SourcePicture> pictures, ExcelLayoutMemo *memo,
                    excelmodel::ExcelScene &scene, std::vector<std::string> &notes);

/// The chart previews of the sheet, their values read through `session` (at most 2,000 per
/// reference).
void layOutCharts(const DrawingContext &context, excelengine::FormulaEvaluator::Session &session,
                  excelmodel::ExcelScene &scene, std::vector<std::string> &notes);

/// The source drawings when there are any, else the model's shapes.
void layOutShapes(const DrawingContext &context,
                  std::span<const excelengine::SourceDrawing> drawings,
                  excelmodel::ExcelScene &scene, std::vector<std::string> &notes);

/// Where a drawing inside groups lands: each group maps its member box onto its frame (the
/// outermost onto the anchor rectangle `anchorRect`), flipped and rotated about the frame's
/// centre; the innermost applies first. None when a member box has no positive extent.
std::optional<excelmodel::ExcelTransform> groupPlacement(const excelengine::SourceDrawing &drawing,
                                                         const excelmodel::Rect &anchorRect);

} // namespace excellayout::detail
