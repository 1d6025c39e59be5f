#include "ZedarIdev/xml/OOXMLEscape.h"

#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <cstdint>
#include <optional>

namespace zedaridev {

namespace {

/// The value of "_xHHHH_" at the front of `text`, or none.
std::optional<std::uint32_t> escapedValue(std::string_view text) noexcept {
    if (text.size() < 7 || text[0] != '_' || text[1] != 'x' || text[6] != '_')
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int digit = hexDigitValue(text[k]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

bool isEscapedControl(unsigned char byte) noexcept {
    return byte >= 0x01 && byte <= 0x1F && byte != '\t' && byte != '\n' && byte != '\r';
}

/// True when "_x" and four hexadecimal digits start at `text[i]` and the next output byte will be
/// an underscore (a literal one, or the start of an escaped control character): the reader would
/// decode that stretch.
bool needsProtection(std::string_view text, std::size_t i) noexcept {
    if (text.size() - i < 7 || text[i] != '_' || text[i + 1] != 'x')
        return false;
    for (std::size_t k = i + 2; k < i + 6; ++k)
        if (hexDigitValue(text[k]) < 0)
            return false;
    return text[i + 6] == '_' || isEscapedControl(static_cast<unsigned char>(text[i + 6]));
}

} // namespace

std::string OOXMLEscape::escape(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (isEscapedControl(byte)) {
            out += "_x00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
            out += '_';
        } else if (byte == '_' && needsProtection(text, i)) {
            // Left raw, the reader would decode it; its underscore is written escaped instead.
            out += "_x005F_";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string OOXMLEscape::unescape(std::string_view text) {
    if (text.find("_x") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    for (;;) {
        const std::size_t at = text.find("_x", i);
        if (at == std::string_view::npos) {
            out.append(text.substr(i));
            return out;
        }
        out.append(text.substr(i, at - i));
        const auto value = escapedValue(text.substr(at));
        if (value && !(*value >= 0xD800 && *value <= 0xDFFF)) {
            appendUTF8(out, static_cast<char32_t>(*value));
            i = at + 7;
        } else {
            out += "_x";
            i = at + 2;
        }
    }
}

} // namespace zedaridev
