#include "ExcelEngine/document/StyleBookkeeping.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/StartTags.h"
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
    if (const std::optional<double> size = style.font.size)
        if (!std::isfinite(*size) || *size <= 0 || *size > 409)
            return styleSentence;
    const std::string &code = style.numberFormat;
    for (const char byte : code) {
        // Every scalar below U+0020 is a single byte below 0x20 in UTF-8.
        const auto unit = static_cast<unsigned char>(byte);
        if (unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r')
            return styleSentence;
    }
    if (code.size() > 255 && zedaridev::utf16Length(code) > 255)
        return styleSentence;
    const std::int64_t rotation = style.alignment.textRotation;
    if ((rotation < 0 || rotation > 180) && rotation != 255)
        return rotationSentence;
    return std::nullopt;
}

std::optional<std::int64_t> attributeNumber(const XMLPiece &piece, std::string_view name) {
    if (piece.tag().empty())
        return std::nullopt;
    const std::optional<std::string> text = piece.attribute(name);
    if (!text)
        return std::nullopt;
    const std::optional<long long> value = zedaridev::parseInteger(*text);
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

// Records the "s" of every c at or below `piece` whose "r" reads as an address, reading start
// tags where they lie rather than parsing a row into pieces.
void recordCellStyles(const XMLPiece &piece, StyleIndexScan &scan) {
    piece.forEachStartTag([&](std::string_view opening) {
        if (detail::localNameOfOpening(opening) != "c")
            return true;
        if (const std::optional<CellRef> address = detail::cellOfOpening(opening))
            if (const std::optional<std::int64_t> style = detail::integerAttribute(opening, "s"))
                scan.cellStyles[*address] = *style;
        return true;
    });
}

// True when the rows of `sheetData` can be found by key: every row and no cell child has a
// plain "r", in ascending order.
bool rowsSearchable(const XMLPiece &sheetData) {
    const WorksheetKeys keys = worksheetKeys(sheetData);
    return !keys.irregular && !keys.unnumbered && !keys.cells && keys.ascending;
}

// Calls `visit` with each row child of `sheetData` numbered `row`, in child order.
template <typename Visit>
void forEachRowNumbered(const XMLPiece &sheetData, std::int64_t row, Visit &&visit) {
    if (row < 1 || row > largestRowKey)
        return;
    forEachChildKeyed(sheetData, static_cast<std::uint32_t>(row), [&](std::size_t index) {
        visit(sheetData.child(index));
        return true;
    });
}

// Hands `record(address, s)` the "s" of each c child of `row` whose "r" reads as an address in
// the columns, in child order, reading only start tags where they lie. Where the row's cells are
// known to come in column order, the walk ends at the first cell past the columns.
template <typename Record>
void recordCellStylesInColumns(const XMLPiece::ChildView &row, std::int64_t firstColumn,
                               std::int64_t lastColumn, Record &record) {
    // One capture, so that the walk fits std::function's own storage and a row costs no
    // allocation.
    struct Walk {
        std::int64_t firstColumn;
        std::int64_t lastColumn;
        bool inOrder;
        bool strictOrder;
        Record &record;
    } walk{firstColumn, lastColumn, cellsInOrder(row), cellsInStrictOrder(row), record};
    row.forEachChildStartTag([&walk](std::string_view opening) {
        if (detail::localNameOfOpening(opening) != "c")
            return true;
        const std::optional<CellRef> address = detail::cellOfOpening(opening);
        if (!address || address->column < walk.firstColumn)
            return true;
        if (address->column > walk.lastColumn)
            return !walk.inOrder;
        if (const std::optional<std::int64_t> style = detail::integerAttribute(opening, "s"))
            walk.record(*address, *style);
        // No later cell can be in the last column again, nor in an earlier one.
        return !walk.strictOrder || address->column != walk.lastColumn;
    });
}

// What recordCellStylesInColumns does for the row numbered `row`, whose written content is
// `content`, noting in `places` where each cell of the row gets its new "s" as the row's start
// tags are read: the one reading serves the scan and the write.
template <typename Record>
void recordAndPlaceCellStyles(const XMLPiece::ChildView &child, std::string_view content,
                              std::int64_t row, const zedaridev::CellRange &range, Record &record,
                              CellStylePlaces &places) {
    places.noteRow(row, content);
    // One capture, so that the walk fits std::function's own storage and a row costs no
    // allocation.
    struct Walk {
        std::string_view content;
        std::int64_t row;
        const zedaridev::CellRange &range;
        bool inOrder;
        bool strictOrder;
        Record &record;
        CellStylePlaces &places;

        // Whether the walk ends after a cell in `column`.
        bool endsAfter(std::int64_t column) const {
            if (column > range.maxColumn)
                return inOrder;
            // No later cell can be in the last column again, nor in an earlier one.
            return strictOrder && column == range.maxColumn;
        }
        // Reads the start tag `opening`, a child of the row lying in `content`, and tells
        // whether the walk goes on.
        bool visit(std::string_view opening, const detail::StyledCellOpening &cell) {
            const std::optional<CellRef> &address = cell.address;
            if (!address || address->column < range.minColumn)
                return true;
            if (address->column <= range.maxColumn) {
                const XMLPiece::AttributePlace place =
                    cell.style ? *cell.style : XMLPiece::attributePlace(opening, "s");
                if (place.value)
                    if (const std::optional<std::int64_t> style =
                            detail::integerOfRawValue(opening.substr(
                                place.value->begin, place.value->end - place.value->begin)))
                        record(*address, *style);
                if (address->row == row)
                    places.noteCell(address->column,
                                    static_cast<std::size_t>(opening.data() - content.data()),
                                    place.replaced);
            }
            return !endsAfter(address->column);
        }
    } walk{content, row, range, cellsInOrder(child), cellsInStrictOrder(child), record, places};
    // Where the walk ends at the row's first child, a cell written the usual way, that tag is
    // read where it lies, its end found by the same reading.
    if (const std::optional<detail::UsualCellTag> first = detail::usualCellTag(content);
        first && first->address.column >= range.minColumn
        && walk.endsAfter(first->address.column)) {
        walk.visit(content.substr(0, first->length), {first->address, first->style});
        return;
    }
    // The tags handed out lie in `content`, which gives their offsets.
    child.forEachChildStartTag([&walk](std::string_view opening) {
        return walk.visit(opening, detail::styledCellOfOpening(opening));
    });
}

// Reads the "s" of the range's rows and of their cells in its columns, in part order so that a
// later element wins: `recordRow(number, s)` for a row element, `recordCell(address, s)` for a
// c child of a row. Where the rows carry plain ascending keys only the range's rows are read,
// walked in one pass from the first of them, and the result is true; `places`, when given,
// then gets the places of the new "s" in the first row element of each number whose content
// is still written. Otherwise every row gives its "s" and the rows in the range or without a
// number their cells.
template <typename RecordRow, typename RecordCell>
bool scanRowsOfRange(const XMLPiece &sheetData, const zedaridev::CellRange &range,
                     RecordRow &&recordRow, RecordCell &&recordCell,
                     CellStylePlaces *places = nullptr) {
    if (rowsSearchable(sheetData)) {
        if (range.minRow > largestRowKey)
            return true;
        const std::size_t first = sheetData.keyedInsertionIndex(
            static_cast<std::uint32_t>(std::max<std::int64_t>(range.minRow, 1)));
        std::int64_t previous = 0;
        sheetData.forEachChildFrom(first, [&](const XMLPiece::ChildView &child) {
            const std::int64_t row = child.key();
            if (row == 0)
                return true;
            if (row > range.maxRow)
                return false;
            if (const std::optional<std::int64_t> style =
                    detail::integerAttribute(child.opening(), "s"))
                recordRow(row, *style);
            // The write takes the first row element of a number, and only one it can rewrite
            // from its text.
            const bool firstOfNumber = row != previous;
            previous = row;
            std::optional<std::string_view> content;
            if (places && firstOfNumber && (content = child.writtenContent()))
                recordAndPlaceCellStyles(child, *content, row, range, recordCell, *places);
            else
                recordCellStylesInColumns(child, range.minColumn, range.maxColumn, recordCell);
            return true;
        });
        return true;
    }
    sheetData.forEachChildFrom(0, [&](const XMLPiece::ChildView &child) {
        const std::string_view opening = child.opening();
        if (detail::localNameOfOpening(opening) != "row")
            return true;
        const std::optional<std::int64_t> number = detail::integerAttribute(opening, "r");
        if (number)
            if (const std::optional<std::int64_t> style = detail::integerAttribute(opening, "s"))
                recordRow(*number, *style);
        if (!number || (*number >= range.minRow && *number <= range.maxRow))
            recordCellStylesInColumns(child, range.minColumn, range.maxColumn, recordCell);
        return true;
    });
    return false;
}

// Fills `columnStyles` from the `cols` children of the root's worksheet element.
void collectWorksheetColumnStyles(const XMLPiece &root, ColumnStyleMap &columnStyles) {
    for (std::size_t i = 0; i < root.childCount(); ++i) {
        const XMLPiece worksheet = root.child(i);
        if (worksheet.localName() != "worksheet")
            continue;
        for (std::size_t j = 0; j < worksheet.childCount(); ++j)
            if (XMLPiece::localNameOf(worksheet.child(j).tag()) == "cols")
                collectColumnStyles(worksheet.child(j).children(), columnStyles);
        break;
    }
}

} // namespace

void validateCellStyle(const CellStyle &style) {
    if (const std::optional<std::string_view> fault = styleFault(style))
        throw ExcelError::invalidInput(std::string(*fault));
}

CellStyle normalStyle(const zedaridev::Workbook &workbook) {
    for (const zedaridev::NamedStyle &named : *workbook.namedStyles)
        if ((named.builtinID && *named.builtinID == 0) || named.name == "Normal")
            return named.style;
    return CellStyle::defaultStyle();
}

std::optional<std::int64_t> StyleIndexScan::rowStyle(std::int64_t row) const {
    const bool scanned =
        scannedRows
            ? scannedRows->contains(row)
            : !scannedRowSpan || (row >= scannedRowSpan->first && row <= scannedRowSpan->second);
    if (scanned || !sheetData) {
        const auto found = rowStyles.find(row);
        return found == rowStyles.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
    }
    std::optional<std::int64_t> style;
    forEachRowNumbered(*sheetData, row, [&](const XMLPiece &element) {
        if (const std::optional<std::int64_t> s = attributeNumber(element, "s"))
            style = s;
    });
    return style;
}

StyleIndexScan scanStyleIndexes(const XMLPiece &root,
                                const std::optional<std::unordered_set<std::int64_t>> &rows) {
    StyleIndexScan scan;
    if (!rows) {
        recordCellStyles(root, scan);
        std::vector<XMLPiece> rowElements;
        root.collectElements("row", rowElements);
        for (const XMLPiece &element : rowElements) {
            const std::optional<std::int64_t> number = attributeNumber(element, "r");
            const std::optional<std::int64_t> style = attributeNumber(element, "s");
            if (number && style)
                scan.rowStyles[*number] = *style;
        }
        std::vector<XMLPiece> columns;
        root.collectElements("col", columns);
        collectColumnStyles(columns, scan.columnStyles);
        return scan;
    }

    if (const std::optional<XMLPiece> sheetData = root.firstElement("sheetData")) {
        if (rowsSearchable(*sheetData)) {
            // Only the rows of the set are read; other rows' indexes are read when asked.
            std::vector<std::int64_t> wanted(rows->begin(), rows->end());
            std::sort(wanted.begin(), wanted.end());
            for (const std::int64_t row : wanted)
                forEachRowNumbered(*sheetData, row, [&](const XMLPiece &element) {
                    if (const std::optional<std::int64_t> style = attributeNumber(element, "s"))
                        scan.rowStyles[row] = *style;
                    recordCellStyles(element, scan);
                });
            scan.sheetData = *sheetData;
            scan.scannedRows = rows;
        } else {
            for (std::size_t i = 0; i < sheetData->childCount(); ++i) {
                const XMLPiece element = sheetData->child(i);
                if (element.localName() != "row")
                    continue;
                const std::optional<std::int64_t> number = attributeNumber(element, "r");
                if (number)
                    if (const std::optional<std::int64_t> style = attributeNumber(element, "s"))
                        scan.rowStyles[*number] = *style;
                if (!number || rows->contains(*number))
                    recordCellStyles(element, scan);
            }
        }
    }
    collectWorksheetColumnStyles(root, scan.columnStyles);
    return scan;
}

StyleIndexScan scanStyleIndexesForRange(const XMLPiece &root, const zedaridev::CellRange &range) {
    StyleIndexScan scan;
    // Room for a cell of the range in every row, within reason: growing the table costs more
    // than the scan itself.
    const std::int64_t rows = range.maxRow - range.minRow + 1;
    scan.cellStyles.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(rows, 0, 1 << 17)));
    if (const std::optional<XMLPiece> sheetData = root.firstElement("sheetData")) {
        const bool byKey = scanRowsOfRange(
            *sheetData, range,
            [&](std::int64_t row, std::int64_t style) { scan.rowStyles[row] = style; },
            [&](const CellRef &cell, std::int64_t style) { scan.cellStyles[cell] = style; });
        if (byKey) {
            // Other rows' indexes are read when asked.
            scan.sheetData = *sheetData;
            scan.scannedRowSpan = {range.minRow, range.maxRow};
        }
    }
    collectWorksheetColumnStyles(root, scan.columnStyles);
    return scan;
}

RangeStyleIndexes::RangeStyleIndexes(const zedaridev::CellRange &range)
    : m_range(range)
    , m_columns(range.maxColumn - range.minColumn + 1)
    , m_cells(static_cast<std::size_t>((range.maxRow - range.minRow + 1) * m_columns))
    , m_rows(static_cast<std::size_t>(range.maxRow - range.minRow + 1)) {}

RangeStyleIndexes RangeStyleIndexes::scan(const XMLPiece &root, const zedaridev::CellRange &range,
                                          CellStylePlaces *places) {
    RangeStyleIndexes indexes(range);
    if (const std::optional<XMLPiece> sheetData = root.firstElement("sheetData"))
        scanRowsOfRange(
            *sheetData, range,
            [&](std::int64_t row, std::int64_t style) {
                if (row >= range.minRow && row <= range.maxRow)
                    indexes.m_rows[static_cast<std::size_t>(row - range.minRow)] = style;
            },
            [&](const CellRef &cell, std::int64_t style) {
                if (cell.row >= range.minRow && cell.row <= range.maxRow)
                    indexes.m_cells[indexes.position(cell.row, cell.column)] = style;
            },
            places);
    collectWorksheetColumnStyles(root, indexes.m_columnStyles);
    return indexes;
}

std::int64_t RangeStyleIndexes::baseIndex(std::int64_t row, std::int64_t column) const {
    if (const std::optional<std::int64_t> &own = cellStyle(row, column))
        return *own;
    if (const std::optional<std::int64_t> &rowStyle =
            m_rows[static_cast<std::size_t>(row - m_range.minRow)])
        return *rowStyle;
    if (const auto found = m_columnStyles.find(column); found != m_columnStyles.end())
        return found->second;
    return 0;
}

void collectColumnStyles(const std::vector<XMLPiece> &children, ColumnStyleMap &columnStyles) {
    for (const XMLPiece &child : children) {
        if (child.localName() != "col")
            continue;
        const std::optional<std::int64_t> min = attributeNumber(child, "min");
        const std::optional<std::int64_t> max = attributeNumber(child, "max");
        const std::optional<std::int64_t> style = attributeNumber(child, "style");
        if (!min || !max || !style || *min < 1 || *max < *min || *max > CellRef::columnLimit)
            continue;
        for (std::int64_t column = *min; column <= *max; ++column)
            columnStyles[column] = *style;
    }
}

CellStyle startingStyle(std::int64_t row, std::int64_t column, const zedaridev::Sheet &sheet,
                        const CellStyle &normal,
                        const std::unordered_map<CellRef, std::int64_t> &cellStyles) {
    return startingStyle(row, column, sheet, normal, cellStyles.contains(CellRef(row, column)));
}

namespace {

// What both forms of startingStyle do, `storedCell()` giving the model cell when it is needed.
template <typename StoredCell>
const CellStyle &startingStyleOf(std::int64_t row, std::int64_t column,
                                 const zedaridev::Sheet &sheet, const CellStyle &normal,
                                 bool hasOwnIndex, StoredCell &&storedCell) {
    if (hasOwnIndex) {
        const zedaridev::Cell *stored = storedCell();
        return stored ? stored->style() : CellStyle::defaultStyle();
    }
    if (const auto found = sheet.rowDimensions().find(row);
        found != sheet.rowDimensions().end() && found->second.style)
        return *found->second.style;
    if (const auto found = sheet.columnDimensions().find(column);
        found != sheet.columnDimensions().end() && found->second.style)
        return *found->second.style;
    if (const zedaridev::Cell *stored = storedCell(); stored && stored->hasCustomStyle())
        return stored->style();
    return normal;
}

} // namespace

const CellStyle &startingStyle(std::int64_t row, std::int64_t column, const zedaridev::Sheet &sheet,
                               const CellStyle &normal, bool hasOwnIndex) {
    return startingStyleOf(row, column, sheet, normal, hasOwnIndex,
                           [&] { return sheet.primaryTable().storedCell(row, column); });
}

const CellStyle &startingStyle(std::int64_t row, std::int64_t column, const zedaridev::Sheet &sheet,
                               const CellStyle &normal, bool hasOwnIndex,
                               const zedaridev::Cell *stored) {
    return startingStyleOf(row, column, sheet, normal, hasOwnIndex, [stored] { return stored; });
}

std::int64_t baseStyleIndex(std::int64_t row, std::int64_t column, const StyleIndexScan &scan) {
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
