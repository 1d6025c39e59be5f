// Measures reading worksheet XML through the SAX driver (the scanner engine, encoding check
// included) against Expat over the same bytes, both with a handler that only counts events.
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int rowCount = 50000;
constexpr int columnCount = 20;

std::string columnName(int column) {
    std::string name;
    for (int c = column; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

/// The worksheet part of a 1,000,000-cell sheet (50,000 rows of 20 cells): numbers, shared
/// strings, a few styled and formula cells, as a desktop application writes them.
const std::string &worksheetXML() {
    static const std::string xml = [] {
        std::mt19937_64 random(1234);
        std::uniform_real_distribution<double> values(-1e6, 1e6);
        std::string out;
        out.reserve(48u << 20);
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
               "<dimension ref=\"A1:T50000\"/><sheetData>";
        std::string columns[columnCount + 1];
        for (int c = 1; c <= columnCount; ++c)
            columns[c] = columnName(c);
        char number[32];
        for (int row = 1; row <= rowCount; ++row) {
            const std::string rowText = std::to_string(row);
            out += "<row r=\"" + rowText + "\" spans=\"1:20\">";
            for (int c = 1; c <= columnCount; ++c) {
                out += "<c r=\"" + columns[c] + rowText + "\"";
                const auto kind = random() % 10;
                if (kind < 3) {
                    out += " t=\"s\"><v>" + std::to_string(random() % 5000) + "</v></c>";
                } else if (kind == 3) {
                    out += " s=\"2\"><f>" + columns[c] + std::to_string(row + 1) + "*2</f><v>";
                    out += std::to_string(random() % 100000) + "</v></c>";
                } else {
                    const auto written =
                        std::to_chars(number, number + sizeof number, values(random));
                    out += "><v>";
                    out.append(number, written.ptr);
                    out += "</v></c>";
                }
            }
            out += "</row>";
        }
        out += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
               "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
        return out;
    }();
    return xml;
}

struct Counts {
    std::uint64_t starts = 0;
    std::uint64_t ends = 0;
    std::uint64_t textBytes = 0;
};

class CountingHandler : public zedaridev::SAXHandler {
public:
    Counts counts;
    void didStartElement(std::string_view, const zedaridev::SAXAttributes &attributes) override {
        ++counts.starts;
        counts.textBytes += attributes.size();
    }
    void foundCharacters(std::string_view text) override { counts.textBytes += text.size(); }
    void didEndElement(std::string_view) override { ++counts.ends; }
};

bool plausible(const Counts &counts) {
    // worksheet, dimension, sheetData, pageMargins, rows, and per cell c and v (f for some).
    const std::uint64_t least = 4 + rowCount + 2ull * rowCount * columnCount;
    return counts.starts >= least && counts.starts == counts.ends;
}

void BM_SaxScanner(benchmark::State &state) {
    const std::string &xml = worksheetXML();
    Counts last;
    for (auto _ : state) {
        CountingHandler handler;
        zedaridev::SAXDriver::parseData(xml, "xl/worksheets/sheet1.xml", handler);
        last = handler.counts;
        benchmark::DoNotOptimize(last);
    }
    if (!plausible(last))
        state.SkipWithError("the scanner delivered the wrong number of events");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
    state.counters["events"] = static_cast<double>(last.starts + last.ends);
}
BENCHMARK(BM_SaxScanner)->Unit(benchmark::kMillisecond);

void BM_SaxExpat(benchmark::State &state) {
    const std::string &xml = worksheetXML();
    Counts last;
    for (auto _ : state) {
        Counts counts;
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate(nullptr), &XML_ParserFree);
        XML_SetUserData(parser.get(), &counts);
        XML_SetElementHandler(
            parser.get(),
            [](void *data, const XML_Char *, const XML_Char **attributes) {
                auto &c = *static_cast<Counts *>(data);
                ++c.starts;
                for (const XML_Char **a = attributes; *a != nullptr; a += 2)
                    ++c.textBytes;
            },
            [](void *data, const XML_Char *) { ++static_cast<Counts *>(data)->ends; });
        XML_SetCharacterDataHandler(parser.get(), [](void *data, const XML_Char *, int length) {
            static_cast<Counts *>(data)->textBytes += static_cast<std::uint64_t>(length);
        });
        if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE)
            != XML_STATUS_OK) {
            state.SkipWithError("Expat refused the worksheet");
            return;
        }
        last = counts;
        benchmark::DoNotOptimize(last);
    }
    if (!plausible(last))
        state.SkipWithError("Expat delivered the wrong number of events");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
    state.counters["events"] = static_cast<double>(last.starts + last.ends);
}
BENCHMARK(BM_SaxExpat)->Unit(benchmark::kMillisecond);

} // namespace
