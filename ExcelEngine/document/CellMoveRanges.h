#pragma once

#include "ExcelEngine/document/CellMove.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRange.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The areas of the source and target worksheets and of the source sheet's drawings that a cell
/// move carries, drops or refuses: merged ranges, hyperlinks, the ranges of conditional formats
/// and validations, the target's dimension and the anchors of pictures and shapes.
///
/// Ranges are read from the decoded attribute with every "$" removed; text that is no range of
/// four bounds (a whole row or column, a typo) is kept as written and never refused. New range
/// text carries no "$" and no sheet. Refusals are `ExcelError::unsafeEdit`; the caller works on
/// a copy of the document, so a refusal leaves nothing behind.
namespace excelengine {

/// What a move does with one range lying on one of its sheets.
enum class MovedRangeVerdict : std::uint8_t {
    /// Inside the block on the source sheet: it moves by the move's offsets.
    carried,
    /// Inside the target area (clear of the block): the block overwrites it.
    dropped,
    /// Part in, part out of the block or of the target area: moving would cut it.
    split,
    /// Clear of both.
    kept,
};

/// Where a range found on a sheet of the move stands. `onSource` and `onTarget` say which of the
/// move's sheets holds it (both on a same-sheet move). The first matching rule decides: inside
/// the block on the source sheet it is carried; inside the target area on the target sheet it
/// is dropped, or split when it also shares a cell with the block on that sheet; sharing a cell
/// with the block or the target area on their sheets splits it; anything else is kept.
MovedRangeVerdict placeMovedRange(const zedaridev::CellRange &range, bool onSource, bool onTarget,
                                  const CellMove &move);

/// The refusal of a hyperlink, rule range or picture that the move would carry to another sheet.
inline constexpr std::string_view crossSheetItemSentence =
    "Hyperlinks, conditional formats, validations and pictures cannot move to another sheet "
    "yet; move them within the sheet or in Excel.";

/// One `mergeCell` of the sheet at `sheet` (`sourceSheet` and `targetSheet` are the move's
/// sheets, a cross-sheet move when they differ). Carried: on a same-sheet move its "ref" is
/// rewritten; on a cross-sheet move the shifted range is appended to `mergedRanges` for the
/// target sheet and the item is dropped here. Dropped when overwritten, kept otherwise; an item
/// without a readable "ref" is kept. A split refuses: "Moving cells would split the merged range
/// A2:A3.". True to keep the item.
bool moveMergedRange(XMLPiece &item, const CellMove &move, std::size_t sourceSheet,
                     std::size_t targetSheet, std::size_t sheet,
                     std::vector<std::string> &mergedRanges);

/// One `hyperlink`, as `moveMergedRange` decides a merge, except that a carried link refuses on
/// a cross-sheet move (`crossSheetItemSentence`) and a split one with "Moving cells would split
/// the hyperlink range B2:C3.". Only "ref" ever changes; the link's target stays as written.
bool moveHyperlinkRange(XMLPiece &item, const CellMove &move, std::size_t sourceSheet,
                        std::size_t targetSheet, std::size_t sheet);

/// One `conditionalFormatting` or `dataValidation` element, range by range of its "sqref": a
/// carried range is shifted (refused on a cross-sheet move with `crossSheetItemSentence`), an
/// overwritten one leaves the list, others stay as written. A split range refuses with "Moving
/// cells would split the conditional format or validation range A1:A5.", except on a move of
/// whole rows or columns, where it stays as written. The list is written back, joined by single
/// spaces, only when a range moved or left it; an element left without ranges is dropped
/// (false), one without "sqref" kept.
bool moveSqrefRanges(XMLPiece &element, const CellMove &move, std::size_t sourceSheet,
                     std::size_t targetSheet, std::size_t sheet);

/// Widens the first `dimension` below `root` (the root first) to hold `area` as well: A1:C3
/// with E5:F6 becomes A1:F6, and a missing or unreadable "ref" becomes the area's text. A tree
/// without dimension is left alone.
void widenDimensionToArea(XMLPiece &root, const zedaridev::CellRange &area);

/// The local names of drawing anchors that hold cell markers.
inline constexpr std::array<std::string_view, 2> anchorKinds = {"twoCellAnchor", "oneCellAnchor"};

/// One element of a drawing part of the move's source sheet. An anchor (`anchorKinds`) whose
/// "from" and "to" cells (a one-cell anchor: "from" for both) both lie in the block moves: the
/// `row` and `col` numbers of its markers change by the move's offsets, offsets and extents
/// stay. On a cross-sheet move such an anchor refuses (`crossSheetItemSentence`). Anchors partly
/// in the block, elsewhere or without a readable "from" stay as written. Within every anchor, a
/// shape's "textlink" follows the move as a formula on the source sheet would.
void moveDrawingAnchors(XMLPiece &element, const CellMove &move);

/// `moveDrawingAnchors` on every anchor of a drawing tree, at any depth. Only paths down to
/// changed anchors are copied.
void editAllMoveAnchors(XMLPiece &root, const CellMove &move);

} // namespace excelengine
