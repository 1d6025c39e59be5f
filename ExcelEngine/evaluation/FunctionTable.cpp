#include "ExcelEngine/evaluation/FunctionTable.h"

#include "ExcelEngine/evaluation/detail/FormulaNotes.h"
#include "ExcelEngine/evaluation/detail/NodeStack.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <span>

namespace excelengine {

namespace {

using namespace FunctionFlag;

// The functions as listed; `entries` adds the flags that follow from the listing.
constexpr FunctionEntry listed[] = {
    {"ABS", basic, "v"},
    {"AND", basic, "r"},
    {"AVERAGE", basic, "r"},
    {"AVERAGEIF", extended, "rvr."},
    {"AVERAGEIFS", extended, "rrv"},
    {"CEILING.MATH", extended, "v"},
    {"CHOOSE", extended | arrayResult, "vrr"},
    {"CLEAN", extended, "v"},
    {"COLUMN", extended, "r"},
    {"COLUMNS", extended, "A"},
    {"CONCAT", basic, "r"},
    {"CONCATENATE", basic, "v"},
    {"COS", extended | secondary, "v"},
    {"COUNT", basic, "r"},
    {"COUNTA", basic, "r"},
    {"COUNTBLANK", extended, "r"},
    {"COUNTIF", basic, "rv."},
    {"COUNTIFS", extended, "rv"},
    {"DATE", extended, "v"},
    {"DATEVALUE", extended | secondary, "v"},
    {"DAY", extended, "v"},
    {"DAYS", extended, "v"},
    {"DEGREES", extended | secondary, "v"},
    {"DROP", extended | arrayResult, "avv"},
    {"EDATE", extended, "v"},
    {"EOMONTH", extended, "v"},
    {"EXACT", extended, "v"},
    {"EXP", extended, "v"},
    {"FALSE", extended, "v"},
    {"FILTER", extended | arrayResult, "aav"},
    {"FIND", extended, "v"},
    {"FLOOR.MATH", extended, "v"},
    {"FV", extended | secondary, "v"},
    {"HLOOKUP", extended, "vavv."},
    {"HOUR", extended, "v"},
    {"HSTACK", extended | arrayResult, "a"},
    {"IF", basic | extended | arrayResult, "v"},
    {"IFERROR", basic | extended | arrayResult, "v"},
    {"IFNA", extended | arrayResult, "v"},
    {"IFS", extended, "vp"},
    {"INDEX", extended | arrayResult, "Avvv"},
    {"INDIRECT", extended | arrayResult | secondary, "v"},
    {"INT", extended, "v"},
    {"ISBLANK", extended, "v"},
    {"ISERR", extended, "v"},
    {"ISERROR", extended, "v"},
    {"ISLOGICAL", extended, "v"},
    {"ISNA", extended, "v"},
    {"ISNUMBER", extended, "v"},
    {"ISOWEEKNUM", extended | secondary, "v"},
    {"ISTEXT", extended, "v"},
    {"LARGE", extended, "Av."},
    {"LEFT", basic, "v"},
    {"LEN", basic, "v"},
    {"LN", extended, "v"},
    {"LOG", extended, "v"},
    {"LOG10", extended, "v"},
    {"LOWER", basic, "v"},
    {"MATCH", extended, "vav."},
    {"MAX", basic, "r"},
    {"MAXIFS", extended, "rrv"},
    {"MEDIAN", extended, "r"},
    {"MID", extended, "v"},
    {"MIN", basic, "r"},
    {"MINIFS", extended, "rrv"},
    {"MINUTE", extended, "v"},
    {"MOD", extended, "v"},
    {"MONTH", extended, "v"},
    {"N", extended, "v"},
    {"NA", extended, "v"},
    {"NETWORKDAYS", extended | secondary, "vvr."},
    {"NETWORKDAYS.INTL", extended | secondary, "vvvr."},
    {"NOT", basic, "v"},
    {"NOW", extended, "v"},
    {"NPER", extended | secondary, "v"},
    {"NPV", extended | secondary, "vrr"},
    {"OFFSET", extended | arrayResult | secondary, "rvvvv"},
    {"OR", basic, "r"},
    {"PI", extended | secondary, "v"},
    {"PMT", extended | secondary, "v"},
    {"POWER", extended, "v"},
    {"PRODUCT", extended, "r"},
    {"PROPER", extended, "v"},
    {"PV", extended | secondary, "v"},
    {"QUOTIENT", extended, "v"},
    {"RADIANS", extended | secondary, "v"},
    {"RANK", extended, "vrv."},
    {"RANK.EQ", extended, "vrv."},
    {"REPLACE", extended, "v"},
    {"REPT", extended, "v"},
    {"RIGHT", basic, "v"},
    {"ROUND", basic, "v"},
    {"ROUNDDOWN", extended, "v"},
    {"ROUNDUP", extended, "v"},
    {"ROW", extended, "r"},
    {"ROWS", extended, "A"},
    {"SEARCH", extended, "v"},
    {"SECOND", extended, "v"},
    {"SEQUENCE", extended | arrayResult, "v"},
    {"SIGN", extended, "v"},
    {"SIN", extended | secondary, "v"},
    {"SMALL", extended, "Av."},
    {"SORT", extended | arrayResult, "avvv"},
    {"SORTBY", extended | arrayResult, "aav"},
    {"SQRT", extended, "v"},
    {"STDEV", extended, "r"},
    {"STDEV.P", extended, "r"},
    {"STDEV.S", extended, "r"},
    {"STDEVP", extended, "r"},
    {"SUBSTITUTE", extended, "v"},
    {"SUBTOTAL", extended | secondary, "vrr"},
    {"SUM", basic, "r"},
    {"SUMIF", basic, "rvr."},
    {"SUMIFS", extended, "rrv"},
    {"SUMPRODUCT", extended, "a"},
    {"SWITCH", extended, "vvp"},
    {"TAKE", extended | arrayResult, "avv"},
    {"TAN", extended | secondary, "v"},
    {"TEXT", extended, "v"},
    {"TEXTJOIN", extended, "pvrr"},
    {"TIME", extended, "v"},
    {"TIMEVALUE", extended | secondary, "v"},
    {"TODAY", extended, "v"},
    {"TRANSPOSE", extended | arrayResult, "a"},
    {"TRIM", basic, "v"},
    {"TRUE", extended, "v"},
    {"TRUNC", extended, "v"},
    {"UNIQUE", extended | arrayResult, "avv"},
    {"UPPER", basic, "v"},
    {"VALUE", extended, "v"},
    {"VAR", extended, "r"},
    {"VAR.P", extended, "r"},
    {"VAR.S", extended, "r"},
    {"VARP", extended, "r"},
    {"VLOOKUP", extended, "vavv."},
    {"VSTACK", extended | arrayResult, "a"},
    {"WEEKDAY", extended, "v"},
    {"WEEKNUM", extended | secondary, "v"},
    {"WORKDAY", extended | secondary, "vvr."},
    {"WORKDAY.INTL", extended | secondary, "vvvr."},
    {"XLOOKUP", extended | arrayResult, "vaavvv"},
    {"XMATCH", extended, "vavv."},
    {"XOR", extended, "r"},
    {"YEAR", extended, "v"},
};

// A function that gives one value for each value it takes is applied element by element over
// arrays at those arguments: every function that has an argument of one value ("v") and builds
// no array of its own. The others either take arrays as they are or, as IF, CHOOSE, INDEX and
// the dynamic-array functions, work out an array result themselves.
constexpr std::array<FunctionEntry, std::size(listed)> withDerivedFlags() {
    std::array<FunctionEntry, std::size(listed)> result{};
    for (std::size_t i = 0; i < std::size(listed); ++i) {
        result[i] = listed[i];
        if ((listed[i].flags & arrayResult) == 0
            && listed[i].arguments.find('v') != std::string_view::npos)
            result[i].flags |= elementwise;
    }
    return result;
}
constexpr std::array<FunctionEntry, std::size(listed)> entries = withDerivedFlags();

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

namespace {

// The listing's letters without the end mark.
constexpr std::string_view argumentLetters(const FunctionEntry &entry) noexcept {
    const std::string_view kinds = entry.arguments;
    return kinds.ends_with('.') ? kinds.substr(0, kinds.size() - 1) : kinds;
}

// The letter of argument `index` in the function's listing ("v" when it lists none).
char argumentLetter(FunctionId id, std::size_t index) noexcept {
    const std::string_view kinds = argumentLetters(functionEntry(id));
    if (kinds.empty())
        return 'v';
    if (index >= kinds.size()) {
        // Repeating groups are pairs (range, criterion); a single letter repeats itself.
        const std::size_t period = kinds.size() == 1 ? 1 : 2;
        index = kinds.size() - period + (index - kinds.size()) % period;
    }
    return kinds[index];
}

} // namespace

ArgumentKind argumentKind(FunctionId id, std::size_t index) noexcept {
    switch (argumentLetter(id, index)) {
    case 'r':
        return ArgumentKind::reference;
    case 'a':
    case 'A':
        return ArgumentKind::array;
    default:
        return ArgumentKind::value;
    }
}

ArgumentKind portableArgumentKind(FunctionId id, std::size_t index) noexcept {
    switch (argumentLetter(id, index)) {
    case 'r':
    case 'A':
        return ArgumentKind::reference;
    case 'a':
        return ArgumentKind::array;
    default:
        return ArgumentKind::value;
    }
}

bool appliesElementwise(FunctionId id, std::size_t index, std::size_t count) noexcept {
    if (!hasFunctionFlag(id, FunctionFlag::elementwise) || argumentLetter(id, index) != 'v')
        return false;
    // An argument past those the function takes makes the call wrong as a whole.
    const FunctionEntry &entry = functionEntry(id);
    if (entry.arguments.ends_with('.') && index >= argumentLetters(entry).size())
        return false;
    // With an even count SWITCH's last argument is its default, handed on as its results are.
    return !(id == FunctionId::switch_ && count % 2 == 0 && index + 1 == count);
}

namespace {

// A cell, a range, a defined name, or a call of INDEX, OFFSET or INDIRECT.
bool isReferenceLeaf(const zedaridev::FormulaExpr &node) {
    using Kind = zedaridev::FormulaExpr::Kind;
    switch (node.kind()) {
    case Kind::ref:
    case Kind::range:
    case Kind::name:
        return true;
    case Kind::call: {
        const auto callee = functionOfCall(node);
        return callee
               && (*callee == FunctionId::index || *callee == FunctionId::offset
                   || *callee == FunctionId::indirect);
    }
    default:
        return false;
    }
}

// Pushes the arguments whose values a call of `id` hands on as its own: CHOOSE's choices, the
// results of IF, IFS, SWITCH, IFERROR and IFNA, and XLOOKUP's returned vector.
void pushHandedOn(FunctionId id, std::span<const zedaridev::FormulaExpr> arguments,
                  detail::NodeStack &stack) {
    const std::size_t count = arguments.size();
    const auto push = [&](std::size_t first, std::size_t step) {
        for (std::size_t i = first; i < count; i += step)
            stack.push(&arguments[i]);
    };
    switch (id) {
    case FunctionId::choose:
    case FunctionId::if_:
        push(1, 1);
        break;
    case FunctionId::iferror:
    case FunctionId::ifna:
        push(0, 1);
        break;
    case FunctionId::ifs:
        push(1, 2);
        break;
    case FunctionId::switch_:
        push(2, 2);
        if (count >= 4 && count % 2 == 0)
            stack.push(&arguments[count - 1]);
        break;
    case FunctionId::xlookup:
        if (count >= 3)
            stack.push(&arguments[2]);
        break;
    default:
        break;
    }
}

} // namespace

bool givesReference(const zedaridev::FormulaExpr &expression) {
    // CHOOSE gives a reference when every choice is one (its choices, CHOOSE calls themselves,
    // are walked without recursion).
    detail::NodeStack stack(&expression);
    while (!stack.empty()) {
        const zedaridev::FormulaExpr &node = stack.pop();
        if (isReferenceLeaf(node))
            continue;
        if (node.kind() != zedaridev::FormulaExpr::Kind::call || node.arguments().size() < 2
            || functionOfCall(node) != FunctionId::choose)
            return false;
        pushHandedOn(FunctionId::choose, node.arguments(), stack);
    }
    return true;
}

bool mayGiveReference(const zedaridev::FormulaExpr &expression) {
    // The results the choosing functions hand on are walked without recursion.
    detail::NodeStack stack(&expression);
    while (!stack.empty()) {
        const zedaridev::FormulaExpr &node = stack.pop();
        if (isReferenceLeaf(node))
            return true;
        if (node.kind() != zedaridev::FormulaExpr::Kind::call)
            continue;
        if (const auto callee = functionOfCall(node))
            pushHandedOn(*callee, node.arguments(), stack);
    }
    return false;
}

bool readsWhole(FunctionId id, std::size_t index, const zedaridev::FormulaExpr &argument) {
    switch (argumentKind(id, index)) {
    case ArgumentKind::value:
        return false;
    case ArgumentKind::array:
        return true;
    case ArgumentKind::reference:
        break;
    }
    return givesReference(argument);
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
