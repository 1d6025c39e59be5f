#pragma once

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {
class CellValue;
class Sheet;
} // namespace zedaridev

namespace excelengine {

/// The forms of a structured reference. People type short forms in a table's cells ([@Qty],
/// Sales[@Qty], [@[A]:[B]], [@], and [Qty] without the table's name); files hold only the long
/// form with the table's name (Sales[[#This Row],[Qty]], Sales[Qty]), which every program reads.
/// The model keeps the file's form, so that a formula reads the same after the document is read
/// again from its package; the editor shows the short form.

/// The formula typed at `cell` of `sheet` with its structured references in the file's form:
/// "@" becomes [#This Row], and a reference without a table's name gets the name of the table
/// the cell lies in. A reference in a cell outside every table, one that names a sheet and any
/// text that is no structured reference stay as they are.
zedaridev::FormulaExpr storedTableReferences(const zedaridev::FormulaExpr &formula,
                                             const zedaridev::Sheet &sheet,
                                             zedaridev::CellRef cell);

/// The first reference to the cell's own table, one that names no table ([@Qty], [@], [Qty],
/// [[#This Row],[Qty]], [#Totals]), in a formula typed at `cell` of `sheet`, as typed, when the
/// cell lies outside every table: there it has no table, and no program reads it. None inside a
/// table, and for references that name their table.
std::optional<std::string> unnamedTableReferenceOutsideTables(const zedaridev::FormulaExpr &formula,
                                                              const zedaridev::Sheet &sheet,
                                                              zedaridev::CellRef cell);

/// The text a person edits for `value` at `cell` of `sheet`: `CellValue::editText`, with the
/// structured references of a formula in the forms typed there: without the table's name inside
/// that table, and [#This Row] alone or with columns as "@" ([@Qty], [@[Unit Price]],
/// Sales[@[A]:[B]], [@]).
std::string typedEditText(const zedaridev::CellValue &value, const zedaridev::Sheet &sheet,
                          zedaridev::CellRef cell);

/// A column of a table given a new name; the table by the name formulas use.
struct TableColumnRename {
    std::string table;
    std::string oldName;
    std::string newName;
};

/// The formula with every structured reference to the renamed column written with its new name,
/// as the first or last column of a span too. Names compare ignoring letter case. A reference
/// without a table's name is read as naming `ownTable`, the table the formula belongs to (empty
/// for none). References that change are written in the file's form.
zedaridev::FormulaExpr renamingTableColumn(const zedaridev::FormulaExpr &formula,
                                           const TableColumnRename &rename,
                                           std::string_view ownTable);

} // namespace excelengine
