#pragma once

// The cells benchmark layout built in memory: `rows` rows of ten columns on each of `sheets`
// sheets, the model a whole-workbook save starts from.

#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/WorksheetCellsRows.h"

namespace benchsupport {

inline zedaridev::Workbook worksheetCellsModel(std::int64_t rows, int sheets = 1) {
    std::vector<zedaridev::Sheet> list;
    WorksheetCellsRow row;
    for (int s = 1; s <= sheets; ++s) {
        zedaridev::Sheet sheet("Data" + std::to_string(s));
        zedaridev::Table &table = sheet.primaryTableForWriting();
        for (std::int64_t r = 1; r <= rows; ++r) {
            worksheetCellsRow(r, row);
            for (std::size_t c = 0; c < row.size(); ++c)
                if (row[c])
                    table.setValue(*row[c], r, static_cast<std::int64_t>(c) + 1);
        }
        list.push_back(std::move(sheet));
    }
    return zedaridev::Workbook(std::move(list));
}

} // namespace benchsupport
