/*
 * Tests byte order mark detection and the search for the first ill-formed UTF-8 sequence. Fixed
 * tables cover the known edge cases, then 20,000 generated inputs are compared with ICU, an
 * independent decoder. Both the tables and the comparison expect the offset where the faulty
 * sequence starts, or nullopt when the whole input is well formed.
 */
#include "ZedarIdev/codec/TextEncodingSniffer.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <optional>
#include <random>
#include <string_view>
#include <vector>

using namespace zedaridev;

namespace {

// The span borrows the characters of text without copying, so it must not outlive them.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

/// ICU's strict decoder as the reference: the offset of the first ill-formed sequence.
std::optional<std::size_t> referenceFirstInvalid(const std::vector<std::uint8_t> &bytes) {
    // U8_NEXT works with signed 32-bit offsets, hence the narrowing; the inputs here stay far
    // below that limit.
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        // U8_NEXT moves i past what it has read, so the start of the sequence must be saved first.
        // It sets c to a negative value for an ill-formed sequence.
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0)
            return static_cast<std::size_t>(start);
    }
    return std::nullopt;
}

} // namespace

TEST(TextEncodingSniffer, ByteOrderMark) {
    using Mark = TextEncodingSniffer::ByteOrderMark;
    using E = TextEncodingSniffer::Encoding;
    struct Case {
        std::string_view bytes;
        std::optional<Mark> expected;
    };
    // FF FE 00 00 is read as a two-byte UTF-16 mark, not as a UTF-32 one. That row gives its
    // length because a plain literal would end at the first zero byte. A mark that is cut short
    // counts as no mark.
    const Case cases[] = {
        {"\xEF\xBB\xBFx", Mark{E::utf8, 3}},
        {"\xFE\xFF", Mark{E::utf16BigEndian, 2}},
        {std::string_view("\xFF\xFE\0\0", 4), Mark{E::utf16LittleEndian, 2}},
        {"\xEF\xBB", std::nullopt},
        {"\xFF", std::nullopt},
        {"", std::nullopt},
        {"<?xml", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(TextEncodingSniffer::byteOrderMark(bytesOf(c.bytes)), c.expected);
    }
}

TEST(TextEncodingSniffer, FirstInvalidUTF8Offset) {
    struct Case {
        std::string_view bytes;
        std::optional<std::size_t> expected;
    };
    // The offset names the first byte of the bad sequence, not the byte that proves it bad. In
    // "abc" followed by E2 82 the input runs out at offset 5, yet the answer is 3, where E2
    // stands.
    const Case cases[] = {
        {"plain ascii text, longer than one word", std::nullopt},
        {"caf\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", std::nullopt},
        {"abcdefgh\xC0\xAF", 8}, // overlong
        {"ab\xED\xA0\x80", 2},   // surrogate
        {"\xF4\x90\x80\x80", 0}, // above U+10FFFF
        {"x\xE0\x9F\xBF", 1},    // overlong three-byte form
        {"abc\xE2\x82", 3},      // cut off by the end
        {"\x80", 0},             // lone continuation
        {"\xF5\x80\x80\x80", 0}, // never a lead byte
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(TextEncodingSniffer::firstInvalidUTF8Offset(bytesOf(c.bytes)), c.expected);
    }
}

TEST(TextEncodingSniffer, FirstInvalidUTF8AgreesWithAStrictDecoder) {
    // The fixed seed yields the same inputs on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    // Mostly valid text with stray bytes, so that faults land at every kind of position, including
    // past the eight-byte ASCII stride.
    const std::uint8_t interesting[] = {0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF,
                                        0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x8F, 0x90};
    std::size_t invalid = 0;
    for (int n = 0; n < 20000; ++n) {
        std::vector<std::uint8_t> bytes;
        // Lengths run from 0 to 39, so empty input is covered too.
        const std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i) {
            switch (random() % 4) {
            case 0:
                bytes.push_back(static_cast<std::uint8_t>('a' + random() % 26));
                break;
            case 1:
                bytes.push_back(interesting[random() % std::size(interesting)]);
                break;
            case 2: {
                // Covers U+0000 to U+10FFFF. Surrogates have no valid UTF-8 form, so they are
                // replaced with U+00E9, which takes two bytes.
                char32_t scalar = random() % 0x110000;
                if (scalar >= 0xD800 && scalar <= 0xDFFF)
                    scalar = 0xE9;
                // Four bytes hold the longest UTF-8 sequence.
                std::uint8_t encoded[4];
                std::int32_t size = 0;
                UBool error = false;
                (void)error;
                U8_APPEND(encoded, size, 4, static_cast<UChar32>(scalar), error);
                bytes.insert(bytes.end(), encoded, encoded + size);
                break;
            }
            default:
                bytes.push_back(static_cast<std::uint8_t>(random()));
                break;
            }
        }
        const auto expected = referenceFirstInvalid(bytes);
        // The bool adds 1 for each input that ICU finds ill-formed.
        invalid += expected.has_value();
        // ASSERT stops at the first disagreement, so one fault does not print thousands of
        // failures.
        ASSERT_EQ(TextEncodingSniffer::firstInvalidUTF8Offset(bytes), expected)
            << testing::PrintToString(bytes);
    }
    // The generator must exercise both outcomes.
    EXPECT_GT(invalid, 1000u);
    EXPECT_LT(invalid, 19000u);
}
