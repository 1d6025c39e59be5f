// Measures opening a package's central directory: every record read and validated, the entry
// table built and the overlap check run. Target: a 10,000-entry package opens in under 5 ms.
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <benchmark/benchmark.h>

#include <string>

// Designated initializers leave the fields they do not name at their defaults on purpose; GCC 12
// warns about every one of them under -Wextra.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace zedaridev;

namespace {

ByteBuffer packageOf(int entries) {
    testsupport::TestArchive archive;
    for (int i = 0; i < entries; ++i)
        archive.entries.push_back({.name = "xl/worksheets/sheet" + std::to_string(i) + ".xml",
                                   .data = "<worksheet/>",
                                   .zip64 = entries > 0xFFFF});
    archive.zip64End = entries > 0xFFFF;
    return ByteBuffer::copyOf(std::string_view(archive.build()));
}

void BM_ZipOpen(benchmark::State &state) {
    const auto entries = static_cast<int>(state.range(0));
    const ByteBuffer package = packageOf(entries);
    std::size_t names = 0;
    for (auto _ : state) {
        const ZipArchive archive(package);
        names = archive.names().size();
        benchmark::DoNotOptimize(names);
    }
    if (names != static_cast<std::size_t>(entries))
        state.SkipWithError("wrong number of entries");
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_ZipOpen)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
