#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"

#include "ExcelEngine/numberformat/DisplayKey.h"
#include "ExcelEngine/numberformat/detail/CodeText.h"
#include "ExcelEngine/numberformat/detail/Calendar1900.h"
#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace excelengine {

using detail::asciiAt;
using detail::characterLength;
using zedaridev::CellValue;

namespace {

// The condition of a section's leading bracket ("[>=100]"): its operator, tried longest first,
// and the limit, which must be the whole rest of the bracket. None for a section whose first
// bracket is no condition (a colour, a currency) or that has no closed bracket.
struct Condition {
    enum class Operator { greaterOrEqual, lessOrEqual, notEqual, greater, less, equal };
    Operator op;
    double limit;

    bool holds(double x) const {
        switch (op) {
        case Operator::greaterOrEqual:
            return x >= limit;
        case Operator::lessOrEqual:
            return x <= limit;
        case Operator::notEqual:
            return x != limit;
        case Operator::greater:
            return x > limit;
        case Operator::less:
            return x < limit;
        case Operator::equal:
            return x == limit;
        }
        return false;
    }

    // Met by negative numbers alone ("[<0]", "[<=0]"): a number it chooses is shown without
    // its sign, as the negative section shows it.
    bool isNegativeTest() const {
        return limit == 0 && (op == Operator::less || op == Operator::lessOrEqual);
    }
};

// The condition of a bracket's content (">=100"): its operator, tried longest first, and the
// limit, which must be the whole rest of the content.
std::optional<Condition> bracketCondition(std::string_view content) {
    using Op = Condition::Operator;
    static constexpr std::array<std::pair<std::string_view, Op>, 6> operators = {{
        {">=", Op::greaterOrEqual},
        {"<=", Op::lessOrEqual},
        {"<>", Op::notEqual},
        {">", Op::greater},
        {"<", Op::less},
        {"=", Op::equal},
    }};
    for (const auto &[text, op] : operators) {
        if (!content.starts_with(text))
            continue;
        const auto limit = zedaridev::parseDouble(content.substr(text.size()));
        if (!limit)
            return std::nullopt;
        return Condition{op, *limit};
    }
    return std::nullopt;
}

// The calendar's last day is 31 December 9999: a later date has no text under a date code.
constexpr std::int64_t lastCalendarYear = 9999;

bool isPastLastDay(const zedaridev::CivilDate &date) { return date.year() > lastCalendarYear; }

// A serial under a date code too far from the epoch to count its days, or whose day lies past the
// calendar's last.
bool isPastCalendarSerial(double x, const zedaridev::DateEpoch &epoch) {
    if (!(std::fabs(x) < detail::dateSerialLimit))
        return true;
    const std::optional<zedaridev::CivilDate> date = CellValue::dateFromSerialNumber(x, epoch);
    return date && isPastLastDay(*date);
}

// A number of days too long to count as a length of time: 2^63 seconds or more.
bool isPastElapsedRange(double days) {
    return !(std::fabs(days) * 86'400.0 < detail::elapsedSecondsLimit);
}

bool isFieldLetter(int c) {
    const char lower = c >= 0 ? detail::asciiLower(static_cast<char>(c)) : '\0';
    return lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's';
}

// The first condition among the brackets before the section's first placeholder (a digit, "@"
// or a date field), so that a colour may precede it as the producers write them
// ("[Blue][>=1000]0"). None for a section without one.
std::optional<Condition> sectionCondition(std::string_view section) {
    bool inQuote = false;
    for (std::size_t pos = 0; pos < section.size();) {
        const std::size_t length = characterLength(section, pos);
        const int c = asciiAt(section, pos, length);
        if (c == '"') {
            inQuote = !inQuote;
        } else if (inQuote) {
        } else if (c == '\\' || c == '_' || c == '*') {
            pos += length;
            if (pos < section.size())
                pos += characterLength(section, pos);
            continue;
        } else if (c == '[') {
            const std::size_t close = section.find(']', pos + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            if (const auto condition = bracketCondition(section.substr(pos + 1, close - pos - 1)))
                return condition;
            pos = close + 1;
            continue;
        } else if (c == '0' || c == '#' || c == '?' || c == '@' || isFieldLetter(c)) {
            return std::nullopt;
        }
        pos += length;
    }
    return std::nullopt;
}

// A code whose conditions all fail and that has no section for what they leave shows the
// number as its plain decimal text; the section is named General.
constexpr std::string_view generalSection = "General";

} // namespace

detail::SectionPick detail::chooseSection(std::string_view code, double x) {
    const std::vector<std::string_view> sections = detail::sectionViews(code);
    const bool negative = x < 0;
    const std::size_t considered = std::min<std::size_t>(sections.size(), 3);
    std::array<std::optional<Condition>, 3> conditions;
    if (code.find('[') != std::string_view::npos)
        for (std::size_t i = 0; i < considered; ++i)
            if (sections[i].find('[') != std::string_view::npos)
                conditions[i] = sectionCondition(sections[i]);
    if (!conditions[0]) {
        // Positive, negative, zero. A later section that has a condition is taken only when it
        // holds; otherwise the first section shows the number with its sign.
        std::size_t index = negative && sections.size() >= 2 ? 1
                            : x == 0 && sections.size() >= 3 ? 2
                                                             : 0;
        if (conditions[index] && !conditions[index]->holds(x))
            index = 0;
        return {sections[index], negative && index != 0};
    }
    // Sections with conditions are tried in order; the first whose condition holds shows the
    // number, the second one without its sign, as the negative section always does.
    for (std::size_t i = 0; i < considered; ++i)
        if (conditions[i] && conditions[i]->holds(x))
            return {sections[i], negative && (i == 1 || conditions[i]->isNegativeTest())};
    // The first section's condition failed. A second section without a condition takes the
    // negative numbers when a third follows and everything left otherwise; the third takes
    // what the first two leave.
    if (sections.size() >= 2 && !conditions[1] && (negative || sections.size() == 2))
        return {sections[1], negative};
    if (sections.size() >= 3 && !conditions[2])
        return {sections[2], negative};
    return {generalSection, false, /*noneMatched=*/true};
}

namespace {

bool hasTextPlaceholder(std::string_view section) {
    if (section.find('@') == std::string_view::npos)
        return false;
    bool found = false;
    detail::forEachUnquoted(section, [&](std::size_t, std::size_t, int c) { found |= c == '@'; });
    return found;
}

// The section that shows a text: the fourth, or in a shorter code the first with an "@"; none
// when the code has no such section and a text shows as it is.
std::optional<std::string_view> sectionForText(std::string_view code) {
    const std::vector<std::string_view> sections = detail::sectionViews(code);
    if (sections.size() >= 4)
        return sections[3];
    const auto found = std::find_if(sections.begin(), sections.end(), hasTextPlaceholder);
    if (found == sections.end())
        return std::nullopt;
    return *found;
}

// ---- The display cache --------------------------------------------------------------------

struct DisplayCache {
    std::mutex mutex;
    std::unordered_map<DisplayKey, ExcelFormulaTextFormatter::FittingText> entries;
};

DisplayCache &displayCache() {
    static DisplayCache cache;
    return cache;
}

std::string renderValue(const CellValue &value, std::string_view format,
                        const zedaridev::DateEpoch &epoch);

// The widest General text of a number that shows through General, else its display text.
ExcelFormulaTextFormatter::FittingText renderFitting(const CellValue &value,
                                                     std::string_view format,
                                                     const zedaridev::DateEpoch &epoch) {
    static const std::function<bool(std::string_view)> widest = [](std::string_view) {
        return true;
    };
    if (const std::optional<zedaridev::Decimal> number = value.decimalValue())
        if (std::optional<std::string> text =
                ExcelFormulaTextFormatter::fittedGeneralText(*number, format, widest))
            return {std::move(*text), true};
    return {renderValue(value, format, epoch), false};
}

ExcelFormulaTextFormatter::FittingText cachedText(const CellValue &value, std::string_view format,
                                                  const zedaridev::DateEpoch &epoch,
                                                  bool fitting) {
    DisplayCache &cache = displayCache();
    DisplayKey key{value, std::string(format), epoch, fitting};
    {
        const std::lock_guard lock(cache.mutex);
        if (const auto found = cache.entries.find(key); found != cache.entries.end())
            return found->second;
    }
    // Rendered outside the lock: two threads may render the same key at once, and a number under
    // a date code comes back here for its date.
    ExcelFormulaTextFormatter::FittingText text =
        fitting ? renderFitting(value, format, epoch)
                : ExcelFormulaTextFormatter::FittingText{renderValue(value, format, epoch)};
    const std::lock_guard lock(cache.mutex);
    if (cache.entries.size() >= ExcelFormulaTextFormatter::displayCacheCapacity)
        cache.entries.clear();
    cache.entries.insert_or_assign(std::move(key), text);
    return text;
}

// The value a formula shows, its cached result (none without one); any other value itself.
const CellValue *cachedResult(const CellValue &value) {
    const CellValue *current = &value;
    while (current != nullptr && current->kind() == CellValue::Kind::formula)
        current = current->cachedValue();
    return current;
}

std::string valueText(const CellValue &value, std::string_view format,
                      const zedaridev::DateEpoch &epoch) {
    const CellValue *current = cachedResult(value);
    if (current == nullptr)
        return {};
    switch (current->kind()) {
    case CellValue::Kind::error:
        return current->errorCode().value_or(std::string());
    case CellValue::Kind::text:
        // Only a text section (a fourth one, or one with an "@") changes a text; the usual "@"
        // alone leaves it as it is.
        if (format == "@" || format.find_first_of(";@") == std::string_view::npos)
            return current->plainText().value_or(std::string());
        break;
    case CellValue::Kind::boolean:
        return current->boolValue().value_or(false) ? "TRUE" : "FALSE";
    default:
        break;
    }
    return cachedText(*current, format, epoch, /*fitting=*/false).text;
}

std::string renderValue(const CellValue &value, std::string_view format,
                        const zedaridev::DateEpoch &epoch) {
    using Kind = CellValue::Kind;
    switch (value.kind()) {
    case Kind::time:
        return ExcelFormulaTextFormatter::formatDateTime(
            zedaridev::CivilDateTime{epoch.origin(), *value.timeValue()},
            format == "General" ? "h:mm:ss" : format);
    case Kind::duration: {
        const zedaridev::Duration duration = *value.durationValue();
        const double seconds = static_cast<double>(duration.seconds())
            + static_cast<double>(duration.attoseconds()) / 1e18;
        return ExcelFormulaTextFormatter::formatElapsed(
            format == "General" ? "[h]:mm:ss" : format, seconds, epoch);
    }
    case Kind::date: {
        const zedaridev::CivilDateTime dateTime = *value.dateTimeValue();
        if (isPastLastDay(dateTime.date))
            return std::string(ExcelFormulaTextFormatter::pastCalendarText);
        const std::string_view code = format == "General" ? "yyyy-mm-dd" : format;
        if (epoch.isSystem1900())
            if (std::optional<std::string> text =
                    detail::formatEarly1900Date(dateTime, code))
                return std::move(*text);
        return ExcelFormulaTextFormatter::formatDateTime(dateTime, code);
    }
    case Kind::integer:
    case Kind::number: {
        const double x = *value.doubleValue();
        if (zedaridev::NumberFormat::isElapsedTimeFormat(format)) {
            // Hashes, as TEXT gives an error for it.
            if (isPastElapsedRange(x))
                return std::string(ExcelFormulaTextFormatter::pastCalendarText);
            return ExcelFormulaTextFormatter::formatElapsed(format, x * 86'400.0, epoch);
        }
        if (zedaridev::NumberFormat::isDateFormat(format)) {
            if (!(std::fabs(x) < detail::dateSerialLimit))
                return std::string(ExcelFormulaTextFormatter::pastCalendarText);
            if (const auto serial = CellValue::fromSerialNumber(x, epoch))
                return valueText(*serial, format, epoch);
        }
        return ExcelFormulaTextFormatter::formatNumber(*value.decimalValue(), format);
    }
    default:
        return ExcelFormulaTextFormatter::textSection(value.plainText().value_or(std::string()),
                                                      format);
    }
}

struct NamedColor {
    std::string_view bracketed;
    std::string_view hex;
};

constexpr std::array<NamedColor, 8> namedColors = {{
    {"[black]", "000000"},
    {"[blue]", "0000FF"},
    {"[cyan]", "00FFFF"},
    {"[green]", "00FF00"},
    {"[magenta]", "FF00FF"},
    {"[red]", "FF0000"},
    {"[white]", "FFFFFF"},
    {"[yellow]", "FFFF00"},
}};

} // namespace

// ---- Passes -------------------------------------------------------------------------------

std::vector<std::string> ExcelFormulaTextFormatter::splitSections(std::string_view code) {
    const std::vector<std::string_view> views = detail::sectionViews(code);
    return std::vector<std::string>(views.begin(), views.end());
}

ExcelFormulaTextFormatter::SectionChoice
ExcelFormulaTextFormatter::selectSection(std::string_view code, double x) {
    const detail::SectionPick pick = detail::chooseSection(code, x);
    return SectionChoice{std::string(pick.section), pick.absolute};
}

std::string ExcelFormulaTextFormatter::stripBrackets(std::string_view text) {
    if (text.find('[') == std::string_view::npos)
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    bool inBracket = false;
    std::size_t contentStart = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = characterLength(text, pos);
        const int c = asciiAt(text, pos, length);
        if (c == '[') {
            inBracket = true; // a second "[" restarts the bracket
            contentStart = pos + 1;
        } else if (inBracket && c == ']') {
            inBracket = false;
            const std::string_view content = text.substr(contentStart, pos - contentStart);
            if (content.starts_with('$')) {
                // The currency symbol stays, each character escaped so that no later pass reads
                // its letters or digits as placeholders or date fields.
                std::string_view symbol = content.substr(1);
                symbol = symbol.substr(0, symbol.find('-'));
                for (std::size_t at = 0; at < symbol.size();) {
                    const std::size_t symbolLength = characterLength(symbol, at);
                    result += '\\';
                    result += symbol.substr(at, symbolLength);
                    at += symbolLength;
                }
            } else if (detail::isElapsedUnit(content)) {
                result += text.substr(contentStart - 1, content.size() + 2);
            }
        } else if (!inBracket) {
            result += text.substr(pos, length);
        }
        pos += length;
    }
    return result;
}

std::string ExcelFormulaTextFormatter::cleanLiteral(std::string_view text) {
    if (text.find_first_of("_*\\\"") == std::string_view::npos)
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = characterLength(text, pos);
        const int c = asciiAt(text, pos, length);
        if (c == '_' || c == '*') {
            pos += length;
            if (pos < text.size())
                pos += characterLength(text, pos);
            continue;
        }
        if (c == '\\') {
            pos += length;
            if (pos < text.size()) {
                const std::size_t next = characterLength(text, pos);
                result += text.substr(pos, next);
                pos += next;
            }
            continue;
        }
        if (c != '"')
            result += text.substr(pos, length);
        pos += length;
    }
    return result;
}

std::string ExcelFormulaTextFormatter::removeQuotedText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    detail::forEachUnquoted(text, [&](std::size_t pos, std::size_t length, int) {
        result += text.substr(pos, length);
    });
    return result;
}

std::string ExcelFormulaTextFormatter::textSection(std::string_view text, std::string_view code) {
    const std::optional<std::string_view> section = sectionForText(code);
    if (!section)
        return std::string(text);
    const std::string stripped = stripBrackets(*section);
    std::string result;
    result.reserve(stripped.size() + text.size());
    // The literal text as `cleanLiteral` leaves it, every "@" outside quotes replaced by the
    // text.
    bool inQuote = false;
    for (std::size_t pos = 0; pos < stripped.size();) {
        const std::size_t length = characterLength(stripped, pos);
        const int c = asciiAt(stripped, pos, length);
        const std::string_view character = std::string_view(stripped).substr(pos, length);
        pos += length;
        if (c == '"') {
            inQuote = !inQuote;
        } else if (inQuote) {
            result += character;
        } else if (c == '\\') {
            if (pos < stripped.size()) {
                const std::size_t next = characterLength(stripped, pos);
                result += std::string_view(stripped).substr(pos, next);
                pos += next;
            }
        } else if (c == '_' || c == '*') {
            if (pos < stripped.size())
                pos += characterLength(stripped, pos);
        } else if (c == '@') {
            result += text;
        } else {
            result += character;
        }
    }
    return result;
}

// ---- Display text and colour --------------------------------------------------------------

std::string ExcelFormulaTextFormatter::displayText(const std::optional<CellValue> &value,
                                                   std::string_view format,
                                                   const zedaridev::DateEpoch &epoch) {
    if (!value)
        return {};
    return valueText(*value, format, epoch);
}

ExcelFormulaTextFormatter::FittingText
ExcelFormulaTextFormatter::fittingText(const std::optional<CellValue> &value,
                                       std::string_view format,
                                       const zedaridev::DateEpoch &epoch) {
    if (!value)
        return {};
    if (value->kind() != CellValue::Kind::integer && value->kind() != CellValue::Kind::number)
        return {valueText(*value, format, epoch)};
    return cachedText(*value, format, epoch, /*fitting=*/true);
}

std::optional<std::string>
ExcelFormulaTextFormatter::color(const std::optional<CellValue> &value, std::string_view format,
                                 const zedaridev::DateEpoch &epoch) {
    if (!value || format.find('[') == std::string_view::npos)
        return std::nullopt;
    const CellValue *shown = cachedResult(*value);
    std::optional<double> x = value->doubleValue();
    if (!x && shown != nullptr && shown->isTemporal())
        x = shown->serialNumber(epoch);
    std::string_view chosen;
    if (x) {
        // A number under a code of one text section ("[Red]@") shows as General, uncoloured.
        if (format.find(';') == std::string_view::npos && hasTextPlaceholder(format))
            return std::nullopt;
        chosen = detail::chooseSection(format, *x).section;
    } else if (shown != nullptr
               && (shown->kind() == CellValue::Kind::text
                   || shown->kind() == CellValue::Kind::richText)) {
        const std::optional<std::string_view> section = sectionForText(format);
        if (!section)
            return std::nullopt;
        chosen = *section;
    } else {
        return std::nullopt;
    }
    const std::string section = detail::asciiLowered(chosen);
    std::size_t firstAt = std::string::npos;
    std::optional<std::string> found;
    for (const NamedColor &named : namedColors) {
        const std::size_t at = section.find(named.bracketed);
        if (at < firstAt) {
            firstAt = at;
            found = std::string(named.hex);
        }
    }
    return found;
}

bool ExcelFormulaTextFormatter::isPastRange(const CellValue &value, std::string_view format,
                                            const zedaridev::DateEpoch &epoch) {
    if (value.kind() == CellValue::Kind::date)
        return isPastLastDay(value.dateTimeValue()->date);
    if (value.kind() != CellValue::Kind::integer && value.kind() != CellValue::Kind::number)
        return false;
    const double x = *value.doubleValue();
    if (zedaridev::NumberFormat::isElapsedTimeFormat(format))
        return isPastElapsedRange(x);
    return zedaridev::NumberFormat::isDateFormat(format) && isPastCalendarSerial(x, epoch);
}

std::size_t ExcelFormulaTextFormatter::displayCacheCount() {
    DisplayCache &cache = displayCache();
    const std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

} // namespace excelengine
