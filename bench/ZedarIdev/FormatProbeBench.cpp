// Target: probing a 100 MB compound file that holds no "EncryptedPackage" stream name (the
// whole source is searched in 1 MiB windows) runs at 1 GB/s or more.
#include "ZedarIdev/codec/FormatProbe.h"

#include "ZedarIdev/io/DataByteSource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

using namespace zedaridev;

// Fills 100 MB with seeded random bytes, puts the compound file signature in front and times the
// format probe on that one in-memory source. The result of the last pass must be the legacy
// compound file verdict.
static void BM_ProbeCompoundFile(benchmark::State &state) {
    const std::size_t size = 100'000'000;
    std::vector<std::uint8_t> bytes(size);
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    // Has to follow the random fill, which would otherwise overwrite the signature.
    std::copy(FormatProbe::compoundFileSignature.begin(), FormatProbe::compoundFileSignature.end(),
              bytes.begin());
    // The buffer is moved into the source, so `bytes` must not be used from here on.
    const auto source = std::make_shared<DataByteSource>(ByteBuffer(std::move(bytes)));

    FormatProbe result = FormatProbe::unrecognized();
    for (auto _ : state) {
        result = FormatProbe::probe(source);
        benchmark::DoNotOptimize(result);
    }
    if (result != FormatProbe::unopenable(UnopenableInput::legacyCompoundFile))
        throw std::logic_error("the random compound file probed as something else");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ProbeCompoundFile)->Unit(benchmark::kMillisecond);
