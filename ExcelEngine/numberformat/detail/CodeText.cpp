/*
 * Cuts number-format codes into characters and sections, and turns decimals into digit text.
 * Scanning steps by whole user-perceived characters, so a semicolon or quote carrying a combining
 * mark isn't taken for syntax. Decimals go through two stages: decimalDigits fills a fixed buffer
 * with digits and an exponent, and appendPlainMagnitude places the point from these. The functions
 * share no state, and the section views borrow the caller's text, which must outlive them.
 */
#include "ExcelEngine/numberformat/detail/CodeText.h"

#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace excelengine::detail {

std::size_t clusterLength(std::string_view text, std::size_t pos) {
    // The segmentation engine is handed a short window, widened only while the first cluster
    // reaches its end, so a long code costs time in proportion to its length, not its square.
    const std::string_view rest = text.substr(pos);
    for (std::size_t window = 32;; window *= 2) {
        std::size_t end = std::min(window, rest.size());
        // Never cut inside a UTF-8 sequence: a cut mark would end the cluster too early.
        while (end < rest.size() && end > 1
               && (static_cast<unsigned char>(rest[end]) & 0xC0) == 0x80)
            --end;
        zedaridev::GraphemeIterator characters(rest.substr(0, end));
        const auto first = characters.next();
        // A missing or empty cluster counts as one byte, so scanning loops that add this length
        // still advance.
        const std::size_t length = first && !first->empty() ? first->size() : 1;
        // A cluster filling the window may continue beyond it, so its length is final only if it
        // stops short or the text ends there. A 40-byte cluster in a long text fills the 32-byte
        // window and is measured again with 64.
        if (length < end || end == rest.size())
            return length;
    }
}

std::string asciiLowered(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        c = asciiLower(c);
    return result;
}

bool isElapsedUnit(std::string_view content) {
    if (content.empty() || content.size() > 2)
        return false;
    const char unit = asciiLower(content[0]);
    // Both letters must match, ignoring case: "Hh" passes, "hm" doesn't.
    return (unit == 'h' || unit == 'm' || unit == 's')
           && (content.size() == 1 || asciiLower(content[1]) == unit);
}

std::vector<std::string_view> sectionViews(std::string_view code) {
    std::vector<std::string_view> sections;
    if (code.find(';') == std::string_view::npos) {
        sections.push_back(code);
        return sections;
    }
    bool inQuote = false;
    bool escaped = false;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < code.size();) {
        const std::size_t length = characterLength(code, pos);
        const int c = asciiAt(code, pos, length);
        if (escaped) {
            escaped = false;
        } else if (c == '"') {
            inQuote = !inQuote;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == ';' && !inQuote) {
            sections.push_back(code.substr(start, pos - start));
            start = pos + 1;
        }
        pos += length;
    }
    // The rest is added even when empty, so "0;" gives "0" and an empty section.
    sections.push_back(code.substr(start));
    return sections;
}

DecimalDigits decimalDigits(const zedaridev::Decimal &value) {
    DecimalDigits result;
    result.negative = value.isNegative();
    // Returns before the exponent is copied, so zero has exponent 0 whatever the decimal stored.
    if (value.isZero()) {
        result.digits[0] = '0';
        result.count = 1;
        return result;
    }
    // Two 64-bit halves, so the conversion needs one 128-bit division instead of one per digit.
    constexpr std::uint64_t tenToThe19 = 10'000'000'000'000'000'000ULL;
    const zedaridev::Decimal::Coefficient coefficient = value.coefficient();
    const auto high = static_cast<std::uint64_t>(coefficient / tenToThe19);
    const auto low = static_cast<std::uint64_t>(coefficient % tenToThe19);
    char *out = result.digits;
    char *const end = result.digits + sizeof result.digits;
    if (high != 0) {
        out = std::to_chars(out, end, high).ptr;
        char lowDigits[20];
        const char *lowEnd = std::to_chars(lowDigits, lowDigits + sizeof lowDigits, low).ptr;
        const auto lowCount = static_cast<int>(lowEnd - lowDigits);
        // The low half must fill 19 places, or its leading zeros would vanish: 10^19 + 5 splits
        // into 1 and 5, and needs 18 zeros between them.
        for (int i = lowCount; i < 19; ++i)
            *out++ = '0';
        for (const char *p = lowDigits; p != lowEnd; ++p)
            *out++ = *p;
    } else {
        out = std::to_chars(out, end, low).ptr;
    }
    result.count = static_cast<int>(out - result.digits);
    result.exponent = value.exponent();
    return result;
}

void appendPlainMagnitude(std::string &out, const DecimalDigits &digits) {
    const std::string_view text = digits.view();
    if (digits.exponent >= 0) {
        out += text;
        if (text != "0")
            out.append(static_cast<std::size_t>(digits.exponent), '0');
        return;
    }
    const auto fraction = static_cast<std::size_t>(-digits.exponent);
    // With digits "12345" and exponent -2 the point falls inside, giving "123.45"; "12" with
    // exponent -4 needs two zeros first, giving "0.0012".
    if (fraction < text.size()) {
        out += text.substr(0, text.size() - fraction);
        out += '.';
        out += text.substr(text.size() - fraction);
    } else {
        out += "0.";
        out.append(fraction - text.size(), '0');
        out += text;
    }
}

} // namespace excelengine::detail
