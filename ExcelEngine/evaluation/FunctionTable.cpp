#include "ExcelEngine/evaluation/FunctionTable.h"

#include "ExcelEngine/evaluation/detail/FormulaNotes.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace excelengine {

namespace {

using namespace FunctionFlag;

constexpr FunctionEntry entries[] = {
    {"ABS", basic | elementwise},
    {"AND", basic},
    {"AVERAGE", basic},
    {"AVERAGEIF", extended},
    {"AVERAGEIFS", extended},
    {"CEILING.MATH", extended},
    {"CHOOSE", extended | arrayResult},
    {"CLEAN", extended},
    {"COLUMN", extended},
    {"COLUMNS", extended},
    {"CONCAT", basic},
    {"CONCATENATE", basic},
    {"COS", extended | secondary},
    {"COUNT", basic},
    {"COUNTA", basic},
    {"COUNTBLANK", extended},
    {"COUNTIF", basic},
    {"COUNTIFS", extended},
    {"DATE", extended},
    {"DATEVALUE", extended | secondary},
    {"DAY", extended},
    {"DAYS", extended},
    {"DEGREES", extended | secondary},
    {"DROP", extended | arrayResult},
    {"EDATE", extended},
    {"EOMONTH", extended},
    {"EXACT", extended | elementwise},
    {"EXP", extended},
    {"FALSE", extended},
    {"FILTER", extended | arrayResult},
    {"FIND", extended},
    {"FLOOR.MATH", extended},
    {"FV", extended | secondary},
    {"HLOOKUP", extended},
    {"HOUR", extended},
    {"HSTACK", extended | arrayResult},
    {"IF", basic | extended | arrayResult},
    {"IFERROR", basic | extended | arrayResult},
    {"IFNA", extended | arrayResult},
    {"IFS", extended},
    {"INDEX", extended | arrayResult},
    {"INDIRECT", extended | arrayResult | secondary},
    {"INT", extended | elementwise},
    {"ISBLANK", extended | elementwise},
    {"ISERR", extended},
    {"ISERROR", extended | elementwise},
    {"ISLOGICAL", extended | elementwise},
    {"ISNA", extended | elementwise},
    {"ISNUMBER", extended | elementwise},
    {"ISOWEEKNUM", extended | secondary},
    {"ISTEXT", extended | elementwise},
    {"LARGE", extended},
    {"LEFT", basic | elementwise},
    {"LEN", basic | elementwise},
    {"LN", extended},
    {"LOG", extended},
    {"LOG10", extended},
    {"LOWER", basic | elementwise},
    {"MATCH", extended},
    {"MAX", basic},
    {"MAXIFS", extended},
    {"MEDIAN", extended},
    {"MID", extended | elementwise},
    {"MIN", basic},
    {"MINIFS", extended},
    {"MINUTE", extended},
    {"MOD", extended | elementwise},
    {"MONTH", extended},
    {"N", extended},
    {"NA", extended},
    {"NETWORKDAYS", extended | secondary},
    {"NETWORKDAYS.INTL", extended | secondary},
    {"NOT", basic},
    {"NOW", extended},
    {"NPER", extended | secondary},
    {"NPV", extended | secondary},
    {"OFFSET", extended | arrayResult | secondary},
    {"OR", basic},
    {"PI", extended | secondary},
    {"PMT", extended | secondary},
    {"POWER", extended | elementwise},
    {"PRODUCT", extended},
    {"PROPER", extended},
    {"PV", extended | secondary},
    {"QUOTIENT", extended | elementwise},
    {"RADIANS", extended | secondary},
    {"RANK", extended},
    {"RANK.EQ", extended},
    {"REPLACE", extended},
    {"REPT", extended},
    {"RIGHT", basic | elementwise},
    {"ROUND", basic | elementwise},
    {"ROUNDDOWN", extended | elementwise},
    {"ROUNDUP", extended | elementwise},
    {"ROW", extended},
    {"ROWS", extended},
    {"SEARCH", extended},
    {"SECOND", extended},
    {"SEQUENCE", extended | arrayResult},
    {"SIGN", extended | elementwise},
    {"SIN", extended | secondary},
    {"SMALL", extended},
    {"SORT", extended | arrayResult},
    {"SORTBY", extended | arrayResult},
    {"SQRT", extended | elementwise},
    {"STDEV", extended},
    {"STDEV.P", extended},
    {"STDEV.S", extended},
    {"STDEVP", extended},
    {"SUBSTITUTE", extended},
    {"SUBTOTAL", extended | secondary},
    {"SUM", basic},
    {"SUMIF", basic},
    {"SUMIFS", extended},
    {"SUMPRODUCT", extended},
    {"SWITCH", extended},
    {"TAKE", extended | arrayResult},
    {"TAN", extended | secondary},
    {"TEXT", extended | elementwise},
    {"TEXTJOIN", extended},
    {"TIME", extended},
    {"TIMEVALUE", extended | secondary},
    {"TODAY", extended},
    {"TRANSPOSE", extended | arrayResult},
    {"TRIM", basic | elementwise},
    {"TRUE", extended},
    {"TRUNC", extended | elementwise},
    {"UNIQUE", extended | arrayResult},
    {"UPPER", basic | elementwise},
    {"VALUE", extended},
    {"VAR", extended},
    {"VAR.P", extended},
    {"VAR.S", extended},
    {"VARP", extended},
    {"VLOOKUP", extended},
    {"VSTACK", extended | arrayResult},
    {"WEEKDAY", extended},
    {"WEEKNUM", extended | secondary},
    {"WORKDAY", extended | secondary},
    {"WORKDAY.INTL", extended | secondary},
    {"XLOOKUP", extended | arrayResult},
    {"XMATCH", extended},
    {"XOR", extended},
    {"YEAR", extended},
};

constexpr bool sortedByName() {
    for (std::size_t i = 1; i < std::size(entries); ++i)
        if (!(entries[i - 1].name < entries[i].name))
            return false;
    return true;
}
static_assert(sortedByName(), "the function table lists names in order, as FunctionId does");
static_assert(std::size(entries) == 144);

// Removes every occurrence of `prefix` (upper case) from `text` in place.
void removeAll(std::string &text, std::string_view prefix) {
    std::size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos)
        text.erase(at, prefix.size());
}

// Names are found through an open-addressing table built at compile time: a lookup hashes the
// name once and compares one or two entries, where halving the sorted list compared eight.
constexpr char asciiUpper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The hash reads the length and the two characters at each end, without case: that tells the
// table's names apart well enough for short probes, at the same cost for long names as for
// short ones. The whole name is compared after.
constexpr std::uint32_t nameHash(std::string_view name) noexcept {
    const std::size_t n = name.size();
    if (n == 0)
        return 0;
    const auto at = [name](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(asciiUpper(name[i])));
    };
    std::uint32_t hash = static_cast<std::uint32_t>(n);
    hash = hash * 31 + at(0);
    hash = hash * 31 + at(n > 1 ? 1 : 0);
    hash = hash * 31 + at(n - 1);
    hash = hash * 31 + at(n > 1 ? n - 2 : 0);
    return hash * 2654435761u;
}

constexpr std::size_t slotBits = 9;
constexpr std::size_t slotCount = std::size_t{1} << slotBits; // over three times the entries
constexpr std::uint8_t emptySlot = 0xFF;
static_assert(std::size(entries) < emptySlot);

constexpr std::size_t homeSlot(std::string_view name) noexcept {
    return nameHash(name) >> (32 - slotBits);
}

constexpr std::array<std::uint8_t, slotCount> buildSlots() {
    std::array<std::uint8_t, slotCount> slots{};
    slots.fill(emptySlot);
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        std::size_t at = homeSlot(entries[i].name);
        while (slots[at] != emptySlot)
            at = (at + 1) & (slotCount - 1);
        slots[at] = static_cast<std::uint8_t>(i);
    }
    return slots;
}
constexpr std::array<std::uint8_t, slotCount> slots = buildSlots();

// The longest run of occupied slots a lookup walks; kept short by the choice of hash.
constexpr std::size_t longestProbe() {
    std::size_t longest = 0;
    for (std::size_t start = 0; start < slotCount; ++start) {
        std::size_t run = 0;
        while (run < slotCount && slots[(start + run) & (slotCount - 1)] != emptySlot)
            ++run;
        longest = std::max(longest, run);
    }
    return longest;
}
static_assert(longestProbe() <= 8, "the function-name hash clusters; choose other characters");

// Finds `name`, comparing ASCII letters without case: stored names are nearly always upper
// case already, so the exact comparison usually decides.
std::optional<FunctionId> probe(std::string_view name) noexcept {
    for (std::size_t at = homeSlot(name); slots[at] != emptySlot;
         at = (at + 1) & (slotCount - 1)) {
        const std::string_view entry = entries[slots[at]].name;
        if (entry.size() == name.size()
            && (entry == name
                || std::equal(entry.begin(), entry.end(), name.begin(),
                              [](char e, char n) { return e == asciiUpper(n); })))
            return static_cast<FunctionId>(slots[at]);
    }
    return std::nullopt;
}

} // namespace

std::span<const FunctionEntry> functionEntries() noexcept {
    return entries;
}

std::string normalizedFunctionName(std::string_view name) {
    std::string upper = zedaridev::upperCased(name);
    if (upper.find('_') != std::string::npos) {
        removeAll(upper, "_XLFN.");
        removeAll(upper, "_XLWS.");
    }
    return upper;
}

std::optional<FunctionId> functionNamed(std::string_view name) {
    // Files store newer names as "_xlfn.NAME" (or "_xlfn._xlws.NAME"): leading prefixes are
    // skipped here so that such names take the path without allocation too.
    const auto skipPrefix = [&name](std::string_view prefix) {
        if (name.size() <= prefix.size() || name[0] != '_')
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (asciiUpper(name[i]) != prefix[i])
                return false;
        }
        name.remove_prefix(prefix.size());
        return true;
    };
    while (skipPrefix("_XLFN.") || skipPrefix("_XLWS.")) {
    }
    // Names of ASCII letters, digits and dots, as nearly all are, are found without an
    // upper-case copy; a name that is not found is normalised and tried again when it has
    // characters the fast comparison does not fold.
    if (const auto id = probe(name))
        return id;
    if (std::any_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80 || c == '_';
        }))
        return probe(normalizedFunctionName(name));
    return std::nullopt;
}

std::optional<FunctionId> lookUpFunctionOfCall(const zedaridev::FormulaExpr &call) {
    using namespace detail::FormulaNotes;
    static_assert(std::size(entries) < noFunction, "a function id and one fit in the note");
    // The name a call shares with others of its spelling usually knows the answer already, as
    // the other calls of the function in the sheet's formulas were looked up before.
    std::uint16_t known = call.callNameNotes() & functionMask;
    if (known == 0) {
        const auto id = functionNamed(call.textValue());
        known = id ? static_cast<std::uint16_t>(static_cast<std::uint16_t>(*id) + 1) : noFunction;
        call.addCallNameNotes(known);
    }
    call.addNotes(known);
    if (known == noFunction)
        return std::nullopt;
    return static_cast<FunctionId>(known - 1);
}

} // namespace excelengine
