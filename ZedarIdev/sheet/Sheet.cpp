/*
 * Carries out a sheet's operations: reading cells, adding tables and drawn objects, fitting column
 * widths, and turning print settings into text and back. Cell reads go through the first entry of
 * the table list, with a shared empty table standing in when the list is empty. Objects are
 * collected in separate lists, which are changed through write(). The adding functions that take
 * an address or range as text parse it first and then call the typed version; text that does not
 * parse gives false or an empty optional and leaves the sheet as it was.
 */
#include "ZedarIdev/sheet/Sheet.h"

#include "ZedarIdev/cells/RangeBounds.h"
#include "ZedarIdev/cells/SheetNames.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/TextWidth.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace zedaridev {

// The list starts with one default table, which is the primary one, so the first addTable() on a
// new sheet returns index 1.
Sheet::Sheet(std::string name)
    : name(std::move(name))
    , tables(std::vector<Table>(1)) {}

// A freeze at row 1, column 1 has no rows above it and no columns to its left, so it is stored as
// absent. "Nothing frozen" thus has a single stored form.
void Sheet::setFreezePanes(std::optional<CellRef> cell) noexcept {
    if (cell && *cell == CellRef(1, 1))
        cell.reset();
    m_freezePanes = cell;
}

// The unread mark is tested first and wins even when a foreign sheet is also held.
SheetContentState Sheet::contentState() const noexcept {
    if (preserved->isUnread)
        return SheetContentState::unread;
    return preserved->foreignSheet ? SheetContentState::nonGrid : SheetContentState::grid;
}

// ---- Tables ------------------------------------------------------------------------------------

const Table &Sheet::primaryTable() const noexcept {
    // Returning this shared table lets the const readers work on an empty list without adding to
    // it. The reference is to be read at once: a later change to the table list can leave it
    // stale.
    static const Table empty;
    return tables->empty() ? empty : tables->front();
}

// Unlike the reading version, this adds a default table when the list is empty, so the change has
// somewhere to go. The reference stops being valid once the vector reallocates, for example in
// addTable().
Table &Sheet::primaryTableForWriting() {
    std::vector<Table> &list = tables.write();
    if (list.empty())
        list.emplace_back();
    return list.front();
}

// Replaces only the first entry, so the tables after it keep their indexes.
void Sheet::setPrimaryTable(Table table) {
    std::vector<Table> &list = tables.write();
    if (list.empty())
        list.push_back(std::move(table));
    else
        list.front() = std::move(table);
}

std::int64_t Sheet::addTable(std::optional<std::string> tableName, std::int64_t anchorRow,
                             std::int64_t anchorColumn) {
    std::vector<Table> &list = tables.write();
    // The size before the append is the new table's 0-based index. Callers get an index rather
    // than a reference because a later append may move the tables.
    const auto index = static_cast<std::int64_t>(list.size());
    Table &table = list.emplace_back(std::move(tableName));
    table.anchor = CellRef(anchorRow, anchorColumn);
    return index;
}

namespace {

// trunc(coordinate / step) + 1, or none when the coordinate is not finite or the result does not
// fit 64 bits. The bound is the largest double below 2^63, so the conversion is defined.
std::optional<std::int64_t> gridLineAt(double coordinate, double step) {
    if (!std::isfinite(coordinate))
        return std::nullopt;
    const double quotient = std::trunc(coordinate / step);
    constexpr double limit = 9'223'372'036'854'774'784.0;
    if (quotient >= limit || quotient < -limit)
        return std::nullopt;
    return static_cast<std::int64_t>(quotient) + 1;
}

} // namespace

std::optional<std::int64_t> Sheet::addTableAtPosition(std::optional<std::string> tableName,
                                                      double x, double y) {
    // Rows are counted in steps of 20 and columns in steps of 98, so x = 200, y = 45 anchors at
    // row 3, column 3. Both are worked out before anything is added, so a failure leaves no
    // half-placed table.
    const auto row = gridLineAt(y, 20);
    const auto column = gridLineAt(x, 98);
    if (!row || !column)
        return std::nullopt;
    const std::int64_t index = addTable(std::move(tableName), *row, *column);
    // The anchor holds only the cell, so the exact point is kept beside it.
    tables.write()[static_cast<std::size_t>(index)].position = CanvasPoint{x, y};
    return index;
}

// ---- Reads -------------------------------------------------------------------------------------

std::map<CellRef, Cell> Sheet::cells() const {
    std::map<CellRef, Cell> all;
    primaryTable().forEachStoredCell([&](std::int64_t row, std::int64_t column, const Cell &cell) {
        // Cells arrive row by row in ascending order, so each belongs at the end of the map and
        // the hint spares a search. A wrong hint would cost time but still give a correct map.
        all.emplace_hint(all.end(), CellRef(row, column), cell);
    });
    return all;
}

std::optional<Cell> Sheet::storedCell(std::int64_t row, std::int64_t column) const {
    // The pointer refers into the table; the cell is copied out so that the result outlives later
    // edits.
    if (const Cell *cell = primaryTable().storedCell(row, column))
        return *cell;
    return std::nullopt;
}

std::optional<Cell> Sheet::storedCellAtAddress(std::string_view a1) const {
    if (const Cell *cell = primaryTable().storedCellAtAddress(a1))
        return *cell;
    return std::nullopt;
}

RangeView Sheet::rangeView(const CellRange &range) const {
    return primaryTable().view(range);
}

std::optional<RangeView> Sheet::rangeViewFromText(std::string_view rangeText) const {
    return primaryTable().viewOfRangeText(rangeText);
}

// The table stores its cells row by row, so collecting in storage order gives row, then column.
std::vector<std::pair<CellRef, CellNote>> Sheet::notes() const {
    std::vector<std::pair<CellRef, CellNote>> found;
    primaryTable().forEachStoredCell([&](std::int64_t row, std::int64_t column, const Cell &cell) {
        if (const auto &note = cell.note())
            found.emplace_back(CellRef(row, column), *note);
    });
    return found;
}

std::vector<std::pair<CellRef, CommentThread>> Sheet::commentThreads() const {
    std::vector<std::pair<CellRef, CommentThread>> found;
    primaryTable().forEachStoredCell([&](std::int64_t row, std::int64_t column, const Cell &cell) {
        if (const auto &thread = cell.thread())
            found.emplace_back(CellRef(row, column), *thread);
    });
    return found;
}

// ---- Column auto-fit ---------------------------------------------------------------------------

namespace {

// Widens the column to fit content `widest` units wide: (w + 7 - 5) / 7, with 16 more units for
// the filter button when the autofilter spans the column; 0 when not positive, then capped. A
// column at least that wide already is left alone.
void fitColumn(Sheet &sheet, std::int64_t column, std::int64_t widest, double maximumWidth) {
    // A column without measurable content keeps its width, even when the filter button would need
    // room.
    if (widest < 1)
        return;
    const auto &filter = sheet.autoFilter;
    if (filter && filter->minColumn <= column && column <= filter->maxColumn)
        widest += 16;
    // Content 10 units wide gives 12 / 7, about 1.71; under a filter button it counts as 26 and
    // gives 28 / 7 = 4.
    double width = static_cast<double>(widest + 7 - 5) / 7.0;
    if (!(width > 0))
        width = 0;
    width = std::min(width, maximumWidth);
    const auto &current = sheet.columnDimension(column).width;
    // Fitting only ever widens. The negated comparison also leaves alone a current width that is
    // not a number, since every comparison with it is false.
    if (current && !(*current < width))
        return;
    sheet.setColumnWidth(width, column);
}

} // namespace

void Sheet::autoFitColumns(double maximumWidth) {
    const auto used = usedRange();
    if (!used)
        return;
    // One pass over the stored cells collects each column's widest value.
    std::unordered_map<std::int64_t, std::int64_t> widest;
    primaryTable().forEachStoredCell(*used,
                                     [&](std::int64_t, std::int64_t column, const Cell &cell) {
                                         // Cells stored without a value, such as those holding
                                         // only a note, make no map entry, so their column is not
                                         // touched on their account.
                                         if (const CellValue *value = cell.value()) {
                                             std::int64_t &w = widest[column];
                                             w = std::max(w, TextWidth::valueWidth(*value));
                                         }
                                     });
    // The map's iteration order is unspecified; sorting makes the widths get set in ascending
    // column order on every run. Widths change only now, after the walk over the cells has ended.
    std::vector<std::pair<std::int64_t, std::int64_t>> columns(widest.begin(), widest.end());
    std::sort(columns.begin(), columns.end());
    for (const auto &[column, w] : columns)
        fitColumn(*this, column, w, maximumWidth);
}

void Sheet::autoFitColumn(std::int64_t column, double maximumWidth) {
    const auto used = usedRange();
    if (!used)
        return;
    std::int64_t widest = 0;
    // Only the used rows of this one column are walked. When it holds no values, `widest` stays 0
    // and fitColumn() leaves the column alone.
    primaryTable().forEachStoredCell(CellRange(used->minRow, column, used->maxRow, column),
                                     [&](std::int64_t, std::int64_t, const Cell &cell) {
                                         if (const CellValue *value = cell.value())
                                             widest =
                                                 std::max(widest, TextWidth::valueWidth(*value));
                                     });
    fitColumn(*this, column, widest, maximumWidth);
}

// True means that the letters named a column, not that its width changed: an empty or already wide
// enough column is left as it is.
bool Sheet::autoFitColumnFromLetters(std::string_view letters, double maximumWidth) {
    const auto column = CellRef::columnNumber(letters);
    if (!column)
        return false;
    autoFitColumn(*column, maximumWidth);
    return true;
}

// ---- Print titles and print area ---------------------------------------------------------------

namespace {

// Splits area lists at commas outside quoted sheet names. A quote opens only at the start of
// an area (a bare name such as It's!A1 holds one without quoting), "''" inside is a quote, and
// empty areas are dropped. A quote still open at the end quotes nothing: the rest is read again
// and splits at every comma.
std::vector<std::string_view> splitAreas(std::string_view text) {
    // The pieces are views into `text`, so they are valid only as long as the caller's characters
    // are.
    std::vector<std::string_view> areas;
    std::size_t start = 0;
    // `start` moves past the comma even when the area is empty and dropped. For "A1,,B2" the ends
    // 2, 3 and 6 yield "A1", nothing, and "B2".
    const auto endArea = [&](std::size_t end) {
        if (end > start)
            areas.push_back(text.substr(start, end - start));
        start = end + 1;
    };
    bool quoted = false;
    bool quotesAllowed = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (quoted) {
            if (c == '\'') {
                // This step and the one at the loop's end together pass over both quotes of a
                // pair. Without it the second quote would be taken for the closing one, and a
                // comma in the rest of the name would split the area.
                if (i + 1 < text.size() && text[i + 1] == '\'')
                    ++i;
                else
                    quoted = false;
            }
        } else if (c == ',') {
            endArea(i);
        } else if (c == '\'' && i == start && quotesAllowed) {
            quoted = true;
        }
        ++i;
        // The text ran out inside a quote, so scanning goes back to the current area's start with
        // quoting turned off. "'A,B" is then split into "'A" and "B". As `quotesAllowed` is never
        // set again, this happens at most once and the loop ends; areas already collected stay.
        if (i == text.size() && quoted) {
            quoted = false;
            quotesAllowed = false;
            i = start;
        }
    }
    // The last area has no comma after it, so it is closed here.
    endArea(text.size());
    return areas;
}

// The text after a leading sheet name and its "!", or the whole area when it has none. A quoted
// name is read byte by byte ("''" for "'") rather than by user-perceived character, so a name
// holding a quote followed by a combining mark, as this sheet writes it, reads back whole.
std::string_view withoutSheetPrefix(std::string_view area) {
    if (!area.empty() && area.front() == '\'') {
        for (std::size_t i = 1; i < area.size(); ++i) {
            if (area[i] != '\'')
                continue;
            if (i + 1 < area.size() && area[i + 1] == '\'') {
                ++i;
                continue;
            }
            // This is the closing quote. In "'It''s'!A1" it sits at index 6 with "!" at 7, so the
            // result starts at 8: "A1". If no "!" follows, the quoted part is not a sheet name and
            // the area is returned whole.
            return i + 1 < area.size() && area[i + 1] == '!' ? area.substr(i + 2) : area;
        }
        return area;
    }
    // The tail is cut from `area` by its length, so the returned view points into the caller's
    // text and not into the local `prefix`, which dies on return.
    if (const auto prefix = splitSheetPrefix(area))
        return area.substr(area.size() - prefix->rest.size());
    return area;
}

} // namespace

std::optional<std::string> Sheet::printTitlesText() const {
    if (!printTitleRows && !printTitleColumns)
        return std::nullopt;
    // The prefix is repeated before each part. Rows 1 to 2 and columns 1 to 2 give the parts
    // "$1:$2" and "$A:$B", each behind the sheet name, rows first, with a comma between.
    const std::string prefix = quoteSheetName(name) + "!";
    std::string text;
    if (printTitleRows)
        text += prefix + "$" + integerText(printTitleRows->first) + ":$"
                + integerText(printTitleRows->last);
    if (printTitleColumns) {
        if (!text.empty())
            text += ",";
        text += prefix + "$" + CellRef::columnLetters(printTitleColumns->first) + ":$"
                + CellRef::columnLetters(printTitleColumns->last);
    }
    return text;
}

void Sheet::setPrintTitlesText(std::optional<std::string_view> text) {
    // Both titles are cleared before anything is parsed, so a text that names only rows also
    // removes the old columns, and an absent text removes both.
    printTitleRows.reset();
    printTitleColumns.reset();
    if (!text)
        return;
    for (const std::string_view area : splitAreas(*text)) {
        const auto bounds = RangeBounds::parse(withoutSheetPrefix(area));
        if (!bounds)
            continue;
        // Only whole-row areas (no column, both rows) and whole-column areas (no row, both
        // columns) count; a cell range like A1:B2 matches neither branch. Areas with reversed
        // bounds are ignored, and a later valid area of the same kind replaces an earlier one.
        if (!bounds->minColumn && bounds->minRow && bounds->maxRow) {
            if (*bounds->minRow <= *bounds->maxRow)
                printTitleRows = IndexRange{*bounds->minRow, *bounds->maxRow};
        } else if (bounds->minColumn && !bounds->minRow && bounds->maxColumn) {
            if (*bounds->minColumn <= *bounds->maxColumn)
                printTitleColumns = IndexRange{*bounds->minColumn, *bounds->maxColumn};
        }
    }
}

std::optional<std::string> Sheet::printAreaText() const {
    // An empty list means no print area, which is reported as absent rather than as an empty text.
    if (printArea->empty())
        return std::nullopt;
    const std::string prefix = quoteSheetName(name) + "!";
    std::string text;
    for (const CellRange &range : *printArea) {
        if (!text.empty())
            text += ",";
        text += prefix + range.absoluteText();
    }
    return text;
}

void Sheet::setPrintAreaText(std::optional<std::string_view> text) {
    std::vector<CellRange> kept;
    if (text) {
        for (const std::string_view area : splitAreas(*text)) {
            const auto bounds = RangeBounds::parse(withoutSheetPrefix(withoutSheetPrefix(area)));
            // A print area needs all four bounds in order, so whole rows or columns, which
            // setPrintTitlesText() takes, are skipped here. One unusable area does not discard the
            // others.
            if (!bounds || !bounds->minColumn || !bounds->minRow || !bounds->maxColumn
                || !bounds->maxRow || *bounds->maxColumn < *bounds->minColumn
                || *bounds->maxRow < *bounds->minRow)
                continue;
            kept.emplace_back(*bounds->minRow, *bounds->minColumn, *bounds->maxRow,
                              *bounds->maxColumn);
        }
    }
    // The old list is replaced as a whole; an absent text, or one with no usable area, leaves it
    // empty.
    printArea.assign(std::move(kept));
}

// ---- Structured and pivot tables --------------------------------------------------------------

std::optional<std::string> Sheet::addStructuredTable(std::string_view tableName,
                                                     const CellRange &range,
                                                     std::optional<TableStyleInfo> styleInfo) {
    // The header row is read cell by cell, so the width is held to the sheet's columns.
    if (range.minRow < 1 || range.minColumn < 1 || range.maxColumn < range.minColumn
        || range.maxColumn > CellRef::columnLimit)
        return std::nullopt;
    const std::string base = StructuredTable::sanitizedName(tableName);
    // Names are compared in lower case, so "SALES" and "sales" clash. Only this sheet's tables are
    // looked at.
    std::unordered_set<std::string> taken;
    for (const StructuredTable &table : *structuredTables)
        taken.insert(lowerCased(table.name));
    // This local hides the sheet's own `name`. With base "Sales" and "sales" taken, the loop tries
    // "Sales2", then "Sales3", and so on; it ends because the set of taken names is finite.
    std::string name = base;
    for (std::int64_t number = 2; taken.contains(lowerCased(name)); ++number)
        name = base + integerText(number);

    std::vector<std::optional<CellValue>> headers;
    // One entry per column, blank cells included, so positions match the range: for B2:D5 that is
    // 4 - 2 + 1 = 3 headers, read from B2, C2 and D2.
    headers.reserve(static_cast<std::size_t>(range.maxColumn - range.minColumn + 1));
    for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column)
        headers.push_back(value(range.minRow, column));
    structuredTables.write().push_back(
        StructuredTable::initFromRange(name, range, headers, /*displayName=*/std::nullopt,
                                       /*totalsRowCount=*/0, std::move(styleInfo)));
    // The stored name is returned because cleaning or numbering may have made it differ from the
    // requested one.
    return name;
}

std::optional<std::string>
Sheet::addStructuredTableFromText(std::string_view tableName, std::string_view rangeText,
                                  std::optional<TableStyleInfo> styleInfo) {
    const auto range = CellRange::parse(rangeText);
    if (!range)
        return std::nullopt;
    return addStructuredTable(tableName, *range, std::move(styleInfo));
}

std::optional<StructuredTable> Sheet::structuredTableContaining(std::int64_t row,
                                                                std::int64_t column) const {
    // If tables overlap, the one added to the list first wins. The result is a copy, so changing
    // it does not change the sheet.
    for (const StructuredTable &table : *structuredTables)
        if (table.ref.contains(row, column))
            return table;
    return std::nullopt;
}

bool Sheet::addPivotTable(const std::string &pivotName, const CellRange &sourceRange,
                          const std::string &sourceSheet,
                          const std::vector<std::optional<CellValue>> &headers,
                          std::int64_t targetRow, std::int64_t targetColumn,
                          const std::vector<std::string> &rowFieldNames,
                          const std::vector<std::string> &columnFieldNames,
                          const std::vector<std::string> &pageFieldNames,
                          const std::vector<PivotTable::DataFieldSpec> &dataFieldSpecs) {
    // Mind the argument order: the data fields come before the page fields here, the reverse of
    // this method's own parameters.
    auto table = PivotTable::initFromSource(sourceRange, sourceSheet, headers, pivotName, targetRow,
                                            targetColumn, rowFieldNames, columnFieldNames,
                                            dataFieldSpecs, pageFieldNames);
    if (!table)
        return false;
    // Validation comes before the append, so a rejected pivot table never enters the list. Only
    // SheetError turns into false; other exceptions pass to the caller.
    try {
        table->validate();
    } catch (const SheetError &) {
        return false;
    }
    pivotTables.write().push_back(std::move(*table));
    return true;
}

// ---- Conditional formats -----------------------------------------------------------------------

void Sheet::addConditionalFormatting(ConditionalFormattingRule rule, const MultiCellRange &ranges) {
    // The rule's text formula is written relative to one cell, the top-left of the first range in
    // sorted order. Without ranges there is no such cell and the step is skipped.
    if (!ranges.ranges.empty()) {
        const std::vector<CellRange> sorted = ranges.sortedRanges();
        rule.makeTextFormula(
            CellRef(sorted.front().minRow, sorted.front().minColumn).description());
    }
    // A rule arriving with priority 1 is placed behind the existing ones: with priorities 1 and 4
    // present it gets 5, and on a sheet without rules it stays 1. Other priorities are kept as
    // given, even if they repeat one in use.
    if (rule.priority == 1) {
        std::int64_t highest = 0;
        for (const ConditionalFormatting &block : *conditionalFormatting)
            for (const ConditionalFormattingRule &existing : block.rules)
                highest = std::max(highest, existing.priority);
        if (highest > 0)
            rule.priority = highest + 1;
    }
    std::vector<ConditionalFormatting> &blocks = conditionalFormatting.write();
    // Rules for equal ranges share one block, so the new rule joins the first such block;
    // otherwise it starts its own.
    const auto same = std::find_if(blocks.begin(), blocks.end(),
                                   [&](const auto &block) { return block.ranges == ranges; });
    if (same != blocks.end())
        same->rules.push_back(std::move(rule));
    else
        blocks.emplace_back(ranges, std::vector<ConditionalFormattingRule>{std::move(rule)},
                            /*pivot=*/false);
}

bool Sheet::addConditionalFormattingFromText(ConditionalFormattingRule rule,
                                             std::string_view rangesText) {
    const auto ranges = MultiCellRange::parse(rangesText);
    if (!ranges)
        return false;
    addConditionalFormatting(std::move(rule), *ranges);
    return true;
}

std::vector<ConditionalFormattingRule>
Sheet::conditionalFormattingRules(std::int64_t row, std::int64_t column) const {
    std::vector<ConditionalFormattingRule> rules;
    for (const ConditionalFormatting &block : *conditionalFormatting)
        if (block.ranges.contains(row, column))
            rules.insert(rules.end(), block.rules.begin(), block.rules.end());
    // Lower numbers come first. The sort is stable, so rules of equal priority keep their block
    // and insertion order.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const auto &a, const auto &b) { return a.priority < b.priority; });
    return rules;
}

// ---- Pictures, sparklines, shapes and charts ---------------------------------------------------

namespace {

// Runs `add` on the range the text names; false, with nothing run, when it names none.
template <typename F>
bool withParsedRange(std::string_view rangeText, F &&add) {
    const auto range = CellRange::parse(rangeText);
    if (!range)
        return false;
    // `add` runs at most once and before this function returns. That is why the callers' lambdas
    // may capture by reference and move their arguments away.
    std::forward<F>(add)(*range);
    return true;
}

} // namespace

void Sheet::addImage(const SheetImage &image, std::int64_t row, std::int64_t column,
                     const ImagePlacement &placement) {
    SheetImage::Sizing sizing = SheetImage::Sizing::original();
    switch (placement.kind()) {
    case ImagePlacement::Kind::original:
        break;
    case ImagePlacement::Kind::scaled:
        sizing =
            SheetImage::Sizing::scaled(placement.asScaled()->width, placement.asScaled()->height);
        break;
    case ImagePlacement::Kind::fitCell:
        sizing = SheetImage::Sizing::fitCell();
        break;
    case ImagePlacement::Kind::resizeCellToFit: {
        // Here the cell adapts to the picture: 75 by 40 pixels set the width to (75 - 5) / 7 = 10
        // and the height to 40 * 0.75 = 30. Pictures 5 pixels wide or less give width 0. Unlike
        // auto-fit, this can also shrink the column or row.
        const double width = static_cast<double>(image.pixelWidth() - 5) / 7.0;
        setColumnWidth(width > 0 ? width : 0.0, column);
        setRowHeight(static_cast<double>(image.pixelHeight()) * 0.75, row);
        sizing = SheetImage::Sizing::fitCell();
        break;
    }
    }
    // The anchor is set on a copy, so the caller can place the same image several times.
    SheetImage placed = image;
    placed.setAnchor(SheetImage::Anchor::cell(CellRef(row, column), sizing));
    images.write().push_back(std::move(placed));
}

bool Sheet::addImageAtAddress(const SheetImage &image, std::string_view a1,
                              const ImagePlacement &placement) {
    const auto cell = CellRef::parse(a1);
    if (!cell)
        return false;
    addImage(image, cell->row, cell->column, placement);
    return true;
}

void Sheet::addImageSpanning(const SheetImage &image, const CellRange &range) {
    SheetImage placed = image;
    placed.setAnchor(SheetImage::Anchor::span(range));
    images.write().push_back(std::move(placed));
}

bool Sheet::addImageSpanningText(const SheetImage &image, std::string_view rangeText) {
    return withParsedRange(rangeText,
                           [&](const CellRange &range) { addImageSpanning(image, range); });
}

void Sheet::addSparkline(SparklineGroup::Kind kind, std::string dataRange, CellRef location) {
    sparklines.write().emplace_back(std::move(kind), std::move(dataRange), location);
}

bool Sheet::addSparklineAtAddress(SparklineGroup::Kind kind, std::string dataRange,
                                  std::string_view location) {
    // Only the location is parsed; the data range is handed on as text without being checked here.
    const auto cell = CellRef::parse(location);
    if (!cell)
        return false;
    addSparkline(std::move(kind), std::move(dataRange), *cell);
    return true;
}

void Sheet::addShape(Shape shape, const CellRange &range) {
    // Any anchor the shape already had is replaced by the given range.
    shape.setAnchor(SheetImage::Anchor::span(range));
    shapes.write().push_back(std::move(shape));
}

bool Sheet::addShapeFromText(Shape shape, std::string_view rangeText) {
    return withParsedRange(rangeText,
                           [&](const CellRange &range) { addShape(std::move(shape), range); });
}

void Sheet::addTextBox(std::string text, const CellRange &range, std::optional<Font> font) {
    // A text box is an ordinary shape with its own geometry, so it ends up in `shapes` along with
    // the others.
    Shape box(Shape::Geometry::textBox(), std::move(text));
    box.font = std::move(font);
    addShape(std::move(box), range);
}

bool Sheet::addTextBoxFromText(std::string text, std::string_view rangeText,
                               std::optional<Font> font) {
    return withParsedRange(rangeText, [&](const CellRange &range) {
        addTextBox(std::move(text), range, std::move(font));
    });
}

void Sheet::addChart(Chart chart, const CellRange &range) {
    chart.setAnchor(range);
    charts.write().push_back(std::move(chart));
}

bool Sheet::addChartFromText(Chart chart, std::string_view rangeText) {
    return withParsedRange(rangeText,
                           [&](const CellRange &range) { addChart(std::move(chart), range); });
}

std::optional<ConversionWarning> Sheet::drawingSimplificationWarning() const {
    const auto approximated = [](const std::optional<DrawingAnchor> &anchor) {
        return anchor && anchor->needsSimplification();
    };
    // Images and shapes count when their anchor needs simplifying, charts when theirs is not a
    // plain two-cell one. Objects without a drawing anchor never trigger the warning, but
    // unmodelled properties in the drawing info do so on their own.
    const bool triggered =
        std::any_of(images->begin(), images->end(),
                    [&](const SheetImage &image) { return approximated(image.drawingAnchor()); })
        || std::any_of(shapes->begin(), shapes->end(),
                       [&](const Shape &shape) { return approximated(shape.drawingAnchor()); })
        || std::any_of(charts->begin(), charts->end(),
                       [](const Chart &chart) {
                           return chart.drawingAnchor() && !chart.drawingAnchor()->isPlainTwoCell();
                       })
        || (drawingInfo->has_value() && (*drawingInfo)->hasUnmodelledProperties());
    if (!triggered)
        return std::nullopt;
    // One warning covers the whole sheet, however many objects are affected.
    ConversionWarning warning;
    warning.kind = ConversionWarning::Kind::degraded;
    warning.subject = ConversionWarning::Subject::objects;
    warning.sheet = name;
    warning.message = "source drawing details (fractional cell positions, transforms, text "
                      "formatting, geometry or effects) are approximated by the target writer's "
                      "editable model";
    ConversionWarning::Context context;
    context.code = ConversionWarning::Code::drawingSimplified();
    // Objects alone can trigger the warning, so the drawing info may be absent here; the part is
    // then left unset.
    if (drawingInfo->has_value())
        context.part = (*drawingInfo)->part;
    context.preservation = ConversionWarning::Preservation::partial;
    warning.context = std::move(context);
    return warning;
}

} // namespace zedaridev
