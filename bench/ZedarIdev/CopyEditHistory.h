#pragma once

#include "ZedarIdev/cells/CellValue.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <malloc.h>

namespace benchsupport {

inline std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// Times the editor's undo pattern on a grid whose cell (row, column) holds row * 100 + column:
/// 100 times, copy the newest version and write one integer into the copy, keeping every copy.
/// Only the copies and writes are timed. Returns false when an edit shows in another version;
/// `retainedPerEdit` gets the heap kept per edit.
template <typename Grid>
bool timeCopyEdits(benchmark::State &state, const Grid &base, std::int64_t rows,
                   std::int64_t columns, std::size_t &retainedPerEdit) {
    using zedaridev::CellValue;
    std::mt19937_64 random(17);
    bool correct = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Grid> history;
        history.reserve(101);
        history.push_back(base);
        std::vector<std::pair<std::int64_t, std::int64_t>> edits;
        for (int i = 0; i < 100; ++i)
            edits.emplace_back(1 + static_cast<std::int64_t>(random() % rows),
                               1 + static_cast<std::int64_t>(random() % columns));
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            Grid next = history.back();
            next.setValue(CellValue::integer(-i), edits[i].first, edits[i].second);
            history.push_back(std::move(next));
        }
        state.PauseTiming();
        retainedPerEdit = (heapInUse() - before) / 100;
        // Every version keeps its own value; the base never changes.
        for (int i = 0; i < 100; ++i) {
            const auto [row, column] = edits[i];
            correct = correct && history[i + 1].value(row, column) == CellValue::integer(-i)
                      && base.value(row, column) == CellValue::integer(row * 100 + column);
        }
        benchmark::DoNotOptimize(history);
        history.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100);
    return correct;
}

} // namespace benchsupport
