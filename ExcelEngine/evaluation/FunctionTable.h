#pragma once

#include "ExcelEngine/evaluation/detail/FormulaNotes.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace excelengine {

/// The functions the evaluator calculates, one identifier each, in the alphabetical order of
/// their upper-case names (so an identifier is also the function's index in `functionEntries`).
enum class FunctionId : std::uint8_t {
    abs,
    and_,
    average,
    averageif,
    averageifs,
    ceilingMath,
    choose,
    clean,
    column,
    columns,
    concat,
    concatenate,
    cos,
    count,
    counta,
    countblank,
    countif,
    countifs,
    date,
    datevalue,
    day,
    days,
    degrees,
    drop,
    edate,
    eomonth,
    exact,
    exp,
    false_,
    filter,
    find,
    floorMath,
    fv,
    hlookup,
    hour,
    hstack,
    if_,
    iferror,
    ifna,
    ifs,
    index,
    indirect,
    int_,
    isblank,
    iserr,
    iserror,
    islogical,
    isna,
    isnumber,
    isoweeknum,
    istext,
    large,
    left,
    len,
    ln,
    log,
    log10,
    lower,
    match,
    max,
    maxifs,
    median,
    mid,
    min,
    minifs,
    minute,
    mod,
    month,
    n,
    na,
    networkdays,
    networkdaysIntl,
    not_,
    now,
    nper,
    npv,
    offset,
    or_,
    pi,
    pmt,
    power,
    product,
    proper,
    pv,
    quotient,
    radians,
    rank,
    rankEq,
    replace,
    rept,
    right,
    round,
    rounddown,
    roundup,
    row,
    rows,
    search,
    second,
    sequence,
    sign,
    sin,
    small,
    sort,
    sortby,
    sqrt,
    stdev,
    stdevP,
    stdevS,
    stdevp,
    substitute,
    subtotal,
    sum,
    sumif,
    sumifs,
    sumproduct,
    switch_,
    take,
    tan,
    text,
    textjoin,
    time,
    timevalue,
    today,
    transpose,
    trim,
    true_,
    trunc,
    unique,
    upper,
    value,
    var,
    varP,
    varS,
    varp,
    vlookup,
    vstack,
    weekday,
    weeknum,
    workday,
    workdayIntl,
    xlookup,
    xmatch,
    xor_,
    year
};

/// The tables a function belongs to. `basic` functions give one value from collected argument
/// values; `extended` ones work on argument arrays; `arrayResult` ones may give an array;
/// `secondary` ones (calendar, financial, trigonometric, references) share one entry;
/// `elementwise` ones are applied element by element when an argument that takes one value is
/// an array (`appliesElementwise`). The table derives `elementwise`: every function with such
/// an argument that is not `arrayResult` has it.
namespace FunctionFlag {
inline constexpr std::uint8_t basic = 1;
inline constexpr std::uint8_t extended = 2;
inline constexpr std::uint8_t arrayResult = 4;
inline constexpr std::uint8_t secondary = 8;
inline constexpr std::uint8_t elementwise = 16;
} // namespace FunctionFlag

struct FunctionEntry {
    std::string_view name; ///< upper case, without file prefixes
    std::uint8_t flags = 0;
    /// The `ArgumentKind` of each argument position, one letter each: "v" value, "r" reference,
    /// "a" array. "p" is a value the function hands on or reads as given, array or not, so it
    /// is never applied element by element (IFS's and SWITCH's results, TEXTJOIN's delimiter).
    /// "A" is an array that other programs read as a reference in a formula of one value per
    /// cell, intersecting any other expression there (the arrays of INDEX, LARGE, SMALL, ROWS
    /// and COLUMNS; see `portableArgumentKind`). A position past the last letter has the kind of
    /// the position two before it (of the last one for a single letter), so "rv" reads range,
    /// criterion, range, criterion... A listing that ends in "." names every argument the
    /// function takes: a call with more is wrong as a whole, and nothing past them is applied
    /// element by element. Empty: every argument takes one value.
    std::string_view arguments;
};

/// What a function reads at one argument position of a formula calculated one value per cell
/// (a formula a file stores without the array mark). `value`: one value, so that a range there
/// stands for its cell in the formula's row or column (implicit intersection). `reference`: a
/// reference stays whole (SUM's ranges, COUNTIF's range, OFFSET's base), while any other
/// expression there gives one value as at a `value` position. `array`: the whole argument is
/// evaluated as an array (SUMPRODUCT, MATCH's lookup array).
enum class ArgumentKind : std::uint8_t { value, reference, array };

/// Every supported function, sorted by name; the table is a compile-time constant.
std::span<const FunctionEntry> functionEntries() noexcept;

inline const FunctionEntry &functionEntry(FunctionId id) noexcept {
    return functionEntries()[static_cast<std::size_t>(id)];
}

inline bool hasFunctionFlag(FunctionId id, std::uint8_t flag) noexcept {
    return (functionEntry(id).flags & flag) != 0;
}

/// The kind of argument `index` (from 0) of the function.
ArgumentKind argumentKind(FunctionId id, std::size_t index) noexcept;

/// The kind of argument `index` as every program that calculates a formula one value per cell
/// reads it: `argumentKind`, except that an array some of them read as a reference ("A") is a
/// `reference`. Where the two differ, an expression other than a reference is evaluated whole
/// here and intersected there.
ArgumentKind portableArgumentKind(FunctionId id, std::size_t index) noexcept;

/// Whether argument `index` of a call with `count` arguments takes one value, so that an array
/// there makes the function apply element by element: a "v" argument of an `elementwise`
/// function, except SWITCH's default (its last argument when it has an even count).
bool appliesElementwise(FunctionId id, std::size_t index, std::size_t count) noexcept;

/// Whether the expression gives a reference: a cell, a range, a defined name, INDEX, OFFSET or
/// INDIRECT, or CHOOSE among such references only.
bool givesReference(const zedaridev::FormulaExpr &expression);

/// Whether the expression may give a reference, as far as its text tells: a cell, a range, a
/// defined name, INDEX, OFFSET or INDIRECT, or CHOOSE, IF, IFS, IFERROR, IFNA, SWITCH or
/// XLOOKUP with such an expression among the results they hand on. Only evaluation tells
/// whether one does.
bool mayGiveReference(const zedaridev::FormulaExpr &expression);

/// Whether a formula calculated one value per cell reads argument `index` of the call whole: an
/// `array` argument, or a `reference` argument that `givesReference`. Everything else in such a
/// formula is read at one value per position, ranges intersected.
bool readsWhole(FunctionId id, std::size_t index, const zedaridev::FormulaExpr &argument);

/// A function name as the tables hold it: upper-cased and, when it contains "_", with every
/// "_XLFN." and then every "_XLWS." removed wherever it stands ("_xlfn._xlws.filter" gives
/// "FILTER"). Letters are upper-cased fully, so "straße" gives "STRASSE".
std::string normalizedFunctionName(std::string_view name);

/// The supported function a call names, in any letter case and with or without file prefixes;
/// none for every other name. ASCII names are looked up without allocating.
std::optional<FunctionId> functionNamed(std::string_view name);

/// `functionOfCall` of a node whose name was not looked up yet: takes the answer its shared name
/// keeps, or looks the name up and keeps the answer there, and remembers it on the node.
std::optional<FunctionId> lookUpFunctionOfCall(const zedaridev::FormulaExpr &call);

/// `functionNamed` of a call node's name, looked up once and then remembered on the node.
/// Inline (forced: the evaluator's sources got it as a call), as every call evaluated asks:
/// only a node's first look-up leaves it.
[[gnu::always_inline]] inline std::optional<FunctionId>
functionOfCall(const zedaridev::FormulaExpr &call) {
    using namespace detail::FormulaNotes;
    const std::uint16_t known = call.notes() & functionMask;
    if (known == 0)
        return lookUpFunctionOfCall(call);
    if (known == noFunction)
        return std::nullopt;
    return static_cast<FunctionId>(known - 1);
}

} // namespace excelengine
