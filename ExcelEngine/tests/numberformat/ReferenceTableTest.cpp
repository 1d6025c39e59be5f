// Compares our rendering with tables rendered once by independent formatters (see the scripts
// named in each table's test); the rows where we deliberately differ are left out by rule.

#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::CellValue;
using zedaridev::Decimal;

std::vector<std::vector<std::string>> readTable(const std::string &name) {
    std::ifstream in(zedaridev::testsupport::testdataPath("numberformat/" + name));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        rows.push_back(std::move(fields));
    }
    return rows;
}

int digitCount(Decimal::Coefficient c) {
    int count = 0;
    for (; c != 0; c /= 10)
        ++count;
    return count;
}

// True when the value, at fifteen significant digits, ends in a 5 just past the digits shown:
// a tie that we round away from zero on the decimal value while the reference rounds the binary
// double, which may lie on either side.
bool isLastDigitTie(const Decimal &value, const std::string &reference) {
    const Decimal magnitude = value.abs();
    const int leading = magnitude.exponent() + digitCount(magnitude.coefficient()) - 1;
    const Decimal fifteen = *magnitude.rounded(14 - leading);
    if (fifteen.coefficient() % 10 != 5)
        return false;
    // The same value with its last digit 4 instead must give the reference text.
    const Decimal below = *Decimal::fromParts(false, fifteen.coefficient() - 1, fifteen.exponent());
    return ExcelFormulaTextFormatter::generalText(value.isNegative() ? -below : below) == reference;
}

TEST(ExcelFormulaTextFormatterReference, GeneralAgreesWithAnIndependentTable) {
    // general-reference.tsv: scripts/make-general-table.js over the ssf package.
    const auto rows = readTable("general-reference.tsv");
    ASSERT_FALSE(rows.empty());
    int ties = 0;
    int elevenDigits = 0;
    int tiny = 0;
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 2u);
        const std::optional<Decimal> value = Decimal::parse(row[0]);
        ASSERT_TRUE(value) << row[0];
        const std::string ours = ExcelFormulaTextFormatter::generalText(*value);
        if (ours == row[1])
            continue;
        const double x = std::abs(value->toDouble());
        if (x < 1e-9) {
            ++tiny; // the reference switches to scientific earlier
        } else if (ours.find_first_of(".E") == std::string::npos && x >= 9e9) {
            ++elevenDigits; // the reference truncates or drops an 11-digit integer part
        } else if (isLastDigitTie(*value, row[1])) {
            ++ties;
        } else {
            ADD_FAILURE() << row[0] << ": ours " << ours << ", reference " << row[1];
        }
    }
    std::cout << "left out: " << tiny << " below 1E-9, " << elevenDigits
              << " with 11 integer digits, " << ties << " last-digit ties\n";
}

TEST(ExcelFormulaTextFormatterReference, CodesAgreeWithAnIndependentTable) {
    // format-reference.tsv: scripts/make-format-table.py through Gnumeric, which lists the
    // deliberate differences it leaves out.
    const auto rows = readTable("format-reference.tsv");
    ASSERT_FALSE(rows.empty());
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 3u);
        const std::optional<Decimal> value = Decimal::parse(row[1]);
        ASSERT_TRUE(value) << row[1];
        EXPECT_EQ(ExcelFormulaTextFormatter::displayText(CellValue::number(*value), row[0],
                                                         zedaridev::DateEpoch::system1900()),
                  row[2])
            << row[0] << " | " << row[1];
    }
}

} // namespace
} // namespace excelengine
