#pragma once

#include "ExcelEngine/xml/XMLPiece.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// The worksheet-level passes of a cell move: the lists that hold ranges (merged cells,
/// hyperlinks, conditional formats, validations) filtered item by item, the attributes of whole
/// rows and the definitions of whole columns carried to their new place.
///
/// Elements match by local name, whatever their prefix; new elements take the prefix of their
/// worksheet or sheetData element. What the move keeps is carried over as it stands, the
/// whitespace between children included: only a dropped item, a rewritten count, a removed
/// list, an edited row start tag or a rewritten `cols` change text.
namespace excelengine {

/// Decides one item of a list, which it may edit in place: true keeps it, false drops it. May
/// throw, which ends the pass (the move then fails as a whole).
using ItemDecision = std::function<bool(XMLPiece &)>;

/// A pass over a worksheet element for items named `name`.
using WorksheetFilter = void (*)(XMLPiece &worksheet, std::string_view name,
                                 const ItemDecision &decide);

// ---- The worksheet element ----

/// Runs `filter` with `name` and `decide` on the worksheet element of a part: the first
/// top-level element of `root` named "worksheet" (nested ones are not searched). Fails with
/// `ExcelError::invalidPackage` "The worksheet element is missing." when there is none.
void filterWorksheetElement(XMLPiece &root, std::string_view name, const ItemDecision &decide,
                            WorksheetFilter filter);

/// Runs `edit` on the worksheet element of a part, located and refused as
/// `filterWorksheetElement` does.
void editWorksheetElement(XMLPiece &root, const XMLPiece::Edit &edit);

/// The index of the first child of the worksheet element named `name`. When there is none, an
/// empty element (opening and closing tag, the worksheet's prefix) is inserted, without
/// whitespace, before the first child that comes later in the writer's worksheet child order,
/// or last; children of no known name never decide. An unknown name goes last.
std::size_t findOrInsertWorksheetChild(std::string_view name, XMLPiece &worksheet);

// ---- Lists of ranged items ----

/// Filters the items of every direct child named `listName` (the later lists first). Text
/// between items stays. A list keeping an item has its "count", when it has one, set to the
/// number of items it keeps (a wrong count is thereby corrected); a list keeping none is removed
/// with everything inside it.
void filterListElementItems(XMLPiece &worksheet, std::string_view listName,
                            const ItemDecision &decide);

/// Hands every descendant of `piece` named `itemName` to `decide` (not searching inside it) and
/// drops those it refuses. A `dataValidations` element that lost a child has its "count" set to
/// its remaining `dataValidation` children, added when absent; other counts stay as written.
void filterNamedDescendants(XMLPiece &piece, std::string_view itemName, const ItemDecision &decide);

/// `filterNamedDescendants` over the worksheet element, extensions included; then every direct
/// `dataValidations` child left without a `dataValidation` goes, also one that was empty before.
/// An emptied list inside an extension stays, its count 0.
void filterRuleElements(XMLPiece &worksheet, std::string_view itemName, const ItemDecision &decide);

/// Appends a `mergeCell` for each range text to the worksheet's `mergeCells` (created in its
/// schema place when missing) and sets its "count" to its `mergeCell` children.
void appendMergedRanges(XMLPiece &worksheet, const std::vector<std::string> &ranges);

// ---- Attributes of whole rows ----

/// The attributes of a row element that travel with a whole row, in the order they are removed.
inline constexpr std::array<std::string_view, 9> rowFormatAttributeNames = {
    "ht",           "customHeight", "s",        "customFormat", "hidden",
    "outlineLevel", "collapsed",    "thickTop", "thickBot"};

/// Attribute name to decoded value.
using RowAttributes = std::map<std::string, std::string>;
/// Target row number to the attributes it receives.
using RememberedRowAttributes = std::map<std::int64_t, RowAttributes>;

/// Called with a row element held in place and its number.
using RowVisit = std::function<void(XMLPiece &row, std::int64_t number)>;

/// Calls `visit` for each `row` child of `sheetData` whose "r" reads as an integer from
/// `firstRow` to `lastRow`; rows outside are passed over without being read as pieces, so a
/// pass over a few rows of a long sheet costs one scan of the start tags.
void forEachSheetDataRow(XMLPiece &sheetData, std::int64_t firstRow, std::int64_t lastRow,
                         const RowVisit &visit);

/// The entries of `attributes` named in `rowFormatAttributeNames`.
RowAttributes keepRowFormatAttributes(const RowAttributes &attributes);

/// For a source row `number` from `firstRow` to `lastRow`: remembers its format attributes
/// (possibly none) under `number + rowOffset`, replacing an earlier entry, and removes them from
/// its start tag.
void takeRowAttributes(XMLPiece &row, std::int64_t number, std::int64_t firstRow,
                       std::int64_t lastRow, RememberedRowAttributes &remembered,
                       std::int64_t rowOffset);

/// For a target row `number` from `firstRow` to `lastRow`: removes its own format attributes,
/// whether or not it receives any, then sets those remembered for it and forgets them.
void giveRowAttributes(XMLPiece &row, std::int64_t number, std::int64_t firstRow,
                       std::int64_t lastRow, RememberedRowAttributes &remembered);

/// The entries of `remembered` with at least one attribute.
RememberedRowAttributes nonEmptyAttributeSets(const RememberedRowAttributes &remembered);

/// A new row element for each entry, in ascending order: "r" and the attributes, no cells,
/// placed before the first row with a greater number (a row without a readable "r" counts as 0)
/// or last, without whitespace.
void insertAttributeRows(XMLPiece &sheetData, const RememberedRowAttributes &remembered);

/// The whole-row pass of a move of rows `firstRow` to `lastRow` by `rowOffset`: the attributes
/// leave the source rows and replace those of the target rows, new rows made where the target
/// has none. `targetSheetData` may be `sourceSheetData` itself.
void moveWholeRowAttributes(XMLPiece &sourceSheetData, XMLPiece &targetSheetData,
                            std::int64_t firstRow, std::int64_t lastRow, std::int64_t rowOffset);

// ---- Definitions of whole columns ----

/// Column number to the `col` element that defines it, as read: one element covering several
/// columns is held under each.
using ColumnDefinitions = std::map<std::int64_t, XMLPiece>;

/// The `col` definitions of a worksheet part, later elements winning. Fails with
/// `ExcelError::invalidPackage` "Invalid column dimensions." for a `col` whose "min" or "max"
/// is missing, no integer, outside 1 to 16,384, or min above max.
ColumnDefinitions readColumnDefinitions(const XMLPiece &root);

/// Writes each definition as its own `col` with min = max = its column, in ascending order and
/// without whitespace, as the only children of the first `cols` (inserted in its schema place
/// when missing). Empty definitions remove every `cols` child instead.
void writeColumnDefinitionMap(XMLPiece &worksheet, const ColumnDefinitions &definitions);

/// The whole-column pass of a move of columns `firstColumn` to `lastColumn` by `columnOffset`:
/// the source columns' definitions leave the source sheet and replace those of the target
/// columns (a target column whose source has none ends without one). `targetRoot` may be
/// `sourceRoot` itself (a same-sheet move). Fails as `readColumnDefinitions` does (the source
/// first; the target after the source was rewritten) and with "The worksheet element is
/// missing.".
void moveWholeColumnDefinitions(XMLPiece &sourceRoot, XMLPiece &targetRoot,
                                std::int64_t firstColumn, std::int64_t lastColumn,
                                std::int64_t columnOffset);

} // namespace excelengine
