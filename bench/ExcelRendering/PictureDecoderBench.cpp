// The first paint of a sheet with photos: a 12-megapixel JPEG decoded for a 400 x 300-point frame
// at the largest zoom (4, device ratio 1), so for 1600 x 1200 pixels, which the JPEG decoder's
// own half-size step covers at 2000 x 1500. Target: no slower than Pillow's draft and load of the
// same file (Image.draft("RGB", (1600, 1200)), which picks the same step, then load()).
// With CORVANE_BENCH_PHOTO set to a path, the photo is also written there for that comparison.
#include "ExcelRendering/PictureDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>

namespace {

using excelrendering::PictureDecoder;
using zedaridev::ByteBuffer;

// A photo-like picture: smooth colour fields with grain, so that the JPEG is of a photo's size
// (about 3 bits a pixel) rather than of flat colour or pure noise.
const ByteBuffer &photoJPEG() {
    static const ByteBuffer photo = [] {
        constexpr int width = 4000;
        constexpr int height = 3000;
        QImage image(width, height, QImage::Format_RGB32);
        std::mt19937 random(20261215);
        std::uniform_int_distribution<int> grain(-12, 12);
        for (int y = 0; y < height; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int base = (x * 7 / 40 + y * 3 / 30) % 256;
                row[x] = qRgb(std::clamp(base + grain(random), 0, 255),
                              std::clamp((x / 16 + y / 12) % 256 + grain(random), 0, 255),
                              std::clamp(255 - base + grain(random), 0, 255));
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        if (const char *path = std::getenv("CORVANE_BENCH_PHOTO")) {
            QFile file(QString::fromLocal8Bit(path));
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        }
        return ByteBuffer::copyOf(std::string_view(bytes.constData(), bytes.size()));
    }();
    return photo;
}

void BM_DecodePhotoForFrame(benchmark::State &state) {
    const ByteBuffer &photo = photoJPEG();
    const PictureDecoder::Bounds bounds{QSize(400 * 4, 300 * 4), std::uint64_t(256) << 20};
    QSize size;
    for (auto _ : state) {
        QImage image = PictureDecoder::decode(photo, bounds);
        size = image.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (size != QSize(2000, 1500))
        state.SkipWithError("the photo did not decode at the frame's size");
    state.counters["jpegBytes"] = double(photo.size());
}
BENCHMARK(BM_DecodePhotoForFrame)->Unit(benchmark::kMillisecond);

} // namespace
