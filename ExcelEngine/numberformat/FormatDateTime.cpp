// Date, time and elapsed-time rendering.

#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"

#include "ExcelEngine/numberformat/detail/CodeText.h"
#include "ExcelEngine/numberformat/detail/Calendar1900.h"
#include "ZedarIdev/cells/DateEpoch.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace excelengine {

using detail::asciiAt;
using detail::asciiLower;
using detail::characterLength;

namespace {

constexpr std::array<std::string_view, 12> monthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> weekdayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

void appendPadded(std::string &out, std::int64_t value, int width) {
    char buffer[24];
    const char *end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const auto length = static_cast<int>(end - buffer);
    for (int i = length; i < width; ++i)
        out += '0';
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// What a date code reads of a moment: its date and time, and the weekday and calendar its day
// names come from.
struct DateFields {
    /// Fields of a valid instant, except that 1900-02-29 may stand when `hasLeapDay1900`.
    zedaridev::CivilDateTime value;
    /// 1 (Monday) to 7 (Sunday).
    int isoWeekday = 1;
    /// The day after 1900-02-28 is 1900-02-29, when rounding carries into the next day.
    bool hasLeapDay1900 = false;
};

// The decimals a seconds field ending at `end` shows: the zeros after a "." there, at most 9
// ("ss.00" shows two).
std::size_t secondFractionZeros(std::string_view code, std::size_t end) {
    std::size_t zeros = 0;
    if (end < code.size() && code[end] == '.')
        while (zeros < 9 && end + 1 + zeros < code.size() && code[end + 1 + zeros] == '0')
            ++zeros;
    return zeros;
}

// The first of the letters y, m, d, h and s at or after `pos` outside quoted text and escapes,
// or '\0'.
char nextField(std::string_view lowered, std::size_t pos) {
    bool inQuote = false;
    for (; pos < lowered.size(); ++pos) {
        const char c = lowered[pos];
        if (c == '"') {
            inQuote = !inQuote;
        } else if (inQuote) {
            continue;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++pos;
        } else if (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's') {
            return c;
        }
    }
    return '\0';
}

// Builds the date pattern (letters in the usual date-pattern language, literal text quoted with
// "'") from a bracket-stripped section. Seconds followed by "." and zeros ("ss.00") show that
// many decimals of the second, nine at most; `secondDigits` is the most any field asks for.
std::string datePattern(std::string_view stripped, int &secondDigits) {
    const std::string lowered = detail::asciiLowered(stripped);
    const char hourLetter =
        lowered.find("am/pm") != std::string::npos || lowered.find("a/p") != std::string::npos
            ? 'h'
            : 'H';
    std::string pattern;
    bool inQuote = false;
    char previousField = '\0'; // the letter of the last date or time field written
    for (std::size_t pos = 0; pos < stripped.size();) {
        const std::size_t length = characterLength(stripped, pos);
        const int c = asciiAt(stripped, pos, length);
        if (c == '"') {
            pattern += '\'';
            inQuote = !inQuote;
            pos += length;
            continue;
        }
        // An apostrophe of the code is doubled: alone it would open or close quoted text of the
        // pattern and turn the rest of the code upside down.
        if (c == '\'') {
            pattern += "''";
            pos += length;
            continue;
        }
        if (inQuote) {
            pattern += stripped.substr(pos, length);
            pos += length;
            continue;
        }
        if (c == '\\') {
            pos += length;
            if (pos == stripped.size()) {
                pattern += '\\';
                continue;
            }
            const std::size_t next = characterLength(stripped, pos);
            if (asciiAt(stripped, pos, next) == '\'') {
                pattern += "''";
            } else {
                pattern += '\'';
                pattern += stripped.substr(pos, next);
                pattern += '\'';
            }
            pos += next;
            continue;
        }
        if (std::string_view(lowered).substr(pos, 5) == "am/pm") {
            pattern += 'a';
            pos += 5;
            continue;
        }
        if (std::string_view(lowered).substr(pos, 3) == "a/p") {
            // One letter in the case the code writes it: "a" five times for a/p, six for A/p,
            // seven for a/P, eight for A/P.
            const int upper = (stripped[pos] == 'A' ? 1 : 0) + (stripped[pos + 2] == 'P' ? 2 : 0);
            pattern.append(static_cast<std::size_t>(5 + upper), 'a');
            pos += 3;
            continue;
        }
        if (c == '_' || c == '*') {
            pos += length;
            if (pos < stripped.size())
                pos += characterLength(stripped, pos);
            continue;
        }
        const char letter = c >= 0 ? asciiLower(static_cast<char>(c)) : '\0';
        if (letter == 'y' || letter == 'm' || letter == 'd' || letter == 'h' || letter == 's') {
            std::size_t end = pos + 1;
            while (end < stripped.size() && lowered[end] == letter)
                ++end;
            const auto run = static_cast<int>(end - pos);
            switch (letter) {
            case 'y':
                pattern.append(static_cast<std::size_t>(run), letter);
                break;
            case 's': {
                pattern.append(static_cast<std::size_t>(run), letter);
                const std::size_t zeros = secondFractionZeros(stripped, end);
                if (zeros > 0) {
                    pattern += '.';
                    pattern.append(zeros, 'S');
                    end += 1 + zeros;
                    secondDigits = std::max(secondDigits, static_cast<int>(zeros));
                }
                break;
            }
            case 'd':
                if (run <= 2)
                    pattern.append(static_cast<std::size_t>(run), 'd');
                else
                    pattern.append(static_cast<std::size_t>(std::min(run, 4)), 'E');
                break;
            case 'h':
                pattern.append(static_cast<std::size_t>(std::min(run, 2)), hourLetter);
                break;
            default: {
                // Minutes after an hour and before a second, whatever lies between ("hh mm",
                // "HHMM", "mmss.0", "h \"x\" m"), and after a second unless a day or year follows
                // ("ss m", but the month of "h:mm:ss m/d/yyyy"); months otherwise. Three letters
                // or more are always a month's name ("hh mmm").
                const char next = nextField(lowered, end);
                const bool minutes =
                    run <= 2
                    && (previousField == 'h' || next == 's'
                        || (previousField == 's' && next != 'd' && next != 'y'));
                pattern.append(static_cast<std::size_t>(std::min(run, 5)), minutes ? 'm' : 'M');
                break;
            }
            }
            previousField = letter;
            pos = end;
            continue;
        }
        pattern += stripped.substr(pos, length);
        pos += length;
    }
    return pattern;
}

bool isValidInstant(const zedaridev::CivilDateTime &value) {
    const zedaridev::CivilDate &date = value.date;
    const zedaridev::TimeOfDay &time = value.time;
    // Years far beyond any calendar use are refused so that era arithmetic cannot overflow.
    // 29 February 1900 is the 1900 date system's serial 60.
    constexpr std::int64_t yearLimit = 1'000'000'000'000;
    const bool leapDay1900 = date == zedaridev::CivilDate::fromFields(1900, 2, 29);
    return date.year() > -yearLimit && date.year() < yearLimit && date.month() >= 1
           && date.month() <= 12 && date.day() >= 1
           && (date.day() <= zedaridev::CivilDate::daysInMonth(date.month(), date.year())
               || leapDay1900)
           && time.hour >= 0 && time.hour <= 23 && time.minute >= 0 && time.minute <= 59
           && time.second >= 0 && time.second <= 59 && time.nanosecond >= 0
           && time.nanosecond < 1'000'000'000;
}

// Rounds the clock half up to `digits` decimals of a second, carrying into the seconds, minutes,
// hours and the day, so that 59.996 seconds under "ss.00" read 00.00 of the next minute.
void roundSeconds(DateFields &fields, int digits) {
    std::int64_t unit = 1;
    for (int i = digits; i < 9; ++i)
        unit *= 10;
    zedaridev::TimeOfDay &time = fields.value.time;
    const std::int64_t rounded = (time.nanosecond + unit / 2) / unit * unit;
    if (rounded < 1'000'000'000) {
        time.nanosecond = rounded;
        return;
    }
    time.nanosecond = 0;
    if (++time.second < 60)
        return;
    time.second = 0;
    if (++time.minute < 60)
        return;
    time.minute = 0;
    if (++time.hour < 24)
        return;
    time.hour = 0;
    zedaridev::CivilDate &date = fields.value.date;
    if (fields.hasLeapDay1900 && date.year() == 1900 && date.month() == 2 && date.day() >= 28)
        date = zedaridev::CivilDate::fromFields(1900, date.day() == 28 ? 2 : 3,
                                                date.day() == 28 ? 29 : 1);
    else if (const auto next = date.addingDays(1))
        date = *next;
    fields.isoWeekday = fields.isoWeekday % 7 + 1;
}

// One field of the pattern language: `letter` repeated `count` times.
void appendField(std::string &out, char letter, int count, const DateFields &fields) {
    const zedaridev::CivilDate &date = fields.value.date;
    const zedaridev::TimeOfDay &time = fields.value.time;
    const bool commonEra = date.year() > 0;
    const std::int64_t eraYear = commonEra ? date.year() : 1 - date.year();
    switch (letter) {
    case 'G':
        out += count <= 3 ? (commonEra ? "AD" : "BC")
               : count == 4 ? (commonEra ? "Anno Domini" : "Before Christ")
                            : (commonEra ? "A" : "B");
        return;
    case 'y':
        if (count == 2)
            appendPadded(out, eraYear % 100, 2);
        else
            appendPadded(out, eraYear, count);
        return;
    case 'M':
    case 'L': {
        const std::string_view name = monthNames[static_cast<std::size_t>(date.month() - 1)];
        if (count <= 2)
            appendPadded(out, date.month(), count);
        else if (count == 3)
            out += name.substr(0, 3);
        else if (count == 4)
            out += name;
        else
            out += name.substr(0, 1);
        return;
    }
    case 'd':
        appendPadded(out, date.day(), count);
        return;
    case 'E': {
        const std::string_view name = weekdayNames[static_cast<std::size_t>(fields.isoWeekday - 1)];
        out += count <= 3 ? name.substr(0, 3) : count == 4 ? name : name.substr(0, 1);
        return;
    }
    case 'a':
        if (count >= 5) {
            // The A/P marker of `datePattern`, in the case the code wrote each letter.
            const int upper = count - 5;
            out += time.hour < 12 ? ((upper & 1) != 0 ? 'A' : 'a') : ((upper & 2) != 0 ? 'P' : 'p');
        } else {
            out += time.hour < 12 ? "AM" : "PM";
        }
        return;
    case 'h':
        appendPadded(out, time.hour % 12 == 0 ? 12 : time.hour % 12, count);
        return;
    case 'H':
        appendPadded(out, time.hour, count);
        return;
    case 'k':
        appendPadded(out, time.hour == 0 ? 24 : time.hour, count);
        return;
    case 'K':
        appendPadded(out, time.hour % 12, count);
        return;
    case 'm':
        appendPadded(out, time.minute, count);
        return;
    case 's':
        appendPadded(out, time.second, count);
        return;
    case 'S': {
        // The digits asked for, of a clock `roundSeconds` rounded to them.
        char digits[9];
        std::int64_t rest = time.nanosecond;
        for (int i = 8; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        for (int i = 0; i < count; ++i)
            out += i < 9 ? digits[i] : '0';
        return;
    }
    default:
        out.append(static_cast<std::size_t>(count), letter);
        return;
    }
}

bool isPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string applyPattern(std::string_view pattern, const DateFields &fields) {
    std::string out;
    bool inQuote = false;
    for (std::size_t pos = 0; pos < pattern.size();) {
        const char c = pattern[pos];
        if (c == '\'') {
            if (pos + 1 < pattern.size() && pattern[pos + 1] == '\'') {
                out += '\''; // a doubled quote is one apostrophe, in quotes or not
                pos += 2;
            } else {
                inQuote = !inQuote;
                ++pos;
            }
            continue;
        }
        if (inQuote || !isPatternLetter(c)) {
            out += c;
            ++pos;
            continue;
        }
        std::size_t end = pos + 1;
        while (end < pattern.size() && pattern[end] == c)
            ++end;
        appendField(out, c, static_cast<int>(end - pos), fields);
        pos = end;
    }
    return out;
}

// `fields` under the first section of `code`, without checking that they make an instant.
std::string formatDateFields(DateFields fields, std::string_view code) {
    const std::string stripped =
        ExcelFormulaTextFormatter::stripBrackets(detail::sectionViews(code).front());
    int secondDigits = 0;
    const std::string pattern = datePattern(stripped, secondDigits);
    if (secondDigits > 0)
        roundSeconds(fields, secondDigits);
    return applyPattern(pattern, fields);
}

// One piece of an elapsed-time code: literal text, a unit (h, m or s) written `width` digits
// wide at least, the day of the month ('d') or the AM/PM marker ('a', `width` 0 for AM/PM and
// 5 to 8 for the A/P cases as `datePattern` counts them).
struct ElapsedPiece {
    char unit = '\0';
    int width = 1;
    std::string literal;
};

// An elapsed-time code read into its pieces: "[h] \"h\"" is the total hours and the literal " h",
// "-[h]:mm" a literal "-", the total hours, ":" and the minutes of the hour. `totalUnit` is the
// unit counted in total: the bracketed one, else the largest the code writes.
struct ElapsedLayout {
    std::vector<ElapsedPiece> pieces;
    char totalUnit = 'h';
    /// Decimals of the second: the zeros after the seconds' point ("ss.00", "[s].0"), nine at
    /// most, written after `fractionAfter`.
    int secondDigits = 0;
    std::size_t fractionAfter = 0;
};

ElapsedLayout elapsedLayout(std::string_view section) {
    ElapsedLayout layout;
    std::vector<ElapsedPiece> &pieces = layout.pieces;
    const auto literal = [&](std::string_view text) {
        if (pieces.empty() || pieces.back().unit != '\0')
            pieces.emplace_back();
        pieces.back().literal += text;
    };
    std::optional<std::size_t> fractionPiece;
    char bracketed = '\0';
    bool inQuote = false;
    for (std::size_t pos = 0; pos < section.size();) {
        const std::size_t length = characterLength(section, pos);
        const int c = asciiAt(section, pos, length);
        const std::string_view character = section.substr(pos, length);
        if (c == '"') {
            inQuote = !inQuote;
            pos += length;
            continue;
        }
        if (inQuote) {
            literal(character);
            pos += length;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {
            pos += length;
            if (pos < section.size()) {
                const std::size_t next = characterLength(section, pos);
                if (c == '\\')
                    literal(section.substr(pos, next));
                pos += next;
            }
            continue;
        }
        char unit = '\0';
        std::size_t end = pos + 1;
        int width = 1;
        const std::string lowered =
            c == 'a' || c == 'A' ? detail::asciiLowered(section.substr(pos, 5)) : std::string();
        if (lowered == "am/pm") {
            unit = 'a';
            width = 0;
            end = pos + 5;
        } else if (std::string_view(lowered).substr(0, 3) == "a/p") {
            unit = 'a';
            width = 5 + (section[pos] == 'A' ? 1 : 0) + (section[pos + 2] == 'P' ? 2 : 0);
            end = pos + 3;
        } else if (c == '[') {
            // Bracket stripping left only elapsed units: [h], [mm], [ss], ...
            const std::size_t close = section.find(']', pos);
            const std::string_view content = close == std::string_view::npos
                                                 ? std::string_view()
                                                 : section.substr(pos + 1, close - pos - 1);
            if (detail::isElapsedUnit(content)) {
                unit = asciiLower(content[0]);
                width = static_cast<int>(content.size());
                end = close + 1;
                if (bracketed == '\0')
                    bracketed = unit;
            }
        } else if (c >= 0) {
            const char letter = asciiLower(static_cast<char>(c));
            if (letter == 'h' || letter == 'm' || letter == 's' || letter == 'd') {
                unit = letter;
                while (end < section.size() && asciiLower(section[end]) == letter)
                    ++end;
                width = std::min(static_cast<int>(end - pos), 2);
            }
        }
        if (unit == '\0') {
            literal(character);
            pos += length;
            continue;
        }
        pieces.push_back(ElapsedPiece{unit, width, {}});
        if (unit == 's' && !fractionPiece) {
            const std::size_t zeros = secondFractionZeros(section, end);
            if (zeros > 0) {
                layout.secondDigits = static_cast<int>(zeros);
                fractionPiece = pieces.size() - 1;
                end += 1 + zeros;
            }
        }
        pos = end;
    }
    if (bracketed != '\0') {
        layout.totalUnit = bracketed;
    } else {
        const auto writes = [&](char unit) {
            return std::any_of(pieces.begin(), pieces.end(),
                               [&](const ElapsedPiece &piece) { return piece.unit == unit; });
        };
        // Beside a day the hours count within it ("d h:mm").
        layout.totalUnit = writes('d') ? 'd' : writes('h') ? 'h' : writes('m') ? 'm' : 's';
    }
    layout.fractionAfter = fractionPiece.value_or(pieces.size());
    return layout;
}

} // namespace

std::optional<std::string> detail::formatEarly1900Date(const zedaridev::CivilDateTime &value,
                                                       std::string_view code) {
    const zedaridev::CivilDate &date = value.date;
    if (date.year() != 1900 || date.month() > 2 || !isValidInstant(value))
        return std::nullopt;
    // Serials 1 to 60 are January and February, the 29th included.
    const std::int64_t serial = (date.month() == 1 ? 0 : 31) + date.day();
    return formatDateFields(
        DateFields{value, zedaridev::DateEpoch::system1900().isoWeekdayOfSerialDay(serial),
                   /*hasLeapDay1900=*/true},
        code);
}

std::string ExcelFormulaTextFormatter::formatDateTime(const zedaridev::CivilDateTime &value,
                                                      std::string_view code) {
    if (!isValidInstant(value))
        return value.description();
    return formatDateFields(DateFields{value, value.date.isoWeekday()}, code);
}

std::string ExcelFormulaTextFormatter::formatElapsed(std::string_view code, double seconds,
                                                     const zedaridev::DateEpoch &epoch) {
    if (!(std::fabs(seconds) < detail::elapsedSecondsLimit))
        return "#NUM!";
    const SectionChoice choice = selectSection(code, seconds / 86'400.0);
    ElapsedLayout layout = elapsedLayout(stripBrackets(choice.section));
    // A length of time under a code without units reads as hours, minutes and seconds.
    const auto writes = [&](char unit) {
        return std::any_of(layout.pieces.begin(), layout.pieces.end(),
                           [&](const ElapsedPiece &piece) { return piece.unit == unit; });
    };
    if (!writes('h') && !writes('m') && !writes('s') && !writes('d'))
        layout = elapsedLayout("[h]:mm:ss");
    // Whole seconds and the rounded decimals apart, so that no count overflows.
    const double magnitude = std::fabs(seconds);
    const double whole = std::floor(magnitude);
    std::uint64_t scale = 1;
    for (int i = 0; i < layout.secondDigits; ++i)
        scale *= 10;
    auto total = static_cast<std::uint64_t>(whole);
    auto fraction = static_cast<std::uint64_t>(std::round((magnitude - whole) * scale));
    if (fraction >= scale) {
        ++total;
        fraction = 0;
    }
    std::string out = seconds < 0 && !choice.absolute ? "-" : "";
    // Each unit where the code writes it: the largest one as a total count, the others within
    // the next larger unit.
    const auto count = [&](char unit) {
        const std::uint64_t inUnits = unit == 'h' ? total / 3600 : unit == 'm' ? total / 60 : total;
        if (unit == layout.totalUnit)
            return inUnits;
        return unit == 'h' ? inUnits % 24 : inUnits % 60;
    };
    // With an AM/PM marker the hours count on a twelve-hour dial: twelve come off the count of
    // hours (18 reads 6 PM, 30 hours 18 PM), and none reads 12.
    std::uint64_t hours = count('h');
    const bool afternoon = writes('h') ? hours >= 12 : total / 3600 % 24 >= 12;
    if (writes('a') && writes('h')) {
        if (afternoon)
            hours -= 12;
        if (hours == 0)
            hours = 12;
    }
    for (std::size_t i = 0; i < layout.pieces.size(); ++i) {
        const ElapsedPiece &piece = layout.pieces[i];
        if (piece.unit == '\0') {
            out += piece.literal;
            continue;
        }
        if (piece.unit == 'a') {
            if (piece.width == 0) {
                out += afternoon ? "PM" : "AM";
            } else {
                const int upper = piece.width - 5;
                out += afternoon ? ((upper & 2) != 0 ? 'P' : 'p') : ((upper & 1) != 0 ? 'A' : 'a');
            }
            continue;
        }
        if (piece.unit == 'd') {
            // The day of the month of the serial the whole days make, as a date code shows it.
            const auto date = epoch.dateOfSerialDay(static_cast<std::int64_t>(total / 86'400));
            appendPadded(out, date ? date->day() : 0, piece.width);
            continue;
        }
        appendPadded(out, static_cast<std::int64_t>(piece.unit == 'h' ? hours : count(piece.unit)),
                     piece.width);
        if (i == layout.fractionAfter) {
            out += '.';
            appendPadded(out, static_cast<std::int64_t>(fraction), layout.secondDigits);
        }
    }
    return out;
}

} // namespace excelengine
