// Reads arbitrary bytes as a chart part. Every failure must be a `SheetError` (any other
// exception escapes and is reported); a chart that reads must have a kind the parser names and
// no empty title.
#include "DovevADAZ/reader/ChartPartParser.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    dovevadaz::ChartPartParser parser;
    try {
        zedaridev::SAXDriver::parseData(std::span<const std::uint8_t>(data, size),
                                        "xl/charts/chart1.xml", parser);
    } catch (const zedaridev::SheetError &) {
        return 0;
    }
    const std::optional<zedaridev::Chart> chart = parser.makeChart();
    if (!chart)
        return 0;
    const std::string &kind = chart->kind.rawValue;
    if (!chart->kind.isKnown() && !dovevadaz::ChartPartParser::isChartGroup(kind))
        std::abort();
    if (chart->title && chart->title->empty())
        std::abort();
    if (chart->anchor() || chart->drawingAnchor())
        std::abort();
    return 0;
}
