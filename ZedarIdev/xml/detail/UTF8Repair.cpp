/*
 * Turns bytes that may hold broken UTF-8 into well-formed text. The sniffer finds each fault, the
 * valid run before it is copied in one piece, and sequenceLength then tells how many bytes a
 * single U+FFFD stands for. The view function takes this path only after a first check has failed,
 * so well-formed input is neither copied nor written to the scratch string.
 */
#include "ZedarIdev/xml/detail/UTF8Repair.h"

#include "ZedarIdev/codec/TextEncodingSniffer.h"

#include <span>

namespace zedaridev::detail {

namespace {

/// Length of the well-formed sequence starting at `bytes[0]`, or 0 with `prefix` set to the
/// number of bytes that form a valid but unfinished start (at least 1).
std::size_t sequenceLength(const std::uint8_t *bytes, std::size_t size, std::size_t &prefix) {
    const std::uint8_t lead = bytes[0];
    prefix = 1;
    if (lead < 0x80)
        return 1;
    // Only the second byte has a range that depends on the lead: E0 and F0 raise the lower bound
    // to refuse overlong forms, ED lowers the upper one to refuse surrogates, and F4 to stay
    // within U+10FFFF.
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
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= size)
            return 0;
        const std::uint8_t byte = bytes[k];
        const bool fits = k == 1 ? (byte >= low && byte <= high) : (byte >= 0x80 && byte <= 0xBF);
        if (!fits)
            return 0;
        prefix = k + 1;
    }
    return length;
}

} // namespace

bool appendRepairedUTF8(std::string &out, const std::uint8_t *bytes, std::size_t size) {
    bool repaired = false;
    std::size_t i = 0;
    while (i < size) {
        const auto bad =
            TextEncodingSniffer::firstInvalidUTF8Offset(std::span(bytes + i, size - i));
        if (!bad) {
            out.append(reinterpret_cast<const char *>(bytes + i), size - i);
            break;
        }
        out.append(reinterpret_cast<const char *>(bytes + i), *bad);
        i += *bad;
        std::size_t prefix = 1;
        (void)sequenceLength(bytes + i, size - i, prefix);
        out.append("\xEF\xBF\xBD");
        repaired = true;
        // The prefix is at least 1, so the loop always advances. For E2 82 41 it is 2: one U+FFFD
        // replaces E2 82, and 41 is kept as the letter A.
        i += prefix;
    }
    return repaired;
}

std::string_view repairedUTF8View(const std::uint8_t *bytes, std::size_t size,
                                  std::string &scratch) {
    if (!TextEncodingSniffer::firstInvalidUTF8Offset(std::span(bytes, size)))
        return {reinterpret_cast<const char *>(bytes), size};
    scratch.clear();
    appendRepairedUTF8(scratch, bytes, size);
    return scratch;
}

} // namespace zedaridev::detail
