/*
 * Turns encoded image bytes into a placed picture and works out the size at which it is shown. The
 * constructor hands the bytes to recognize, which picks the format from the leading bytes and
 * reads the pixel size from the header, walking the segments in the JPEG case. Data that fails
 * there throws, so a constructed picture has a width and height of at least 1, which displaySize
 * relies on when it divides by them.
 */
#include "ZedarIdev/drawing/SheetImage.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/drawing/detail/FieldHash.h"

#include <algorithm>

namespace zedaridev {

namespace {

constexpr std::size_t headLength = 32;

std::uint32_t bigEndian32(const std::uint8_t *p) noexcept {
    // Each byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by
    // 24 would not fit a signed int.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8)
           | std::uint32_t{p[3]};
}

std::uint16_t bigEndian16(const std::uint8_t *p) noexcept {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint16_t littleEndian16(const std::uint8_t *p) noexcept {
    // The low byte comes first: 0x40 0x01 reads as 0x0140, which is 320.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct Recognized {
    SheetImage::Format format;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Walks the marker segments after the start-of-image marker until a frame header (SOF0-SOF15
// except DHT, JPG and DAC, which share the range). Every marker is taken to carry a length, so a
// scan segment is skipped like any other and the walk normally ends in the compressed data
// behind it. Each step advances by at least two bytes and reads only within the data.
std::optional<std::pair<std::int64_t, std::int64_t>> jpegFrameSize(const ByteBuffer &data) {
    const std::uint8_t *bytes = data.data();
    const std::size_t size = data.size();
    // Skips the two bytes of the start-of-image marker, which carries no length.
    std::size_t offset = 2;
    while (offset + 9 < size) {
        if (bytes[offset] != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = bytes[offset + 1];
        // The frame header stores its height at 5 and its width at 7, counted from the marker, so
        // the two reads are swapped to return width first.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return std::pair<std::int64_t, std::int64_t>(bigEndian16(bytes + offset + 7),
                                                         bigEndian16(bytes + offset + 5));
        // The stored length counts its own two bytes but not the two of the marker. A segment at 2
        // with length 16 therefore puts the next marker at 20.
        offset += std::size_t{bigEndian16(bytes + offset + 2)} + 2;
    }
    return std::nullopt;
}

Recognized recognize(const ByteBuffer &data) {
    const std::uint8_t *bytes = data.data();
    const std::size_t head = std::min(data.size(), headLength);
    if (head >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
        // The IHDR chunk's width and height sit at 16 and 20 behind the signature and the
        // chunk's length and type, which are not checked.
        if (data.size() < 24)
            throw SheetError::malformedPart("image", "PNG too short for IHDR");
        return {SheetImage::Format::png(), bigEndian32(bytes + 16), bigEndian32(bytes + 20)};
    }
    // GIF keeps its size in little-endian order, unlike PNG and JPEG.
    if (head >= 10 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F')
        return {SheetImage::Format::gif(), littleEndian16(bytes + 6), littleEndian16(bytes + 8)};
    if (head >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        const auto size = jpegFrameSize(data);
        if (!size)
            throw SheetError::malformedPart("image", "JPEG has no readable SOF marker");
        return {SheetImage::Format::jpeg(), size->first, size->second};
    }
    throw SheetError::unsupportedFeature(
        "unrecognized image format (PNG, JPEG and GIF are supported)");
}

} // namespace

std::string SheetImage::Format::mimeType() const {
    if (rawValue == "png")
        return "image/png";
    if (rawValue == "jpeg")
        return "image/jpeg";
    if (rawValue == "gif")
        return "image/gif";
    return "image/" + rawValue;
}

void SheetImage::Anchor::hashInto(Hasher &hasher) const {
    // The index goes first so that the kind of anchor is part of the hash along with its contents.
    hasher.add(m_payload.index());
    if (const Cell *cell = asCell())
        hasher.add(cell->cell).add(cell->sizing);
    else if (const Span *span = asSpan())
        hasher.add(span->range);
    else if (const Absolute *absolute = asAbsolute())
        hasher.add(absolute->frame);
}

SheetImage::SheetImage(ByteBuffer data)
    : m_data(std::move(data))
    , m_anchor(Anchor::cell(CellRef(1, 1), Sizing::original())) {
    // Reads m_data, since the parameter has already been moved from.
    Recognized recognized = recognize(m_data);
    if (recognized.width < 1 || recognized.height < 1)
        throw SheetError::malformedPart("image", "image declares a zero dimension");
    m_format = std::move(recognized.format);
    m_pixelWidth = recognized.width;
    m_pixelHeight = recognized.height;
}

SheetImage::PixelSize SheetImage::displaySize(double boxWidth, double boxHeight,
                                              bool ignoresFit) const {
    const PixelSize own{static_cast<double>(m_pixelWidth), static_cast<double>(m_pixelHeight)};
    if (const Anchor::Absolute *absolute = m_anchor.asAbsolute())
        return {absolute->frame.width / 0.75, absolute->frame.height / 0.75};
    const Anchor::Cell *cell = m_anchor.asCell();
    if (!cell)
        return own;
    if (const Sizing::Scaled *scaled = cell->sizing.asScaled())
        return {static_cast<double>(scaled->width), static_cast<double>(scaled->height)};
    if (cell->sizing.kind() == Sizing::Kind::fitCell && !ignoresFit && boxWidth > 0
        && boxHeight > 0) {
        // The smaller ratio keeps both sides inside the box. A 200 by 100 picture in a 100 by 80
        // box has ratios 0.5 and 0.8, so it is shown at 100 by 50.
        const double factor = std::min(boxHeight / own.height, boxWidth / own.width);
        return {own.width * factor, own.height * factor};
    }
    return own;
}

void SheetImage::hashInto(Hasher &hasher) const {
    hasher.add(m_data).add(m_format).add(m_pixelWidth).add(m_pixelHeight).add(m_anchor);
    detail::hashField(hasher, m_drawingAnchor);
}

} // namespace zedaridev
