// Reads arbitrary bytes as a picture, checking that recognition ends, reads nothing outside the
// bytes, and gives either a picture of at least 1 × 1 in one of the three formats or one of its
// four refusals.
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace zedaridev;

namespace {

using fuzzsupport::require;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const ByteBuffer bytes = ByteBuffer::copyOf({data, size});
    try {
        const SheetImage picture(bytes);
        require(picture.pixelWidth() >= 1 && picture.pixelHeight() >= 1);
        const std::string &format = picture.format().rawValue;
        require(format == "png" || format == "gif" || format == "jpeg");
        require(picture.data().identity(bytes));
    } catch (const SheetError &error) {
        const std::string &detail = error.detail();
        require(detail == "unrecognized image format (PNG, JPEG and GIF are supported)"
                || detail == "PNG too short for IHDR" || detail == "JPEG has no readable SOF marker"
                || detail == "image declares a zero dimension");
    }
    return 0;
}
