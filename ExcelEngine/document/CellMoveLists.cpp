/*
 * Edits the parts of a worksheet that a cell move touches outside the cells. The list filters ask
 * a caller's decision about each item and take out what it refuses, and `appendMergedRanges` adds
 * new merged ranges. Whole rows and whole columns move in two phases: what the source holds is
 * first collected in a map keyed by target number, then landed on the target, so overlapping
 * source and target areas do not overwrite each other. New children get their place from
 * `findOrInsertWorksheetChild`. Edits go straight into the pieces passed in, so an exception
 * leaves the earlier ones in place.
 */
#include "ExcelEngine/document/CellMoveLists.h"

#include "DovevADAZ/PartChildOrder.h"
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace excelengine {

namespace {

// The index of the top-level worksheet element of a part.
std::size_t worksheetElementIndex(const XMLPiece &root) {
    for (std::size_t i = 0; i < root.childCount(); ++i)
        if (detail::localNameOfOpening(root.childOpening(i)) == "worksheet")
            return i;
    throw ExcelError::invalidPackage("The worksheet element is missing.");
}

// A name outside the order gives the order's size, one past the last valid position.
// `findOrInsertWorksheetChild` relies on this to recognise unknown names.
std::size_t worksheetChildPosition(std::string_view name) {
    const std::vector<std::string> &order = dovevadaz::worksheetChildOrder();
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), name) - order.begin());
}

std::size_t countChildrenNamed(const XMLPiece &parent, std::string_view name) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < parent.childCount(); ++i)
        if (detail::localNameOfOpening(parent.childOpening(i)) == name)
            ++count;
    return count;
}

} // namespace

void filterWorksheetElement(XMLPiece &root, std::string_view name, const ItemDecision &decide,
                            WorksheetFilter filter) {
    root.editChild(worksheetElementIndex(root),
                   [&](XMLPiece &worksheet) { filter(worksheet, name, decide); });
}

void editWorksheetElement(XMLPiece &root, const XMLPiece::Edit &edit) {
    root.editChild(worksheetElementIndex(root), edit);
}

std::size_t findOrInsertWorksheetChild(std::string_view name, XMLPiece &worksheet) {
    // The child count serves both as "no place found yet" and as the place to append.
    std::size_t insertAt = worksheet.childCount();
    const std::size_t position = worksheetChildPosition(name);
    for (std::size_t i = 0; i < worksheet.childCount(); ++i) {
        const std::string_view childName = detail::localNameOfOpening(worksheet.childOpening(i));
        // A child without an element name, such as whitespace, can neither match nor decide the
        // place.
        if (childName.empty())
            continue;
        // The search goes on after an insertion place is found, because the wanted element may
        // still follow out of order; stopping early would insert a second one.
        if (childName == name)
            return i;
        // Only the first later child sets the place. The second position test shuts out unknown
        // children, whose position (the order's size) is greater than that of every known name.
        if (insertAt == worksheet.childCount() && worksheetChildPosition(childName) > position
            && worksheetChildPosition(childName) < dovevadaz::worksheetChildOrder().size())
            insertAt = i;
    }
    // A worksheet written as one self-closing tag needs a closing tag before it can hold a child.
    worksheet.expandSelfClosing();
    worksheet.insertChild(insertAt, XMLPiece(qualifiedTagName(name, worksheet), {}, {}));
    return insertAt;
}

void filterListElementItems(XMLPiece &worksheet, std::string_view listName,
                            const ItemDecision &decide) {
    // Runs backwards so that removing list `i` leaves the indexes still to visit unchanged.
    for (std::size_t i = worksheet.childCount(); i-- > 0;) {
        if (detail::localNameOfOpening(worksheet.childOpening(i)) != listName)
            continue;
        // The list is worked on apart from the worksheet and stored back at the end, so a throwing
        // `decide` leaves this list as it was, though later lists may already be changed.
        XMLPiece list = worksheet.child(i);
        std::vector<XMLPiece> kept;
        kept.reserve(list.childCount());
        std::size_t items = 0;
        for (std::size_t j = 0; j < list.childCount(); ++j) {
            XMLPiece item = list.child(j);
            // A piece without a tag is text between items: it is kept without asking `decide` and
            // is not counted.
            if (item.tag().empty()) {
                kept.push_back(std::move(item));
            } else if (decide(item)) {
                kept.push_back(std::move(item));
                ++items;
            }
        }
        // Also true for a list that held no items to begin with, so such a list goes even though
        // nothing was refused.
        if (items == 0) {
            worksheet.removeChild(i);
            continue;
        }
        list.setChildren(std::move(kept));
        if (list.attributeRange("count"))
            list.setAttribute("count", std::to_string(items));
        worksheet.setChild(i, std::move(list));
    }
}

// Recurses from parent to child and stores a child back only when something in it changed, so
// untouched branches keep their text. `decide` sees the items in document order.
void filterNamedDescendants(XMLPiece &piece, std::string_view itemName,
                            const ItemDecision &decide) {
    const auto named = [itemName](std::string_view name) { return name == itemName; };
    std::vector<std::size_t> dropped;
    for (std::size_t i = 0; i < piece.childCount(); ++i) {
        // Children whose text names no item (rows of cells, most of all) are not read.
        if (!detail::childHoldsElement(piece, i, named))
            continue;
        XMLPiece child = piece.child(i);
        // Kept for the identity check below, which tells whether `decide` or the recursion changed
        // the child.
        const XMLPiece read = child;
        if (child.localName() == itemName) {
            if (!decide(child)) {
                // Only noted here: removing at once would shift the indexes of the children the
                // loop has yet to reach.
                dropped.push_back(i);
                continue;
            }
        } else {
            filterNamedDescendants(child, itemName, decide);
        }
        if (!child.identity(read))
            piece.setChild(i, std::move(child));
    }
    if (dropped.empty())
        return;
    // Removes from the highest index down. With 1 and 3 dropped, taking 3 first leaves 1 pointing
    // at the right child.
    for (std::size_t k = dropped.size(); k-- > 0;)
        piece.removeChild(dropped[k]);
    // Each recursion level handles its own children, so this runs for the list that directly lost
    // an item, at whatever depth it lies.
    if (piece.localName() == "dataValidations")
        piece.setAttribute("count", std::to_string(countChildrenNamed(piece, "dataValidation")));
}

void filterRuleElements(XMLPiece &worksheet, std::string_view itemName,
                        const ItemDecision &decide) {
    filterNamedDescendants(worksheet, itemName, decide);
    // This second pass does not depend on `itemName`: a run for conditional formats also clears
    // away validation lists without items.
    for (std::size_t i = worksheet.childCount(); i-- > 0;) {
        if (detail::localNameOfOpening(worksheet.childOpening(i)) != "dataValidations")
            continue;
        if (countChildrenNamed(worksheet.child(i), "dataValidation") == 0)
            worksheet.removeChild(i);
    }
}

// With no ranges the `mergeCells` element is still found or created and its count written.
void appendMergedRanges(XMLPiece &worksheet, const std::vector<std::string> &ranges) {
    const std::size_t index = findOrInsertWorksheetChild("mergeCells", worksheet);
    const std::string tag = qualifiedTagName("mergeCell", worksheet);
    worksheet.editChild(index, [&](XMLPiece &mergeCells) {
        mergeCells.expandSelfClosing();
        for (const std::string &range : ranges)
            mergeCells.appendChild(XMLPiece::withAttribute(tag, "ref", range));
        // Counted afresh from the children instead of adding to the old value, so a wrong or
        // absent count does not carry over.
        mergeCells.setAttribute("count",
                                std::to_string(countChildrenNamed(mergeCells, "mergeCell")));
    });
}

// ---- Attributes of whole rows ----

void forEachSheetDataRow(XMLPiece &sheetData, std::int64_t firstRow, std::int64_t lastRow,
                         const RowVisit &visit) {
    // Does not stop at the first number above `lastRow`, so rows standing out of order are still
    // found.
    for (std::size_t i = 0; i < sheetData.childCount(); ++i) {
        const std::string_view opening = sheetData.childOpening(i);
        if (detail::localNameOfOpening(opening) != "row")
            continue;
        // The number is taken from the start tag before the edit, so `visit` does not depend on
        // the text view while the row changes.
        const std::optional<std::int64_t> number = detail::integerAttribute(opening, "r");
        if (!number || *number < firstRow || *number > lastRow)
            continue;
        sheetData.editChild(i, [&](XMLPiece &row) { visit(row, *number); });
    }
}

RowAttributes keepRowFormatAttributes(const RowAttributes &attributes) {
    RowAttributes kept;
    for (const std::string_view name : rowFormatAttributeNames)
        if (const auto found = attributes.find(std::string(name)); found != attributes.end())
            kept.insert(*found);
    return kept;
}

namespace {

// Setting an attribute to no value removes it. The "r" attribute is not in the list, so the row
// keeps its number.
void removeRowFormatAttributes(XMLPiece &row) {
    for (const std::string_view name : rowFormatAttributeNames)
        if (row.attributeRange(name))
            row.setAttribute(name, std::nullopt);
}

void setRowAttributes(XMLPiece &row, const RowAttributes &attributes) {
    for (const auto &[name, value] : attributes)
        row.setAttribute(name, value);
}

} // namespace

void takeRowAttributes(XMLPiece &row, std::int64_t number, std::int64_t firstRow,
                       std::int64_t lastRow, RememberedRowAttributes &remembered,
                       std::int64_t rowOffset) {
    if (number < firstRow || number > lastRow)
        return;
    // Copied from the unordered dictionary into a sorted map, so the attributes are later written
    // in name order and not in a hash order that could vary.
    const std::unordered_map<std::string, std::string> all = row.attributesDictionary();
    // With an offset of 3, row 5 is remembered under 8. A row without format attributes leaves an
    // empty entry, which `nonEmptyAttributeSets` sifts out later.
    remembered[number + rowOffset] = keepRowFormatAttributes(RowAttributes(all.begin(), all.end()));
    removeRowFormatAttributes(row);
}

void giveRowAttributes(XMLPiece &row, std::int64_t number, std::int64_t firstRow,
                       std::int64_t lastRow, RememberedRowAttributes &remembered) {
    if (number < firstRow || number > lastRow)
        return;
    // Comes before the lookup, so a target row whose source has no format, or no row element,
    // still loses its old one.
    removeRowFormatAttributes(row);
    const auto found = remembered.find(number);
    if (found == remembered.end())
        return;
    setRowAttributes(row, found->second);
    // What is left in the map after the pass is exactly the rows the target lacks. A second row
    // element with the same number finds nothing and ends up cleared.
    remembered.erase(found);
}

// An empty set would only produce a row element without content, so no row is created for it.
RememberedRowAttributes nonEmptyAttributeSets(const RememberedRowAttributes &remembered) {
    RememberedRowAttributes kept;
    for (const auto &entry : remembered)
        if (!entry.second.empty())
            kept.insert(entry);
    return kept;
}

void insertAttributeRows(XMLPiece &sheetData, const RememberedRowAttributes &remembered) {
    sheetData.expandSelfClosing();
    const std::string tag = qualifiedTagName("row", sheetData);
    // The first row numbered above N lies no earlier for a greater N, so one forward scan
    // places every new row, in ascending order.
    std::size_t at = 0;
    // With rows 2, 5 and 9 present and entries 4 and 7, row 4 goes in at index 1 and the scan
    // resumes at row 5; row 7 then goes in at index 3, before row 9.
    for (const auto &[number, attributes] : remembered) {
        for (; at < sheetData.childCount(); ++at) {
            const std::string_view opening = sheetData.childOpening(at);
            if (detail::localNameOfOpening(opening) == "row"
                && detail::integerAttribute(opening, "r").value_or(0) > number)
                break;
        }
        XMLPiece row = XMLPiece::withAttribute(tag, "r", std::to_string(number));
        setRowAttributes(row, attributes);
        sheetData.insertChild(at, std::move(row));
        // Steps over the row just inserted, so the next entry is placed after it.
        ++at;
    }
}

void moveWholeRowAttributes(XMLPiece &sourceSheetData, XMLPiece &targetSheetData,
                            std::int64_t firstRow, std::int64_t lastRow, std::int64_t rowOffset) {
    RememberedRowAttributes remembered;
    // The whole source is taken before anything is given. Moving rows 1 to 2 down by one in the
    // same sheet remembers them under 2 and 3; giving while taking would overwrite row 2 before
    // its own format was saved.
    forEachSheetDataRow(sourceSheetData, firstRow, lastRow, [&](XMLPiece &row, std::int64_t n) {
        takeRowAttributes(row, n, firstRow, lastRow, remembered, rowOffset);
    });
    const std::int64_t targetFirst = firstRow + rowOffset;
    const std::int64_t targetLast = lastRow + rowOffset;
    forEachSheetDataRow(targetSheetData, targetFirst, targetLast,
                        [&](XMLPiece &row, std::int64_t n) {
                            giveRowAttributes(row, n, targetFirst, targetLast, remembered);
                        });
    const RememberedRowAttributes left = nonEmptyAttributeSets(remembered);
    if (!left.empty())
        insertAttributeRows(targetSheetData, left);
}

// ---- Definitions of whole columns ----

namespace {

// The upper limit also bounds the loop that expands a `col` into single columns.
std::int64_t columnDefinitionBound(const XMLPiece &col, std::string_view name) {
    const std::optional<std::string> text = col.attribute(name);
    const std::optional<long long> value = text ? zedaridev::parseInteger(*text) : std::nullopt;
    if (!value || *value < 1 || *value > zedaridev::CellRef::columnLimit)
        throw ExcelError::invalidPackage("Invalid column dimensions.");
    return *value;
}

} // namespace

ColumnDefinitions readColumnDefinitions(const XMLPiece &root) {
    std::vector<XMLPiece> cols;
    // Column definitions never lie among the cells; the rows are not read.
    const auto holdsCol = [](std::string_view name) { return name == "col"; };
    // The lambda receives itself as `self`, since it cannot call itself by name.
    const auto collect = [&](const XMLPiece &parent, const auto &self) -> void {
        if (parent.localName() == "col") {
            cols.push_back(parent);
            return;
        }
        for (std::size_t i = 0; i < parent.childCount(); ++i) {
            const std::string_view name = detail::localNameOfOpening(parent.childOpening(i));
            // The worksheet is entered without a search of its text, which the rows fill.
            if (name == "sheetData" || name.empty()
                || (name != "worksheet" && !detail::childHoldsElement(parent, i, holdsCol)))
                continue;
            self(parent.child(i), self);
        }
    };
    collect(root, collect);
    ColumnDefinitions definitions;
    for (const XMLPiece &col : cols) {
        const std::int64_t min = columnDefinitionBound(col, "min");
        const std::int64_t max = columnDefinitionBound(col, "max");
        if (min > max)
            throw ExcelError::invalidPackage("Invalid column dimensions.");
        // A `col` with min 2 and max 4 is stored under 2, 3 and 4, so a move can take column 3
        // alone without splitting a span.
        for (std::int64_t column = min; column <= max; ++column)
            definitions.insert_or_assign(column, col);
    }
    return definitions;
}

void writeColumnDefinitionMap(XMLPiece &worksheet, const ColumnDefinitions &definitions) {
    if (definitions.empty()) {
        for (std::size_t i = worksheet.childCount(); i-- > 0;)
            if (detail::localNameOfOpening(worksheet.childOpening(i)) == "cols")
                worksheet.removeChild(i);
        return;
    }
    std::vector<XMLPiece> cols;
    cols.reserve(definitions.size());
    // Each copy keeps its other attributes and only its bounds are rewritten: a `col` read as 2 to
    // 4 comes out as three elements, 2 to 2, 3 to 3 and 4 to 4.
    for (const auto &[column, definition] : definitions) {
        XMLPiece col = definition;
        const std::string number = std::to_string(column);
        col.setAttribute("min", number);
        col.setAttribute("max", number);
        cols.push_back(std::move(col));
    }
    const std::size_t index = findOrInsertWorksheetChild("cols", worksheet);
    worksheet.editChild(index, [&](XMLPiece &list) {
        list.expandSelfClosing();
        list.setChildren(std::move(cols));
    });
}

namespace {

// Takes the definitions of the source columns out of `definitions`, keyed by their target.
ColumnDefinitions takeMovedDefinitions(ColumnDefinitions &definitions, std::int64_t first,
                                       std::int64_t last, std::int64_t offset) {
    ColumnDefinitions moved;
    auto at = definitions.lower_bound(first);
    while (at != definitions.end() && at->first <= last) {
        moved.insert_or_assign(at->first + offset, std::move(at->second));
        // `erase` returns the entry after the removed one, which keeps the iterator valid.
        at = definitions.erase(at);
    }
    return moved;
}

void landDefinitions(ColumnDefinitions &definitions, ColumnDefinitions &moved, std::int64_t first,
                     std::int64_t last) {
    // Clears the whole target span first, both ends included, so columns that receive nothing do
    // not keep their old definition.
    definitions.erase(definitions.lower_bound(first), definitions.upper_bound(last));
    for (auto &entry : moved)
        definitions.insert_or_assign(entry.first, std::move(entry.second));
}

} // namespace

void moveWholeColumnDefinitions(XMLPiece &sourceRoot, XMLPiece &targetRoot,
                                std::int64_t firstColumn, std::int64_t lastColumn,
                                std::int64_t columnOffset) {
    ColumnDefinitions source = readColumnDefinitions(sourceRoot);
    ColumnDefinitions moved = takeMovedDefinitions(source, firstColumn, lastColumn, columnOffset);
    const auto write = [](XMLPiece &root, const ColumnDefinitions &definitions) {
        editWorksheetElement(root, [&definitions](XMLPiece &worksheet) {
            writeColumnDefinitionMap(worksheet, definitions);
        });
    };
    // Compares the objects themselves. On one sheet, taking and landing work on the same map:
    // moving columns 2 to 3 by one leaves 2 undefined, gives 3 and 4 the old 2 and 3, and drops
    // the old 4.
    if (&sourceRoot == &targetRoot) {
        landDefinitions(source, moved, firstColumn + columnOffset, lastColumn + columnOffset);
        write(sourceRoot, source);
        return;
    }
    write(sourceRoot, source);
    ColumnDefinitions target = readColumnDefinitions(targetRoot);
    landDefinitions(target, moved, firstColumn + columnOffset, lastColumn + columnOffset);
    write(targetRoot, target);
}

} // namespace excelengine
