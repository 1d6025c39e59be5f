/*
 * Copies a block of cells into a self-contained record and pastes such a record into a document.
 * fromSelection writes the block into a small workbook of two sheets, one with contents and
 * complete styles and one with the calculated constants, and keeps beside it the shown texts, the
 * source positions and the spilled cells. jsonData and fromJSON carry the record as text; fromJSON
 * checks each field by itself, and paste checks that the sizes agree before it changes the
 * document. A full paste formats the targets, writes the contents and then formats again where
 * needed, while a paste of values leaves the targets' formats as they were.
 */
#include "Tavelle/commands/GridTransfer.h"

#include "ExcelEngine/document/StyleBookkeeping.h"
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/grid/CellInputText.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/formula/ReferenceMove.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Base64.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/support/NumberText.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tavelle {

using excelengine::ExcelDocument;
using zedaridev::Cell;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;
using zedaridev::Color;
using zedaridev::FormulaExpr;
using zedaridev::Sheet;
using zedaridev::Workbook;

namespace {

// Paste takes this sheet by its position, 0, and does not check its name; for the sheet of
// constants at position 1 it checks the name as well.
constexpr std::string_view clipboardSheetName = "Clipboard";
// The clipboard workbook's second sheet: what each copied cell showed, as constants, for a
// paste of values. Programs that take only the first sheet never see it.
constexpr std::string_view clipboardValuesSheetName = "Clipboard values";
// Base64 text longer than this is refused before it is decoded: no copy of 100,000 cells comes
// near it, and a hostile record must not make us allocate what it names.
constexpr qsizetype longestWorkbookText = qsizetype(64) << 20;

// The one refusal for all unusable records. Being noreturn, it lets callers dereference an
// optional right after the check that calls it.
[[noreturn]] void malformed() {
    throw EditorError(EditorError::Case::clipboardMalformed);
}

// Each colour slot that resolves against the source workbook becomes that explicit colour, so
// theme and indexed colours reach another workbook as the colours they showed.
void resolveColors(CellStyle &style, const Workbook &workbook) {
    const auto resolve = [&](std::optional<Color> &slot) {
        if (!slot)
            return;
        // A colour that does not resolve is left in its slot as it was.
        if (const std::optional<std::string> argb = workbook.resolveColor(*slot))
            slot = Color::rgb(*argb);
    };
    resolve(style.font.color);
    // The accessors give a const view of the fill, so it is changed in a copy and assigned back
    // whole. The same goes for the pattern fill below.
    if (const zedaridev::GradientFill *gradient = style.fill.gradientFill()) {
        zedaridev::GradientFill resolved = *gradient;
        for (auto &stop : resolved.stops) {
            // A stop's colour is not optional, so it is wrapped for `resolve`, which never empties
            // a slot; the dereference after it therefore has a value.
            std::optional<Color> color = stop.color;
            resolve(color);
            stop.color = *color;
        }
        style.fill = zedaridev::Fill(std::move(resolved));
    } else if (const zedaridev::PatternFill *pattern = style.fill.patternFill()) {
        zedaridev::PatternFill resolved = *pattern;
        resolve(resolved.foregroundColor);
        resolve(resolved.backgroundColor);
        style.fill = zedaridev::Fill(std::move(resolved));
    }
    for (zedaridev::Side *side : {&style.border.left, &style.border.right, &style.border.top,
                                  &style.border.bottom, &style.border.diagonal})
        resolve(side->color);
}

// The position of `value` in an ascending list, if it is there.
std::optional<std::size_t> positionIn(const std::vector<std::int64_t> &list, std::int64_t value) {
    // The binary search needs the ascending order. In {2, 4, 7}, 4 gives position 1, while 5 lands
    // on 7 and gives none.
    const auto found = std::lower_bound(list.begin(), list.end(), value);
    if (found == list.end() || *found != value)
        return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}

// An exact integer of a JSON number within [low, high].
std::optional<std::int64_t> exactInteger(const QJsonValue &value, std::int64_t low,
                                         std::int64_t high) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested first, so the cast below cannot overflow, and the negated form also
    // refuses NaN. A `high` below `low` refuses every number.
    if (!(number >= static_cast<double>(low) && number <= static_cast<double>(high))
        || std::floor(number) != number)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

// Reads 1-based row or column numbers that must rise strictly, so duplicates are refused too: [2,
// 5, 5] fails at the second 5. It follows that a list holds at most `high` entries. A missing key
// arrives as an undefined value and fails the array test; an empty array passes here and is
// refused by paste.
std::vector<std::int64_t> ascendingIndices(const QJsonValue &value, std::int64_t high) {
    if (!value.isArray())
        malformed();
    std::vector<std::int64_t> indices;
    const QJsonArray array = value.toArray();
    indices.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue &entry : array) {
        const std::optional<std::int64_t> index = exactInteger(entry, 1, high);
        if (!index || (!indices.empty() && *index <= indices.back()))
            malformed();
        indices.push_back(*index);
    }
    return indices;
}

// The clipboard workbook with only its sheet at `index` read (the others kept as they are),
// with limits that fit `cells` cells: a record from another program must not make a paste
// inflate more than a copy could hold. None when the workbook has no such sheet.
std::optional<Workbook> clipboardWorkbook(const std::vector<std::uint8_t> &bytes,
                                          std::int64_t cells, std::int64_t index) {
    zedaridev::ReadOptions options;
    options.preservesUnknownParts = false;
    options.cellLimit = cells;
    options.sheets = zedaridev::SheetSelection::indices({index});
    options.concurrency = 1;
    options.limits.maxEntries = 1'000;
    options.limits.maxExpandedBytes = std::int64_t(512) << 20;
    options.limits.maxWholeReadBytes = std::int64_t(256) << 20;
    options.limits.ratioFloor = std::int64_t(1) << 20;
    zedaridev::ReadResult read = excelengine::packageCodecSet().read(
        zedaridev::ByteBuffer(bytes), zedaridev::SheetFormat::xlsx, options);
    // `index` counts from 0, so a workbook with one sheet gives none for index 1. For the sheet of
    // constants that is no error: paste falls back to the shown texts.
    if (static_cast<std::int64_t>(read.workbook.sheets.size()) <= index)
        return std::nullopt;
    return std::move(read.workbook);
}

// The clipboard workbook's first sheet.
Sheet clipboardSheet(const std::vector<std::uint8_t> &bytes, std::int64_t cells) {
    const std::optional<Workbook> workbook = clipboardWorkbook(bytes, cells, 0);
    // Without the first sheet there is nothing to fall back on for a full paste, so here its
    // absence makes the record malformed.
    if (!workbook)
        malformed();
    return workbook->sheets[0];
}

// The constant a value is pasted as, when only values are pasted: a date, time or duration as
// its serial number, rich text as its text, a formula as its result; a number keeps every
// digit a file would store for it. None for no value.
std::optional<CellValue> constantOf(const CellValue *value, const zedaridev::DateEpoch &epoch) {
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    case CellValue::Kind::formula:
        // The cached result goes through the same rules, so a formula whose result is a date also
        // ends as a serial number. A formula without a cached result gives none.
        return constantOf(value->cachedValue(), epoch);
    case CellValue::Kind::richText:
        return CellValue::text(value->plainText().value_or(std::string()));
    case CellValue::Kind::number:
        // A calculated number may carry more digits than any double, which files do not keep.
        return CellValue::number(
            zedaridev::parseCellNumber(zedaridev::storedNumberText(*value->decimalValue()))
                .value_or(*value->decimalValue()));
    case CellValue::Kind::date:
    case CellValue::Kind::time:
    case CellValue::Kind::duration: {
        // The serial depends on the epoch, so callers pass the epoch of the workbook the value
        // comes from: the source's while copying, the clipboard workbook's while pasting.
        const std::optional<double> serial = value->serialNumber(epoch);
        const std::optional<zedaridev::Decimal> number =
            serial ? zedaridev::Decimal::fromDouble(*serial) : std::nullopt;
        // Reached when the value has no serial number or the serial has no decimal form; the cell
        // is then treated as having no value.
        if (!number)
            return std::nullopt;
        return CellValue::number(*number);
    }
    default:
        return *value;
    }
}

// Cells of one complete style gathered into rectangles: runs along a row, then runs of equal
// columns on consecutive rows.
struct StyleRectangles {
    CellStyle style;
    // Ranges of one row each, in the order addToRuns met them; mergedDownward relies on that
    // order.
    std::vector<CellRange> runs;
};

// Adds one cell to the group of its style and returns the group's index, which stays valid while
// `groups` grows. Cells must come row by row and left to right, since only the last run of a group
// can be extended: columns 2, 3 and 5 of one row become the runs 2 to 3 and 5.
std::size_t addToRuns(std::vector<StyleRectangles> &groups,
                      std::unordered_map<CellStyle, std::size_t> &groupOf, const CellStyle &style,
                      std::int64_t row, std::int64_t column) {
    // `groups.size()` is the index the new group gets in the push_back below; for a style already
    // known, try_emplace ignores it.
    auto [found, added] = groupOf.try_emplace(style, groups.size());
    if (added)
        groups.push_back({style, {}});
    std::vector<CellRange> &runs = groups[found->second].runs;
    if (!runs.empty() && runs.back().minRow == row && runs.back().maxColumn + 1 == column)
        runs.back().maxColumn = column;
    else
        runs.emplace_back(row, column, row, column);
    return found->second;
}

// Compares each run with the last rectangle only. Columns 2 to 3 on rows 4, 5 and 6 become one
// rectangle, but a style with two separate runs in each row keeps them all apart; the cells
// covered are the same either way.
std::vector<CellRange> mergedDownward(const std::vector<CellRange> &runs) {
    std::vector<CellRange> rectangles;
    for (const CellRange &run : runs) {
        if (!rectangles.empty()) {
            CellRange &last = rectangles.back();
            if (last.minColumn == run.minColumn && last.maxColumn == run.maxColumn
                && last.maxRow + 1 == run.minRow) {
                last.maxRow = run.maxRow;
                continue;
            }
        }
        rectangles.push_back(run);
    }
    return rectangles;
}

// Whether a cell of the range has another style than `style`.
bool differsFrom(const ExcelDocument &document, std::int64_t sheetIndex, const CellRange &range,
                 const CellStyle &style) {
    // Reads the sheet as it is at the time of the call, so the answer reflects edits already made
    // to the document.
    const Sheet &sheet = document.workbook().sheets[static_cast<std::size_t>(sheetIndex)];
    for (std::int64_t r = range.minRow; r <= range.maxRow; ++r)
        for (std::int64_t c = range.minColumn; c <= range.maxColumn; ++c)
            if (sheet.style(r, c) != style)
                return true;
    return false;
}

// The style a cell had before a write: its own when it differs from the default, else its
// row's, else its column's, else the style an unformatted cell has.
const CellStyle &formerStyle(const Sheet &sheet, const CellRef &cell, const CellStyle &unstyled) {
    // Returns a reference into `sheet` or to `unstyled`, so both must outlive its use. `stored`
    // ends with this statement, which is why the style is taken from the sheet and not from that
    // local copy.
    if (const std::optional<Cell> stored = sheet.storedCell(cell.row, cell.column);
        stored && stored->hasCustomStyle())
        return sheet.style(cell.row, cell.column);
    if (const auto row = sheet.rowDimensions().find(cell.row);
        row != sheet.rowDimensions().end() && row->second.style)
        return *row->second.style;
    if (const auto column = sheet.columnDimensions().find(cell.column);
        column != sheet.columnDimensions().end() && column->second.style)
        return *column->second.style;
    return unstyled;
}

// Runs `write`, which changes the cells of `entries` (pairs of a cell and its content), then
// gives back its former style (its own, else its row's, column's or the Normal style) to every
// cell whose style the write changed.
template <typename Entries, typename Write>
void keepingFormats(ExcelDocument &document, std::int64_t sheetIndex, const Entries &entries,
                    Write &&write) {
    const CellStyle unstyled = document.unstyledCellStyle();
    // A copy, not a reference: `write` changes this very sheet, and the former styles must still
    // be readable afterwards. The unstyled style is read before the write for the same reason.
    const Sheet before = document.workbook().sheets[static_cast<std::size_t>(sheetIndex)];
    write();
    for (const auto &[cell, content] : entries) {
        // Only cells whose style really changed are set again, which spares a style edit for each
        // of the others.
        const CellStyle &former = formerStyle(before, cell, unstyled);
        if (document.workbook().sheets[static_cast<std::size_t>(sheetIndex)].style(cell.row,
                                                                                   cell.column)
            != former)
            document.setCellStyle(sheetIndex, CellRange(cell), former);
    }
}

// Writes the values as they are (none clears the cell) in one batch, keeping the cells'
// formats.
void pasteValues(ExcelDocument &document, std::int64_t sheetIndex,
                 const std::vector<ExcelDocument::CellValueEntry> &values) {
    keepingFormats(document, sheetIndex, values,
                   [&] { document.editCellValues(sheetIndex, values); });
}

} // namespace

// These words are stored in the JSON record, so axisFromString must accept exactly the same
// spellings.
std::string_view GridTransfer::toString(Axis axis) noexcept {
    return axis == Axis::rows ? "rows" : "columns";
}

std::optional<GridTransfer::Axis> GridTransfer::axisFromString(std::string_view text) noexcept {
    if (text == "rows")
        return Axis::rows;
    if (text == "columns")
        return Axis::columns;
    return std::nullopt;
}

// A range over all columns consists of whole rows: rows 3 to 5 from column 1 to the column limit
// give Axis::rows. The whole sheet fits both tests and gives none, as does an ordinary block.
std::optional<GridTransfer::Axis> GridTransfer::axisOf(const std::optional<CellRange> &range) {
    if (!range)
        return std::nullopt;
    const bool allColumns = range->minColumn == 1 && range->maxColumn == CellRef::columnLimit;
    const bool allRows = range->minRow == 1 && range->maxRow == CellRef::rowLimit;
    if (allColumns && !allRows)
        return Axis::rows;
    if (allRows && !allColumns)
        return Axis::columns;
    return std::nullopt;
}

std::string GridTransfer::jsonData() const {
    QJsonObject object;
    // JSON strings hold text, so the workbook's raw bytes travel as Base64.
    object.insert(QStringLiteral("workbookData"),
                  QString::fromStdString(zedaridev::base64Encoded(workbookData)));
    QJsonArray rows;
    for (const std::vector<std::string> &row : displayed) {
        QJsonArray texts;
        for (const std::string &text : row)
            texts.append(QString::fromStdString(text));
        rows.append(texts);
    }
    object.insert(QStringLiteral("displayed"), rows);
    const auto numbers = [](const std::vector<std::int64_t> &list) {
        QJsonArray array;
        for (const std::int64_t value : list)
            array.append(static_cast<qint64>(value));
        return array;
    };
    object.insert(QStringLiteral("sourceRows"), numbers(sourceRows));
    object.insert(QStringLiteral("sourceColumns"), numbers(sourceColumns));
    // Without an axis the key is left out rather than written as null, because fromJSON accepts a
    // missing key but refuses one that is not a string.
    if (axis)
        object.insert(QStringLiteral("axis"), QString::fromUtf8(toString(*axis)));
    // An empty list is still written; only an unset one is left out.
    if (spillChildren)
        object.insert(QStringLiteral("spillChildren"), numbers(*spillChildren));
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Throws at the first field that is missing or has the wrong form. Whether `displayed` matches the
// two position lists in size is not checked here but at the start of paste.
GridTransfer GridTransfer::fromJSON(std::string_view json) {
    QJsonParseError error;
    // The length is passed along because a string_view need not end in a null character.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        malformed();
    const QJsonObject object = document.object();
    GridTransfer record;

    const QJsonValue data = object.value(QStringLiteral("workbookData"));
    if (!data.isString())
        malformed();
    const QString dataText = data.toString();
    if (dataText.size() > longestWorkbookText)
        malformed();
    std::optional<std::vector<std::uint8_t>> bytes =
        zedaridev::base64Decoded(dataText.toStdString());
    if (!bytes)
        malformed();
    record.workbookData = std::move(*bytes);

    const QJsonValue displayed = object.value(QStringLiteral("displayed"));
    if (!displayed.isArray())
        malformed();
    for (const QJsonValue &row : displayed.toArray()) {
        if (!row.isArray())
            malformed();
        std::vector<std::string> texts;
        for (const QJsonValue &text : row.toArray()) {
            if (!text.isString())
                malformed();
            texts.push_back(text.toString().toStdString());
        }
        record.displayed.push_back(std::move(texts));
    }
    // Both position lists are read before the spill positions, whose upper bound is the product of
    // their sizes.
    record.sourceRows =
        ascendingIndices(object.value(QStringLiteral("sourceRows")), CellRef::rowLimit);
    record.sourceColumns =
        ascendingIndices(object.value(QStringLiteral("sourceColumns")), CellRef::columnLimit);

    // Undefined means the key is absent, which is allowed. A key that is present with null,
    // another type or an unknown word is refused.
    if (const QJsonValue axis = object.value(QStringLiteral("axis")); !axis.isUndefined()) {
        const std::optional<Axis> read =
            axis.isString() ? axisFromString(axis.toString().toStdString()) : std::nullopt;
        if (!read)
            malformed();
        record.axis = read;
    }
    if (const QJsonValue children = object.value(QStringLiteral("spillChildren"));
        !children.isUndefined()) {
        if (!children.isArray())
            malformed();
        // Both lists hold at most 1,048,576 entries, so the product fits.
        const auto cells = static_cast<std::int64_t>(record.sourceRows.size())
                           * static_cast<std::int64_t>(record.sourceColumns.size());
        std::vector<std::int64_t> positions;
        for (const QJsonValue &entry : children.toArray()) {
            // A position counts the cells row by row from 0: with 3 rows of 4 columns the highest
            // is 11. If either list is empty the bound is -1 and every position is refused. Order
            // and duplicates do not matter, since paste collects the positions in a set.
            const std::optional<std::int64_t> position = exactInteger(entry, 0, cells - 1);
            if (!position)
                malformed();
            positions.push_back(*position);
        }
        record.spillChildren = std::move(positions);
    }
    return record;
}

// Trims a whole-row or whole-column selection to the part in use, checks its size, then visits
// each selected cell once to fill both clipboard sheets and the shown texts together. The selected
// rows and columns are packed without gaps, so source rows 4, 7 and 9 become clipboard rows 1, 2
// and 3; sourceRows and sourceColumns keep the original numbers for moving formulas later.
GridTransfer GridTransfer::fromSelection(const Workbook &workbook, std::int64_t sheetIndex,
                                         CellRange range, std::optional<Axis> axis,
                                         const FlagSet *flaggedRows, const FlagSet *flaggedColumns,
                                         excelengine::FormulaEvaluator::Session &session) {
    const Sheet &source = workbook.sheets[static_cast<std::size_t>(sheetIndex)];
    const std::map<CellRef, CellRange> &spills = session.spillRanges(sheetIndex);
    range.sheet.reset();
    if (axis == Axis::columns) {
        // Spilled cells can lie beyond the last stored one, so both count: with stored cells to
        // row 20 and a spill to row 35, the copy ends at row 35. The minimum of 1 keeps one row
        // for an empty sheet. Whole rows are cut at the last column in the same way.
        std::int64_t last = std::max<std::int64_t>(1, source.maxRow());
        for (const auto &[anchor, spill] : spills)
            last = std::max(last, spill.maxRow);
        range.maxRow = last;
    } else if (axis == Axis::rows) {
        std::int64_t last = std::max<std::int64_t>(1, source.maxColumn());
        for (const auto &[anchor, spill] : spills)
            last = std::max(last, spill.maxColumn);
        range.maxColumn = last;
    }
    // Counted after the trimming, since one untrimmed column alone would count every row of the
    // sheet, and before the position lists are built.
    if (countSelectionCells(range, flaggedRows, flaggedColumns) > cellLimit)
        throw EditorError(EditorError::Case::selectionTooLarge);
    GridTransfer record;
    record.sourceRows = selectionRows(range, flaggedRows);
    record.sourceColumns = selectionColumns(range, flaggedColumns);
    if (record.sourceRows.empty() || record.sourceColumns.empty())
        throw EditorError(EditorError::Case::selectionTooLarge);
    record.axis = axis;
    // Set even when no spilled cell is found, so the loop below can append to it without a check.
    record.spillChildren.emplace();

    Sheet sheet{std::string(clipboardSheetName)};
    sheet.sheetFormat = source.sheetFormat;
    std::map<std::int64_t, zedaridev::RowDimension> rowDimensions;
    for (std::size_t i = 0; i < record.sourceRows.size(); ++i) {
        zedaridev::RowDimension dimension;
        // A row without a height of its own gets the source sheet's default written out, so it
        // keeps its size in a sheet with another default. Column widths are treated alike below.
        dimension.height = source.rowDimension(record.sourceRows[i])
                               .height.value_or(source.sheetFormat.defaultRowHeight);
        rowDimensions.emplace(static_cast<std::int64_t>(i) + 1, std::move(dimension));
    }
    sheet.setRowDimensions(std::move(rowDimensions));
    std::map<std::int64_t, zedaridev::ColumnDimension> columnDimensions;
    for (std::size_t j = 0; j < record.sourceColumns.size(); ++j) {
        zedaridev::ColumnDimension dimension;
        dimension.width = source.columnDimension(record.sourceColumns[j])
                              .width.value_or(source.sheetFormat.effectiveDefaultColumnWidth());
        columnDimensions.emplace(static_cast<std::int64_t>(j) + 1, std::move(dimension));
    }
    sheet.setColumnDimensions(std::move(columnDimensions));

    const CellStyle normal = excelengine::normalStyle(workbook);
    // Many cells share one style object; each is resolved once.
    std::unordered_map<const CellStyle *, zedaridev::RcPtr<const zedaridev::SharedStyle>> resolved;
    // The key is the address of the style, not its content, so the source workbook and `normal`
    // must stay alive and unchanged until the loops below are done.
    const auto sharedResolved = [&](const CellStyle &style) {
        auto [found, added] = resolved.try_emplace(&style);
        if (added) {
            CellStyle copy = style;
            resolveColors(copy, workbook);
            found->second = zedaridev::SharedStyle::make(std::move(copy));
        }
        return found->second;
    };
    const std::int64_t m = static_cast<std::int64_t>(record.sourceColumns.size());
    const std::map<std::int64_t, zedaridev::RowDimension> &sourceRowDimensions =
        source.rowDimensions();
    const std::map<std::int64_t, zedaridev::ColumnDimension> &sourceColumnDimensions =
        source.columnDimensions();
    record.displayed.reserve(record.sourceRows.size());
    zedaridev::Table &table = sheet.primaryTableForWriting();
    Sheet values{std::string(clipboardValuesSheetName)};
    zedaridev::Table &valueTable = values.primaryTableForWriting();
    for (std::size_t i = 0; i < record.sourceRows.size(); ++i) {
        const std::int64_t r = record.sourceRows[i];
        const auto rowDimension = sourceRowDimensions.find(r);
        // The fallback for every cell of this row without a style of its own, looked up once per
        // row.
        const CellStyle *rowStyle =
            rowDimension != sourceRowDimensions.end() && rowDimension->second.style
                ? &*rowDimension->second.style
                : nullptr;
        std::vector<std::string> &texts = record.displayed.emplace_back();
        texts.reserve(record.sourceColumns.size());
        for (std::size_t j = 0; j < record.sourceColumns.size(); ++j) {
            const std::int64_t c = record.sourceColumns[j];
            const std::optional<Cell> stored = source.storedCell(r, c);
            // The order cell, row, column, Normal is the one formerStyle uses. The result is
            // written into each clipboard cell because the clipboard's row and column dimensions
            // carry sizes only; a style inherited from the source row or column would otherwise be
            // lost.
            const CellStyle *style = nullptr;
            if (stored && stored->hasCustomStyle())
                style = &stored->styleRef()->style();
            else if (rowStyle)
                style = rowStyle;
            else if (const auto column = sourceColumnDimensions.find(c);
                     column != sourceColumnDimensions.end() && column->second.style)
                style = &*column->second.style;
            else
                style = &normal;
            zedaridev::RcPtr<const zedaridev::SharedStyle> shared = sharedResolved(*style);
            // The stored content, which may be a formula, goes to the first sheet; this calculated
            // value feeds the sheet of constants and the shown text.
            const excelengine::FormulaEvaluator::Value calculated = session.value(r, c, sheetIndex);

            Cell cell;
            if (stored && stored->value())
                cell.setValueUnformatted(*stored->value());
            // True for a cell filled by a formula in another cell, its anchor. What is copied
            // depends on whether the anchor is part of the copy too.
            if (const std::optional<CellRef> anchor = session.spillOwner(r, c, sheetIndex);
                anchor && *anchor != CellRef(r, c)) {
                if (positionIn(record.sourceRows, anchor->row)
                    && positionIn(record.sourceColumns, anchor->column)) {
                    // The anchor travels along and its formula can fill this cell again at the
                    // target, so the cell is left empty and its position noted: row index 2 and
                    // column index 1 with 4 columns give 2 * 4 + 1 = 9.
                    cell.setValueUnformatted(std::nullopt);
                    record.spillChildren->push_back(static_cast<std::int64_t>(i) * m
                                                    + static_cast<std::int64_t>(j));
                } else {
                    // The formula stays behind, so the cell keeps the value it had as a constant.
                    cell.setValueUnformatted(calculated);
                }
            }
            // A cell without a constant gets no entry in the second sheet, and a paste of values
            // then clears its target.
            if (std::optional<CellValue> constant =
                    constantOf(calculated ? &*calculated : nullptr, workbook.epoch)) {
                Cell shown;
                shown.setValueUnformatted(std::move(constant));
                valueTable.setCell(std::move(shown), static_cast<std::int64_t>(i) + 1,
                                   static_cast<std::int64_t>(j) + 1);
            }
            texts.push_back(excelengine::ExcelFormulaTextFormatter::displayText(
                calculated, shared->style().numberFormat, workbook.epoch));
            // Moves `shared` away, so the number format for the shown text has to be read before
            // this.
            cell.setStyleRef(std::move(shared));
            table.setCell(std::move(cell), static_cast<std::int64_t>(i) + 1,
                          static_cast<std::int64_t>(j) + 1);
        }
    }

    // The order is fixed: paste reads contents from index 0 and constants from index 1.
    Workbook clipboard(std::vector<Sheet>{std::move(sheet), std::move(values)});
    // Serial numbers mean the same dates only under the same epoch, and paste takes the epoch for
    // its constants from this workbook.
    clipboard.epoch = workbook.epoch;
    clipboard.indexedColors = workbook.indexedColors;
    clipboard.theme = workbook.theme;
    clipboard.namedStyles = workbook.namedStyles;
    const zedaridev::ByteBuffer bytes =
        ExcelDocument::initFromWorkbook(std::move(clipboard)).save();
    record.workbookData.assign(bytes.data(), bytes.data() + bytes.size());
    return record;
}

// Checks the record and reads the clipboard workbook first, then inserts rows or columns, sets
// sizes, collects the contents and style groups of all targets, and finally formats and writes.
// Source cell (i, j), counted from 0, goes to targets.rows[i] and targets.columns[j], which need
// not be adjacent when rows or columns are flagged. Returns the range from the requested cell to
// the last target.
CellRange GridTransfer::paste(ExcelDocument &document, std::int64_t sheetIndex,
                              std::int64_t targetRow, std::int64_t targetColumn,
                              const FlagSet *flaggedRows, const FlagSet *flaggedColumns,
                              bool valuesOnly, bool insert, std::optional<Axis> targetAxis) const {
    const auto n = static_cast<std::int64_t>(sourceRows.size());
    const auto m = static_cast<std::int64_t>(sourceColumns.size());
    // n and m are held to the limit one by one before they are multiplied, so the product cannot
    // overflow whatever sizes the record brings.
    if (n == 0 || m == 0 || n > cellLimit || m > cellLimit || n * m > cellLimit
        || static_cast<std::int64_t>(displayed.size()) != n)
        malformed();
    // Every row of texts needs m entries, because the fallback for values indexes them by row and
    // column without a further check.
    for (const std::vector<std::string> &row : displayed)
        if (static_cast<std::int64_t>(row.size()) != m)
            malformed();
    // Inserting works only for whole rows onto whole rows or whole columns onto whole columns, and
    // not under flags, where the targets could be scattered. It is refused here, before the
    // document is touched.
    if (insert && (!axis || axis != targetAxis || flaggedRows || flaggedColumns))
        throw EditorError(EditorError::Case::clipboardAxisMismatch);

    const PasteTargets targets =
        flaggedPasteTargets(targetRow, targetColumn, n, m, flaggedRows, flaggedColumns);
    // Values come from the sheet of constants; a record without one (from an earlier version)
    // pastes the texts the cells showed.
    std::optional<Workbook> values =
        valuesOnly ? clipboardWorkbook(workbookData, n * m, 1) : std::nullopt;
    // clipboardWorkbook has made sure that index 1 exists. A second sheet with another name is not
    // ours, so its content is ignored and the shown texts are used.
    if (values && values->sheets[1].name != clipboardValuesSheetName)
        values.reset();
    // With values only, `source` is an empty sheet that nothing below reads. Otherwise a workbook
    // without a first sheet throws here, while the document is still unchanged.
    const Sheet source =
        valuesOnly ? Sheet(std::string(clipboardSheetName)) : clipboardSheet(workbookData, n * m);
    std::unordered_set<std::int64_t> spills;
    if (spillChildren)
        spills.insert(spillChildren->begin(), spillChildren->end());

    if (insert) {
        if (axis == Axis::columns)
            document.insertColumns(sheetIndex, targetColumn, m);
        else
            document.insertRows(sheetIndex, targetRow, n);
    }
    // Sizes are taken over only when whole rows land on whole rows or whole columns on whole
    // columns; a block pasted elsewhere leaves the target's sizes alone.
    if (!valuesOnly && axis && axis == targetAxis) {
        if (*axis == Axis::columns) {
            for (std::int64_t j = 0; j < m; ++j)
                document.setColumnWidth(sheetIndex, targets.columns[static_cast<std::size_t>(j)],
                                        source.columnDimension(j + 1).width.value_or(
                                            source.sheetFormat.effectiveDefaultColumnWidth()));
        } else {
            for (std::int64_t i = 0; i < n; ++i)
                document.setRowHeight(sheetIndex, targets.rows[static_cast<std::size_t>(i)],
                                      source.rowDimension(i + 1).height.value_or(
                                          source.sheetFormat.defaultRowHeight));
        }
    }

    // Each paste fills just one of these two lists: `valueInputs` when the sheet of constants is
    // there, `inputs` in the other cases.
    std::vector<ExcelDocument::CellEntry> inputs;
    std::vector<ExcelDocument::CellValueEntry> valueInputs;
    inputs.reserve(static_cast<std::size_t>(n * m));
    std::vector<StyleRectangles> groups;
    std::unordered_map<CellStyle, std::size_t> groupOf;
    // Kept aside because the batch writes only the input text of a rich text; its runs are applied
    // cell by cell after the batch.
    std::vector<std::pair<CellRef, std::vector<zedaridev::TextRun>>> richTexts;
    // The style group of every target cell, row by row.
    std::vector<std::size_t> cellGroups;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t row = targets.rows[static_cast<std::size_t>(i)];
        for (std::int64_t j = 0; j < m; ++j) {
            const std::int64_t column = targets.columns[static_cast<std::size_t>(j)];
            const CellRef target(row, column);
            if (values) {
                const std::optional<Cell> cell = values->sheets[1].storedCell(i + 1, j + 1);
                // Reduced to a constant once more, so that a formula in a sheet from elsewhere
                // arrives as its cached result. A missing cell gives none, which clears the
                // target.
                valueInputs.emplace_back(target, constantOf(cell ? cell->value() : nullptr,
                                                            values->epoch));
                continue;
            }
            if (valuesOnly) {
                inputs.emplace_back(
                    target, displayed[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
                continue;
            }
            // A position missing from a foreign workbook pastes as an empty default cell.
            const std::optional<Cell> cell = source.storedCell(i + 1, j + 1);
            // The loops run row by row and left to right, as addToRuns requires. The same order
            // makes entry k of `cellGroups` belong to row k / m and column k % m of the block.
            cellGroups.push_back(addToRuns(
                groups, groupOf, cell ? cell->style() : CellStyle::defaultStyle(), row, column));
            const CellValue *value = cell ? cell->value() : nullptr;
            // A spilled cell is written empty even if the clipboard workbook holds a value there,
            // so that nothing stands in the way of the anchor's formula.
            if (spills.contains(i * m + j) || value == nullptr) {
                inputs.emplace_back(target, std::string());
            } else if (const FormulaExpr *formula = value->formulaExpression()) {
                // The offset is taken from the cell's original place, not from its place in the
                // clipboard sheet: a formula copied from row 5 and pasted into row 12 moves by 7
                // rows. It is worked out for each cell, since flags can leave gaps on either side.
                inputs.emplace_back(target,
                                    zedaridev::moveReferences(
                                        *formula, row - sourceRows[static_cast<std::size_t>(i)],
                                        column - sourceColumns[static_cast<std::size_t>(j)],
                                        zedaridev::ReferenceMove::paste())
                                        .displayText());
            } else {
                inputs.emplace_back(target, cellInputText(*value));
                if (value->kind() == CellValue::Kind::richText)
                    richTexts.emplace_back(target, std::vector<zedaridev::TextRun>(
                                                       value->runs().begin(), value->runs().end()));
            }
        }
    }

    // Without flags the targets are one block, formatted in one pass that hands each cell its
    // style in row order: every call of the style edits adds cell formats to the styles part,
    // so a call per rectangle of a block of mixed styles grew it past what a paste can afford.
    const bool oneBlock = targets.rows.back() - targets.rows.front() + 1 == n
                          && targets.columns.back() - targets.columns.front() + 1 == m;
    // Covers exactly the targets only when `oneBlock` holds; with gaps it would also take in the
    // rows and columns between them.
    const CellRange block(targets.rows.front(), targets.columns.front(), targets.rows.back(),
                          targets.columns.back());
    // Runs up to twice, before the contents are written with `readingPass` true and afterwards
    // with it false, when the styles are set as copied, "@" included.
    const auto formatCells = [&](bool readingPass) {
        const auto pasted = [&](const CellStyle &style) {
            CellStyle result = style;
            if (readingPass && result.numberFormat == "@")
                result.numberFormat = "General";
            return result;
        };
        if (oneBlock) {
            // Starts at 0 on each pass. The callback ignores the style it is handed and takes the
            // next group in turn, so it depends on being called once per cell, row by row, in the
            // order `cellGroups` was filled.
            std::size_t next = 0;
            document.updateCellStyles(sheetIndex, block, [&](CellStyle &style) {
                assert(next < cellGroups.size() && "one call per cell of the block");
                style = pasted(groups[cellGroups[next++]].style);
            });
            return;
        }
        // With gaps between the targets, each style is set rectangle by rectangle. The second pass
        // skips rectangles that already have their style and so mainly restores "@" and whatever
        // the writing changed.
        for (const StyleRectangles &group : groups)
            for (const CellRange &range : mergedDownward(group.runs))
                if (readingPass || differsFrom(document, sheetIndex, range, group.style))
                    document.setCellStyle(sheetIndex, range, pasted(group.style));
    };
    // Values are read under "General" first, so that a number under "@" stays a number.
    if (!groups.empty())
        formatCells(/*readingPass=*/true);
    // For a paste of values no style groups were collected, so no formatting has run by now; both
    // helpers keep the targets' own formats.
    if (values) {
        pasteValues(document, sheetIndex, valueInputs);
    } else if (valuesOnly) {
        pasteTextValues(document, sheetIndex, inputs);
    } else {
        // The batch comes before the rich texts, because it writes those cells as plain text and
        // would replace the runs if it came second.
        document.editCells(sheetIndex, inputs);
        for (const auto &[cell, runs] : richTexts)
            document.editRichTextCell(sheetIndex, cell.row, cell.column, runs);
        bool differs = false;
        // Looks for the first cell whose style is no longer the copied one, as after "General"
        // stood in for "@". With m = 3, k = 7 is the cell two rows down and one column right of
        // the block's corner. If all match, the second pass is spared; scattered targets skip this
        // loop and are compared by rectangle instead.
        for (std::size_t k = 0; k < cellGroups.size() && !differs && oneBlock; ++k)
            differs = document.workbook().sheets[static_cast<std::size_t>(sheetIndex)].style(
                          block.minRow + static_cast<std::int64_t>(k) / m,
                          block.minColumn + static_cast<std::int64_t>(k) % m)
                      != groups[cellGroups[k]].style;
        if (differs || !oneBlock)
            formatCells(/*readingPass=*/false);
    }
    const std::int64_t lastRow = targets.rows.back();
    const std::int64_t lastColumn = targets.columns.back();
    // Includes the requested cell even if the first row or column written lies further on: a
    // target row of 4 and a last row of 9 give rows 4 to 9.
    return CellRange(std::min(targetRow, lastRow), std::min(targetColumn, lastColumn),
                     std::max(targetRow, lastRow), std::max(targetColumn, lastColumn));
}

void pasteTextValues(ExcelDocument &document, std::int64_t sheetIndex,
                     const std::vector<ExcelDocument::CellEntry> &texts) {
    std::vector<ExcelDocument::CellEntry> inputs;
    inputs.reserve(texts.size());
    // The apostrophe keeps the text from being read as a number, date or formula: "00123" is
    // entered as "'00123" and keeps its zeros. An empty text gets none, so it clears the cell.
    for (const auto &[cell, text] : texts)
        inputs.emplace_back(cell, text.empty() ? std::string() : "'" + text);
    // `texts` only names the cells whose formats are kept; what is written is `inputs`, which
    // holds the same cells in the same order.
    keepingFormats(document, sheetIndex, texts,
                   [&] { document.editCells(sheetIndex, inputs); });
}

} // namespace tavelle
