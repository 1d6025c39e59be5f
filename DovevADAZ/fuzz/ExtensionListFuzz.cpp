// Reads arbitrary bytes as a kept worksheet extension list, wrapped as the reader wraps it, with
// both of its parsers. Every failure must be a `SheetError`; what reads must hold together: a
// sparkline's cell is a real cell, a kept 2010 record is a data bar or an icon set, and the
// groups written back read again as the same groups.
#include "DovevADAZ/reader/ExtensionFragment.h"
#include "DovevADAZ/reader/SparklineParser.h"
#include "DovevADAZ/reader/X14ConditionalParser.h"
#include "DovevADAZ/writer/SparklineXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string wrapped = dovevadaz::wrapExtensionFragment(
        std::string_view(reinterpret_cast<const char *>(data), size));
    dovevadaz::X14ConditionalParser rules;
    try {
        zedaridev::SAXDriver::parseData(wrapped, "extLst", rules);
    } catch (const zedaridev::SheetError &) {
        return 0;
    }
    if (rules.unmodelled() < 0)
        std::abort();
    for (const auto &[id, extension] : rules.byID())
        if (extension.kind != "dataBar" && extension.kind != "iconSet")
            std::abort();
    dovevadaz::SparklineParser sparklines;
    try {
        zedaridev::SAXDriver::parseData(wrapped, "extLst", sparklines);
    } catch (const zedaridev::SheetError &) {
        std::abort(); // the same bytes parsed a moment ago
    }
    for (const zedaridev::SparklineGroup &group : sparklines.groups())
        for (const auto &sparkline : group.sparklines)
            if (sparkline.location.row < 1 || sparkline.location.row > 1'048'576
                || sparkline.location.column < 1)
                std::abort();
    const std::string rewritten = dovevadaz::wrapExtensionFragment(
        "<extLst>" + dovevadaz::sparklineExtensionXML(sparklines.groups(), "Sheet 1")
        + "</extLst>");
    dovevadaz::SparklineParser again;
    try {
        zedaridev::SAXDriver::parseData(rewritten, "extLst", again);
    } catch (const zedaridev::SheetError &) {
        std::abort();
    }
    if (again.groups().size() != sparklines.groups().size())
        std::abort();
    for (std::size_t i = 0; i < again.groups().size(); ++i)
        if (again.groups()[i].sparklines.size() != sparklines.groups()[i].sparklines.size()
            || again.groups()[i].color != sparklines.groups()[i].color)
            std::abort();
    return 0;
}
