/*
 * Renders one list of pseudo-random samples through the shared display cache, first on one thread
 * and then on four at once, and expects the same texts. A second test renders numbers and elapsed
 * times under two C locales and expects no difference. Both take their values from samples(),
 * whose fixed seed repeats the list for a given count. The cache outlives each call, so the first
 * test has to displace its own entries before the threads start.
 */
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::CellValue;
using zedaridev::DateEpoch;
using zedaridev::Decimal;

constexpr std::array<std::string_view, 10> codes = {
    "General", "#,##0.00", "0.00E+00", "0%", "# ?\?/?\?", "yyyy-mm-dd hh:mm:ss", "[h]:mm:ss",
    "dddd, mmmm d", "[Red]0.0;[Blue]-0.0;\"zero\";\"@\"@", "$#,##0.00_);($#,##0.00)",
};

struct FormatSample {
    CellValue value;
    std::string_view code;
    DateEpoch epoch;
};

// Numbers of every size, texts and dates under every code, in both date systems.
std::vector<FormatSample> samples(std::size_t count) {
    std::mt19937_64 random(7);
    std::vector<FormatSample> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view code = codes[random() % codes.size()];
        const DateEpoch epoch = random() % 2 ? DateEpoch::system1900() : DateEpoch::system1904();
        CellValue value;
        switch (random() % 4) {
        case 0:
            // Integers from -100,000 to 99,999.
            value = CellValue::integer(static_cast<std::int64_t>(random() % 200'000) - 100'000);
            break;
        case 1:
            // The cast comes before the minus because random() is unsigned and negating it
            // directly would wrap; the last argument runs from 0 down to -11.
            value = CellValue::number(*Decimal::fromParts(random() % 2, random() % 10'000'000'000,
                                                          -static_cast<long long>(random() % 12)));
            break;
        case 2:
            value = CellValue::text("t" + std::to_string(random() % 1000));
            break;
        default:
            // The power of two runs from -40 to 19, so the values reach from 0 to about 5.2E+11.
            value = CellValue::fromDouble(std::ldexp(static_cast<double>(random() % 1'000'000),
                                                     static_cast<int>(random() % 60) - 40));
            break;
        }
        result.push_back(FormatSample{value, code, epoch});
    }
    return result;
}

std::vector<std::string> renderAll(const std::vector<FormatSample> &all) {
    std::vector<std::string> texts;
    texts.reserve(all.size());
    for (const FormatSample &sample : all)
        texts.push_back(ExcelFormulaTextFormatter::displayText(sample.value, sample.code,
                                                               sample.epoch));
    return texts;
}

TEST(ExcelFormulaTextFormatterConcurrent, FourThreadsAgreeWithOne) {
    const std::vector<FormatSample> all = samples(3'000);
    const std::vector<std::string> expected = renderAll(all);
    // Push the samples out of the cache, so that the threads render and insert them concurrently
    // (often the same key at once) instead of only reading.
    const std::size_t filled = ExcelFormulaTextFormatter::displayCacheCount();
    // With nothing cached the loop below would never end, since a count is always at least 0.
    ASSERT_GT(filled, 0u);
    // The count first grows with each new integer and drops below filled when a full cache is
    // emptied whole.
    for (std::int64_t filler = 0; ExcelFormulaTextFormatter::displayCacheCount() >= filled;
         ++filler)
        ExcelFormulaTextFormatter::displayText(CellValue::integer(filler), "0\"filler\"",
                                               DateEpoch::system1900());
    // One counter per thread, so the threads need no lock for them.
    std::array<int, 4> mismatches{};
    {
        // Leaving this block joins the threads, so the counters are read after the last write.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < mismatches.size(); ++t) {
            // t is copied because the loop goes on changing it while the thread runs.
            threads.emplace_back([&, t] {
                std::mt19937 random(static_cast<unsigned>(t));
                for (int i = 0; i < 20'000; ++i) {
                    const std::size_t at = random() % all.size();
                    const FormatSample &sample = all[at];
                    if (ExcelFormulaTextFormatter::displayText(sample.value, sample.code,
                                                               sample.epoch)
                        != expected[at])
                        ++mismatches[t];
                }
            });
        }
    }
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// Under a process locale with a decimal comma and "." grouping, every text stays the same.
TEST(ExcelFormulaTextFormatterLocale, OutputIgnoresTheProcessLocale) {
    // Uncached renderings, so that the second pass really renders again.
    const std::vector<FormatSample> all = samples(2'000);
    // A sample without a decimal value adds its elapsed text alone, in both passes, so the two
    // lists stay aligned.
    const auto render = [&] {
        std::vector<std::string> texts;
        for (const FormatSample &sample : all) {
            if (const auto decimal = sample.value.decimalValue())
                texts.push_back(ExcelFormulaTextFormatter::formatNumber(*decimal, sample.code));
            texts.push_back(ExcelFormulaTextFormatter::formatElapsed(sample.code, 1.5e5));
        }
        return texts;
    };
    const std::vector<std::string> plain = render();
    // Copied into a string because a later setlocale call may overwrite the returned buffer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "The de_DE.UTF-8 locale is not installed (scripts/setup.sh makes it).";
    const std::vector<std::string> german = render();
    const std::string grouped = ExcelFormulaTextFormatter::formatNumber(
        *Decimal::parse("1234567.5"), "#,##0.00");
    // Restored before the checks, so that a failure cannot leave later tests under the German
    // locale.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(german, plain);
    EXPECT_EQ(grouped, "1,234,567.50");
}

} // namespace
} // namespace excelengine
