#pragma once

#include "ZedarIdev/codec/SheetFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// Translates function names between the two formula dialects, and tells the functions whose
/// result is one value for single-value arguments. XLSX files store newer functions
/// with the "_xlfn." prefix (FILTER and SORT with "_xlfn._xlws."), OpenDocument formulas use the
/// bare name or, for most functions newer versions added, "COM.MICROSOFT." and the name, and a
/// few functions have another name altogether (LEGACY.CHIDIST, JIS, FORMULA, SKEWP, FDIST for
/// F.DIST). The parser holds every call under `canonicalName`; the printer spells it back with
/// `dialectName`.
///
/// The tables are compile-time constants, so any number of threads may use them from the start.
/// Only `SheetFormat::ods` selects the OpenDocument side; every other value means XLSX.
namespace FormulaFunctionNames {

/// One function's two spellings: as an XLSX file stores it and as OpenDocument writes it.
struct Mapping {
    std::string_view xlsx;
    std::string_view ods;

    friend constexpr bool operator==(const Mapping &, const Mapping &) = default;
};

/// The entry whose upper-cased `xlsx` text is `upperName`, if any.
std::optional<Mapping> xlsxMapping(std::string_view upperName) noexcept;
/// The entry whose upper-cased `ods` text is `upperName`, if any.
std::optional<Mapping> odsMapping(std::string_view upperName) noexcept;

/// The stored name of a dynamic-array function given its upper-cased bare ("FILTER") or stored
/// ("_XLFN._XLWS.FILTER") spelling: "_xlfn._xlws.FILTER". None for any other name.
std::optional<std::string_view> dynamicArrayName(std::string_view upperName) noexcept;

/// The name a call node holds for a function written `name` in `dialect`.
std::string canonicalName(std::string_view name, SheetFormat dialect);

/// How a held function name is written in `dialect`.
std::string dialectName(std::string_view name, SheetFormat dialect);

/// True when the function has no OpenDocument spelling.
bool isXlsxOnly(std::string_view name);

/// The name a file stores for a function that newer versions added, given its bare upper-case
/// name: "_xlfn." (FILTER and SORT "_xlfn._xlws.") followed by the name, as in "_xlfn.CONCAT".
/// None for every other name and for a name that has an underscore already. Every such
/// function is in this one table, which the XLSX printer and the save-time prefixing share.
[[nodiscard]] std::optional<std::string> prefixedName(std::string_view upperName);

/// True for a function known to give one value whenever each of its arguments is one value
/// (SUM, IF, CONCATENATE, VLOOKUP, ...), written bare or with its "_xlfn." prefix in any
/// letter case; false for functions that may build arrays and for every name not known.
bool isSingleValueFunction(std::string_view name) noexcept;

/// For a function of `isSingleValueFunction`, the arguments it reads whole, a range or an array
/// taken as one list of values that still gives one result (SUM's arguments, VLOOKUP's table,
/// the holidays of WORKDAY): bit i for argument i (from 0) up to 30, bit 31 for every argument
/// from the 31st on. None for every other name.
std::optional<std::uint32_t> wholeArgumentMask(std::string_view name) noexcept;

/// Every stored prefixed name of that table, sorted.
std::vector<std::string> prefixedNames();

/// The bare upper-case name of a stored dynamic-array name, otherwise the name upper-cased.
std::string plainDynamicArrayName(std::string_view name);

} // namespace FormulaFunctionNames

} // namespace zedaridev
