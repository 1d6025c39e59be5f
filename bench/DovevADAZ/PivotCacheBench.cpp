// Measures reading a workbook's pivot cache definition with its records. BM_ReadPivotCache reads
// a definition of 100,000 shared items over 20 fields whose records part (stored, 50 MB) is
// carried as bytes, never parsed. Target: under 30 ms, with no allocation in proportion to the
// records (the heap kept is reported as `heapKept`; the records stay a slice of the package),
// so a big pivot workbook opens promptly. Checks the fields, items and records after the loop.
#include "DovevADAZ/reader/PivotPartReaders.h"
#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipPackager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/AllocationCounter.h"

namespace {

// The definition text repeats both counts as literals, count="20" on cacheFields and count="5000"
// on each sharedItems, so a change to either constant needs the same change there. 20 fields of
// 5,000 items give the 100,000 items checked at the end.
constexpr int pivotFieldCount = 20;
constexpr int pivotItemsPerField = 5000;
// A lower bound, not the exact size: whole 39-byte records are appended until it is reached, then
// the closing tag follows.
constexpr std::size_t pivotRecordsBytes = 50'000'000;

// Views the string's own bytes without a copy, so the string must stay alive and unchanged while
// the span is in use.
std::span<const std::uint8_t> pivotBytesOf(const std::string &text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// Built once, on the first call, and shared by reference afterwards. The benchmark calls it before
// its loop, so generating the parts is not timed.
const zedaridev::ByteBuffer &pivotCachePackage() {
    static const zedaridev::ByteBuffer package = [] {
        std::string definition =
            "<pivotCacheDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
            "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships\" r:id=\"rId1\" recordCount=\"250000\"><cacheSource "
            "type=\"worksheet\"><worksheetSource ref=\"A1:T250001\" sheet=\"Data\"/></cacheSource>"
            "<cacheFields count=\"20\">";
        for (int field = 0; field < pivotFieldCount; ++field) {
            definition += "<cacheField name=\"Field " + std::to_string(field)
                          + "\" numFmtId=\"0\"><sharedItems count=\"5000\">";
            // Even fields hold texts and odd fields hold numbers, all distinct within a field:
            // item 3 is "Item 3" in field 0 and 21.5 in field 1.
            for (int item = 0; item < pivotItemsPerField; ++item)
                definition += field % 2 == 0 ? "<s v=\"Item " + std::to_string(item) + "\"/>"
                                             : "<n v=\"" + std::to_string(item * 7) + ".5\"/>";
            definition += "</sharedItems></cacheField>";
        }
        definition += "</cacheFields></pivotCacheDefinition>";
        std::string records = "<pivotCacheRecords count=\"250000\">";
        const std::string record = "<r><x v=\"1\"/><x v=\"2\"/><n v=\"3.5\"/></r>";
        while (records.size() < pivotRecordsBytes)
            records += record;
        records += "</pivotCacheRecords>";
        // Resolves the definition's r:id="rId1" to the records part. The target is relative to
        // xl/pivotCache/, the definition's folder.
        const std::string rels =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
            "officeDocument/2006/relationships/pivotCacheRecords\" "
            "Target=\"pivotCacheRecords1.xml\"/></Relationships>";
        zedaridev::MemoryZipOutput output;
        zedaridev::ZipPackager packager(output);
        packager.addEntry("xl/pivotCache/pivotCacheDefinition1.xml", pivotBytesOf(definition));
        packager.addEntry("xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
                          pivotBytesOf(rels));
        packager.addEntry("xl/pivotCache/pivotCacheRecords1.xml", pivotBytesOf(records),
                          /*storeOnly=*/true);
        // A ZIP's central directory comes after its entries, so the packager has to finish before
        // the output is taken.
        packager.finish();
        return zedaridev::ByteBuffer(output.take());
    }();
    return package;
}

void BM_ReadPivotCache(benchmark::State &state) {
    // Opened once and shared by every iteration, so opening the package stays out of the measured
    // time.
    const auto archive = std::make_shared<const zedaridev::ZipArchive>(pivotCachePackage());
    const zedaridev::ReadOptions options;
    std::size_t items = 0;
    std::size_t recordsSize = 0;
    std::int64_t heapKept = 0;
    for (auto _ : state) {
        benchsupport::AllocationCounting counting;
        const std::int64_t before = benchsupport::countedHeapBytes();
        // Stands in for a workbook read that has reached its pivot caches, with the fields filled
        // by hand. It is destroyed at the end of each iteration, so freeing the result is timed
        // too.
        dovevadaz::WorkbookRead read(options);
        read.archive = archive;
        read.workbookPath = "xl/workbook.xml";
        read.workbookDirectory = "xl";
        // Cache id 7 leads to rId3, whose target, taken relative to xl, names
        // xl/pivotCache/pivotCacheDefinition1.xml.
        read.workbookRelationships = {
            {"rId3",
             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "pivotCacheDefinition",
             "pivotCache/pivotCacheDefinition1.xml", std::nullopt}};
        read.workbookPart.pivotCaches = {{7, "rId3"}};
        dovevadaz::readPivotCaches(read);
        // Taken while the read is still alive, so it counts what the result holds on to and leaves
        // out temporaries already freed.
        heapKept = benchsupport::countedHeapBytes() - before;
        benchmark::DoNotOptimize(read.pivotCaches);
        const zedaridev::PivotCache &cache = read.pivotCaches.at(7);
        items = 0;
        for (const zedaridev::PivotCacheField &field : cache.fields)
            items += field.sharedItems.size();
        // Missing records count as 0 bytes, which fails the check below instead of dereferencing
        // an empty value.
        recordsSize = cache.recordsXML ? cache.recordsXML->size() : 0;
    }
    if (items != std::size_t{pivotFieldCount} * pivotItemsPerField
        || recordsSize < pivotRecordsBytes)
        state.SkipWithError(("the cache did not read whole: " + std::to_string(items) + " items, "
                             + std::to_string(recordsSize) + " bytes of records")
                                .c_str());
    // The figure of the last iteration, not a sum or an average.
    state.counters["heapKept"] = static_cast<double>(heapKept);
}
BENCHMARK(BM_ReadPivotCache)->Unit(benchmark::kMillisecond);

} // namespace
