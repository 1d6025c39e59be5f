#pragma once

#include "ExcelEngine/document/CellContentEdits.h"
#include "ExcelEngine/evaluation/TableReferenceText.h"

#include <string>
#include <vector>

namespace zedaridev {
class Sheet;
} // namespace zedaridev

/// What an edit of a table's header cell does: the text names the table's column, and every
/// formula that names the column follows it.
namespace excelengine {

class PackageEdit;

/// A table's column named anew by an edit of its header cell.
struct HeaderRename {
    /// The sheet the table stands on, by index, and the column's position in the table.
    std::size_t sheet = 0;
    std::size_t column = 0;
    TableColumnRename rename;
};

/// Whether the cell is in the first row of a table with a header row, whose cells name the
/// table's columns.
bool isTableHeaderCell(const zedaridev::Sheet &sheet, zedaridev::CellRef cell);

/// Gives the header cells among `edits` (in cell order, on sheet `sheetIndex`) the names their
/// columns take, as the table names columns (`StructuredTable::uniqueColumnName`): an emptied
/// header becomes "Column" and its position, one that another column has gets a number
/// appended. Returns the columns whose names change, in the order of the edits; a later header
/// of the same table is made unique against the names given before it.
std::vector<HeaderRename> nameEditedHeaders(const zedaridev::Sheet &sheet, std::size_t sheetIndex,
                                            std::vector<CellEditList::value_type> &edits);

/// Writes the renames into the edit's package: each table part's `tableColumn` and every
/// formula of the workbook that names the column (cells, shared formulas, defined names,
/// conditional formats and validations, the tables' calculated-column and totals formulas,
/// other parts' formulas). A formula the parser cannot read is left as written. The model is
/// not changed: the edit must be committed `reloaded`.
void renameTableColumns(PackageEdit &transaction, const std::vector<HeaderRename> &renames);

} // namespace excelengine
