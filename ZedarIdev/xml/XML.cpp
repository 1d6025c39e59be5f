/*
 * Turns text and numbers into the escaped fragments XML output is built from, and repairs byte
 * strings into valid UTF-8. The escaping entry points all lead to one routine that alternates
 * between stretches of ASCII and single wider characters; two parameters pick attribute or
 * character-data rules, and whether control characters are dropped or spelled out. The attribute
 * builders return a fragment with its own leading space, or nothing, so a caller can join their
 * results without separators.
 */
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

enum class ControlCharacters { dropped, spreadsheetEscaped };

// True for the bytes that plain ASCII copying must stop at.
bool needsEscaping(char c) noexcept {
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '&' || c == '<' || c == '>';
}

// Expects ASCII only: a byte of 0x80 or above would be copied through unexamined, so the caller
// cuts the text before the first one.
void appendEscapedASCII(std::string &out, std::string_view text, bool attributeValue,
                        ControlCharacters controls) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && !needsEscaping(text[run]))
            ++run;
        out.append(text.data() + i, run - i);
        if (run == text.size())
            break;
        const char c = text[run];
        i = run + 1;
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
            // A control character XML cannot carry; U+0000 is never kept.
            if (controls == ControlCharacters::spreadsheetEscaped && c != '\0') {
                const auto byte = static_cast<unsigned char>(c);
                // For 0x1F the high digit is 1 and the low digit 15, which gives "_x001f_".
                out += "_x00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
                out += '_';
            }
            break;
        }
    }
}

// Characters XML cannot carry at all: U+FFFE and U+FFFF are dropped, and ill-formed UTF-8
// (a lone surrogate, a truncated or overlong sequence) becomes U+FFFD, so that whatever is
// written reads back.
void appendEscapedText(std::string &out, std::string_view text, bool attributeValue,
                       ControlCharacters controls) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto wide =
            std::find_if(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), isWide);
        const auto asciiEnd = static_cast<std::size_t>(wide - text.begin());
        appendEscapedASCII(out, text.substr(i, asciiEnd - i), attributeValue, controls);
        i = asciiEnd;
        if (i == text.size())
            break;
        const DecodedScalar decoded = decodeUTF8Scalar(text.substr(i));
        if (!decoded.valid)
            appendUTF8(out, replacementCharacter);
        else if (decoded.scalar != 0xFFFE && decoded.scalar != 0xFFFF)
            out.append(text.substr(i, decoded.length));
        // An ill-formed sequence is stepped over by its decoded length too, so the loop needs that
        // length to be at least 1.
        i += decoded.length;
    }
}

std::string escaped(std::string_view text, bool attributeValue) {
    std::string out;
    // Enough when nothing needs escaping; entities make the string grow past it.
    out.reserve(text.size());
    appendEscapedText(out, text, attributeValue, ControlCharacters::dropped);
    return out;
}

} // namespace

std::string XML::escape(std::string_view text) {
    return escaped(text, /*attributeValue=*/true);
}

std::string XML::escapeText(std::string_view text) {
    return escaped(text, /*attributeValue=*/false);
}

void XML::appendEscaped(std::string &out, std::string_view text) {
    appendEscapedText(out, text, /*attributeValue=*/true, ControlCharacters::dropped);
}

void XML::appendEscapedKeepingControls(std::string &out, std::string_view text) {
    appendEscapedText(out, text, /*attributeValue=*/true, ControlCharacters::spreadsheetEscaped);
}

std::string XML::attribute(std::string_view name, std::optional<std::string_view> value) {
    if (!value)
        return {};
    // Only the value is escaped; the name must already be a valid XML name.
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
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, *value);
    std::string out = " ";
    out += name;
    out += "=\"";
    // `to_chars` writes no terminating zero, so the end comes from the returned pointer.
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
    std::string text;
    appendNumberText(text, value);
    return text;
}

void XML::appendNumberText(std::string &out, double value) {
    // The magnitude test also guards the cast below, since converting a double outside the
    // integer's range is undefined. 1200.0 takes this way and gives "1200"; 2.5 differs from its
    // rounded value 2 and goes on to the shortest text, as does 1e15 itself.
    if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::nearbyint(value)) {
        // Exact in a 64-bit integer; -0.0 becomes 0.
        char digits[24];
        const auto written =
            std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
        out.append(digits, written.ptr);
        return;
    }
    appendShortestDoubleText(out, value);
}

bool XML::needsPreservedSpace(std::string_view text) noexcept {
    if (text.empty())
        return false;
    const auto outside = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 33 || byte > 126;
    };
    // Reading the first and last byte needs a non-empty text, which the early return ensures.
    return outside(text.front()) || outside(text.back());
}

const icu::Locale &XML::posixLocale() {
    // Initialised once even when several threads arrive together.
    static const icu::Locale locale("en_US_POSIX");
    return locale;
}

// Checks first so that valid bytes are copied unchanged; the second member of the result is true
// only on the repair path.
std::pair<std::string, bool> decodeUTF8Repairing(std::string_view bytes) {
    if (isValidUTF8(bytes))
        return {std::string(bytes), false};
    return {repairedUTF8(bytes), true};
}

} // namespace zedaridev
