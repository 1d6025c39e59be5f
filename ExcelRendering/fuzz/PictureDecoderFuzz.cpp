// Decodes arbitrary bytes as a picture under small bounds, checking that nothing crashes or hangs,
// that no picture is decoded larger than its header or outside the bounds it was given, and that
// the header read before decoding agrees with what is decoded.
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
    fuzzsupport::require(image.size() == PictureDecoder::decodedSize(header->size, bounds.pixels));
    fuzzsupport::require(std::uint64_t(image.sizeInBytes()) <= bounds.bytes);
    return 0;
}
