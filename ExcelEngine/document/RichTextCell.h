#pragma once

#include "ExcelEngine/package/PreservingZIP.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/TextRun.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// The pieces of `ExcelDocument::editRichTextCell`. The run markup is never composed here: the
/// library's writer renders the runs into a scratch package and its `is` (or the shared-string
/// item it used instead) is copied into the document's cell, so the runs read exactly as the
/// writer writes them everywhere else.
namespace excelengine {

class ExcelDocument;
class PackageEdit;

/// The rich content the scratch package holds for the cell at (row, column): the first `is` of
/// the first `c` whose "r" is that cell, as it stands; or, for a shared-string cell ("t" "s"),
/// a new unprefixed `is` holding the children of the `si` its `v` indexes. Fails with
/// `ExcelError::invalidPackage` "Missing rich text." when neither is there; part read and parse
/// errors pass through.
XMLPiece richContentOfScratchPackage(const PreservingZIP &scratch, std::int64_t row,
                                     std::int64_t column);

/// Rewrites a `c` element to hold the rich content: its `f`, `v` and `is` children go (the
/// others keep their order), "t" becomes "inlineStr", and a copy of the content carrying the
/// spreadsheet namespace as "xmlns" becomes its first child, so unprefixed run markup stays in
/// that namespace inside a prefixed worksheet. "s" and the other attributes stay.
void writeRichTextIntoCell(XMLPiece &cell, const XMLPiece &richContent);

/// The graft of `ExcelDocument::editRichTextCell` after its plain-text edit: the runs rendered
/// into a scratch package by the library's writer, their rich content written into the cell of
/// the sheet at `index` (row and cell found or made, dimension widened) and the worksheet part
/// stored in the transaction. The model is not read again. Fails with "Missing rich text.", "The
/// worksheet has no sheetData element." (`invalidPackage`) and the writer's, part and package
/// errors.
void writeRichTextRuns(PackageEdit &transaction, std::size_t index, std::int64_t row,
                       std::int64_t column, const std::vector<zedaridev::TextRun> &runs);

} // namespace excelengine
