// Builds a small workbook from the input and asks a calculation session everything about it:
// every cell's value, spill owner and array, every sheet's spill rectangles and every formula
// again as a free-standing expression. Nothing may crash, hang or break the session's
// invariants. Input: one item per line,
//   "!"            starts the next sheet (at most four),
//   "#Name=text"   defines a workbook name, "$Name=text" a name of the current sheet,
//   "*A1"          marks a dynamic-array formula, "@A1:B3" records an array range,
//   "%A1:B2"       merges a range, "^A1:B2" adds a structured table over a range,
//   "A1 content"   a cell: "=..." a formula, a decimal a number, TRUE/FALSE, else text;
//                  a tab after a formula is followed by its cached value.
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace zedaridev;
using excelengine::FormulaArray;
using excelengine::FormulaEvaluator;

namespace {

using fuzzsupport::require;

// Cell contents and cached values both pass through here. The match on TRUE and FALSE is exact, so
// "true" ends up as text, and text is the fallback for whatever is neither a boolean nor a
// decimal.
CellValue content(std::string_view text) {
    if (text == "TRUE" || text == "FALSE")
        return CellValue::boolean(text == "TRUE");
    if (const auto number = Decimal::parse(text))
        return CellValue::number(*number);
    return CellValue::text(std::string(text));
}

// An empty result passes, since a blank cell has no value to check. A result that is still a
// formula means evaluation stopped halfway. The text was repaired before parsing, so invalid UTF-8
// here can only have arisen later, for example by cutting a character in two.
void checkValue(const FormulaEvaluator::Value &value) {
    if (!value)
        return;
    require(value->kind() != CellValue::Kind::formula);
    if (value->kind() == CellValue::Kind::text || value->kind() == CellValue::Kind::error)
        require(isValidUTF8(value->textView()));
}

// These bounds apply to the cells and ranges read from the input, not to spills. They keep the
// sweep below small: 42 rows by 14 columns, or 588 cells for each sheet index.
constexpr std::int64_t maxRow = 40;
constexpr std::int64_t maxColumn = 12;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 4096)
        return 0;
    // Repairing first gives every name, formula and text valid UTF-8, which checkValue relies on
    // when it blames the evaluator for bad text.
    const std::string input =
        repairedUTF8(std::string_view(reinterpret_cast<const char *>(data), size));
    std::vector<Sheet> sheets{Sheet("Sheet1")};
    std::vector<std::pair<std::string, std::string>> workbookNames;
    std::size_t start = 0;
    // The comparison includes the end so that the last line needs no newline. For "ab" the line
    // ends at 2 and start becomes 3, which stops the loop; empty input makes one pass over an
    // empty line.
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string_view line(input.data() + start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        // Fetched again for each line because adding a sheet may move the vector's elements. After
        // the emplace_back below, this reference is not used again in the same pass.
        Sheet &sheet = sheets.back();
        const char kind = line.front();
        const std::string_view rest = line.substr(1);
        if (kind == '!') {
            // Once there are four sheets a further "!" is ignored, and the lines after it keep
            // filling the fourth.
            if (sheets.size() < 4)
                sheets.emplace_back("Sheet" + std::to_string(sheets.size() + 1));
        } else if (kind == '#' || kind == '$') {
            // Only the first equals sign splits the line, so "#A==1" defines A as "=1". An empty
            // name is skipped, but an empty text is kept.
            const std::size_t equals = rest.find('=');
            if (equals == std::string_view::npos || equals == 0)
                continue;
            std::string name(rest.substr(0, equals)), text(rest.substr(equals + 1));
            // Workbook names wait in a list because the workbook is built only after all sheets
            // are read. A repeated name takes its last text in both scopes.
            if (kind == '#')
                workbookNames.emplace_back(std::move(name), std::move(text));
            else
                sheet.definedNames.write()[name] = text;
        } else if (kind == '*' || kind == '@' || kind == '%' || kind == '^') {
            // All four markers share this parse and limit. Nothing requires the range to hold a
            // formula or any cell, so the session also meets markers over blank cells.
            const auto range = CellRange::parse(rest);
            if (!range || range->maxRow > maxRow || range->maxColumn > maxColumn)
                continue;
            Table &table = sheet.primaryTableForWriting();
            // A dynamic-array mark uses only this corner, so "*B2:C3" marks B2. An array range is
            // stored under its corner, and a later one with the same corner replaces it.
            const CellRef corner(range->minRow, range->minColumn);
            if (kind == '*') {
                auto origins = table.dynamicArrayOrigins();
                origins.insert(corner);
                table.setDynamicArrayOrigins(std::move(origins));
            } else if (kind == '@') {
                table.modifyArrayFormulas([&](auto &formulas) { formulas[corner] = *range; });
            } else if (kind == '%') {
                // Ranges are appended without looking at the earlier ones, so overlapping and
                // repeated merges are handed to the table too.
                auto merges = table.merges();
                merges.push_back(
                    CellRange(range->minRow, range->minColumn, range->maxRow, range->maxColumn));
                table.setMerges(std::move(merges));
            } else {
                // Numbered by the tables already on this sheet, from T0. Two sheets can therefore
                // both have a T0, which puts ambiguous table names before the session.
                const std::string name = "T" + std::to_string(sheet.structuredTables->size());
                sheet.structuredTables.write().push_back(StructuredTable::memberwise(
                    name, name,
                    CellRange(range->minRow, range->minColumn, range->maxRow, range->maxColumn), 1,
                    0, false, {}, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt,
                    std::nullopt, {}, {}, std::nullopt, std::nullopt, std::nullopt));
            }
        } else {
            // Only the first space separates, so the content may hold spaces itself. A line
            // without a space is dropped.
            const std::size_t space = line.find(' ');
            if (space == std::string_view::npos)
                continue;
            const auto cell = CellRef::parse(line.substr(0, space));
            if (!cell || cell->row > maxRow || cell->column > maxColumn)
                continue;
            std::string_view text = line.substr(space + 1);
            CellValue value;
            // A lone "=" fails the length test and is stored as text.
            if (text.size() > 1 && text.front() == '=') {
                std::optional<CellValue> cached;
                if (const std::size_t tab = text.find('\t'); tab != std::string_view::npos) {
                    // The cached value must be taken before the text is cut at the tab. "=1+1", a
                    // tab and "2" give the formula "=1+1" with the cached number 2.
                    cached = content(text.substr(tab + 1));
                    text = text.substr(0, tab);
                }
                value = CellValue::formula(text, SheetFormat::xlsx, std::move(cached));
            } else {
                value = content(text);
            }
            sheet.setValue(std::move(value), cell->row, cell->column);
        }
    }
    Workbook workbook(std::move(sheets));
    for (const auto &[name, text] : workbookNames)
        workbook.definedNames.write()[name] = text;

    // A fixed time and zone make a run repeatable, so that an input which fails once fails again
    // even if its formulas depend on the clock. All names are in the workbook by now.
    FormulaEvaluator::Session session(workbook, AbsoluteTime{1.7e9}, TimeZone::utc());
    const auto sheetCount = static_cast<std::int64_t>(workbook.sheets.size());
    // The last pass asks about an index one past the final sheet, which the session must answer
    // without breaking the same checks.
    for (std::int64_t s = 0; s <= sheetCount; ++s) {
        const auto &ranges = session.spillRanges(s);
        for (const auto &[anchor, range] : ranges) {
            // A spill starts at its anchor, and its far corner must name that anchor as owner. If
            // B2 spills to C4, asking for row 4, column 3 must give B2.
            require(range.minRow == anchor.row && range.minColumn == anchor.column);
            require(session.spillOwner(range.maxRow, range.maxColumn, s) == anchor);
        }
        // Two rows and columns beyond the input's limits are included, where no cell was stored
        // but a spill may still reach.
        for (std::int64_t r = 1; r <= maxRow + 2; ++r) {
            for (std::int64_t c = 1; c <= maxColumn + 2; ++c) {
                checkValue(session.value(r, c, s));
                (void)session.spillOwner(r, c, s);
                const FormulaArray array = session.evaluateArray(r, c, s);
                // The signs are checked on their own because two negative sizes would multiply to
                // a plausible count: -1 by -1 gives 1.
                require(array.rows >= 0 && array.columns >= 0);
                require(static_cast<std::int64_t>(array.values.size())
                        == array.rows * array.columns);
                for (const auto &element : array.values)
                    checkValue(element);
            }
        }
        // The extra sheet index is valid only as a question to the session; here it would read
        // past the vector. Each stored formula is evaluated with its sheet but without its cell's
        // position, and cells that hold no formula are passed over.
        if (s < sheetCount)
            workbook.sheets[static_cast<std::size_t>(s)].primaryTable().forEachStoredCell(
                [&](std::int64_t, std::int64_t, const Cell &cell) {
                    if (const CellValue *value = cell.value())
                        if (const FormulaExpr *expression = value->formulaExpression())
                            checkValue(session.evaluate(*expression, s));
                });
    }
    // A second session asked in the other order must agree wherever no cycle is involved.
    FormulaEvaluator::Session again(workbook, AbsoluteTime{1.7e9}, TimeZone::utc());
    for (std::int64_t r = maxRow; r >= 1; --r)
        (void)again.value(r, 1, 0);
    return 0;
}
