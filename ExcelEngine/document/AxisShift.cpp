// Row and column insertion and deletion on a document read from a package: the checks on the
// model, then one rewrite of every part that can hold a coordinate of the edited sheet, then
// the model read back from the edited package.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/PartShifting.h"
#include "ExcelEngine/document/ReferenceShift.h"
#include "ExcelEngine/document/SharedFormulaExpansion.h"
#include "ExcelEngine/document/StructuralChecks.h"
#include "ExcelEngine/document/StructuralScan.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace excelengine {

using zedaridev::CellRef;
using Axis = zedaridev::FormulaExpr::Axis;

namespace {

constexpr std::string_view axisCountSentence =
    "The row or column count must be positive and within Excel's limits.";
constexpr std::string_view pushedOffSentence =
    "Inserting would push existing cells or dimensions beyond Excel's limits.";

// The only row attributes a row pushed past the last row may carry: it is dropped, and these
// say nothing about its cells.
constexpr std::array<std::string_view, 12> rowAttributesAllowedOffSheet = {"r",
                                                                           "spans",
                                                                           "s",
                                                                           "customFormat",
                                                                           "ht",
                                                                           "hidden",
                                                                           "customHeight",
                                                                           "outlineLevel",
                                                                           "collapsed",
                                                                           "thickTop",
                                                                           "thickBot",
                                                                           "ph"};

std::int64_t shiftedAxisLimit(Axis axis) noexcept {
    return axis == Axis::rows ? CellRef::rowLimit : CellRef::columnLimit;
}

// ---- Locked cells ----

// The smallest position from 1 on that neither ascending list holds; past the last entry of
// both when they leave no gap before it. Each step consumes an entry of a list, so the cost is
// that of the lists, not of the axis.
std::int64_t firstGap(const std::vector<std::int64_t> &first,
                      const std::vector<std::int64_t> &second) {
    std::int64_t position = 1;
    auto a = std::lower_bound(first.begin(), first.end(), position);
    auto b = std::lower_bound(second.begin(), second.end(), position);
    for (;;) {
        while (a != first.end() && *a < position)
            ++a;
        while (b != second.end() && *b < position)
            ++b;
        if ((a != first.end() && *a == position) || (b != second.end() && *b == position))
            ++position;
        else
            return position;
    }
}

bool unlockedStyle(const std::optional<zedaridev::CellStyle> &style) {
    return style && !style->protection.locked;
}

// A deletion that takes an array formula's anchor but not its whole range: the formula would go
// and the rest of its cells keep the old results as constants.
void refuseArrayAnchorDeletion(const zedaridev::Table &table, Axis axis, std::int64_t first,
                               std::int64_t last, std::string_view sheetName) {
    const bool rows = axis == Axis::rows;
    for (const auto &[anchor, range] : table.arrayFormulas()) {
        const std::int64_t at = rows ? anchor.row : anchor.column;
        const std::int64_t low = rows ? range.minRow : range.minColumn;
        const std::int64_t high = rows ? range.maxRow : range.maxColumn;
        if (at >= first && at <= last && (low < first || high > last))
            throw ExcelError::unsafeEdit(multiCellFormulaSentence(sheetName, range.description()));
    }
}

// The locked-cell rule of a deletion on a protected sheet: the first locked cell of the band
// stops the edit. Stored cells are visited first, in row-major order, then the band's rows or
// columns position by position. A cell that is not stored takes its row's style, else its
// column's, else counts as locked; so each row (or column) of the band is decided by the first
// position its stored cells and its unlocked columns (or rows) leave free.
void refuseLockedCellInBand(const zedaridev::Sheet &sheet, Axis axis, std::int64_t first,
                            std::int64_t last) {
    const std::map<CellRef, zedaridev::Cell> cells = sheet.cells();
    std::map<std::int64_t, std::vector<std::int64_t>> storedAcross;
    for (const auto &[ref, cell] : cells) {
        const std::int64_t position = axis == Axis::rows ? ref.row : ref.column;
        if (position < first || position > last)
            continue;
        if (cell.style().protection.locked)
            throw lockedCellError(ref.row, ref.column);
        storedAcross[position].push_back(axis == Axis::rows ? ref.column : ref.row);
    }
    for (auto &[position, across] : storedAcross)
        std::sort(across.begin(), across.end());
    const auto storedAt = [&](std::int64_t position) -> const std::vector<std::int64_t> & {
        static const std::vector<std::int64_t> none;
        const auto found = storedAcross.find(position);
        return found == storedAcross.end() ? none : found->second;
    };
    const auto &rows = sheet.rowDimensions();
    const auto &columns = sheet.columnDimensions();

    if (axis == Axis::rows) {
        std::vector<std::int64_t> unlockedColumns;
        for (const auto &[column, dimension] : columns)
            if (unlockedStyle(dimension.style))
                unlockedColumns.push_back(column);
        for (std::int64_t row = first; row <= last; ++row) {
            const auto dimension = rows.find(row);
            const bool styled = dimension != rows.end() && dimension->second.style;
            if (styled && !dimension->second.style->protection.locked)
                continue;
            // A locked row style decides every free column; without one, the columns do.
            const std::int64_t column =
                firstGap(storedAt(row), styled ? std::vector<std::int64_t>{} : unlockedColumns);
            if (column <= CellRef::columnLimit)
                throw lockedCellError(row, column);
        }
        return;
    }
    std::vector<std::int64_t> unlockedRows;
    for (const auto &[row, dimension] : rows)
        if (unlockedStyle(dimension.style))
            unlockedRows.push_back(row);
    for (std::int64_t column = first; column <= last; ++column) {
        const std::vector<std::int64_t> &stored = storedAt(column);
        const auto dimension = columns.find(column);
        if (dimension != columns.end() && unlockedStyle(dimension->second.style)) {
            for (const auto &[row, rowDimension] : rows)
                if (rowDimension.style && rowDimension.style->protection.locked
                    && !std::binary_search(stored.begin(), stored.end(), row))
                    throw lockedCellError(row, column);
            continue;
        }
        const std::int64_t row = firstGap(stored, unlockedRows);
        if (row <= CellRef::rowLimit)
            throw lockedCellError(row, column);
    }
}

// ---- Tables ----

// The table columns an edit writes, by table part path, and the header cells of new columns.
struct TablePlan {
    std::map<std::string, std::vector<XMLPiece>> replacementTableColumns;
    std::vector<ExcelDocument::CellEntry> newColumnHeaders;
};

// A table has a header row unless its headerRowCount reads as an integer below 1.
bool hasHeaderRow(const XMLPiece &table) {
    const std::optional<std::int64_t> count =
        detail::integerAttribute(table.opening(), "headerRowCount");
    return !count || *count >= 1;
}

// New columns for an insertion strictly inside the table: ids above the largest, names
// "ColumnN" that no column has yet (compared ignoring case).
void planInsertedTableColumns(const XMLPiece &table, const XMLPiece &tableColumns,
                              std::vector<XMLPiece> columns, const zedaridev::CellRange &ref,
                              const AxisShift &shift, const std::string &partPath,
                              TablePlan &plan) {
    std::int64_t baseID = 0;
    for (const XMLPiece &column : columns)
        if (const std::optional<std::int64_t> id = detail::integerAttribute(column.opening(), "id"))
            baseID = std::max(baseID, *id);
    if (baseID >= std::int64_t{4'294'967'295} - shift.count)
        throw ExcelError::unsafeEdit("The formatted table column IDs exceed the supported limit.");
    const std::vector<std::string> names = lowercasedNameAttributes(columns);
    std::set<std::string> taken(names.begin(), names.end());
    const std::string tag =
        qualifiedTagName("tableColumn", columns.empty() ? tableColumns : columns.front());
    const bool header = hasHeaderRow(table);
    std::vector<XMLPiece> added;
    std::int64_t suffix = 1;
    for (std::int64_t k = 0; k < shift.count; ++k) {
        while (taken.contains("column" + std::to_string(suffix)))
            ++suffix;
        const std::string name = "Column" + std::to_string(suffix);
        taken.insert("column" + std::to_string(suffix));
        added.emplace_back(tag,
                           std::map<std::string, std::string>{
                               {"id", std::to_string(baseID + 1 + k)}, {"name", name}},
                           std::vector<XMLPiece>{});
        if (header)
            plan.newColumnHeaders.emplace_back(CellRef(ref.minRow, shift.index + k), name);
    }
    const auto at = columns.begin() + (shift.index - ref.minColumn);
    columns.insert(at, std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    plan.replacementTableColumns[partPath] = std::move(columns);
}

// Checks one table of the edited sheet against the edit and plans its column list.
void planTable(const ExcelDocument &document, const std::string &partPath, AxisShift &shift,
               TablePlan &plan) {
    const PreservingXML tree = detail::DocumentInternals::parsedPart(document, partPath);
    const std::optional<XMLPiece> table = tree.root.firstElement("table");
    const std::optional<std::string> refText = table ? table->attribute("ref") : std::nullopt;
    const std::optional<zedaridev::CellRange> ref =
        refText ? zedaridev::CellRange::parse(*refText) : std::nullopt;
    const std::optional<std::string> name = table ? table->attribute("name") : std::nullopt;
    const std::optional<XMLPiece> tableColumns =
        table ? table->firstElement("tableColumns") : std::nullopt;
    if (!ref || !name || !tableColumns)
        throw ExcelError::unsafeEdit("The formatted table in " + partPath
                                     + " has incomplete column metadata.");
    std::vector<XMLPiece> columns = tableColumnPieces(tableColumns->children());
    if (ref->maxColumn - ref->minColumn + 1 != static_cast<std::int64_t>(columns.size()))
        throw ExcelError::unsafeEdit("The formatted table " + *name + " has inconsistent columns.");

    const std::int64_t n = shift.count < 0 ? -shift.count : shift.count;
    const std::int64_t bandLast = shift.index + n - 1;
    if (shift.count < 0 && shift.axis == Axis::rows && ref->minRow >= shift.index
        && ref->minRow <= bandLast && hasHeaderRow(*table))
        throw ExcelError::unsafeEdit("Deleting the header row of the formatted table " + *name
                                     + " would break its column names. Delete data rows instead.");
    if (shift.axis != Axis::columns)
        return;
    if (shift.count < 0) {
        std::vector<XMLPiece> kept;
        std::vector<XMLPiece> deleted;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const std::int64_t column = ref->minColumn + static_cast<std::int64_t>(k);
            (column >= shift.index && column <= bandLast ? deleted : kept).push_back(columns[k]);
        }
        if (deleted.empty())
            return;
        if (kept.empty())
            throw ExcelError::unsafeEdit(
                "Deleting the entire formatted table " + *name
                + " requires removing its relationships. Delete its data or convert it to a "
                  "range in Excel first.");
        const std::vector<std::string> names = lowercasedNameAttributes(deleted);
        shift.deletedColumns[zedaridev::lowerCased(*name)].insert(names.begin(), names.end());
        plan.replacementTableColumns[partPath] = std::move(kept);
        return;
    }
    if (ref->minColumn < shift.index && shift.index <= ref->maxColumn)
        planInsertedTableColumns(*table, *tableColumns, std::move(columns), *ref, shift, partPath,
                                 plan);
}

// ---- The edited sheet's rows ----

bool allowedOffSheet(std::string_view attribute) {
    return std::find(rowAttributesAllowedOffSheet.begin(), rowAttributesAllowedOffSheet.end(),
                     attribute)
           != rowAttributesAllowedOffSheet.end();
}

// An insertion drops the rows and cells it pushes past the last row or column; only those
// holding nothing but formatting may go.
void refuseRowsPushedOffSheet(const XMLPiece &sheetData, Axis axis, std::int64_t index,
                              std::int64_t count) {
    const std::int64_t threshold = shiftedAxisLimit(axis) - count;
    const auto pushedOff = [&](std::string_view opening) {
        const std::optional<CellRef> cell = detail::cellOfCellOpening(opening);
        if (!cell)
            return false;
        const std::int64_t position = axis == Axis::rows ? cell->row : cell->column;
        return position >= index && position > threshold;
    };
    sheetData.forEachChildFrom(0, [&](const XMLPiece::ChildView &view) {
        if (detail::localNameOfOpening(view.opening()) != "row")
            return true;
        std::optional<XMLPiece> row;
        if (axis == Axis::rows
            && detail::integerAttribute(view.opening(), "r").value_or(0) > threshold) {
            row = view.piece();
            bool allowed = true;
            row->scanAttributes([&](std::string_view name, ByteRange, ByteRange) {
                allowed = allowedOffSheet(name);
                return !allowed;
            });
            if (!allowed || !rowChildrenAreShiftableCells(row->children()))
                throw ExcelError::invalidInput(std::string(pushedOffSentence));
        }
        bool holdsPushedCell = false;
        view.forEachChildStartTag([&](std::string_view opening) {
            holdsPushedCell = pushedOff(opening);
            return !holdsPushedCell;
        });
        if (!holdsPushedCell)
            return true;
        if (!row)
            row = view.piece();
        for (const XMLPiece &cell : row->children())
            if (pushedOff(cell.opening()) && !isEmptyCellElement(cell))
                throw ExcelError::invalidInput(std::string(pushedOffSentence));
        return true;
    });
}

// The shared formula groups of the part, by "si" in order, that the edit must turn into
// ordinary formulas: those with a member that moves or whose text changes.
void expandShiftedSharedFormulas(XMLPiece &root, const ExcelDocument &document,
                                 std::int64_t sheetPosition, bool editedSheet,
                                 const AxisShift &shift) {
    const SharedFormulaGroups groups = expandSharedFormulas(root, std::nullopt);
    if (groups.empty())
        return;
    const std::map<std::string, const std::map<CellRef, std::string> *> ordered = [&] {
        std::map<std::string, const std::map<CellRef, std::string> *> byIndex;
        for (const auto &[index, members] : groups)
            byIndex.emplace(index, &members);
        return byIndex;
    }();
    std::map<CellRef, std::string> expanded;
    for (const auto &[index, members] : ordered) {
        const bool needed = std::any_of(members->begin(), members->end(), [&](const auto &member) {
            const FormulaShiftSite site{member.first.row, member.first.column, editedSheet,
                                        sheetPosition};
            return formulaNeedsShift(site, member.second, shift.axis, shift.count, shift.index,
                                     shift.deletedColumns, shift.editedSheet, document);
        });
        if (needed)
            expanded.insert(members->begin(), members->end());
    }
    if (!expanded.empty())
        editAllExpandSharedFormulas(root, expanded);
}

} // namespace

void ExcelDocument::insertRows(std::int64_t sheetIndex, std::int64_t row, std::int64_t count) {
    if (count <= 0)
        throw ExcelError::invalidInput("The row count must be positive.");
    shiftAxis(sheetIndex, Axis::rows, row, count);
}

void ExcelDocument::deleteRows(std::int64_t sheetIndex, std::int64_t row, std::int64_t count) {
    if (count <= 0)
        throw ExcelError::invalidInput("The row count must be positive.");
    shiftAxis(sheetIndex, Axis::rows, row, -count);
}

void ExcelDocument::insertColumns(std::int64_t sheetIndex, std::int64_t column,
                                  std::int64_t count) {
    if (count <= 0)
        throw ExcelError::invalidInput("The column count must be positive.");
    shiftAxis(sheetIndex, Axis::columns, column, count);
}

void ExcelDocument::deleteColumns(std::int64_t sheetIndex, std::int64_t column,
                                  std::int64_t count) {
    if (count <= 0)
        throw ExcelError::invalidInput("The column count must be positive.");
    shiftAxis(sheetIndex, Axis::columns, column, -count);
}

void ExcelDocument::shiftAxis(std::int64_t sheetIndex, Axis axis, std::int64_t index,
                              std::int64_t count) {
    // Checks on the model: nothing is copied or parsed before they pass.
    const std::int64_t limit = shiftedAxisLimit(axis);
    if (count == 0 || count == INT64_MIN)
        throw ExcelError::invalidInput(std::string(axisCountSentence));
    const std::int64_t n = count < 0 ? -count : count;
    if (n > limit)
        throw ExcelError::invalidInput(std::string(axisCountSentence));
    validateCellTarget(sheetIndex, axis == Axis::rows ? index : 1, axis == Axis::rows ? 1 : index);
    if (index + n - 1 > limit)
        throw ExcelError::invalidInput(
            "The operation would extend beyond Excel's row or column limits.");
    const zedaridev::Sheet &sheet = m_workbook.sheets[static_cast<std::size_t>(sheetIndex)];
    if (const zedaridev::SheetProtection &protection = sheet.protection; protection.enabled) {
        const bool allowed = axis == Axis::rows ? (count > 0 ? protection.allowsInsertingRows
                                                             : protection.allowsDeletingRows)
                                                : (count > 0 ? protection.allowsInsertingColumns
                                                             : protection.allowsDeletingColumns);
        if (!allowed)
            throw ExcelError::protectedSheet(
                "The protected sheet does not permit this row or column operation.");
        if (count < 0)
            refuseLockedCellInBand(sheet, axis, index, index + n - 1);
    }

    // Everything from here on happens on a copy, which replaces this document at the end.
    PackageEdit transaction(*this);
    ExcelDocument &copy = transaction.working();
    const WorkbookPartPaths paths = copy.locateWorkbookParts();
    const std::string sheetPath = paths.sheetPath(static_cast<std::size_t>(sheetIndex));
    const std::vector<std::string> sheetNames = m_workbook.sheetNames();
    AxisShift shift{axis, index, count, sheetNames.at(static_cast<std::size_t>(sheetIndex)), {}};
    const std::vector<std::string> partNames = copy.package()->partNames();
    copy.scanPackageForStructuralEdit(paths, false);
    if (count < 0)
        refuseArrayAnchorDeletion(sheet.primaryTable(), axis, index, index + n - 1,
                                  shift.editedSheet);
    refuseUnnumberedRowsOrCells(copy.parsedPart(sheetPath).root, sheetPath, false,
                                shift.editedSheet);

    std::set<std::string> relatedPartPaths;
    std::vector<std::string> tablePaths;
    const std::string relsPath = relsPartPath(sheetPath);
    if (std::find(partNames.begin(), partNames.end(), relsPath) != partNames.end()) {
        const std::vector<XMLPiece> relationships =
            elementsNamed(copy.parsedPart(relsPath).root, "Relationship");
        for (const XMLPiece &relationship : relationships) {
            const std::optional<std::string> target = relationship.attribute("Target");
            if (!target)
                continue;
            const std::string resolved = resolvePartPath(*target, sheetPath);
            if (isInternalRelationship(relationship))
                relatedPartPaths.insert(resolved);
            const std::optional<std::string> type = relationship.attribute("Type");
            if (type && type->ends_with("/table"))
                tablePaths.push_back(resolved);
        }
    }
    TablePlan tables;
    for (const std::string &path : tablePaths)
        planTable(copy, path, shift, tables);

    // Every rewritten tree is held until all passes ran, so a refusal of a later part leaves
    // the copy's package as it came.
    std::vector<std::pair<std::string, PreservingXML>> rewritten;
    for (std::size_t i = 0; i < paths.sheetPaths.size(); ++i) {
        const std::string &path = paths.sheetPaths[i];
        const auto position = static_cast<std::int64_t>(i);
        const bool edited = position == sheetIndex;
        PreservingXML tree = copy.parsedPart(path);
        expandShiftedSharedFormulas(tree.root, copy, position, edited, shift);
        if (edited) {
            tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
                if (count > 0)
                    refuseRowsPushedOffSheet(sheetData, axis, index, count);
                shiftSheetDataRows(sheetData, axis, count, index);
            });
            if (axis == Axis::columns)
                tree.root.editFirst(
                    "cols", [&](XMLPiece &cols) { shiftColumnDefinitions(cols, count, index); });
        }
        const std::string &name = i < sheetNames.size() ? sheetNames[i] : std::string();
        const ChangedFormulaCells changed =
            collectChangedFormulaCells(tree.root, copy.workbook(), position, shift, name);
        shiftWorksheetPart(tree.root, {name, edited, &changed}, shift);
        rewritten.emplace_back(path, std::move(tree));
    }

    PreservingXML workbookTree = copy.parsedPart(paths.workbookPath);
    shiftDefinedNames(workbookTree.root, sheetNames, shift);
    rewritten.emplace_back(paths.workbookPath, std::move(workbookTree));

    // A package may name an entry twice; its part is shifted once.
    std::set<std::string> shiftedRelatedParts;
    for (const std::string &name : partNames) {
        if (!name.ends_with(".xml")
            || (name.find("/charts/") == std::string::npos && !relatedPartPaths.contains(name))
            || !shiftedRelatedParts.insert(name).second)
            continue;
        PreservingXML tree = copy.parsedPart(name);
        refuseUnsupportedPartExtension(tree.root, name, false,
                                       [&] { return sheetHoldingPart(copy, paths, name); });
        if (const auto planned = tables.replacementTableColumns.find(name);
            planned != tables.replacementTableColumns.end())
            tree.root.editFirst("tableColumns", [&](XMLPiece &tableColumns) {
                shiftTableColumns(tableColumns, planned->second);
            });
        shiftRelatedPart(tree.root, name, relatedPartPaths, shift);
        rewritten.emplace_back(name, std::move(tree));
    }

    for (const auto &[path, tree] : rewritten)
        copy.storePart(path, tree);
    copy.removeCalculationChain(paths.workbookPath);
    // The headers a column insertion creates are cell edits of the shifted sheet: they need
    // the model read back from the shifted package, and then patch it themselves.
    const bool writesHeaders = !tables.newColumnHeaders.empty();
    if (writesHeaders) {
        copy.reloadModelFromPackage();
        copy.editCells(sheetIndex, tables.newColumnHeaders);
    }
    constexpr std::string_view macroNote =
        "VBA code is preserved unchanged; hard-coded addresses in macros are not rewritten.";
    if (hasVBAProjectPart(partNames)
        && std::find(copy.m_diagnostics.begin(), copy.m_diagnostics.end(), macroNote)
               == copy.m_diagnostics.end()) {
        copy.m_diagnostics.emplace_back(macroNote);
        // Put the formula note back last, where every refresh keeps it.
        copy.refreshFormulaDiagnostics();
    }
    transaction.commit(writesHeaders ? PackageEdit::Model::patched : PackageEdit::Model::reloaded);
}

} // namespace excelengine
