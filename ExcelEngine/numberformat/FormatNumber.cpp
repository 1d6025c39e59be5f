// Number rendering: General, fixed point, scientific and fractions.

#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"

#include "ExcelEngine/numberformat/detail/CodeText.h"
#include "ZedarIdev/styles/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <tuple>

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
    std::size_t percentSigns = 0;
};

SectionScan scanSection(std::string_view section) {
    SectionScan scan;
    detail::forEachUnquoted(section, [&](std::size_t pos, std::size_t, int c) {
        if (c == '0' || c == '#' || c == '?') {
            if (scan.firstPlaceholder == std::string_view::npos)
                scan.firstPlaceholder = pos;
            scan.pastLastPlaceholder = pos + 1;
        } else if (c == '%') {
            ++scan.percentSigns;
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
struct NumberSection {
    std::string stripped;
    SectionScan scan;
    Decimal value;
};

std::optional<NumberSection> numberSection(const Decimal &value, std::string_view code) {
    // Conditions need the value as a double; without a bracket only its sign matters.
    const double x = code.find('[') != std::string_view::npos ? value.toDouble()
                     : value.isZero()                         ? 0.0
                     : value.isNegative()                     ? -1.0
                                                              : 1.0;
    const ExcelFormulaTextFormatter::SectionChoice choice =
        ExcelFormulaTextFormatter::selectSection(code, x);
    if (choice.section.empty())
        return std::nullopt;
    NumberSection section{ExcelFormulaTextFormatter::stripBrackets(choice.section),
                          {},
                          choice.absolute ? value.abs() : value};
    section.scan = scanSection(section.stripped);
    return section;
}

// The literal texts before and after the word General of a section that has it.
std::pair<std::string, std::string> generalLiterals(const NumberSection &section) {
    const std::string_view stripped(section.stripped);
    return {ExcelFormulaTextFormatter::cleanLiteral(stripped.substr(0, section.scan.generalAt)),
            ExcelFormulaTextFormatter::cleanLiteral(stripped.substr(section.scan.generalAt + 7))};
}

// The characters of the core that steer the rendering: the core without quoted text and
// escaped characters (and without any character that is not plain ASCII).
std::string steeringCharacters(std::string_view core) {
    std::string steering;
    detail::forEachUnquoted(core, [&](std::size_t, std::size_t, int c) {
        if (c >= 0)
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

// "%.*E" of a double, without the process locale.
void appendScientific(std::string &out, double x, int precision) {
    if (!std::isfinite(x)) {
        out += x < 0 ? "-INF" : "INF";
        return;
    }
    char buffer[64];
    const char *end =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, precision)
            .ptr;
    for (const char *p = buffer; p != end; ++p)
        out += *p == 'e' ? 'E' : *p;
}

// Fixed point: "-" before a negative result, integer digits zero-padded to `minimumInteger`
// and grouped in threes when asked, the fraction rounded half away from zero to
// `maximumFraction` digits and its trailing zeros dropped down to `minimumFraction`.
bool appendFixed(std::string &out, const Decimal &value, bool grouping, int minimumInteger,
                 int minimumFraction, int maximumFraction) {
    const std::optional<Decimal> rounded = value.rounded(maximumFraction);
    if (!rounded)
        return false;
    const DecimalDigits digits = detail::decimalDigits(*rounded);
    const std::string_view text = digits.view();
    std::string integerPart;
    std::string_view fraction;
    if (digits.exponent >= 0) {
        integerPart = text;
        if (!rounded->isZero())
            integerPart.append(static_cast<std::size_t>(digits.exponent), '0');
    } else {
        const auto fractionCount = static_cast<std::size_t>(-digits.exponent);
        if (fractionCount < text.size()) {
            integerPart = text.substr(0, text.size() - fractionCount);
            fraction = text.substr(text.size() - fractionCount);
        } else {
            integerPart = "0";
            fraction = text; // leading zeros of the fraction are added below
        }
    }
    const std::size_t leadingFractionZeros =
        digits.exponent < 0 && static_cast<std::size_t>(-digits.exponent) > text.size()
            ? static_cast<std::size_t>(-digits.exponent) - text.size()
            : 0;
    if (integerPart == "0")
        integerPart.clear();
    if (integerPart.size() < static_cast<std::size_t>(minimumInteger))
        integerPart.insert(0, static_cast<std::size_t>(minimumInteger) - integerPart.size(), '0');

    if (rounded->isNegative())
        out += '-';
    if (grouping) {
        const std::size_t size = integerPart.size();
        for (std::size_t i = 0; i < size; ++i) {
            if (i != 0 && (size - i) % 3 == 0)
                out += ',';
            out += integerPart[i];
        }
    } else {
        out += integerPart;
    }
    const std::size_t fractionCount = leadingFractionZeros + fraction.size();
    const std::size_t shown = std::max(fractionCount, static_cast<std::size_t>(minimumFraction));
    if (shown > 0) {
        out += '.';
        out.append(leadingFractionZeros, '0');
        out += fraction;
        out.append(shown - fractionCount, '0');
    }
    return true;
}

} // namespace

std::string ExcelFormulaTextFormatter::generalText(const Decimal &value) {
    if (value.isZero())
        return "0";
    std::string out;
    if (value.isNegative())
        out += '-';
    const Decimal magnitude = value.abs();
    const int leading = detail::decimalDigits(magnitude).leadingExponent();
    // Fifteen significant digits first, as a cell's value is shown from a double.
    const Decimal fifteen = magnitude.rounded(14 - leading).value_or(magnitude);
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
        if (!section || section->scan.generalAt == std::string::npos)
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
    if (isGeneralCode(code) || code == "@")
        return generalText(value);
    const std::optional<NumberSection> section = numberSection(value, code);
    if (!section)
        return {};
    const std::string &stripped = section->stripped;
    const SectionScan &scan = section->scan;
    Decimal v = section->value;
    if (scan.generalAt != std::string::npos) {
        const auto [prefix, suffix] = generalLiterals(*section);
        return withLiterals(prefix, generalText(v), suffix);
    }
    if (scan.firstPlaceholder == std::string_view::npos)
        return cleanLiteral(stripped);
    const std::string_view whole(stripped);
    const std::string_view core =
        whole.substr(scan.firstPlaceholder, scan.pastLastPlaceholder - scan.firstPlaceholder);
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

    const std::string prefix = cleanLiteral(whole.substr(0, scan.firstPlaceholder));
    std::string number;
    const std::string steering = steeringCharacters(core);

    const bool scientific = std::any_of(steering.begin(), steering.end(),
                                        [](char c) { return c == 'E' || c == 'e'; });
    if (scientific) {
        const std::size_t capital = steering.find('E');
        const std::string_view mantissa =
            std::string_view(steering).substr(0, capital == std::string::npos ? steering.size()
                                                                              : capital);
        int precision = 0;
        if (const std::size_t point = mantissa.find('.'); point != std::string_view::npos)
            precision = static_cast<int>(std::count_if(mantissa.begin() + static_cast<long>(point),
                                                       mantissa.end(), isPlaceholder));
        appendScientific(number, v.toDouble(), std::min(precision, 15));
        return withLiterals(prefix, number, cleanLiteral(suffixText));
    }
    if (steering.find('/') != std::string::npos)
        return withLiterals(prefix, formatFraction(v, core), cleanLiteral(suffixText));

    const std::size_t point = steering.find('.');
    const std::string_view integerPattern = std::string_view(steering).substr(0, point);
    std::string_view decimalPattern;
    if (point != std::string::npos) {
        decimalPattern = std::string_view(steering).substr(point + 1);
        decimalPattern = decimalPattern.substr(0, decimalPattern.find('.'));
    }
    const bool grouping = integerPattern.find(',') != std::string_view::npos;
    const auto zeros = [](std::string_view pattern) {
        return static_cast<int>(std::count(pattern.begin(), pattern.end(), '0'));
    };
    const int minimumInteger = std::clamp(zeros(integerPattern), 1, 20);
    const int minimumFraction = std::min(zeros(decimalPattern), 20);
    const int maximumFraction = std::min(
        static_cast<int>(std::count_if(decimalPattern.begin(), decimalPattern.end(), isPlaceholder)),
        20);
    if (!appendFixed(number, v, grouping, minimumInteger, minimumFraction, maximumFraction))
        number = v.text();
    return withLiterals(prefix, number, cleanLiteral(suffixText.substr(scalingCommas)));
}

std::string ExcelFormulaTextFormatter::formatFraction(const Decimal &value, std::string_view core) {
    const double x = value.toDouble();
    constexpr double twoToThe63 = 9'223'372'036'854'775'808.0;
    if (!std::isfinite(x) || std::fabs(x) >= twoToThe63)
        return value.text();

    // The denominator digits: the last non-empty piece after a "/", clamped to 1...3.
    std::string_view denominatorPattern;
    for (std::size_t start = 0; start <= core.size();) {
        const std::size_t slash = std::min(core.find('/', start), core.size());
        if (slash > start)
            denominatorPattern = core.substr(start, slash - start);
        start = slash + 1;
    }
    const auto count = std::count_if(denominatorPattern.begin(), denominatorPattern.end(),
                                     [](char c) { return isPlaceholder(c); });
    const int denominatorDigits = std::clamp(static_cast<int>(count), 1, 3);
    const int largest = denominatorDigits == 1 ? 9 : denominatorDigits == 2 ? 99 : 999;

    const double magnitude = std::fabs(x);
    const auto whole = static_cast<std::uint64_t>(magnitude);
    const double fraction = magnitude - static_cast<double>(whole);
    long long bestNumerator = 0;
    int bestDenominator = 1;
    double bestError = INFINITY;
    for (int d = 1; d <= largest; ++d) {
        const double n = std::round(fraction * d);
        const double error = std::fabs(fraction - n / d);
        if (error < bestError) {
            bestError = error;
            bestNumerator = static_cast<long long>(n);
            bestDenominator = d;
        }
    }

    std::string out = x < 0 ? "-" : "";
    char buffer[24];
    const auto appendNumber = [&](std::uint64_t number) {
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
    };
    if (bestNumerator == 0) {
        appendNumber(whole);
    } else if (bestNumerator == bestDenominator) {
        appendNumber(whole + 1);
    } else {
        if (whole >= 1) {
            appendNumber(whole);
            out += ' ';
        }
        appendNumber(static_cast<std::uint64_t>(bestNumerator));
        out += '/';
        appendNumber(static_cast<std::uint64_t>(bestDenominator));
    }
    return out;
}

} // namespace excelengine
