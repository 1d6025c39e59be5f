// Structured references: the cells a name such as Sales[[#This Row],[Qty]] stands for, worked
// out from the table as the workbook holds it now, so that a formula over a table follows the
// table when rows are edited, inserted or deleted.
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/StructuredReference.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"

#include <charconv>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::FormulaExpr;
using zedaridev::StructuredTable;

namespace {

// The column's offset in the table, by name ignoring letter case; none when no column has it or
// it lies past the table's width.
std::optional<std::int64_t> columnOffset(const StructuredTable &table, std::string_view name) {
    const std::int64_t width = table.ref.maxColumn - table.ref.minColumn + 1;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (zedaridev::compareCaseInsensitive(table.columns[i].name, name) == 0) {
            if (static_cast<std::int64_t>(i) >= width)
                return std::nullopt;
            return static_cast<std::int64_t>(i);
        }
    }
    return std::nullopt;
}

// The rows of the table a reference selects, seen from `at`: an error text when the table has
// no such rows ("#REF!") or the current row is outside its data ("#VALUE!").
struct RowSelection {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::string_view error;
};

RowSelection selectedRows(const StructuredTable &table,
                          const detail::StructuredReference &reference, std::optional<CellRef> at) {
    const CellRange &ref = table.ref;
    const std::int64_t height = ref.maxRow - ref.minRow + 1;
    // Counts come from the file: a table whose header and totals rows do not fit has none of
    // the areas that depend on them.
    const std::int64_t headers = table.headerRowCount;
    const std::int64_t totals = table.totalsRowCount;
    if (headers < 0 || totals < 0 || headers > height || totals > height - headers)
        return {0, 0, "#REF!"};
    const std::int64_t dataFirst = ref.minRow + headers;
    const std::int64_t dataLast = ref.maxRow - totals;
    if (reference.thisRow) {
        if (reference.all || reference.data || reference.headers || reference.totals)
            return {0, 0, "#REF!"};
        if (!at || at->row < dataFirst || at->row > dataLast)
            return {0, 0, "#VALUE!"};
        return {at->row, at->row, {}};
    }
    if (reference.all)
        return {ref.minRow, ref.maxRow, {}};
    const bool data = reference.data || (!reference.headers && !reference.totals);
    // Headers with totals and no data is two separate rows, which no single area covers.
    if (reference.headers && reference.totals && !data)
        return {0, 0, "#REF!"};
    std::int64_t first = dataFirst;
    std::int64_t last = dataLast;
    if (reference.headers) {
        if (headers == 0)
            return {0, 0, "#REF!"};
        first = ref.minRow;
        if (!data)
            last = dataFirst - 1;
    }
    if (reference.totals) {
        if (totals == 0)
            return {0, 0, "#REF!"};
        last = ref.maxRow;
        if (!data)
            first = dataLast + 1;
    }
    if (last < first)
        return {0, 0, "#REF!"};
    return {first, last, {}};
}

// The cells a reference names in `table` on sheet `sheet`, seen from `at`: a reference or range,
// or the error that stands for them.
FormulaEvaluator::Context::NameResolution resolvedIn(const StructuredTable &table,
                                                     std::int64_t sheet,
                                                     const detail::StructuredReference &reference,
                                                     std::optional<CellRef> at) {
    const RowSelection rows = selectedRows(table, reference, at);
    std::int64_t firstColumn = table.ref.minColumn;
    std::int64_t lastColumn = table.ref.maxColumn;
    std::string_view error = rows.error;
    if (error.empty() && reference.firstColumn) {
        const auto first = columnOffset(table, *reference.firstColumn);
        const auto last = columnOffset(table, *reference.lastColumn);
        if (!first || !last) {
            error = "#REF!";
        } else {
            firstColumn = table.ref.minColumn + std::min(*first, *last);
            lastColumn = table.ref.minColumn + std::max(*first, *last);
        }
    }
    if (!error.empty())
        return {FormulaExpr::error(std::string(error)), sheet};
    const CellRef start(rows.first, firstColumn);
    const CellRef end(rows.last, lastColumn);
    return {start == end ? FormulaExpr::ref(start)
                         : FormulaExpr::range(FormulaExpr::ref(start), FormulaExpr::ref(end)),
            sheet};
}

} // namespace

const FormulaEvaluator::Context::NameResolution *
FormulaEvaluator::Context::resolveStructuredReference(std::string_view text,
                                                      std::int64_t currentSheet,
                                                      std::optional<CellRef> at) {
    if (currentSheet < 0 || currentSheet >= sheetCount())
        return nullptr;
    if (at
        && (at->row < 1 || at->row > CellRef::rowLimit || at->column < 1
            || at->column > CellRef::columnLimit))
        at.reset();
    // What the text names is worked out once per sheet it is seen from; a column of row
    // formulas then costs one lookup of the text and one of the cell.
    char digits[24];
    m_nameCacheKey.assign(digits,
                          std::to_chars(std::begin(digits), std::end(digits), currentSheet).ptr);
    m_nameCacheKey += '\x1f';
    m_nameCacheKey += text;
    auto found = m_structuredTargets.find(m_nameCacheKey);
    if (found == m_structuredTargets.end()) {
        StructuredTarget target;
        target.number = m_structuredTargets.size();
        target.reference = detail::StructuredReference::parse(text);
        if (target.reference && !target.reference->table.empty()) {
            for (std::int64_t s = 0; s < sheetCount() && !target.table; ++s) {
                for (const StructuredTable &table : *sheetAt(s).structuredTables) {
                    if (zedaridev::compareCaseInsensitive(table.displayName,
                                                          target.reference->table)
                        == 0) {
                        target.table = &table;
                        target.sheet = s;
                        break;
                    }
                }
            }
            if (target.table && !target.reference->thisRow)
                target.resolution =
                    resolvedIn(*target.table, target.sheet, *target.reference, std::nullopt);
        }
        found = m_structuredTargets.emplace(m_nameCacheKey, std::move(target)).first;
    }
    const StructuredTarget &target = found->second;
    if (!target.reference)
        return nullptr;
    if (target.resolution)
        return &*target.resolution;
    const bool ownTable = target.reference->table.empty();
    if (!ownTable && !target.table)
        return nullptr;
    // Per cell: the current row of a named table, or the row and column of a cell that looks
    // for its own table. Rows take 21 bits and columns 15.
    const std::uint64_t row = at ? static_cast<std::uint64_t>(at->row) : 0;
    const std::uint64_t column = at && ownTable ? static_cast<std::uint64_t>(at->column) : 0;
    const std::uint64_t key = target.number << 36 | row << 15 | column;
    auto cell = m_structuredCells.find(key);
    if (cell == m_structuredCells.end()) {
        std::optional<NameResolution> resolution;
        if (!ownTable) {
            resolution = resolvedIn(*target.table, target.sheet, *target.reference, at);
        } else if (at) {
            for (const StructuredTable &table : *sheetAt(currentSheet).structuredTables) {
                if (table.ref.contains(at->row, at->column)) {
                    resolution = resolvedIn(table, currentSheet, *target.reference, at);
                    break;
                }
            }
        }
        cell = m_structuredCells.emplace(key, std::move(resolution)).first;
    }
    return cell->second ? &*cell->second : nullptr;
}

} // namespace excelengine
