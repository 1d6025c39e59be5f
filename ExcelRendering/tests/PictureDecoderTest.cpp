/*
 * Checks that probing and decoding a picture agree on what is readable, hold to the size and byte
 * limits, and give the right pixels. The helpers first build pictures in memory: real ones encoded
 * by Qt, and a hand-assembled PNG whose declared size can be anything. The corpus tests then
 * compare the decoder with two other readers, the sheet model for format and size and Pillow for
 * pixels. Those two skip themselves when what they depend on is absent, and otherwise demand a
 * minimum number of pictures, so that a run which compared next to nothing cannot pass.
 */
#include "ExcelRendering/PictureDecoder.h"

#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace excelrendering {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;

// The encoder writes through the buffer into `bytes`, which is copied out before both go away. A
// failed save is recorded without stopping the caller, which then goes on with whatever was
// written.
ByteBuffer encodedPicture(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return ByteBuffer::copyOf(std::string_view(bytes.constData(), bytes.size()));
}

// Red follows x, green follows y and blue runs along the diagonal, wrapping at 256. Dividing by
// the width keeps red below 255: at width 8 the last column gets 7 * 255 / 8 = 223.
QImage gradientImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
    return image;
}

// PNG and ZIP use the same CRC-32, so the package code's checksum serves here. `chunk` must be the
// four type letters followed by the data, without the length field, which PNG leaves out of the
// sum.
std::uint32_t pngChunkChecksum(std::string_view chunk) {
    return excelengine::PreservingZIP::checksum(
        {reinterpret_cast<const std::uint8_t *>(chunk.data()), chunk.size()});
}

// Appends exactly four bytes, highest first, as PNG stores its integers: 60000 is 0xEA60 and
// becomes 00 00 EA 60.
void appendBigEndian(std::string &out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A PNG whose header declares a size and whose data holds no pixels at all.
ByteBuffer pngDeclaring(std::uint32_t width, std::uint32_t height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr = "IHDR";
    appendBigEndian(ihdr, width);
    appendBigEndian(ihdr, height);
    // The explicit length keeps the zero bytes, which would otherwise end the literal early. They
    // give 8 bits per channel, RGBA colour, and the default compression, filter and no
    // interlacing.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    // A chunk's length counts its data alone: 4 bytes of width, 4 of height and the 5 above, but
    // not the 4 type letters already in `ihdr`.
    appendBigEndian(png, 13);
    png += ihdr;
    appendBigEndian(png, pngChunkChecksum(ihdr));
    // An empty zlib stream: the header reader wants to see where the pixels would start.
    const std::string idat = std::string("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12);
    // The 12 bytes of `idat` less its 4 type letters.
    appendBigEndian(png, 8);
    png += idat;
    appendBigEndian(png, pngChunkChecksum(idat));
    appendBigEndian(png, 0);
    png += "IEND";
    appendBigEndian(png, pngChunkChecksum("IEND"));
    return ByteBuffer::copyOf(png);
}

TEST(PictureDecoderDecode, RefusesUndecodableBytes) {
    // The cut case keeps 20 bytes of this picture: 8 of signature, 4 of length, 4 of type and the
    // width, so the height is gone. The last check decodes it whole, which shows that the cut
    // alone makes it unreadable.
    const ByteBuffer picture = encodedPicture(gradientImage(8, 8), "PNG");
    struct Case {
        std::string_view name;
        ByteBuffer bytes;
    };
    // The 32 zeros after the first 8 bytes put " EMF" at offset 40, where an EMF header carries
    // its signature.
    const Case cases[] = {
        {"empty", ByteBuffer()},
        {"text", ByteBuffer::copyOf("not a picture at all")},
        {"EMF", ByteBuffer::copyOf(std::string("\x01\x00\x00\x00\x6C\x00\x00\x00", 8)
                                   + std::string(32, '\0') + " EMF" + std::string(40, '\0'))},
        {"JPEG XR", ByteBuffer::copyOf(std::string("II\xBC\x01\x08\x00\x00\x00", 8)
                                       + std::string(64, '\0'))},
        {"PNG cut in its header", picture.slice(0, 20)},
        {"PNG of zero width", pngDeclaring(0, 10)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PictureDecoder::probe(c.bytes));
        EXPECT_TRUE(PictureDecoder::decode(c.bytes, {}).isNull());
    }
    EXPECT_EQ(PictureDecoder::decode(picture, {}).size(), QSize(8, 8));
}

TEST(PictureDecoderDecode, RefusesAHugeDeclaredSizeBeforeAllocating) {
    const ByteBuffer huge = pngDeclaring(60000, 60000);
    const auto header = PictureDecoder::probe(huge);
    // Probing must still succeed at this size, since it needs only the header. The assertion also
    // guards the dereferences below.
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, "png");
    EXPECT_EQ(header->size, QSize(60000, 60000));
    // The PNG decoder cannot scale while decoding, so even a small frame would need the whole
    // 14 GB picture first.
    EXPECT_TRUE(PictureDecoder::decode(huge, {}).isNull());
    // A 1000 by 1000 frame needs only 4,000,000 bytes, well inside the 256 MiB allowed, so the
    // refusal comes from the full-size picture.
    EXPECT_TRUE(PictureDecoder::decode(huge, {QSize(1000, 1000), std::uint64_t(256) << 20})
                    .isNull());
}

TEST(PictureDecoderDecode, KeepsToTheByteBound) {
    const ByteBuffer picture = encodedPicture(gradientImage(100, 50), "PNG");
    // The bound is inclusive: at 4 bytes a pixel the picture takes 20,000 bytes, so 19,999 refuses
    // it and 20,000 lets it through. An unset QSize asks for no scaling.
    EXPECT_TRUE(PictureDecoder::decode(picture, {QSize(), 100 * 50 * 4 - 1}).isNull());
    EXPECT_EQ(PictureDecoder::decode(picture, {QSize(), 100 * 50 * 4}).size(), QSize(100, 50));
}

TEST(PictureDecoderDecode, ScalesALargerPictureKeepingItsAspect) {
    struct Case {
        const char *format;
        QSize picture;
        QSize bounds;
        // What `decodedSize` answers for the bounds; `decoded` is what `decode` returns, which may
        // be larger for a JPEG.
        QSize target;
        QSize decoded;
    };
    // The target covers the bounds instead of fitting inside them: the larger of the two ratios
    // wins, and a picture is never enlarged. For 1000x750 in 100x300 the ratios are 0.1 and 0.4,
    // giving 400x300, and the JPEG stops at 4/8, 500x375. For 640x10 in 320x100 the ratio would be
    // 10, so the size stays.
    const Case cases[] = {
        // A JPEG stops at its decoder's 1/8 step when that size can be asked for exactly.
        {"JPEG", {800, 600}, {320, 240}, {320, 240}, {400, 300}},
        {"JPEG", {1000, 750}, {100, 300}, {400, 300}, {500, 375}},
        {"JPEG", {1000, 750}, {300, 200}, {300, 225}, {300, 225}},
        {"JPEG", {997, 601}, {50, 50}, {83, 50}, {83, 50}},
        {"PNG", {1000, 750}, {300, 200}, {300, 225}, {300, 225}},
        {"PNG", {640, 480}, {640, 480}, {640, 480}, {640, 480}},
        {"PNG", {640, 480}, {2000, 100}, {640, 480}, {640, 480}},
        {"PNG", {640, 10}, {320, 100}, {640, 10}, {640, 10}},
        {"PNG", {640, 480}, {}, {640, 480}, {640, 480}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.picture.width() << "x"
                                        << c.picture.height() << " in " << c.bounds.width()
                                        << "x" << c.bounds.height());
        EXPECT_EQ(PictureDecoder::decodedSize(c.picture, c.bounds), c.target);
        const QImage image = PictureDecoder::decode(
            encodedPicture(gradientImage(c.picture.width(), c.picture.height()), c.format),
            {c.bounds, std::uint64_t(256) << 20});
        ASSERT_EQ(image.size(), c.decoded);
        // Worked out from the width actually returned, so one pixel is left for rounding: 997x601
        // at width 83 gives 50.03 against a height of 50.
        const double expectedHeight =
            double(image.width()) * c.picture.height() / c.picture.width();
        EXPECT_LE(std::abs(image.height() - expectedHeight), 1.0);
    }
}

// `substr` stops at the end of the view, so a part shorter than the prefix, even an empty one,
// compares unequal.
bool startsWith(const ByteBuffer &bytes, std::string_view prefix) {
    return bytes.view().substr(0, prefix.size()) == prefix;
}

// The sheet model reads a picture's format and size from its header; the decoder must see the
// same picture in every PNG, JPEG and GIF of the corpus.
TEST(PictureDecoderProbe, AgreesWithTheSheetModelOverTheCorpusMedia) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    // Holds whole picture contents, so an image repeated across workbooks is checked and counted
    // once.
    std::set<std::string> seen;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const auto extension = file.path().extension().string();
        if (extension != ".xlsx" && extension != ".xlsm")
            continue;
        std::optional<excelengine::PreservingZIP> package;
        try {
            package.emplace(ByteBuffer::copyOf(
                zedaridev::testsupport::readFileBytes(file.path())));
        } catch (const std::exception &) {
            // A workbook that cannot be opened as a package is passed over, as are unreadable
            // parts below: this test is about pictures.
            continue;
        }
        for (const auto &name : package->partNames()) {
            ByteBuffer bytes;
            try {
                bytes = package->read(name);
            } catch (const std::exception &) {
                continue;
            }
            if (!startsWith(bytes, "\x89PNG") && !startsWith(bytes, "\xFF\xD8\xFF")
                && !startsWith(bytes, "GIF8"))
                continue;
            if (!seen.insert(bytes.toString()).second)
                continue;
            SCOPED_TRACE(file.path().string() + " " + name);
            std::optional<zedaridev::SheetImage> image;
            try {
                image.emplace(bytes);
            } catch (const std::exception &) {
                // Pictures the sheet model itself rejects have nothing to be compared with, yet
                // they stay in `seen` and count towards the total.
                continue;
            }
            const auto header = PictureDecoder::probe(bytes);
            ASSERT_TRUE(header);
            EXPECT_EQ(header->format, image->format().rawValue);
            EXPECT_EQ(header->size, QSize(image->pixelWidth(), image->pixelHeight()));
        }
    }
    EXPECT_GT(seen.size(), 300u);
}

// Runs scripts/picture-pixels.py into `folder`; the exit status, or -1.
int writePillowPixels(const fs::path &folder) {
    const std::string command = "/usr/bin/python3 "
                                + (zedaridev::testsupport::sourceDir() / "scripts").string()
                                + "/picture-pixels.py '" + folder.string() + "' '"
                                + zedaridev::testsupport::corpusPath().string() + "' 2>&1";
    // `std::system` returns a wait status, not the exit code, so it has to be unpacked. A shell
    // that could not be started or was killed by a signal counts as not exited and gives -1.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Adding 127 rounds to the nearest level: 201 at alpha 128 is 100.9 and gives 101, where plain
// division would give 100.
int premultiplied(int channel, int alpha) { return (channel * alpha + 127) / 255; }

// Pillow is the reference: every corpus picture and a generated set of the awkward kinds
// (16-bit, palettes with transparency, CMYK, progressive and EXIF-rotated JPEG, animated GIF,
// BMP depths, TIFF compressions and pages, WebP) must decode to its pixels, compared exactly
// where opaque and within 1 after premultiplying where translucent.
TEST(PictureDecoderDecode, MatchesPillowPixels) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    // The process id keeps test runs going on at the same time out of each other's folders.
    const fs::path folder = fs::temp_directory_path()
                            / ("picture-pixels-" + std::to_string(::getpid()));
    const int status = writePillowPixels(folder);
    if (status == 77) {
        // Must come before the skip, which returns from the test at once.
        fs::remove_all(folder);
        GTEST_SKIP() << "Pillow is not installed (scripts/setup.sh installs it)";
    }
    ASSERT_EQ(status, 0);
    std::ifstream index(folder / "index.tsv");
    std::string line;
    int compared = 0;
    while (std::getline(index, line)) {
        std::istringstream fields(line);
        std::string name, file;
        int width = 0, height = 0;
        std::getline(fields, name, '\t');
        std::getline(fields, file, '\t');
        fields >> width >> height;
        SCOPED_TRACE(file);
        // Joining keeps an absolute `file` as it is, so a row may name a picture outside the
        // folder.
        const ByteBuffer bytes =
            ByteBuffer::copyOf(zedaridev::testsupport::readFileBytes(folder / file));
        const std::string expected = zedaridev::testsupport::readFileBytes(folder / (name + ".rgba"));
        const QImage decoded = PictureDecoder::decode(bytes, {});
        // A picture that failed to decode is null and has size 0x0, so it stops here before its
        // pixels are read.
        ASSERT_EQ(decoded.size(), QSize(width, height));
        // This format fixes the byte order as R, G, B, A on any machine, with colours not
        // premultiplied, so index 3 is alpha on both sides.
        const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
        // A CMYK TIFF reaches RGB through libtiff's conversion, which truncates where Pillow's
        // rounds: the one picture whose colours are computed rather than stored.
        const int opaqueTolerance = name == "generated-tiff-cmyk" ? 1 : 0;
        // The reference is packed without row padding, and the loop below indexes it unchecked, so
        // its length must match first.
        ASSERT_EQ(expected.size(), std::size_t(width) * height * 4);
        // Three reports are enough to show a pattern; after that the loops end and the next
        // picture is taken.
        int mismatches = 0;
        for (int y = 0; y < height && mismatches < 3; ++y) {
            const auto *row = rgba.constScanLine(y);
            for (int x = 0; x < width && mismatches < 3; ++x) {
                const auto *ours = row + x * 4;
                const auto *theirs =
                    reinterpret_cast<const unsigned char *>(expected.data()) + (y * width + x) * 4;
                // Alpha must match exactly. Colours under low alpha lose precision when
                // premultiplied, so they are compared by what they contribute: at alpha 0 both
                // sides become 0 and any hidden colour is accepted.
                bool same = ours[3] == theirs[3];
                for (int channel = 0; channel < 3 && same; ++channel)
                    same = ours[3] == 255
                               ? std::abs(ours[channel] - theirs[channel]) <= opaqueTolerance
                               : std::abs(premultiplied(ours[channel], ours[3])
                                          - premultiplied(theirs[channel], theirs[3]))
                                     <= 1;
                if (!same) {
                    ++mismatches;
                    ADD_FAILURE() << "pixel " << x << "," << y << ": ours " << int(ours[0]) << " "
                                  << int(ours[1]) << " " << int(ours[2]) << " " << int(ours[3])
                                  << ", Pillow's " << int(theirs[0]) << " " << int(theirs[1])
                                  << " " << int(theirs[2]) << " " << int(theirs[3]);
                }
            }
        }
        ++compared;
    }
    fs::remove_all(folder);
    // A missing or short index ends the loop early without an error, and this count is what
    // catches it.
    EXPECT_GT(compared, 370);
}

} // namespace
} // namespace excelrendering
