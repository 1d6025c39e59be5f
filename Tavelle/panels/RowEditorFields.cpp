/*
 * Computes what the row editor shows for one row and what saving it sends. Columns flow from span
 * through listedColumns to pageColumns, while firstPage picks the page to open; title and
 * fieldText then fill each field. Drafts are keyed by column number and override the stored text
 * until changes compares the two and yields the cells to write. When a save is refused,
 * refusedFormulaCell looks for the formula at fault and formulaRefusal words the message. Pages
 * count from 0, and columns stay in ascending order throughout.
 */
#include "Tavelle/panels/RowEditorFields.h"

#include "ExcelEngine/document/CellContentEdits.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <charconv>

namespace tavelle::RowEditorFields {

namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;

std::string decimalText(std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room. No terminator is written, hence the length taken from the end pointer.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, written.ptr);
}

} // namespace

ColumnSpan span(const zedaridev::Sheet &sheet, std::int64_t row, const CellRange &selection) {
    for (const auto &table : *sheet.structuredTables) {
        const CellRange &ref = table.ref;
        // Only the selection's first column is tested, and the table's bounds are returned
        // unwidened: a table over columns 2 to 5 with a selection of 4 to 8 gives 2 to 5.
        if (ref.minRow <= row && row <= ref.maxRow && ref.minColumn <= selection.minColumn
            && selection.minColumn <= ref.maxColumn)
            return {ref.minColumn, ref.maxColumn};
    }
    const auto used = sheet.usedRange();
    // Used columns 3 to 6 with a selection of 5 to 9 give 3 to 9.
    return {std::min(used ? used->minColumn : 1, selection.minColumn),
            std::max(used ? used->maxColumn : selection.maxColumn, selection.maxColumn)};
}

std::vector<std::int64_t> listedColumns(ColumnSpan span,
                                        const std::set<std::int64_t> *focusedColumns) {
    std::vector<std::int64_t> columns;
    if (focusedColumns) {
        // The set is ordered, so the walk starts at the first focused column inside the span and
        // stops at the first one beyond it.
        for (auto at = focusedColumns->lower_bound(span.first);
             at != focusedColumns->end() && *at <= span.last; ++at)
            columns.push_back(*at);
        return columns;
    }
    for (std::int64_t column = span.first; column <= span.last; ++column)
        columns.push_back(column);
    return columns;
}

std::vector<std::int64_t> pageColumns(const std::vector<std::int64_t> &listed, std::int64_t page,
                                      std::int64_t pageSize) {
    const auto size = static_cast<std::int64_t>(listed.size());
    // The page count is rounded up: 45 columns at 20 a page give 64 / 20 = 3 pages, so page 3 is
    // already past the end. The pageSize test must come before the division.
    if (page < 0 || pageSize < 1 || page >= (size + pageSize - 1) / pageSize)
        return {};
    const std::int64_t begin = page * pageSize;
    // The last page may be short: page 2 of those 45 columns runs from index 40 to 45, not 60.
    const std::int64_t end = std::min(size, begin + pageSize);
    return {listed.begin() + begin, listed.begin() + end};
}

bool hasNextPage(std::size_t listedCount, std::int64_t page, std::int64_t pageSize) {
    return pageSize * (page + 1) < static_cast<std::int64_t>(listedCount);
}

std::int64_t firstPage(const std::vector<std::int64_t> &listed, std::int64_t firstSelectedColumn,
                       std::int64_t pageSize) {
    // The binary search needs an ascending list, as listedColumns returns. With columns 2, 5, 9,
    // 12, a page size of 2 and column 6 selected, it lands on 9 at index 2, which is page 1.
    const auto at = std::lower_bound(listed.begin(), listed.end(), firstSelectedColumn);
    if (at == listed.end() || pageSize < 1)
        return 0;
    return static_cast<std::int64_t>(at - listed.begin()) / pageSize;
}

std::string pageRangeText(const std::vector<std::int64_t> &page) {
    return decimalText(page.empty() ? 1 : page.front()) + "\u2013"
           + decimalText(page.empty() ? 1 : page.back());
}

std::string title(const zedaridev::Sheet &sheet, std::int64_t row, std::int64_t column) {
    std::int64_t headerRow = 1;
    bool inTable = false;
    for (const auto &table : *sheet.structuredTables) {
        if (table.ref.contains(row, column)) {
            headerRow = table.ref.minRow;
            inTable = true;
            break;
        }
    }
    if (!inTable) {
        if (const auto used = sheet.usedRange())
            headerRow = used->minRow;
    }
    // In the header row itself the column letters are used, since the header text would be the
    // very value being edited.
    if (headerRow != row) {
        const auto header = sheet.value(headerRow, column);
        // A formula's display text is its source, which would otherwise become the field's title.
        if (header && header->kind() != zedaridev::CellValue::Kind::formula) {
            std::string text = header->displayText();
            if (!text.empty())
                return text;
        }
    }
    return QCoreApplication::translate("RowEditor", "Column").toStdString() + " "
           + CellRef::columnLetters(column);
}

std::string storedText(const zedaridev::Sheet &sheet, std::int64_t row, std::int64_t column) {
    const auto value = sheet.value(row, column);
    return value ? value->displayText() : std::string();
}

std::string fieldText(const zedaridev::Sheet &sheet, std::int64_t row, std::int64_t column,
                      const Drafts &drafts) {
    const auto draft = drafts.find(column);
    // Having a draft is what counts, not its content, so a cleared field stays empty instead of
    // showing the stored text again.
    return draft != drafts.end() ? draft->second : storedText(sheet, row, column);
}

std::vector<Change> changes(const zedaridev::Sheet &sheet, std::int64_t row, const Drafts &drafts) {
    std::vector<Change> result;
    for (const auto &[column, text] : drafts) {
        // A draft typed back to the stored text produces no change.
        if (text != storedText(sheet, row, column))
            result.emplace_back(CellRef(row, column), text);
    }
    return result;
}

std::optional<CellRef> refusedFormulaCell(const zedaridev::Sheet &sheet,
                                          const std::vector<Change> &changes,
                                          std::string_view refusal) {
    for (const auto &[cell, text] : changes) {
        if (!text.starts_with('='))
            continue;
        // The refusal arrives as text without a cell, so each formula is read again by itself for
        // the exception it throws; the result is discarded. A formula failing with a different
        // message is passed over and the search goes on.
        try {
            (void)excelengine::classifyCellInput(
                text, sheet.style(cell.row, cell.column).numberFormat == "@");
        } catch (const std::exception &alone) {
            if (refusal == alone.what())
                return cell;
        }
    }
    return std::nullopt;
}

std::string formulaRefusal(std::string_view field, std::string_view refusal) {
    // The message table holds this sentence as a template whose second part is translated on
    // its own, so it reads whole with the refusal in plain words.
    return "The formula in the field " + std::string(field)
           + " cannot be saved until it is corrected. " + std::string(refusal);
}

} // namespace tavelle::RowEditorFields
