/*
 * Inserts a block of cells into one sheet by moving existing cells down or right, and carries cell
 * references across the workbook along with them. insertCells first turns away protected sheets
 * and packages with parts it cannot follow, then rewrites defined names, then visits each
 * worksheet. On the edited sheet moveInsertedCells plans where each cell ends before it changes
 * any XML, and rebuilds just the rows that differ. Formula texts go through
 * textAfterCellInsertion, which either refuses the whole operation or returns the moved text.
 * Edits are made on a transaction's working copy, and a refusal is an exception thrown before the
 * commit.
 */
#include "ExcelEngine/document/CellInsertion.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/PartShifting.h"
#include "ExcelEngine/document/ReferenceShift.h"
#include "ExcelEngine/document/StructuralScan.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <unordered_map>

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::FormulaExpr;
using zedaridev::SheetFormat;

namespace {

constexpr std::string_view insertionPartsSentence =
    "Insert entire rows or columns in workbooks containing drawings, tables or coordinate "
    "metadata.";
constexpr std::string_view insertionRangeSentence =
    "Cell insertion with range formulas requires inserting entire rows or columns instead.";
constexpr std::string_view insertionNameSentence = "Cell insertion with named or structured "
                                                   "references requires inserting entire rows or "
                                                   "columns instead.";
constexpr std::string_view insertionLimitSentence = "Inserting cells would exceed Excel's limits.";
constexpr std::string_view insertionAddressSentence = "A cell address is missing.";

// Parts whose coordinates a partial shift cannot follow. The structural scan's own blocked and
// unknown parts are refused with the same sentence.
constexpr std::array<std::string_view, 9> insertionBlockedPrefixes = {
    "xl/drawings/", "xl/charts/",        "xl/tables/", "xl/pivot",      "xl/comments",
    "xl/metadata",  "xl/externalLinks/", "customXml/", "xl/embeddings/"};

// Worksheet elements that hold ranges a partial shift would have to tear.
constexpr std::array<std::string_view, 10> insertionRangeElements = {
    "mergeCells", "conditionalFormatting", "dataValidations", "hyperlinks", "autoFilter",
    "extLst",     "protectedRanges",       "scenarios",       "rowBreaks",  "colBreaks"};

} // namespace

// On the edited sheet, conditional formats and validations are refused beforehand, so the names
// other than "f" matter mainly for other sheets, whose rules may refer to the edited one.
bool isWorksheetFormulaElement(std::string_view name) {
    return name == "f" || name == "formula" || name == "formula1" || name == "formula2";
}

// Depth-first, parent before children. `edit` also runs on the starting piece and on elements that
// merely contain a wanted one, so each `edit` must test the element's name itself.
void editWantedElements(XMLPiece &piece, const std::function<bool(std::string_view)> &wanted,
                        const XMLPiece::Edit &edit) {
    edit(piece);
    for (std::size_t i = 0; i < piece.childCount(); ++i) {
        if (!detail::childHoldsElement(piece, i, wanted))
            continue;
        XMLPiece child = piece.child(i);
        // Kept to compare with after the recursion: a child that comes back with the same identity
        // is not set again, so untouched parts of the tree are left alone.
        const XMLPiece read = child;
        editWantedElements(child, wanted, edit);
        if (!child.identity(read))
            piece.setChild(i, std::move(child));
    }
}

namespace {

// Replaces everything inside the element with one escaped text: a formula A1<B1 is stored with its
// "<" as an entity. A self-closing element is expanded first so that it has room for content.
void writeInsertedFormulaText(XMLPiece &element, const std::string &text) {
    element.expandSelfClosing();
    element.setChildren({XMLPiece::raw(PreservingXML::escapeText(text))});
}

// ---- Cells of the edited sheet ----

struct InsertedCell {
    // Row and column are where the cell ends up, not where it was read; `source` leads back to the
    // old row.
    std::int64_t row = 0;
    std::int64_t column = 0;
    // The whole element, its "r" written as the address it ends at.
    std::string_view text;
    // The row element (by position in `RowPlan::rows`) it is read from.
    std::size_t source = 0;
};

struct PlannedRow {
    // Position among all children of sheetData, which may differ from the position in
    // `RowPlan::rows` when other nodes lie between the rows.
    std::size_t child = 0;
    std::int64_t number = 0;
    // Some cell leaves or arrives, or its "r" is written anew.
    bool changed = false;
};

// The cell texts are views into sheetData or `owned`, so the plan must stay alive, and sheetData
// unedited, until the new rows have been built from it.
struct RowPlan {
    std::vector<PlannedRow> rows;
    std::vector<InsertedCell> cells;
    // Rewritten cell texts, which `InsertedCell::text` may view; a deque keeps them in place.
    std::deque<std::string> owned;
    // The smallest rectangle around all cells at their final addresses; empty when the sheet has
    // no cells.
    std::optional<CellRange> used;
};

// Calls `visit(opening, text)` for each child of the row: read where it lies when the row is
// still written, else from its pieces (whose text `owned` keeps).
template <typename Visit>
void forEachRowChild(const XMLPiece::ChildView &row, std::deque<std::string> &owned,
                     Visit &&visit) {
    const std::optional<std::string_view> content = row.writtenContent();
    if (content && row.forEachWrittenChild([&](const XMLPiece::WrittenChild &child) {
            visit(child.opening, content->substr(child.begin, child.end - child.begin));
            return true;
        }))
        return;
    const XMLPiece piece = row.piece();
    for (const XMLPiece &child : piece.children()) {
        const std::string &text = owned.emplace_back(child.written());
        // The opening passed here is a temporary string that ends with the call, so a visitor may
        // keep views of `text` but not of `opening`.
        visit(text.substr(0, child.opening().size()), std::string_view(text));
    }
}

// Returns the very view it was given when nothing needs rewriting; the caller compares data
// pointers to tell whether the cell was readdressed. `opening` must be the start of `text`, since
// offsets found in one are used to cut the other.
std::string_view cellTextAt(std::string_view opening, std::string_view text, const CellRef &to,
                            bool usual, std::deque<std::string> &owned) {
    // An "r" in the usual form (capitals, no leading zero) that does not move stays as written.
    if (usual)
        return text;
    // Reached when the cell moves or its "r" has an unusual form. A lower-case "b3" that stays in
    // place differs from "B3" and is therefore written anew.
    const std::string address = to.description();
    const std::optional<ByteRange> value = XMLPiece::scanAttributeValue(opening, "r");
    if (value && opening.substr(value->begin, value->end - value->begin) == address)
        return text;
    const XMLPiece::AttributePlace place = XMLPiece::attributePlace(opening, "r");
    if (!place.replaced)
        return text;
    std::string &rewritten = owned.emplace_back();
    // Eight spare characters cover the largest growth of an address, from two characters as in A1
    // to the ten of XFD1048576.
    rewritten.reserve(text.size() + 8);
    rewritten.append(text.substr(0, place.replaced->begin));
    rewritten.append(" r=\"").append(address).append("\"");
    rewritten.append(text.substr(place.replaced->end));
    return rewritten;
}

// Reads every row and cell of `sheetData` and where each cell goes; refuses as
// `moveInsertedCells` says. Changes nothing.
RowPlan planInsertedCells(const XMLPiece &sheetData, const CellInsertion &insertion) {
    RowPlan plan;
    const std::int64_t count = insertion.count();
    sheetData.forEachChildFrom(0, [&](const XMLPiece::ChildView &row) {
        if (detail::localNameOfOpening(row.opening()) != "row")
            return true;
        const std::optional<std::int64_t> number = detail::integerAttribute(row.opening(), "r");
        // Row numbers are never inferred from position: a row with no "r", or one outside 1 to the
        // row limit, ends the operation.
        if (!number || *number < 1 || *number > CellRef::rowLimit)
            throw ExcelError::invalidPackage(std::string(insertionAddressSentence));
        const std::size_t source = plan.rows.size();
        plan.rows.push_back({row.index(), *number, false});
        // Zero lies before every real column, so the first cell of a row never counts as out of
        // order.
        std::int64_t lastColumn = 0;
        forEachRowChild(row, plan.owned, [&](std::string_view opening, std::string_view text) {
            // Other children are not planned; moveInsertedCells collects them again if the row has
            // to be rebuilt.
            if (detail::localNameOfOpening(opening) != "c")
                return;
            std::size_t usualEnd = 0;
            // The quick reading of a usual address is tried first. The general one takes over when
            // it fails, and `usual` remembers which succeeded, because only a usual address may
            // keep its text unchecked.
            std::optional<CellRef> at = detail::usualCellOfOpening(opening, usualEnd);
            const bool usual = at.has_value();
            if (!at)
                at = detail::cellOfCellOpening(opening);
            if (!at)
                throw ExcelError::invalidPackage(std::string(insertionAddressSentence));
            CellRef to = *at;
            if (insertion.shifts(at->row, at->column)) {
                (insertion.down ? to.row : to.column) += count;
                // Applies to every cell element, even one that holds just a style, so such a cell
                // in the last row is enough to refuse a shift down. With a count of 2, a shifted
                // B3 becomes B5.
                if (to.row > CellRef::rowLimit || to.column > CellRef::columnLimit)
                    throw ExcelError::invalidInput(std::string(insertionLimitSentence));
            }
            const std::string_view placed =
                cellTextAt(opening, text, to, usual && to == *at, plan.owned);
            // A cell that leaves its row, is readdressed, or comes out of column order makes
            // the row one to write again.
            if (to.row != *number || placed.data() != text.data() || to.column <= lastColumn)
                plan.rows[source].changed = true;
            lastColumn = to.column;
            plan.cells.push_back({to.row, to.column, placed, source});
            if (!plan.used)
                plan.used = CellRange(to.row, to.column, to.row, to.column);
            plan.used->minRow = std::min(plan.used->minRow, to.row);
            plan.used->maxRow = std::max(plan.used->maxRow, to.row);
            plan.used->minColumn = std::min(plan.used->minColumn, to.column);
            plan.used->maxColumn = std::max(plan.used->maxColumn, to.column);
        });
        return true;
    });
    return plan;
}

// Builds a row from its opening tag, its non-cell children and then its cells by column. The tag's
// attributes are copied as they stand, and `cells` is left sorted.
XMLPiece writtenInsertionRow(std::string_view tag, std::string_view opening,
                             const std::vector<std::string_view> &others,
                             std::vector<const InsertedCell *> &cells) {
    // The sort has to be stable: cells at one column must keep their order for the later to win
    // below. Columns 5, 2, 2 become 2, 2, 5, and the first 2 is then dropped.
    std::stable_sort(cells.begin(), cells.end(), [](const InsertedCell *a, const InsertedCell *b) {
        return a->column < b->column;
    });
    std::string text;
    // An empty row such as <row r="5"/> loses its slash so that it can hold cells; the closing tag
    // is added at the end.
    if (opening.ends_with("/>"))
        text.append(opening.substr(0, opening.size() - 2)).append(">");
    else
        text.append(opening);
    // Measured after the slash is gone, because writtenElement needs the length of the opening as
    // it now stands in `text`.
    const std::size_t openingSize = text.size();
    for (const std::string_view other : others)
        text.append(other);
    for (std::size_t i = 0; i < cells.size(); ++i)
        // Of two cells at one address the later replaces the earlier.
        if (i + 1 == cells.size() || cells[i + 1]->column != cells[i]->column)
            text.append(cells[i]->text);
    const std::string closing = "</" + std::string(tag) + ">";
    text.append(closing);
    std::optional<XMLPiece> row = XMLPiece::writtenElement(tag, text, openingSize, closing.size());
    if (!row)
        throw ExcelError::invalidPackage("The worksheet's rows could not be written again.");
    return std::move(*row);
}

} // namespace

// Made to be called by `transform` for each node. A refusal is put in `error` and the node
// returned unchanged, so the walk goes on and the caller must check `error` before using the
// result.
FormulaExpr checkInsertedCellReferences(const FormulaExpr &node, const CellInsertion &insertion,
                                        const std::optional<std::string> &ownSheet,
                                        std::optional<ExcelError> &error) {
    switch (node.kind()) {
    case FormulaExpr::Kind::ref: {
        // References that lead to a sheet other than the edited one stay as they are, even if
        // their address lies in the shifted area.
        if (!isReferenceOnShiftedSheet(node.sheet(), insertion.editedSheet, ownSheet))
            return node;
        const CellRef &cell = node.cell();
        if (!insertion.shifts(cell.row, cell.column))
            return node;
        CellRef moved = cell;
        (insertion.down ? moved.row : moved.column) += insertion.count();
        if (moved.row > CellRef::rowLimit || moved.column > CellRef::columnLimit) {
            error = ExcelError::invalidInput(std::string(insertionLimitSentence));
            return node;
        }
        // The absolute marks are kept but do not hold the reference in place: with a count of 2
        // going down, a shifted $B$3 becomes $B$5.
        return FormulaExpr::ref(moved, node.sheet(), node.absRow(), node.absCol());
    }
    // A partial shift down moves some cells of a row and not others, so no new row reference would
    // be right. A shift right leaves row numbers alone; the column case below is the mirror image.
    case FormulaExpr::Kind::row:
        if (insertion.down)
            error = ExcelError::unsafeEdit(std::string(insertionRangeSentence));
        return node;
    case FormulaExpr::Kind::column:
        if (!insertion.down)
            error = ExcelError::unsafeEdit(std::string(insertionRangeSentence));
        return node;
    // What a name covers is not looked up here, so a formula that uses one is refused in either
    // direction.
    case FormulaExpr::Kind::name:
        error = ExcelError::unsafeEdit(std::string(insertionNameSentence));
        return node;
    default:
        return node;
    }
}

// Works in two passes over the same parsed formula: the first only looks for ranges that must be
// refused, the second moves the references. Ranges are thus judged by their original corners.
std::string textAfterCellInsertion(std::string_view text, const CellInsertion &insertion,
                                   const std::optional<std::string> &ownSheet) {
    const FormulaExpr parsed = zedaridev::FormulaParser::parse(text, SheetFormat::xlsx);
    std::optional<ExcelError> error;
    // Down, a range is torn when its columns straddle the block's; right, its rows.
    const bool down = insertion.down;
    // For a block B2:D6, inserting down gives the columns axis with the band 2 to 4, and inserting
    // right gives the rows axis with the band 2 to 6.
    const FormulaExpr::Axis axis = down ? FormulaExpr::Axis::columns : FormulaExpr::Axis::rows;
    const std::int64_t bandFirst = down ? insertion.block.minColumn : insertion.block.minRow;
    const std::int64_t bandLast = down ? insertion.block.maxColumn : insertion.block.maxRow;
    (void)parsed.transform([&](const FormulaExpr &node) {
        return refuseCellInsertionWithRangeFormulas(node, insertion.editedSheet, ownSheet, axis,
                                                    bandFirst, bandLast, error);
    });
    if (error)
        throw *error;
    const FormulaExpr moved = parsed.transform([&](const FormulaExpr &node) {
        return checkInsertedCellReferences(node, insertion, ownSheet, error);
    });
    if (error)
        throw *error;
    // An unaffected formula returns its original text, which keeps its spacing and spelling; only
    // a changed one is written out from the tree.
    return moved == parsed ? std::string(text) : moved.storedText(SheetFormat::xlsx);
}

void shiftFormulasForInsertedCells(XMLPiece &element, const CellInsertion &insertion,
                                   const std::string &ownSheet) {
    // The walk also passes in ancestors of formulas, which the name test drops. An element with
    // child elements is skipped because writing the text would replace them.
    if (!isWorksheetFormulaElement(element.localName()) || detail::hasElementChildren(element))
        return;
    const std::string text = element.text();
    if (text.empty())
        return;
    writeInsertedFormulaText(element, textAfterCellInsertion(text, insertion, ownSheet));
}

void shiftDefinedNamesForInsertedCells(XMLPiece &element, const CellInsertion &insertion,
                                       const std::vector<std::string> &sheetNames) {
    if (element.localName() != "definedName")
        return;
    const std::string text = element.text();
    if (text.empty())
        return;
    std::string inserted;
    // A formula that raises a SheetError is handed to refuseUnreadableDefinedName, which has to
    // throw: going on from there would write an empty text over the name.
    try {
        inserted = textAfterCellInsertion(text, insertion, definedNameSheet(element, sheetNames));
    } catch (const zedaridev::SheetError &) {
        refuseUnreadableDefinedName(element);
    }
    writeInsertedFormulaText(element, inserted);
}

// Returns the bounds of all cells after the move, for the sheet's dimension. sheetData is not
// touched until every replaced and added row has been built.
std::optional<CellRange> moveInsertedCells(XMLPiece &sheetData, const CellInsertion &insertion) {
    RowPlan plan = planInsertedCells(sheetData, insertion);

    // The first row element of each number takes the cells that arrive at it.
    std::unordered_map<std::int64_t, std::size_t> firstRow;
    firstRow.reserve(plan.rows.size());
    // try_emplace keeps the first entry, so when two row elements carry the same number the
    // earlier one receives arriving cells.
    for (std::size_t i = 0; i < plan.rows.size(); ++i)
        firstRow.try_emplace(plan.rows[i].number, i);

    // Cells by the row element that holds them afterwards: their own, or for a cell that moves
    // the first element of its new row; cells of rows that are not there yet by row number.
    std::vector<std::vector<const InsertedCell *>> held(plan.rows.size());
    // Ordered by row number, so new rows are made in ascending order, which the insertion at the
    // end depends on. The pointers refer into `plan.cells`, which must not grow from here on.
    std::map<std::int64_t, std::vector<const InsertedCell *>> made;
    for (const InsertedCell &cell : plan.cells) {
        const PlannedRow &from = plan.rows[cell.source];
        // Compared with the cell's own row element rather than looked up in `firstRow`, so a cell
        // that keeps its row stays in its element even when an earlier element has the same
        // number.
        if (cell.row == from.number) {
            held[cell.source].push_back(&cell);
            continue;
        }
        if (const auto found = firstRow.find(cell.row); found != firstRow.end()) {
            // The receiving row may have had no change of its own, and would otherwise be passed
            // over when rows are rebuilt.
            plan.rows[found->second].changed = true;
            held[found->second].push_back(&cell);
        } else {
            made[cell.row].push_back(&cell);
        }
    }

    // Planned rows and children are both in document order, so one walk with `next` pairs them,
    // and it stops after the last changed row.
    std::vector<std::pair<std::size_t, XMLPiece>> replaced;
    std::size_t next = 0;
    sheetData.forEachChildFrom(0, [&](const XMLPiece::ChildView &row) {
        while (next < plan.rows.size() && !plan.rows[next].changed)
            ++next;
        if (next == plan.rows.size())
            return false;
        if (row.index() != plan.rows[next].child)
            return true;
        std::vector<std::string_view> others;
        forEachRowChild(row, plan.owned, [&](std::string_view opening, std::string_view text) {
            if (detail::localNameOfOpening(opening) != "c")
                others.push_back(text);
        });
        // A row whose cells have all left is still written, without cells, so its attributes, such
        // as a height, survive.
        replaced.emplace_back(row.index(), writtenInsertionRow(detail::tagOfOpening(row.opening()),
                                                               row.opening(), others, held[next]));
        ++next;
        return true;
    });

    // A new row goes before the first row element with a larger number, or last.
    const bool ascending = std::is_sorted(
        plan.rows.begin(), plan.rows.end(),
        [](const PlannedRow &a, const PlannedRow &b) { return a.number < b.number; });
    const std::string rowTag = qualifiedTagName("row", sheetData);
    std::vector<XMLPiece> added;
    // Parallel to `added`. Each position counts the children as they are before any new row goes
    // in.
    std::vector<std::size_t> positions;
    for (auto &[rowNumber, cells] : made) {
        // A copy: clang does not let a lambda capture a structured binding.
        const std::int64_t number = rowNumber;
        // Stands when no row has a larger number. With rows 1, 3 and 8, a new row 5 takes the
        // position of row 8. Rows out of order rule out the binary search and are scanned instead.
        std::size_t position = sheetData.childCount();
        const auto larger =
            ascending ? std::upper_bound(
                plan.rows.begin(), plan.rows.end(), number,
                [](std::int64_t value, const PlannedRow &row) { return value < row.number; })
                      : std::find_if(plan.rows.begin(), plan.rows.end(),
                                     [&](const PlannedRow &row) { return row.number > number; });
        if (larger != plan.rows.end())
            position = larger->child;
        const std::string opening = "<" + rowTag + " r=\"" + std::to_string(number) + "\">";
        added.push_back(writtenInsertionRow(rowTag, opening, {}, cells));
        positions.push_back(position);
    }

    // Leaves sheetData exactly as it was when no row needs writing, for instance when the
    // insertion lies beyond all cells.
    if (replaced.empty() && added.empty())
        return plan.used;
    if (!added.empty())
        sheetData.expandSelfClosing();
    // If the single-step form declines, replacements go first, while their indexes still hold.
    // Insertions then run from last to first so that earlier positions stay valid; new rows 5 and
    // 6 sharing one position also end up in ascending order this way.
    if (!sheetData.compactWith(replaced, added, positions)) {
        sheetData.setChildrenAt(replaced);
        for (std::size_t i = added.size(); i-- > 0;)
            sheetData.insertChild(positions[i], std::move(added[i]));
    }
    return plan.used;
}

void ExcelDocument::insertCells(std::int64_t sheetIndex, const CellRange &range, bool down) {
    validateCellTarget(sheetIndex, range.minRow, range.minColumn);
    validateCellTarget(sheetIndex, range.maxRow, range.maxColumn);
    const auto index = static_cast<std::size_t>(sheetIndex);
    // Protection of the edited sheet alone is tested; formulas on other protected sheets are still
    // adjusted.
    if (m_workbook.sheets[index].protection.enabled)
        throw ExcelError::protectedSheet("Unprotect the sheet before inserting cells.");

    PackageEdit transaction(*this);
    ExcelDocument &copy = transaction.working();
    const WorkbookPartPaths paths = copy.locateWorkbookParts();
    const CellInsertion insertion{m_workbook.sheets[index].name, range, down};

    // The one part exempted from the checks below. If there is none, the empty optional equals no
    // part name and every part is checked.
    const std::optional<std::string> metadata = coordinateFreeMetadataPart(copy, paths);
    // The test covers the whole package, so a chart or table belonging to any sheet stops the
    // insertion.
    for (const std::string &name : copy.m_package->partNames())
        if (name != metadata
            && (std::any_of(insertionBlockedPrefixes.begin(), insertionBlockedPrefixes.end(),
                            [&](std::string_view prefix) { return name.starts_with(prefix); })
                || name.ends_with(".vml") || isBlockedStructuralPart(name)
                || !isKnownStructuralPart(name, paths)))
            throw ExcelError::unsafeEdit(std::string(insertionPartsSentence));

    // In workbook order, so that a sheet's index also finds its name, both for defined names and
    // in the loop over worksheets.
    std::vector<std::string> sheetNames;
    for (const zedaridev::Sheet &sheet : m_workbook.sheets)
        sheetNames.push_back(sheet.name);
    PreservingXML workbookTree = copy.parsedPart(paths.workbookPath);
    editWantedElements(
        workbookTree.root, [](std::string_view name) { return name == "definedName"; },
        [&](XMLPiece &element) {
            shiftDefinedNamesForInsertedCells(element, insertion, sheetNames);
        });

    const auto isFormula = [](std::string_view name) { return isWorksheetFormulaElement(name); };
    // Every sheet is visited, because formulas elsewhere may refer to the cells that move.
    for (std::size_t i = 0; i < paths.sheetPaths.size(); ++i) {
        const std::string &path = paths.sheetPaths[i];
        PreservingXML tree = copy.parsedPart(path);
        // The mere presence of a "t" attribute on an "f" element refuses the edit, whatever its
        // value, and on any sheet. It is tested before this sheet's cells move.
        tree.root.forEachStartTag([](std::string_view opening) {
            if (detail::localNameOfOpening(opening) == "f"
                && XMLPiece::scanAttributeValue(opening, "t"))
                throw ExcelError::unsafeEdit("Insert entire rows or columns when the workbook "
                                             "contains shared or array formulas.");
            return true;
        });
        const std::string ownSheet = i < sheetNames.size() ? sheetNames[i] : std::string();
        const bool edited = i == index;
        if (edited) {
            // Looked for on the edited sheet only, and before its cells move, since nothing later
            // adjusts these ranges.
            for (const std::string_view element : insertionRangeElements)
                if (tree.root.firstElementOpening(element))
                    throw ExcelError::unsafeEdit("Insert entire rows or columns when this sheet "
                                                 "contains range metadata.");
            std::optional<CellRange> used;
            const bool found = tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
                used = moveInsertedCells(sheetData, insertion);
            });
            if (!found)
                throw ExcelError::invalidPackage("The worksheet has no sheetData element.");
            if (used)
                tree.root.editFirst("dimension", [&](XMLPiece &dimension) {
                    // Taking in both opposite corners makes the dimension cover the whole used
                    // rectangle. A sheet without cells keeps its dimension as written.
                    widenDimensionRef(dimension, used->minRow, used->minColumn);
                    widenDimensionRef(dimension, used->maxRow, used->maxColumn);
                });
        }
        // Runs after the cells have moved. A reference shifts by the address it names, not by
        // where its formula sits, so formulas in moved and unmoved cells are treated alike.
        editWantedElements(tree.root, isFormula, [&](XMLPiece &element) {
            shiftFormulasForInsertedCells(element, insertion, ownSheet);
        });
        copy.storePart(path, tree);
    }

    copy.storePart(paths.workbookPath, workbookTree);
    // The calculation chain lists formula cells by address, which the move has made stale; Excel
    // builds it again when it is absent.
    copy.removeCalculationChain(paths.workbookPath);
    // Only the XML parts were edited, not the workbook model, so the model has to be reloaded from
    // them.
    transaction.commit(PackageEdit::Model::reloaded);
}

} // namespace excelengine
