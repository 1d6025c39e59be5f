#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/styles/ColumnDimension.h"
#include "ZedarIdev/styles/RowDimension.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

/// The in-place steps of the size and axis-formatting edits on a worksheet's `cols` element.
/// Attribute values are read with entities decoded; "min" and "max" count only when they are
/// decimal integers with an optional sign. Sizes are written as the shortest text that reads
/// back as the same double ("12.0", "8.43", "1e-05").
namespace excelengine {

class PackageEdit;

/// Gives column `column` the width: every `col` covering it is split into the part before it,
/// the column alone (with "width", customWidth="1", and hidden="1" for width 0 or no "hidden"
/// otherwise) and the part after it, each keeping its other attributes and text. When no `col`
/// is then exactly the column, a new one (customWidth, hidden "0" or "1", max, min, width) goes
/// before the first `col` whose "min" is greater than the column, passing over white space,
/// comments and `col` elements without an integer "min", or straight after the last `col`, so
/// columns keep ascending also in an indented element. A `col` whose "max" is below its "min"
/// covers no column and is left as written.
void rewriteColumnWidthElements(XMLPiece &cols, std::int64_t column, double width);

/// Sets the size of a column's or row's record; a size of 0 hides it, any other shows it.
void applyColumnWidthToDimension(zedaridev::ColumnDimension &dimension, double width);
void applyColumnWidthToDimension(zedaridev::RowDimension &dimension, double height);

/// Gives every column of the sheet a `col` with style="`styleIndex`": the existing `col`
/// elements, sorted stably by "min" (1 when it is not an integer), each get the style (other
/// attributes kept), and the gaps before, between and after them up to column 16,384 are
/// filled with new `col` elements (max, min, style). Everything in `cols` but `col` elements
/// (white space, comments) is dropped.
void writeColumnStyles(XMLPiece &cols, std::int64_t styleIndex);

/// Gives each column of `styles` (column to cell format index, columns ascending) its style, as
/// setting style="N" on each column alone would (`writeColumnElements`), in one pass: every
/// `col` covering such columns is split into runs, a run of neighbouring columns with the same
/// new style staying one element with that style and the columns between keeping the old
/// attributes; columns no `col` covers get new `col` elements (max, min, style), one per run.
/// The children are then sorted stably by their integer "min" (0 when they have none).
void writeColumnStyleRuns(XMLPiece &cols, const std::map<std::int64_t, std::int64_t> &styles);

/// The part edits of row, column and sheet formatting in a transaction, for a range whose
/// corners are in order and within the sheet: new cell formats go into the styles part, the
/// indexes into the worksheet part of the sheet at `sheetIndex`, and both parts are stored.
/// The model is not read again (the caller's commit does that). Fails with the style,
/// styles-part and sheetData refusals of `ExcelDocument::updateAxisStyles`, leaving the
/// transaction partly edited.
void writeAxisStyles(PackageEdit &transaction, std::size_t sheetIndex,
                     const zedaridev::CellRange &range, ExcelDocument::FormatScope scope,
                     const std::function<void(zedaridev::CellStyle &)> &change);

} // namespace excelengine
