// Measures reading a worksheet's settings into the model. BM_ReadManyColumnSpans reads a part of
// 100,000 `col` elements that each span every column A:XFD, with changing widths (about 4 MB of
// XML; target: under 1 s), and checks that at most the sheet's 16,384 columns are described.
#include "DovevADAZ/reader/SheetParser.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

void BM_ReadManyColumnSpans(benchmark::State &state) {
    const std::int64_t spans = state.range(0);
    std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><cols>";
    for (std::int64_t i = 0; i < spans; ++i)
        xml += "<col min=\"1\" max=\"16384\" width=\"" + std::to_string(i % 97 + 1)
               + "\" customWidth=\"1\"/>";
    xml += "</cols><sheetData/></worksheet>";
    std::size_t described = 0;
    double lastWidth = 0;
    for (auto _ : state) {
        dovevadaz::SheetParser parser("Sheet1", {}, {}, nullptr, zedaridev::DateEpoch(), false, {});
        zedaridev::SAXDriver::parseData(xml, "xl/worksheets/sheet1.xml", parser);
        parser.finish();
        const zedaridev::Table &table = parser.sheet().primaryTable();
        described = table.columnDimensions().size();
        lastWidth = table.columnDimension(16'384).width.value_or(0);
        benchmark::DoNotOptimize(parser);
    }
    if (described != 16'384 || lastWidth != static_cast<double>((spans - 1) % 97 + 1))
        state.SkipWithError("the columns were not described by the last span");
    state.SetItemsProcessed(state.iterations() * spans);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(BM_ReadManyColumnSpans)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
