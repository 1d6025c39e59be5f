#include "ExcelEngine/evaluation/ShownFormula.h"

#include "ExcelEngine/evaluation/TableReferenceText.h"
#include "ZedarIdev/sheet/Sheet.h"

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;

std::optional<ShownFormula> shownFormula(FormulaEvaluator::Session &session,
                                         const zedaridev::Sheet &sheet, std::int64_t sheetIndex,
                                         CellRef cell) {
    const zedaridev::Table &table = sheet.primaryTable();
    const auto formulaAt = [&](CellRef at) -> const CellValue * {
        const zedaridev::Cell *stored = table.storedCell(at.row, at.column);
        const CellValue *value = stored ? stored->value() : nullptr;
        return value && value->kind() == CellValue::Kind::formula ? value : nullptr;
    };
    const auto ownedBy = [&](CellRef anchor, const CellValue &formula,
                             FormulaOwner owner) -> ShownFormula {
        return {typedEditText(formula, sheet, anchor), owner,
                CellRange(anchor.row, anchor.column, anchor.row, anchor.column), formula};
    };
    // A legacy array fills its recorded range even where its formula cannot be calculated here.
    // A dynamic array covers what its result covers now, which may be less than the file
    // recorded: the session says. Anchors are in row order: none below the cell holds it.
    for (const auto &[anchor, range] : table.arrayFormulas()) {
        if (anchor.row > cell.row)
            break;
        if (!range.contains(cell.row, cell.column))
            continue;
        const CellValue *formula = formulaAt(anchor);
        if (formula && session.context().isLegacyArrayFormula(sheetIndex, anchor, *formula))
            return ShownFormula{"{" + typedEditText(*formula, sheet, anchor) + "}",
                                FormulaOwner::arrayFormula, range, *formula};
        break;
    }
    if (const auto anchor = session.spillOwner(cell.row, cell.column, sheetIndex);
        anchor && *anchor != cell)
        if (const CellValue *formula = formulaAt(*anchor))
            return ownedBy(*anchor, *formula, FormulaOwner::spill);
    if (const CellValue *formula = formulaAt(cell))
        return ownedBy(cell, *formula, FormulaOwner::cell);
    return std::nullopt;
}

} // namespace excelengine
