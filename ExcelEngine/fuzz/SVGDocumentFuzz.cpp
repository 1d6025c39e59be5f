// Reads arbitrary bytes as an SVG picture, checking that reading gives a graphic or one of its
// three refusals, never a crash or a hang, and that a graphic keeps its promises: the bytes it
// was read from, a viewBox and size that are positive, drawable elements with outlines that
// begin with a move, opacities in [0, 1], dashes of even length, notes sorted and each once,
// and colours that are six upper-case hexadecimal digits.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using excelengine::ExcelError;
using excelengine::SVGGraphic;

namespace {

using fuzzsupport::require;

bool isSixHexDigits(const std::string &color) {
    return color.size() == 6 && std::all_of(color.begin(), color.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

bool isUnitValue(double value) {
    return value >= 0 && value <= 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto bytes = zedaridev::ByteBuffer::copyOf(std::span<const std::uint8_t>(data, size));
    try {
        const auto graphic = SVGGraphic::parse(bytes);
        require(graphic.data == bytes);
        require(graphic.viewBox.width > 0 && graphic.viewBox.height > 0);
        require(graphic.size.width >= 1 && graphic.size.height >= 1);
        require(std::is_sorted(graphic.unsupported.begin(), graphic.unsupported.end()));
        require(std::adjacent_find(graphic.unsupported.begin(), graphic.unsupported.end())
                == graphic.unsupported.end());
        require(std::all_of(graphic.colors.begin(), graphic.colors.end(), isSixHexDigits));
        for (const auto &element : graphic.elements) {
            require(!element.segments.empty());
            require(element.segments.front().kind() == SVGGraphic::Segment::Kind::move);
            require(isUnitValue(element.opacity) && isUnitValue(element.fillOpacity)
                    && isUnitValue(element.strokeOpacity));
            require(element.strokeWidth >= 0);
            require(element.dash.size() % 2 == 0);
            require(element.node.size() >= 2 && element.node.front() == graphic.rootPath.front());
        }
    } catch (const ExcelError &error) {
        require(error.kind() == ExcelError::Kind::invalidInput);
        const auto &sentence = error.description();
        require(sentence == "SVG images larger than 16 MB are not supported."
                || sentence == "The file is not an SVG image."
                || sentence.starts_with("The SVG image could not be read: "));
    }
    return 0;
}
