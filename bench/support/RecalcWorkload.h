#pragma once

// The recalculation workload other spreadsheet programs are timed on, rebuilt in memory: 25,000
// rows of A = 17r mod 1000, B = r mod 97, C = "text-r", D = SUM(A{max(1,r-9)}:B{r}), E =
// VLOOKUP(MOD(A{r},1000)+1,Lookup!$A$1:$C$1000,2,0), F = IF(D{r}>E{r},"hi","lo"), G =
// CONCATENATE(UPPER(LEFT(C{r},3)),"-",LEN(C{r})), with Lookup row k = (k, 3k mod 1001,
// "key-k"): 100,000 formulas.
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace benchsupport {

inline constexpr std::int64_t recalcRows = 25'000;

/// The workload. With `sharedInput`, every formula also reads Lookup!D1, which holds 0: D and G
/// add it, and E's table reaches column D, so one edit of that cell reaches all 100,000.
inline zedaridev::Workbook recalcWorkbook(bool sharedInput = false) {
    using zedaridev::CellValue;
    const auto formula = [](const std::string &text) {
        return CellValue::formula(text, zedaridev::SheetFormat::xlsx);
    };
    const std::string input = sharedInput ? "+Lookup!$D$1" : "";
    const std::string table = sharedInput ? "Lookup!$A$1:$D$1000" : "Lookup!$A$1:$C$1000";
    zedaridev::Sheet data("Sheet1");
    for (std::int64_t r = 1; r <= recalcRows; ++r) {
        const std::string row = std::to_string(r);
        data.setValue(CellValue::integer(17 * r % 1000), r, 1);
        data.setValue(CellValue::integer(r % 97), r, 2);
        data.setValue(CellValue::text("text-" + row), r, 3);
        data.setValue(formula("=SUM(A" + std::to_string(std::max<std::int64_t>(1, r - 9)) + ":B"
                              + row + ")" + input),
                      r, 4);
        data.setValue(formula("=VLOOKUP(MOD(A" + row + ",1000)+1," + table + ",2,0)"), r, 5);
        data.setValue(formula("=IF(D" + row + ">E" + row + ",\"hi\",\"lo\")"), r, 6);
        data.setValue(formula("=CONCATENATE(UPPER(LEFT(C" + row + ",3)),\"-\",LEN(C" + row + ")"
                              + input + ")"),
                      r, 7);
    }
    zedaridev::Sheet lookup("Lookup");
    for (std::int64_t k = 1; k <= 1000; ++k) {
        lookup.setValue(CellValue::integer(k), k, 1);
        lookup.setValue(CellValue::integer(3 * k % 1001), k, 2);
        lookup.setValue(CellValue::text("key-" + std::to_string(k)), k, 3);
    }
    if (sharedInput)
        lookup.setValue(CellValue::integer(0), 1, 4);
    return zedaridev::Workbook({std::move(data), std::move(lookup)});
}

inline constexpr std::int64_t tableRows = 100'000;

/// A table of `tableRows` rows on Sheet1: Sales over A1:C{tableRows + 2}, a header row, row r
/// (2 to tableRows + 1) with Qty = r mod 7 + 1, Price = r mod 13 + 1 and Total =
/// Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]], and a totals row whose C is
/// SUBTOTAL(109,Sales[Total]). Beside it E1 = SUM(Sales[Total]) and E2 = E1*1.2.
inline zedaridev::Workbook tableWorkbook() {
    using zedaridev::CellValue;
    const auto formula = [](const std::string &text) {
        return CellValue::formula(text, zedaridev::SheetFormat::xlsx);
    };
    zedaridev::Sheet sheet("Sheet1");
    sheet.setValue(CellValue::text("Qty"), 1, 1);
    sheet.setValue(CellValue::text("Price"), 1, 2);
    sheet.setValue(CellValue::text("Total"), 1, 3);
    const CellValue total = formula("=Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]");
    for (std::int64_t r = 2; r <= tableRows + 1; ++r) {
        sheet.setValue(CellValue::integer(r % 7 + 1), r, 1);
        sheet.setValue(CellValue::integer(r % 13 + 1), r, 2);
        sheet.setValue(total, r, 3);
    }
    const std::int64_t totals = tableRows + 2;
    sheet.setValue(CellValue::text("Total"), totals, 1);
    sheet.setValue(formula("=SUBTOTAL(109,Sales[Total])"), totals, 3);
    sheet.setValue(formula("=SUM(Sales[Total])"), 1, 5);
    sheet.setValue(formula("=E1*1.2"), 2, 5);
    std::vector<zedaridev::StructuredTableColumn> columns;
    for (const char *name : {"Qty", "Price", "Total"})
        columns.push_back({static_cast<std::int64_t>(columns.size()) + 1, name});
    sheet.structuredTables.write().push_back(zedaridev::StructuredTable(
        "Sales", zedaridev::CellRange(1, 1, totals, 3), std::move(columns), std::nullopt, 1, 1,
        true, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt));
    return zedaridev::Workbook({std::move(sheet)});
}

} // namespace benchsupport
