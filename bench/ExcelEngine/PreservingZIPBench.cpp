// Measures the kept package of a document on a workbook like the editor's usual large input: one
// worksheet of 1,000,000 cells (about 35 MB of XML, deflated) and a handful of small parts,
// written in-process by ZipPackager from a fixed seed. Targets: opening in at most 0.5 ms,
// reading (inflating and checking) the sheet in at most 30 ms, writing the unchanged package in
// at most 10 ms; and, on a package of 10,000 entries, copying it and replacing one entry in at
// most 5 µs.
#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace {

using excelengine::PreservingZIP;
using zedaridev::ByteBuffer;

constexpr std::string_view sheetName = "xl/worksheets/sheet1.xml";

std::span<const std::uint8_t> spanOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

std::string columnLetters(int column) {
    std::string letters;
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

// 50,000 rows of 20 numeric cells with styles, as a spreadsheet application writes them.
std::string worksheetXML() {
    std::mt19937 random(2026);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><sheetData>";
    xml.reserve(36'000'000);
    for (int row = 1; row <= 50'000; ++row) {
        const std::string rowText = std::to_string(row);
        xml += "<row r=\"" + rowText + "\">";
        for (int column = 1; column <= 20; ++column) {
            xml += "<c r=\"" + columnLetters(column) + rowText + "\" s=\""
                   + std::to_string(random() % 4) + "\"><v>" + std::to_string(random() % 10'000)
                   + "</v></c>";
        }
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

const std::string &sheetText() {
    static const std::string text = worksheetXML();
    return text;
}

const ByteBuffer &workbookPackage() {
    static const ByteBuffer bytes = [] {
        zedaridev::MemoryZipOutput output;
        zedaridev::ZipPackager packager(output);
        const std::pair<std::string_view, std::string_view> smallParts[] = {
            {"[Content_Types].xml", "<Types><Default Extension=\"xml\"/></Types>"},
            {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\"/></Relationships>"},
            {"docProps/app.xml", "<Properties><Application>Corvane</Application></Properties>"},
            {"docProps/core.xml", "<cp:coreProperties/>"},
            {"xl/workbook.xml", "<workbook><sheets><sheet name=\"Data\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels", "<Relationships/>"},
            {"xl/styles.xml", "<styleSheet><cellXfs count=\"4\"/></styleSheet>"},
        };
        for (const auto &[name, text] : smallParts)
            packager.addEntry(name, spanOf(text));
        packager.addEntry(sheetName, spanOf(sheetText()));
        packager.finish();
        return ByteBuffer(output.take());
    }();
    return bytes;
}

void BM_PackageOpen(benchmark::State &state) {
    const ByteBuffer &bytes = workbookPackage();
    for (auto _ : state) {
        PreservingZIP package(bytes);
        benchmark::DoNotOptimize(package);
    }
    if (PreservingZIP(bytes).entryCount() != 8)
        state.SkipWithError("the package lost entries");
    state.counters["sheetMB"] = double(sheetText().size()) / 1e6;
    state.counters["packageMB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_PackageOpen)->Unit(benchmark::kMicrosecond);

void BM_PartRead(benchmark::State &state) {
    const PreservingZIP package(workbookPackage());
    ByteBuffer sheet;
    for (auto _ : state) {
        sheet = package.read(sheetName);
        benchmark::DoNotOptimize(sheet.data());
    }
    if (sheet.view() != sheetText())
        state.SkipWithError("the sheet read back differs");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sheet.size()));
}
BENCHMARK(BM_PartRead)->Unit(benchmark::kMillisecond);

void BM_PackageWrite(benchmark::State &state) {
    const PreservingZIP package(workbookPackage());
    ByteBuffer written;
    for (auto _ : state) {
        written = package.write();
        benchmark::DoNotOptimize(written.data());
    }
    if (written != workbookPackage())
        state.SkipWithError("the unchanged package was not written back byte for byte");
}
BENCHMARK(BM_PackageWrite)->Unit(benchmark::kMillisecond);

const ByteBuffer &manyEntryPackage() {
    static const ByteBuffer bytes = [] {
        zedaridev::MemoryZipOutput output;
        zedaridev::ZipPackager packager(output);
        for (int i = 0; i < 10'000; ++i) {
            const std::string name = "xl/worksheets/sheet" + std::to_string(i) + ".xml";
            packager.addEntry(name, spanOf("<worksheet><sheetData/></worksheet>"));
        }
        packager.finish();
        return ByteBuffer(output.take());
    }();
    return bytes;
}

void BM_PackageCopyReplace(benchmark::State &state) {
    const PreservingZIP document(manyEntryPackage());
    const ByteBuffer edited = ByteBuffer::copyOf(std::string_view("<worksheet>edited</worksheet>"));
    std::uint64_t sizes = 0;
    int i = 0;
    for (auto _ : state) {
        PreservingZIP copy = document;
        copy.replace("xl/worksheets/sheet" + std::to_string(i++ % 10'000) + ".xml", edited);
        sizes += copy.entry(5'000).expandedSize();
        benchmark::DoNotOptimize(copy);
    }
    PreservingZIP check = document;
    check.replace("xl/worksheets/sheet7.xml", edited);
    if (check.read("xl/worksheets/sheet7.xml") != edited
        || document.read("xl/worksheets/sheet7.xml") == edited || sizes == 0)
        state.SkipWithError("the copy and the original are not independent");
}
BENCHMARK(BM_PackageCopyReplace);

} // namespace
