#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/preservation/XMLFragment.h"
#include "ZedarIdev/sheet/FilterColumn.h"
#include "ZedarIdev/sheet/SortState.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// One column of a structured table. Built as an aggregate, fields in this order.
struct StructuredTableColumn {
    /// The function shown in the totals row; raw texts are the file's words. The file's "none"
    /// has no case: an absent function stands for it.
    enum class TotalsRowFunction : std::uint8_t {
        sum,
        min,
        max,
        average,
        count,
        countNumbers,
        standardDeviation,
        variance,
        custom,
    };
    static constexpr std::array<TotalsRowFunction, 9> allTotalsRowFunctions = {
        TotalsRowFunction::sum,
        TotalsRowFunction::min,
        TotalsRowFunction::max,
        TotalsRowFunction::average,
        TotalsRowFunction::count,
        TotalsRowFunction::countNumbers,
        TotalsRowFunction::standardDeviation,
        TotalsRowFunction::variance,
        TotalsRowFunction::custom};

    std::int64_t id = 0;
    /// The header text.
    std::string name{};
    std::optional<std::string> totalsRowLabel{};
    std::optional<TotalsRowFunction> totalsRowFunction{};
    /// Formula of a custom totals cell.
    std::optional<std::string> totalsRowFormula{};
    /// Formula that fills the column.
    std::optional<std::string> calculatedColumnFormula{};

    /// Exact, case-sensitive: "none" and "Sum" give none.
    [[nodiscard]] static std::optional<TotalsRowFunction>
    totalsRowFunctionFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const StructuredTableColumn &, const StructuredTableColumn &) = default;
};

std::string_view toString(StructuredTableColumn::TotalsRowFunction function) noexcept;

/// The style of a structured table. Built as an aggregate, fields in this order.
struct TableStyleInfo {
    std::optional<std::string> name{};
    bool showsFirstColumn = false;
    bool showsLastColumn = false;
    bool showsRowStripes = false;
    bool showsColumnStripes = false;

    /// "TableStyleMedium9" with row stripes only; built once.
    static const TableStyleInfo &defaultStyle();

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const TableStyleInfo &, const TableStyleInfo &) = default;
};

/// A named rectangle of a sheet with header row, named columns, an optional totals row, a style
/// and an autofilter. Nothing is checked on construction; `validate` is what writers call before
/// writing a table. Equality and hashing leave out where the table was read from (`partPath`,
/// `relationshipId`, `sourceID`), so the same table read from two parts compares equal.
struct StructuredTable {
    std::string name;
    /// The name formulas use.
    std::string displayName;
    /// The cells the table covers, header and totals rows included.
    CellRange ref;
    std::int64_t headerRowCount = 0;
    std::int64_t totalsRowCount = 0;
    bool totalsRowShown = false;
    /// One per column of `ref`, left to right.
    std::vector<StructuredTableColumn> columns;
    std::optional<TableStyleInfo> styleInfo;
    std::optional<CellRange> autoFilter;
    std::vector<FilterColumn> filterColumns;
    std::optional<SortState> autoFilterSortState;
    std::optional<std::string> comment;
    std::optional<std::string> tableType;
    /// Attributes of the table element the model does not hold, kept by name.
    std::map<std::string, std::string> otherAttributes;
    /// Child elements the model does not hold, kept verbatim.
    std::vector<XMLFragment> fragments;
    /// Package path of the table part it was read from.
    std::optional<std::string> partPath;
    /// The sheet's relationship to that part.
    std::optional<std::string> relationshipId;
    /// The table's id as read.
    std::optional<std::int64_t> sourceID;

    /// A new table. No display name means `name`; no autofilter means the whole of `ref` when
    /// there is a header row, and none otherwise. No sort state, kept attributes, fragments,
    /// part path, relationship id or source id.
    StructuredTable(std::string name, CellRange ref, std::vector<StructuredTableColumn> columns,
                    std::optional<std::string> displayName, std::int64_t headerRowCount,
                    std::int64_t totalsRowCount, bool totalsRowShown,
                    std::optional<TableStyleInfo> styleInfo, std::optional<CellRange> autoFilter,
                    std::vector<FilterColumn> filterColumns, std::optional<std::string> comment,
                    std::optional<std::string> tableType);

    /// Every field as given, in declaration order, with nothing filled in: a table read without
    /// an autofilter keeps none. Readers build tables with this.
    static StructuredTable
    memberwise(std::string name, std::string displayName, CellRange ref,
               std::int64_t headerRowCount, std::int64_t totalsRowCount, bool totalsRowShown,
               std::vector<StructuredTableColumn> columns, std::optional<TableStyleInfo> styleInfo,
               std::optional<CellRange> autoFilter, std::vector<FilterColumn> filterColumns,
               std::optional<SortState> autoFilterSortState, std::optional<std::string> comment,
               std::optional<std::string> tableType,
               std::map<std::string, std::string> otherAttributes,
               std::vector<XMLFragment> fragments, std::optional<std::string> partPath,
               std::optional<std::string> relationshipId, std::optional<std::int64_t> sourceID);

    /// A table over `range` whose column names come from `headers` (the cells of the range's
    /// first row, absent for an empty cell): a cell's display text, "Column" and its 1-based
    /// position for an empty one, and a number appended (2, 3, ...) to a name that equals an
    /// earlier one ignoring case. One header row, an autofilter over the whole range. Neither
    /// validated nor compared with the range's width.
    static StructuredTable initFromRange(std::string name, const CellRange &range,
                                         const std::vector<std::optional<CellValue>> &headers,
                                         std::optional<std::string> displayName,
                                         std::int64_t totalsRowCount,
                                         std::optional<TableStyleInfo> styleInfo);

    /// The name the column at `position` (from 0) takes for the header text `header`, by the
    /// rules of `initFromRange` against every other column: "Column" and its position from 1
    /// for an empty text, and a number appended (2, 3, ...) while another column has the name
    /// ignoring case.
    std::string uniqueColumnName(std::string_view header, std::size_t position) const;

    /// A valid table name made from any text: every user-perceived character that does not
    /// start with a letter or a number and is not "_" or "." becomes one "_"; "_" goes in front
    /// of a leading number; the empty text gives "Table1".
    static std::string sanitizedName(std::string_view text);

    /// Inclusive first and last sheet rows of the table body.
    struct RowSpan {
        std::int64_t first = 0;
        std::int64_t last = 0;
        friend bool operator==(const RowSpan &, const RowSpan &) = default;
    };
    /// The rows between the header and the totals rows; none when there are none.
    [[nodiscard]] std::optional<RowSpan> dataRowRange() const noexcept;

    /// Throws SheetError::invalidWorkbook naming the first problem: no name, no columns, a
    /// column count that differs from the width of `ref`, too few rows for the header and totals
    /// rows, or a column name that is empty or repeats an earlier one ignoring case. The table
    /// is not changed.
    void validate() const;

    void hashInto(Hasher &hasher) const;

    /// Every field but `partPath`, `relationshipId` and `sourceID`.
    friend bool operator==(const StructuredTable &a, const StructuredTable &b);
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::StructuredTableColumn>
    : zedaridev::HashByHashInto<zedaridev::StructuredTableColumn> {};

template <>
struct std::hash<zedaridev::TableStyleInfo> : zedaridev::HashByHashInto<zedaridev::TableStyleInfo> {
};

template <>
struct std::hash<zedaridev::StructuredTable>
    : zedaridev::HashByHashInto<zedaridev::StructuredTable> {};
