// Runs every SVG value parser over arbitrary text, checking that nothing crashes or hangs, that
// colours are six upper-case hexadecimal digits, that number lists, lengths and scanned numbers
// are finite, and that the number scanner always moves forward when it reads.
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/support/Unicode.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using excelengine::SVGGraphic;

namespace {

using fuzzsupport::require;

bool isColorValue(const std::string &color) {
    if (color.size() != 6)
        return false;
    for (char c : color)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text =
        zedaridev::repairedUTF8(std::string_view(reinterpret_cast<const char *>(data), size));
    if (const auto color = SVGGraphic::parseColor(text))
        require(isColorValue(*color));
    for (double number : SVGGraphic::parseNumberList(text))
        require(std::isfinite(number));
    if (const auto length = SVGGraphic::parseLength(text))
        require(std::isfinite(*length) && *length > 0);
    for (const auto &[name, value] : SVGGraphic::parseDeclarations(text))
        require(name.find(';') == std::string::npos && value.find(';') == std::string::npos);
    (void)SVGGraphic::parseTransform(text);
    (void)SVGGraphic::parsePathData(text);
    const std::u32string scalars = zedaridev::decodeUTF8(text);
    std::size_t index = 0;
    while (index < scalars.size()) {
        const std::size_t before = index;
        if (const auto number = SVGGraphic::scanNumber(scalars, index))
            require(std::isfinite(*number) && index > before);
        else
            ++index;
    }
    return 0;
}
