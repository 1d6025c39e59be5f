#pragma once

#include "ZedarIdev/preservation/XMLFragment.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// A summarised field of a pivot table: which field, by which function, under which caption.
/// Built as an aggregate, fields in this order. Data consolidation shares the function.
struct PivotDataField {
    /// How values are summarised; raw values are the OOXML `subtotal` words.
    enum class Function : std::uint8_t {
        sum,
        count,
        average,
        max,
        min,
        product,
        countNums,
        stdDev,
        stdDevp,
        var,
        varp,
    };
    static constexpr std::array<Function, 11> allFunctions = {
        Function::sum,     Function::count,   Function::average,   Function::max,
        Function::min,     Function::product, Function::countNums, Function::stdDev,
        Function::stdDevp, Function::var,     Function::varp};
    static std::string_view toString(Function function) noexcept;
    /// Exact, case-sensitive: "Sum" gives none.
    [[nodiscard]] static std::optional<Function> functionFromString(std::string_view text) noexcept;
    /// The caption word: "Sum", "Count Numbers", "StdDev", ...
    static std::string_view displayName(Function function) noexcept;

    /// Caption of the data field ("Sum / Amount").
    std::optional<std::string> name{};
    /// Index into the table's fields of the summarised field; the table's validation checks it.
    std::int64_t field = 0;
    Function function = Function::sum;
    std::optional<std::int64_t> numberFormatID{};
    /// How the values are shown relative to others ("percentOfTotal", ...), kept as the file
    /// writes it.
    std::optional<std::string> showDataAs{};
    std::optional<std::int64_t> baseField{};
    std::optional<std::int64_t> baseItem{};
    /// Attributes of the data field element the model does not hold, kept by name.
    std::map<std::string, std::string> otherAttributes{};
    /// Child elements of the data field element (extensions), kept verbatim.
    std::vector<XMLFragment> fragments{};

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PivotDataField &, const PivotDataField &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::PivotDataField> : zedaridev::HashByHashInto<zedaridev::PivotDataField> {
};
