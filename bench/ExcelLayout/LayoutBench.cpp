// Measures laying out the cells of a sheet, which the editor does on the main thread for every
// tile of every generation. All three read the cells benchmark workbook (one sheet of 100,000
// rows by 10 columns, 1,000,000 cells) through the XLSX reader.
//
// BM_LayoutTile: one 256-point tile in the middle of the sheet (about 100 cells, number formats
// on two columns, a merge and an overflowing text), with the session already warm. Target: at
// most 2 ms, so the six tiles a jump lays out fit a 16 ms frame.
// BM_LayoutViewport1M: the 20 tiles of a 1280 x 820 window with a fresh session. Target: at most
// 20 ms, within the 50 ms from an edit to the screen.
// BM_LayoutTileColorScale100k: a colour scale over column A (100,000 values). Argument 0 lays
// out the first tile of a revision (fresh session and memo, so the column is calculated and
// sorted); argument 1 a further tile with the memo of an earlier one. Targets: at most 30 ms and
// at most 2 ms.
#include "DovevADAZ/XLSXCodec.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/features/ConditionalFormatting.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/support/WorksheetCellsPackage.h"

namespace {

using excellayout::ExcelLayoutEngine;
using excellayout::SheetGeometry;
using excelmodel::Rect;

constexpr double tileSide = 256;
// A tile around row 50,000.
constexpr double tileTop = 50'000 * 15.0;

zedaridev::Workbook readWorkbook() {
    return dovevadaz::XLSXCodec::read(benchsupport::worksheetCellsPackage(), {}).workbook;
}

// The benchmark workbook with number formats on B and G, a merge and an overflowing text inside
// the tile, made once.
const zedaridev::Workbook &tileWorkbook() {
    static const zedaridev::Workbook workbook = [] {
        zedaridev::Workbook result = readWorkbook();
        result.modifySheet(0, [](zedaridev::Sheet &sheet) {
            zedaridev::CellStyle money;
            money.numberFormat = "#,##0.00;[Red]-#,##0.00";
            const auto shared = zedaridev::SharedStyle::make(money);
            sheet.modifyPrimaryTable([&](zedaridev::Table &table) {
                const auto firstRow = static_cast<std::int64_t>(tileTop / 15) - 50;
                for (std::int64_t row = firstRow; row < firstRow + 150; ++row)
                    for (const std::int64_t column : {2, 7}) {
                        zedaridev::Cell cell = table.cell(row, column);
                        cell.setStyleRef(shared);
                        table.setCell(std::move(cell), row, column);
                    }
                const std::int64_t textRow = firstRow + 55;
                for (std::int64_t column = 2; column <= 4; ++column)
                    table.removeCell(textRow, column);
                table.setValue(zedaridev::CellValue::text("An overflowing remark that runs on"),
                               textRow, 1);
            });
            const auto mergeRow = static_cast<std::int64_t>(tileTop / 15) + 8;
            sheet.merge(zedaridev::CellRange(mergeRow, 2, mergeRow + 1, 3));
        });
        return result;
    }();
    return workbook;
}

// The benchmark workbook with a two-colour scale over A1:A100000, made once.
const zedaridev::Workbook &colorScaleWorkbook() {
    static const zedaridev::Workbook workbook = [] {
        zedaridev::Workbook result = readWorkbook();
        result.modifySheet(0, [](zedaridev::Sheet &sheet) {
            sheet.conditionalFormatting.write().push_back(*zedaridev::ConditionalFormatting::parse(
                "A1:A100000",
                {zedaridev::ConditionalFormattingRule::colorScaleRule(
                    {zedaridev::ConditionalValue::min(), zedaridev::ConditionalValue::max()},
                    {zedaridev::Color::rgb("FFF8696B"), zedaridev::Color::rgb("FF63BE7B")}, 1)},
                false));
        });
        return result;
    }();
    return workbook;
}

void requireCells(benchmark::State &state, const excelmodel::ExcelScene &scene,
                  std::size_t minimum) {
    if (scene.cells.size() < minimum) {
        state.SkipWithError("the layout lost cells");
        std::abort();
    }
}

void BM_LayoutTile(benchmark::State &state) {
    const zedaridev::Workbook &workbook = tileWorkbook();
    const SheetGeometry geometry(workbook.sheets[0], 200, 30);
    excelengine::FormulaEvaluator::Session session(workbook);
    const Rect tile{0, tileTop, tileSide, tileSide};
    ExcelLayoutEngine::layout(workbook, 0, geometry, false, &session, {}, {}, tile);
    excelmodel::ExcelScene scene;
    for (auto _ : state) {
        scene = ExcelLayoutEngine::layout(workbook, 0, geometry, false, &session, {}, {}, tile);
        benchmark::DoNotOptimize(scene);
    }
    requireCells(state, scene, 80);
    bool overflows = false;
    bool merged = false;
    for (const excelmodel::ExcelSceneCell &cell : scene.cells) {
        overflows = overflows || cell.textOverflowRect.has_value();
        merged = merged || cell.isMerged;
    }
    if (!overflows || !merged) {
        state.SkipWithError("the tile lacks its overflow or merge");
        std::abort();
    }
    state.counters["cells"] = static_cast<double>(scene.cells.size());
}
BENCHMARK(BM_LayoutTile)->Unit(benchmark::kMicrosecond);

void BM_LayoutViewport1M(benchmark::State &state) {
    const zedaridev::Workbook &workbook = tileWorkbook();
    const SheetGeometry geometry(workbook.sheets[0], 200, 30);
    std::size_t cells = 0;
    for (auto _ : state) {
        excelengine::FormulaEvaluator::Session session(workbook);
        cells = 0;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 5; ++column) {
                const Rect tile{column * tileSide, tileTop + row * tileSide, tileSide, tileSide};
                const excelmodel::ExcelScene scene =
                    ExcelLayoutEngine::layout(workbook, 0, geometry, false, &session, {}, {}, tile);
                cells += scene.cells.size();
                benchmark::DoNotOptimize(scene);
            }
    }
    if (cells < 600) {
        state.SkipWithError("the viewport lost cells");
        std::abort();
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_LayoutViewport1M)->Unit(benchmark::kMillisecond);

void BM_LayoutTileColorScale100k(benchmark::State &state) {
    const bool further = state.range(0) != 0;
    const zedaridev::Workbook &workbook = colorScaleWorkbook();
    const SheetGeometry geometry(workbook.sheets[0], 200, 30);
    const Rect first{0, tileTop, tileSide, tileSide};
    const Rect next{0, tileTop + tileSide, tileSide, tileSide};
    std::optional<excelengine::FormulaEvaluator::Session> session;
    std::optional<excellayout::ExcelLayoutMemo> memo;
    if (further) {
        session.emplace(workbook);
        memo.emplace();
        ExcelLayoutEngine::layout(workbook, 0, geometry, false, &*session, {}, {}, first,
                                  {.memo = &*memo});
    }
    excelmodel::ExcelScene scene;
    for (auto _ : state) {
        if (!further) {
            session.emplace(workbook);
            memo.emplace();
        }
        scene = ExcelLayoutEngine::layout(workbook, 0, geometry, false, &*session, {}, {},
                                          further ? next : first, {.memo = &*memo});
        benchmark::DoNotOptimize(scene);
    }
    requireCells(state, scene, 80);
    if (scene.cells.front().style.fill.isNone()) {
        state.SkipWithError("the colour scale filled nothing");
        std::abort();
    }
}
BENCHMARK(BM_LayoutTileColorScale100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
