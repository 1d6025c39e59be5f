#include "ZedarIdev/styles/NumberFormat.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

#include <utility>

namespace zedaridev {

namespace {

constexpr std::array<std::string_view, 3> dateTimeKindTexts = {"date", "time", "datetime"};

// Format 44 keeps its four sections separated by ";" like 41 to 43.
constexpr std::pair<std::int64_t, std::string_view> builtinTable[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, "\"$\"#,##0_);(\"$\"#,##0)"},
    {6, "\"$\"#,##0_);[Red](\"$\"#,##0)"},
    {7, "\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {8, "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ??"
         "/??"}, // split so that no compiler reads "??/" as a trigraph
    {14, "mm-dd-yy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yy h:mm"},
    {27, "[$-404]e/m/d"},
    {28, "[$-404]e\"年\"m\"月\"d\"日\""},
    {29, "[$-404]e\"年\"m\"月\"d\"日\""},
    {30, "m/d/yy"},
    {31, "yyyy\"年\"m\"月\"d\"日\""},
    {32, "h\"時\"mm\"分\""},
    {33, "h\"時\"mm\"分\"ss\"秒\""},
    {34, "yyyy\"年\"m\"月\""},
    {35, "m\"月\"d\"日\""},
    {36, "[$-404]e/m/d"},
    {37, "#,##0_);(#,##0)"},
    {38, "#,##0_);[Red](#,##0)"},
    {39, "#,##0.00_);(#,##0.00)"},
    {40, "#,##0.00_);[Red](#,##0.00)"},
    {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
    {50, "[$-404]e/m/d"},
    {51, "[$-404]e\"年\"m\"月\"d\"日\""},
    {52, "yyyy\"年\"m\"月\""},
    {53, "m\"月\"d\"日\""},
    {54, "[$-404]e\"年\"m\"月\"d\"日\""},
    {55, "yyyy\"年\"m\"月\""},
    {56, "m\"月\"d\"日\""},
    {57, "[$-404]e/m/d"},
    {58, "[$-404]e\"年\"m\"月\"d\"日\""},
};

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The bracketed units that mark elapsed time; compared after lower-casing.
bool isElapsedUnit(std::string_view inner) {
    if (inner.size() != 1 && inner.size() != 2)
        return false;
    const char unit = asciiLower(inner[0]);
    if (unit != 'h' && unit != 'm' && unit != 's')
        return false;
    return inner.size() == 1 || asciiLower(inner[1]) == unit;
}

// The text before the first ";". Quoting is not considered: a ";" inside quoted text also ends
// the section.
std::string_view firstSection(std::string_view code) {
    return code.substr(0, code.find(';'));
}

bool isDateLetter(char c) {
    switch (c) {
    case 'd':
    case 'm':
    case 'h':
    case 'y':
    case 's':
    case 'D':
    case 'M':
    case 'H':
    case 'S':
    case 'Y':
        return true;
    default:
        return false;
    }
}

} // namespace

const std::map<std::int64_t, std::string_view> &NumberFormat::builtinFormats() {
    static const std::map<std::int64_t, std::string_view> formats(std::begin(builtinTable),
                                                                  std::end(builtinTable));
    return formats;
}

const std::map<std::string_view, std::int64_t> &NumberFormat::builtinIDs() {
    static const std::map<std::string_view, std::int64_t> ids = [] {
        std::map<std::string_view, std::int64_t> map;
        // The built-in map is ordered by number, so emplace keeps the smallest shared number.
        for (const auto &[id, code] : builtinFormats())
            map.emplace(code, id);
        return map;
    }();
    return ids;
}

const std::set<std::int64_t> &NumberFormat::localeDependentIDs() {
    static const std::set<std::int64_t> ids = [] {
        std::set<std::int64_t> set;
        for (std::int64_t id = 27; id <= 36; ++id)
            set.insert(id);
        for (std::int64_t id = 50; id <= 58; ++id)
            set.insert(id);
        return set;
    }();
    return ids;
}

std::optional<std::string_view> NumberFormat::builtinCode(std::int64_t id) {
    const auto &formats = builtinFormats();
    auto found = formats.find(id);
    if (found == formats.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::int64_t> NumberFormat::builtinID(std::string_view code) {
    const auto &ids = builtinIDs();
    auto found = ids.find(code);
    if (found == ids.end())
        return std::nullopt;
    return found->second;
}

std::string NumberFormat::strippingLiterals(std::string_view code) {
    std::string result;
    result.reserve(code.size());
    std::size_t at = 0;
    while (at < code.size()) {
        const char c = code[at];
        if (c == '"') {
            const std::size_t close = code.find('"', at + 1);
            if (close == std::string_view::npos) {
                result.append(code.substr(at));
                break;
            }
            at = close + 1;
        } else if (c == '[') {
            const std::size_t close = code.find(']', at + 1);
            if (close == std::string_view::npos) {
                result.append(code.substr(at));
                break;
            }
            if (isElapsedUnit(code.substr(at + 1, close - at - 1)))
                result.append(code.substr(at, close - at + 1));
            at = close + 1;
        } else {
            result.push_back(c);
            ++at;
        }
    }
    return result;
}

bool NumberFormat::isDateFormat(std::string_view code) {
    const std::string stripped = strippingLiterals(firstSection(code));
    for (std::size_t i = 0; i < stripped.size(); ++i) {
        if (!isDateLetter(stripped[i]))
            continue;
        if (i == 0 || (stripped[i - 1] != '_' && stripped[i - 1] != '\\'))
            return true;
    }
    return false;
}

bool NumberFormat::isElapsedTimeFormat(std::string_view code) {
    // Letter case is folded by isElapsedUnit; nothing else here depends on it.
    const std::string_view section = firstSection(code);
    std::size_t at = 0;
    while (true) {
        const std::size_t open = section.find('[', at);
        if (open == std::string_view::npos)
            return false;
        const std::size_t close = section.find(']', open + 1);
        if (close == std::string_view::npos)
            return false;
        if (isElapsedUnit(section.substr(open + 1, close - open - 1)))
            return true;
        at = close + 1;
    }
}

bool NumberFormat::isPercentFormat(std::string_view code) {
    return strippingLiterals(code).find('%') != std::string::npos;
}

std::optional<NumberFormat::Kind> NumberFormat::temporalKind(std::string_view code) {
    if (!isDateFormat(code))
        return std::nullopt;
    const bool hasDate = code.find_first_of("dy") != std::string_view::npos;
    const bool hasTime = code.find_first_of("hs") != std::string_view::npos;
    if (hasDate && hasTime)
        return Kind::datetime;
    if (hasDate)
        return Kind::date;
    return Kind::time;
}

std::optional<NumberFormat::Kind> NumberFormat::kindFromString(std::string_view text) noexcept {
    return fromRawText<Kind>(dateTimeKindTexts, text);
}

std::string_view toString(NumberFormat::Kind kind) noexcept {
    return rawText(dateTimeKindTexts, kind);
}

} // namespace zedaridev
