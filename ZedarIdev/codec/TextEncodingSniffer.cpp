/*
 * Decides from raw bytes whether input reads as text. The one-argument looksLikeText cuts a sample
 * and passes it to the two-argument form, which strips a byte-order mark and then takes one of two
 * paths: UTF-16 goes to plausibleUTF16, everything else through firstInvalidUTF8Offset and a scan
 * for control characters. The `complete` flag travels along, because a cut sample may end in the
 * middle of a character.
 */
#include "ZedarIdev/codec/TextEncodingSniffer.h"

#include <algorithm>
#include <cstring>

namespace zedaridev {

std::optional<TextEncodingSniffer::ByteOrderMark>
TextEncodingSniffer::byteOrderMark(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return ByteOrderMark{Encoding::utf8, 3};
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return ByteOrderMark{Encoding::utf16BigEndian, 2};
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return ByteOrderMark{Encoding::utf16LittleEndian, 2};
    return std::nullopt;
}

std::optional<std::size_t>
TextEncodingSniffer::firstInvalidUTF8Offset(std::span<const std::uint8_t> bytes) noexcept {
    const std::uint8_t *data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        // Part data is mostly ASCII: test eight bytes at a time for a set high bit.
        while (i + 8 <= size) {
            std::uint64_t word;
            // Copying avoids an unaligned read through a cast pointer. Byte order does not matter,
            // since the mask tests the high bit of all eight bytes alike.
            std::memcpy(&word, data + i, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0)
                break;
            i += 8;
        }
        // The fast loop may have consumed the buffer exactly, and data[i] would then read past its
        // end.
        if (i >= size)
            break;
        const std::uint8_t lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Second-byte range and sequence length by lead byte (the well-formed table of UTF-8).
        std::uint8_t low = 0x80;
        // These defaults fit most lead bytes; four leads narrow the range of the second byte
        // below.
        std::uint8_t high = 0xBF;
        std::size_t length;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            // E0 80 to E0 9F would spell values under U+0800, which fit in two bytes.
            low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            // ED A0 would begin U+D800, the first surrogate.
            high = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            // F0 80 to F0 8F would spell values under U+10000, which fit in three bytes.
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            // F4 90 would begin U+110000, just past the last code point.
            high = 0x8F;
        } else {
            return i;
        }
        // Must precede the reads below, which rely on `length` bytes being present.
        if (size - i < length)
            return i;
        if (data[i + 1] < low || data[i + 1] > high)
            return i;
        for (std::size_t k = 2; k < length; ++k)
            if (data[i + k] < 0x80 || data[i + k] > 0xBF)
                return i;
        i += length;
    }
    return std::nullopt;
}

namespace {

bool isAllowedControl(std::uint32_t value) noexcept {
    return value == 9 || value == 10 || value == 13;
}

} // namespace

bool TextEncodingSniffer::looksLikeText(std::span<const std::uint8_t> bytes,
                                        bool complete) noexcept {
    if (bytes.empty())
        return true;
    const auto mark = byteOrderMark(bytes);
    const auto body = mark ? bytes.subspan(mark->length) : bytes;
    if (mark && mark->encoding != Encoding::utf8)
        return plausibleUTF16(body, mark->encoding == Encoding::utf16LittleEndian, complete);

    if (const auto invalid = firstInvalidUTF8Offset(body)) {
        // A sample may cut the last character short: its lead byte then sits in the last three.
        if (complete || *invalid + 3 < body.size())
            return false;
    }
    // Scanning single bytes is enough: in UTF-8 a byte below 32 is always a character of its own.
    for (const std::uint8_t byte : body)
        if (byte < 32 && !isAllowedControl(byte))
            return false;
    return true;
}

bool TextEncodingSniffer::looksLikeText(std::span<const std::uint8_t> bytes) noexcept {
    // Exactly textSampleSize bytes still count as complete; one more makes the input a cut sample.
    const bool complete = bytes.size() <= textSampleSize;
    return looksLikeText(bytes.first(std::min(bytes.size(), textSampleSize)), complete);
}

bool TextEncodingSniffer::plausibleUTF16(std::span<const std::uint8_t> bytes, bool littleEndian,
                                         bool complete) noexcept {
    if (complete && bytes.size() % 2 != 0)
        return false;
    bool expectLowSurrogate = false;
    // Steps over whole units, so the odd last byte of an incomplete sample is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t unit = littleEndian ? bytes[i] | (bytes[i + 1] << 8)
                                                : (bytes[i] << 8) | bytes[i + 1];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // One comparison catches both faults: a high surrogate without a low one after it, and a
        // low one without a high one before it. D83D DE00 passes, DE00 alone fails.
        if (expectLowSurrogate != low)
            return false;
        expectLowSurrogate = high;
        if (unit < 0x20 && !isAllowedControl(unit))
            return false;
    }
    return !(complete && expectLowSurrogate);
}

} // namespace zedaridev
