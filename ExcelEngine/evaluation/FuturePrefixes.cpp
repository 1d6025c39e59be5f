#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/NodeStack.h"
#include "ZedarIdev/formula/FormulaFunctionNames.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <utility>

namespace excelengine {

using zedaridev::CellValue;
using zedaridev::FormulaExpr;
using zedaridev::FormulaOp;
using Kind = FormulaExpr::Kind;

std::span<const FunctionEntry> FormulaEvaluator::supportedFunctions() noexcept {
    return functionEntries();
}

bool FormulaEvaluator::isSupportedFormula(const FormulaExpr &expression, std::int64_t sheet,
                                          const zedaridev::Workbook &workbook) {
    Context context(workbook, zedaridev::AbsoluteTime::now(), zedaridev::TimeZone::utc());
    return context.isSupported(expression, sheet);
}

FormulaExpr FormulaEvaluator::prefixedCall(const FormulaExpr &node) {
    if (node.kind() != Kind::call || node.textValue().find('_') != std::string::npos)
        return node;
    auto stored =
        zedaridev::FormulaFunctionNames::prefixedName(zedaridev::upperCased(node.textValue()));
    if (!stored)
        return node;
    return FormulaExpr::call(std::move(*stored), node.arguments());
}

zedaridev::Workbook
FormulaEvaluator::prefixingFutureFunctions(const zedaridev::Workbook &workbook) {
    zedaridev::Workbook copy = workbook;
    for (std::size_t s = 0; s < copy.sheets.size(); ++s) {
        const zedaridev::Table &table = copy.sheets[s].primaryTable();
        if (table.storedFormulaCount() == 0)
            continue;
        std::vector<std::pair<zedaridev::CellRef, zedaridev::Cell>> rewritten;
        table.forEachStoredCell([&](std::int64_t row, std::int64_t column,
                                    const zedaridev::Cell &cell) {
            const CellValue *value = cell.value();
            const FormulaExpr *expression = value ? value->formulaExpression() : nullptr;
            if (!expression)
                return;
            FormulaExpr prefixed =
                expression->transform([](const FormulaExpr &node) { return prefixedCall(node); });
            if (prefixed.isSameNode(*expression))
                return;
            zedaridev::Cell changed = cell;
            const CellValue *cached = value->cachedValue();
            changed.setValue(CellValue::formula(
                std::move(prefixed), cached ? std::optional<CellValue>(*cached) : std::nullopt));
            rewritten.emplace_back(zedaridev::CellRef(row, column), std::move(changed));
        });
        if (rewritten.empty())
            continue;
        copy.modifySheet(s, [&](zedaridev::Sheet &sheet) {
            for (auto &[at, cell] : rewritten)
                sheet.setCell(std::move(cell), at.row, at.column);
        });
    }
    return copy;
}

} // namespace excelengine
