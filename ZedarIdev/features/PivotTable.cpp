/*
 * Builds a pivot table from the headers of a source range, checks tables for consistency and
 * hashes them with their parts. Field positions tie it together: cache fields and table fields
 * both stand in header order, and the row, column, page and data lists refer to them by index.
 * initFromSource turns names into those indexes and lays out the range, but does not check its
 * result. validate does that and throws, so call it before relying on a table's indexes or range.
 */
#include "ZedarIdev/features/PivotTable.h"

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/detail/A1Text.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace zedaridev {

namespace {

// axisFromString and toString both use this table, so a word written for an axis reads back as the
// same axis.
constexpr std::array<std::string_view, 4> axisTexts = {"axisRow", "axisCol", "axisPage",
                                                       "axisValues"};

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// Clamps instead of casting outright, since a count above int64Max would come out negative and
// upset the span sums built from it.
std::int64_t countOf(std::size_t count) noexcept {
    return count > static_cast<std::size_t>(int64Max) ? int64Max : static_cast<std::int64_t>(count);
}

} // namespace

std::optional<PivotField::Axis> PivotField::axisFromString(std::string_view text) noexcept {
    return fromRawText<Axis>(axisTexts, text);
}

std::string_view toString(PivotField::Axis axis) noexcept {
    return rawText(axisTexts, axis);
}

const PivotStyleInfo &PivotStyleInfo::defaultStyle() {
    // Built on the first call and shared by reference afterwards; initFromSource copies it into
    // each table, so changing a table's style leaves this one alone.
    static const PivotStyleInfo style{"PivotStyleLight16", true, true, false, false, true};
    return style;
}

PivotTable::PivotTable(std::string name, PivotLocation location, std::vector<PivotField> fields,
                       PivotCache cache, std::vector<std::int64_t> rowFields,
                       std::vector<std::int64_t> columnFields,
                       std::vector<PivotPageField> pageFields,
                       std::vector<PivotDataField> dataFields, std::string dataCaption,
                       bool showsRowGrandTotals, bool showsColumnGrandTotals,
                       std::optional<PivotStyleInfo> styleInfo)
    : name(std::move(name))
    , location(std::move(location))
    , fields(std::move(fields))
    , rowFields(std::move(rowFields))
    , columnFields(std::move(columnFields))
    , pageFields(std::move(pageFields))
    , dataFields(std::move(dataFields))
    , dataCaption(std::move(dataCaption))
    , showsRowGrandTotals(showsRowGrandTotals)
    , showsColumnGrandTotals(showsColumnGrandTotals)
    , styleInfo(std::move(styleInfo))
    , cache(std::move(cache)) {}

// Gives nothing only when there are no headers or one of them has no text. Names that match no
// header are skipped without notice, so the result may place fewer fields than asked for, or none.
std::optional<PivotTable>
PivotTable::initFromSource(const CellRange &sourceRange, const std::string &sourceSheet,
                           const std::vector<std::optional<CellValue>> &headers,
                           const std::string &name, std::int64_t targetRow,
                           std::int64_t targetColumn, const std::vector<std::string> &rowFieldNames,
                           const std::vector<std::string> &columnFieldNames,
                           const std::vector<DataFieldSpec> &dataFieldSpecs,
                           const std::vector<std::string> &pageFieldNames) {
    if (headers.empty())
        return std::nullopt;
    std::vector<std::string> headerNames;
    headerNames.reserve(headers.size());
    for (const std::optional<CellValue> &header : headers) {
        // An absent cell and a cell that displays as empty text are treated alike: either ends the
        // build, since the field would have no name.
        std::string text = header ? header->displayText() : std::string();
        if (text.empty())
            return std::nullopt;
        headerNames.push_back(std::move(text));
    }

    // The first header of each name; a later header of the same name is never found.
    std::unordered_map<std::string_view, std::int64_t> positionOf;
    // The keys are views into headerNames, whose strings must stay unmoved and unchanged while the
    // map is in use. Headers Region, Sales, Region give Region 0 and Sales 1.
    for (std::size_t i = 0; i < headerNames.size(); ++i)
        positionOf.emplace(headerNames[i], static_cast<std::int64_t>(i));
    // Keeps the order and any repeats of the names given. With headers Region, Year, Sales, the
    // names Sales, City, Region give 2, 0; City is dropped.
    const auto resolve = [&positionOf](const std::vector<std::string> &names) {
        std::vector<std::int64_t> indexes;
        for (const std::string &fieldName : names)
            if (const auto found = positionOf.find(fieldName); found != positionOf.end())
                indexes.push_back(found->second);
        return indexes;
    };
    const std::vector<std::int64_t> rowIndexes = resolve(rowFieldNames);
    const std::vector<std::int64_t> columnIndexes = resolve(columnFieldNames);
    const std::vector<std::int64_t> pageIndexes = resolve(pageFieldNames);

    // One cache field and one table field per header, repeated headers included, so an index from
    // `resolve` fits both vectors and the equal sizes that validate demands hold.
    std::vector<PivotCacheField> cacheFields;
    std::vector<PivotField> fields;
    cacheFields.reserve(headerNames.size());
    fields.reserve(headerNames.size());
    for (const std::string &headerName : headerNames) {
        cacheFields.emplace_back(headerName, std::nullopt, std::vector<PivotItem>{});
        fields.emplace_back(headerName, std::nullopt, /*isDataField=*/false, /*showsAll=*/false,
                            /*defaultSubtotal=*/true, std::vector<PivotFieldItem>{});
    }
    // Later placements win: a field named both as a row and as a page field ends on the page axis.
    for (const std::int64_t index : rowIndexes)
        fields[static_cast<std::size_t>(index)].axis = PivotField::Axis::row;
    for (const std::int64_t index : columnIndexes)
        fields[static_cast<std::size_t>(index)].axis = PivotField::Axis::column;
    for (const std::int64_t index : pageIndexes)
        fields[static_cast<std::size_t>(index)].axis = PivotField::Axis::page;

    std::vector<PivotDataField> dataFields;
    // Summarising a field leaves its axis as it is, so a field can be both a row field and a data
    // field. One field may also be summarised twice: sum and count of Amount give the captions
    // "Sum / Amount" and "Count / Amount".
    for (const auto &[fieldName, function] : dataFieldSpecs) {
        const auto found = positionOf.find(fieldName);
        if (found == positionOf.end())
            continue;
        const auto index = static_cast<std::size_t>(found->second);
        fields[index].isDataField = true;
        std::string caption(PivotDataField::displayName(function));
        caption += " / ";
        caption += headerNames[index];
        dataFields.push_back(PivotDataField{std::move(caption), found->second, function});
    }

    // Starts as a copy because columnIndexes holds real field positions, while this list may gain
    // valuesFieldIndex. That entry stands for the data fields themselves and is added only when
    // two or more of them have no column field beside them; column fields given by the caller are
    // left as they are.
    std::vector<std::int64_t> columnFields = columnIndexes;
    if (columnFields.empty() && dataFields.size() >= 2)
        columnFields.push_back(valuesFieldIndex);

    // A corner near the integer limit saturates rather than wraps; validate refuses the result.
    const std::int64_t rowSpan = countOf(std::max<std::size_t>(1, rowIndexes.size()));
    // At least 1, like rowSpan, so the table keeps a data column even with no data fields and the
    // subtraction below cannot go under 1.
    const std::int64_t dataSpan = countOf(std::max<std::size_t>(1, dataFields.size()));
    const std::int64_t pageRows = countOf(pageIndexes.size());
    PivotLocation location;
    // The extent counts fields, not distinct values. For row 3, column 1, two row fields, one page
    // field and one data field, the spans are 2 and 1, the last row is 3 + (1 + 2) = 6 and the
    // last column is 1 + (2 + 1) - 1 = 3.
    location.ref = CellRange(
        targetRow, targetColumn,
        detail::saturatingAdd(targetRow, detail::saturatingAdd(pageRows, 2)),
        detail::saturatingAdd(targetColumn, detail::saturatingAdd(rowSpan, dataSpan) - 1));
    // These three count from the corner of `ref`, so targetRow and targetColumn are not added. One
    // page field gives a firstDataRow of 3 wherever the table stands.
    location.firstHeaderRow = 1;
    location.firstDataRow = detail::saturatingAdd(pageRows, 2);
    location.firstDataColumn = rowSpan;

    std::vector<PivotPageField> pageFields;
    pageFields.reserve(pageIndexes.size());
    for (const std::int64_t index : pageIndexes)
        pageFields.push_back(PivotPageField{index});

    // The cache fields hold no shared items and there is no record count, so refreshesOnLoad is
    // set to have the opening program fill the cache from the source range.
    PivotCache cache(sourceRange, sourceSheet, std::move(cacheFields), std::nullopt,
                     /*refreshesOnLoad=*/true, std::nullopt);
    return PivotTable(name, std::move(location), std::move(fields), std::move(cache), rowIndexes,
                      std::move(columnFields), std::move(pageFields), std::move(dataFields),
                      "Values", /*showsRowGrandTotals=*/true, /*showsColumnGrandTotals=*/true,
                      PivotStyleInfo::defaultStyle());
}

// Throws at the first rule broken and changes nothing. The name comes first because each later
// message quotes it.
void PivotTable::validate() const {
    if (name.empty())
        throw SheetError::invalidWorkbook("a pivot table needs a name");
    const std::string subject = "pivot table " + detail::inQuotes(name);
    const std::size_t cacheCount = cache.fields.size();
    if (cacheCount == 0)
        throw SheetError::invalidWorkbook(subject + " has no source fields");
    // Equal sizes let the one range test below serve both vectors: an index within the cache's
    // fields is also within `fields`.
    if (fields.size() != cacheCount)
        throw SheetError::invalidWorkbook(subject + " has " + integerText(fields.size())
                                          + " field(s) but its cache has "
                                          + integerText(cacheCount));
    // With three cache fields, 0 to 2 pass and -1 and 3 fail.
    const auto isField = [cacheCount](std::int64_t index) {
        return index >= 0 && static_cast<std::uint64_t>(index) < cacheCount;
    };
    // valuesFieldIndex is accepted here although it is no field position; the data and page lists
    // below get no such exception.
    for (const auto *axisFields : {&rowFields, &columnFields})
        for (const std::int64_t index : *axisFields)
            if (index != valuesFieldIndex && !isField(index))
                throw SheetError::invalidWorkbook(subject + " places a field (" + integerText(index)
                                                  + ") it does not have");
    for (const PivotDataField &dataField : dataFields)
        if (!isField(dataField.field))
            throw SheetError::invalidWorkbook(subject + " summarises a field ("
                                              + integerText(dataField.field)
                                              + ") it does not have");
    for (const PivotPageField &pageField : pageFields)
        if (!isField(pageField.field))
            throw SheetError::invalidWorkbook(subject + " filters on a field ("
                                              + integerText(pageField.field)
                                              + ") it does not have");
    // Page fields do not count, so a table with nothing but filters is refused. A table from
    // initFromSource ends here when none of its row, column and data names matched a header.
    if (dataFields.empty() && rowFields.empty() && columnFields.empty())
        throw SheetError::invalidWorkbook(subject + " places no fields at all");
    const CellRange &ref = location.ref;
    // Rows and columns count from 1 and the limits are inclusive: a table whose last row equals
    // rowLimit still fits.
    if (ref.minRow < 1 || ref.minColumn < 1 || ref.maxRow > CellRef::rowLimit
        || ref.maxColumn > CellRef::columnLimit)
        throw SheetError::invalidWorkbook(subject + " does not fit on the sheet");
}

// In this and the following hashInto methods, list a field only if equality compares it too;
// otherwise equal values would hash apart.
void PivotLocation::hashInto(Hasher &hasher) const {
    feedFields(hasher, ref, firstHeaderRow, firstDataRow, firstDataColumn, rowPageCount,
               columnPageCount);
}

void PivotFieldItem::hashInto(Hasher &hasher) const {
    feedFields(hasher, index, itemType, hidden, otherAttributes);
}

// The axis is hashed as its word, and axisText stays empty for a field on no axis. The view refers
// to text in axisTexts, which outlives the call.
void PivotField::hashInto(Hasher &hasher) const {
    std::optional<std::string_view> axisText;
    if (axis)
        axisText = toString(*axis);
    feedFields(hasher, name, axisText, isDataField, showsAll, defaultSubtotal, items,
               otherAttributes, fragments);
}

void PivotPageField::hashInto(Hasher &hasher) const {
    feedFields(hasher, field, item, name, otherAttributes);
}

void PivotStyleInfo::hashInto(Hasher &hasher) const {
    feedFields(hasher, name, showsRowHeaders, showsColumnHeaders, showsRowStripes,
               showsColumnStripes, showsLastColumn);
}

// The cache is fed in as well, down to its recordsXML, so tables that differ only in their cached
// source feed different input.
void PivotTable::hashInto(Hasher &hasher) const {
    feedFields(hasher, name, location, fields, rowFields, columnFields, pageFields, dataFields,
               dataCaption, showsRowGrandTotals, showsColumnGrandTotals, styleInfo, cache,
               otherAttributes, fragments, namespaces, partPath, relationshipId);
}

} // namespace zedaridev
