#pragma once

/// The rows of the benchmark workbook's sheet (see WorksheetCellsWorkbook.h) as the values a
/// caller streams: A = r; B = (r * 7919 mod 100000) / 100; C = "item-" + (r * 31 mod 1000);
/// D = the date of serial 43831 + (r mod 1500); E = r * 3 mod 997; F = "cat-" + (r mod 20) in two
/// digits; G = (r mod 1000) * 0.25; H = -r; I = "name-" + (r * 13 mod 10000); J = the formula
/// A{r}+E{r} with its cached value when r mod 10 = 0, else r * 0.5. One row is made at a time,
/// so a stream of any length holds one row.

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/support/Decimal.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace benchsupport {

using WorksheetCellsRow = std::array<std::optional<zedaridev::CellValue>, 10>;

/// Fills `row` with the values of row `r` (1-based).
inline void worksheetCellsRow(std::int64_t r, WorksheetCellsRow &row) {
    using zedaridev::CellValue;
    using zedaridev::Decimal;
    const auto scaled = [](std::int64_t units, long long exponent) {
        return CellValue::number(
            *Decimal::fromParts(false, static_cast<unsigned long long>(units), exponent));
    };
    std::string category = "cat-00";
    category[4] = static_cast<char>('0' + (r % 20) / 10);
    category[5] = static_cast<char>('0' + r % 10);
    const std::int64_t e = r * 3 % 997;
    row[0] = CellValue::integer(r);
    row[1] = scaled(r * 7919 % 100'000, -2);
    row[2] = CellValue::text("item-" + std::to_string(r * 31 % 1000));
    row[3] =
        CellValue::fromSerialNumber(static_cast<double>(43'831 + r % 1500), zedaridev::DateEpoch());
    row[4] = CellValue::integer(e);
    row[5] = CellValue::text(std::move(category));
    row[6] = scaled(r % 1000 * 25, -2);
    row[7] = CellValue::integer(-r);
    row[8] = CellValue::text("name-" + std::to_string(r * 13 % 10'000));
    if (r % 10 == 0) {
        const std::string digits = std::to_string(r);
        row[9] = CellValue::formula("A" + digits + "+E" + digits, zedaridev::SheetFormat::xlsx,
                                    CellValue::integer(r + e));
    } else {
        row[9] = scaled(r * 5, -1);
    }
}

} // namespace benchsupport
