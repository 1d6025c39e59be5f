/*
 * Exercises pictures from raw bytes to display size. Small builders assemble PNG, GIF and JPEG
 * headers byte by byte, and the tests wrap them in pictures to check the detected format and size,
 * or the exact error sentence when the constructor throws. Further tests cover shared bytes,
 * anchors, fit arithmetic and the conversion between cell sizes and pixels. The corpus tests then
 * compare real media parts with a stored table in both directions: each listed part must give the
 * listed result, and each recognised part must be listed.
 */
#include "ZedarIdev/drawing/SheetImage.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/drawing/CellPixels.h"
#include "ZedarIdev/drawing/ImagePlacement.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace zedaridev;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The four complete sentences a refused picture may give. Tests compare them with the whole error
// text, so a change of wording in the library has to be made here too.
const std::string unrecognized =
    "unsupported: unrecognized image format (PNG, JPEG and GIF are supported)";
const std::string pngTooShort = "malformed part image: PNG too short for IHDR";
const std::string noSOF = "malformed part image: JPEG has no readable SOF marker";
const std::string zeroDimension = "malformed part image: image declares a zero dimension";

// The left operand is taken by value and extended, so a chain such as soi + app0 + frame(...)
// leaves the shared constants unchanged.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
Bytes zeros(std::size_t n) {
    return Bytes(n, 0);
}

const Bytes pngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Signature, IHDR length and type, then width and height.
Bytes png(std::uint32_t width, std::uint32_t height) {
    // Most significant byte first, as PNG stores numbers: 640 is 0x280 and becomes 00 00 02 80.
    // The whole header is 8 + 4 + 4 + 4 + 4 = 24 bytes.
    auto be32 = [](std::uint32_t v) {
        return Bytes{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                     std::uint8_t(v)};
    };
    return pngSignature + Bytes{0, 0, 0, 13} + text("IHDR") + be32(width) + be32(height);
}

// GIF stores sizes with the low byte first, so 0x1234 is written as 34 12. Six signature bytes and
// four size bytes make the ten that recognition needs.
Bytes gif(std::uint16_t width, std::uint16_t height) {
    return text("GIF89a")
           + Bytes{std::uint8_t(width), std::uint8_t(width >> 8), std::uint8_t(height),
                   std::uint8_t(height >> 8)};
}

const Bytes soi = {0xFF, 0xD8};
// APP0 of length 16 (the length counts itself).
const Bytes app0 = Bytes{0xFF, 0xE0, 0x00, 0x10} + text("JFIF") + zeros(10);
// A Huffman table segment, whose marker lies among the frame markers.
const Bytes dht = Bytes{0xFF, 0xC4, 0x00, 0x05} + zeros(3);

// A frame header of the given marker: length 17, precision 8, height, width, three components.
Bytes frame(std::uint8_t marker, std::uint16_t width, std::uint16_t height) {
    // The length 0x11 counts itself but not the two marker bytes: 2 + 1 + 2 + 2 + 1 + 9 = 17,
    // which makes 19 bytes in all. Height comes before width, the reverse of the parameter order.
    // The size fields end at the ninth byte and the component count is the tenth, and the tests
    // that cut a frame short rely on these positions.
    return Bytes{0xFF,
                 marker,
                 0x00,
                 0x11,
                 0x08,
                 std::uint8_t(height >> 8),
                 std::uint8_t(height),
                 std::uint8_t(width >> 8),
                 std::uint8_t(width),
                 0x03}
           + zeros(9);
}

// n must not exceed the size of bytes, since the end iterator is formed without a check.
Bytes prefix(const Bytes &bytes, std::size_t n) {
    return Bytes(bytes.begin(), bytes.begin() + n);
}

// Construction parses the header at once, so a bad input throws SheetError from here and not from
// a later size query.
SheetImage image(const Bytes &bytes) {
    return SheetImage(ByteBuffer(bytes));
}

} // namespace

TEST(SheetImage, RecognisesFormatsAndReadsSizesFromHeadersOnly) {
    struct Case {
        std::string_view name;
        Bytes bytes;
        std::string format;
        // Sizes need 64 bits: the PNG case with width 0xFFFFFFFF expects 4294967295, which a
        // signed 32-bit integer cannot hold.
        std::int64_t width;
        std::int64_t height;
    };
    // Several inputs stop right after the last byte that matters, which pins the minimum lengths:
    // 24 bytes for PNG, 10 for GIF and 10 from the start of a JPEG frame marker. In the PNG case
    // with an unchecked signature tail, 4 + 12 bytes put the width at offset 16, so only the first
    // four signature bytes and the size fields carry information. The Huffman case has marker C4,
    // which lies between C0 and CF but must be stepped over by its length.
    const Case cases[] = {
        {"PNG of exactly 24 bytes", png(640, 480), "png", 640, 480},
        {"PNG with the largest sizes", png(0xFFFFFFFF, 0x80000000), "png", 0xFFFFFFFF, 0x80000000},
        {"PNG signature tail and chunk unchecked",
         Bytes{0x89, 'P', 'N', 'G'} + zeros(12) + Bytes{0, 0, 0, 1, 0, 0, 0, 2}, "png", 1, 2},
        {"GIF89a of ten bytes", gif(16, 32), "gif", 16, 32},
        {"GIF version unchecked", text("GIFxyz") + Bytes{1, 0, 1, 0}, "gif", 1, 1},
        {"GIF little-endian sizes", gif(0x1234, 0xFFFF), "gif", 0x1234, 0xFFFF},
        {"baseline JPEG after APP0", soi + app0 + frame(0xC0, 300, 200), "jpeg", 300, 200},
        {"progressive JPEG", soi + app0 + frame(0xC2, 17, 19), "jpeg", 17, 19},
        {"Huffman table skipped", soi + dht + frame(0xC1, 5, 6), "jpeg", 5, 6},
        {"last frame marker", soi + frame(0xCF, 9, 8), "jpeg", 9, 8},
        {"frame header ends the data", soi + prefix(frame(0xC0, 7, 3), 10), "jpeg", 7, 3},
        {"lossless frame header", soi + frame(0xC3, 1, 1), "jpeg", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SheetImage picture = image(c.bytes);
        EXPECT_EQ(picture.format().rawValue, c.format);
        EXPECT_EQ(picture.pixelWidth(), c.width);
        EXPECT_EQ(picture.pixelHeight(), c.height);
        // The bytes are kept exactly as given, whatever the header parser skipped or ignored.
        EXPECT_EQ(picture.data().toVector(), c.bytes);
        // A new picture sits in A1 at its original size until a caller places it.
        EXPECT_EQ(picture.anchor(),
                  SheetImage::Anchor::cell(CellRef(1, 1), SheetImage::Sizing::original()));
        EXPECT_FALSE(picture.drawingAnchor().has_value());
    }
}

TEST(SheetImage, RefusesWithTheFourSentences) {
    struct Case {
        std::string_view name;
        Bytes bytes;
        // A reference is enough here because the sentences are namespace constants that outlive
        // the table.
        const std::string &sentence;
    };
    // These inputs sit just beyond the accepted ones. PNG needs eight bytes to be taken as PNG at
    // all, so 7 bytes are unrecognized while 8 to 23 are too short. The oversized JPEG segment
    // claims 65535 bytes, and the frame after it must not be found by scanning ahead. In the DAC
    // case, reading CC as a frame would give height 0x00FF and width 0xC800, and reading C8 as one
    // would give a zero dimension, so the expected sentence proves that both are stepped over.
    const Case cases[] = {
        {"empty", {}, unrecognized},
        {"three bytes", {0xFF, 0xD8, 0xFF}, unrecognized},
        {"text", text("<svg viewBox"), unrecognized},
        {"PNG of 23 bytes", prefix(png(1, 1), 23), pngTooShort},
        {"PNG signature alone", pngSignature, pngTooShort},
        {"PNG zero width", png(0, 5), zeroDimension},
        {"PNG zero height", png(5, 0), zeroDimension},
        // Seven bytes are too few to be taken as PNG, and they are not JPEG either.
        {"PNG head of seven bytes", prefix(pngSignature, 7), unrecognized},
        {"GIF of nine bytes", prefix(gif(1, 1), 9), unrecognized},
        {"GIF zero width", gif(0, 32), zeroDimension},
        {"GIF zero height", gif(16, 0), zeroDimension},
        {"JPEG marker alone", soi + Bytes{0xFF, 0xD9}, noSOF},
        {"JPEG frame header in the last 9 bytes", soi + app0 + prefix(frame(0xC0, 7, 3), 9), noSOF},
        {"JPEG without 0xFF where a marker belongs", soi + Bytes{0x00} + frame(0xC0, 7, 3), noSOF},
        {"JPEG segment length past the end",
         soi + Bytes{0xFF, 0xE1, 0xFF, 0xFF} + zeros(20) + frame(0xC0, 7, 3), noSOF},
        {"JPEG only frame-like marker is arithmetic-table DAC",
         soi + Bytes{0xFF, 0xCC, 0x00, 0x04, 0, 0} + Bytes{0xFF, 0xC8, 0x00, 0x04, 0, 0} + zeros(4),
         noSOF},
        {"JPEG zero height", soi + frame(0xC0, 7, 0), zeroDimension},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole sentence is compared, so an input that is refused for the wrong reason fails
        // as well.
        EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)image(c.bytes); }), c.sentence);
    }
    try {
        (void)image(png(1, 0));
        FAIL() << "no error";
    } catch (const SheetError &error) {
        // The sentence is also available in parts, so callers can branch on the kind without
        // parsing text.
        EXPECT_EQ(error.kind(), SheetError::Kind::malformedPart);
        EXPECT_EQ(error.path(), "image");
        EXPECT_EQ(error.detail(), "image declares a zero dimension");
    }
    try {
        (void)image({});
        FAIL() << "no error";
    } catch (const SheetError &error) {
        EXPECT_EQ(error.kind(), SheetError::Kind::unsupportedFeature);
    }
}

// Whatever follows a signature, recognition reads only the bytes present, ends, and gives a
// picture of at least 1 × 1 or one of its four sentences (run under the sanitize preset too).
TEST(SheetImage, RandomBytesAfterEachSignatureGivePictureOrSentence) {
    // A fixed seed makes a failure repeatable. The engine is used directly with remainders because
    // the standard fixes its output, while the results of the distributions may differ between
    // libraries.
    std::mt19937 random(20260101);
    const std::vector<std::pair<std::string, Bytes>> signatures = {
        {"png", pngSignature}, {"gif", text("GIF89a")}, {"jpeg", soi}};
    std::map<std::string, int> outcomes;
    for (const auto &[format, signature] : signatures) {
        // Of the 3000 rounds per format, every tenth may have a tail of up to 4095 bytes and the
        // others stay below 40.
        for (int round = 0; round < 3000; ++round) {
            // Mostly short tails, where the length checks bite; some long enough for segments.
            const std::size_t length = round % 10 == 0 ? random() % 4096 : random() % 40;
            Bytes bytes = signature;
            for (std::size_t i = 0; i < length; ++i)
                bytes.push_back(static_cast<std::uint8_t>(random()));
            // JPEG tails get plausible markers often, so the segment walk goes beyond one step.
            if (format == "jpeg")
                for (std::size_t i = 2; i + 1 < bytes.size(); i += 1 + random() % 8)
                    if (random() % 2)
                        bytes[i] = 0xFF;
            try {
                const SheetImage picture = image(bytes);
                EXPECT_EQ(picture.format().rawValue, format);
                EXPECT_GE(picture.pixelWidth(), 1);
                EXPECT_GE(picture.pixelHeight(), 1);
                ++outcomes["picture"];
            } catch (const SheetError &error) {
                const std::string sentence = error.what();
                // Any of the four sentences is accepted because the random tail decides which
                // check fails first. An exception of another type is not caught here and fails the
                // test.
                EXPECT_TRUE(sentence == unrecognized || sentence == pngTooShort || sentence == noSOF
                            || sentence == zeroDimension)
                    << sentence;
                ++outcomes[sentence];
            }
        }
    }
    // The run reached both outcomes, so the checks above were exercised.
    EXPECT_GT(outcomes["picture"], 0);
    // Indexing a missing key creates a zero count, so an outcome that never occurred fails the
    // comparison.
    EXPECT_GT(outcomes[noSOF], 0);
    // A PNG tail shorter than 16 bytes leaves fewer than 24 in total. With short tails of 0 to 39
    // bytes, that is about two rounds in five.
    EXPECT_GT(outcomes[pngTooShort], 0);
}

// A growing std::vector moves its elements only if the move cannot throw, and otherwise copies
// them when it can.
static_assert(std::is_nothrow_move_constructible_v<SheetImage>);

TEST(SheetImage, CopiesSharePictureBytes) {
    // The megabyte after the header makes a needless copy costly, and it shows that trailing bytes
    // are kept and compared.
    const Bytes bytes = png(2, 2) + zeros(1 << 20);
    const SheetImage picture = image(bytes);
    const SheetImage copy = picture;
    // This asks whether both pictures use the same buffer, which equality alone would not show.
    EXPECT_TRUE(copy.data().identity(picture.data()));
    EXPECT_EQ(copy, picture);
    EXPECT_EQ(std::hash<SheetImage>{}(copy), std::hash<SheetImage>{}(picture));
    // Equal bytes in another buffer still compare equal.
    EXPECT_EQ(image(bytes), picture);
    // The length is the same and only the last byte differs, so equality has to look at the
    // content to the very end.
    EXPECT_NE(image(png(2, 2) + zeros((1 << 20) - 1) + Bytes{1}), picture);
}

TEST(SheetImage, ChangingThePlacementDropsTheDrawingAnchor) {
    const DrawingAnchor read =
        DrawingAnchor::oneCell(DrawingAnchor::Marker(0, 0, 0, 0), 9'525, 9'525);
    SheetImage picture = image(png(4, 4));
    // Attaching a drawing anchor does not alter the placement, which stays at its default of A1
    // and original size.
    picture.setDrawingAnchor(read);
    EXPECT_EQ(picture.drawingAnchor(), read);
    EXPECT_EQ(picture.anchor(),
              SheetImage::Anchor::cell(CellRef(1, 1), SheetImage::Sizing::original()));

    // Writing back the current placement changes no value, but it still drops the drawing anchor.
    picture.setAnchor(picture.anchor());
    EXPECT_FALSE(picture.drawingAnchor().has_value());

    picture.setDrawingAnchor(read);
    picture.modifyAnchor([](SheetImage::Anchor &anchor) {
        anchor = SheetImage::Anchor::span(CellRange(1, 1, 2, 2, "Other"));
    });
    EXPECT_FALSE(picture.drawingAnchor().has_value());
    // The sheet name is part of the range, so the same cells without it are a different placement.
    EXPECT_NE(picture.anchor(), SheetImage::Anchor::span(CellRange(1, 1, 2, 2)));
}

TEST(SheetImage, DisplaySizeFollowsTheAnchor) {
    using Anchor = SheetImage::Anchor;
    using Sizing = SheetImage::Sizing;
    struct Case {
        std::string_view name;
        Anchor anchor;
        double boxWidth;
        double boxHeight;
        // When set, the box is disregarded and a fitted picture keeps its pixel size.
        bool ignoresFit;
        SheetImage::PixelSize expected;
    };
    const CellRef b2(2, 2);
    // Fitting multiplies both sides by the smaller of the two box ratios. For a 200 x 100 picture
    // in a 1000 x 20 box these are 5 and 0.2, which gives 40 x 20; in a 400 x 400 box they are 2
    // and 4, which gives 400 x 200. A box side of zero or less leaves the pixel size. A scaled
    // size is used as given, a span reports the pixel size, and an absolute rectangle goes from
    // points to pixels by 4/3, so 75 x 30 becomes 100 x 40.
    const Case cases[] = {
        {"new picture, any box",
         Anchor::cell(CellRef(1, 1), Sizing::original()),
         5,
         5,
         false,
         {200, 100}},
        {"fit shrinks", Anchor::cell(b2, Sizing::fitCell()), 100, 100, false, {100, 50}},
        {"fit enlarges", Anchor::cell(b2, Sizing::fitCell()), 400, 400, false, {400, 200}},
        {"fit limited by height", Anchor::cell(b2, Sizing::fitCell()), 1000, 20, false, {40, 20}},
        {"fit with zero box width", Anchor::cell(b2, Sizing::fitCell()), 0, 100, false, {200, 100}},
        {"fit with negative box height",
         Anchor::cell(b2, Sizing::fitCell()),
         100,
         -1,
         false,
         {200, 100}},
        {"fit ignored", Anchor::cell(b2, Sizing::fitCell()), 100, 100, true, {200, 100}},
        {"scaled", Anchor::cell(b2, Sizing::scaled(30, 70)), 100, 100, false, {30, 70}},
        {"span", Anchor::span(CellRange(1, 1, 5, 5)), 1, 1, false, {200, 100}},
        {"absolute 75 x 30 points",
         Anchor::absolute(CanvasRect{{10, 10}, 75, 30}),
         1,
         1,
         false,
         {100, 40}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SheetImage picture = image(png(200, 100));
        picture.setAnchor(c.anchor);
        EXPECT_EQ(picture.displaySize(c.boxWidth, c.boxHeight, c.ignoresFit), c.expected);
    }
}

TEST(SheetImageFormat, MimeTypeIsExact) {
    struct Case {
        std::string raw;
        std::string mime;
    };
    // The raw value is appended to image/ without a lookup or a change of case, so unknown and
    // even empty formats still give a string.
    const Case cases[] = {{"png", "image/png"},   {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
                          {"webp", "image/webp"}, {"PNG", "image/PNG"},   {"", "image/"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(SheetImage::Format{c.raw}.mimeType(), c.mime);
    }
}

TEST(SheetImage, AnchorsAndPlacementsCompareAndHashByCaseAndValues) {
    using Anchor = SheetImage::Anchor;
    using Sizing = SheetImage::Sizing;
    const std::hash<Anchor> hash;
    // Neighbouring entries differ in one respect, such as the sizing, the order of the scaled
    // sides or the sheet name, so a comparison that leaves one out makes two of them equal.
    const Anchor anchors[] = {
        Anchor::cell(CellRef(1, 1), Sizing::original()),
        Anchor::cell(CellRef(1, 1), Sizing::fitCell()),
        Anchor::cell(CellRef(1, 1), Sizing::scaled(1, 2)),
        Anchor::cell(CellRef(1, 1), Sizing::scaled(2, 1)),
        Anchor::span(CellRange(1, 1, 1, 1)),
        Anchor::span(CellRange(1, 1, 1, 1, "Sheet1")),
        Anchor::absolute(CanvasRect{{1, 1}, 1, 1}),
    };
    for (std::size_t i = 0; i < std::size(anchors); ++i)
        for (std::size_t j = 0; j < std::size(anchors); ++j) {
            EXPECT_EQ(anchors[i] == anchors[j], i == j) << i << " " << j;
            if (i != j) {
                // Distinct hashes are more than std::hash promises, but for these few fixed values
                // a collision would point to a field left out of the hash.
                EXPECT_NE(hash(anchors[i]), hash(anchors[j])) << i << " " << j;
            }
        }
    // Zero and negative zero are equal as doubles but have different bits. The hash must treat
    // them alike, or equal anchors could land in different buckets.
    EXPECT_EQ(Anchor::absolute(CanvasRect{{0.0, 1}, 1, 1}),
              Anchor::absolute(CanvasRect{{-0.0, 1}, 1, 1}));
    EXPECT_EQ(hash(Anchor::absolute(CanvasRect{{0.0, 1}, 1, 1})),
              hash(Anchor::absolute(CanvasRect{{-0.0, 1}, 1, 1})));

    // The order of this list matters, since the loop below casts each index to a Kind. A new kind
    // has to be added at its own enumerator's position.
    const ImagePlacement placements[] = {ImagePlacement::original(), ImagePlacement::scaled(3, 4),
                                         ImagePlacement::fitCell(),
                                         ImagePlacement::resizeCellToFit()};
    for (std::size_t i = 0; i < std::size(placements); ++i) {
        EXPECT_EQ(placements[i].kind(), static_cast<ImagePlacement::Kind>(i));
        for (std::size_t j = 0; j < std::size(placements); ++j)
            EXPECT_EQ(placements[i] == placements[j], i == j);
    }
    EXPECT_NE(ImagePlacement::scaled(3, 4), ImagePlacement::scaled(4, 3));
}

TEST(CellPixels, ConvertsCellSizesAndPixels) {
    // The expected values fit a width of w characters taking 7w + 5 pixels and a height of h
    // points taking 4h/3. A row of 15 points is therefore 20 pixels.
    EXPECT_EQ(CellPixels::pixelsForColumnWidth(CellPixels::defaultColumnWidth), 64);
    EXPECT_EQ(CellPixels::pixelsForRowHeight(CellPixels::defaultRowHeight), 20);
    // Halves round away from zero.
    EXPECT_EQ(CellPixels::pixelsForColumnWidth(0.5), 9);
    // Here 7 x -1.5 + 5 is -5.5, which rounds to -6. Adding a half and truncating would give -5.
    EXPECT_EQ(CellPixels::pixelsForColumnWidth(-1.5), -6);
    EXPECT_EQ(CellPixels::pixelsForRowHeight(0.375), 1);
    EXPECT_EQ(CellPixels::pixelsForRowHeight(-0.375), -1);
    // Sizes read from a file can be anything; the conversion stays defined.
    EXPECT_EQ(CellPixels::pixelsForColumnWidth(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(CellPixels::pixelsForRowHeight(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(CellPixels::pixelsForRowHeight(std::numeric_limits<double>::quiet_NaN()), 0);

    // The 5 pixels of padding come off first, so a column of 5 pixels or fewer has width zero and
    // never a negative one.
    EXPECT_EQ(CellPixels::columnWidthForPixels(3), 0);
    EXPECT_EQ(CellPixels::columnWidthForPixels(5), 0);
    // With padding removed, 64 pixels leave 59, at 7 per character. The comparison is exact, not
    // within a tolerance.
    EXPECT_EQ(CellPixels::columnWidthForPixels(64), 59.0 / 7);
    EXPECT_EQ(CellPixels::rowHeightForPixels(20), 15.0);
    EXPECT_EQ(CellPixels::rowHeightForPixels(1), 0.75);
}

// Every PNG, GIF and JPEG media part of the shared corpus, read through the ZIP reader, gets the
// format and size an independent reader reported (scripts/make-drawing-tables.py). The table
// holds progressive JPEGs and JPEGs with EXIF thumbnails, whose embedded frame headers must not
// be taken for the picture's.
TEST(SheetImageCorpus, SizesMatchAnIndependentReader) {
    const auto rows =
        testsupport::readTable(testsupport::testdataPath("drawing/corpus-image-sizes.tsv"));
    // The size of the table is checked before the corpus is looked for, so a damaged table fails
    // even where the test would be skipped.
    ASSERT_GT(rows.size(), 400u);
    if (!std::filesystem::exists(testsupport::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "no corpus at " << testsupport::corpusPath();
    std::map<std::string, std::unique_ptr<ZipArchive>> packages;
    std::map<std::string, int> formats;
    for (const auto &row : rows) {
        // The columns are package, part name, format, width and height. A short row stops the test
        // before it is indexed.
        ASSERT_EQ(row.size(), 5u);
        SCOPED_TRACE(row[0] + " " + row[1]);
        // The first row of a package finds a null pointer here and opens the archive. Later rows
        // reuse it, so a package with many pictures is opened once.
        auto &archive = packages[row[0]];
        if (!archive)
            archive = std::make_unique<ZipArchive>(
                std::make_shared<FileByteSource>(testsupport::corpusPath() / row[0]));
        const SheetImage picture(archive->read(row[1]));
        EXPECT_EQ(picture.format().rawValue, row[2]);
        // The sizes are compared as text, which spares parsing the table and shows both spellings
        // on a failure.
        EXPECT_EQ(std::to_string(picture.pixelWidth()), row[3]);
        EXPECT_EQ(std::to_string(picture.pixelHeight()), row[4]);
        ++formats[row[2]];
    }
    EXPECT_GT(formats["png"], 0);
    EXPECT_GT(formats["gif"], 0);
    EXPECT_GT(formats["jpeg"], 0);
}

// The other direction: every media part of the corpus that is taken as a picture here is one the
// independent reader also named PNG, GIF or JPEG (so the table above misses none of them).
TEST(SheetImageCorpus, EveryRecognisedMediaPartIsInTheTable) {
    // Package and part name form the key together, because the same part name can occur in many
    // packages.
    std::set<std::pair<std::string, std::string>> listed;
    for (const auto &row :
         testsupport::readTable(testsupport::testdataPath("drawing/corpus-image-sizes.tsv")))
        listed.emplace(row.at(0), row.at(1));
    const auto manifest = testsupport::readTable(testsupport::corpusPath() / "MANIFEST.tsv");
    if (manifest.empty())
        GTEST_SKIP() << "no corpus at " << testsupport::corpusPath();
    std::size_t recognised = 0;
    for (const auto &row : manifest) {
        const auto path = testsupport::corpusPath() / row.at(0);
        // The buffer starts as zeros, so a file that is missing or shorter than four bytes cannot
        // match the ZIP signature.
        char head[4] = {};
        std::ifstream(path, std::ios::binary).read(head, 4);
        // The first row holds column titles and is recognised by its word path. The view is given
        // its length because the bytes read may contain zeros.
        if (row[0] == "path" || std::string_view(head, 4) != "PK\x03\x04")
            continue;
        try {
            const ZipArchive archive(std::make_shared<FileByteSource>(path));
            for (const std::string &name : archive.names()) {
                if (name.find("/media/") == std::string::npos)
                    continue;
                try {
                    (void)SheetImage(archive.read(name));
                } catch (const SheetError &) {
                    // Media of other kinds are expected here. A listed part that is refused does
                    // not go unnoticed, since the final count then falls short.
                    continue;
                }
                ++recognised;
                EXPECT_TRUE(listed.contains({row[0], name})) << row[0] << " " << name;
            }
        } catch (const SheetError &) {
            // Packages the ZIP reader refuses are its own tests' concern.
        }
    }
    // The loop shows that each recognised part is listed, and equal counts show that no listed
    // part was passed over.
    EXPECT_EQ(recognised, listed.size());
}
