// Measures reading worksheets into the model. BM_ReadWorksheetCells reads the cells benchmark
// workbook (one sheet, 100,000 rows by 10 columns, 1,000,000 cells of integers, decimals,
// shared strings, dates and 10,000 formulas; about 35 MB of sheet XML) from its deflated
// package in memory through the XLSX read entry (target: at most 0.25 s), reporting cells per
// second and the bytes the model's cell storage takes per cell. BM_ReadSharedFormulas reads a
// sheet whose one shared-formula master has 200,000 dependants, each given its own rewritten
// tree (target: 2,000,000 dependants per second or more).
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/reader/SheetParser.h"
#include "DovevADAZ/reader/StylesParser.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/WorksheetCellsPackage.h"

namespace {

using zedaridev::CellValue;

void BM_ReadWorksheetCells(benchmark::State &state) {
    const zedaridev::ByteBuffer &bytes = benchsupport::worksheetCellsPackage();
    const zedaridev::ReadOptions options;
    std::size_t cells = 0;
    std::size_t storageBytes = 0;
    std::size_t formulas = 0;
    for (auto _ : state) {
        zedaridev::ReadResult result = dovevadaz::XLSXCodec::read(bytes, options);
        const zedaridev::Table &table = result.workbook.sheets[0].primaryTable();
        cells = table.storedCellCount();
        formulas = table.storedFormulaCount();
        storageBytes = table.cellStorageMemory();
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        {
            // The workbook is freed outside the measured read.
            zedaridev::ReadResult dropped = std::move(result);
        }
        state.ResumeTiming();
    }
    if (cells != 1'000'000 || formulas != 10'000)
        state.SkipWithError("the read did not give 1,000,000 cells and 10,000 formulas");
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
    state.counters["modelBytes/cell"] =
        static_cast<double>(storageBytes) / static_cast<double>(cells ? cells : 1);
}
BENCHMARK(BM_ReadWorksheetCells)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string sharedFormulaSheet(std::int64_t dependants) {
    std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><sheetData><row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A"
                      + std::to_string(dependants + 1)
                      + "\" si=\"0\">B1+C1*2-$D$1</f><v>0</v></c></row>";
    for (std::int64_t r = 2; r <= dependants + 1; ++r) {
        const std::string row = std::to_string(r);
        xml += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><f t=\"shared\" si=\"0\"/><v>" + row
               + "</v></c></row>";
    }
    return xml + "</sheetData></worksheet>";
}

void BM_ReadSharedFormulas(benchmark::State &state) {
    const std::int64_t dependants = state.range(0);
    const std::string xml = sharedFormulaSheet(dependants);
    const dovevadaz::StylesParser styles;
    std::string lastText;
    std::size_t formulas = 0;
    for (auto _ : state) {
        auto parser = std::make_unique<dovevadaz::SheetParser>(
            "Sheet1", std::span<const CellValue>(),
            std::span<const std::optional<zedaridev::PhoneticText>>(), &styles,
            zedaridev::DateEpoch(), false, std::vector<zedaridev::Relationship>());
        zedaridev::SAXDriver::parseData(xml, "xl/worksheets/sheet1.xml", *parser);
        const zedaridev::Table &table = parser->sheet().primaryTable();
        formulas = table.storedFormulaCount();
        const std::optional<CellValue> last = table.value(dependants + 1, 1);
        lastText = last && last->formulaExpression()
                       ? last->formulaExpression()->text(zedaridev::SheetFormat::xlsx)
                       : "";
        benchmark::DoNotOptimize(parser);
        // The sheet is freed outside the measured read.
        state.PauseTiming();
        parser.reset();
        state.ResumeTiming();
    }
    const std::string row = std::to_string(dependants + 1);
    if (formulas != static_cast<std::size_t>(dependants + 1)
        || lastText != "B" + row + "+C" + row + "*2-$D$1")
        state.SkipWithError("the dependants were not rewritten");
    state.SetItemsProcessed(state.iterations() * dependants);
}
BENCHMARK(BM_ReadSharedFormulas)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
