/*
 * Checks the exact text of each formula cell reading in both directions, and that near misses in
 * case or spacing give nullopt.
 */
#include "ZedarIdev/codec/FormulaCellReading.h"

#include <gtest/gtest.h>

namespace zedaridev {
namespace {

TEST(FormulaCellReading, RawTextsRoundTripExactly) {
    // Keep these in the order of allFormulaCellReadings, since the loop pairs the two arrays by
    // index.
    const std::array<std::string_view, 2> expected = {"formulas", "cachedValues"};
    for (std::size_t i = 0; i < allFormulaCellReadings.size(); ++i) {
        const FormulaCellReading reading = allFormulaCellReadings[i];
        EXPECT_EQ(toString(reading), expected[i]);
        EXPECT_EQ(formulaCellReadingFromString(expected[i]), reading);
    }
    for (std::string_view unknown : {"", "Formulas", "cachedvalues", "cached values", "values"})
        EXPECT_EQ(formulaCellReadingFromString(unknown), std::nullopt) << unknown;
}

} // namespace
} // namespace zedaridev
