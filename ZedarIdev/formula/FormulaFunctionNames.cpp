/*
 * Translates function names between the XLSX spelling, the OpenDocument spelling and the bare
 * dynamic-array names, and tells which functions give a single value. The constant tables are
 * indexed and checked at compile time, then searched by binary search, so there is no state to set
 * up or lock. canonicalName turns a dialect's spelling into the XLSX one, and dialectName turns
 * such a name into the spelling of the dialect asked for. The single-value table stands apart: it
 * is keyed by names without a file prefix, which wholeArgumentMask strips before it searches.
 */
#include "ZedarIdev/formula/FormulaFunctionNames.h"

#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <array>

namespace zedaridev::FormulaFunctionNames {
namespace {

// Changes only the letters a to z and leaves other bytes alone, whatever the locale, which also
// lets it run at compile time.
constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Order of table texts under ASCII upper-casing (every table text is ASCII), so a table can be
// sorted at compile time and searched with an upper-cased key.
constexpr int compareUpper(std::string_view a, std::string_view b) {
    // Both sides are folded, so a mixed-case table text such as "_xlfn.ACOT" matches the key
    // "_XLFN.ACOT" without a second, upper-cased copy of the table.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = asciiUpper(a[i]);
        const char y = asciiUpper(b[i]);
        // Plain char may be signed. The casts make bytes above 127 in a searched name sort after
        // ASCII on every platform, in agreement with how std::string_view orders its characters.
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    // When one text is the start of the other, the shorter comes first: "F.DIST" sorts before
    // "F.DIST.RT".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Each row is the XLSX name, then the OpenDocument name. A text may stand once in each column but
// not twice in the same one: FDIST is the XLSX name of LEGACY.FDIST and also the OpenDocument name
// of _xlfn.F.DIST, so a lookup must know which column it searches. Rows may come in any order
// because the indexes below sort their own copies; the array size must follow the number of rows.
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

// Functions that give one value whenever each argument they lift over is one value, upper case
// and sorted, with the arguments they read whole (a range or an array taken as one list of
// values, as SUM takes its arguments and VLOOKUP its table): a range there still gives one
// value. Only these let a call's result be known as single from its syntax; every other
// function (those that build arrays, such as SEQUENCE, INDEX or XLOOKUP, and those not listed)
// might give several values.
struct SingleValueFunction {
    std::string_view name;
    std::uint32_t wholeArguments; // see FormulaFunctionNames::wholeArgumentMask
};

// All 32 bits set: whichever argument position is tested, the mask says that it is read whole.
constexpr std::uint32_t allArguments = ~std::uint32_t{0};
// Bit i stands for the argument at zero-based position i, so index must stay below 32. SUMIF has
// argument(0) | argument(2), which is 1 | 4 = 5: its first and third arguments are read whole,
// while a range as the second may still give several values. NPV clears bit 0 from the full mask,
// leaving all but its first argument.
constexpr std::uint32_t argument(unsigned index) { return std::uint32_t{1} << index; }

// Names stand here without "_xlfn." and must stay in strictly ascending order, since this array is
// searched directly and not through a sorted index. A mask of 0 still marks a single-value
// function, one that reads no argument whole; a function that might give several values must be
// left out altogether.
constexpr std::array<SingleValueFunction, 122> singleValueFunctions = {{
    {"ABS", 0},
    {"AND", allArguments},
    {"AVERAGE", allArguments},
    {"AVERAGEIF", argument(0) | argument(2)},
    {"AVERAGEIFS", 0},
    {"CEILING", 0},
    {"CEILING.MATH", 0},
    {"CHAR", 0},
    {"CLEAN", 0},
    {"CODE", 0},
    {"CONCAT", allArguments},
    {"CONCATENATE", 0},
    {"COS", 0},
    {"COUNT", allArguments},
    {"COUNTA", allArguments},
    {"COUNTBLANK", argument(0)},
    {"COUNTIF", argument(0)},
    {"COUNTIFS", 0},
    {"DATE", 0},
    {"DATEVALUE", 0},
    {"DAY", 0},
    {"DAYS", 0},
    {"DEGREES", 0},
    {"EDATE", 0},
    {"EOMONTH", 0},
    {"EXACT", 0},
    {"EXP", 0},
    {"FALSE", 0},
    {"FIND", 0},
    {"FLOOR", 0},
    {"FLOOR.MATH", 0},
    {"FV", 0},
    {"HLOOKUP", argument(1)},
    {"HOUR", 0},
    {"IF", 0},
    {"IFERROR", 0},
    {"IFNA", 0},
    {"IFS", 0},
    {"INT", 0},
    {"ISBLANK", 0},
    {"ISERR", 0},
    {"ISERROR", 0},
    {"ISLOGICAL", 0},
    {"ISNA", 0},
    {"ISNUMBER", 0},
    {"ISOWEEKNUM", 0},
    {"ISTEXT", 0},
    {"LARGE", argument(0)},
    {"LEFT", 0},
    {"LEN", 0},
    {"LN", 0},
    {"LOG", 0},
    {"LOG10", 0},
    {"LOWER", 0},
    {"MATCH", argument(1)},
    {"MAX", allArguments},
    {"MAXIFS", 0},
    {"MEDIAN", allArguments},
    {"MID", 0},
    {"MIN", allArguments},
    {"MINIFS", 0},
    {"MINUTE", 0},
    {"MOD", 0},
    {"MONTH", 0},
    {"N", 0},
    {"NA", 0},
    {"NETWORKDAYS", argument(2)},
    {"NETWORKDAYS.INTL", argument(3)},
    {"NOT", 0},
    {"NOW", 0},
    {"NPER", 0},
    {"NPV", allArguments & ~argument(0)},
    {"OR", allArguments},
    {"PI", 0},
    {"PMT", 0},
    {"POWER", 0},
    {"PRODUCT", allArguments},
    {"PROPER", 0},
    {"PV", 0},
    {"QUOTIENT", 0},
    {"RADIANS", 0},
    {"RANK", argument(1)},
    {"RANK.EQ", argument(1)},
    {"REPLACE", 0},
    {"REPT", 0},
    {"RIGHT", 0},
    {"ROUND", 0},
    {"ROUNDDOWN", 0},
    {"ROUNDUP", 0},
    {"SEARCH", 0},
    {"SECOND", 0},
    {"SIGN", 0},
    {"SIN", 0},
    {"SMALL", argument(0)},
    {"SQRT", 0},
    {"STDEV", allArguments},
    {"STDEV.P", allArguments},
    {"STDEV.S", allArguments},
    {"STDEVP", allArguments},
    {"SUBSTITUTE", 0},
    {"SUM", allArguments},
    {"SUMIF", argument(0) | argument(2)},
    {"SUMIFS", 0},
    {"SUMPRODUCT", allArguments},
    {"SWITCH", 0},
    {"TAN", 0},
    {"TEXT", 0},
    {"TIME", 0},
    {"TIMEVALUE", 0},
    {"TODAY", 0},
    {"TRIM", 0},
    {"TRUE", 0},
    {"TRUNC", 0},
    {"UPPER", 0},
    {"VALUE", 0},
    {"VLOOKUP", argument(1)},
    {"WEEKDAY", 0},
    {"WEEKNUM", 0},
    {"WORKDAY", argument(2)},
    {"WORKDAY.INTL", argument(3)},
    {"XMATCH", argument(1)},
    {"YEAR", 0},
}};

// Strict ordering of neighbours proves both that the names are sorted and that none occurs twice.
template <std::size_t N>
constexpr bool sortedUnique(const std::array<std::string_view, N> &names) {
    for (std::size_t i = 1; i < names.size(); ++i)
        if (!(names[i - 1] < names[i]))
            return false;
    return true;
}
// The same check for the table with masks, made on the name alone.
template <std::size_t N>
constexpr bool sortedUnique(const std::array<SingleValueFunction, N> &functions) {
    for (std::size_t i = 1; i < functions.size(); ++i)
        if (!(functions[i - 1].name < functions[i].name))
            return false;
    return true;
}
// The check uses plain string order while wholeArgumentMask searches with compareUpper. The two
// agree only because the names are upper case, so a lower-case letter in a new entry could pass
// here and still be missed by a search.
static_assert(sortedUnique(prefixedOnly) && sortedUnique(singleValueFunctions));

// An index over one column of a table: the entries sorted by the upper-cased key, searched by
// binary search. Keys must be unique; the static_asserts below check it at compile time.
template <std::size_t N>
struct SortedIndex {
    std::array<Mapping, N> entries;
    // The column the entries are sorted by. It is kept with them so that find cannot search by a
    // different column than the one used for sorting.
    std::string_view Mapping::*key;

    // Returns the whole row, or null when the key is absent. The pointer leads into this index's
    // own copy of the table, so it is valid as long as the index is.
    const Mapping *find(std::string_view upperName) const noexcept {
        const auto it = std::lower_bound(entries.begin(), entries.end(), upperName,
                                         [this](const Mapping &m, std::string_view name) {
                                             return compareUpper(m.*key, name) < 0;
                                         });
        // lower_bound gives the first entry not below the key, which need not be equal: among the
        // bare dynamic-array names, "SORTA" lands on SORTBY and "ZZZ" lands on the end. Both must
        // count as not found.
        if (it == entries.end() || compareUpper((*it).*key, upperName) != 0)
            return nullptr;
        return &*it;
    }
};

// Takes the table by value, so the same table can be sorted once for each column while the
// original keeps its written order.
template <std::size_t N>
constexpr SortedIndex<N> makeIndex(std::array<Mapping, N> entries, std::string_view Mapping::*key) {
    std::sort(entries.begin(), entries.end(), [key](const Mapping &a, const Mapping &b) {
        return compareUpper(a.*key, b.*key) < 0;
    });
    return {entries, key};
}

template <std::size_t N>
constexpr bool keysUnique(const SortedIndex<N> &index) {
    // Equal keys are neighbours after sorting, so comparing adjacent entries finds every
    // duplicate. Letter case is ignored here as in the search, because two keys differing only in
    // case would hide one another.
    for (std::size_t i = 1; i < N; ++i)
        if (compareUpper(index.entries[i - 1].*index.key, index.entries[i].*index.key) == 0)
            return false;
    return true;
}

constexpr auto xlsxIndex = makeIndex(mappings, &Mapping::xlsx);
constexpr auto odsIndex = makeIndex(mappings, &Mapping::ods);
// The dynamic-array table reuses Mapping with other meanings: its xlsx field holds the bare name
// and its ods field the stored XLSX name. Hence bareIndex is keyed by xlsx and storedIndex by ods.
constexpr auto bareIndex = makeIndex(dynamicArrays, &Mapping::xlsx);
constexpr auto storedIndex = makeIndex(dynamicArrays, &Mapping::ods);
static_assert(keysUnique(xlsxIndex) && keysUnique(odsIndex) && keysUnique(bareIndex)
              && keysUnique(storedIndex));

// Compares exact bytes, so both arguments must already be upper case; "_xlfn." would not match an
// upper-cased name.
bool startsWithUpperPrefix(std::string_view upperName, std::string_view prefix) {
    return upperName.size() >= prefix.size() && upperName.substr(0, prefix.size()) == prefix;
}

} // namespace

// Looks a name up as XLSX spells it. The returned copy holds views of string literals, so it stays
// valid for the whole run.
std::optional<Mapping> xlsxMapping(std::string_view upperName) noexcept {
    if (const Mapping *m = xlsxIndex.find(upperName))
        return *m;
    return std::nullopt;
}

// Looks a name up as OpenDocument spells it. "FDIST" gives the _xlfn.F.DIST row here but the
// LEGACY.FDIST row in xlsxMapping.
std::optional<Mapping> odsMapping(std::string_view upperName) noexcept {
    if (const Mapping *m = odsIndex.find(upperName))
        return *m;
    return std::nullopt;
}

// Accepts the bare or the stored form and gives the stored one for both: "SORT" and
// "_XLFN._XLWS.SORT" each yield "_xlfn._xlws.SORT". Both branches return the ods field because
// that is where this table keeps the stored name.
std::optional<std::string_view> dynamicArrayName(std::string_view upperName) noexcept {
    if (const Mapping *m = bareIndex.find(upperName))
        return m->ods;
    if (const Mapping *m = storedIndex.find(upperName))
        return m->ods;
    return std::nullopt;
}

// Gives the one XLSX spelling for a name written in the given dialect. Dynamic-array names come
// first and do not depend on the dialect; a name in no table is upper-cased, apart from a dotted
// qualifier.
std::string canonicalName(std::string_view name, SheetFormat dialect) {
    std::string upper = upperCased(name);
    if (const auto stored = dynamicArrayName(upper))
        return std::string(*stored);
    // The dialect decides what an ambiguous name means: "FDIST" becomes "_xlfn.F.DIST" when read
    // as OpenDocument but stays "FDIST" when read as XLSX.
    const Mapping *hit = dialect == SheetFormat::ods ? odsIndex.find(upper) : xlsxIndex.find(upper);
    if (hit)
        return std::string(hit->xlsx);
    // The lookup above covers JIS only for OpenDocument and DBCS only for XLSX. This catches each
    // name when it turns up in the other dialect.
    if (upper == "JIS" || upper == "DBCS")
        return "DBCS";
    // A dotted name keeps its qualifier as written: Forecast.Linear is held as Forecast.LINEAR.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) {
        // Splitting at the last dot also keeps a lower-case file prefix intact: "_xlfn.take"
        // becomes "_xlfn.TAKE", not "_XLFN.TAKE".
        std::string result(name.substr(0, dot + 1));
        result += upperCased(name.substr(dot + 1));
        return result;
    }
    return upper;
}

// The counterpart of canonicalName. A dynamic-array name has the same stored form in both
// dialects, and a name found in no table comes back exactly as given, letter case included.
std::string dialectName(std::string_view name, SheetFormat dialect) {
    const std::string upper = upperCased(name);
    if (const auto stored = dynamicArrayName(upper))
        return std::string(*stored);
    // The XLSX column must be tried first, since canonical names are XLSX spellings. "FDIST" then
    // gives LEGACY.FDIST for OpenDocument; searching the other column first would take it for
    // F.DIST and write a different function.
    const Mapping *hit = xlsxIndex.find(upper);
    if (!hit)
        hit = odsIndex.find(upper);
    if (hit)
        return std::string(dialect == SheetFormat::ods ? hit->ods : hit->xlsx);
    return std::string(name);
}

// A mapped name has an OpenDocument form, so that test must precede the prefix test: "_xlfn.IFS"
// is false, while "_xlfn.XLOOKUP" has the prefix but no mapping and is true. The last test catches
// dynamic-array names written bare, such as "FILTER".
bool isXlsxOnly(std::string_view name) {
    const std::string upper = upperCased(name);
    if (xlsxIndex.find(upper))
        return false;
    if (startsWithUpperPrefix(upper, "_XLFN."))
        return true;
    return bareIndex.find(upper) != nullptr;
}

// Finds the stored form of a bare name, or none when it needs no prefix: "IFS" gives "_xlfn.IFS",
// "SORT" gives "_xlfn._xlws.SORT" and "SUM" gives none. The name must be upper case, because the
// search of prefixedOnly compares exact bytes.
std::optional<std::string> prefixedName(std::string_view upperName) {
    if (const Mapping *m = bareIndex.find(upperName))
        return std::string(m->ods);
    // No bare name in the tables contains an underscore, so a name that already carries a prefix
    // ends here instead of getting a second one.
    if (upperName.empty() || upperName.find('_') != std::string_view::npos)
        return std::nullopt;
    std::string stored = "_xlfn.";
    stored += upperName;
    if (xlsxIndex.find(stored)
        || std::binary_search(prefixedOnly.begin(), prefixedOnly.end(), upperName))
        return stored;
    return std::nullopt;
}

// None means that a call might give several values; a mask, even 0, means that it gives one when
// the arguments outside the mask are single. Working on a view with compareUpper avoids building
// an upper-cased string.
std::optional<std::uint32_t> wholeArgumentMask(std::string_view name) noexcept {
    // Files store newer names behind "_xlfn." (and "_xlws."), in any letter case.
    const auto skip = [&name](std::string_view prefix) {
        // The name must be longer than the prefix, so a name that is nothing but a prefix is left
        // as it is and never becomes empty.
        if (name.size() <= prefix.size() || compareUpper(name.substr(0, prefix.size()), prefix) != 0)
            return false;
        name.remove_prefix(prefix.size());
        return true;
    };
    // Repeats until neither prefix fits, so "_xlfn._xlws.FILTER" loses both in turn and is
    // searched as "FILTER".
    while (skip("_XLFN.") || skip("_XLWS.")) {
    }
    const auto it = std::lower_bound(singleValueFunctions.begin(), singleValueFunctions.end(),
                                     name, [](const SingleValueFunction &entry, std::string_view key) {
                                         return compareUpper(entry.name, key) < 0;
                                     });
    if (it == singleValueFunctions.end() || compareUpper(it->name, name) != 0)
        return std::nullopt;
    return it->wholeArguments;
}

// Tests whether there is a mask, not its value: ABS has mask 0 and is still a single-value
// function.
bool isSingleValueFunction(std::string_view name) noexcept {
    return wholeArgumentMask(name).has_value();
}

std::vector<std::string> prefixedNames() {
    std::vector<std::string> names;
    for (const Mapping &m : dynamicArrays)
        names.emplace_back(m.ods);
    // Rows such as DBCS or CHIDIST, whose XLSX name has no prefix, are passed over. Nothing
    // removes duplicates, so a prefixed name should stand in just one of the three tables.
    for (const Mapping &m : mappings)
        if (m.xlsx.starts_with("_xlfn."))
            names.emplace_back(m.xlsx);
    for (const std::string_view name : prefixedOnly)
        names.push_back("_xlfn." + std::string(name));
    // Byte order places the "_xlfn._xlws." names after "_xlfn.Z.TEST", because an underscore sorts
    // after the capital letters.
    std::sort(names.begin(), names.end());
    return names;
}

// Only stored dynamic-array names lose their prefix: "_xlfn._xlws.SORT" gives "SORT", but
// "_xlfn.concat" gives "_XLFN.CONCAT". A bare name simply comes back upper-cased.
std::string plainDynamicArrayName(std::string_view name) {
    std::string upper = upperCased(name);
    if (const Mapping *m = storedIndex.find(upper))
        return std::string(m->xlsx);
    return upper;
}

} // namespace zedaridev::FormulaFunctionNames
