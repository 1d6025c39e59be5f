#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/features/PivotCache.h"
#include "ZedarIdev/features/PivotDataField.h"
#include "ZedarIdev/preservation/XMLFragment.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zedaridev {

/// Where a pivot table sits on its sheet. Built as an aggregate, fields in this order.
struct PivotLocation {
    /// The cells the table body covers.
    CellRange ref{};
    /// Offsets within `ref` of the header row, the first data row and the first data column.
    std::int64_t firstHeaderRow = 0;
    std::int64_t firstDataRow = 0;
    std::int64_t firstDataColumn = 0;
    /// Rows and columns the report filter area occupies.
    std::optional<std::int64_t> rowPageCount{};
    std::optional<std::int64_t> columnPageCount{};

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PivotLocation &, const PivotLocation &) = default;
};

/// One item of a pivot field. Built as an aggregate, fields in this order.
struct PivotFieldItem {
    /// Index of a shared item of the matching cache field (the file's `x`).
    std::optional<std::int64_t> index{};
    /// The item's kind as the file writes it (`t`), such as "default" for the subtotal item.
    std::optional<std::string> itemType{};
    bool hidden = false;
    /// Attributes of the item element the model does not hold, kept by name.
    std::map<std::string, std::string> otherAttributes{};

    /// The subtotal item: no index, kind "default", shown.
    static PivotFieldItem defaultSubtotal() { return {std::nullopt, "default", false}; }

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PivotFieldItem &, const PivotFieldItem &) = default;
};

/// How a pivot table treats one field of its cache.
struct PivotField {
    /// Where the field is placed; raw texts are the file's words ("axisRow", ...).
    enum class Axis : std::uint8_t { row, column, page, values };
    static constexpr std::array<Axis, 4> allAxes = {Axis::row, Axis::column, Axis::page,
                                                    Axis::values};

    /// The field's caption.
    std::optional<std::string> name;
    /// Absent when the field is not placed.
    std::optional<Axis> axis;
    /// Some data field summarises this field.
    bool isDataField = false;
    bool showsAll = false;
    bool defaultSubtotal = false;
    std::vector<PivotFieldItem> items;
    /// Attributes of the field element the model does not hold, kept by name.
    std::map<std::string, std::string> otherAttributes;
    /// Child elements other than the item list, kept verbatim.
    std::vector<XMLFragment> fragments;

    /// No kept attributes or children.
    PivotField(std::optional<std::string> name, std::optional<Axis> axis, bool isDataField,
               bool showsAll, bool defaultSubtotal, std::vector<PivotFieldItem> items)
        : name(std::move(name))
        , axis(axis)
        , isDataField(isDataField)
        , showsAll(showsAll)
        , defaultSubtotal(defaultSubtotal)
        , items(std::move(items)) {}

    /// Exact, case-sensitive: "axisrow" gives none.
    [[nodiscard]] static std::optional<Axis> axisFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PivotField &, const PivotField &) = default;
};

std::string_view toString(PivotField::Axis axis) noexcept;

/// A report filter of a pivot table. Built as an aggregate, fields in this order.
struct PivotPageField {
    /// Index into the table's fields; the table's validation checks it.
    std::int64_t field = 0;
    /// The selected item.
    std::optional<std::int64_t> item{};
    std::optional<std::string> name{};
    /// Attributes of the page field element the model does not hold, kept by name.
    std::map<std::string, std::string> otherAttributes{};

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PivotPageField &, const PivotPageField &) = default;
};

/// The style of a pivot table. Built as an aggregate, fields in this order.
struct PivotStyleInfo {
    std::optional<std::string> name{};
    bool showsRowHeaders = false;
    bool showsColumnHeaders = false;
    bool showsRowStripes = false;
    bool showsColumnStripes = false;
    bool showsLastColumn = false;

    /// "PivotStyleLight16" with row and column headers and the last column shown, no stripes;
    /// built once.
    static const PivotStyleInfo &defaultStyle();

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PivotStyleInfo &, const PivotStyleInfo &) = default;
};

/// A pivot table definition: which fields of its cache go to rows, columns, report filters and
/// values, where the table sits and how it looks. Nothing is aggregated here. Field indexes are
/// held as the file gives them; `validate` is what checks them against the cache, and writers
/// call it before writing a table. Equality and hashing cover every field.
struct PivotTable {
    /// In `rowFields` and `columnFields`, the values pseudo-field (all data fields together,
    /// captioned by `dataCaption`) rather than an entry of `fields`.
    static constexpr std::int64_t valuesFieldIndex = -2;

    std::string name;
    PivotLocation location;
    /// One per cache field, in cache order.
    std::vector<PivotField> fields;
    /// Indexes into `fields` placed on rows, outermost first, or `valuesFieldIndex`.
    std::vector<std::int64_t> rowFields;
    /// Indexes into `fields` placed on columns, or `valuesFieldIndex`.
    std::vector<std::int64_t> columnFields;
    std::vector<PivotPageField> pageFields;
    std::vector<PivotDataField> dataFields;
    /// Caption of the values pseudo-field.
    std::string dataCaption;
    bool showsRowGrandTotals = false;
    bool showsColumnGrandTotals = false;
    std::optional<PivotStyleInfo> styleInfo;
    PivotCache cache;
    /// Attributes of the definition's root element the model does not hold, kept by name.
    std::map<std::string, std::string> otherAttributes;
    /// Child elements the model does not hold, kept verbatim.
    std::vector<XMLFragment> fragments;
    /// The namespace declarations of the source part's root, prefix to URI (the default
    /// namespace left out), so that kept attributes and fragments can be written with theirs.
    std::map<std::string, std::string> namespaces;
    /// Package path of the part the table was read from.
    std::optional<std::string> partPath;
    /// The sheet's relationship to that part.
    std::optional<std::string> relationshipId;

    /// No kept attributes, fragments, namespaces, part path or relationship id.
    PivotTable(std::string name, PivotLocation location, std::vector<PivotField> fields,
               PivotCache cache, std::vector<std::int64_t> rowFields,
               std::vector<std::int64_t> columnFields, std::vector<PivotPageField> pageFields,
               std::vector<PivotDataField> dataFields, std::string dataCaption,
               bool showsRowGrandTotals, bool showsColumnGrandTotals,
               std::optional<PivotStyleInfo> styleInfo);

    /// A data field request of `initFromSource`: a header name and its summary function.
    using DataFieldSpec = std::pair<std::string, PivotDataField::Function>;

    /// A new table over `sourceRange` of the sheet `sourceSheet`, with its top-left corner at
    /// (`targetRow`, `targetColumn`), whose cache names the fields after the headers and holds
    /// no records, so that the program opening the file rebuilds it. `headers` are the cells of
    /// the source's first row, absent for an empty cell. Field names are matched exactly against
    /// the header texts, first match winning; names that match no header are dropped. No result
    /// when there are no headers or any header text is empty. The table is not validated: a
    /// corner near the integer limit gives a `ref` held at the largest 64-bit value rather than
    /// wrapped, which `validate` then refuses as off the sheet.
    [[nodiscard]] static std::optional<PivotTable>
    initFromSource(const CellRange &sourceRange, const std::string &sourceSheet,
                   const std::vector<std::optional<CellValue>> &headers, const std::string &name,
                   std::int64_t targetRow, std::int64_t targetColumn,
                   const std::vector<std::string> &rowFieldNames,
                   const std::vector<std::string> &columnFieldNames,
                   const std::vector<DataFieldSpec> &dataFieldSpecs,
                   const std::vector<std::string> &pageFieldNames);

    /// Throws SheetError::invalidWorkbook naming the first problem: no name, no cache fields,
    /// fields that do not match the cache, an index that names no field, nothing placed, or a
    /// location outside rows 1 to 1,048,576 and columns 1 to 16,384. The table is not changed.
    void validate() const;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PivotTable &, const PivotTable &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::PivotLocation> : zedaridev::HashByHashInto<zedaridev::PivotLocation> {};

template <>
struct std::hash<zedaridev::PivotFieldItem> : zedaridev::HashByHashInto<zedaridev::PivotFieldItem> {
};

template <>
struct std::hash<zedaridev::PivotField> : zedaridev::HashByHashInto<zedaridev::PivotField> {};

template <>
struct std::hash<zedaridev::PivotPageField> : zedaridev::HashByHashInto<zedaridev::PivotPageField> {
};

template <>
struct std::hash<zedaridev::PivotStyleInfo> : zedaridev::HashByHashInto<zedaridev::PivotStyleInfo> {
};

template <>
struct std::hash<zedaridev::PivotTable> : zedaridev::HashByHashInto<zedaridev::PivotTable> {};
