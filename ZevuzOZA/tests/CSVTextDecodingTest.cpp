/*
 * Checks how raw CSV bytes become UTF-8 text, with the encoding either forced by the options or
 * left open so that a byte order mark, or else UTF-8, decides. Undecodable input has two outcomes,
 * and both are tested on the same bytes: strict decoding throws a SheetError with the offset and
 * the reason, while lossy decoding puts in U+FFFD and adds one warning. The remaining tests cover
 * the names used for encodings and the UTF-16 helpers that cut bytes into units and find broken
 * surrogate pairs.
 */
#include "ZedarIdev/codec/SheetError.h"
#include "ZevuzOZA/CSVCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;

namespace zevuzoza {
namespace {

using zedaridev::CSVReadOptions;
using zedaridev::SheetError;
using zedaridev::TextEncoding;

// The braces pick the iterator-pair constructor, because the iterators cannot convert to bytes.
// The view carries its length, so embedded NULs are copied too.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// std::nullopt leaves the choice of encoding to the decoder. With lossy left false, bad bytes
// raise an error.
CSVReadOptions withEncoding(std::optional<TextEncoding> encoding, bool lossy = false) {
    CSVReadOptions options;
    options.encoding = std::move(encoding);
    options.lossy = lossy;
    return options;
}

TEST(CSVCodecDecodeText, DecodesValidInput) {
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::optional<TextEncoding> encoding;
        std::string_view text;
    };
    // Literals are split after a hex escape because a following "a" or "b" would be read as
    // another hex digit, and the sv suffix keeps the bytes behind a NUL. In the big-endian case
    // the units D83D and DE00 join into U+1F600: 0x10000 + (0x3D << 10) + 0x200. A forced UTF-16LE
    // keeps the mark as text, whereas generic UTF-16 consumes it to learn the byte order.
    const Case cases[] = {
        {"empty", "", std::nullopt, ""},
        {"UTF-8 mark skipped",
         "\xEF\xBB\xBF"
         "a",
         std::nullopt, "a"},
        {"UTF-8 forced skips its mark",
         "\xEF\xBB\xBF"
         "a",
         TextEncoding::utf8(), "a"},
        {"UTF-16LE mark",
         "\xFF\xFE"
         "a\0\xE9\0"sv,
         std::nullopt, "a\u00E9"},
        {"UTF-16BE mark", "\xFE\xFF\0a\xD8\x3D\xDE\x00"sv, std::nullopt, "a\U0001F600"},
        {"forced UTF-16LE keeps U+FEFF",
         "\xFF\xFE"
         "a\0"sv,
         TextEncoding::utf16LittleEndian(),
         "\uFEFF"
         "a"},
        {"generic UTF-16 reads the mark",
         "\xFF\xFE"
         "a\0"sv,
         TextEncoding::utf16(), "a"},
        {"generic UTF-16 defaults to big-endian", "\0a"sv, TextEncoding::utf16(), "a"},
        {"forced UTF-8 leaves a UTF-16 mark", "\xFF\xFE", TextEncoding::utf8(), "\uFFFD\uFFFD"},
        {"windows-1252", "\x80\xE9", TextEncoding::windowsLatin1(), "\u20AC\u00E9"},
        {"Shift_JIS", "\x82\xA0", TextEncoding{"Shift_JIS"}, "\u3042"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The one case that needs lossy decoding is picked by its name, so the two strings must be
        // changed together. Its bytes FF and FE each become a U+FFFD, yet they share one warning.
        const bool expectsRepair = c.name == "forced UTF-8 leaves a UTF-16 mark";
        const CSVCodec::DecodedText decoded =
            CSVCodec::decodeText(bytesOf(c.bytes), withEncoding(c.encoding, expectsRepair));
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.warnings.size(), expectsRepair ? 1u : 0u);
    }
}

TEST(CSVCodecDecodeText, ReportsTheFirstUndecodableOffset) {
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::optional<TextEncoding> encoding;
        std::string path;
        std::string reason;
        std::string_view repaired;
    };
    // Offsets are bytes from the start of the input with the mark included: behind a three-byte
    // mark and one letter, the bad byte is at 4. The lone surrogate is the third unit after a
    // two-byte mark, so 2 + 2 * 2 = 6. A sequence cut off at the end is reported where it begins
    // and becomes a single U+FFFD, however many of its bytes are present.
    const Case cases[] = {
        {"invalid UTF-8",
         "a\xFF"
         "b",
         std::nullopt, "offset 1", "invalid UTF-8 sequence", "a\uFFFDb"},
        {"invalid UTF-8 behind a mark",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b",
         std::nullopt, "offset 4", "invalid UTF-8 sequence", "a\uFFFDb"},
        {"truncated sequence at the end", "ab\xE2\x82", std::nullopt, "offset 2",
         "invalid UTF-8 sequence", "ab\uFFFD"},
        {"odd UTF-16 body",
         "\xFF\xFE"
         "a\0b"sv,
         std::nullopt, "offset 4", "truncated UTF-16 code unit", "a\uFFFD"},
        {"lone low surrogate as third unit",
         "\xFF\xFE"
         "a\0b\0\x00\xDC"sv,
         std::nullopt, "offset 6", "unpaired UTF-16 surrogate", "ab\uFFFD"},
        {"high surrogate at the end", "\0a\xD8\x00"sv, TextEncoding::utf16BigEndian(), "offset 2",
         "unpaired UTF-16 surrogate", "a\uFFFD"},
        {"byte outside ASCII",
         "a\xE9"
         "b",
         TextEncoding::ascii(), "offset 1", "bytes not valid in US-ASCII", "a\uFFFDb"},
        {"cut Shift_JIS pair", "\x82\xA0\x82", TextEncoding{"Shift_JIS"}, "offset 2",
         "bytes not valid in Shift_JIS", "\u3042\uFFFD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)CSVCodec::decodeText(bytesOf(c.bytes), withEncoding(c.encoding));
            // Reached only if strict decoding returned. Without it, a decoder that accepted the
            // bytes would pass this half of the test.
            ADD_FAILURE() << "decoded without lossy";
        } catch (const SheetError &error) {
            EXPECT_EQ(error.kind(), SheetError::Kind::malformedPart);
            EXPECT_EQ(error.path(), c.path);
            EXPECT_EQ(error.detail(), c.reason);
        }
        const CSVCodec::DecodedText decoded =
            CSVCodec::decodeText(bytesOf(c.bytes), withEncoding(c.encoding, /*lossy=*/true));
        EXPECT_EQ(decoded.text, c.repaired);
        // This has to be fatal, since the checks below index the first warning.
        ASSERT_EQ(decoded.warnings.size(), 1u);
        EXPECT_EQ(decoded.warnings[0].kind, zedaridev::ConversionWarning::Kind::degraded);
        EXPECT_EQ(decoded.warnings[0].subject, zedaridev::ConversionWarning::Subject::other);
        EXPECT_EQ(decoded.warnings[0].message,
                  "undecodable bytes from " + c.path + " replaced with U+FFFD (" + c.reason + ")");
    }
}

TEST(CSVCodecDecodeText, RefusesAnUnknownEncoding) {
    EXPECT_THROW((void)CSVCodec::decodeText(bytesOf("a"), withEncoding(TextEncoding{"no-such"})),
                 SheetError);
}

// Aliases are mapped to the standard name, which is the form the error texts above use. An unknown
// name comes back unchanged, so there is still something to show.
TEST(CSVCodecDecodeText, NamesEncodingsByTheirStandardNames) {
    EXPECT_EQ(CSVCodec::displayName(TextEncoding{"utf8"}), "UTF-8");
    EXPECT_EQ(CSVCodec::displayName(TextEncoding{"cp1252"}), "windows-1252");
    EXPECT_EQ(CSVCodec::displayName(TextEncoding{"sjis"}), "Shift_JIS");
    EXPECT_EQ(CSVCodec::displayName(TextEncoding{"ascii"}), "US-ASCII");
    EXPECT_EQ(CSVCodec::displayName(TextEncoding{"no-such"}), "no-such");
}

TEST(CSVCodecUTF16, CutsUnitsAndFindsUnpairedSurrogates) {
    const std::vector<std::uint8_t> bytes{0x12, 0x34, 0x56};
    // Three bytes make one unit and the odd 0x56 is left out. The first two read as 0x1234 or,
    // with the low byte first, 0x3412.
    EXPECT_EQ(CSVCodec::utf16CodeUnits(bytes, CSVCodec::ByteOrder::bigEndian),
              std::vector<char16_t>{0x1234});
    EXPECT_EQ(CSVCodec::utf16CodeUnits(bytes, CSVCodec::ByteOrder::littleEndian),
              std::vector<char16_t>{0x3412});
    struct Case {
        std::vector<char16_t> units;
        std::optional<std::size_t> index;
    };
    // The index counts units, not bytes. A high surrogate followed by another high one is unpaired
    // even if the second finds a partner, so the fourth case gives 0. A complete pair is stepped
    // over as a whole, so the last case gives 2.
    const Case cases[] = {
        {{u'a', 0xD83D, 0xDE00}, std::nullopt},
        {{0xDE00}, 0},
        {{u'a', 0xD83D}, 1},
        {{0xD83D, 0xD83D, 0xDE00}, 0},
        {{0xD83D, 0xDE00, 0xDE00}, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CSVCodec::firstUnpairedSurrogate(c.units), c.index);
}

} // namespace
} // namespace zevuzoza
