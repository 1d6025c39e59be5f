/*
 * Keeps table column names, and the formulas that use them, in step with edits of header cells.
 * The work has two stages joined by a list of renames: nameEditedHeaders settles the final names
 * against the model and corrects the edited values, then renameTableColumns applies the list to
 * the package. The second stage writes the table parts first and then goes through the formulas of
 * the XML parts. The list must keep its order, since a later rename may reuse a name that an
 * earlier one gave up.
 */
#include "ExcelEngine/document/TableHeaderEdit.h"

#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/SheetReferenceRewrite.h"
#include "ExcelEngine/evaluation/detail/StructuredReference.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <map>

namespace excelengine {

using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::StructuredTable;

namespace {

// The table whose header row holds the cell, and the cell's position among its columns.
std::optional<std::pair<std::size_t, std::size_t>> headerAt(const zedaridev::Sheet &sheet,
                                                            CellRef cell) {
    const std::vector<StructuredTable> &tables = *sheet.structuredTables;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const StructuredTable &table = tables[t];
        // A table without a header row has data in its first row, so a cell there names no column.
        if (table.headerRowCount < 1 || cell.row != table.ref.minRow
            || !table.ref.contains(cell.row, cell.column))
            continue;
        // Positions count from 0 at the table's left edge: in a table starting at column 3, a cell
        // in column 5 has position 2.
        const auto position = static_cast<std::size_t>(cell.column - table.ref.minColumn);
        // The range may be wider than the list of columns; a cell past the list is no header of
        // this table.
        if (position < table.columns.size())
            return std::pair(t, position);
    }
    return std::nullopt;
}

// The display name of the table whose range holds the cell; empty outside every table.
std::string tableNameAt(const zedaridev::Sheet &sheet, CellRef cell) {
    // Unlike headerAt, this accepts a cell in any row of the table, because formulas in data rows
    // can refer to their own table too.
    for (const StructuredTable &table : *sheet.structuredTables)
        if (table.ref.contains(cell.row, cell.column))
            return table.displayName;
    return {};
}

// The table part of each renamed table: the part it was read from, or else the one whose table
// has its name.
std::map<std::string, std::string> tableParts(PackageEdit &transaction,
                                              const std::vector<HeaderRename> &renames) {
    std::map<std::string, std::string> parts;
    const zedaridev::Workbook &model = transaction.model();
    bool allFound = true;
    for (const HeaderRename &renamed : renames)
        for (const StructuredTable &table : *model.sheets[renamed.sheet].structuredTables)
            if (table.displayName == renamed.rename.table) {
                // Several renames may concern one table; emplace keeps a single entry for its
                // part.
                if (table.partPath)
                    parts.emplace(*table.partPath, table.displayName);
                allFound = allFound && table.partPath;
            }
    // One renamed table without a recorded part is enough to start the search below, which keeps
    // the parts already found and skips them.
    if (allFound)
        return parts;
    for (const std::string &name : transaction.package().partNames()) {
        if (name.find("/tables/") == std::string::npos || !name.ends_with(".xml")
            || parts.contains(name))
            continue;
        const std::optional<XMLPiece> table =
            transaction.parsedPart(name).root.firstElement("table");
        const std::optional<std::string> displayName =
            table ? table->attribute("displayName") : std::nullopt;
        // A part without a `table` element or a "displayName" matches nothing and is left out.
        for (const HeaderRename &renamed : renames)
            if (displayName && *displayName == renamed.rename.table)
                parts.emplace(name, *displayName);
    }
    return parts;
}

// Names the column at `position` of the table part's `tableColumns`.
void renameColumnElement(XMLPiece &root, std::size_t position, const std::string &name) {
    root.editFirst("tableColumns", [&](XMLPiece &columns) {
        // Counts only `tableColumn` children, so text or other elements between them do not shift
        // the position. With position 2 the third `tableColumn` is renamed; with fewer columns
        // nothing changes.
        std::size_t seen = 0;
        for (std::size_t i = 0; i < columns.childCount(); ++i) {
            XMLPiece child = columns.child(i);
            if (child.localName() != "tableColumn")
                continue;
            if (seen++ == position) {
                child.setAttribute("name", name);
                // The child was taken out as a separate piece, so the new name reaches the tree
                // only when it is put back.
                columns.setChild(i, std::move(child));
                return;
            }
        }
    });
}

// Whether the text may name one of the renamed columns, written plain or with its escapes.
bool mayNameColumn(std::string_view text, const std::vector<HeaderRename> &renames) {
    // A cheap test on the text that spares parsing most formulas. It may say yes too often, as for
    // "Cost" inside "Costs", which only costs a parse; a wrong no would leave a formula with the
    // old name.
    const std::string folded = zedaridev::caseFolded(text);
    for (const HeaderRename &renamed : renames) {
        const std::string bracketed = detail::bracketedColumn(renamed.rename.oldName);
        // Drops the surrounding brackets and keeps the escapes inside; the view points into
        // `bracketed`, which must outlive it.
        const std::string_view escaped =
            std::string_view(bracketed).substr(1, bracketed.size() - 2);
        if (folded.find(zedaridev::caseFolded(renamed.rename.oldName)) != std::string::npos
            || folded.find(zedaridev::caseFolded(escaped)) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

bool isTableHeaderCell(const zedaridev::Sheet &sheet, CellRef cell) {
    return headerAt(sheet, cell).has_value();
}

std::vector<HeaderRename> nameEditedHeaders(const zedaridev::Sheet &sheet, std::size_t sheetIndex,
                                            std::vector<CellEditList::value_type> &edits) {
    std::vector<HeaderRename> renames;
    // The tables as the edits so far have named their columns.
    std::vector<StructuredTable> tables;
    for (auto &[cell, value] : edits) {
        const auto header = headerAt(sheet, cell);
        if (!header)
            continue;
        // Copied at the first header cell only, so edits that touch no header copy nothing. The
        // copy takes each new name, while the sheet itself stays unchanged.
        if (tables.empty())
            tables = *sheet.structuredTables;
        StructuredTable &table = tables[header->first];
        const std::size_t position = header->second;
        // A cleared cell, or a value without plain text, counts as empty text, for which the table
        // picks a name.
        const std::string typed = value && value->plainText() ? *value->plainText() : std::string();
        std::string name = table.uniqueColumnName(typed, position);
        // The value is replaced only when the name differs from what was typed, so that the cell
        // shows exactly the column's name. This must precede the test below, since a corrected
        // value is needed even when the column keeps its name.
        if (name != typed)
            value = CellValue::text(name);
        std::string &current = table.columns[position].name;
        if (name == current)
            continue;
        // Records the old name before `current` is overwritten. If the same header is edited
        // twice, the second rename starts from the name the first one gave.
        renames.push_back({sheetIndex, position, {table.displayName, current, name}});
        current = std::move(name);
    }
    return renames;
}

void renameTableColumns(PackageEdit &transaction, const std::vector<HeaderRename> &renames) {
    if (renames.empty())
        return;
    const std::map<std::string, std::string> parts = tableParts(transaction, renames);
    for (const auto &[path, table] : parts) {
        PreservingXML tree = transaction.parsedPart(path);
        for (const HeaderRename &renamed : renames)
            if (renamed.rename.table == table)
                renameColumnElement(tree.root, renamed.column, renamed.rename.newName);
        // The formula pass below parses this part again and may store it again, so the new column
        // names have to be in place before it.
        transaction.storePart(path, tree);
    }

    const zedaridev::Workbook &model = transaction.model();
    const WorkbookPartPaths paths = transaction.locateWorkbookParts();
    std::map<std::string, const zedaridev::Sheet *> sheetOfPart;
    // Sheet paths and model sheets are paired by index, stopping at the shorter list.
    for (std::size_t i = 0; i < paths.sheetPaths.size() && i < model.sheets.size(); ++i)
        sheetOfPart.emplace(paths.sheetPaths[i], &model.sheets[i]);
    for (const std::string &name : transaction.package().partNames()) {
        if (!name.ends_with(".xml"))
            continue;
        // A reference without a table's name belongs to the table its cell lies in, or to the
        // table whose part holds it.
        const auto sheet = sheetOfPart.find(name);
        const auto table = parts.find(name);
        const auto ownTable = [&](std::optional<CellRef> at) {
            // In a table part the part decides, whatever the address. In a worksheet the cell
            // decides, by table ranges that a rename does not alter. A formula without an address
            // there, or in another kind of part, gets an empty name.
            if (table != parts.end())
                return table->second;
            return sheet != sheetOfPart.end() && at ? tableNameAt(*sheet->second, *at)
                                                    : std::string();
        };
        FormulaRewrite rewrite;
        rewrite.rewritten = [&](const zedaridev::FormulaExpr &formula, std::optional<CellRef> at) {
            const std::string own = ownTable(at);
            zedaridev::FormulaExpr result = formula;
            // Each rename works on the result of the one before. With A renamed to C and then B to
            // A, a reference to B ends as A; in the reverse order it would become A and then C,
            // the wrong column.
            for (const HeaderRename &renamed : renames)
                result = renamingTableColumn(result, renamed.rename, own);
            return result;
        };
        rewrite.mayConcern = [&](std::string_view text) { return mayNameColumn(text, renames); };
        rewrite.refusesUnreadable = false;
        PreservingXML tree = transaction.parsedPart(name);
        // Only a part in which the rewrite reports a change is stored; the others are not written
        // back.
        if (editAllFormulas(tree.root, rewrite, {name, std::nullopt}))
            transaction.storePart(name, tree);
    }
}

} // namespace excelengine
