/*
 * Checks styles before they are written and works out what a cell looks like before an edit
 * changes it. Two parallel searches do this: startingStyle looks for a style in the model,
 * baseStyleIndex for a cell format index in a scan of the worksheet part. Both go from the cell to
 * its row, then its column, then a fallback, and the two answers are meant to describe the same
 * cell, so a change to the order in one needs the same change in the other. The remaining check,
 * of the edited address, guards the sheet index before anything subscripts with it.
 */
#include "ExcelEngine/document/StyleBookkeeping.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/preservation/PreservationStore.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <cmath>

namespace excelengine {

using zedaridev::CellRef;
using zedaridev::CellStyle;

namespace {

constexpr std::string_view styleSentence = "Font size must be between 0 and 409 points; number "
                                           "formats must be valid text of at most 255 characters.";
constexpr std::string_view rotationSentence =
    "Cell text rotation must be between 0 and 180, or 255 for vertical text.";

// The first sentence a style fails with, or none.
std::optional<std::string_view> styleFault(const CellStyle &style) {
    // An unset size passes. The finiteness test is needed because NaN compares false with both
    // bounds and would otherwise be accepted; 0 is refused, 409 is allowed.
    if (const std::optional<double> size = style.font.size)
        if (!std::isfinite(*size) || *size <= 0 || *size > 409)
            return styleSentence;
    const std::string &code = style.numberFormat;
    for (const char byte : code) {
        // Every scalar below U+0020 is a single byte below 0x20 in UTF-8.
        const auto unit = static_cast<unsigned char>(byte);
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and accented text would be refused as control characters.
        if (unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r')
            return styleSentence;
    }
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so up to 255 bytes need no count. 200
    // letters of two bytes each make 400 bytes but only 200 units, and pass.
    if (code.size() > 255 && zedaridev::utf16Length(code) > 255)
        return styleSentence;
    const std::int64_t rotation = style.alignment.textRotation;
    if ((rotation < 0 || rotation > 180) && rotation != 255)
        return rotationSentence;
    return std::nullopt;
}

} // namespace

void validateCellStyle(const CellStyle &style) {
    if (const std::optional<std::string_view> fault = styleFault(style))
        throw ExcelError::invalidInput(std::string(*fault));
}

CellStyle normalStyle(const zedaridev::Workbook &workbook) {
    // Both tests are made entry by entry, so an earlier style named "Normal" wins over a later one
    // with built-in id 0.
    for (const zedaridev::NamedStyle &named : *workbook.namedStyles)
        if ((named.builtinID && *named.builtinID == 0) || named.name == "Normal")
            return named.style;
    return CellStyle::defaultStyle();
}

CellStyle ExcelDocument::unstyledCellStyle() const {
    // A CSV document's package is written from its model, whichever way it was last read.
    if (!m_modelReadFromPackage || m_format == zedaridev::SheetFormat::csv)
        return normalStyle(m_workbook);
    // Entry 0 of the tables is used because baseStyleIndex also falls back to index 0, which keeps
    // style and index in step.
    const std::optional<zedaridev::StyleTables> &tables = m_workbook.preserved->styleTables;
    return tables && !tables->cellXfs.empty() ? tables->cellXfs[0] : CellStyle::defaultStyle();
}

CellStyle startingStyle(std::int64_t row, std::int64_t column, const zedaridev::Sheet &sheet,
                        const CellStyle &unstyled,
                        const std::unordered_map<CellRef, std::int64_t> &cellStyles) {
    // Only the presence of the key counts: a cell whose "s" is 0 still has its own index.
    return startingStyle(row, column, sheet, unstyled, cellStyles.contains(CellRef(row, column)));
}

namespace {

// What both forms of startingStyle do, `storedCell()` giving the model cell when it is needed.
template <typename StoredCell>
const CellStyle &startingStyleOf(std::int64_t row, std::int64_t column,
                                 const zedaridev::Sheet &sheet, const CellStyle &unstyled,
                                 bool hasOwnIndex, StoredCell &&storedCell) {
    // An own index ends the search even when the model stores no such cell; the answer is then the
    // default style, not the row's, the column's or `unstyled`.
    if (hasOwnIndex) {
        const zedaridev::Cell *stored = storedCell();
        return stored ? stored->style() : CellStyle::defaultStyle();
    }
    // A row entry without a style, one holding only a height for instance, falls through to the
    // column.
    if (const auto found = sheet.rowDimensions().find(row);
        found != sheet.rowDimensions().end() && found->second.style)
        return *found->second.style;
    if (const auto found = sheet.columnDimensions().find(column);
        found != sheet.columnDimensions().end() && found->second.style)
        return *found->second.style;
    if (const zedaridev::Cell *stored = storedCell(); stored && stored->hasCustomStyle())
        return stored->style();
    return unstyled;
}

} // namespace

const CellStyle &startingStyle(std::int64_t row, std::int64_t column, const zedaridev::Sheet &sheet,
                               const CellStyle &unstyled, bool hasOwnIndex) {
    // The table lookup sits in a lambda so that it is skipped when a row or column style settles
    // the answer.
    return startingStyleOf(row, column, sheet, unstyled, hasOwnIndex,
                           [&] { return sheet.primaryTable().storedCell(row, column); });
}

const CellStyle &startingStyle(std::int64_t row, std::int64_t column, const zedaridev::Sheet &sheet,
                               const CellStyle &unstyled, bool hasOwnIndex,
                               const zedaridev::Cell *stored) {
    return startingStyleOf(row, column, sheet, unstyled, hasOwnIndex, [stored] { return stored; });
}

std::int64_t baseStyleIndex(std::int64_t row, std::int64_t column, const StyleIndexScan &scan) {
    // The cell must lie in the scanned rows: outside them its own "s" may be unrecorded, and the
    // row's index would be returned instead.
    if (const auto found = scan.cellStyles.find(CellRef(row, column));
        found != scan.cellStyles.end())
        return found->second;
    if (const std::optional<std::int64_t> style = scan.rowStyle(row))
        return *style;
    if (const auto found = scan.columnStyles.find(column); found != scan.columnStyles.end())
        return found->second;
    return 0;
}

void ExcelDocument::validateCellTarget(std::int64_t sheetIndex, std::int64_t row,
                                       std::int64_t column) const {
    if (sheetIndex < 0 || static_cast<std::uint64_t>(sheetIndex) >= m_workbook.sheets.size())
        throw ExcelError::invalidInput("The selected sheet does not exist.");
    if (m_workbook.sheets[static_cast<std::size_t>(sheetIndex)].contentState()
        != zedaridev::SheetContentState::grid)
        throw ExcelError::unsafeEdit("This sheet is not a grid worksheet and cannot be edited.");
    if (row < 1 || row > CellRef::rowLimit || column < 1 || column > CellRef::columnLimit)
        throw ExcelError::invalidInput("The cell is outside Excel's row or column limits.");
}

} // namespace excelengine
