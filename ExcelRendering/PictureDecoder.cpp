#include "ExcelRendering/PictureDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageIOHandler>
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
    const QSize target = decodedSize(size, bounds.pixels);

    // A handler that cannot scale while decoding allocates the whole picture first; the JPEG
    // decoder scales by at most 8 in its own pass and finishes with a smooth scale.
    QSize allocated = size;
    if (target != size && reader.supportsOption(QImageIOHandler::ScaledSize))
        allocated = QSize(std::max(target.width(), (size.width() + 7) / 8),
                          std::max(target.height(), (size.height() + 7) / 8));
    const QImage::Format format = reader.imageFormat();
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const std::uint64_t bytesPerPixel = std::max(4, (depth + 7) / 8);
    const auto needed = pixelBytes(allocated, bytesPerPixel);
    if (!needed || *needed > bounds.bytes)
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
