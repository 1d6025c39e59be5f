/*
 * Rewrites the formulas of a sheet table by table, first collecting changed copies of cells
 * through read access, then storing them back through write access. A table that yields no changed
 * cell never reaches the second step.
 */
#include "ZedarIdev/workbook/FormulaCellRewrite.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zedaridev {

namespace {

struct RewrittenCell {
    std::int64_t row;
    std::int64_t column;
    Cell cell;
};

std::vector<RewrittenCell> rewrittenCells(const Table &table, const FormulaCellRewrite &rewrite) {
    std::vector<RewrittenCell> changed;
    if (table.storedFormulaCount() == 0)
        return changed;
    // Changes are gathered here and stored after the walk, so the table is not altered while its
    // cells are being visited.
    table.forEachStoredCell([&](std::int64_t row, std::int64_t column, const Cell &cell) {
        const CellValue *value = cell.value();
        const FormulaExpr *expression = value ? value->formulaExpression() : nullptr;
        if (!expression)
            return;
        std::optional<FormulaExpr> result = rewrite(*expression);
        // An equal result counts as no change, so a rewrite that hands back its input causes no
        // clone.
        if (!result || *result == *expression)
            return;
        const CellValue *cached = value->cachedValue();
        Cell rewritten = cell;
        rewritten.setValueUnformatted(CellValue::formula(
            std::move(*result), cached ? std::optional<CellValue>(*cached) : std::nullopt,
            value->formulaOrigin()));
        changed.push_back({row, column, std::move(rewritten)});
    });
    return changed;
}

} // namespace

bool rewriteFormulaCells(Sheet &sheet, const FormulaCellRewrite &rewrite) {
    bool anyChange = false;
    const std::size_t tableCount = sheet.tables->size();
    for (std::size_t index = 0; index < tableCount; ++index) {
        std::vector<RewrittenCell> changed = rewrittenCells((*sheet.tables)[index], rewrite);
        if (changed.empty())
            continue;
        // Taken after the read pass, because write() may clone the list.
        Table &table = sheet.tables.write()[index];
        for (RewrittenCell &entry : changed)
            table.storeCell(std::move(entry.cell), entry.row, entry.column);
        anyChange = true;
    }
    return anyChange;
}

} // namespace zedaridev
