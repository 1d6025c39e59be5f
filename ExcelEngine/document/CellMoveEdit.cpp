/*
 * Moves a block of cells, or whole rows or columns, through the package parts of a workbook.
 * `moveCells` checks the request against the model, then works on a copy: it refuses what the move
 * cannot carry, edits the parsed worksheet trees, and stores them with the drawings, workbook,
 * charts and tables that depend on cell addresses. The order matters, since cells must be taken
 * out before their landing area is cleared and put back after the other formulas are rewritten.
 * `moveRowsOrColumns` is built from an insertion, a `moveCells` and a deletion inside one outer
 * transaction, so the model is reloaded once at its end.
 */
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/CellMove.h"
#include "ExcelEngine/document/CellMoveElements.h"
#include "ExcelEngine/document/CellMoveLists.h"
#include "ExcelEngine/document/CellMoveRanges.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/ReferenceShift.h"
#include "ExcelEngine/document/StructuralScan.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace excelengine {

using zedaridev::CellRange;

namespace {

bool rangesOverlap(const CellRange &a, const CellRange &b) {
    return !a.isDisjoint(b);
}

// A decoded range attribute read as a range, every "$" dropped.
std::optional<CellRange> storedRange(std::string_view text) {
    // The "$" signs are dropped so that $A$1:$B$5 and A1:B5 give the same range; text that does
    // not parse gives none, which the callers treat as nothing to check.
    std::string plain(text);
    plain.erase(std::remove(plain.begin(), plain.end(), '$'), plain.end());
    return CellRange::parse(plain);
}

// The namespace prefix of the sheet's first sheetData ("x" for x:sheetData); empty when it has
// none or the sheet has no sheetData.
std::string sheetDataPrefix(const XMLPiece &root) {
    const std::optional<std::string_view> opening = root.firstElementOpening("sheetData");
    if (!opening)
        return {};
    const std::string_view tag = detail::tagOfOpening(*opening);
    // For x:sheetData the colon stands at index 1, which gives "x". `moveCells` compares this
    // prefix between the two sheets.
    const std::size_t colon = tag.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(tag.substr(0, colon));
}

// A formatted table of a sheet's relationships that the move reaches: on the source sheet one
// over the block, on the target sheet one over the target area.
void refuseTableInTheWay(const XMLPiece &root, const CellMove &move, bool onSource, bool onTarget) {
    const std::optional<XMLPiece> table = root.firstElement("table");
    if (!table)
        return;
    const std::optional<std::string> ref = table->attribute("ref");
    const std::optional<CellRange> range = ref ? storedRange(*ref) : std::nullopt;
    if (!range)
        return;
    // One shared cell is enough to refuse. On a move within one sheet both flags are set, so the
    // same table is held against the block and against the landing area.
    if (!(onSource && rangesOverlap(*range, move.source))
        && !(onTarget && rangesOverlap(*range, move.target())))
        return;
    std::optional<std::string> name = table->attribute("displayName");
    if (!name)
        name = table->attribute("name");
    // The message names the table by its display name, else its name, else the address of its
    // range.
    throw ExcelError::unsafeEdit("Moving cells in or onto the formatted table "
                                 + name.value_or(range->description()) + " is not supported.");
}

// Reads the relationships of one of the two sheets: refuses what the move cannot carry and
// gives the sheet's drawing parts.
std::vector<std::string> checkRelatedParts(const ExcelDocument &copy, const std::string &sheetPath,
                                           const std::string &sheetName,
                                           const std::vector<std::string> &partNames,
                                           const CellMove &move, bool onSource, bool onTarget) {
    std::vector<std::string> drawings;
    const std::string relsPath = relsPartPath(sheetPath);
    const auto holds = [&](const std::string &name) {
        return std::find(partNames.begin(), partNames.end(), name) != partNames.end();
    };
    // A sheet without a relationships part has no related parts to check, and no drawings to hand
    // back.
    if (!holds(relsPath))
        return drawings;
    for (const XMLPiece &relationship : elementsNamed(
             detail::DocumentInternals::parsedPart(copy, relsPath).root, "Relationship")) {
        const std::optional<std::string> target = relationship.attribute("Target");
        const std::optional<std::string> type = relationship.attribute("Type");
        // External targets lie outside the package, so there is no part to read.
        if (!isInternalRelationship(relationship) || !target || !type)
            continue;
        // Targets may be written relative to the sheet, so they are resolved against its path
        // before being looked up among the part names.
        const std::string path = resolvePartPath(*target, sheetPath);
        if (!holds(path))
            continue;
        // Notes are addressed by cell; a move would leave them at the old address.
        if (type->ends_with("/comments"))
            throw ExcelError::unsafeEdit(
                blockedPartSentence(path, true),
                StructuralObstacle{StructuralObstacle::Content::notes, true, path, sheetName, {}});
        // Parts that are not XML, such as images, cannot be parsed below and hold no cell
        // addresses to follow.
        if (!path.ends_with(".xml"))
            continue;
        const PreservingXML tree = detail::DocumentInternals::parsedPart(copy, path);
        refuseUnsupportedPartExtension(tree.root, path, true, [&] { return sheetName; });
        if (type->ends_with("/table"))
            refuseTableInTheWay(tree.root, move, onSource, onTarget);
        else if (type->ends_with("/drawing"))
            drawings.push_back(path);
    }
    return drawings;
}

// An array or data-table formula of one of the two sheets that the move would cut in two.
void refuseSplitMultiCellFormulas(const XMLPiece &root, const CellMove &move, bool onSource,
                                  bool onTarget) {
    const CellRange target = move.target();
    const bool crossSheet = !move.isSameSheet();
    root.forEachStartTag([&](std::string_view opening) {
        // Returning true goes on to the next start tag; a refusal leaves the walk by throwing.
        if (detail::localNameOfOpening(opening) != "f")
            return true;
        const std::optional<std::string> kind = detail::decodedAttribute(opening, "t");
        if (!kind || (*kind != "array" && *kind != "dataTable"))
            return true;
        const std::optional<std::string> ref = detail::decodedAttribute(opening, "ref");
        const std::optional<CellRange> area = ref ? storedRange(*ref) : std::nullopt;
        if (!area)
            return true;
        // An area wholly inside the block travels with it, so it is exempt from the check against
        // the landing area. With A1:A5 moved to A3:A7 on one sheet, an array at A1:A3 passes
        // although it also reaches into the landing area.
        const bool insideSource = onSource && area->isInside(move.source);
        // Three cases are refused: an area partly in the block, such as A4:A7 with the block
        // A1:A5; a data table that would go to another sheet, even whole; and an area partly under
        // the landing cells. One wholly under the landing cells passes, since it is overwritten in
        // one piece.
        const bool splits = (onSource && rangesOverlap(*area, move.source) && !insideSource)
                            || (insideSource && crossSheet && *kind == "dataTable")
                            || (onTarget && rangesOverlap(*area, target) && !area->isInside(target)
                                && !insideSource);
        if (splits)
            throw ExcelError::unsafeEdit("Moving cells would split the array or data-table "
                                         "formula at "
                                         + area->description() + ".");
        return true;
    });
}

} // namespace

void ExcelDocument::moveCells(std::int64_t sourceSheetIndex, const CellRange &source,
                              std::int64_t targetSheetIndex, std::int64_t targetRow,
                              std::int64_t targetColumn) {
    // Checks on the model: nothing is copied or parsed before they pass.
    validateCellTarget(sourceSheetIndex, source.minRow, source.minColumn);
    // Both corners of the block are checked, but of the landing area just the first cell; its far
    // corner is tested below, once the offsets are known.
    validateCellTarget(sourceSheetIndex, source.maxRow, source.maxColumn);
    validateCellTarget(targetSheetIndex, targetRow, targetColumn);
    const std::int64_t rows = targetRow - source.minRow;
    const std::int64_t columns = targetColumn - source.minColumn;
    // A1:A10 moved to row 1,048,570 has a row offset of 1,048,569, so its last row would be
    // 1,048,579, past the limit of 1,048,576.
    if (source.maxRow + rows > zedaridev::CellRef::rowLimit
        || source.maxColumn + columns > zedaridev::CellRef::columnLimit)
        throw ExcelError::invalidInput(
            "The operation would extend beyond Excel's row or column limits.");
    // A move onto itself ends before the protection check, so it succeeds without effect even on a
    // protected sheet.
    if (sourceSheetIndex == targetSheetIndex && rows == 0 && columns == 0)
        return;
    const auto sourceIndex = static_cast<std::size_t>(sourceSheetIndex);
    const auto targetIndex = static_cast<std::size_t>(targetSheetIndex);
    // Both sheets count, as one loses cells and the other receives them.
    if (m_workbook.sheets[sourceIndex].protection.enabled
        || m_workbook.sheets[targetIndex].protection.enabled)
        throw ExcelError::protectedSheet("Unprotect the sheet before moving cells.");

    // Everything from here on happens on a copy, which replaces this document at the end.
    PackageEdit transaction(*this);
    ExcelDocument &copy = transaction.working();
    const WorkbookPartPaths paths = copy.locateWorkbookParts();
    copy.scanPackageForStructuralEdit(paths, true);
    const std::vector<std::string> sheetNames = m_workbook.sheetNames();
    // `sheetNames`, `paths.sheetPaths` and the trees below share one index per sheet, so these two
    // indexes serve for all of them.
    const CellMove move{sheetNames.at(sourceIndex), source, sheetNames.at(targetIndex), rows,
                        columns};
    const std::string &sourcePath = paths.sheetPath(sourceIndex);
    const std::string &targetPath = paths.sheetPath(targetIndex);
    const bool sameSheet = sourceIndex == targetIndex;

    const std::vector<std::string> partNames = copy.package()->partNames();
    const std::vector<std::string> drawings =
        checkRelatedParts(copy, sourcePath, move.sourceSheet, partNames, move, true, sameSheet);
    // The target sheet is read just for its refusals; its drawings are dropped because their
    // anchors do not travel with the block. On a move within one sheet the call above has covered
    // both roles.
    if (!sameSheet)
        (void)checkRelatedParts(copy, targetPath, move.targetSheet, partNames, move, false, true);

    const std::vector<std::string> charts = chartPartPaths(partNames);
    std::vector<std::pair<std::string, PreservingXML>> chartTrees;
    // The charts are parsed ahead of the edits so that a refusal comes early, and the trees are
    // kept for the formula rewrite near the end.
    for (const std::string &path : charts) {
        PreservingXML tree = copy.parsedPart(path);
        refuseUnsupportedPartExtension(tree.root, path, true,
                                       [&] { return sheetHoldingPart(copy, paths, path); });
        chartTrees.emplace_back(path, std::move(tree));
    }

    // Each worksheet is parsed once; every step below edits these trees, kept beside the trees
    // as read so that an untouched sheet is not stored again.
    std::vector<PreservingXML> read;
    read.reserve(paths.sheetPaths.size());
    for (const std::string &path : paths.sheetPaths)
        read.push_back(copy.parsedPart(path));
    std::vector<PreservingXML> trees = read;
    // Cells are found by their row numbers and addresses, so a row or cell without one could not
    // be placed in or out of the block.
    refuseUnnumberedRowsOrCells(trees[sourceIndex].root, sourcePath, true, move.sourceSheet);
    if (!sameSheet) {
        refuseUnnumberedRowsOrCells(trees[targetIndex].root, targetPath, true, move.targetSheet);
        // The cells are carried over as XML with their element names, and under another prefix
        // those names would not match the ones of the target sheet.
        if (sheetDataPrefix(trees[sourceIndex].root) != sheetDataPrefix(trees[targetIndex].root))
            throw ExcelError::unsafeEdit("The worksheets use different XML prefixes, so cells "
                                         "cannot move between them.");
    }
    // In a worksheet a shared formula keeps its text in one cell while the others refer to it. The
    // expansion therefore runs before the block is cut out, which could part them, and on all
    // sheets.
    for (std::size_t i = 0; i < trees.size(); ++i)
        expandSharedFormulasForMove(trees[i].root, i, sourceIndex, targetIndex, move, sheetNames);
    refuseSplitMultiCellFormulas(trees[sourceIndex].root, move, true, sameSheet);
    if (!sameSheet)
        refuseSplitMultiCellFormulas(trees[targetIndex].root, move, false, true);

    // The cells leave the block, every remaining formula follows the move, and the cells land.
    MovedCells moved;
    // The block must be lifted out before the landing area is cleared. With A1:A5 moved to A3:A7,
    // clearing first would delete the cells in A3:A5 that are still to be moved.
    trees[sourceIndex].root.editFirst(
        "sheetData", [&](XMLPiece &sheetData) { takeMovedCells(sheetData, move, moved); });
    const CellRange targetArea = move.target();
    trees[targetIndex].root.editFirst(
        "sheetData", [&](XMLPiece &sheetData) { clearTargetCells(sheetData, targetArea); });
    for (std::size_t i = 0; i < trees.size(); ++i)
        if (i < sheetNames.size())
            editAllMoveFormulas(trees[i].root, sheetNames[i], move);
    XMLPiece &targetRoot = trees[targetIndex].root;
    if (!moved.empty()) {
        // A missing `sheetData` matters only when there are cells to put down; an empty block
        // leaves such a sheet acceptable.
        if (!targetRoot.editFirst("sheetData",
                                  [&](XMLPiece &sheetData) { placeMovedCells(sheetData, moved); }))
            throw ExcelError::invalidPackage("The worksheet has no sheetData element.");
        // The model of `copy` still holds the cells as they stood before the move, so the landing
        // area has to be added by `widenDimensionToArea` further down.
        targetRoot.editFirst("dimension", [&](XMLPiece &dimension) {
            updateDimensionRef(dimension, copy, targetIndex);
        });
    }
    XMLPiece &sourceRoot = trees[sourceIndex].root;
    if (move.isWholeRows())
        sourceRoot.editFirst("sheetData", [&](XMLPiece &sourceRows) {
            const auto give = [&](XMLPiece &targetRows) {
                moveWholeRowAttributes(sourceRows, targetRows, source.minRow, source.maxRow, rows);
            };
            // On one sheet the `sheetData` already open for editing both gives and takes the row
            // attributes, so no second edit of it is opened inside the first.
            if (sameSheet)
                give(sourceRows);
            else
                targetRoot.editFirst("sheetData", give);
        });
    if (move.isWholeColumns())
        moveWholeColumnDefinitions(sourceRoot, targetRoot, source.minColumn, source.maxColumn,
                                   columns);
    // One list is shared by the passes over both sheets. Its ranges are appended after the target
    // sheet's own ranges have been handled, so that pass does not meet them as if they had been
    // there before.
    std::vector<std::string> mergedRanges;
    moveWorksheetRanges(sourceRoot, move, sourceIndex, targetIndex, sourceIndex, mergedRanges);
    if (!sameSheet) {
        moveWorksheetRanges(targetRoot, move, sourceIndex, targetIndex, targetIndex, mergedRanges);
        if (!mergedRanges.empty())
            editWorksheetElement(targetRoot, [&](XMLPiece &worksheet) {
                appendMergedRanges(worksheet, mergedRanges);
            });
    }
    widenDimensionToArea(targetRoot, targetArea);

    for (std::size_t i = 0; i < trees.size(); ++i) {
        const std::string &path = paths.sheetPaths[i];
        // A sheet the move did not reach keeps its entry, and so its bytes.
        if (i != sourceIndex && i != targetIndex
            && (trees[i].root.identity(read[i].root)
                || trees[i].data().view() == copy.package()->read(path).view()))
            continue;
        copy.storePart(path, trees[i]);
    }
    // These are the source sheet's drawings, and their anchors are moved in step with the block.
    for (const std::string &path : drawings) {
        PreservingXML tree = copy.parsedPart(path);
        editAllMoveAnchors(tree.root, move);
        copy.storePart(path, tree);
    }

    PreservingXML workbookTree = copy.parsedPart(paths.workbookPath);
    moveDefinedNames(workbookTree.root, sheetNames, move);
    copy.storePart(paths.workbookPath, workbookTree);
    // A chart is stored again only when one of its formulas changed; the others keep their stored
    // bytes.
    for (auto &[path, tree] : chartTrees)
        if (moveCellFormulaElements(tree.root, move))
            copy.storePart(path, tree);
    // Tables on all sheets are visited, because their formulas may point into the block from
    // anywhere in the workbook.
    for (const std::string &path : tablePartPaths(partNames)) {
        PreservingXML tree = copy.parsedPart(path);
        if (moveCellFormulaElements(tree.root, move))
            copy.storePart(path, tree);
    }
    // The calculation chain lists formula cells by address, which the move has made stale; Excel
    // builds a new one when it is absent.
    copy.removeCalculationChain(paths.workbookPath);
    transaction.commit(PackageEdit::Model::reloaded);
}

void ExcelDocument::moveRowsOrColumns(std::int64_t sheetIndex, std::int64_t first,
                                      std::int64_t last, bool columns, std::int64_t target) {
    const std::int64_t limit =
        columns ? zedaridev::CellRef::columnLimit : zedaridev::CellRef::rowLimit;
    if (first < 1 || last > limit || target < 1 || target > limit)
        throw ExcelError::invalidInput("The cell is outside Excel's row or column limits.");
    // `target` is the line the block goes in front of, numbered as before the move. For rows 3 to
    // 5 the targets 3 to 6 all leave the order as it is, so nothing is done.
    if (first <= target && target <= last + 1)
        return;
    if (last < first)
        throw ExcelError::invalidInput(columns ? "The column count must be positive."
                                               : "The row count must be positive.");
    const std::int64_t count = last - first + 1;
    // The insertion at `target` comes first and pushes down a block that lies after it. Rows 5 to
    // 6 sent to row 2 stand at 7 to 8 once two rows are inserted; rows 2 to 3 sent to row 6 stay
    // where they are.
    const std::int64_t blockStart = target < first ? first + count : first;
    const auto axis =
        columns ? zedaridev::FormulaExpr::Axis::columns : zedaridev::FormulaExpr::Axis::rows;
    // The block spans the full width or height of the sheet, so `moveCells` also carries the row
    // attributes or column definitions.
    const CellRange block =
        columns ? CellRange(1, blockStart, zedaridev::CellRef::rowLimit, blockStart + count - 1)
                : CellRange(blockStart, 1, blockStart + count - 1, zedaridev::CellRef::columnLimit);

    // The model is read back once, from the package all three steps wrote. The move's
    // dimension comes from the cells as the insertion left them, so the model's cells make the
    // same shift in between unless the insertion read the model back itself (for the headers
    // of new table columns); the steps read nothing else of the model that they change (sheet
    // names, protection, and defined names only for what functions their formulas call).
    PackageEdit transaction(*this, PackageEdit::ComposedReadBackOnce{});
    ExcelDocument &copy = transaction.working();
    // Fresh lines are opened so that the move lands on empty cells; landing on filled ones would
    // overwrite them and turn references to them into #REF!.
    copy.shiftAxis(sheetIndex, axis, target, count);
    if (copy.m_readBackOwed)
        copy.m_workbook.shiftRowsOrColumns(
            m_workbook.sheets[static_cast<std::size_t>(sheetIndex)].name, axis, target, count);
    // The block lands at column 1 for rows and at row 1 for columns, so the offset across the
    // direction of the move is zero and ranges can stretch.
    copy.moveCells(sheetIndex, block, sheetIndex, columns ? 1 : target, columns ? target : 1);
    // The emptied lines go last, since removing them earlier would take the cells with them. Rows
    // 2 to 3 sent to row 6 land at 6 to 7, and this deletion brings them up to 4 to 5, right
    // before the old row 6.
    copy.shiftAxis(sheetIndex, axis, blockStart, -count);
    transaction.commit(PackageEdit::Model::reloaded);
}

} // namespace excelengine
