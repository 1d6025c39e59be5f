/*
 * Turns the structured references in a formula tree from the short typed form to the long stored
 * form and back, and puts new column names into them. Each public function walks the tree with
 * FormulaExpr::transform, and referenceOf picks out and parses the name nodes that matter. A
 * changed reference goes back as a new name node, while any other node is returned as it came, so
 * its text stays exactly as written. Nothing is kept between calls.
 */
#include "ExcelEngine/evaluation/TableReferenceText.h"

#include "ExcelEngine/evaluation/detail/StructuredReference.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"

#include <optional>

namespace excelengine {

using zedaridev::CellRef;
using zedaridev::FormulaExpr;
using zedaridev::StructuredTable;
using Kind = FormulaExpr::Kind;

namespace {

// The table whose range holds the cell, header and totals rows included; none outside them.
const StructuredTable *tableAt(const zedaridev::Sheet &sheet, CellRef cell) {
    // The first match wins, in the same order in which resolveStructuredReference seeks a cell's
    // own table, so that the name written here is the table the formula is evaluated against.
    for (const StructuredTable &table : *sheet.structuredTables)
        if (table.ref.contains(cell.row, cell.column))
            return &table;
    return nullptr;
}

// The structured reference a node writes; none for every other node and for one with a sheet.
std::optional<detail::StructuredReference> referenceOf(const FormulaExpr &node) {
    if (node.kind() != Kind::name || node.sheet()
        || !detail::isStructuredReference(node.textValue()))
        return std::nullopt;
    return detail::StructuredReference::parse(node.textValue());
}

bool sameName(std::string_view a, std::string_view b) {
    return zedaridev::compareCaseInsensitive(a, b) == 0;
}

// [@], [@Qty], [@[Unit Price]] or [@[A]:[B]] for a reference to the current row and columns.
std::string currentRowText(const detail::StructuredReference &reference) {
    if (!reference.firstColumn)
        return "[@]";
    if (*reference.lastColumn != *reference.firstColumn)
        return "[@" + detail::bracketedColumn(*reference.firstColumn) + ":"
               + detail::bracketedColumn(*reference.lastColumn) + "]";
    if (detail::isPlainColumnName(*reference.firstColumn))
        return "[@" + *reference.firstColumn + "]";
    return "[@" + detail::bracketedColumn(*reference.firstColumn) + "]";
}

// The text typed for a reference in a cell of `own` (none outside every table).
std::string typedText(detail::StructuredReference reference, const StructuredTable *own) {
    // Outside every table `own` is null, so the name stays: Sales[[#This Row],[Qty]] becomes
    // [@Qty] inside Sales but Sales[@Qty] elsewhere.
    const bool ownTable = own && sameName(reference.table, own->displayName);
    std::string table = ownTable ? std::string() : reference.table;
    if (reference.thisRow && !reference.all && !reference.data && !reference.headers
        && !reference.totals)
        return table + currentRowText(reference);
    // Sales[], the whole body, keeps its name: "[]" alone reads as nothing in particular.
    if (!reference.firstColumn && !reference.all && !reference.data && !reference.headers
        && !reference.totals)
        return reference.fileText();
    // An empty name makes fileText leave it out: inside Sales, Sales[Qty] is typed as [Qty].
    reference.table = std::move(table);
    return reference.fileText();
}

} // namespace

FormulaExpr storedTableReferences(const FormulaExpr &formula, const zedaridev::Sheet &sheet,
                                  CellRef cell) {
    const StructuredTable *own = nullptr;
    // A null `own` is also a valid answer, so a separate flag records that the search was made; it
    // runs at most once per formula, and only when a reference lacks its table.
    bool looked = false;
    return formula.transform([&](const FormulaExpr &node) {
        std::optional<detail::StructuredReference> reference = referenceOf(node);
        if (!reference)
            return node;
        const std::string_view text = node.textValue();
        // The part from the first bracket on tells the forms apart: Sales[@Qty] leaves [@Qty],
        // which is short, and Sales[[#This Row],[Qty]] leaves [[#This Row],[Qty]], which is not.
        // The text must hold a bracket, as substr throws for a position past the end.
        const bool shortForm = text.substr(text.find('[')).starts_with("[@");
        if (!reference->table.empty() && !shortForm)
            return node;
        if (reference->table.empty()) {
            if (!looked) {
                own = tableAt(sheet, cell);
                looked = true;
            }
            if (!own)
                return node;
            reference->table = own->displayName;
        }
        return FormulaExpr::name(reference->fileText());
    });
}

std::optional<std::string> unnamedTableReferenceOutsideTables(const FormulaExpr &formula,
                                                              const zedaridev::Sheet &sheet,
                                                              CellRef cell) {
    std::optional<std::string> found;
    (void)formula.transform([&](const FormulaExpr &node) {
        // Later nodes are passed over once one is found, so the first in the order of the walk is
        // kept.
        if (found)
            return node;
        const std::optional<detail::StructuredReference> reference = referenceOf(node);
        if (reference && reference->table.empty())
            found = std::string(node.textValue());
        return node;
    });
    // The table is looked up last, so a formula without such a reference costs no search of the
    // sheet.
    if (found && tableAt(sheet, cell))
        return std::nullopt;
    return found;
}

std::string typedEditText(const zedaridev::CellValue &value, const zedaridev::Sheet &sheet,
                          CellRef cell) {
    const FormulaExpr *formula = value.formulaExpression();
    if (!formula || value.kind() != zedaridev::CellValue::Kind::formula)
        return value.editText();
    const StructuredTable *own = tableAt(sheet, cell);
    const FormulaExpr typed = formula->transform([&](const FormulaExpr &node) {
        const std::optional<detail::StructuredReference> reference = referenceOf(node);
        if (!reference || reference->table.empty())
            return node;
        std::string text = typedText(*reference, own);
        // Handing back the same node when the text is equal lets isSameNode below tell an
        // untouched formula, which then keeps the value's own edit text.
        return text == node.textValue() ? node : FormulaExpr::name(std::move(text));
    });
    return typed.isSameNode(*formula) ? value.editText() : typed.editText();
}

FormulaExpr renamingTableColumn(const FormulaExpr &formula, const TableColumnRename &rename,
                                std::string_view ownTable) {
    return formula.transform([&](const FormulaExpr &node) {
        std::optional<detail::StructuredReference> reference = referenceOf(node);
        if (!reference || !reference->firstColumn)
            return node;
        // This view may point into `reference->table`; the loop below changes only the column
        // names, so it stays valid.
        const std::string_view table = reference->table.empty() ? ownTable : reference->table;
        if (table.empty() || !sameName(table, rename.table))
            return node;
        bool renamed = false;
        // A single column is held as both first and last, so both must change: for Sales[Qty],
        // renaming only one would turn it into a span from the new name to Qty.
        for (std::string *column : {&*reference->firstColumn, &*reference->lastColumn})
            if (sameName(*column, rename.oldName)) {
                *column = rename.newName;
                renamed = true;
            }
        return renamed ? FormulaExpr::name(reference->fileText()) : node;
    });
}

} // namespace excelengine
