/*
 * Changes column widths, row heights and column styles in a worksheet's XML, and for sizes in the
 * workbook model too. The two setters check the target, the range and the sheet protection first,
 * then hand one edit for the XML and one for the model to editWorksheetSize, which commits them
 * together. The functions that take a cols element work on the XML alone: they build a new list of
 * children, splitting ranges where needed, and put it back in one step. In both the XML and the
 * model a size of zero means hidden.
 */
#include "ExcelEngine/document/AxisEdits.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace excelengine {

namespace {

// Both limits are themselves allowed. The error messages of the setters repeat these numbers and
// have to change with them.
constexpr double largestColumnWidth = 255.0;
constexpr double largestRowHeight = 409.0;

// None stands for three cases: a piece without a tag, a missing attribute, and a value that is not
// an integer. Callers treat all three as a range that is not known.
std::optional<std::int64_t> integerAttribute(const XMLPiece &piece, std::string_view name) {
    if (piece.tag().empty())
        return std::nullopt;
    const std::optional<std::string> text = piece.attribute(name);
    const std::optional<long long> value = text ? zedaridev::parseInteger(*text) : std::nullopt;
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

bool isCol(const XMLPiece &piece) {
    return !piece.tag().empty() && piece.localName() == "col";
}

// A new col with attributes in ascending order of name, written with an end tag.
XMLPiece newCol(const XMLPiece &cols, AttributeMap attributes) {
    return XMLPiece(qualifiedTagName("col", cols), attributes, {});
}

} // namespace

// The shared part of a width and a height edit: the copy of the document with the sheet's
// worksheet part edited and stored, and the model's dimension updated, replaces the document.
template <typename EditTree, typename EditSheet>
void ExcelDocument::editWorksheetSize(std::int64_t sheetIndex, EditTree &&editTree,
                                      EditSheet &&editSheet) {
    // The cast relies on the setters having validated the index before they call.
    const auto index = static_cast<std::size_t>(sheetIndex);
    PackageEdit transaction(*this);
    const WorkbookPartPaths paths = transaction.locateWorkbookParts();
    const std::string &sheetPath = paths.sheetPath(index);
    PreservingXML tree = transaction.parsedPart(sheetPath);
    // This edit may throw, as setRowHeight does when sheetData is missing; storing, the model
    // change and the commit are then not reached.
    editTree(tree.root);
    transaction.storePart(sheetPath, tree);
    transaction.model().modifySheet(index, editSheet);
    transaction.commit(PackageEdit::Model::patched);
}

// Gives one column its own col and leaves its neighbours as they were. With a col over 2 to 6 and
// column 4, the list gets 2 to 3 unchanged, 4 to 4 with the new width, and 5 to 6 unchanged. If no
// col covers the column, a new one is inserted.
void rewriteColumnWidthElements(XMLPiece &cols, std::int64_t column, double width) {
    cols.expandSelfClosing();
    const std::string widthText = zedaridev::shortestDoubleText(width);
    const std::string columnText = std::to_string(column);
    const bool hides = width == 0.0;

    std::vector<XMLPiece> list;
    list.reserve(cols.childCount() + 2);
    for (XMLPiece &child : cols.children()) {
        const std::optional<std::int64_t> min =
            isCol(child) ? integerAttribute(child, "min") : std::nullopt;
        const std::optional<std::int64_t> max = min ? integerAttribute(child, "max") : std::nullopt;
        // Text, comments, other elements and cols without both bounds keep their place untouched.
        if (!min || !max || column < *min || column > *max) {
            list.push_back(std::move(child));
            continue;
        }
        if (*min < column) {
            // A copy, because the original is still needed for the column itself and for the part
            // after it.
            XMLPiece before = child;
            before.setAttribute("max", std::to_string(column - 1));
            list.push_back(std::move(before));
        }
        XMLPiece alone = child;
        alone.setAttribute("min", columnText);
        alone.setAttribute("max", columnText);
        alone.setAttribute("width", widthText);
        alone.setAttribute("customWidth", "1");
        // A width other than zero passes no value here, so an earlier "1" is not carried over from
        // the copied range.
        alone.setAttribute("hidden", hides ? std::optional<std::string_view>("1") : std::nullopt);
        list.push_back(std::move(alone));
        if (column < *max) {
            child.setAttribute("min", std::to_string(column + 1));
            list.push_back(std::move(child));
        }
    }

    // True exactly when the loop above met a range covering the column, since it then wrote these
    // same two texts.
    const bool present = std::any_of(list.begin(), list.end(), [&](const XMLPiece &piece) {
        return isCol(piece) && piece.attribute("min") == columnText
               && piece.attribute("max") == columnText;
    });
    if (!present) {
        // Before the first col that starts past the column, else straight after the last col:
        // white space between cols must not decide the place, or the columns stop ascending.
        std::optional<std::size_t> position;
        std::optional<std::size_t> afterLastCol;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!isCol(list[i]))
                continue;
            afterLastCol = i + 1;
            if (const std::optional<std::int64_t> min = integerAttribute(list[i], "min");
                min && *min > column && !position)
                position = i;
        }
        // With cols over 1 to 2 and 6 to 8, column 4 goes before the second. Without any col, the
        // new one goes to the end of the list.
        const std::size_t at = position.value_or(afterLastCol.value_or(list.size()));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at),
                    newCol(cols, {{"customWidth", "1"},
                                  {"hidden", hides ? "1" : "0"},
                                  {"max", columnText},
                                  {"min", columnText},
                                  {"width", widthText}}));
    }
    cols.setChildren(std::move(list));
}

// Sets the hidden flag both ways, so a width above zero shows a hidden column again, in line with
// the XML.
void applyColumnWidthToDimension(zedaridev::ColumnDimension &dimension, double width) {
    dimension.width = width;
    dimension.hidden = width == 0.0;
}

// The overload for rows; the second argument is a height here, and setRowHeight relies on the
// dimension's type to select it.
void applyColumnWidthToDimension(zedaridev::RowDimension &dimension, double height) {
    dimension.height = height;
    dimension.hidden = height == 0.0;
}

// Gives every column up to the limit the style. Existing cols keep their other attributes and new
// cols fill the gaps: with one col over 3 to 5 the result is 1 to 2, 3 to 5, and 6 to the limit.
// Children other than col are not carried over.
void writeColumnStyles(XMLPiece &cols, std::int64_t styleIndex) {
    cols.expandSelfClosing();
    std::vector<XMLPiece> existing;
    for (XMLPiece &child : cols.children())
        if (isCol(child))
            existing.push_back(std::move(child));
    // The gaps are found by walking upwards with a single counter, which works only in ascending
    // order. A col without a readable min sorts as column 1, and ties keep their order.
    std::stable_sort(existing.begin(), existing.end(), [](const XMLPiece &a, const XMLPiece &b) {
        return integerAttribute(a, "min").value_or(1) < integerAttribute(b, "min").value_or(1);
    });

    const std::string style = std::to_string(styleIndex);
    const auto gap = [&](std::int64_t first, std::int64_t last) {
        return newCol(
            cols,
            {{"max", std::to_string(last)}, {"min", std::to_string(first)}, {"style", style}});
    };
    std::vector<XMLPiece> list;
    // Room for a gap before each col and one after the last.
    list.reserve(existing.size() * 2 + 1);
    std::int64_t next = 1;
    for (XMLPiece &col : existing) {
        if (const std::optional<std::int64_t> min = integerAttribute(col, "min")) {
            if (*min > next)
                list.push_back(gap(next, *min - 1));
            next = *min;
        }
        // Without a max the counter stays at the first column, so the col counts as one column
        // wide. The increment below then moves past its last column.
        if (const std::optional<std::int64_t> max = integerAttribute(col, "max"))
            next = *max;
        col.setAttribute("style", style);
        list.push_back(std::move(col));
        ++next;
    }
    if (next <= zedaridev::CellRef::columnLimit)
        list.push_back(gap(next, zedaridev::CellRef::columnLimit));
    cols.setChildren(std::move(list));
}

// Takes a map from column to style and changes only the columns in it. With a col over 1 to 5 and
// the styles 2 and 3 to 7, 5 to 9, the col becomes 1 to 1, 2 to 3 with style 7, 4 to 4, and 5 to 5
// with style 9. Columns outside all cols get new ones.
void writeColumnStyleRuns(XMLPiece &cols, const std::map<std::int64_t, std::int64_t> &styles) {
    cols.expandSelfClosing();
    std::vector<XMLPiece> list;
    list.reserve(cols.childCount() + styles.size());
    // The columns already styled through an existing col; the second pass must not write them
    // again.
    std::vector<std::int64_t> covered;
    // A copy of `col` over first...last, with the style when one is given.
    const auto segment = [&](const XMLPiece &col, std::int64_t first, std::int64_t last,
                             const std::int64_t *style) {
        XMLPiece piece = col;
        piece.setAttribute("min", std::to_string(first));
        piece.setAttribute("max", std::to_string(last));
        if (style)
            piece.setAttribute("style", std::to_string(*style));
        list.push_back(std::move(piece));
    };
    for (XMLPiece &child : cols.children()) {
        const std::optional<std::int64_t> min =
            isCol(child) ? integerAttribute(child, "min") : std::nullopt;
        const std::optional<std::int64_t> max = min ? integerAttribute(child, "max") : std::nullopt;
        // The first styled column at or after the start of this col. A missing bound or a reversed
        // range gives the end, so such a child is kept as it is.
        auto it = min && max && *min <= *max ? styles.lower_bound(*min) : styles.end();
        if (it == styles.end() || it->first > *max) {
            list.push_back(std::move(child));
            continue;
        }
        std::int64_t next = *min;
        while (it != styles.end() && it->first <= *max) {
            if (it->first > next)
                segment(child, next, it->first - 1, nullptr);
            // The run of neighbouring columns with the same style.
            const std::int64_t first = it->first;
            const std::int64_t style = it->second;
            std::int64_t last = first;
            covered.push_back(first);
            // The run also stops at the end of this col; what lies beyond belongs to another col
            // or to the second pass.
            for (++it; it != styles.end() && it->first == last + 1 && it->first <= *max
                       && it->second == style;
                 ++it)
                covered.push_back(++last);
            segment(child, first, last, &style);
            next = last + 1;
        }
        // The columns after the last styled one keep the attributes they had.
        if (next <= *max)
            segment(child, next, *max, nullptr);
    }

    // The cols need not come in ascending order, and the binary searches below need sorted input.
    std::sort(covered.begin(), covered.end());
    for (auto it = styles.begin(); it != styles.end();) {
        if (std::binary_search(covered.begin(), covered.end(), it->first)) {
            ++it;
            continue;
        }
        const std::int64_t first = it->first;
        const std::int64_t style = it->second;
        std::int64_t last = first;
        // A covered column breaks the run even if its style is the same. With columns 4, 5 and 6
        // in one style and 5 covered, the new cols are 4 to 4 and 6 to 6.
        for (++it; it != styles.end() && it->first == last + 1 && it->second == style
                   && !std::binary_search(covered.begin(), covered.end(), it->first);
             ++it)
            ++last;
        list.push_back(newCol(cols, {{"max", std::to_string(last)},
                                     {"min", std::to_string(first)},
                                     {"style", std::to_string(style)}}));
    }

    // Text and comments have no attributes, whatever their text looks like.
    std::vector<std::int64_t> keys(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        keys[i] = list[i].tag().empty() ? 0 : integerAttribute(list[i], "min").value_or(0);
    // Indices are sorted instead of the pieces, so that the keys stay matched and each piece is
    // moved once. Pieces without a min have key 0 and go to the front in their old order.
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<XMLPiece> sorted;
    sorted.reserve(list.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(list[i]));
    cols.setChildren(std::move(sorted));
}

void ExcelDocument::setColumnWidth(std::int64_t sheetIndex, std::int64_t column, double width) {
    // The row is only a filler, as the check takes a whole cell. It has to come before the sheet
    // is looked up by index below.
    validateCellTarget(sheetIndex, 1, column);
    // NaN is neither below zero nor above the limit, so the comparisons alone would let it
    // through.
    if (!std::isfinite(width) || width < 0.0 || width > largestColumnWidth)
        throw ExcelError::invalidInput(
            "Column width must be between 0 and 255 Excel character units.");
    if (const zedaridev::SheetProtection &protection =
            m_workbook.sheets[static_cast<std::size_t>(sheetIndex)].protection;
        protection.enabled && !protection.allowsFormattingColumns)
        throw ExcelError::protectedSheet("The sheet does not allow column resizing.");

    editWorksheetSize(
        sheetIndex,
        [&](XMLPiece &root) {
            // A part without a worksheet element is stored as it is; the model still changes.
            root.editFirst("worksheet", [&](XMLPiece &worksheet) {
                // Has to come first, because editFirst below needs a cols element to work on.
                ensureColsElement(worksheet);
                worksheet.editFirst("cols", [&](XMLPiece &cols) {
                    rewriteColumnWidthElements(cols, column, width);
                });
            });
        },
        [&](zedaridev::Sheet &sheet) {
            sheet.updateColumnDimension(column, [&](zedaridev::ColumnDimension &dimension) {
                applyColumnWidthToDimension(dimension, width);
            });
        });
}

void ExcelDocument::setRowHeight(std::int64_t sheetIndex, std::int64_t row, double height) {
    validateCellTarget(sheetIndex, row, 1);
    if (!std::isfinite(height) || height < 0.0 || height > largestRowHeight)
        throw ExcelError::invalidInput("Row height must be between 0 and 409 points.");
    if (const zedaridev::SheetProtection &protection =
            m_workbook.sheets[static_cast<std::size_t>(sheetIndex)].protection;
        protection.enabled && !protection.allowsFormattingRows)
        throw ExcelError::protectedSheet("The sheet does not allow row resizing.");

    const std::string heightText = zedaridev::shortestDoubleText(height);
    editWorksheetSize(
        sheetIndex,
        [&](XMLPiece &root) {
            // Unlike a missing worksheet element in setColumnWidth, a missing sheetData is an
            // error, and it is thrown before anything is committed.
            const bool found = root.editFirst("sheetData", [&](XMLPiece &sheetData) {
                prepareEditedRows(sheetData, std::span(&row, 1), nullptr);
                ensureRowElement(sheetData, row, [&](XMLPiece &element) {
                    element.setAttribute("ht", heightText);
                    element.setAttribute("customHeight", "1");
                    // As for columns, only a height of zero writes the attribute's "1"; otherwise
                    // no value is passed.
                    element.setAttribute("hidden", height == 0.0
                                                       ? std::optional<std::string_view>("1")
                                                       : std::nullopt);
                });
            });
            if (!found)
                throw ExcelError::invalidPackage("The worksheet has no sheetData element.");
        },
        [&](zedaridev::Sheet &sheet) {
            sheet.updateRowDimension(row, [&](zedaridev::RowDimension &dimension) {
                applyColumnWidthToDimension(dimension, height);
            });
        });
}

} // namespace excelengine
