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

constexpr std::array<Mapping, 119> mappings = {{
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
    // Functions newer versions added: OpenDocument writes most of them with the
    // "COM.MICROSOFT." qualifier; F.DIST and F.INV take the names FDIST and FINV, whose older
    // forms are LEGACY.FDIST and LEGACY.FINV above.
    {"_xlfn.AGGREGATE", "COM.MICROSOFT.AGGREGATE"},
    {"_xlfn.BETA.DIST", "COM.MICROSOFT.BETA.DIST"},
    {"_xlfn.BETA.INV", "COM.MICROSOFT.BETA.INV"},
    {"_xlfn.BINOM.DIST", "COM.MICROSOFT.BINOM.DIST"},
    {"_xlfn.BINOM.INV", "COM.MICROSOFT.BINOM.INV"},
    {"_xlfn.CEILING.MATH", "COM.MICROSOFT.CEILING.MATH"},
    {"_xlfn.CHISQ.DIST", "COM.MICROSOFT.CHISQ.DIST"},
    {"_xlfn.CHISQ.DIST.RT", "COM.MICROSOFT.CHISQ.DIST.RT"},
    {"_xlfn.CHISQ.INV", "COM.MICROSOFT.CHISQ.INV"},
    {"_xlfn.CHISQ.INV.RT", "COM.MICROSOFT.CHISQ.INV.RT"},
    {"_xlfn.CHISQ.TEST", "COM.MICROSOFT.CHISQ.TEST"},
    {"_xlfn.CONCAT", "COM.MICROSOFT.CONCAT"},
    {"_xlfn.CONFIDENCE.T", "COM.MICROSOFT.CONFIDENCE.T"},
    {"_xlfn.COVARIANCE.P", "COM.MICROSOFT.COVARIANCE.P"},
    {"_xlfn.COVARIANCE.S", "COM.MICROSOFT.COVARIANCE.S"},
    {"_xlfn.ERF.PRECISE", "COM.MICROSOFT.ERF.PRECISE"},
    {"_xlfn.ERFC.PRECISE", "COM.MICROSOFT.ERFC.PRECISE"},
    {"_xlfn.EXPON.DIST", "COM.MICROSOFT.EXPON.DIST"},
    {"_xlfn.F.DIST", "FDIST"},
    {"_xlfn.F.DIST.RT", "COM.MICROSOFT.F.DIST.RT"},
    {"_xlfn.F.INV", "FINV"},
    {"_xlfn.F.INV.RT", "COM.MICROSOFT.F.INV.RT"},
    {"_xlfn.F.TEST", "COM.MICROSOFT.F.TEST"},
    {"_xlfn.FILTERXML", "COM.MICROSOFT.FILTERXML"},
    {"_xlfn.FLOOR.MATH", "COM.MICROSOFT.FLOOR.MATH"},
    {"_xlfn.FLOOR.PRECISE", "COM.MICROSOFT.FLOOR.PRECISE"},
    {"_xlfn.FORECAST.ETS", "COM.MICROSOFT.FORECAST.ETS"},
    {"_xlfn.GAMMA.DIST", "COM.MICROSOFT.GAMMA.DIST"},
    {"_xlfn.GAMMA.INV", "COM.MICROSOFT.GAMMA.INV"},
    {"_xlfn.HYPGEOM.DIST", "COM.MICROSOFT.HYPGEOM.DIST"},
    {"_xlfn.IFS", "COM.MICROSOFT.IFS"},
    {"_xlfn.IMSEC", "IMSEC"},
    {"_xlfn.LET", "COM.MICROSOFT.LET"},
    {"_xlfn.LOGNORM.DIST", "COM.MICROSOFT.LOGNORM.DIST"},
    {"_xlfn.LOGNORM.INV", "COM.MICROSOFT.LOGNORM.INV"},
    {"_xlfn.MAXIFS", "COM.MICROSOFT.MAXIFS"},
    {"_xlfn.MINIFS", "COM.MICROSOFT.MINIFS"},
    {"_xlfn.MODE.MULT", "COM.MICROSOFT.MODE.MULT"},
    {"_xlfn.MODE.SNGL", "COM.MICROSOFT.MODE.SNGL"},
    {"_xlfn.NEGBINOM.DIST", "COM.MICROSOFT.NEGBINOM.DIST"},
    {"_xlfn.NETWORKDAYS.INTL", "COM.MICROSOFT.NETWORKDAYS.INTL"},
    {"_xlfn.NORM.DIST", "COM.MICROSOFT.NORM.DIST"},
    {"_xlfn.NORM.INV", "COM.MICROSOFT.NORM.INV"},
    {"_xlfn.NORM.S.DIST", "COM.MICROSOFT.NORM.S.DIST"},
    {"_xlfn.NORM.S.INV", "COM.MICROSOFT.NORM.S.INV"},
    {"_xlfn.POISSON.DIST", "COM.MICROSOFT.POISSON.DIST"},
    {"_xlfn.QUARTILE.EXC", "COM.MICROSOFT.QUARTILE.EXC"},
    {"_xlfn.QUARTILE.INC", "COM.MICROSOFT.QUARTILE.INC"},
    {"_xlfn.RANK.AVG", "COM.MICROSOFT.RANK.AVG"},
    {"_xlfn.RANK.EQ", "COM.MICROSOFT.RANK.EQ"},
    {"_xlfn.STDEV.P", "COM.MICROSOFT.STDEV.P"},
    {"_xlfn.STDEV.S", "COM.MICROSOFT.STDEV.S"},
    {"_xlfn.SWITCH", "COM.MICROSOFT.SWITCH"},
    {"_xlfn.T.DIST", "COM.MICROSOFT.T.DIST"},
    {"_xlfn.T.DIST.2T", "COM.MICROSOFT.T.DIST.2T"},
    {"_xlfn.T.DIST.RT", "COM.MICROSOFT.T.DIST.RT"},
    {"_xlfn.T.INV", "COM.MICROSOFT.T.INV"},
    {"_xlfn.T.INV.2T", "COM.MICROSOFT.T.INV.2T"},
    {"_xlfn.T.TEST", "COM.MICROSOFT.T.TEST"},
    {"_xlfn.TEXTJOIN", "COM.MICROSOFT.TEXTJOIN"},
    {"_xlfn.VAR.P", "COM.MICROSOFT.VAR.P"},
    {"_xlfn.VAR.S", "COM.MICROSOFT.VAR.S"},
    {"_xlfn.WEBSERVICE", "COM.MICROSOFT.WEBSERVICE"},
    {"_xlfn.WEIBULL.DIST", "COM.MICROSOFT.WEIBULL.DIST"},
    {"_xlfn.WORKDAY.INTL", "COM.MICROSOFT.WORKDAY.INTL"},
    {"_xlfn.Z.TEST", "COM.MICROSOFT.Z.TEST"},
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
constexpr std::array<std::string_view, 7> prefixedOnly = {{
    "DROP",
    "HSTACK",
    "LAMBDA",
    "QUERYSTRING",
    "SINGLE",
    "TAKE",
    "VSTACK",
}};

// Functions that give one value whenever each argument is one value, upper case and sorted.
// Only these let a call's result be known as single from its syntax; every other function
// (those that build arrays, such as SEQUENCE, INDEX or XLOOKUP, and those not listed) might
// give several values.
constexpr std::array<std::string_view, 122> singleValueFunctions = {{
    "ABS", "AND", "AVERAGE", "AVERAGEIF", "AVERAGEIFS", "CEILING", "CEILING.MATH", "CHAR", "CLEAN",
    "CODE", "CONCAT", "CONCATENATE", "COS", "COUNT", "COUNTA", "COUNTBLANK", "COUNTIF", "COUNTIFS",
    "DATE", "DATEVALUE", "DAY", "DAYS", "DEGREES", "EDATE", "EOMONTH", "EXACT", "EXP", "FALSE",
    "FIND", "FLOOR", "FLOOR.MATH", "FV", "HLOOKUP", "HOUR", "IF", "IFERROR", "IFNA", "IFS", "INT",
    "ISBLANK", "ISERR", "ISERROR", "ISLOGICAL", "ISNA", "ISNUMBER", "ISOWEEKNUM", "ISTEXT",
    "LARGE", "LEFT", "LEN", "LN", "LOG", "LOG10", "LOWER", "MATCH", "MAX", "MAXIFS", "MEDIAN",
    "MID", "MIN", "MINIFS", "MINUTE", "MOD", "MONTH", "N", "NA", "NETWORKDAYS", "NETWORKDAYS.INTL",
    "NOT", "NOW", "NPER", "NPV", "OR", "PI", "PMT", "POWER", "PRODUCT", "PROPER", "PV", "QUOTIENT",
    "RADIANS", "RANK", "RANK.EQ", "REPLACE", "REPT", "RIGHT", "ROUND", "ROUNDDOWN", "ROUNDUP",
    "SEARCH", "SECOND", "SIGN", "SIN", "SMALL", "SQRT", "STDEV", "STDEV.P", "STDEV.S", "STDEVP",
    "SUBSTITUTE", "SUM", "SUMIF", "SUMIFS", "SUMPRODUCT", "SWITCH", "TAN", "TEXT", "TIME",
    "TIMEVALUE", "TODAY", "TRIM", "TRUE", "TRUNC", "UPPER", "VALUE", "VLOOKUP", "WEEKDAY",
    "WEEKNUM", "WORKDAY", "WORKDAY.INTL", "XMATCH", "YEAR",
}};

template <std::size_t N>
constexpr bool sortedUnique(const std::array<std::string_view, N> &names) {
    for (std::size_t i = 1; i < names.size(); ++i)
        if (!(names[i - 1] < names[i]))
            return false;
    return true;
}
static_assert(sortedUnique(prefixedOnly) && sortedUnique(singleValueFunctions));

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

bool isSingleValueFunction(std::string_view name) noexcept {
    // Files store newer names behind "_xlfn." (and "_xlws."), in any letter case.
    const auto skip = [&name](std::string_view prefix) {
        if (name.size() <= prefix.size() || compareUpper(name.substr(0, prefix.size()), prefix) != 0)
            return false;
        name.remove_prefix(prefix.size());
        return true;
    };
    while (skip("_XLFN.") || skip("_XLWS.")) {
    }
    const auto it = std::lower_bound(
        singleValueFunctions.begin(), singleValueFunctions.end(), name,
        [](std::string_view entry, std::string_view key) { return compareUpper(entry, key) < 0; });
    return it != singleValueFunctions.end() && compareUpper(*it, name) == 0;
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
