// Reads arbitrary bytes as a sheet's drawing part. Every failure must be a `SheetError` (any
// other exception escapes and is reported); a part that reads must describe no more than 128
// objects open at once, the collector's limit, and leave the members of groups without an
// anchor.
#include "DovevADAZ/reader/DrawingParser.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

namespace {

// The deepest nesting of objects, walked with an explicit stack.
std::size_t objectNesting(const std::vector<zedaridev::DrawingInfo::Object> &objects) {
    std::vector<std::pair<const zedaridev::DrawingInfo::Object *, std::size_t>> pending;
    for (const auto &object : objects)
        pending.emplace_back(&object, 1);
    std::size_t deepest = 0;
    while (!pending.empty()) {
        const auto [object, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto &child : object->children()) {
            if (child.anchor())
                std::abort();
            pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    dovevadaz::DrawingParser parser;
    try {
        zedaridev::SAXDriver::parseData(std::span<const std::uint8_t>(data, size),
                                        "xl/drawings/drawing1.xml", parser);
    } catch (const zedaridev::SheetError &) {
        return 0;
    }
    if (objectNesting(parser.info().objects()) > dovevadaz::DrawingInfoCollector::maximumObjects)
        std::abort();
    return 0;
}
