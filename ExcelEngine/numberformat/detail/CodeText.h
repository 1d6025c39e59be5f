#pragma once

#include "ZedarIdev/support/Decimal.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace excelengine::detail {

/// A number under a date code shows as a date and time when its magnitude is below this.
constexpr double dateSerialLimit = 3'000'000.0;

/// A length of time under an elapsed-time code is counted when its magnitude in seconds is
/// below this, 2^63.
constexpr double elapsedSecondsLimit = 9'223'372'036'854'775'808.0;

/// Byte length of the user-perceived character at `pos` when the segmentation rules must decide.
std::size_t clusterLength(std::string_view text, std::size_t pos);

/// Byte length of the user-perceived character that starts at `pos` (< text.size()). ASCII
/// followed by ASCII (other than CR LF) is one byte without consulting the segmentation rules.
inline std::size_t characterLength(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        if (pos + 1 == text.size())
            return 1;
        const auto next = static_cast<unsigned char>(text[pos + 1]);
        if (next < 0x80 && !(byte == '\r' && next == '\n'))
            return 1;
    }
    return clusterLength(text, pos);
}

/// The character at `pos` when it is a single ASCII byte, else -1, so that a quote or
/// placeholder carrying a combining mark is not taken for the bare character.
inline int asciiAt(std::string_view text, std::size_t pos, std::size_t length) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    return length == 1 && byte < 0x80 ? byte : -1;
}

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

/// Calls `visit(pos, length, c)` for every character of `text` outside double-quoted text and
/// not escaped by a backslash (`c` as by `asciiAt`); quotes, backslashes and the characters they
/// protect are skipped. With `skipsWidths`, the character after "_" (a width) or "*" (a fill) is
/// skipped too, since it is no code of its own ("0_%" neither scales nor shows a "%"); "_" and
/// "*" themselves are visited.
template <bool skipsWidths = false, typename Visit>
void forEachUnquoted(std::string_view text, Visit &&visit) {
    bool inQuote = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = characterLength(text, pos);
        const int c = asciiAt(text, pos, length);
        pos += length;
        if (c == '"') {
            inQuote = !inQuote;
        } else if (inQuote) {
            continue;
        } else if (c == '\\') {
            if (pos < text.size())
                pos += characterLength(text, pos);
        } else {
            visit(pos - length, length, c);
            if (skipsWidths && (c == '_' || c == '*') && pos < text.size())
                pos += characterLength(text, pos);
        }
    }
}

/// The characters of a code that steer it: `forEachUnquoted` without the characters that
/// "_" and "*" name.
template <typename Visit>
void forEachCodeCharacter(std::string_view text, Visit &&visit) {
    forEachUnquoted</*skipsWidths=*/true>(text, std::forward<Visit>(visit));
}

/// ASCII letters lower-cased, every other byte unchanged; enough for matching the code's
/// keywords, which are all ASCII.
std::string asciiLowered(std::string_view text);

/// The content of an elapsed-time bracket: h, hh, m, mm, s or ss in either case.
bool isElapsedUnit(std::string_view content);

/// The sections of a code as views into it (see `ExcelFormulaTextFormatter::splitSections`).
std::vector<std::string_view> sectionViews(std::string_view code);

/// The section of a code that shows a number (see `ExcelFormulaTextFormatter::selectSection`), as
/// a view into the code. `noneMatched` is set when the code leaves no section for the number,
/// which then shows as its plain decimal text; `section` is "General" then.
struct SectionPick {
    std::string_view section;
    bool absolute = false;
    bool noneMatched = false;
};

SectionPick chooseSection(std::string_view code, double x);

/// The digits of a decimal without sign or point: the value is digits × 10^exponent, so the
/// first digit sits at 10^(exponent + count - 1). Zero is the single digit "0".
struct DecimalDigits {
    char digits[40];
    int count = 0;
    int exponent = 0;
    bool negative = false;

    std::string_view view() const { return std::string_view(digits, static_cast<std::size_t>(count)); }
    int leadingExponent() const { return exponent + count - 1; }
};

DecimalDigits decimalDigits(const zedaridev::Decimal &value);

/// The exact plain text of a decimal's magnitude ("0.0012", "1500", "0"): no sign, no exponent,
/// no trailing zeros after the point.
void appendPlainMagnitude(std::string &out, const DecimalDigits &digits);

} // namespace excelengine::detail
