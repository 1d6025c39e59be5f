// Compares our rendering with tables rendered once by independent formatters (see the scripts
// named in each table's test); the rows where we deliberately differ are left out by rule or
// listed with our text.

#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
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

TEST(ExcelFormulaTextFormatterReference, CodesAgreeWithLibreOfficesExport) {
    // libreoffice-format-reference.tsv: scripts/make-libreoffice-format-table.py, the texts
    // LibreOffice 7.4 shows for the same cells. Where we differ on purpose, our text is here.
    struct Difference {
        std::string_view value;
        std::string_view code;
        std::string_view ours;
        std::string_view why;
    };
    const Difference differences[] = {
        {"3", "# ?/4", "3    ",
         "a fraction that rounds to nothing leaves the room of all of it, written denominator "
         "included, so that 3 lines up with 2 1/4 above it"},
        {"0.375", "# ?/4", " 2/4",
         "a numerator halfway between two is rounded away from zero, as all rounding here is; "
         "LibreOffice rounds it down"},
        {"0.000694438", "mm:ss.00", "01:00.00",
         "59.9994 seconds round up to the next minute; LibreOffice cuts them to 00:59.99"},
        {"0.0000115740740740741", "[s].0", "1.0",
         "LibreOffice does not read [s].0 as elapsed time"},
        {"60", "d mmm", "29 Feb", "serial 60 is the 1900 system's 29 February, as DAY(60) says"},
        {"1E+15", "yyyy-mm-dd", "###########",
         "a serial past the calendar shows hashes; LibreOffice writes an error text of its own"},
        {"1E+15", "h:mm", "###########",
         "a serial past the calendar shows hashes; LibreOffice shows the time of day alone"},
        {"0", "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)", "$-  ",
         "\"_\" and \"*\" take no room in display text; LibreOffice gives \"_\" a space"},
        {"0", "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"??_);_(@_)", "-  ",
         "\"_\" and \"*\" take no room in display text; LibreOffice gives \"_\" a space"},
        {"42", "0_%", "42",
         "\"_\" takes no room in display text; LibreOffice gives it the width of a \"%\""},
    };
    const auto rows = readTable("libreoffice-format-reference.tsv");
    ASSERT_FALSE(rows.empty());
    std::size_t differing = 0;
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 3u);
        // A value that is no number is a text cell.
        const std::optional<Decimal> number = Decimal::parse(row[0]);
        const CellValue value = number ? CellValue::number(*number) : CellValue::text(row[0]);
        std::string expected = row[2];
        for (const Difference &d : differences)
            if (d.value == row[0] && d.code == row[1]) {
                SCOPED_TRACE(d.why);
                EXPECT_NE(row[2], d.ours) << "LibreOffice now agrees: " << row[1];
                expected = d.ours;
                ++differing;
            }
        EXPECT_EQ(ExcelFormulaTextFormatter::displayText(value, row[1],
                                                         zedaridev::DateEpoch::system1900()),
                  expected)
            << row[1] << " | " << row[0];
    }
    EXPECT_EQ(differing, std::size(differences));
}

} // namespace
} // namespace excelengine
