// Decodes arbitrary bytes as a picture under small bounds, checking that nothing crashes or hangs,
// that a decoded picture has a header, covers the size asked for without exceeding its header's
// and keeps to the byte bound.
#include "ExcelRendering/PictureDecoder.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>

using excelrendering::PictureDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto bytes = zedaridev::ByteBuffer::copyOf({data, size});
    const auto header = PictureDecoder::probe(bytes);
    const PictureDecoder::Bounds bounds{QSize(64, 64), std::uint64_t(16) << 20};
    const QImage image = PictureDecoder::decode(bytes, bounds);
    if (image.isNull())
        return 0;
    fuzzsupport::require(header.has_value());
    const QSize target = PictureDecoder::decodedSize(header->size, bounds.pixels);
    fuzzsupport::require(image.width() >= target.width() && image.height() >= target.height());
    fuzzsupport::require(image.width() <= header->size.width()
                         && image.height() <= header->size.height());
    fuzzsupport::require(std::uint64_t(image.sizeInBytes()) <= bounds.bytes);
    return 0;
}
