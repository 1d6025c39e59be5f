// Recolours and path-edits arbitrary SVG pictures. The first four bytes choose the edits: the
// colour to replace, the new colour's digits and form (three or six digits, or an invalid text),
// the element to edit (one past the last included) and a shift of its outline; the rest is the
// picture. An edit either gives a graphic read from bytes that differ from the old ones, or
// refuses with one of its sentences and leaves the graphic exactly as it was. The path data
// written for an outline reads back as the same segments, to a thousandth.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using excelengine::ExcelError;
using excelengine::SVGGraphic;

namespace {

using fuzzsupport::require;
using EditSegment = SVGGraphic::Segment;

bool isEditRefusal(const ExcelError &error) {
    const auto &sentence = error.description();
    return sentence
               == "This SVG uses features Ombrel cannot redraw; its colors cannot be changed "
                  "safely."
           || sentence
                  == "This SVG uses features Ombrel cannot redraw; its paths cannot be "
                     "edited safely."
           || sentence == "Choose a valid color." || sentence == "The edited path is not valid."
           || sentence == "This color cannot be changed in the SVG source."
           || sentence == "SVG images larger than 16 MB are not supported."
           || sentence.starts_with("The SVG image could not be read: ");
}

std::string newColorText(const std::uint8_t *control) {
    static constexpr char digits[] = "0123456789abcdefABCDEF";
    std::string text;
    const int length = control[0] & 0x80 ? 3 : control[0] & 0x40 ? 5 : 6;
    for (int i = 0; i < length; ++i)
        text += digits[(control[1 + i % 2] >> (i / 2 % 4)) % 22];
    return text;
}

SVGGraphic::Point shifted(SVGGraphic::Point point, double by) {
    return {point.x + by, point.y - by};
}

EditSegment shiftedSegment(const EditSegment &segment, double by) {
    if (const auto *cubic = segment.asCubic())
        return EditSegment::cubic(shifted(cubic->control1, by), shifted(cubic->control2, by),
                                  shifted(cubic->end, by));
    if (const auto end = segment.endPoint())
        return segment.kind() == EditSegment::Kind::move ? EditSegment::move(shifted(*end, by))
                                                         : EditSegment::line(shifted(*end, by));
    return segment;
}

bool nearlyEqual(double a, double b) {
    return std::fabs(a - b) <= 0.0005 + 1e-12 * std::fabs(a);
}

bool nearlyEqual(SVGGraphic::Point a, SVGGraphic::Point b) {
    return nearlyEqual(a.x, b.x) && nearlyEqual(a.y, b.y);
}

bool isWritable(SVGGraphic::Point point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::fabs(point.x) < 1e9
           && std::fabs(point.y) < 1e9;
}

// The outline written as path data and read back: the same cases, coordinates within rounding.
void requireRoundTrip(const std::vector<EditSegment> &segments) {
    for (const auto &segment : segments) {
        if (const auto *cubic = segment.asCubic()) {
            if (!isWritable(cubic->control1) || !isWritable(cubic->control2))
                return;
        }
        if (const auto end = segment.endPoint(); end && !isWritable(*end))
            return;
    }
    const auto reread = SVGGraphic::parsePathData(SVGGraphic::pathDataText(segments));
    require(reread.size() == segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        require(reread[i].kind() == segments[i].kind());
        if (const auto *cubic = segments[i].asCubic()) {
            require(nearlyEqual(reread[i].asCubic()->control1, cubic->control1));
            require(nearlyEqual(reread[i].asCubic()->control2, cubic->control2));
        }
        if (const auto end = segments[i].endPoint())
            require(nearlyEqual(*reread[i].endPoint(), *end));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::uint8_t *control = data;
    const auto bytes =
        zedaridev::ByteBuffer::copyOf(std::span<const std::uint8_t>(data + 4, size - 4));
    std::optional<SVGGraphic> read;
    try {
        read.emplace(SVGGraphic::parse(bytes));
    } catch (const ExcelError &) {
        return 0;
    }
    const SVGGraphic &graphic = *read;

    if (!graphic.colors.empty()) {
        SVGGraphic edited = graphic;
        const auto &oldColor = graphic.colors[control[0] % graphic.colors.size()];
        try {
            edited.replaceColor(oldColor, newColorText(control));
            require(edited.data.view() != graphic.data.view());
            require(edited.xml.data().view() == edited.data.view());
        } catch (const ExcelError &error) {
            require(isEditRefusal(error));
            require(edited.data.view() == graphic.data.view());
            require(edited.colors == graphic.colors);
        }
    }

    const std::size_t count = graphic.elements.size();
    const std::size_t index = control[3] % (count + 1);
    std::vector<EditSegment> segments = {EditSegment::move({0, 0})};
    if (index < count) {
        segments.clear();
        const double by = (control[2] - 128) / 7.0;
        for (const auto &segment : graphic.elements[index].segments)
            segments.push_back(shiftedSegment(segment, by));
    }
    requireRoundTrip(segments);
    SVGGraphic edited = graphic;
    try {
        edited.replacePath(segments, static_cast<int>(index));
        require(index < count);
        require(edited.data.view().find(SVGGraphic::pathDataText(segments))
                != std::string_view::npos);
    } catch (const ExcelError &error) {
        require(isEditRefusal(error));
        require(edited.data.view() == graphic.data.view());
        require(edited.elements.size() == count);
    }
    return 0;
}
