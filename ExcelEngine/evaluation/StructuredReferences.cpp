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

struct FoundTable {
    const StructuredTable *table = nullptr;
    std::int64_t sheet = 0;
};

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

RowSelection selectedRows(const StructuredTable &table, const detail::StructuredReference &reference,
                          std::optional<CellRef> at) {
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

void appendNumber(std::string &text, std::int64_t number) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    text.append(digits, end);
}

} // namespace

const FormulaEvaluator::Context::NameResolution *
FormulaEvaluator::Context::resolveStructuredReference(std::string_view text,
                                                      std::int64_t currentSheet,
                                                      std::optional<CellRef> at) {
    if (currentSheet < 0 || currentSheet >= sheetCount())
        return nullptr;
    const auto reference = detail::StructuredReference::parse(text);
    if (!reference)
        return nullptr;
    // A reference to the current row, or to the cell's own table, differs from cell to cell.
    std::string cacheKey = "s";
    appendNumber(cacheKey, currentSheet);
    cacheKey += '\x1f';
    cacheKey += text;
    if (reference->dependsOnCell() && at) {
        cacheKey += '\x1f';
        appendNumber(cacheKey, at->row);
        cacheKey += ',';
        appendNumber(cacheKey, at->column);
    }
    if (const auto found = m_nameCache.find(cacheKey); found != m_nameCache.end())
        return found->second ? &*found->second : nullptr;

    FoundTable found;
    if (reference->table.empty()) {
        if (at) {
            for (const StructuredTable &table : *sheetAt(currentSheet).structuredTables) {
                if (table.ref.contains(at->row, at->column)) {
                    found = {&table, currentSheet};
                    break;
                }
            }
        }
    } else {
        for (std::int64_t s = 0; s < sheetCount() && !found.table; ++s) {
            for (const StructuredTable &table : *sheetAt(s).structuredTables) {
                if (zedaridev::compareCaseInsensitive(table.displayName, reference->table) == 0) {
                    found = {&table, s};
                    break;
                }
            }
        }
    }
    std::optional<NameResolution> resolution;
    if (found.table) {
        const StructuredTable &table = *found.table;
        const RowSelection rows = selectedRows(table, *reference, at);
        std::int64_t firstColumn = table.ref.minColumn;
        std::int64_t lastColumn = table.ref.maxColumn;
        std::string_view error = rows.error;
        if (error.empty() && reference->firstColumn) {
            const auto first = columnOffset(table, *reference->firstColumn);
            const auto last = columnOffset(table, *reference->lastColumn);
            if (!first || !last) {
                error = "#REF!";
            } else {
                firstColumn = table.ref.minColumn + std::min(*first, *last);
                lastColumn = table.ref.minColumn + std::max(*first, *last);
            }
        }
        if (!error.empty()) {
            resolution = NameResolution{FormulaExpr::error(std::string(error)), found.sheet};
        } else {
            const CellRef start(rows.first, firstColumn);
            const CellRef end(rows.last, lastColumn);
            FormulaExpr cells = start == end ? FormulaExpr::ref(start)
                                             : FormulaExpr::range(FormulaExpr::ref(start),
                                                                  FormulaExpr::ref(end));
            resolution = NameResolution{std::move(cells), found.sheet};
        }
    }
    const auto &kept = m_nameCache.emplace(std::move(cacheKey), std::move(resolution)).first->second;
    return kept ? &*kept : nullptr;
}

} // namespace excelengine
