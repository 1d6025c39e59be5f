/*
 * Edits three settings of a worksheet directly in its XML: frozen panes, page orientation and the
 * outline groups of rows or columns. Each public operation validates its target, opens a
 * WorksheetEdit that holds a transaction and the parsed part, hands the worksheet tree to a write
 * helper, and commits, which reads the model again. The helpers create a missing container element
 * before they change it, choosing its place by the start tags of its siblings. Outline edits take
 * the current levels from the model but recompute the sheet's highest level from the edited tree,
 * so that step has to follow the writes.
 */
#include "ExcelEngine/document/SheetSettings.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace excelengine {

using zedaridev::CellRef;

namespace {

// The most rows or columns one outline operation may change.
constexpr std::int64_t largestOutlineBlock = 100'000;
// Grouping stops here: an axis already at level 7 stays at 7 when it is grouped again.
constexpr std::int64_t deepestOutlineLevel = 7;

// The worksheet children the schema places after pageSetup, in schema order.
constexpr std::array<std::string_view, 6> pageSetupFollowers = {
    "headerFooter", "rowBreaks", "colBreaks", "drawing", "legacyDrawing", "extLst"};

// The index of the first direct child that is an element accepted by `stopsAt`, or the child
// count. Reads start tags only, so large children such as sheetData are not parsed.
template <typename Predicate>
std::size_t firstChildWhere(const XMLPiece &parent, Predicate &&stopsAt) {
    // Children that are not elements yield an empty name and are stepped over, so `stopsAt` never
    // sees one.
    for (std::size_t i = 0; i < parent.childCount(); ++i) {
        const std::string_view name = detail::localNameOfOpening(parent.childOpening(i));
        if (!name.empty() && stopsAt(name))
            return i;
    }
    // The child count is itself a valid insertion index, so when nothing matches the caller's new
    // element is appended.
    return parent.childCount();
}

// The worksheet part of the sheet at `index`, parsed for editing in a transaction on the
// document; `commit` stores it and commits with the model read again.
struct WorksheetEdit {
    // The declaration order matters: members are initialised in this order, `path` is looked up
    // through `transaction`, and `tree` is parsed from `path`.
    PackageEdit transaction;
    std::string path;
    PreservingXML tree;

    WorksheetEdit(ExcelDocument &document, std::size_t index)
        : transaction(document)
        , path(transaction.locateWorkbookParts().sheetPath(index))
        , tree(transaction.parsedPart(path)) {}

    // The tree is a separate parsed copy, so it has to be stored in the transaction before the
    // transaction commits; edits made to it after this call are lost.
    void commit() {
        transaction.storePart(path, tree);
        transaction.commit(PackageEdit::Model::reloaded);
    }
};

// Names the pane that scrolls. With the split cell in row 1 only columns are frozen, so it is the
// top right pane; in column 1 only rows are frozen, so it is the bottom left one. A1 splits
// nothing and must be ruled out by the caller.
std::string_view paneName(const CellRef &cell) {
    if (cell.row == 1)
        return "topRight";
    return cell.column == 1 ? "bottomLeft" : "bottomRight";
}

// Replaces the view's freeze state. No cell, or A1, means that nothing is frozen, so the old pane
// is removed and none is written.
void writePaneIntoSheetView(XMLPiece &sheetView, const std::optional<CellRef> &cell) {
    sheetView.expandSelfClosing();
    // Runs backwards so that a removal does not shift the children still to be checked. Selections
    // go along with the pane because a selection can name a pane that no longer exists after the
    // change.
    for (std::size_t i = sheetView.childCount(); i-- > 0;) {
        const std::string_view name = detail::localNameOfOpening(sheetView.childOpening(i));
        if (name == "pane" || name == "selection")
            sheetView.removeChild(i);
    }
    if (!cell || (cell->row == 1 && cell->column == 1))
        return;
    // The splits count the frozen columns and rows, one less than the cell's 1-based position. C2
    // gives xSplit 2, ySplit 1 and bottomRight; A2 gives xSplit 0, ySplit 1 and bottomLeft.
    XMLPiece pane(qualifiedTagName("pane", sheetView),
                  {{"activePane", std::string(paneName(*cell))},
                   {"state", "frozen"},
                   {"topLeftCell", cell->description()},
                   {"xSplit", std::to_string(cell->column - 1)},
                   {"ySplit", std::to_string(cell->row - 1)}},
                  {});
    // The schema wants the pane ahead of the view's other children, hence index 0.
    sheetView.insertChild(0, std::move(pane));
}

// Looks for elements named `name` below `parent` and feeds their outline levels to `level`.
// Children still held as source text are skipped when their bytes cannot hold the name, and
// their own start tag is read without parsing what they hold.
void collectOutlineLevels(const XMLPiece &parent, std::string_view name, std::int64_t &level) {
    // A child that is no longer source text, such as a sheetData that was just edited, skips the
    // text filters and is walked directly.
    for (std::size_t i = 0; i < parent.childCount(); ++i) {
        const std::string_view opening = parent.childOpening(i);
        const std::optional<std::string_view> source = parent.childSourceText(i);
        if (source && source->find(name) == std::string_view::npos)
            continue;
        if (detail::localNameOfOpening(opening) == name) {
            if (const std::optional<std::int64_t> value =
                    detail::integerAttribute(opening, "outlineLevel"))
                level = std::max(level, *value);
            // A row holds cells and a col nothing, never another row or col: the cells of an
            // edited row are not visited.
            continue;
        }
        if (source) {
            // The content between the start tag and the end tag; the end tag names the element
            // itself and says nothing of what it holds.
            std::string_view inner = source->substr(std::min(opening.size(), source->size()));
            // A self-closing child has no end tag, and its remaining text is searched as it is.
            if (const std::size_t end = inner.rfind("</"); end != std::string_view::npos)
                inner = inner.substr(0, end);
            if (inner.find(name) == std::string_view::npos)
                continue;
        }
        collectOutlineLevels(parent.child(i), name, level);
    }
}

} // namespace

// Sets or clears the frozen panes of the first sheetView, creating sheetViews with one view when
// the worksheet has none, even if `cell` is empty.
void writeFrozenPanes(XMLPiece &worksheet, const std::optional<CellRef> &cell) {
    worksheet.expandSelfClosing();
    if (!worksheet.firstElement("sheetViews")) {
        // The schema requires workbookViewId on a sheetView; 0 refers to the first workbook view.
        XMLPiece sheetView(qualifiedTagName("sheetView", worksheet), {{"workbookViewId", "0"}}, {});
        XMLPiece sheetViews(qualifiedTagName("sheetViews", worksheet), {}, {std::move(sheetView)});
        // Of the worksheet's children, only sheetPr and dimension may stand before sheetViews, so
        // the first element of another name marks the place.
        worksheet.insertChild(firstChildWhere(worksheet,
                                              [](std::string_view name) {
                                                  return name != "sheetPr" && name != "dimension";
                                              }),
                              std::move(sheetViews));
    }
    worksheet.editFirst("sheetView",
                        [&](XMLPiece &sheetView) { writePaneIntoSheetView(sheetView, cell); });
}

void setPageSetupOrientation(XMLPiece &pageSetup, bool landscape) {
    pageSetup.setAttribute("orientation", landscape ? "landscape" : "portrait");
}

// Changes the orientation on an existing pageSetup and leaves its other attributes as they are;
// without one, a new element carrying just the orientation is inserted.
void writePageOrientation(XMLPiece &worksheet, bool landscape) {
    worksheet.expandSelfClosing();
    if (!worksheet.firstElement("pageSetup"))
        worksheet.insertChild(firstChildWhere(worksheet,
                                              [](std::string_view name) {
                                                  return std::find(pageSetupFollowers.begin(),
                                                                   pageSetupFollowers.end(), name)
                                                         != pageSetupFollowers.end();
                                              }),
                              XMLPiece(qualifiedTagName("pageSetup", worksheet), {}, {}));
    worksheet.editFirst(
        "pageSetup", [&](XMLPiece &pageSetup) { setPageSetupOrientation(pageSetup, landscape); });
}

// The attribute describes the whole sheet, so `level` has to be the highest level in that
// direction, not the level of the axes just edited.
void setOutlineLevelAttribute(XMLPiece &sheetFormatPr, bool columns, std::int64_t level) {
    sheetFormatPr.setAttribute(columns ? "outlineLevelCol" : "outlineLevelRow",
                               std::to_string(level));
}

// The root's own start tag is read here because the walk below looks at children only. Without any
// outlineLevel the result is 0.
std::int64_t highestOutlineLevel(const XMLPiece &root, bool columns) {
    const std::string_view name = columns ? "col" : "row";
    std::int64_t level = 0;
    if (root.localName() == name)
        level =
            std::max(level, detail::integerAttribute(root.opening(), "outlineLevel").value_or(0));
    collectOutlineLevels(root, name, level);
    return level;
}

// Works in three steps: new levels and visibility on the block, then the sheet-wide maximum in
// sheetFormatPr, then the collapsed mark on the summary axis. `sheet` is the model from before the
// edit and supplies the current levels; `first` must not be greater than `last`.
void writeOutline(XMLPiece &root, const zedaridev::Sheet &sheet, std::int64_t first,
                  std::int64_t last, bool columns, ExcelDocument::OutlineAction action) {
    using OutlineAction = ExcelDocument::OutlineAction;

    // Writes the attributes, in order, on row or column `axis`.
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    const auto writeAxes = [&](std::int64_t from, std::int64_t to, const auto &attributesOf) {
        // Columns are written below the worksheet element, where the helper can create a missing
        // cols; rows need an existing sheetData, and its absence is refused as an invalid package.
        if (columns) {
            root.editFirst("worksheet", [&](XMLPiece &worksheet) {
                for (std::int64_t axis = from; axis <= to; ++axis) {
                    const Attributes attributes = attributesOf(axis);
                    ensureColsAndWriteColumn(worksheet, axis,
                                             AttributeMap(attributes.begin(), attributes.end()));
                }
            });
            return;
        }
        if (!root.editFirst("sheetData", [&](XMLPiece &sheetData) {
                std::vector<std::int64_t> rows;
                for (std::int64_t axis = from; axis <= to; ++axis)
                    rows.push_back(axis);
                prepareEditedRows(sheetData, rows, nullptr);
                for (std::int64_t axis = from; axis <= to; ++axis) {
                    const Attributes attributes = attributesOf(axis);
                    ensureRowElement(sheetData, axis, [&](XMLPiece &row) {
                        for (const auto &[name, value] : attributes)
                            row.setAttribute(name, value);
                    });
                }
            }))
            throw ExcelError::invalidPackage("The worksheet has no sheetData element.");
    };

    const std::int64_t outermost =
        columns ? zedaridev::CellRef::columnLimit : zedaridev::CellRef::rowLimit;
    // Each axis moves from its own level, so nested groups keep their shape: levels 1, 2, 1 become
    // 2, 3, 2 when grouped and 0, 1, 0 when ungrouped. Collapsing rewrites the level unchanged.
    writeAxes(first, last, [&](std::int64_t axis) {
        const std::int64_t current = columns ? sheet.columnDimension(axis).outlineLevel
                                             : sheet.rowDimension(axis).outlineLevel;
        std::int64_t level = current;
        if (action == OutlineAction::group)
            level = std::min(current + 1, deepestOutlineLevel);
        else if (action == OutlineAction::ungroup)
            level = std::max<std::int64_t>(current - 1, 0);
        Attributes attributes{{"outlineLevel", std::to_string(level)}};
        // Collapsing hides the block, and grouping leaves visibility untouched. The other actions
        // write hidden as 0, so ungrouping a collapsed block also shows it again.
        if (action == OutlineAction::collapse)
            attributes.emplace_back("hidden", "1");
        else if (action != OutlineAction::group)
            attributes.emplace_back("hidden", "0");
        return attributes;
    });

    // Counted over the whole tree after the block is written: ungrouping may lower the maximum,
    // while a deeper group elsewhere may keep it. The model still holds the old levels at this
    // point.
    const std::int64_t highest = highestOutlineLevel(root, columns);
    root.editFirst("worksheet", [&](XMLPiece &worksheet) {
        worksheet.expandSelfClosing();
        // sheetFormatPr belongs before cols and sheetData. A cols element created by the column
        // write above is already in the tree and is therefore taken into account. The schema
        // requires defaultRowHeight on a new element.
        if (!worksheet.firstElement("sheetFormatPr"))
            worksheet.insertChild(firstChildWhere(worksheet,
                                                  [](std::string_view name) {
                                                      return name == "cols" || name == "sheetData";
                                                  }),
                                  XMLPiece(qualifiedTagName("sheetFormatPr", worksheet),
                                           {{"defaultRowHeight", "15"}}, {}));
        worksheet.editFirst("sheetFormatPr", [&](XMLPiece &sheetFormatPr) {
            setOutlineLevelAttribute(sheetFormatPr, columns, highest);
        });
    });

    // The summary axis lies just outside the block, on the side the sheet's properties give. For
    // rows 3 to 5 it is row 6 when summaries stand below and row 2 otherwise.
    const bool summaryAfter =
        columns ? sheet.properties.summaryRight : sheet.properties.summaryBelow;
    const std::int64_t summary = summaryAfter ? last + 1 : first - 1;
    // A block at the edge of the sheet may have no summary axis: one starting at row 1 with
    // summaries above gives 0 and is skipped. Grouping leaves the collapsed mark alone.
    if (action != OutlineAction::group && summary >= 1 && summary <= outermost)
        writeAxes(summary, summary, [&](std::int64_t) {
            return Attributes{{"collapsed", action == OutlineAction::collapse ? "1" : "0"}};
        });
}

// Clearing the panes has no cell to check, so A1 stands in and the call still validates the sheet
// index before it is cast to an unsigned type.
void ExcelDocument::setFrozenPanes(std::int64_t sheetIndex, std::optional<CellRef> cell) {
    validateCellTarget(sheetIndex, cell ? cell->row : 1, cell ? cell->column : 1);
    WorksheetEdit edit(*this, static_cast<std::size_t>(sheetIndex));
    edit.tree.root.editFirst("worksheet",
                             [&](XMLPiece &worksheet) { writeFrozenPanes(worksheet, cell); });
    edit.commit();
}

void ExcelDocument::setPageOrientation(std::int64_t sheetIndex, bool landscape) {
    validateCellTarget(sheetIndex, 1, 1);
    WorksheetEdit edit(*this, static_cast<std::size_t>(sheetIndex));
    edit.tree.root.editFirst(
        "worksheet", [&](XMLPiece &worksheet) { writePageOrientation(worksheet, landscape); });
    edit.commit();
}

// Applies one outline action to the rows or columns from `first` to `last`, both included and
// accepted in either order.
void ExcelDocument::outlineAxes(std::int64_t sheetIndex, std::int64_t first, std::int64_t last,
                                bool columns, OutlineAction action) {
    // Both ends are checked as cells on the sheet's edge: row 7 as row 7, column 1, and column 7
    // as row 1, column 7.
    validateCellTarget(sheetIndex, columns ? 1 : first, columns ? first : 1);
    validateCellTarget(sheetIndex, columns ? 1 : last, columns ? last : 1);
    // A block given from its last axis to its first is the same block.
    if (first > last)
        std::swap(first, last);
    const auto index = static_cast<std::size_t>(sheetIndex);
    // This reference points into the model, which the commit reads again, so it must not be used
    // after `edit.commit()`.
    const zedaridev::Sheet &sheet = m_workbook.sheets[index];
    // Checked after the swap, so the size is positive; 1 to 100,000 is the largest block starting
    // at 1 that passes. The refusal comes before a transaction is opened.
    if (last - first + 1 > largestOutlineBlock || sheet.protection.enabled)
        throw ExcelError::unsafeEdit("Select at most 100,000 unprotected rows or columns.");

    WorksheetEdit edit(*this, index);
    writeOutline(edit.tree.root, sheet, first, last, columns, action);
    edit.commit();
}

} // namespace excelengine
