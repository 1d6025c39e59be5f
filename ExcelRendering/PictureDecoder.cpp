#include "ExcelRendering/PictureDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace excelrendering {

namespace {

// Qt refuses, on its own, any image above a process-wide allocation limit (128 MiB by default),
// which is below the bound a sheet's pictures are given. The bound is checked here before Qt
// allocates anything, so Qt's limit only has to stay as a backstop above it.
constexpr int qtAllocationLimitMiB = 1024;

/// A reader over bytes that stay where they are; `bytes` and `buffer` must outlive it.
class InPlaceReader {
public:
    explicit InPlaceReader(const zedaridev::ByteBuffer &data)
        : m_bytes(QByteArray::fromRawData(reinterpret_cast<const char *>(data.data()),
                                          static_cast<qsizetype>(data.size())))
        , m_buffer(&m_bytes) {
        static std::once_flag raised;
        std::call_once(raised, [] {
            if (QImageReader::allocationLimit() < qtAllocationLimitMiB)
                QImageReader::setAllocationLimit(qtAllocationLimitMiB);
        });
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDecideFormatFromContent(true);
        m_reader.setAutoTransform(false);
        m_reader.setDevice(&m_buffer);
    }

    QImageReader &reader() { return m_reader; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QImageReader m_reader;
};

/// The bytes of `size` pixels of `bytesPerPixel`, none past 2^64.
std::optional<std::uint64_t> pixelBytes(QSize size, std::uint64_t bytesPerPixel) {
    std::uint64_t pixels = 0;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(std::uint64_t(size.width()), std::uint64_t(size.height()), &pixels)
        || __builtin_mul_overflow(pixels, bytesPerPixel, &bytes))
        return std::nullopt;
    return bytes;
}

/// The step Qt's JPEG handler picks for a decode asked at `asked`: libjpeg scales by M/8 while
/// decoding, and the handler takes the smallest M whose size still covers the asked one.
int jpegScaleStep(QSize size, QSize asked) {
    const double factor = std::min(double(size.width()) / asked.width(),
                                   double(size.height()) / asked.height());
    return std::clamp(static_cast<int>(std::ceil(8 / factor)), 1, 8);
}

/// The size libjpeg decodes `size` at in step M (sides rounded up).
QSize jpegStepSize(QSize size, int step) {
    return {(size.width() * step + 7) / 8, (size.height() * step + 7) / 8};
}

} // namespace

std::optional<PictureDecoder::Header> PictureDecoder::probe(const zedaridev::ByteBuffer &data) {
    InPlaceReader in(data);
    QImageReader &reader = in.reader();
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return Header{reader.format().toLower().toStdString(), size};
}

QSize PictureDecoder::decodedSize(QSize size, QSize bounds) {
    if (bounds.isEmpty() || (size.width() <= bounds.width() && size.height() <= bounds.height()))
        return size;
    const double factor = std::max(double(bounds.width()) / size.width(),
                                   double(bounds.height()) / size.height());
    if (factor >= 1)
        return size;
    const auto scaled = [factor](int side) {
        return std::clamp(static_cast<int>(std::lround(side * factor)), 1, side);
    };
    return {scaled(size.width()), scaled(size.height())};
}

QImage PictureDecoder::decode(const zedaridev::ByteBuffer &data, const Bounds &bounds) {
    InPlaceReader in(data);
    QImageReader &reader = in.reader();
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    QSize target = decodedSize(size, bounds.pixels);

    // Decoders other than JPEG's allocate the whole picture before scaling it. The JPEG decoder
    // scales by M/8 in its own pass and then, when that size is not the one asked, scales
    // smoothly again. Asking for the size of the step itself, when that asks for the same step, spares
    // the second pass (a fifth of the time of a photo); the step size still covers the bounds.
    QSize allocated = size;
    if (target != size && reader.format() == "jpeg") {
        const int step = jpegScaleStep(size, target);
        const QSize stepped = jpegStepSize(size, step);
        if (jpegScaleStep(size, stepped) == step)
            target = stepped;
        allocated = stepped;
    }
    const QImage::Format format = reader.imageFormat();
    const int depth =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    // At least 32 bits a pixel: a picture is drawn from a 32-bit image in the end.
    const std::uint64_t bytesPerPixel = std::max(4, (depth + 7) / 8);
    const auto needed = pixelBytes(allocated, bytesPerPixel);
    const auto kept = pixelBytes(target, bytesPerPixel);
    if (!needed || !kept || *needed > bounds.bytes || *kept > bounds.bytes)
        return {};

    if (target != size)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace excelrendering
