// Measures the tag scanner counting the cell and row tags of a 1,000,000-cell worksheet held in
// memory (target 1 GB/s).
#include "ZedarIdev/tests/support/GeneratedWorksheet.h"
#include "ZedarIdev/xml/TagScanner.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_set>

namespace {

using zedaridev::ByteBuffer;

void BM_TagScannerCount(benchmark::State &state) {
    // Copied once, before the timed loop, so only scanning is measured.
    static const ByteBuffer xml =
        ByteBuffer::copyOf(zedaridev::testsupport::generatedWorksheetXML());
    const std::unordered_set<std::string> names = {"c", "row"};
    std::uint64_t cells = 0;
    std::uint64_t rows = 0;
    for (auto _ : state) {
        cells = 0;
        rows = 0;
        zedaridev::TagScanner::scanData(xml, names, [&](const zedaridev::ScannedTag &tag) {
            // Skipping end tags counts each element once. The name set holds just "c" and "row",
            // so a tag that is not "c" is a row. The conditional yields the counter itself, which
            // is then incremented.
            if (!tag.isEnd)
                ++(tag.localName == "c" ? cells : rows);
            return true;
        });
        benchmark::DoNotOptimize(cells);
    }
    // Both counters restart in every iteration, so these are the totals of one scan: 50,000 rows
    // of 20 cells.
    if (cells != 1000000 || rows != 50000)
        state.SkipWithError("the tag scanner miscounted");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(BM_TagScannerCount)->Unit(benchmark::kMillisecond);

} // namespace
