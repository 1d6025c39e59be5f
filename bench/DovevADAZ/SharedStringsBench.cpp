// Measures reading a shared strings part piece by piece, as the workbook read does while its
// ZIP entry inflates (every entry becomes a cell value, rich runs get their fonts, phonetic
// guides are collected), and, separately, the later step that lays the guides out as one entry
// per string for the sheet readers. Freeing the table is not timed.
#include "DovevADAZ/reader/SharedStringsParser.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using dovevadaz::SharedStringsParser;
using zedaridev::ByteBuffer;
using zedaridev::SAXDriver;

constexpr std::size_t pieceSize = 64 * 1024;

// A part of `count` entries from a fixed seed: words of 3 to 12 letters, one to four per entry;
// 10% of the entries are rich text of two or three runs with properties, 5% carry a phonetic
// guide.
std::string makePart(std::size_t count) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> wordLength(3, 12);
    std::uniform_int_distribution<int> wordCount(1, 4);
    std::uniform_int_distribution<int> percent(0, 99);
    const auto words = [&] {
        std::string text;
        for (int w = wordCount(random); w > 0; --w) {
            for (int n = wordLength(random); n > 0; --n)
                text += static_cast<char>(letter(random));
            if (w > 1)
                text += ' ';
        }
        return text;
    };
    std::string part =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count=")"
        + std::to_string(count) + R"(" uniqueCount=")" + std::to_string(count) + R"(">)";
    for (std::size_t i = 0; i < count; ++i) {
        const int kind = percent(random);
        part += "<si>";
        if (kind < 10) {
            part += R"(<r><rPr><b/><sz val="11"/><color theme="1"/><rFont val="Calibri"/>)"
                    R"(<family val="2"/><scheme val="minor"/></rPr><t>)"
                    + words() + "</t></r>";
            part += R"(<r><rPr><i/><sz val="11"/><color rgb="FFFF0000"/><rFont val="Calibri"/>)"
                    R"(</rPr><t xml:space="preserve"> )"
                    + words() + "</t></r>";
            if (kind < 5)
                part += "<r><t>" + words() + "</t></r>";
        } else {
            part += "<t>" + words() + "</t>";
            if (kind >= 95)
                part += R"(<rPh sb="0" eb="2"><t>)" + words()
                        + R"(</t></rPh>)"
                          R"(<phoneticPr fontId="1" type="noConversion"/>)";
        }
        part += "</si>";
    }
    return part + "</sst>";
}

std::unique_ptr<SharedStringsParser> readPart(const ByteBuffer &bytes) {
    auto parser = std::make_unique<SharedStringsParser>();
    std::size_t offset = 0;
    SAXDriver::parseStream(
        [&]() -> std::optional<ByteBuffer> {
            if (offset >= bytes.size())
                return std::nullopt;
            const std::size_t size = std::min(pieceSize, bytes.size() - offset);
            ByteBuffer piece = bytes.slice(offset, size);
            offset += size;
            return piece;
        },
        "xl/sharedStrings.xml", *parser);
    return parser;
}

void BM_ReadSharedStrings(benchmark::State &state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string part = makePart(count);
    const ByteBuffer bytes = ByteBuffer::copyOf(part);
    std::size_t entries = 0;
    for (auto _ : state) {
        auto parser = readPart(bytes);
        entries = parser->strings().size();
        benchmark::DoNotOptimize(entries);
        // The table lives as long as the document; freeing it is not part of reading.
        state.PauseTiming();
        parser.reset();
        state.ResumeTiming();
    }
    if (entries != count)
        state.SkipWithError("the part did not read back as written");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * part.size()));
}
BENCHMARK(BM_ReadSharedStrings)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SharedStringPhonetics(benchmark::State &state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto parser = readPart(ByteBuffer::copyOf(makePart(count)));
    const std::vector<zedaridev::Font> fonts(2);
    std::size_t guides = 0;
    std::size_t present = 0;
    for (auto _ : state) {
        auto list = parser->phonetics(fonts);
        guides = list.size();
        benchmark::DoNotOptimize(list.data());
        state.PauseTiming();
        present = static_cast<std::size_t>(
            std::count_if(list.begin(), list.end(), [](const auto &g) { return g.has_value(); }));
        list = {};
        state.ResumeTiming();
    }
    // About 5% of the entries carry a guide, each with the styles part's second font.
    if (guides != count || present < count / 25 || present > count / 15)
        state.SkipWithError("the guides did not read back as written");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_SharedStringPhonetics)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
