// Measures the kept package of a document on the benchmark workbook: one worksheet of 1,000,000
// cells (about 35 MB of XML, deflated), its shared strings and a handful of small parts, made
// in-process (BenchmarkWorkbook.h). Targets: opening in at most 0.5 ms,
// reading (inflating and checking) the sheet in at most 30 ms, writing the unchanged package in
// at most 10 ms; and, on a package of 10,000 entries, copying it and replacing one entry in at
// most 5 µs.
#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "BenchmarkWorkbook.h"

namespace {

using excelengine::PreservingZIP;
using zedaridev::ByteBuffer;

using excelengine::benchsupport::spanOf;
using excelengine::benchsupport::workbookPackage;

const std::string &sheetText() {
    return excelengine::benchsupport::worksheetText();
}
constexpr std::string_view sheetName = excelengine::benchsupport::worksheetPartName;

void BM_PackageOpen(benchmark::State &state) {
    const ByteBuffer &bytes = workbookPackage();
    for (auto _ : state) {
        PreservingZIP package(bytes);
        benchmark::DoNotOptimize(package);
    }
    if (PreservingZIP(bytes).entryCount() != 7)
        state.SkipWithError("the package lost entries");
    state.counters["sheetMB"] = double(sheetText().size()) / 1e6;
    state.counters["packageMB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_PackageOpen)->Unit(benchmark::kMicrosecond);

void BM_PartRead(benchmark::State &state) {
    const PreservingZIP package(workbookPackage());
    ByteBuffer sheet;
    for (auto _ : state) {
        sheet = package.read(sheetName);
        benchmark::DoNotOptimize(sheet.data());
    }
    if (sheet.view() != sheetText())
        state.SkipWithError("the sheet read back differs");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sheet.size()));
}
BENCHMARK(BM_PartRead)->Unit(benchmark::kMillisecond);

void BM_PackageWrite(benchmark::State &state) {
    const PreservingZIP package(workbookPackage());
    ByteBuffer written;
    for (auto _ : state) {
        written = package.write();
        benchmark::DoNotOptimize(written.data());
    }
    if (written != workbookPackage())
        state.SkipWithError("the unchanged package was not written back byte for byte");
}
BENCHMARK(BM_PackageWrite)->Unit(benchmark::kMillisecond);

const ByteBuffer &manyEntryPackage() {
    static const ByteBuffer bytes = [] {
        zedaridev::MemoryZipOutput output;
        zedaridev::ZipPackager packager(output);
        for (int i = 0; i < 10'000; ++i) {
            const std::string name = "xl/worksheets/sheet" + std::to_string(i) + ".xml";
            packager.addEntry(name, spanOf("<worksheet><sheetData/></worksheet>"));
        }
        packager.finish();
        return ByteBuffer(output.take());
    }();
    return bytes;
}

void BM_PackageCopyReplace(benchmark::State &state) {
    const PreservingZIP document(manyEntryPackage());
    const ByteBuffer edited = ByteBuffer::copyOf(std::string_view("<worksheet>edited</worksheet>"));
    std::uint64_t sizes = 0;
    int i = 0;
    for (auto _ : state) {
        PreservingZIP copy = document;
        copy.replace("xl/worksheets/sheet" + std::to_string(i++ % 10'000) + ".xml", edited);
        sizes += copy.entry(5'000).expandedSize();
        benchmark::DoNotOptimize(copy);
    }
    PreservingZIP check = document;
    check.replace("xl/worksheets/sheet7.xml", edited);
    if (check.read("xl/worksheets/sheet7.xml") != edited
        || document.read("xl/worksheets/sheet7.xml") == edited || sizes == 0)
        state.SkipWithError("the copy and the original are not independent");
}
BENCHMARK(BM_PackageCopyReplace);

} // namespace
