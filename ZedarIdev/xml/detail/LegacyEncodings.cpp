/*
 * Answers which legacy encoding names are recognised and converts ISO-8859-16 bytes to UTF-8
 * through a table held here. Names are compared by exact spelling, so a label with capital letters
 * matches nothing until the caller lower-cases it. Among the accepted names, hasBuiltInTable picks
 * out the one whose bytes go to iso8859_16ToUTF8. No state is kept between calls.
 */
#include "ZedarIdev/xml/detail/LegacyEncodings.h"

#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <array>

namespace zedaridev::detail::LegacyEncodings {

namespace {

// Aliases need entries of their own, such as latin1 beside iso-8859-1. The declared size must
// equal the number of names: a larger one would leave empty views at the end, and isAccepted would
// then match an empty name.
constexpr std::array<std::string_view, 38> acceptedNames = {
    "us-ascii",     "ascii",        "latin1",       "iso-8859-1",   "iso-8859-2",   "iso-8859-3",
    "iso-8859-4",   "iso-8859-5",   "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-9",
    "iso-8859-10",  "iso-8859-11",  "iso-8859-13",  "iso-8859-14",  "iso-8859-15",  "iso-8859-16",
    "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255",
    "windows-1256", "windows-1257", "windows-1258", "shift_jis",    "shift-jis",    "sjis",
    "euc-jp",       "iso-2022-jp",  "euc-kr",       "gb2312",       "gbk",          "gb18030",
    "big5",         "koi8-r"};

// ISO-8859-16 from 0xA0 up; the bytes below are the same code points.
constexpr std::array<char16_t, 96> iso8859_16Upper = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

} // namespace

std::span<const std::string_view> names() noexcept {
    return acceptedNames;
}

bool isAccepted(std::string_view name) noexcept {
    return std::find(acceptedNames.begin(), acceptedNames.end(), name) != acceptedNames.end();
}

bool hasBuiltInTable(std::string_view name) noexcept {
    return name == "iso-8859-16";
}

std::string iso8859_16ToUTF8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const std::uint8_t byte : bytes) {
        // The subtraction keeps the index within 0 to 95. Byte 0xA4, for example, reads entry 4,
        // U+20AC, and appends E2 82 AC.
        if (byte < 0x80)
            out += static_cast<char>(byte);
        else
            appendUTF8(out, byte < 0xA0 ? char32_t(byte) : char32_t(iso8859_16Upper[byte - 0xA0]));
    }
    return out;
}

} // namespace zedaridev::detail::LegacyEncodings
