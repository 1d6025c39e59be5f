// Measures the salted, spun SHA-512 password hash of sheet and workbook protection; the
// argument is the spin count (100,000 is what the library writes).
#include "ZedarIdev/features/ModernPasswordHash.h"
#include "ZedarIdev/support/Base64.h"

#include <benchmark/benchmark.h>

#include <array>
#include <numeric>

namespace {

void BM_ProtectionHash(benchmark::State &state) {
    std::array<std::uint8_t, 16> salt;
    std::iota(salt.begin(), salt.end(), 0);
    zedaridev::SHA512::Digest digest{};
    for (auto _ : state) {
        digest = zedaridev::ModernPasswordHash::hash("Corvane", salt, state.range(0));
        benchmark::DoNotOptimize(digest);
    }
    // The same password, salt and count computed independently (Python's hashlib).
    if (state.range(0) == 100000
        && zedaridev::base64Encoded(digest)
               != "VHW8vBA6M3fi2/xOoBFc2/"
                  "8Eb45eih3JH9JaPCWtC0Yyk7bzfXmvnKzcQS4eSzmkYma6IjjvgfhxPGT4A"
                  "GgQlw==")
        state.SkipWithError("wrong hash");
}
BENCHMARK(BM_ProtectionHash)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
