// Measures the worksheet part writer without its rows: head, tail and relationships part of a
// sheet with 100,000 external hyperlinks, 100,000 merges and 10,000 conditional formats
// (target: at most 0.15 s).
#include "DovevADAZ/writer/SharedStringTable.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/WorkbookWriter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using dovevadaz::SharedStringTable;
using dovevadaz::StyleRegistry;
using dovevadaz::WarningSink;
using dovevadaz::WorkbookWriter;
using zedaridev::Cell;
using zedaridev::CellRange;
using zedaridev::CellStyle;
using zedaridev::CellValue;
using zedaridev::ConditionalFormattingRule;
using zedaridev::Hyperlink;
using zedaridev::MultiCellRange;
using zedaridev::Sheet;

// Each row number becomes one group of features in its own columns, so links, merges and formats
// never overlap. Row 5, for example, gets a linked cell in A5, a merge of B5:C5 and the rule D5>0
// over D5:F5. Rows past 10,000 have no rule.
Sheet frameSheet() {
    Sheet sheet("Frame");
    std::vector<CellRange> merges;
    merges.reserve(100'000);
    for (std::int64_t row = 1; row <= 100'000; ++row) {
        sheet.setCell(Cell(CellValue::integer(row), CellStyle(),
                           Hyperlink{"https://example.com/page/" + std::to_string(row),
                                     std::nullopt, std::nullopt, false}),
                      row, 1);
        merges.emplace_back(row, 2, row, 3);
    }
    sheet.setMerges(std::move(merges));
    std::vector<zedaridev::ConditionalFormatting> formats;
    formats.reserve(10'000);
    // The index starts at 0 while rows start at 1, so index + 1 gives the row, the formula's
    // reference and the rule's last argument, which therefore differs for each rule.
    for (std::int64_t index = 0; index < 10'000; ++index)
        formats.emplace_back(
            MultiCellRange{CellRange(index + 1, 4, index + 1, 6)},
            std::vector<ConditionalFormattingRule>{ConditionalFormattingRule::expression(
                "D" + std::to_string(index + 1) + ">0", zedaridev::DifferentialStyle(), index + 1)},
            false);
    sheet.conditionalFormatting.write() = std::move(formats);
    return sheet;
}

// The sheet is built once before the loop, so its construction stays out of the measured time.
void BM_WriteWorksheetFrame(benchmark::State &state) {
    const Sheet sheet = frameSheet();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Each pass starts with an empty registry, string table and warning sink, so no pass finds
        // styles or strings that an earlier one registered.
        StyleRegistry registry;
        SharedStringTable strings;
        WarningSink warnings;
        const WorkbookWriter::SheetPart part =
            WorkbookWriter::writeWorksheet(sheet, {}, registry, strings, warnings);
        // The relationships part is optional and counts as zero bytes when absent. The sum is
        // assigned, not added up, so the counter below reports a single pass.
        bytes = part.head.size() + part.tail.size() + (part.rels ? part.rels->size() : 0);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["frameBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteWorksheetFrame)->Unit(benchmark::kMillisecond);

} // namespace
