// Number rendering: General, fixed point, scientific and fractions.

#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"

#include "ExcelEngine/numberformat/detail/CodeText.h"
#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <tuple>
#include <vector>

namespace excelengine {

using detail::asciiAt;
using detail::characterLength;
using detail::DecimalDigits;
using zedaridev::Decimal;

namespace {

// General shows at most this many characters besides a minus sign.
constexpr int generalWidth = 11;

bool isGeneralCode(std::string_view code) {
    return code.size() == 7 && detail::asciiLowered(code) == "general";
}

void appendExponent(std::string &out, int exponent) {
    out += exponent < 0 ? "E-" : "E+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10)
        out += '0';
    char buffer[12];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr);
}

// `significant` digits at most, trailing zeros dropped: with six, 1.23457E+11, 1E+300,
// 1.2345E-06.
void appendGeneralScientific(std::string &out, const Decimal &magnitude, int significant) {
    const DecimalDigits digits = detail::decimalDigits(magnitude);
    const Decimal rounded =
        magnitude.rounded(significant - 1 - digits.leadingExponent()).value_or(magnitude);
    const DecimalDigits mantissa = detail::decimalDigits(rounded);
    const std::string_view text = mantissa.view();
    out += text[0];
    const std::string_view rest = text.substr(1, static_cast<std::size_t>(significant - 1));
    if (!rest.empty()) {
        out += '.';
        out += rest;
    }
    appendExponent(out, mantissa.leadingExponent());
}

// What one pass over a bracket-stripped section finds outside quoted text and escapes: the
// word "General" (any case), the digit placeholders and the "%" signs.
struct SectionScan {
    std::size_t generalAt = std::string_view::npos;
    std::size_t firstPlaceholder = std::string_view::npos;
    std::size_t pastLastPlaceholder = std::string_view::npos;
    /// Where the digits start: the first placeholder, or the point right before it (".00").
    std::size_t coreStart = std::string_view::npos;
    std::size_t percentSigns = 0;
    /// The section holds an "@" outside quoted text.
    bool hasText = false;
};

SectionScan scanSection(std::string_view section) {
    SectionScan scan;
    std::size_t point = std::string_view::npos;
    detail::forEachCodeCharacter(section, [&](std::size_t pos, std::size_t, int c) {
        if (c == '0' || c == '#' || c == '?') {
            if (scan.firstPlaceholder == std::string_view::npos) {
                scan.firstPlaceholder = pos;
                scan.coreStart = point != std::string_view::npos && point + 1 == pos ? point : pos;
            }
            scan.pastLastPlaceholder = pos + 1;
        } else if (c == '.') {
            if (scan.firstPlaceholder == std::string_view::npos)
                point = pos;
        } else if (c == '%') {
            ++scan.percentSigns;
        } else if (c == '@') {
            scan.hasText = true;
        } else if ((c == 'g' || c == 'G') && scan.generalAt == std::string_view::npos
                   && section.size() - pos >= 7
                   && detail::asciiLowered(section.substr(pos, 7)) == "general") {
            scan.generalAt = pos;
        }
    });
    return scan;
}

// The section of `code` that shows `value`, without its brackets, and the value as that section
// shows it: without its sign when the negative section was chosen. None for an empty section.
// `noneMatched` when the code leaves no section for the value.
struct NumberSection {
    std::string stripped;
    SectionScan scan;
    Decimal value;
    bool noneMatched = false;
};

std::optional<NumberSection> numberSection(const Decimal &value, std::string_view code) {
    // Conditions need the value as a double; without a bracket only its sign matters.
    const double x = code.find('[') != std::string_view::npos ? value.toDouble()
                     : value.isZero()                         ? 0.0
                     : value.isNegative()                     ? -1.0
                                                              : 1.0;
    const detail::SectionPick pick = detail::chooseSection(code, x);
    if (pick.section.empty())
        return std::nullopt;
    NumberSection section{ExcelFormulaTextFormatter::stripBrackets(pick.section), {},
                          pick.absolute ? value.abs() : value, pick.noneMatched};
    section.scan = scanSection(section.stripped);
    return section;
}

// The literal texts before and after the word General of a section that has it.
std::pair<std::string, std::string> generalLiterals(const NumberSection &section) {
    const std::string_view stripped(section.stripped);
    return {ExcelFormulaTextFormatter::cleanLiteral(stripped.substr(0, section.scan.generalAt)),
            ExcelFormulaTextFormatter::cleanLiteral(stripped.substr(section.scan.generalAt + 7))};
}

// The characters of the core that steer the rendering: the core without quoted text, escaped
// characters, widths and fills (and without any character that is not plain ASCII).
std::string steeringCharacters(std::string_view core) {
    std::string steering;
    detail::forEachCodeCharacter(core, [&](std::size_t, std::size_t, int c) {
        if (c >= 0 && c != '_' && c != '*')
            steering += static_cast<char>(c);
    });
    return steering;
}

// prefix + number + suffix, except that the minus sign of a negative number leads: "$#,##0.00"
// shows -1 as -$1.00, as every spreadsheet does, not as $-1.00.
std::string withLiterals(std::string_view prefix, std::string_view number,
                         std::string_view suffix) {
    std::string out;
    out.reserve(prefix.size() + number.size() + suffix.size());
    if (number.starts_with('-')) {
        out += '-';
        number.remove_prefix(1);
    }
    out += prefix;
    out += number;
    out += suffix;
    return out;
}

bool isPlaceholder(char c) { return c == '0' || c == '#' || c == '?'; }

int countOf(std::string_view pattern, char c) {
    return static_cast<int>(std::count(pattern.begin(), pattern.end(), c));
}

int placeholderCount(std::string_view pattern) {
    return static_cast<int>(std::count_if(pattern.begin(), pattern.end(), isPlaceholder));
}

// Scientific notation under the steering characters of a core ("##0.0E+0", "0.00e-00"): the
// mantissa has the pattern's integer and fraction digits, "0" padding and "#" dropping trailing
// zeros; the exponent is a multiple of the number of integer placeholders (engineering form for
// "##0"), written with the code's letter, "+" only after "E+" and at least as many digits as the
// code gives it. Rounded half away from zero on the decimal value. False when rounding leaves
// the decimal range.
bool appendScientific(std::string &out, const Decimal &value, std::string_view steering) {
    const std::size_t letterAt = steering.find_first_of("Ee");
    const std::string_view mantissa = steering.substr(0, letterAt);
    std::string_view exponentPattern = steering.substr(letterAt + 1);
    const bool plusSign = exponentPattern.starts_with('+');
    if (plusSign || exponentPattern.starts_with('-'))
        exponentPattern.remove_prefix(1);
    const std::size_t point = mantissa.find('.');
    const std::string_view integerPattern = mantissa.substr(0, point);
    std::string_view decimalPattern;
    if (point != std::string_view::npos) {
        decimalPattern = mantissa.substr(point + 1);
        decimalPattern = decimalPattern.substr(0, decimalPattern.find('.'));
    }
    const int step = std::max(placeholderCount(integerPattern), 1);
    const int minimumInteger = std::min(countOf(integerPattern, '0'), 20);
    const int maximumFraction = std::min(placeholderCount(decimalPattern), 15);
    const int minimumFraction = std::min(countOf(decimalPattern, '0'), maximumFraction);

    const Decimal magnitude = value.abs();
    Decimal rounded;
    int exponent = 0;
    if (!magnitude.isZero()) {
        const int leading = detail::decimalDigits(magnitude).leadingExponent();
        exponent = (leading >= 0 ? leading : leading - step + 1) / step * step;
        const std::optional<Decimal> mantissaRounded =
            magnitude.rounded(maximumFraction - exponent);
        if (!mantissaRounded)
            return false;
        rounded = *mantissaRounded;
        // Rounding up to the next power of ten (9.96 to 10.0) moves the exponent on.
        if (detail::decimalDigits(rounded).leadingExponent() >= exponent + step)
            exponent += step;
    }
    const DecimalDigits digits = detail::decimalDigits(rounded);
    const auto digitAt = [&](int power) {
        const int index = digits.count - 1 - (power - digits.exponent);
        return rounded.isZero() || index < 0 || index >= digits.count ? '0' : digits.digits[index];
    };
    if (value.isNegative() && !rounded.isZero())
        out += '-';
    const int integerDigits = rounded.isZero() ? 1 : digits.leadingExponent() - exponent + 1;
    out.append(static_cast<std::size_t>(std::max(minimumInteger - integerDigits, 0)), '0');
    for (int power = exponent + integerDigits - 1; power >= exponent; --power)
        out += digitAt(power);
    int fraction = maximumFraction;
    while (fraction > minimumFraction && digitAt(exponent - fraction) == '0')
        --fraction;
    if (fraction > 0) {
        out += '.';
        for (int i = 1; i <= fraction; ++i)
            out += digitAt(exponent - i);
    }
    out += steering[letterAt];
    if (exponent < 0)
        out += '-';
    else if (plusSign)
        out += '+';
    char buffer[12];
    const char *end =
        std::to_chars(buffer, buffer + sizeof buffer, exponent < 0 ? -exponent : exponent).ptr;
    const auto written = static_cast<int>(end - buffer);
    const int exponentDigits = std::min(placeholderCount(exponentPattern), 20);
    if (written < exponentDigits)
        out.append(static_cast<std::size_t>(exponentDigits - written), '0');
    out.append(buffer, static_cast<std::size_t>(written));
    return true;
}

// The parts of a fraction code ("# ?/?", "0 ??/16", "#\" and \"?/4"), as positions in its text:
// an optional whole part, the literal text before the numerator, the numerator's placeholders,
// the literal text around the "/" and the denominator, either placeholders or written digits.
struct FractionLayout {
    std::string_view integerPattern; // empty without a whole part: the fraction is improper
    std::string between;
    std::string_view numeratorPattern;
    std::string slash; // the "/" with the literal text beside it
    std::string_view denominatorPattern;
    std::uint64_t fixedDenominator = 0; // the written denominator, 0 for placeholders
    std::size_t end = 0;                // where the suffix starts
};

bool isWrittenDigit(int c) {
    return c >= '0' && c <= '9';
}

// The fraction that `text` writes from its first placeholder at `first`, or none when no "/"
// follows a placeholder with a denominator (placeholders or digits) after it. The numerator is
// the run of placeholders before the "/", every placeholder before it belongs to the whole part.
std::optional<FractionLayout> fractionLayout(std::string_view text, std::size_t first) {
    struct Steering {
        std::size_t pos;
        char c;
    };
    std::vector<Steering> steering;
    bool hidden = false; // the character after "_" or "*" is literal text, never a placeholder
    detail::forEachUnquoted(text, [&](std::size_t pos, std::size_t, int c) {
        if (hidden) {
            hidden = false;
            return;
        }
        hidden = c == '_' || c == '*';
        if (c >= 0 && pos >= first)
            steering.push_back({pos, static_cast<char>(c)});
    });
    const auto slash = std::find_if(steering.begin(), steering.end(),
                                    [](const Steering &s) { return s.c == '/'; });
    const auto isPlaceholderAt = [](const Steering &s) { return isPlaceholder(s.c); };
    if (slash == steering.end() || std::none_of(steering.begin(), slash, isPlaceholderAt))
        return std::nullopt;
    const auto denominatorStart = std::find_if(slash + 1, steering.end(), [](const Steering &s) {
        return isPlaceholder(s.c) || isWrittenDigit(s.c);
    });
    if (denominatorStart == steering.end())
        return std::nullopt;
    auto denominatorEnd = denominatorStart + 1;
    while (denominatorEnd != steering.end() && denominatorEnd->pos == (denominatorEnd - 1)->pos + 1
           && (isPlaceholder(denominatorEnd->c) || isWrittenDigit(denominatorEnd->c)))
        ++denominatorEnd;
    const auto numeratorEnd =
        std::find_if(std::make_reverse_iterator(slash), steering.rend(), isPlaceholderAt).base();
    auto numeratorStart = numeratorEnd - 1;
    while (numeratorStart != steering.begin() && isPlaceholder((numeratorStart - 1)->c)
           && (numeratorStart - 1)->pos + 1 == numeratorStart->pos)
        --numeratorStart;
    const auto integerEnd =
        std::find_if(std::make_reverse_iterator(numeratorStart), steering.rend(), isPlaceholderAt)
            .base();

    FractionLayout layout;
    const auto between = [&](std::size_t from, std::size_t to) {
        return ExcelFormulaTextFormatter::cleanLiteral(text.substr(from, to - from));
    };
    const std::size_t numeratorFrom = numeratorStart->pos;
    if (integerEnd != steering.begin()) {
        const std::size_t integerFrom =
            std::find_if(steering.begin(), integerEnd, isPlaceholderAt)->pos;
        const std::size_t integerTo = (integerEnd - 1)->pos + 1;
        layout.integerPattern = text.substr(integerFrom, integerTo - integerFrom);
        layout.between = between(integerTo, numeratorFrom);
    }
    const std::size_t numeratorTo = (numeratorEnd - 1)->pos + 1;
    layout.numeratorPattern = text.substr(numeratorFrom, numeratorTo - numeratorFrom);
    layout.slash =
        between(numeratorTo, slash->pos) + '/' + between(slash->pos + 1, denominatorStart->pos);
    const std::size_t denominatorTo = (denominatorEnd - 1)->pos + 1;
    layout.denominatorPattern =
        text.substr(denominatorStart->pos, denominatorTo - denominatorStart->pos);
    if (std::all_of(layout.denominatorPattern.begin(), layout.denominatorPattern.end(),
                    [](char c) { return isWrittenDigit(c); })) {
        // Read to its ninth digit at most, which keeps every numerator of a fraction below 1
        // exact in a double.
        std::uint64_t written = 0;
        for (const char c : layout.denominatorPattern.substr(0, 9))
            written = written * 10 + static_cast<std::uint64_t>(c - '0');
        layout.fixedDenominator = written; // a denominator of zeros is placeholders
    }
    layout.end = denominatorTo;
    return layout;
}

// `digits` (empty for a zero that the pattern drops; "," between groups allowed) right-aligned
// in `pattern`'s placeholders: each placeholder left of the digits shows a zero for "0", a space
// for "?" and nothing for "#" (7 under "?0#" reads " 07").
void appendAlignedDigits(std::string &out, std::string_view digits, std::string_view pattern) {
    auto unfilled = static_cast<std::ptrdiff_t>(placeholderCount(pattern))
                    - std::count_if(digits.begin(), digits.end(), [](char c) { return c != ','; });
    for (const char c : pattern) {
        if (!isPlaceholder(c) || unfilled <= 0)
            continue;
        --unfilled;
        if (c != '#')
            out += c == '0' ? '0' : ' ';
    }
    out += digits;
}

// A denominator's digits in its placeholders: zeros before them for each "0" they leave
// unfilled, then spaces after them for each "?" (2 under "??" reads "2 ", under "00" "02").
void appendDenominatorDigits(std::string &out, std::string_view digits,
                             std::string_view pattern) {
    const auto zeros = static_cast<std::size_t>(countOf(pattern, '0'));
    const std::size_t width = zeros + static_cast<std::size_t>(countOf(pattern, '?'));
    const std::size_t shown = std::max(zeros, digits.size());
    out.append(shown - digits.size(), '0');
    out += digits;
    out.append(width > shown ? width - shown : 0, ' ');
}

// `value` as the fraction `layout` writes, without the code's prefix and suffix: the nearest
// fraction with the written denominator, or with the best denominator the placeholders allow
// (up to 9, 99 or 999; ties keep the smaller). A fraction that rounds to nothing leaves the
// whole number, followed by the fraction's room in spaces where the code pads with "?"; values
// that are not finite or of 2^63 and more give the exact decimal text.
std::string fractionText(const Decimal &value, const FractionLayout &layout) {
    const double x = value.toDouble();
    constexpr double twoToThe63 = 9'223'372'036'854'775'808.0;
    if (!std::isfinite(x) || std::fabs(x) >= twoToThe63)
        return value.text();
    const bool mixed = !layout.integerPattern.empty();
    const double magnitude = std::fabs(x);
    std::uint64_t whole = mixed ? static_cast<std::uint64_t>(magnitude) : 0;
    const double fraction = magnitude - static_cast<double>(whole);
    double numerator = 0;
    std::uint64_t denominator = 1;
    if (layout.fixedDenominator != 0) {
        denominator = layout.fixedDenominator;
        numerator = std::round(fraction * static_cast<double>(denominator));
    } else {
        const int digits = std::clamp(placeholderCount(layout.denominatorPattern), 1, 3);
        const int largest = digits == 1 ? 9 : digits == 2 ? 99 : 999;
        double bestError = INFINITY;
        for (int d = 1; d <= largest; ++d) {
            const double n = std::round(fraction * d);
            const double error = std::fabs(fraction - n / d);
            if (error < bestError) {
                bestError = error;
                numerator = n;
                denominator = static_cast<std::uint64_t>(d);
            }
        }
    }
    if (!(numerator < twoToThe63))
        return value.text();
    auto n = static_cast<std::uint64_t>(numerator);
    if (mixed && n == denominator) {
        ++whole;
        n = 0;
    }

    std::string out;
    if (x < 0 && (whole != 0 || n != 0))
        out += '-';
    char buffer[24];
    const auto digitsOf = [&](std::uint64_t number) {
        return std::string_view(
            buffer, static_cast<std::size_t>(
                        std::to_chars(buffer, buffer + sizeof buffer, number).ptr - buffer));
    };
    const auto appendDenominator = [&] {
        if (layout.fixedDenominator != 0)
            out += layout.denominatorPattern;
        else
            appendDenominatorDigits(out, digitsOf(denominator), layout.denominatorPattern);
    };
    if (!mixed) {
        appendAlignedDigits(out, digitsOf(n), layout.numeratorPattern);
        out += layout.slash;
        appendDenominator();
        return out;
    }

    const auto has = [](std::string_view pattern, char c) {
        return pattern.find(c) != std::string_view::npos;
    };
    const bool showsFraction = n != 0 || has(layout.numeratorPattern, '0');
    // A zero whole part shows as its placeholders pad, and the text after it goes with it,
    // or keeps its room in spaces beside a "?"; a "0" only when nothing else would show, or
    // before a zero fraction under a "?" or "0" (0 under "? 0/0" reads 0 0/1).
    const bool wholeShown = whole != 0 || !showsFraction
                            || (n == 0 && layout.integerPattern.find_first_of("0?")
                                              != std::string_view::npos);
    std::string wholeDigits;
    if (wholeShown) {
        const std::string_view digits = digitsOf(whole);
        const bool grouping = has(layout.integerPattern, ',');
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (grouping && i != 0 && (digits.size() - i) % 3 == 0)
                wholeDigits += ',';
            wholeDigits += digits[i];
        }
    }
    appendAlignedDigits(out, wholeDigits, layout.integerPattern);
    const bool keepsRoom = has(layout.integerPattern, '?') || has(layout.numeratorPattern, '?');
    if (!showsFraction) {
        // No fraction to show: its room stays in spaces where the code pads with "?", so that
        // the whole numbers of a column line up.
        if (keepsRoom || has(layout.denominatorPattern, '?')) {
            const std::size_t denominatorWidth =
                layout.fixedDenominator != 0
                    ? layout.denominatorPattern.size()
                    : static_cast<std::size_t>(placeholderCount(layout.denominatorPattern));
            out.append(zedaridev::graphemeCount(layout.between)
                           + static_cast<std::size_t>(placeholderCount(layout.numeratorPattern))
                           + zedaridev::graphemeCount(layout.slash) + denominatorWidth,
                       ' ');
        }
        return out;
    }
    if (wholeShown || has(layout.integerPattern, '0'))
        out += layout.between;
    else if (keepsRoom)
        out.append(zedaridev::graphemeCount(layout.between), ' ');
    appendAlignedDigits(out, digitsOf(n), layout.numeratorPattern);
    out += layout.slash;
    appendDenominator();
    return out;
}

// Calls `visit(c, text)` for each piece of a fixed-point core ("#,##0.00", "(000) 000-0000"):
// a placeholder, the first "." or a "," with `text` that character, or literal text with `c`
// zero and `text` what it shows (a quoted text, an escaped character, any other character).
// A "_" or "*" and the character it names take no room and are skipped together.
template <typename Visit>
void forEachCorePiece(std::string_view core, Visit &&visit) {
    bool inQuote = false;
    bool pointSeen = false;
    for (std::size_t pos = 0; pos < core.size();) {
        const std::size_t length = characterLength(core, pos);
        const int c = asciiAt(core, pos, length);
        const std::string_view character(core.data() + pos, length);
        pos += length;
        if (!inQuote && (c == '0' || c == '#' || c == '?' || c == ',')) {
            visit(static_cast<char>(c), character);
        } else if (c == '"') {
            inQuote = !inQuote;
        } else if (inQuote) {
            visit('\0', character);
        } else if (c == '\\' || c == '_' || c == '*') {
            if (pos < core.size()) {
                const std::size_t next = characterLength(core, pos);
                if (c == '\\')
                    visit('\0', std::string_view(core.data() + pos, next));
                pos += next;
            }
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
            visit('.', character);
        } else {
            visit('\0', character);
        }
    }
}

// Fixed point under a core: "-" before a negative result, then the core's pieces in order.
// The integer digits fill its placeholders from the right, the leftmost one taking any digits
// left over; a placeholder past the digits shows "0" for "0", a space for "?" and nothing for
// "#", so a zero integer part under "#" or "?" writes no digit. A "," among the integer
// placeholders groups the digits in threes (a space beside "?" padding), and those right after
// the last integer placeholder divide by 1,000 each (#,##0,.00). The decimals fill the
// placeholders after the point from the left, rounded half away from zero to their count; past
// the last significant digit and the last "0", a "?" shows a space and a "#" nothing. The point
// shows when a digit or space is written beside it (0 under #.## reads as nothing, under #.??
// as ".  "). Literal text stays where the core writes it ("(000) 000-0000"). False when
// rounding leaves the decimal range.
bool appendFixed(std::string &out, const Decimal &value, std::string_view core) {
    // Placeholders past twenty on either side of the point pad nothing.
    constexpr int widest = 20;
    int integerPlaceholders = 0;
    int decimalPlaceholders = 0;
    int lastDecimalZero = 0; // 1-based, 0 for none
    bool decimalQuestion = false;
    bool point = false;
    bool grouping = false;
    int commasSincePlaceholder = 0;
    int scalingCommas = 0;
    forEachCorePiece(core, [&](char c, std::string_view) {
        if (c == '.') {
            point = true;
            scalingCommas = commasSincePlaceholder;
        } else if (c == ',') {
            if (!point)
                ++commasSincePlaceholder;
        } else if (c != '\0' && point) {
            ++decimalPlaceholders;
            if (c == '0')
                lastDecimalZero = decimalPlaceholders;
            decimalQuestion |= c == '?';
        } else if (c != '\0') {
            ++integerPlaceholders;
            grouping |= commasSincePlaceholder > 0;
            commasSincePlaceholder = 0;
        }
    });
    Decimal scaled = value;
    for (int i = 0; i < scalingCommas; ++i)
        if (const auto quotient = Decimal::divide(scaled, Decimal(1000)))
            scaled = *quotient;
    const int decimals = std::min(decimalPlaceholders, widest);
    const std::optional<Decimal> rounded = scaled.rounded(decimals);
    if (!rounded)
        return false;

    const DecimalDigits digits = detail::decimalDigits(*rounded);
    const bool zero = rounded->isZero();
    const int integerDigits = zero ? 0 : std::max(digits.leadingExponent() + 1, 0);
    // The digit at 10^power.
    const auto digitAt = [&](int power) {
        const int index = digits.count - 1 - (power - digits.exponent);
        return zero || index < 0 || index >= digits.count ? '0' : digits.digits[index];
    };
    int significantDecimals = decimals;
    while (significantDecimals > 0 && digitAt(-significantDecimals) == '0')
        --significantDecimals;
    const int shownDecimals = std::max(significantDecimals, std::min(lastDecimalZero, widest));

    // Written in place into room for the longest text (every piece of the core, and each
    // integer digit with a separator after it): on the stack when it is short, as most are.
    const std::size_t longest =
        2 + core.size()
        + 2 * static_cast<std::size_t>(std::max(integerDigits, integerPlaceholders));
    char local[64];
    const std::size_t start = out.size();
    if (longest > sizeof local)
        out.resize(start + longest);
    char *const begin = longest > sizeof local ? out.data() + start : local;
    char *write = begin;
    if (rounded->isNegative() && !zero)
        *write++ = '-';
    // The integer position `power` under placeholder `c`.
    bool integerWritten = false;
    const auto appendInteger = [&](int power, char c) {
        char shown = '\0';
        if (power < integerDigits)
            shown = digitAt(power);
        else if (power < widest && c != '#')
            shown = c == '0' ? '0' : ' ';
        if (shown == '\0')
            return;
        *write++ = shown;
        integerWritten = true;
        if (grouping && power > 0 && power % 3 == 0)
            *write++ = shown == ' ' ? ' ' : ',';
    };
    int integerIndex = 0;
    int decimalIndex = 0;
    bool inDecimals = false;
    const auto writePiece = [&](char c, std::string_view text) {
        if (c == '\0') {
            write = std::copy(text.begin(), text.end(), write);
        } else if (c == ',') {
        } else if (c == '.') {
            inDecimals = true;
            if (integerPlaceholders == 0)
                for (int power = integerDigits - 1; power >= 0; --power)
                    appendInteger(power, '#'); // .00 keeps the integer digits
            if (integerWritten || shownDecimals > 0 || decimalQuestion)
                *write++ = '.';
        } else if (!inDecimals) {
            const int power = integerPlaceholders - 1 - integerIndex;
            const int from = integerIndex == 0 ? std::max(integerDigits - 1, power) : power;
            for (int at = from; at >= power; --at)
                appendInteger(at, c);
            ++integerIndex;
        } else if (++decimalIndex <= shownDecimals) {
            *write++ = digitAt(-decimalIndex);
        } else if (c == '?' && decimalIndex <= widest) {
            *write++ = ' ';
        }
    };
    forEachCorePiece(core, writePiece);
    if (begin == local)
        out.append(local, static_cast<std::size_t>(write - local));
    else
        out.resize(start + static_cast<std::size_t>(write - begin));
    return true;
}

// A magnitude rounded half away from zero to fifteen significant digits, as a cell's value is
// shown from a double.
Decimal fifteenDigits(const Decimal &magnitude) {
    if (magnitude.isZero())
        return magnitude;
    const int leading = detail::decimalDigits(magnitude).leadingExponent();
    return magnitude.rounded(14 - leading).value_or(magnitude);
}

// The plain decimal text of a number at 15 significant digits: never an exponent, never a
// group separator (123456789012 under "@").
std::string plainText(const Decimal &value) {
    const Decimal fifteen = fifteenDigits(value.abs());
    std::string out = value.isNegative() && !fifteen.isZero() ? "-" : "";
    detail::appendPlainMagnitude(out, detail::decimalDigits(fifteen));
    return out;
}

} // namespace

std::string ExcelFormulaTextFormatter::generalText(const Decimal &value) {
    if (value.isZero())
        return "0";
    std::string out;
    if (value.isNegative())
        out += '-';
    const Decimal fifteen = fifteenDigits(value.abs());
    const DecimalDigits digits = detail::decimalDigits(fifteen);
    const int exponent = digits.leadingExponent();
    if (exponent >= generalWidth) {
        appendGeneralScientific(out, fifteen, 6);
        return out;
    }
    if (exponent < -4) {
        std::string plain;
        detail::appendPlainMagnitude(plain, digits);
        if (plain.size() <= static_cast<std::size_t>(generalWidth))
            out += plain;
        else
            appendGeneralScientific(out, fifteen, 6);
        return out;
    }
    // As many decimals as fit beside the integer digits and the point.
    const int integerDigits = std::max(exponent + 1, 1);
    const int decimals = std::max(generalWidth - 1 - integerDigits, 0);
    const Decimal fitted = fifteen.rounded(decimals).value_or(fifteen);
    const DecimalDigits fittedDigits = detail::decimalDigits(fitted);
    if (fittedDigits.leadingExponent() >= generalWidth) {
        appendGeneralScientific(out, fifteen, 6); // 99999999999.5 rounds up to twelve digits
        return out;
    }
    detail::appendPlainMagnitude(out, fittedDigits);
    return out;
}

std::optional<std::string>
ExcelFormulaTextFormatter::fittedGeneralText(const Decimal &value, std::string_view code,
                                             const std::function<bool(std::string_view)> &fits) {
    std::string prefix;
    std::string suffix;
    Decimal shown = value;
    if (!isGeneralCode(code)) {
        // Most codes never name General; those that do may still send the number elsewhere.
        if (code.find_first_of("gG") == std::string_view::npos
            || zedaridev::NumberFormat::isElapsedTimeFormat(code)
            || (zedaridev::NumberFormat::isDateFormat(code)
                && std::fabs(value.toDouble()) < detail::dateSerialLimit))
            return std::nullopt;
        const std::optional<NumberSection> section = numberSection(value, code);
        if (!section || section->noneMatched || section->scan.generalAt == std::string::npos)
            return std::nullopt;
        std::tie(prefix, suffix) = generalLiterals(*section);
        shown = section->value;
    }

    // The minus sign leads the literal text, as `withLiterals` places it.
    std::string previous;
    const auto offer = [&](std::string_view magnitude) {
        std::string text;
        text.reserve(1 + prefix.size() + magnitude.size() + suffix.size());
        if (shown.isNegative())
            text += '-';
        text += prefix;
        text += magnitude;
        text += suffix;
        if (text == previous)
            return false;
        previous = std::move(text);
        return fits(previous);
    };
    if (shown.isZero())
        return offer("0") ? std::optional(previous) : std::nullopt;

    // The widest text is what most cells show, so it is made from the digits without rounding
    // whenever the number has 15 significant digits at most.
    const Decimal magnitude = shown.abs();
    DecimalDigits digits = detail::decimalDigits(magnitude);
    Decimal fifteen = magnitude;
    if (digits.count > 15) {
        fifteen = magnitude.rounded(14 - digits.leadingExponent()).value_or(magnitude);
        digits = detail::decimalDigits(fifteen);
    }
    const int exponent = digits.leadingExponent();
    std::string number;
    if (exponent >= -4 && exponent <= 14) {
        for (int places = 14 - exponent; places >= std::max(-exponent, 0); --places) {
            number.clear();
            detail::appendPlainMagnitude(
                number, places >= -digits.exponent
                            ? digits
                            : detail::decimalDigits(fifteen.rounded(places).value_or(fifteen)));
            if (offer(number))
                return previous;
        }
    }
    for (int significant = 15; significant >= 1; --significant) {
        number.clear();
        appendGeneralScientific(number, fifteen, significant);
        if (offer(number))
            return previous;
    }
    return std::nullopt;
}

std::string ExcelFormulaTextFormatter::formatNumber(const Decimal &value, std::string_view code) {
    if (isGeneralCode(code))
        return generalText(value);
    if (code == "@")
        return plainText(value);
    const std::optional<NumberSection> section = numberSection(value, code);
    if (!section)
        return {};
    // A code that leaves no section for the number ("[<0]0;[<0]0" for 5) shows all its digits.
    if (section->noneMatched)
        return plainText(section->value);
    const std::string &stripped = section->stripped;
    const SectionScan &scan = section->scan;
    Decimal v = section->value;
    // A code that is one text section ("[Red]@") has nothing to say about numbers.
    if (scan.hasText && code.find(';') == std::string_view::npos)
        return plainText(value);
    if (scan.generalAt != std::string::npos) {
        const auto [prefix, suffix] = generalLiterals(*section);
        return withLiterals(prefix, generalText(v), suffix);
    }
    if (scan.firstPlaceholder == std::string_view::npos)
        return cleanLiteral(stripped);
    const std::string_view whole(stripped);
    const std::string_view core =
        whole.substr(scan.coreStart, scan.pastLastPlaceholder - scan.coreStart);
    const std::string_view suffixText = whole.substr(scan.pastLastPlaceholder);

    bool scaled = true;
    for (std::size_t percent = scan.percentSigns; percent > 0; --percent) {
        const auto product = Decimal::multiply(v, Decimal(100));
        if (!product) {
            scaled = false;
            break;
        }
        v = *product;
    }
    const std::size_t scalingCommas = std::min(suffixText.find_first_not_of(','), suffixText.size());
    for (std::size_t i = 0; i < scalingCommas && scaled; ++i) {
        const auto quotient = Decimal::divide(v, Decimal(1000));
        if (!quotient)
            scaled = false;
        else
            v = *quotient;
    }
    // A value scaled past the decimal range shows its unscaled digits rather than nothing.
    if (!scaled)
        v = section->value;

    const std::string prefix = cleanLiteral(whole.substr(0, scan.coreStart));
    std::string number;
    // Most cores have no letter at all; only those with one are looked at for an exponent.
    const std::string steering =
        std::none_of(core.begin(), core.end(), [](char c) { return c == 'E' || c == 'e'; })
            ? std::string()
            : steeringCharacters(core);
    if (std::any_of(steering.begin(), steering.end(),
                    [](char c) { return c == 'E' || c == 'e'; })) {
        if (!appendScientific(number, v, steering))
            number = v.text();
        return withLiterals(prefix, number, cleanLiteral(suffixText));
    }
    // A fraction's written denominator ("# ?/4") lies past the last placeholder, so the layout is
    // read from the whole section.
    if (whole.find('/', scan.firstPlaceholder) != std::string_view::npos)
        if (const std::optional<FractionLayout> layout =
                fractionLayout(whole, scan.firstPlaceholder)) {
            return withLiterals(prefix, fractionText(v, *layout),
                                cleanLiteral(whole.substr(layout->end)));
        }

    if (!appendFixed(number, v, core))
        number = v.text();
    return withLiterals(prefix, number, cleanLiteral(suffixText.substr(scalingCommas)));
}

std::string ExcelFormulaTextFormatter::formatFraction(const Decimal &value, std::string_view core) {
    std::size_t first = std::string_view::npos;
    detail::forEachUnquoted(core, [&](std::size_t pos, std::size_t, int c) {
        if (first == std::string_view::npos && c >= 0 && isPlaceholder(static_cast<char>(c)))
            first = pos;
    });
    if (first != std::string_view::npos)
        if (const std::optional<FractionLayout> layout = fractionLayout(core, first))
            return fractionText(value, *layout) + cleanLiteral(core.substr(layout->end));
    return value.text();
}

} // namespace excelengine
