// Measures building the geometry of a large sheet, which the window does after every edit and on
// every mouse move of a header-resize drag. BM_SheetGeometryBuild1M builds it for the cells
// benchmark workbook (one sheet of 100,000 rows by 10 columns, 1,000,000 cells) read through the
// XLSX reader, with every tenth row's cells styled 14 pt so that those rows grow; the variant
// with a row dimension at row 1,048,576 also lays out every row of the sheet. Target: at most
// 5 ms each, so a drag's rebuild leaves most of a 16 ms frame.
#include "DovevADAZ/XLSXCodec.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/WorksheetCellsPackage.h"

namespace {

constexpr std::int64_t styledEvery = 10;

// The benchmark sheet with every tenth row's cells sharing one 14 pt style, made once.
const zedaridev::Sheet &styledSheet() {
    static const zedaridev::Sheet sheet = [] {
        zedaridev::ReadResult read =
            dovevadaz::XLSXCodec::read(benchsupport::worksheetCellsPackage(), {});
        zedaridev::Sheet result = read.workbook.sheets[0];
        zedaridev::CellStyle large;
        large.font.size = 14;
        const auto shared = zedaridev::SharedStyle::make(large);
        result.modifyPrimaryTable([&](zedaridev::Table &table) {
            for (std::int64_t row = styledEvery; row <= table.maxRow(); row += styledEvery)
                for (std::int64_t column = 1; column <= 10; ++column) {
                    zedaridev::Cell cell = table.cell(row, column);
                    cell.setStyleRef(shared);
                    table.setCell(std::move(cell), row, column);
                }
        });
        return result;
    }();
    return sheet;
}

void BM_SheetGeometryBuild1M(benchmark::State &state) {
    const bool lastRowDimension = state.range(0) != 0;
    zedaridev::Sheet sheet = styledSheet();
    if (lastRowDimension)
        sheet.setRowHeight(20, excellayout::SheetGeometry::maximumRows);
    std::int64_t rows = 0;
    double styledRow = 0;
    for (auto _ : state) {
        const excellayout::SheetGeometry geometry(sheet, 200, 30);
        rows = geometry.rowCount();
        styledRow = geometry.plainCellRect(styledEvery, 1).height;
        benchmark::DoNotOptimize(geometry);
    }
    const std::int64_t expectedRows =
        lastRowDimension ? excellayout::SheetGeometry::maximumRows : 100'000;
    if (rows != expectedRows || styledRow != 18.75)
        state.SkipWithError("the geometry did not have the expected rows and heights");
}
BENCHMARK(BM_SheetGeometryBuild1M)
    ->ArgName("lastRowDimension")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
