/*
 * Builds, names, checks and hashes structured tables. New tables go through the constructor, which
 * fills in a missing display name and autofilter, while `memberwise` steers around those defaults
 * to keep what was read. `initFromRange` derives distinct column names from header cells, and
 * `uniqueColumnName` applies the same numbering to one column of an existing table. None of these
 * check the result: `validate` is a separate step that throws on the first problem. Names are
 * compared without regard to case when they are made and when they are validated.
 */
#include "ZedarIdev/features/StructuredTable.h"

#include "ZedarIdev/cells/detail/A1Text.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <unordered_map>
#include <unordered_set>

namespace zedaridev {

namespace {

// Indexed by the enum value, so the order must follow `TotalsRowFunction`. Some words differ from
// the case names, such as "countNums" for `countNumbers` and "var" for `variance`.
constexpr std::array<std::string_view, 9> totalsRowFunctionTexts = {
    "sum", "min", "max", "average", "count", "countNums", "stdDev", "var", "custom"};

// The number of lines from `first` to `last` inclusive. A table read from a file may carry any
// bounds, so this saturates rather than wraps.
std::int64_t lineCount(std::int64_t first, std::int64_t last) noexcept {
    // Rows 2 to 5 give 3 + 1 = 4. Reversed bounds give zero or less: 5 to 2 gives -3 + 1 = -2,
    // which callers must expect.
    return detail::saturatingAdd(detail::saturatingSubtract(last, first), 1);
}

// Wider than the digits 0 to 9: any scalar with a Unicode numeric type counts, such as "½".
bool startsNumeric(char32_t scalar) noexcept {
    return numericType(scalar) != NumericType::none;
}

} // namespace

std::optional<StructuredTableColumn::TotalsRowFunction>
StructuredTableColumn::totalsRowFunctionFromString(std::string_view text) noexcept {
    return fromRawText<TotalsRowFunction>(totalsRowFunctionTexts, text);
}

std::string_view toString(StructuredTableColumn::TotalsRowFunction function) noexcept {
    return rawText(totalsRowFunctionTexts, function);
}

// The flags are positional, in field order: first column, last column, row stripes, column
// stripes.
const TableStyleInfo &TableStyleInfo::defaultStyle() {
    static const TableStyleInfo style{"TableStyleMedium9", false, false, true, false};
    return style;
}

// Members are initialised in declaration order, so `name` is ready when `displayName` falls back
// to it. The fallback reads `this->name` because the parameter has already been moved from.
StructuredTable::StructuredTable(
    std::string name, CellRange ref, std::vector<StructuredTableColumn> columns,
    std::optional<std::string> displayName, std::int64_t headerRowCount,
    std::int64_t totalsRowCount, bool totalsRowShown, std::optional<TableStyleInfo> styleInfo,
    std::optional<CellRange> autoFilter, std::vector<FilterColumn> filterColumns,
    std::optional<std::string> comment, std::optional<std::string> tableType)
    : name(std::move(name))
    , displayName(displayName ? std::move(*displayName) : this->name)
    , ref(std::move(ref))
    , headerRowCount(headerRowCount)
    , totalsRowCount(totalsRowCount)
    , totalsRowShown(totalsRowShown)
    , columns(std::move(columns))
    , styleInfo(std::move(styleInfo))
    , autoFilter(std::move(autoFilter))
    , filterColumns(std::move(filterColumns))
    , comment(std::move(comment))
    , tableType(std::move(tableType)) {
    // `this->` matters here: the parameter of the same name has been moved from, and the default
    // must land in the member.
    if (!this->autoFilter && headerRowCount >= 1)
        this->autoFilter = this->ref;
}

// The display name reaches the constructor as a present optional, so even an empty one is kept and
// not replaced by `name`.
StructuredTable StructuredTable::memberwise(
    std::string name, std::string displayName, CellRange ref, std::int64_t headerRowCount,
    std::int64_t totalsRowCount, bool totalsRowShown, std::vector<StructuredTableColumn> columns,
    std::optional<TableStyleInfo> styleInfo, std::optional<CellRange> autoFilter,
    std::vector<FilterColumn> filterColumns, std::optional<SortState> autoFilterSortState,
    std::optional<std::string> comment, std::optional<std::string> tableType,
    std::map<std::string, std::string> otherAttributes, std::vector<XMLFragment> fragments,
    std::optional<std::string> partPath, std::optional<std::string> relationshipId,
    std::optional<std::int64_t> sourceID) {
    // No header row, so the constructor fills in no autofilter; the given one is set after.
    StructuredTable table(std::move(name), std::move(ref), std::move(columns),
                          std::move(displayName), /*headerRowCount=*/0, totalsRowCount,
                          totalsRowShown, std::move(styleInfo), std::nullopt,
                          std::move(filterColumns), std::move(comment), std::move(tableType));
    // The real count is set only now, past the constructor's default: a table read with one header
    // row and no autofilter stays without one.
    table.headerRowCount = headerRowCount;
    table.autoFilter = std::move(autoFilter);
    table.autoFilterSortState = std::move(autoFilterSortState);
    table.otherAttributes = std::move(otherAttributes);
    table.fragments = std::move(fragments);
    table.partPath = std::move(partPath);
    table.relationshipId = std::move(relationshipId);
    table.sourceID = sourceID;
    return table;
}

StructuredTable StructuredTable::initFromRange(std::string name, const CellRange &range,
                                               const std::vector<std::optional<CellValue>> &headers,
                                               std::optional<std::string> displayName,
                                               std::int64_t totalsRowCount,
                                               std::optional<TableStyleInfo> styleInfo) {
    std::vector<StructuredTableColumn> columns;
    columns.reserve(headers.size());
    std::unordered_set<std::string> acceptedLowered;
    // The next suffix to try for each base name: a candidate once taken stays taken, so a run of
    // equal headers costs linear time rather than quadratic.
    std::unordered_map<std::string, std::int64_t> nextSuffix;
    // Each pass settles one column, left to right, so an earlier column keeps its plain name and a
    // later duplicate gets the number.
    for (std::size_t position = 0; position < headers.size(); ++position) {
        const std::int64_t id = static_cast<std::int64_t>(position) + 1;
        std::string base = headers[position] ? headers[position]->displayText() : std::string();
        // A present cell whose display text is empty is treated like an absent one. The made-up
        // name is still checked below: after a header "Column2", an empty second cell becomes
        // "Column22".
        if (base.empty())
            base = "Column" + integerText(id);
        std::string candidate = base;
        std::string lowered = lowerCased(candidate);
        if (acceptedLowered.contains(lowered)) {
            // The reference points into the map, so the increments carry over to the next equal
            // header. Keys are exact spellings: for "A", "A", "a" the second becomes "A2", and "a"
            // starts its own count at 2, finds "a2" taken and becomes "a3".
            std::int64_t &suffix = nextSuffix.try_emplace(base, 2).first->second;
            do {
                candidate = base + integerText(suffix++);
                lowered = lowerCased(candidate);
            } while (acceptedLowered.contains(lowered));
        }
        // The name is recorded with its suffix, so later headers are checked against generated
        // names too: "Qty", "Qty", "Qty2" become "Qty", "Qty2", "Qty22".
        acceptedLowered.insert(std::move(lowered));
        columns.push_back(StructuredTableColumn{id, std::move(candidate)});
    }
    return StructuredTable(std::move(name), range, std::move(columns), std::move(displayName),
                           /*headerRowCount=*/1, totalsRowCount, /*totalsRowShown=*/false,
                           std::move(styleInfo), range, {}, std::nullopt, std::nullopt);
}

std::string StructuredTable::uniqueColumnName(std::string_view header, std::size_t position) const {
    const std::string base = header.empty()
                                 ? "Column" + integerText(static_cast<std::int64_t>(position) + 1)
                                 : std::string(header);
    // The column at `position` is skipped, so a column can keep its own name. A position past the
    // end skips nothing and compares with all columns.
    const auto taken = [&](std::string_view candidate) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (i != position && compareCaseInsensitive(columns[i].name, candidate) == 0)
                return true;
        return false;
    };
    // The number is appended to `base`, not to the last candidate, so "Total" is followed by
    // "Total2" and "Total3". The loop ends because a finite list of columns can only take finitely
    // many candidates.
    std::string candidate = base;
    for (std::int64_t suffix = 2; taken(candidate); ++suffix)
        candidate = base + integerText(suffix);
    return candidate;
}

std::string StructuredTable::sanitizedName(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // Works on whole user-perceived characters and judges each by its first scalar, so a letter
    // keeps its combining accents and an emoji of several scalars becomes a single "_". "2024
    // Sales!" first becomes "2024_Sales_", then "_2024_Sales_".
    GraphemeIterator characters(text);
    while (const std::optional<std::string_view> character = characters.next()) {
        const char32_t first = decodeUTF8Scalar(*character).scalar;
        if (isAlphabetic(first) || startsNumeric(first) || *character == "_" || *character == ".")
            result += *character;
        else
            result += '_';
    }
    // Only an empty input gets here, since each character adds itself or "_": "!!!" gives "___".
    if (result.empty())
        return "Table1";
    if (startsNumeric(decodeUTF8Scalar(result).scalar))
        result.insert(result.begin(), '_');
    return result;
}

// Rows 1 to 10 with one header and one totals row give 2 to 9. Row 1 alone with a header gives
// first 2 and last 1, hence none. Bounds read from a file can be extreme, so an overflow in either
// sum also gives none.
std::optional<StructuredTable::RowSpan> StructuredTable::dataRowRange() const noexcept {
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (__builtin_add_overflow(ref.minRow, headerRowCount, &first)
        || __builtin_sub_overflow(ref.maxRow, totalsRowCount, &last) || last < first)
        return std::nullopt;
    return RowSpan{first, last};
}

void StructuredTable::validate() const {
    if (name.empty())
        throw SheetError::invalidWorkbook("a table needs a name");
    const std::string subject = "table " + detail::inQuotes(name);
    if (columns.empty())
        throw SheetError::invalidWorkbook(subject + " has no columns");
    const std::int64_t width = lineCount(ref.minColumn, ref.maxColumn);
    // The sign is tested before the cast, because a negative width would turn into a huge unsigned
    // number.
    if (width < 0 || columns.size() != static_cast<std::uint64_t>(width))
        throw SheetError::invalidWorkbook(subject + " covers " + integerText(width)
                                          + " column(s) but names " + integerText(columns.size()));
    // A table without body rows passes: two rows with one header and one totals row compare 2 < 2.
    if (lineCount(ref.minRow, ref.maxRow) < detail::saturatingAdd(headerRowCount, totalsRowCount))
        throw SheetError::invalidWorkbook(subject + " is too short for its header and totals rows");
    std::unordered_set<std::string> seen;
    for (const StructuredTableColumn &column : columns) {
        if (column.name.empty())
            throw SheetError::invalidWorkbook(subject + " has an unnamed column");
        // `insert` reports false when the lowered name is already present, so "Total" and "TOTAL"
        // clash.
        if (!seen.insert(lowerCased(column.name)).second)
            throw SheetError::invalidWorkbook(subject + " names the column "
                                              + detail::inQuotes(column.name) + " twice");
    }
}

void StructuredTableColumn::hashInto(Hasher &hasher) const {
    std::optional<std::string_view> functionText;
    if (totalsRowFunction)
        functionText = toString(*totalsRowFunction);
    feedFields(hasher, id, name, totalsRowLabel, functionText, totalsRowFormula,
               calculatedColumnFormula);
}

void TableStyleInfo::hashInto(Hasher &hasher) const {
    feedFields(hasher, name, showsFirstColumn, showsLastColumn, showsRowStripes,
               showsColumnStripes);
}

// Must not take in a field that `operator==` leaves out, or equal tables could hash differently.
void StructuredTable::hashInto(Hasher &hasher) const {
    feedFields(hasher, name, displayName, ref, headerRowCount, totalsRowCount, totalsRowShown,
               columns, styleInfo, autoFilter, filterColumns, autoFilterSortState, comment,
               tableType, otherAttributes, fragments);
}

bool operator==(const StructuredTable &a, const StructuredTable &b) {
    return a.name == b.name && a.displayName == b.displayName && a.ref == b.ref
           && a.headerRowCount == b.headerRowCount && a.totalsRowCount == b.totalsRowCount
           && a.totalsRowShown == b.totalsRowShown && a.columns == b.columns
           && a.styleInfo == b.styleInfo && a.autoFilter == b.autoFilter
           && a.filterColumns == b.filterColumns && a.autoFilterSortState == b.autoFilterSortState
           && a.comment == b.comment && a.tableType == b.tableType
           && a.otherAttributes == b.otherAttributes && a.fragments == b.fragments;
}

} // namespace zedaridev
