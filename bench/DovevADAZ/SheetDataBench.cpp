// Measures the XLSX row writer on the cells benchmark workbook held as a model (100,000 rows of
// ten columns: integers, decimals, three columns of repeated texts, dates under a date format,
// negative integers and one column of formulas or halves; 1,000,000 cells, 11,020 distinct
// texts), written as the sheetData element into a discarding sink (target: 300 MB/s of XML or
// more, below 0.02 heap allocations per cell) and into a deflated streamed ZIP entry (target:
// at most 0.3 s on 8 cores). A third benchmark interns 1,000,000 texts over 100,000 distinct
// ones, 10% of them non-ASCII and 1% not in NFC (target: 10,000,000 or more per second).
#include "DovevADAZ/writer/SharedStringTable.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipWriter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/support/AllocationCounter.h"
#include "bench/support/ProcessCPU.h"

namespace {

using dovevadaz::PieceBuffer;
using dovevadaz::SharedStringTable;
using dovevadaz::StyleRegistry;
using dovevadaz::WarningSink;
using dovevadaz::WorkbookWriter;
using zedaridev::Cell;
using zedaridev::CellValue;
using zedaridev::Decimal;
using zedaridev::SheetFormat;

constexpr std::int64_t rowCount = 100'000;
constexpr std::int64_t cellCount = rowCount * 10;
constexpr std::size_t distinctTexts = 1'000 + 20 + 10'000;

std::string twoDigits(std::int64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

Cell cellOf(CellValue value) {
    Cell cell;
    cell.setValueUnformatted(std::move(value));
    return cell;
}

CellValue hundredths(std::int64_t value) {
    return CellValue::number(*Decimal::fromParts(false, static_cast<unsigned>(value), -2));
}

/// Column J: a formula with its cached value on every tenth row, else r × 0.5.
CellValue formulaColumn(std::int64_t row) {
    if (row % 10 != 0)
        return CellValue::number(*Decimal::fromParts(false, static_cast<unsigned>(row * 5), -1));
    const std::string r = std::to_string(row);
    return CellValue::formula("A" + r + "+E" + r, SheetFormat::xlsx,
                              CellValue::integer(row + row * 3 % 997));
}

const WorkbookWriter::SheetRows &benchmarkRows() {
    static const WorkbookWriter::SheetRows rows = [] {
        zedaridev::CellStyle dateStyle;
        dateStyle.numberFormat = "yyyy-mm-dd";
        const auto dateStyleRef = zedaridev::SharedStyle::make(dateStyle);
        const zedaridev::DateEpoch epoch;
        zedaridev::Table table;
        for (std::int64_t r = 1; r <= rowCount; ++r) {
            table.insertCell(cellOf(CellValue::integer(r)), r, 1);
            table.insertCell(cellOf(hundredths(r * 7919 % 100'000)), r, 2);
            table.insertCell(cellOf(CellValue::text("item-" + std::to_string(r * 31 % 1000))), r,
                             3);
            Cell date =
                cellOf(*CellValue::fromSerialNumber(static_cast<double>(43831 + r % 1500), epoch));
            date.setStyleRef(dateStyleRef);
            table.insertCell(date, r, 4);
            table.insertCell(cellOf(CellValue::integer(r * 3 % 997)), r, 5);
            table.insertCell(cellOf(CellValue::text("cat-" + twoDigits(r % 20))), r, 6);
            table.insertCell(cellOf(hundredths(r % 1000 * 25)), r, 7);
            table.insertCell(cellOf(CellValue::integer(-r)), r, 8);
            table.insertCell(cellOf(CellValue::text("name-" + std::to_string(r * 13 % 10'000))), r,
                             9);
            table.insertCell(cellOf(formulaColumn(r)), r, 10);
        }
        WorkbookWriter::SheetRows made;
        made.table = std::move(table);
        made.sheetName = "Data";
        return made;
    }();
    return rows;
}

using benchsupport::processCPUSeconds;

/// The bytes of one write into a sink that keeps only their count and first bytes.
struct Discarded {
    std::size_t size = 0;
    std::string start;
};

void BM_WriteSheetData(benchmark::State &state) {
    const WorkbookWriter::SheetRows &rows = benchmarkRows();
    Discarded output;
    std::size_t strings = 0;
    std::uint64_t allocations = 0;
    const benchsupport::AllocationCounting counting;
    for (auto _ : state) {
        output = {};
        const std::uint64_t before = benchsupport::allocationCount();
        StyleRegistry registry;
        SharedStringTable table;
        WarningSink warnings;
        PieceBuffer buffer([&](std::span<const std::uint8_t> piece) {
            if (output.start.empty())
                output.start.assign(reinterpret_cast<const char *>(piece.data()), 64);
            output.size += piece.size();
        });
        WorkbookWriter::writeSheetData(rows, registry, table, warnings, buffer);
        buffer.flush();
        allocations = benchsupport::allocationCount() - before;
        strings = table.size();
        benchmark::DoNotOptimize(output.size);
    }
    if (strings != distinctTexts
        || !output.start.starts_with("<sheetData><row r=\"1\"><c r=\"A1\">"))
        state.SkipWithError("the sheet was written wrongly");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(output.size));
    state.counters["xml_MB"] = static_cast<double>(output.size) / 1e6;
    state.counters["allocs_per_cell"] =
        static_cast<double>(allocations) / static_cast<double>(cellCount);
}
BENCHMARK(BM_WriteSheetData)->Unit(benchmark::kMillisecond);

void BM_WriteSheetDataDeflated(benchmark::State &state) {
    const WorkbookWriter::SheetRows &rows = benchmarkRows();
    zedaridev::ByteBuffer package;
    std::size_t xmlSize = 0;
    const double cpuBefore = processCPUSeconds();
    for (auto _ : state) {
        StyleRegistry registry;
        SharedStringTable table;
        WarningSink warnings;
        zedaridev::ZipWriter zip;
        zip.beginEntry("xl/worksheets/sheet1.xml");
        xmlSize = 0;
        PieceBuffer buffer([&](std::span<const std::uint8_t> piece) {
            xmlSize += piece.size();
            zip.writeData(piece);
        });
        WorkbookWriter::writeSheetData(rows, registry, table, warnings, buffer);
        buffer.flush();
        zip.endEntry();
        package = zip.finish();
    }
    const zedaridev::ZipArchive archive(package);
    const auto *entry = archive.find("xl/worksheets/sheet1.xml");
    if (!entry || static_cast<std::size_t>(entry->uncompressedSize) != xmlSize
        || archive.read("xl/worksheets/sheet1.xml").size() != xmlSize)
        state.SkipWithError("the deflated entry does not hold the sheet");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xmlSize));
    state.counters["zip_MB"] = static_cast<double>(package.size()) / 1e6;
    // On a machine whose cores are busy with other work the wall time says little; the CPU
    // time of every thread per write shows what the entry costs in all.
    state.counters["cpuSecondsAllThreads"] =
        (processCPUSeconds() - cpuBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WriteSheetDataDeflated)->Unit(benchmark::kMillisecond)->UseRealTime();

/// 100,000 distinct texts: one in ten non-ASCII, one in a hundred (among those) not in NFC.
std::vector<std::string> distinctSample() {
    std::vector<std::string> texts;
    texts.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
        const std::string n = std::to_string(i);
        if (i % 100 == 0)
            texts.push_back("re\u0301sume\u0301 " + n); // decomposed
        else if (i % 10 == 0)
            texts.push_back("\u540D\u524D caf\u00e9 " + n);
        else
            texts.push_back("customer name " + n);
    }
    return texts;
}

void BM_InternSharedStrings(benchmark::State &state) {
    const std::vector<std::string> texts = distinctSample();
    std::vector<CellValue> values;
    values.reserve(texts.size());
    for (const std::string &text : texts)
        values.push_back(CellValue::text(text));
    // Every text once in order, then 900,000 picks at random; cells holding one text share its
    // value, as a read workbook's cells share each shared string.
    std::vector<std::size_t> picks(texts.size());
    for (std::size_t i = 0; i < picks.size(); ++i)
        picks[i] = i;
    std::mt19937 random(2026);
    while (picks.size() < 1'000'000)
        picks.push_back(random() % texts.size());
    std::vector<CellValue> probes;
    probes.reserve(picks.size());
    for (std::size_t pick : picks)
        probes.push_back(values[pick]);

    std::int64_t expected = 0;
    for (std::size_t pick : picks)
        expected += static_cast<std::int64_t>(pick);

    bool right = true;
    for (auto _ : state) {
        SharedStringTable table;
        std::int64_t sum = 0;
        for (const CellValue &probe : probes)
            sum += table.intern(probe);
        benchmark::DoNotOptimize(sum);
        right = right && sum == expected && table.size() == texts.size();
    }
    if (!right)
        state.SkipWithError("interning gave wrong indexes");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(probes.size()));
}
BENCHMARK(BM_InternSharedStrings)->Unit(benchmark::kMillisecond);

} // namespace
