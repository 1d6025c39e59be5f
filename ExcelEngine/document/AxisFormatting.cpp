#include "ExcelEngine/document/AxisEdits.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/GeneratedStyles.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/StyleBookkeeping.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;

namespace {

// The most rows or columns one axis-formatting operation may change.
constexpr std::int64_t largestAxisCount = 100'000;

// The cell format index of every cell an operation writes, row by row, columns ascending. The
// cells of all rows lie in one array, each row knowing where its cells start: the sheet scope
// writes a million cells, and an array per row would cost a few allocations for each of its
// rows.
class CellIndexes {
public:
    void add(std::int64_t row, std::int64_t column, std::int64_t index) {
        if (m_rows.empty() || m_rows.back().first != row)
            m_rows.emplace_back(row, m_cells.size());
        m_cells.emplace_back(column, index);
    }
    bool empty() const { return m_rows.empty(); }

    RowGrouping grouping() const {
        RowGrouping grouping;
        for (std::size_t k = 0; k < m_rows.size(); ++k) {
            const auto cells = cellsOf(k);
            std::vector<CellRef> &refs = grouping[m_rows[k].first];
            refs.reserve(cells.size());
            for (const auto &cell : cells)
                refs.emplace_back(m_rows[k].first, cell.first);
        }
        return grouping;
    }

    std::int64_t at(std::int64_t row, std::int64_t column) const {
        const auto rowIt = std::lower_bound(
            m_rows.begin(), m_rows.end(), row,
            [](const auto &entry, std::int64_t wanted) { return entry.first < wanted; });
        const auto cells = cellsOf(static_cast<std::size_t>(rowIt - m_rows.begin()));
        const auto cellIt = std::lower_bound(
            cells.begin(), cells.end(), column,
            [](const auto &entry, std::int64_t wanted) { return entry.first < wanted; });
        return cellIt->second;
    }

    // The rectangle the written cells span.
    CellRange bounds() const {
        std::int64_t minColumn = m_cells.front().first;
        std::int64_t maxColumn = minColumn;
        for (std::size_t k = 0; k < m_rows.size(); ++k) {
            const auto cells = cellsOf(k);
            minColumn = std::min(minColumn, cells.front().first);
            maxColumn = std::max(maxColumn, cells.back().first);
        }
        return CellRange(m_rows.front().first, minColumn, m_rows.back().first, maxColumn);
    }

private:
    // The (column, index) pairs of the row at `k` in `m_rows`.
    std::span<const std::pair<std::int64_t, std::int64_t>> cellsOf(std::size_t k) const {
        const std::size_t end = k + 1 < m_rows.size() ? m_rows[k + 1].second : m_cells.size();
        return std::span(m_cells).subspan(m_rows[k].second, end - m_rows[k].second);
    }

    // Each row with the position of its first cell in `m_cells`.
    std::vector<std::pair<std::int64_t, std::size_t>> m_rows;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_cells;
};

} // namespace

void ExcelDocument::updateAxisStyles(std::int64_t sheetIndex, const CellRange &given,
                                     FormatScope scope,
                                     const std::function<void(CellStyle &)> &change) {
    if (scope == FormatScope::cells) {
        updateCellStyles(sheetIndex, given, change);
        return;
    }
    const CellRange range(
        std::min(given.minRow, given.maxRow), std::min(given.minColumn, given.maxColumn),
        std::max(given.minRow, given.maxRow), std::max(given.minColumn, given.maxColumn));
    // Both corners, so a row or column past the sheet's edge is never written.
    validateCellTarget(sheetIndex, range.minRow, range.minColumn);
    validateCellTarget(sheetIndex, range.maxRow, range.maxColumn);
    const auto index = static_cast<std::size_t>(sheetIndex);
    if (m_workbook.sheets[index].protection.enabled)
        throw ExcelError::protectedSheet("Unprotect the sheet before changing axis formatting.");
    const std::int64_t axisCount = scope == FormatScope::rows ? range.maxRow - range.minRow + 1
                                   : scope == FormatScope::columns
                                       ? range.maxColumn - range.minColumn + 1
                                       : CellRef::columnLimit;
    if (axisCount > largestAxisCount)
        throw ExcelError::invalidInput("Format at most 100,000 axes in one operation.");

    PackageEdit transaction(*this);
    writeAxisStyles(transaction, index, range, scope, change);
    transaction.commit(PackageEdit::Model::reloaded);
}

void writeAxisStyles(PackageEdit &transaction, std::size_t index, const CellRange &range,
                     ExcelDocument::FormatScope scope,
                     const std::function<void(CellStyle &)> &change) {
    using StyleKey = ExcelDocument::StyleKey;
    using Scope = ExcelDocument::FormatScope;
    const WorkbookPartPaths paths = transaction.locateWorkbookParts();
    const std::string &sheetPath = paths.sheetPath(index);
    PreservingXML tree = transaction.parsedPart(sheetPath);
    const CellStyle unstyled = transaction.unstyledCellStyle();
    const zedaridev::Sheet sheet = transaction.model().sheets[index];
    // Every base index is the one the part held before this operation wrote anything. Only the
    // rows and columns whose cells the operation formats are read (found by key where the rows
    // are plain and ascending); any other row's index is read when it is asked for. The model
    // was read from this part, so no stored cell lies below its last row.
    const std::int64_t lastRow =
        std::clamp<std::int64_t>(sheet.primaryTable().maxRow(), 1, CellRef::rowLimit);
    const StyleIndexScan scan = scanStyleIndexesForRange(
        tree.root,
        scope == Scope::rows ? CellRange(range.minRow, 1, range.maxRow, CellRef::maxLetterColumn)
        : scope == Scope::columns ? CellRange(1, range.minColumn, lastRow, range.maxColumn)
                                  : CellRange(1, 1, lastRow, CellRef::maxLetterColumn));

    StylesPartEdit styles(transaction, paths.stylesPath);
    std::unordered_map<StyleKey, std::int64_t> formats;
    const auto resolve = [&](const CellStyle &base, std::int64_t baseIndex) {
        StyleKey key{base, baseIndex};
        change(key.style);
        validateCellStyle(key.style);
        if (const auto found = formats.find(key); found != formats.end())
            return found->second;
        const std::int64_t format = styles.addCellFormat(key.style, baseIndex, base);
        formats.emplace(std::move(key), format);
        return format;
    };

    const auto formatRow = [&](std::int64_t row) {
        const std::optional<CellStyle> &own = sheet.rowDimension(row).style;
        const std::int64_t format =
            resolve(own ? *own : CellStyle::defaultStyle(), scan.rowStyle(row).value_or(0));
        const bool found = tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
            prepareEditedRows(sheetData, std::span(&row, 1), nullptr);
            ensureRowElement(sheetData, row, [&](XMLPiece &element) {
                element.setAttribute("s", std::to_string(format));
                element.setAttribute("customFormat", "1");
            });
        });
        if (!found)
            throw ExcelError::invalidPackage("The worksheet has no sheetData element.");
    };
    // Columns are resolved one by one but written in one pass over cols: a column at a time
    // would cost O(columns x col elements), which the whole sheet's 16,384 columns make
    // quadratic.
    std::map<std::int64_t, std::int64_t> columnFormats;
    const auto formatColumn = [&](std::int64_t column) {
        const std::optional<CellStyle> &own = sheet.columnDimension(column).style;
        const auto current = scan.columnStyles.find(column);
        columnFormats[column] = resolve(own ? *own : CellStyle::defaultStyle(),
                                        current == scan.columnStyles.end() ? 0 : current->second);
    };
    const auto writeColumns = [&] {
        if (columnFormats.empty())
            return;
        tree.root.editFirst("worksheet", [&](XMLPiece &worksheet) {
            ensureColsElement(worksheet);
            worksheet.editFirst("cols",
                                [&](XMLPiece &cols) { writeColumnStyleRuns(cols, columnFormats); });
        });
    };

    if (scope == Scope::rows) {
        for (std::int64_t row = range.minRow; row <= range.maxRow; ++row)
            formatRow(row);
    } else if (scope == Scope::columns) {
        for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column)
            formatColumn(column);
        writeColumns();
    } else {
        const std::int64_t sheetWide = resolve(CellStyle::defaultStyle(), 0);
        tree.root.editFirst("worksheet", [&](XMLPiece &worksheet) {
            ensureColsElement(worksheet);
            worksheet.editFirst("cols",
                                [&](XMLPiece &cols) { writeColumnStyles(cols, sheetWide); });
        });
        // Columns and rows with a style of their own get the change on that style.
        for (const auto &entry : sheet.columnDimensions())
            formatColumn(entry.first);
        writeColumns();
        for (const auto &[row, dimension] : sheet.rowDimensions())
            if (dimension.style)
                formatRow(row);
    }

    // The stored cells in the formatted axes, row by row. Each starts from the style and base
    // index `startingStyle` and `baseStyleIndex` would give; they are chosen here by address,
    // without copying a style per cell, and a starting style object met before with the same
    // base reuses its resolution (cells share their style objects).
    CellIndexes indexes;
    std::map<std::pair<const CellStyle *, std::int64_t>, std::int64_t> resolved;
    std::int64_t cachedRow = 0;
    std::optional<std::int64_t> rowIndex;
    const CellStyle *rowStyle = nullptr;
    const auto &columnDimensions = sheet.columnDimensions();
    const auto formatCell = [&](std::int64_t row, std::int64_t column,
                                const zedaridev::Cell &cell) {
        if (row != cachedRow) {
            cachedRow = row;
            rowIndex = scan.rowStyle(row);
            const auto found = sheet.rowDimensions().find(row);
            rowStyle = found != sheet.rowDimensions().end() && found->second.style
                           ? &*found->second.style
                           : nullptr;
        }
        const auto own = scan.cellStyles.find(CellRef(row, column));
        const bool hasOwn = own != scan.cellStyles.end();
        std::int64_t base = 0;
        if (hasOwn) {
            base = own->second;
        } else if (rowIndex) {
            base = *rowIndex;
        } else if (const auto found = scan.columnStyles.find(column);
                   found != scan.columnStyles.end()) {
            base = found->second;
        }
        const CellStyle *starting = &unstyled;
        const auto columnDimension = columnDimensions.find(column);
        if (hasOwn)
            starting = &cell.style();
        else if (rowStyle)
            starting = rowStyle;
        else if (columnDimension != columnDimensions.end() && columnDimension->second.style)
            starting = &*columnDimension->second.style;
        else if (cell.hasCustomStyle())
            starting = &cell.style();
        const auto [entry, added] = resolved.try_emplace({starting, base}, 0);
        if (added)
            entry->second = resolve(*starting, base);
        indexes.add(row, column, entry->second);
    };
    const zedaridev::Table &table = sheet.primaryTable();
    if (scope == Scope::rows)
        table.forEachStoredCell(CellRange(range.minRow, 1, range.maxRow, CellRef::maxLetterColumn),
                                formatCell);
    else if (scope == Scope::columns)
        table.forEachStoredCell(CellRange(1, range.minColumn, CellRef::rowLimit, range.maxColumn),
                                formatCell);
    else
        table.forEachStoredCell(formatCell);

    if (!indexes.empty()) {
        const CellWriter writer = [&](XMLPiece &cell, std::int64_t row, std::int64_t column) {
            cell.setAttribute("s", std::to_string(indexes.at(row, column)));
        };
        if (!tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
                prepareEditedRows(sheetData, indexes.grouping());
                writeEditedCellsIntoRows(sheetData, writer, indexes.grouping());
            }))
            throw ExcelError::invalidPackage("The worksheet has no sheetData element.");
        const CellRange bounds = indexes.bounds();
        tree.root.editFirst("dimension", [&](XMLPiece &dimension) {
            widenDimensionRef(dimension, bounds.minRow, bounds.minColumn);
            widenDimensionRef(dimension, bounds.maxRow, bounds.maxColumn);
        });
    }

    styles.store();
    transaction.storePart(sheetPath, tree);
}

} // namespace excelengine
