// The waits a user feels around the clipboard, on 1,000 rows by 100 columns of mixed values and
// styles: building the record of a copy (BM_CopyBlock100k, target 0.5 s), pasting a record
// (BM_PasteRecord100k, target 1 s), and reading and writing 100,000 cells of tab-separated
// text (BM_PasteText10MB, target 1 s).
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "Tavelle/commands/ClipboardCommands.h"
#include "Tavelle/commands/GridTransfer.h"
#include "Tavelle/commands/TabSeparatedText.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Times copy and paste work on a block of 100,000 cells without a window. The copy and
// record-paste benchmarks share one lazily built source workbook, while the text benchmark makes
// its own grid of strings. Each benchmark prepares its input before the timed loop, and both
// pastes start every round from a fresh copy of an empty document. A result kept from the last
// round is checked after the loop, so a run that produced nothing throws instead of reporting a
// fast time.
constexpr std::int64_t clipboardRows = 1'000;
constexpr std::int64_t clipboardColumns = 100;

// Numbers, texts, Booleans and formulas under a dozen styles, from a fixed seed.
const zedaridev::Workbook &mixedWorkbook() {
    // Built on the first call and kept for the whole process, so repeated benchmark calls don't
    // rebuild it. Both callers ask for it before their timed loop.
    static const zedaridev::Workbook workbook = [] {
        std::mt19937 random(20'240'301);
        std::vector<zedaridev::CellStyle> styles(12);
        // Index i fixes all three traits: style 5 is not bold, has theme colour 5 % 6 + 4 = 9 and
        // format "@", since 5 % 3 = 2.
        for (std::size_t i = 0; i < styles.size(); ++i) {
            styles[i].font.bold = i % 2 == 0;
            styles[i].font.color = zedaridev::Color::theme(static_cast<std::int64_t>(i % 6) + 4);
            styles[i].numberFormat = i % 3 == 0 ? "0.00" : i % 3 == 1 ? "General" : "@";
        }
        zedaridev::Sheet sheet("Data");
        for (std::int64_t row = 1; row <= clipboardRows; ++row)
            for (std::int64_t column = 1; column <= clipboardColumns; ++column) {
                // One draw per cell decides both its kind and its content, which keeps the sheet
                // the same from run to run.
                const std::uint32_t pick = random();
                // The remainder by 4 picks the kind. In the Boolean branch pick % 8 can only be 2
                // (true) or 6 (false), so both values occur.
                zedaridev::CellValue value =
                    pick % 4 == 0   ? zedaridev::CellValue::integer(pick % 100'000)
                    : pick % 4 == 1 ? zedaridev::CellValue::text("item " + std::to_string(pick))
                    : pick % 4 == 2
                        ? zedaridev::CellValue::boolean(pick % 8 == 2)
                        : zedaridev::CellValue::fromInputText("=A1+" + std::to_string(pick % 9));
                // Styles run in stretches along a row, as formatted tables do.
                sheet.setCell(zedaridev::Cell(
                                  std::move(value),
                                  styles[static_cast<std::size_t>((row / 10 + column / 10) % 12)]),
                              row, column);
            }
        return zedaridev::Workbook({std::move(sheet)});
    }();
    return workbook;
}

// Rows and columns count from 1 with both ends included, matching the cells filled above.
const zedaridev::CellRange block(1, 1, clipboardRows, clipboardColumns);

void BM_CopyBlock100k(benchmark::State &state) {
    const zedaridev::Workbook &workbook = mixedWorkbook();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Made inside the loop, so every round also pays for building a session and reuses nothing
        // held by an earlier one.
        excelengine::FormulaEvaluator::Session session(workbook);
        const tavelle::GridTransfer record = tavelle::GridTransfer::fromSelection(
            workbook, 0, block, std::nullopt, nullptr, nullptr, session);
        // Serialising to JSON is part of the measured copy, and its size feeds the check and the
        // counter below.
        bytes = record.jsonData().size();
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes == 0)
        throw std::logic_error("the copy wrote no record");
    state.counters["recordBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CopyBlock100k)->Unit(benchmark::kMillisecond);

void BM_PasteRecord100k(benchmark::State &state) {
    const zedaridev::Workbook &workbook = mixedWorkbook();
    // Session and record are made once, outside the timing: only the document copy, the paste and
    // the check are measured.
    excelengine::FormulaEvaluator::Session session(workbook);
    const tavelle::GridTransfer record = tavelle::GridTransfer::fromSelection(
        workbook, 0, block, std::nullopt, nullptr, nullptr, session);
    const excelengine::ExcelDocument empty =
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({zedaridev::Sheet("T")}));
    bool lastCellWritten = false;
    for (auto _ : state) {
        excelengine::ExcelDocument document = empty;
        // Pasting at row 2, column 2 shifts the block by one each way, so its last cell, (1000,
        // 100), lands on (1001, 101), the one read back below.
        record.paste(document, 0, 2, 2, nullptr, nullptr, false, false, std::nullopt);
        lastCellWritten = document.workbook()
                              .sheets[0]
                              .value(clipboardRows + 1, clipboardColumns + 1)
                              .has_value();
        benchmark::DoNotOptimize(lastCellWritten);
    }
    if (!lastCellWritten)
        throw std::logic_error("the paste left its last cell empty");
}
BENCHMARK(BM_PasteRecord100k)->Unit(benchmark::kMillisecond);

void BM_PasteText10MB(benchmark::State &state) {
    // 100,000 cells of about 100 characters each.
    std::vector<std::vector<std::string>> grid(static_cast<std::size_t>(clipboardRows));
    std::mt19937 random(7);
    for (auto &row : grid)
        for (std::int64_t column = 0; column < clipboardColumns; ++column)
            row.push_back(std::string(90, static_cast<char>('a' + random() % 26))
                          + std::to_string(random() % 1'000'000));
    // Each cell is 90 equal letters plus 1 to 6 digits, 91 to 96 bytes. The text is joined before
    // the loop, so the rounds time parsing and pasting, not this step.
    const std::string text = tavelle::tabSeparatedText(grid);
    const excelengine::ExcelDocument empty =
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({zedaridev::Sheet("T")}));
    bool lastCellWritten = false;
    for (auto _ : state) {
        const tavelle::TextGrid rows = tavelle::parseTabSeparatedText(text);
        // The target is sized from the parsed rows, with the first row giving the width; front()
        // needs at least one row, which the fixed grid provides.
        const tavelle::PasteTargets targets =
            tavelle::flaggedPasteTargets(1, 1, static_cast<std::int64_t>(rows.size()),
                                         static_cast<std::int64_t>(rows.front().size()));
        excelengine::ExcelDocument document = empty;
        tavelle::ClipboardCommands::pasteTextGrid(document, rows, targets, false, 0);
        lastCellWritten =
            document.workbook().sheets[0].value(clipboardRows, clipboardColumns).has_value();
        benchmark::DoNotOptimize(lastCellWritten);
    }
    if (!lastCellWritten)
        throw std::logic_error("the text paste left its last cell empty");
    state.counters["textBytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_PasteText10MB)->Unit(benchmark::kMillisecond);

} // namespace
