// Reads arbitrary bytes as a pivot table and as a pivot cache definition part. Every failure
// must be a `SheetError` (any other exception escapes and is reported); what reads is written
// and must read again to the same table and cache.
#include "DovevADAZ/reader/PivotCacheParser.h"
#include "DovevADAZ/reader/PivotTableParser.h"
#include "DovevADAZ/writer/PivotPartXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

bool pivotPartParsed(std::span<const std::uint8_t> data, zedaridev::SAXHandler &parser) {
    try {
        zedaridev::SAXDriver::parseData(data, "xl/pivot/part.xml", parser);
        return true;
    } catch (const zedaridev::SheetError &) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    dovevadaz::PivotTableParser table;
    if (pivotPartParsed(bytes, table) && table.table()) {
        // Written twice from what the first written text reads as: the writer's own output is
        // a fixed point.
        const std::string first = dovevadaz::pivotTableDefinitionXML(*table.table(), 1);
        dovevadaz::PivotTableParser again;
        if (!pivotPartParsed(std::span(reinterpret_cast<const std::uint8_t *>(first.data()), first.size()),
                    again)
            || !again.table())
            std::abort();
        const std::string second = dovevadaz::pivotTableDefinitionXML(*again.table(), 1);
        dovevadaz::PivotTableParser third;
        if (!pivotPartParsed(std::span(reinterpret_cast<const std::uint8_t *>(second.data()),
                              second.size()),
                    third)
            || !third.table() || dovevadaz::pivotTableDefinitionXML(*third.table(), 1) != second)
            std::abort();
    }
    dovevadaz::PivotCacheParser cache;
    if (pivotPartParsed(bytes, cache)) {
        const std::string first = dovevadaz::pivotCacheDefinitionXML(cache.cache(), "rId1");
        dovevadaz::PivotCacheParser again;
        if (!pivotPartParsed(std::span(reinterpret_cast<const std::uint8_t *>(first.data()), first.size()),
                    again))
            std::abort();
        const std::string second = dovevadaz::pivotCacheDefinitionXML(again.cache(), "rId1");
        dovevadaz::PivotCacheParser third;
        if (!pivotPartParsed(std::span(reinterpret_cast<const std::uint8_t *>(second.data()),
                              second.size()),
                    third)
            || dovevadaz::pivotCacheDefinitionXML(third.cache(), "rId1") != second)
            std::abort();
    }
    return 0;
}
