#include "ZedarIdev/xml/XML.h"

#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zedaridev {

namespace {

bool isWide(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0x80) != 0;
}

void appendEscapedASCII(std::string &out, std::string_view text, bool attributeValue) {
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\t':
            if (attributeValue)
                out += "&#9;";
            else
                out += c;
            break;
        case '\n':
            if (attributeValue)
                out += "&#10;";
            else
                out += c;
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
            break;
        }
    }
}

// Characters XML cannot carry at all: U+FFFE and U+FFFF are dropped, and ill-formed UTF-8
// (a lone surrogate, a truncated or overlong sequence) becomes U+FFFD, so that whatever is
// written reads back.
std::string escaped(std::string_view text, bool attributeValue) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto wide =
            std::find_if(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), isWide);
        const auto asciiEnd = static_cast<std::size_t>(wide - text.begin());
        appendEscapedASCII(out, text.substr(i, asciiEnd - i), attributeValue);
        i = asciiEnd;
        if (i == text.size())
            break;
        const DecodedScalar decoded = decodeUTF8Scalar(text.substr(i));
        if (!decoded.valid)
            appendUTF8(out, replacementCharacter);
        else if (decoded.scalar != 0xFFFE && decoded.scalar != 0xFFFF)
            out.append(text.substr(i, decoded.length));
        i += decoded.length;
    }
    return out;
}

} // namespace

std::string XML::escape(std::string_view text) {
    return escaped(text, /*attributeValue=*/true);
}

std::string XML::escapeText(std::string_view text) {
    return escaped(text, /*attributeValue=*/false);
}

std::string XML::attribute(std::string_view name, std::optional<std::string_view> value) {
    if (!value)
        return {};
    std::string out = " ";
    out += name;
    out += "=\"";
    out += escape(*value);
    out += '"';
    return out;
}

std::string XML::intAttribute(std::string_view name, std::optional<long long> value) {
    if (!value)
        return {};
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, *value);
    std::string out = " ";
    out += name;
    out += "=\"";
    out.append(digits, written.ptr);
    out += '"';
    return out;
}

std::string XML::flagAttribute(std::string_view name, bool value) {
    if (!value)
        return {};
    std::string out = " ";
    out += name;
    out += "=\"1\"";
    return out;
}

std::string XML::numberText(double value) {
    if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::nearbyint(value)) {
        // Exact in a 64-bit integer; -0.0 becomes 0.
        char digits[24];
        const auto written =
            std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
        return std::string(digits, written.ptr);
    }
    return shortestDoubleText(value);
}

bool XML::needsPreservedSpace(std::string_view text) noexcept {
    if (text.empty())
        return false;
    const auto outside = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 33 || byte > 126;
    };
    return outside(text.front()) || outside(text.back());
}

const icu::Locale &XML::posixLocale() {
    static const icu::Locale locale("en_US_POSIX");
    return locale;
}

std::pair<std::string, bool> decodeUTF8Repairing(std::string_view bytes) {
    if (isValidUTF8(bytes))
        return {std::string(bytes), false};
    return {repairedUTF8(bytes), true};
}

} // namespace zedaridev
