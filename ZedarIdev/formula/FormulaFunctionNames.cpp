#include "ZedarIdev/formula/FormulaFunctionNames.h"

#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <array>

namespace zedaridev::FormulaFunctionNames {
namespace {

constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Order of table texts under ASCII upper-casing (every table text is ASCII), so a table can be
// sorted at compile time and searched with an upper-cased key.
constexpr int compareUpper(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = asciiUpper(a[i]);
        const char y = asciiUpper(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

constexpr std::array<Mapping, 53> mappings = {{
    {"_xlfn.ACOT", "ACOT"},
    {"_xlfn.ACOTH", "ACOTH"},
    {"_xlfn.ARABIC", "ARABIC"},
    {"_xlfn.BASE", "BASE"},
    {"_xlfn.BINOM.DIST.RANGE", "BINOM.DIST.RANGE"},
    {"_xlfn.BITAND", "BITAND"},
    {"_xlfn.BITLSHIFT", "BITLSHIFT"},
    {"_xlfn.BITOR", "BITOR"},
    {"_xlfn.BITRSHIFT", "BITRSHIFT"},
    {"_xlfn.BITXOR", "BITXOR"},
    {"_xlfn.COMBINA", "COMBINA"},
    {"_xlfn.COT", "COT"},
    {"_xlfn.COTH", "COTH"},
    {"_xlfn.CSC", "CSC"},
    {"_xlfn.CSCH", "CSCH"},
    {"_xlfn.DAYS", "DAYS"},
    {"_xlfn.DECIMAL", "DECIMAL"},
    {"_xlfn.GAMMA", "GAMMA"},
    {"_xlfn.GAUSS", "GAUSS"},
    {"_xlfn.IFNA", "IFNA"},
    {"_xlfn.IMCOSH", "IMCOSH"},
    {"_xlfn.IMCOT", "IMCOT"},
    {"_xlfn.IMCSC", "IMCSC"},
    {"_xlfn.IMCSCH", "IMCSCH"},
    {"_xlfn.IMSECH", "IMSECH"},
    {"_xlfn.IMSINH", "IMSINH"},
    {"_xlfn.IMTAN", "IMTAN"},
    {"_xlfn.ISFORMULA", "ISFORMULA"},
    {"_xlfn.ISOWEEKNUM", "ISOWEEKNUM"},
    {"_xlfn.MUNIT", "MUNIT"},
    {"_xlfn.NUMBERVALUE", "NUMBERVALUE"},
    {"_xlfn.PDURATION", "PDURATION"},
    {"_xlfn.PERMUTATIONA", "PERMUTATIONA"},
    {"_xlfn.PHI", "PHI"},
    {"_xlfn.RRI", "RRI"},
    {"_xlfn.SEC", "SEC"},
    {"_xlfn.SECH", "SECH"},
    {"_xlfn.SHEET", "SHEET"},
    {"_xlfn.SHEETS", "SHEETS"},
    {"_xlfn.UNICHAR", "UNICHAR"},
    {"_xlfn.UNICODE", "UNICODE"},
    {"_xlfn.XOR", "XOR"},
    {"DBCS", "JIS"},
    {"CHIDIST", "LEGACY.CHIDIST"},
    {"CHIINV", "LEGACY.CHIINV"},
    {"CHITEST", "LEGACY.CHITEST"},
    {"FDIST", "LEGACY.FDIST"},
    {"FINV", "LEGACY.FINV"},
    {"NORMSDIST", "LEGACY.NORMSDIST"},
    {"NORMSINV", "LEGACY.NORMSINV"},
    {"TDIST", "LEGACY.TDIST"},
    {"_xlfn.FORMULATEXT", "FORMULA"},
    {"_xlfn.SKEW.P", "SKEWP"},
}};

// Bare upper-case name → stored XLSX name of the dynamic-array functions.
constexpr std::array<Mapping, 9> dynamicArrays = {{
    {"FILTER", "_xlfn._xlws.FILTER"},
    {"SORT", "_xlfn._xlws.SORT"},
    {"SORTBY", "_xlfn.SORTBY"},
    {"UNIQUE", "_xlfn.UNIQUE"},
    {"SEQUENCE", "_xlfn.SEQUENCE"},
    {"RANDARRAY", "_xlfn.RANDARRAY"},
    {"XLOOKUP", "_xlfn.XLOOKUP"},
    {"XMATCH", "_xlfn.XMATCH"},
    {"ANCHORARRAY", "_xlfn.ANCHORARRAY"},
}};

// Functions that newer versions added and that have no OpenDocument name here: files store
// them as "_xlfn." and the name. With `mappings` and `dynamicArrays` they make up the one table
// of prefixed names (testdata/formula/future-functions.tsv lists it).
constexpr std::array<std::string_view, 73> prefixedOnly = {{
    "AGGREGATE",    "BETA.DIST",    "BETA.INV",      "BINOM.DIST",
    "BINOM.INV",    "CEILING.MATH", "CHISQ.DIST",    "CHISQ.DIST.RT",
    "CHISQ.INV",    "CHISQ.INV.RT", "CHISQ.TEST",    "CONCAT",
    "CONFIDENCE.T", "COVARIANCE.P", "COVARIANCE.S",  "DROP",
    "ERF.PRECISE",  "ERFC.PRECISE", "EXPON.DIST",    "F.DIST",
    "F.DIST.RT",    "F.INV",        "F.INV.RT",      "F.TEST",
    "FILTERXML",    "FLOOR.MATH",   "FLOOR.PRECISE", "FORECAST.ETS",
    "GAMMA.DIST",   "GAMMA.INV",    "HSTACK",        "HYPGEOM.DIST",
    "IFS",          "IMSEC",        "LAMBDA",        "LET",
    "LOGNORM.DIST", "LOGNORM.INV",  "MAXIFS",        "MINIFS",
    "MODE.MULT",    "MODE.SNGL",    "NEGBINOM.DIST", "NETWORKDAYS.INTL",
    "NORM.DIST",    "NORM.INV",     "NORM.S.DIST",   "NORM.S.INV",
    "POISSON.DIST", "QUARTILE.EXC", "QUARTILE.INC",  "QUERYSTRING",
    "RANK.AVG",     "RANK.EQ",      "SINGLE",        "STDEV.P",
    "STDEV.S",      "SWITCH",       "T.DIST",        "T.DIST.2T",
    "T.DIST.RT",    "T.INV",        "T.INV.2T",      "T.TEST",
    "TAKE",         "TEXTJOIN",     "VAR.P",         "VAR.S",
    "VSTACK",       "WEBSERVICE",   "WEIBULL.DIST",  "WORKDAY.INTL",
    "Z.TEST",
}};

constexpr bool sortedUnique(const std::array<std::string_view, 73> &names) {
    for (std::size_t i = 1; i < names.size(); ++i)
        if (!(names[i - 1] < names[i]))
            return false;
    return true;
}
static_assert(sortedUnique(prefixedOnly));

// An index over one column of a table: the entries sorted by the upper-cased key, searched by
// binary search. Keys must be unique; the static_asserts below check it at compile time.
template <std::size_t N>
struct SortedIndex {
    std::array<Mapping, N> entries;
    std::string_view Mapping::*key;

    const Mapping *find(std::string_view upperName) const noexcept {
        const auto it = std::lower_bound(entries.begin(), entries.end(), upperName,
                                         [this](const Mapping &m, std::string_view name) {
                                             return compareUpper(m.*key, name) < 0;
                                         });
        if (it == entries.end() || compareUpper((*it).*key, upperName) != 0)
            return nullptr;
        return &*it;
    }
};

template <std::size_t N>
constexpr SortedIndex<N> makeIndex(std::array<Mapping, N> entries, std::string_view Mapping::*key) {
    std::sort(entries.begin(), entries.end(), [key](const Mapping &a, const Mapping &b) {
        return compareUpper(a.*key, b.*key) < 0;
    });
    return {entries, key};
}

template <std::size_t N>
constexpr bool keysUnique(const SortedIndex<N> &index) {
    for (std::size_t i = 1; i < N; ++i)
        if (compareUpper(index.entries[i - 1].*index.key, index.entries[i].*index.key) == 0)
            return false;
    return true;
}

constexpr auto xlsxIndex = makeIndex(mappings, &Mapping::xlsx);
constexpr auto odsIndex = makeIndex(mappings, &Mapping::ods);
constexpr auto bareIndex = makeIndex(dynamicArrays, &Mapping::xlsx);
constexpr auto storedIndex = makeIndex(dynamicArrays, &Mapping::ods);
static_assert(keysUnique(xlsxIndex) && keysUnique(odsIndex) && keysUnique(bareIndex)
              && keysUnique(storedIndex));

bool startsWithUpperPrefix(std::string_view upperName, std::string_view prefix) {
    return upperName.size() >= prefix.size() && upperName.substr(0, prefix.size()) == prefix;
}

} // namespace

std::optional<Mapping> xlsxMapping(std::string_view upperName) noexcept {
    if (const Mapping *m = xlsxIndex.find(upperName))
        return *m;
    return std::nullopt;
}

std::optional<Mapping> odsMapping(std::string_view upperName) noexcept {
    if (const Mapping *m = odsIndex.find(upperName))
        return *m;
    return std::nullopt;
}

std::optional<std::string_view> dynamicArrayName(std::string_view upperName) noexcept {
    if (const Mapping *m = bareIndex.find(upperName))
        return m->ods;
    if (const Mapping *m = storedIndex.find(upperName))
        return m->ods;
    return std::nullopt;
}

std::string canonicalName(std::string_view name, SheetFormat dialect) {
    std::string upper = upperCased(name);
    if (const auto stored = dynamicArrayName(upper))
        return std::string(*stored);
    const Mapping *hit = dialect == SheetFormat::ods ? odsIndex.find(upper) : xlsxIndex.find(upper);
    if (hit)
        return std::string(hit->xlsx);
    if (upper == "JIS" || upper == "DBCS")
        return "DBCS";
    // A dotted name keeps its qualifier as written: Forecast.Linear is held as Forecast.LINEAR.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) {
        std::string result(name.substr(0, dot + 1));
        result += upperCased(name.substr(dot + 1));
        return result;
    }
    return upper;
}

std::string dialectName(std::string_view name, SheetFormat dialect) {
    const std::string upper = upperCased(name);
    if (const auto stored = dynamicArrayName(upper))
        return std::string(*stored);
    const Mapping *hit = xlsxIndex.find(upper);
    if (!hit)
        hit = odsIndex.find(upper);
    if (hit)
        return std::string(dialect == SheetFormat::ods ? hit->ods : hit->xlsx);
    return std::string(name);
}

bool isXlsxOnly(std::string_view name) {
    const std::string upper = upperCased(name);
    if (xlsxIndex.find(upper))
        return false;
    if (startsWithUpperPrefix(upper, "_XLFN."))
        return true;
    return bareIndex.find(upper) != nullptr;
}

std::optional<std::string> prefixedName(std::string_view upperName) {
    if (const Mapping *m = bareIndex.find(upperName))
        return std::string(m->ods);
    if (upperName.empty() || upperName.find('_') != std::string_view::npos)
        return std::nullopt;
    std::string stored = "_xlfn.";
    stored += upperName;
    if (xlsxIndex.find(stored)
        || std::binary_search(prefixedOnly.begin(), prefixedOnly.end(), upperName))
        return stored;
    return std::nullopt;
}

std::vector<std::string> prefixedNames() {
    std::vector<std::string> names;
    for (const Mapping &m : dynamicArrays)
        names.emplace_back(m.ods);
    for (const Mapping &m : mappings)
        if (m.xlsx.starts_with("_xlfn."))
            names.emplace_back(m.xlsx);
    for (const std::string_view name : prefixedOnly)
        names.push_back("_xlfn." + std::string(name));
    std::sort(names.begin(), names.end());
    return names;
}

std::string plainDynamicArrayName(std::string_view name) {
    std::string upper = upperCased(name);
    if (const Mapping *m = storedIndex.find(upper))
        return std::string(m->xlsx);
    return upper;
}

} // namespace zedaridev::FormulaFunctionNames
