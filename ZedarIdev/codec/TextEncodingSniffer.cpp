#include "ZedarIdev/codec/TextEncodingSniffer.h"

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
            std::memcpy(&word, data + i, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const std::uint8_t lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Second-byte range and sequence length by lead byte (the well-formed table of UTF-8).
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        std::size_t length;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            high = 0x8F;
        } else {
            return i;
        }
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

} // namespace zedaridev
