// Reads arbitrary bytes as a cell metadata part. Every failure must be a `SheetError` (any other
// exception escapes and is reported); the sets of a part that reads nest (pure blocks are
// dynamic, dynamic blocks are recognized) and hold only block numbers from 1.
#include "DovevADAZ/reader/DynamicArrayMetadata.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    dovevadaz::DynamicArrayMetadata::MetadataParser parser("xl/metadata.xml");
    try {
        zedaridev::SAXDriver::parseData(std::span<const std::uint8_t>(data, size),
                                        "xl/metadata.xml", parser);
    } catch (const zedaridev::SheetError &) {
        return 0;
    }
    const dovevadaz::DynamicArrayMetadata::Sets sets = parser.dynamicArraySets();
    for (const std::int64_t index : sets.pure)
        if (!sets.dynamic.contains(index))
            std::abort();
    for (const std::int64_t index : sets.dynamic)
        if (!sets.recognized.contains(index))
            std::abort();
    for (const std::int64_t index : sets.recognized)
        if (index < 1)
            std::abort();
    return 0;
}
